#include "fuzz/Seeds.h"

#include "fuzz/Targets.h"

#include "Product.h"
#include "fuzz/HeldValues.h"
#include "fuzz/HostCallSeeds.h"
#include "plugin/HostileChunks.h"
#include "plugin/OrvoProcessor.h"
#include "state/HostileDocuments.h"
#include "state/HostileSettings.h"
#include "state/SavedStateRig.h"
#include "state/UserFolders.h"

namespace qv::fuzz
{
namespace seeds
{
namespace
{
juce::String fileNameOf (const char* caseName)
{
    juce::String name ("table");
    bool dash = true;
    for (auto c : juce::String (caseName).toLowerCase())
    {
        const bool keep = juce::CharacterFunctions::isLetterOrDigit (c) && c < 128;
        if (keep)
            name << (dash ? juce::String ("-") : juce::String()) << juce::String::charToString (c);
        dash = ! keep;
    }
    return name;
}

void add (std::vector<Seed>& seeds, const char* caseName, juce::MemoryBlock bytes)
{
    if (bytes.getSize() <= maxSeedBytes)
        seeds.push_back ({ fileNameOf (caseName), std::move (bytes) });
}

void addDocuments (std::vector<Seed>& seeds, const hostiledocuments::Reader& reader)
{
    for (const auto& c : hostiledocuments::hostileCases())
        add (seeds, c.name, c.make (reader));
}

void addSettings (std::vector<Seed>& seeds, bool standalone)
{
    const juce::TemporaryFile place ("settings");
    for (const auto& c : hostilesettings::cases())
    {
        if (! c.regularFile || (c.stateBlockOnly && ! standalone))
            continue;
        place.getFile().deleteFile();
        juce::MemoryBlock bytes;
        if (c.place (place.getFile()) && place.getFile().loadFileAsData (bytes))
            add (seeds, c.name, std::move (bytes));
    }
    place.getFile().deleteFile();

    // The document table's cases, written as a properties file.
    const hostiledocuments::Reader settings { "PROPERTIES", hostilesettings::valueElement ("theme", "night") };
    for (const auto& c : hostiledocuments::hostileCases())
        add (seeds, (juce::String ("document ") + c.name).toRawUTF8(), c.make (settings));
}

void addChunks (std::vector<Seed>& seeds)
{
    OrvoProcessor processor;
    const auto own = staterig::saveOf (processor);
    for (const auto& c : hostilechunks::cases())
        add (seeds, (juce::String ("chunk ") + c.name).toRawUTF8(), c.make (own));
}

juce::MemoryBlock bytesOfFile (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    return bytes;
}

/** A factory preset with pins in both sets, a gesture, an effect order, two
    mappings and the editor left otherwise than a fresh instance has it. */
void playASound (OrvoProcessor& processor)
{
    processor.presets.loadPreset (26);
    const auto& layout = processor.pins.getLayout();
    for (int s = 0; s < layout.numSources(); s += 3)
        for (int d = 0; d < layout.numDestinations(); d += 5)
        {
            processor.pins.setPin (false, s, d, 0.25f);
            processor.pins.setPin (true, s, d, -0.5f);
        }
    processor.recorder.fromValueTree (staterig::gestureTree (40));
    processor.fxChain.orderFromString ("rv,dl,fl,ch,tr,ht");
    processor.midiLearn.readFrom (staterig::mappingsTree ({ { 1, 7, "level" }, { 16, 74, "f1cutoff" } }));
    processor.midiLearn.mappingsChanged (false);
    processor.view.lowerTab = 3;
    processor.view.perform = true;
    processor.view.matrixPage = 2;
    processor.view.matrixEditB = true;
    processor.view.scale = 1.25f;
}

/** What the framework's device manager writes of its setup with the
    system's default devices open. */
juce::XmlElement defaultDevicesSetup()
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "default");
    setup.setAttribute ("audioInputDeviceName", "default");
    setup.setAttribute ("audioDeviceRate", 48000.0);
    setup.setAttribute ("audioDeviceBufferSize", 256);
    return setup;
}

/** That setup as the framework puts it in a settings value (one line, no
    declaration), and with channels chosen, MIDI inputs and an output. */
juce::MemoryBlock audioSetup (bool channelsAndMidi)
{
    auto setup = defaultDevicesSetup();
    if (channelsAndMidi)
    {
        setup.setAttribute ("audioDeviceInChans", "11");
        setup.setAttribute ("audioDeviceOutChans", "1101");
        for (const auto& [name, identifier] : { std::pair { "Keys", "hw:1,0,0" }, std::pair { "Pads", "hw:2,0,0" } })
        {
            auto* input = setup.createNewChildElement ("MIDIINPUT");
            input->setAttribute ("name", name);
            input->setAttribute ("identifier", identifier);
        }
        setup.setAttribute ("defaultMidiOutput", "Synth");
        setup.setAttribute ("defaultMidiOutputDevice", "hw:3,0,0");
    }
    return hostiledocuments::bytesOf (setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

juce::MemoryBlock stateText (OrvoProcessor& processor)
{
    return hostiledocuments::bytesOf (staterig::textOf (staterig::saveOf (processor)));
}

/** The settings file the framework saves with what `fill` sets, and those values. */
Seed propertiesFile (const char* name, const std::function<void (juce::PropertiesFile&)>& fill)
{
    const juce::TemporaryFile place ("settings");
    juce::ValueTree written;
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile settings (place.getFile(), options);
        fill (settings);
        settings.save();
        written = held::valuesOf (settings.getAllProperties());
    }
    return { name, bytesOfFile (place.getFile()), written };
}
} // namespace
} // namespace seeds

std::vector<Seed> instrumentSeeds (const juce::String& targetName)
{
    const auto target = formatOf (targetName);
    std::vector<Seed> made;
    OrvoProcessor processor;
    if (target == "host_state")
    {
        made.push_back ({ "instrument-default-state", seeds::stateText (processor), held::valuesOf (processor, held::ofState) });
        seeds::playASound (processor);
        made.push_back ({ "instrument-state-with-pins-gesture-and-mappings", seeds::stateText (processor),
                          held::valuesOf (processor, held::ofState) });
    }
    else if (target == "user_preset")
    {
        seeds::playASound (processor);
        processor.presets.saveUserPreset ("Factory Sound", "pads");
        made.push_back ({ "instrument-factory-preset-saved-as-a-user-preset",
                          seeds::bytesOfFile (processor.presets.fileForName ("Factory Sound")),
                          held::valuesOf (processor, held::ofPreset) });
    }
    else if (target == "midi_mappings")
    {
        seeds::playASound (processor);
        processor.midiLearn.mappingsChanged (true);
        made.push_back ({ "instrument-mappings-file", seeds::bytesOfFile (processor.midiLearn.defaultsFile()),
                          held::valuesOf (processor, held::ofMappingsFile) });
    }
    else if (target == "vst3_chunk")
    {
        made.push_back ({ "instrument-default-state-as-the-vst3-plug-in-saves-it",
                          hostilechunks::asSaved (staterig::saveOf (processor), false) });
        seeds::playASound (processor);
        made.push_back ({ "instrument-state-with-pins-gesture-and-mappings-as-the-vst3-plug-in-saves-it-bypassed",
                          hostilechunks::asSaved (staterig::saveOf (processor), true) });
    }
    else if (target == "editor_settings")
    {
        made.push_back (seeds::propertiesFile ("framework-saved-editor-settings", [] (juce::PropertiesFile& settings)
                                               {
                                                   settings.setValue ("theme", "night");
                                                   settings.setValue ("help", "on");
                                               }));
    }
    else if (target == "standalone_settings")
    {
        seeds::playASound (processor);
        const auto state = staterig::saveOf (processor);
        auto seed = seeds::propertiesFile ("framework-saved-standalone-settings", [&] (juce::PropertiesFile& settings)
                          {
                              auto setup = seeds::defaultDevicesSetup();
                              setup.setAttribute ("audioDeviceInChans", "11");
                              setup.setAttribute ("audioDeviceOutChans", "11");
                              settings.setValue ("audioSetup", &setup);
                              settings.setValue ("shouldMuteInput", true);
                              settings.setValue ("filterState", state.toBase64Encoding());
                              settings.setValue ("lastStateFile", juce::String (juce::CharPointer_UTF8 ("/home/player/Sets/Caf\xc3\xa9.orvo")));
                              settings.setValue ("windowX", 120);
                              settings.setValue ("windowY", 80);
                          });
        // The state block goes on to the processor: what it carries is held too.
        seed.written.appendChild (held::valuesOf (processor, held::ofState), nullptr);
        made.push_back (std::move (seed));
    }
    else if (target == "audio_setup")
    {
        made.push_back ({ "framework-audio-setup", seeds::audioSetup (false) });
        made.push_back ({ "framework-audio-setup-with-channels-midi-inputs-and-output", seeds::audioSetup (true) });
    }
    return made;
}

std::vector<Seed> tableSeeds (const juce::String& targetName)
{
    const auto target = formatOf (targetName);
    std::vector<Seed> made;
    if (target == "host_state")
        seeds::addDocuments (made, hostiledocuments::stateReader);
    else if (target == "user_preset")
        seeds::addDocuments (made, hostiledocuments::presetReader);
    else if (target == "midi_mappings")
        seeds::addDocuments (made, hostiledocuments::mappingsReader);
    else if (target == "editor_settings" || target == "standalone_settings")
        seeds::addSettings (made, target == "standalone_settings");
    else if (target == "vst3_chunk")
        seeds::addChunks (made);
    else if (target == "audio_setup")
        seeds::addDocuments (made, { "DEVICESETUP", "<MIDIINPUT name=\"Keys\" identifier=\"hw:1,0,0\"/>" });
    else if (target == "vst3_host_calls")
        made = hostCallSeeds();
    return made;
}
} // namespace qv::fuzz
