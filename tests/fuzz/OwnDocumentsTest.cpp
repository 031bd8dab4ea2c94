#include <gtest/gtest.h>

#include "Product.h"
#include "fuzz/HeldValues.h"
#include "fuzz/InputWatchdog.h"
#include "fuzz/Seeds.h"
#include "plugin/OrvoProcessor.h"
#include "state/PropertiesFileCheck.h"
#include "state/SavedStateRig.h"
#include "state/StateBlock.h"
#include "state/UserFolders.h"
#include "ui/foundation/UserSettings.h"

#include <map>
#include <set>

namespace own_documents_test
{

/*  What the instrument writes must read back as it was written: each of its
    own documents the fuzz targets start from (a state, a factory sound saved
    as a user preset, the mappings file, the two settings files as the
    framework saves them) goes through the real reader into an instance that
    held other values, and every value the document carries is compared with
    what its writer held. The fuzz targets' own promise (what was accepted
    saves and reads back alike) holds of a reader that refuses everything or
    takes one value otherwise every time; this does not. */

namespace
{
namespace held = qv::fuzz::held;

/** What went wrong reading one document, in a line; empty when nothing did. */
struct Outcome
{
    juce::String failure;
    juce::String said; // the reader's lines on standard error, if any
};

/** Runs `read`, keeping what the readers say on standard error meanwhile. */
template <typename Read>
juce::String saidWhile (Read&& read)
{
    testing::internal::CaptureStderr();
    read();
    return juce::String (testing::internal::GetCapturedStderr()).trim().replace ("\n", " | ");
}

juce::File mappingsFile()
{
    static const auto file = OrvoProcessor().midiLearn.defaultsFile();
    return file;
}

/** What a fresh instance holds once it has restored the block, or an
    invalid tree when the restore changed nothing: a fresh instance draws a
    seed of its own, so restoring any state of ours changes something. */
juce::ValueTree restored (const juce::MemoryBlock& block, juce::String& said)
{
    OrvoProcessor reader;
    const auto before = held::valuesOf (reader, held::ofState);
    said += saidWhile ([&] { staterig::restore (reader, block); });
    auto read = held::valuesOf (reader, held::ofState);
    return read.isEquivalentTo (before) ? juce::ValueTree() : read;
}

constexpr const char* notRestored = "the state was not restored: the instance holds what it held before";

Outcome readState (const qv::fuzz::Seed& seed)
{
    juce::MemoryBlock block;
    qv::stateblock::write (seed.bytes.getData(), seed.bytes.getSize(), block);
    Outcome outcome;
    const auto read = restored (block, outcome.said);
    outcome.failure = read.isValid() ? held::firstDifference (seed.written, read) : juce::String (notRestored);
    return outcome;
}

/** The preset's name is its file's. */
Outcome readPreset (const qv::fuzz::Seed& seed)
{
    OrvoProcessor reader;
    const auto folder = reader.presets.getUserPresetFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    const auto file = reader.presets.fileForName (seed.written["presetName"].toString());
    file.replaceWithData (seed.bytes.getData(), seed.bytes.getSize());

    Outcome outcome;
    bool loaded = false;
    outcome.said = saidWhile ([&]
                              {
                                  reader.presets.refreshUserPresets();
                                  for (int i = reader.presets.getNumFactoryPresets(); i < reader.presets.getNumPresets(); ++i)
                                      if (reader.presets.getPresetFile (i) == file)
                                          loaded = reader.presets.loadPreset (i);
                              });
    if (reader.presets.getUserFiles().isEmpty())
        outcome.failure = "the preset is not listed";
    else if (! loaded)
        outcome.failure = "the preset was refused: " + reader.presets.getLoadFailure();
    else
        outcome.failure = held::firstDifference (seed.written, held::valuesOf (reader, held::ofPreset));
    folder.deleteRecursively();
    return outcome;
}

/** Every instance reads the mappings file as it is built. */
Outcome readMappings (const qv::fuzz::Seed& seed)
{
    mappingsFile().getParentDirectory().createDirectory();
    mappingsFile().replaceWithData (seed.bytes.getData(), seed.bytes.getSize());
    Outcome outcome;
    std::unique_ptr<OrvoProcessor> reader;
    outcome.said = saidWhile ([&] { reader = std::make_unique<OrvoProcessor>(); });
    mappingsFile().deleteFile();
    if (reader->midiLearn.getMappings().empty())
        outcome.failure = "the mappings file was refused: no mapping was read";
    else
        outcome.failure = held::firstDifference (seed.written, held::valuesOf (*reader, held::ofMappingsFile));
    return outcome;
}

/** The check, then the framework, read the file as each program does; the
    standalone application hands the state block on to its processor. */
Outcome readSettings (const qv::fuzz::Seed& seed, bool standalone)
{
    const juce::TemporaryFile place ("settings");
    const auto file = place.getFile();
    file.replaceWithData (seed.bytes.getData(), seed.bytes.getSize());
    const auto& layout = standalone ? qv::propertiesfile::standaloneSettings() : qv::propertiesfile::editorSettings();

    Outcome outcome;
    juce::StringPairArray kept;
    bool usable = false;
    outcome.said = saidWhile ([&] { usable = qv::propertiesfile::checkOrSetAside (file, product::maker, layout, &kept); });
    if (! usable || ! file.existsAsFile())
    {
        outcome.failure = "the check refused the file";
        return outcome;
    }

    auto values = seed.written.createCopy();
    values.removeAllChildren (nullptr);
    if (const auto difference = held::firstDifference (values, held::valuesOf (kept)); difference.isNotEmpty())
    {
        outcome.failure = "the check kept " + difference;
        return outcome;
    }

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings (file, options);
    auto read = held::valuesOf (settings.getAllProperties());
    if (standalone)
    {
        juce::MemoryBlock state;
        state.fromBase64Encoding (settings.getValue ("filterState"));
        const auto inside = restored (state, outcome.said);
        if (! inside.isValid())
        {
            outcome.failure = juce::String ("filterState: ") + notRestored;
            return outcome;
        }
        read.appendChild (inside, nullptr);
    }
    outcome.failure = held::firstDifference (seed.written, read);
    return outcome;
}

Outcome readAsTheInstrumentDoes (const juce::String& target, const qv::fuzz::Seed& seed)
{
    // Each reader starts with no mappings file, as a fresh installation does:
    // one left behind would give it mappings no document wrote.
    mappingsFile().deleteFile();
    if (target == "host_state")
        return readState (seed);
    if (target == "user_preset")
        return readPreset (seed);
    if (target == "midi_mappings")
        return readMappings (seed);
    return readSettings (seed, target == "standalone_settings");
}

class OwnDocuments : public ::testing::TestWithParam<const char*>
{
};

std::string nameOf (const ::testing::TestParamInfo<const char*>& target)
{
    return target.param;
}
} // namespace

TEST_P (OwnDocuments, AreAcceptedAndReadWithEveryValueAsWritten)
{
    const juce::String target (GetParam());
    const auto seeds = qv::fuzz::instrumentSeeds (target);
    EXPECT_FALSE (seeds.empty()) << "the instrument writes no document for " << target;
    replaywatch::InputWatchdog watchdog ("own documents of " + target.toStdString());
    for (const auto& seed : seeds)
    {
        ASSERT_TRUE (seed.written.isValid()) << seed.name << ": no record of what was written";
        watchdog.start (seed.name.toStdString());
        const auto outcome = readAsTheInstrumentDoes (target, seed);
        watchdog.stop();
        EXPECT_TRUE (outcome.failure.isEmpty())
            << seed.name << ": " << outcome.failure
            << (outcome.said.isNotEmpty() ? " (the reader said: " + outcome.said + ")" : juce::String());
    }
}

// The values of each closed setting, written out here rather than taken
// from the instrument: the own documents must hold every one, or a reader
// that reads one of them as another every time is never asked about it.
TEST (OwnDocumentsHold, EveryValueOfEachClosedSetting)
{
    struct Closed
    {
        const char* format;
        const char* key; // a property of the written record, or of its part
        std::set<juce::String> values;
    };
    const Closed closed[] = {
        { "host_state", "uiLowerTab", { "0", "1", "2", "3", "4" } },
        { "host_state", "uiMatrixPage", { "0", "1", "2", "3" } },
        { "host_state", "uiMatrixEditB", { "0", "1" } },
        { "host_state", "uiPerform", { "0", "1" } },
        { "user_preset", "presetCategory", { "", "init", "strings", "plucks", "basses", "leads", "pads", "rhythmic", "expressive" } },
        { "midi_mappings", "channel", { "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13", "14", "15", "16" } },
        { "editor_settings", "theme", { "night", "panel", "vintage" } },
        { "editor_settings", "help", { "on", "off" } },
        { "standalone_settings", "shouldMuteInput", { "0", "1" } },
    };
    std::map<juce::String, std::vector<qv::fuzz::Seed>> documents;
    for (const auto& c : closed)
    {
        if (documents.count (c.format) == 0)
            documents[c.format] = qv::fuzz::instrumentSeeds (c.format);
        std::set<juce::String> held;
        for (const auto& seed : documents[c.format])
            for (const auto& part : { seed.written, seed.written.getChildWithName ("MAPPINGS") })
            {
                // A flag is held as "1" or "true" alike.
                if (const auto v = part[c.key]; part.hasProperty (c.key))
                    held.insert (v.isBool() ? juce::String ((bool) v ? "1" : "0") : v.toString());
                // A mapping is held under "channel <c> cc <n>".
                for (int i = 0; i < part.getNumProperties(); ++i)
                    if (const auto name = part.getPropertyName (i).toString(); name.startsWith (juce::String (c.key) + " "))
                        held.insert (name.fromFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (" ", false, false));
            }
        for (const auto& value : c.values)
            EXPECT_EQ (held.count (value), 1u) << c.format << ": no own document holds " << c.key << " = \"" << value << '"';
    }
}

// What the editor makes of its own settings files (each as the framework
// saves it), from a table written here: the check keeping the text is not
// enough, the theme and help must come out as the text says.
TEST (OwnDocumentsRead, EditorSettingsGiveTheThemeAndHelpTheirTextNames)
{
    const std::map<juce::String, ui::ThemeName> themes { { "night", ui::ThemeName::Night },
                                                         { "panel", ui::ThemeName::Panel },
                                                         { "vintage", ui::ThemeName::Vintage } };
    const std::map<juce::String, bool> help { { "on", true }, { "off", false } };
    const juce::String app (product::name);
    const auto file = qv::userfolders::settingsFolder (product::maker, app).getChildFile (app + ".settings");
    const auto seeds = qv::fuzz::instrumentSeeds ("editor_settings");
    ASSERT_FALSE (seeds.empty());
    for (const auto& seed : seeds)
    {
        const auto theme = seed.written["theme"].toString(), shown = seed.written["help"].toString();
        ASSERT_EQ (themes.count (theme), 1u) << seed.name << ": a theme the table does not name: " << theme;
        ASSERT_EQ (help.count (shown), 1u) << seed.name << ": a help the table does not name: " << shown;
        file.getParentDirectory().createDirectory();
        file.replaceWithData (seed.bytes.getData(), seed.bytes.getSize());
        EXPECT_EQ (ui::readThemeSetting (app), themes.at (theme)) << seed.name << ": theme \"" << theme << '"';
        file.replaceWithData (seed.bytes.getData(), seed.bytes.getSize());
        EXPECT_EQ (ui::readHelpSetting (app), help.at (shown)) << seed.name << ": help \"" << shown << '"';
    }
    file.deleteFile();
}

INSTANTIATE_TEST_SUITE_P (Readers, OwnDocuments,
                          ::testing::Values ("host_state", "user_preset", "midi_mappings", "editor_settings",
                                             "standalone_settings"),
                          nameOf);

} // namespace own_documents_test
