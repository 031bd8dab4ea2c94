/*
 * Builds the fuzz targets' seed inputs from two sources. instrumentSeeds drives a fresh
 * OrvoProcessor through whatever the target's format needs (learning mappings, playing a sound,
 * leaving the editor, saving a preset or settings file) and takes the bytes the instrument writes,
 * together with the values its writer held, for the reader to be held to. tableSeeds turns the
 * hostile tables' cases into inputs for the same format and then appends the value documents. Both
 * dispatch on formatOf of the target's name, and every table case passes through add, so each has
 * a file-safe name and none exceeds maxSeedBytes.
 */
#include "fuzz/Seeds.h"

#include "fuzz/Targets.h"

#include "Product.h"
#include "fuzz/HeldValues.h"
#include "fuzz/HostCallSeeds.h"
#include "fuzz/ValueTables.h"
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
// Lower-cases the case name and keeps only ASCII letters and digits; each run of any other
// characters becomes one dash before the next kept character, so nothing trails at the end. For
// example, "Empty  root!" gives "table-empty-root". The c < 128 test drops non-ASCII letters that
// isLetterOrDigit would otherwise accept.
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
    // A case over the limit is dropped without notice, so a table may yield fewer seeds than it
    // has cases.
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
    // One temporary file serves every case.
    const juce::TemporaryFile place ("settings");
    for (const auto& c : hostilesettings::cases())
    {
        // Cases that place no regular file are skipped, and so are state-block cases unless the
        // settings are the standalone's.
        if (! c.regularFile || (c.stateBlockOnly && ! standalone))
            continue;
        // Deleted before each case, so a case that fails to write the file cannot pick up the
        // previous case's bytes; a failed place or load adds nothing.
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
    // The chunk cases wrap what a fresh instance saves, so each differs from a plug-in's own chunk
    // only by its hostile change.
    OrvoProcessor processor;
    const auto own = staterig::saveOf (processor);
    for (const auto& c : hostilechunks::cases())
        add (seeds, (juce::String ("chunk ") + c.name).toRawUTF8(), c.make (own));
}

juce::MemoryBlock bytesOfFile (const juce::File& file)
{
    // Reads and then deletes the file, which is how seeds that the instrument writes into the
    // user's folders leave nothing behind.
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    file.deleteFile();
    return bytes;
}

using Mappings = std::vector<qv::MidiLearn::Mapping>;

/** The mappings a sound of ours carries: a literal list, which is what a
    document holding them must read as. */
const Mappings& soundMappings()
{
    // Two mappings at opposite ends, on channel 1 and channel 16.
    static const Mappings list { { 1, 7, "level" }, { 16, 74, "f1cutoff" } };
    return list;
}

/** A mapping on every channel, with controllers from each end of their
    range and parameters from across the layout. */
Mappings everyChannelMappings (OrvoProcessor& processor)
{
    // Refused ids are left out, so every mapping here is one that MIDI learn accepts.
    const auto refused = processor.midiLearn.getRefusedIds();
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ! refused.contains (ranged->paramID))
            ids.add (ranged->paramID);
    Mappings list;
    // Controllers run 0, 15, 23 … 119, 127: channel 1 takes 0, channel 16 takes 127, and each
    // channel c between them takes c * 8 - 1 (channel 2 gives 15). The parameter index channel *
    // size / 17 stays below the list's size because channel never reaches 17; with 170 ids,
    // channel 1 takes id 10 and channel 16 takes id 160.
    for (int channel = 1; channel <= 16; ++channel)
        list.push_back ({ channel, channel == 1 ? 0 : channel == 16 ? 127 : channel * 8 - 1,
                          ids[(channel * ids.size()) / 17] });
    return list;
}

/** Each mapping learned as the player learns one (a control touched, a
    controller moved, the learn completed), so that no reader of mappings
    builds the document that is to be held to the list. Learning writes the
    mappings file: the caller takes it or deletes it. */
void learn (OrvoProcessor& processor, const Mappings& mappings)
{
    auto& learn = processor.midiLearn;
    // Starts from an empty list, so mappings left by an earlier learn never carry into the result.
    learn.removeAllMappings();
    learn.mappingsChanged (false);
    for (const auto& m : mappings)
    {
        // The order is the one the player follows: arm, touch the parameter through a gesture on
        // its index, move a controller, then complete. Without the gesture before the controller,
        // the pending learn would have no parameter to bind to. An id that matches no parameter
        // sends no gesture.
        learn.setLearnArmed (true);
        const auto& all = processor.getParameters();
        for (int i = 0; i < all.size(); ++i)
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (all[i]); ranged != nullptr && ranged->paramID == m.param)
                learn.parameterGestureChanged (i, true);
        learn.handleController (juce::MidiMessage::controllerEvent (m.channel, m.cc, 64));
        learn.completePendingLearn();
        learn.setLearnArmed (false);
    }
}

/** What the instance holds of the parts, with the mappings it was taught
    rather than those it holds. */
juce::ValueTree heldWith (OrvoProcessor& processor, int parts, const Mappings& taught)
{
    // The mappings part is replaced only when parts asks for it; all other parts stay as
    // held::valuesOf read them.
    auto held = held::valuesOf (processor, parts);
    if ((parts & held::mappings) != 0)
        held::replacePart (held, held::mappingValues (taught));
    return held;
}

/** What a mappings file of these mappings must read as. */
juce::ValueTree heldMappings (const Mappings& taught)
{
    // A mappings file carries nothing but mappings, so the expected tree is a HELD root whose only
    // child is the mapping part.
    juce::ValueTree held ("HELD");
    held.appendChild (held::mappingValues (taught), nullptr);
    return held;
}

/** A factory preset with pins in both sets, a gesture, an effect order, two
    mappings and the editor left otherwise than a fresh instance has it. */
void playASound (OrvoProcessor& processor)
{
    // Pins go on every third source and every fifth destination. The two sets get different
    // values, 0.25 and -0.5, so a reader that swaps the sets is caught.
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
    learn (processor, soundMappings());
    // Learning wrote the mappings file; it is removed because this sound's mappings are meant to
    // travel in the saved state.
    processor.midiLearn.defaultsFile().deleteFile();
    processor.view.lowerTab = 3;
    processor.view.perform = true;
    processor.view.matrixPage = 2;
    processor.view.matrixEditB = true;
    processor.view.scale = 1.25f;
}

/** Every page and switch of the editor's view, one state each, over the
    default sound: the lower tab i, the matrix page i (the last one twice),
    set B and Perform each on and off. */
void leaveTheEditor (OrvoProcessor& processor, int i)
{
    processor.view.lowerTab = i;
    // For i from 0 to 4, the matrix page runs 0, 1, 2, 3, 3. Set B is on for odd i and Perform for
    // even i, so each switch appears both on and off, and the scale steps from 0.75 to 1.75.
    processor.view.matrixPage = std::min (i, 3);
    processor.view.matrixEditB = i % 2 == 1;
    processor.view.perform = i % 2 == 0;
    processor.view.scale = 0.75f + 0.25f * (float) i;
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
    // One line with no XML declaration, as the comment above says the framework stores it in a
    // settings value.
    return hostiledocuments::bytesOf (setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
}

juce::MemoryBlock stateText (OrvoProcessor& processor)
{
    return hostiledocuments::bytesOf (staterig::textOf (staterig::saveOf (processor)));
}

/** The settings file the framework saves with what `fill` sets, and those values. */
Seed propertiesFile (const juce::String& name, const std::function<void (juce::PropertiesFile&)>& fill)
{
    // The properties file sits in an inner scope, so it is saved and destroyed before its file is
    // read and removed; written is taken from its properties while it still exists.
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
    // A target whose format matches no branch gets an empty list.
    const auto target = formatOf (targetName);
    std::vector<Seed> made;
    OrvoProcessor processor;
    if (target == "host_state")
    {
        // Learning an empty list clears any mappings this instance read when it was built, so the
        // saved state holds none, matching the empty taught list passed to heldWith.
        seeds::learn (processor, {});
        made.push_back ({ "instrument-default-state", seeds::stateText (processor), seeds::heldWith (processor, held::ofState, {}) });
        for (int i = 0; i < 5; ++i)
        {
            // Each view state is made on its own fresh instance, so the seeds differ only in the
            // editor's view and none carries the sound played later on processor.
            OrvoProcessor viewed;
            seeds::learn (viewed, {});
            seeds::leaveTheEditor (viewed, i);
            made.push_back ({ "instrument-state-with-lower-tab-" + juce::String (i), seeds::stateText (viewed),
                              seeds::heldWith (viewed, held::ofState, {}) });
        }
        seeds::playASound (processor);
        made.push_back ({ "instrument-state-with-pins-gesture-and-mappings", seeds::stateText (processor),
                          seeds::heldWith (processor, held::ofState, seeds::soundMappings()) });
    }
    else if (target == "user_preset")
    {
        seeds::playASound (processor);
        // Filed under each category, and under none; the sound's own (pads) last.
        juce::StringArray categories { "" };
        // The empty category comes first and pads last. Every save goes to the same file name, and
        // bytesOfFile reads and deletes it before the next save overwrites it.
        for (const auto& category : processor.presets.getConfig().categories)
            if (category.id != "pads")
                categories.add (category.id);
        categories.add ("pads");
        for (const auto& category : categories)
        {
            processor.presets.saveUserPreset ("Factory Sound", category);
            auto written = held::valuesOf (processor, held::ofPreset);
            // The preset's name and category are part of what its writer held, so they are set on
            // the expected values.
            written.setProperty ("presetName", "Factory Sound", nullptr);
            written.setProperty ("presetCategory", category, nullptr);
            made.push_back ({ category == "pads" ? juce::String ("instrument-factory-preset-saved-as-a-user-preset")
                                                 : "instrument-preset-filed-under-" + (category.isEmpty() ? juce::String ("no-category") : category),
                              seeds::bytesOfFile (processor.presets.fileForName ("Factory Sound")), written });
        }
    }
    else if (target == "midi_mappings")
    {
        // Learning writes the mappings file that bytesOfFile then takes; the second learn starts
        // over from an empty list, so the second file holds only its own sixteen mappings.
        seeds::learn (processor, seeds::soundMappings());
        made.push_back ({ "instrument-mappings-file", seeds::bytesOfFile (processor.midiLearn.defaultsFile()),
                          seeds::heldMappings (seeds::soundMappings()) });
        const auto everyChannel = seeds::everyChannelMappings (processor);
        seeds::learn (processor, everyChannel);
        made.push_back ({ "instrument-mappings-file-with-every-channel", seeds::bytesOfFile (processor.midiLearn.defaultsFile()),
                          seeds::heldMappings (everyChannel) });
    }
    else if (target == "vst3_chunk")
    {
        // The default state saved not bypassed, and the played sound saved bypassed, so both
        // values of the flag are seeded.
        made.push_back ({ "instrument-default-state-as-the-vst3-plug-in-saves-it",
                          hostilechunks::asSaved (staterig::saveOf (processor), false) });
        seeds::playASound (processor);
        made.push_back ({ "instrument-state-with-pins-gesture-and-mappings-as-the-vst3-plug-in-saves-it-bypassed",
                          hostilechunks::asSaved (staterig::saveOf (processor), true) });
    }
    else if (target == "editor_settings")
    {
        // Each theme, and help on and off; the first as it always was.
        const std::pair<const char*, const char*> settings[] { { "night", "on" }, { "panel", "off" }, { "vintage", "on" } };
        // The init-captures copy the two strings out of the structured binding for the lambda.
        for (const auto& [theme, help] : settings)
            made.push_back (seeds::propertiesFile (juce::String (theme) == "night" ? juce::String ("framework-saved-editor-settings")
                                                                                    : "framework-saved-editor-settings-" + juce::String (theme),
                                                   [theme = theme, help = help] (juce::PropertiesFile& file)
                                                   {
                                                       file.setValue ("theme", theme);
                                                       file.setValue ("help", help);
                                                   }));
    }
    else if (target == "standalone_settings")
    {
        seeds::playASound (processor);
        // The state is saved once, before the loop, so both settings files carry the same encoded
        // block, differing only in shouldMuteInput.
        const auto state = staterig::saveOf (processor);
        for (const bool mute : { true, false })
        {
            auto seed = seeds::propertiesFile (mute ? "framework-saved-standalone-settings" : "framework-saved-standalone-settings-input-not-muted",
                                               [&] (juce::PropertiesFile& settings)
                                               {
                                                   auto setup = seeds::defaultDevicesSetup();
                                                   setup.setAttribute ("audioDeviceInChans", "11");
                                                   setup.setAttribute ("audioDeviceOutChans", "11");
                                                   settings.setValue ("audioSetup", &setup);
                                                   settings.setValue ("shouldMuteInput", mute);
                                                   settings.setValue ("filterState", state.toBase64Encoding());
                                                   settings.setValue ("lastStateFile", juce::String (juce::CharPointer_UTF8 ("/home/player/Sets/Caf\xc3\xa9.orvo")));
                                                   settings.setValue ("windowX", 120);
                                                   settings.setValue ("windowY", 80);
                                               });
            // The state block goes on to the processor: what it carries is held too.
            seed.written.appendChild (seeds::heldWith (processor, held::ofState, seeds::soundMappings()), nullptr);
            made.push_back (std::move (seed));
        }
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
    // Every target, including one that matches no table, still receives its value documents below;
    // vst3_host_calls takes its scripts in place of table cases.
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
    for (auto& [name, bytes] : values::valueDocuments (target))
        made.push_back ({ name, std::move (bytes) });
    return made;
}
} // namespace qv::fuzz
