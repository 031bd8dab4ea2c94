#include "fuzz/Targets.h"

#include "Product.h"
#include "plugin/OrvoProcessor.h"
#include "state/PropertiesFileCheck.h"
#include "state/SavedStateRig.h"
#include "state/UserFolders.h"

/*  The two settings files kept through the framework's PropertiesFile: an
    input is the file's bytes. The file passes our check, the framework's
    reader reads the file the check left, and the program is handed the
    values and uses every value it reads (the standalone's state block goes
    on to the processor, as the application hands it over at start), then
    saves the file as it does (the editor when the player picks a theme, the
    standalone at quit, with the processor's state). What it saved must pass
    the check again, and read back with the same values, byte for byte. */

namespace qv::fuzz
{
namespace settings_file_targets
{
namespace
{
enum class SettingsFile
{
    editor,
    standalone
};

const qv::propertiesfile::Layout& layoutOf (SettingsFile which)
{
    return which == SettingsFile::standalone ? qv::propertiesfile::standaloneSettings() : qv::propertiesfile::editorSettings();
}

/** The check each program runs before it hands the framework the values:
    the one place that knows its arguments. */
bool checkSettingsFile (const juce::File& file, SettingsFile which, juce::StringPairArray* kept = nullptr)
{
    return qv::propertiesfile::checkOrSetAside (file, product::maker, layoutOf (which), kept);
}

juce::PropertiesFile::Options xmlOptions()
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1; // saved when the program says
    return options;
}

juce::File editorFile()
{
    return qv::userfolders::settingsFolder (product::maker, product::name).getChildFile (juce::String (product::name) + ".settings");
}

juce::File standaloneFile()
{
    // Where the framework's standalone application keeps its own.
    auto options = xmlOptions();
    options.applicationName = product::name;
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
    return options.getDefaultFile();
}

/** What the editor reads, then a theme picked: the framework saves the whole file. */
void useAsEditor (juce::PropertiesFile& settings)
{
    const auto theme = settings.getValue ("theme", {});
    settings.getValue ("help", "off");
    settings.setValue ("theme", theme == "night" ? "panel" : "night");
}

/** The framework's device manager with no device types: it reads and
    writes its setup as the application's does, and never opens a device. */
struct NoDevices : juce::AudioDeviceManager
{
    void createAudioDeviceTypes (juce::OwnedArray<juce::AudioIODeviceType>&) override {}
};

OrvoProcessor& standaloneProcessor()
{
    static auto* kept = new OrvoProcessor();
    return *kept;
}

/** What the standalone application reads at start and writes at quit. */
void useAsStandalone (juce::PropertiesFile& settings)
{
    static const auto fresh = staterig::saveOf (standaloneProcessor());
    auto& processor = standaloneProcessor();
    // At a fresh instance's state before every input: restored once here,
    // and put back below after each input that restored a state.
    static const bool restoredOnce = (staterig::restore (processor, fresh), true);
    juce::ignoreUnused (restoredOnce);

    const auto x = settings.getIntValue ("windowX", -100);
    const auto y = settings.getIntValue ("windowY", -100);
    const auto mute = settings.getBoolValue ("shouldMuteInput", true);
    juce::File (settings.getValue ("lastStateFile")).existsAsFile();
    NoDevices devices;
    if (const auto audioSetup = settings.getXmlValue ("audioSetup"))
        devices.initialise (2, 2, audioSetup.get(), true);
    juce::MemoryBlock state;
    const auto restores = state.fromBase64Encoding (settings.getValue ("filterState")) && state.getSize() > 0;
    if (restores)
        processor.setStateInformation (state.getData(), (int) state.getSize());

    // At quit: the processor's state, the audio setup, the muted input and the window.
    settings.setValue ("filterState", staterig::saveOf (processor).toBase64Encoding());
    settings.setValue ("audioSetup", devices.createStateXml().get());
    settings.setValue ("shouldMuteInput", mute);
    settings.setValue ("windowX", x);
    settings.setValue ("windowY", y);
    // Put back now rather than before the next input: the processor holds
    // the same state between inputs, so the fuzzer seldom sees an input end
    // with more blocks allocated than freed, which it answers with a leak
    // check of the whole heap.
    if (restores)
        staterig::restore (processor, fresh);
}

void run (const char* name, SettingsFile which, const std::uint8_t* data, std::size_t size)
{
    // Each input is a file of its own, not the last one changed.
    qv::propertiesfile::forgetComplaintsSaid();
    const auto file = which == SettingsFile::editor ? editorFile() : standaloneFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
    juce::StringPairArray kept;
    if (! checkSettingsFile (file, which, &kept) || ! file.existsAsFile())
        return;

    juce::StringPairArray saved;
    {
        // The framework's own reader reads exactly the values the check kept
        // in the file it left.
        auto readOnly = xmlOptions();
        readOnly.doNotSave = true;
        if (juce::PropertiesFile (file, readOnly).getAllProperties() != kept)
            broken (name, "the framework reads other values than the check kept");
        // The program is handed them, and saves through our writer.
        qv::propertiesfile::Settings settings (file, product::maker, layoutOf (which), xmlOptions(), kept);
        if (which == SettingsFile::editor)
            useAsEditor (settings);
        else
            useAsStandalone (settings);
        saved = settings.getAllProperties();
        juce::StringArray leftOut;
        qv::propertiesfile::document (saved, layoutOf (which), &leftOut);
        if (! leftOut.isEmpty())
            broken (name, "the program saves a value its next start leaves out");
        if (! settings.save())
            broken (name, "the program could not save the file it read");
    }

    if (! checkSettingsFile (file, which))
        broken (name, "the file the program saved is refused and cannot be set aside");
    if (! file.existsAsFile())
        broken (name, "the file the program saved is refused by the check");
    const auto reopened = qv::propertiesfile::read (file, layoutOf (which));
    if (reopened.values != saved || reopened.bytes != reopened.canonical)
        broken (name, "the file the program saved reads back otherwise");
}
} // namespace
} // namespace settings_file_targets

void editorSettings (const std::uint8_t* data, std::size_t size)
{
    settings_file_targets::run ("editor_settings", settings_file_targets::SettingsFile::editor, data, size);
}

void standaloneSettings (const std::uint8_t* data, std::size_t size)
{
    settings_file_targets::run ("standalone_settings", settings_file_targets::SettingsFile::standalone, data, size);
}
} // namespace qv::fuzz
