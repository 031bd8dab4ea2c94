#include "JuceIncludes.h"

#include "fuzz/ValueTables.h"
#include "fuzz/main/DocumentMutation.h"

#include <array>
#include <cstddef>
#include <cstdint>

/*  The audio setup target's mutations (linked into fuzz_audio_setup_reader
    alone). Half are libFuzzer's own, on the bytes, which find what breaks
    the markup. The other half treat an input that reads as a document as
    the device manager's setup: an attribute of a name the framework's
    device manager reads or writes is set or dropped, a value is mutated in
    place, a MIDI input is added or dropped. Byte mutations with a
    dictionary would have to put a whole attribute at one of a few places
    in the start tag, and keep every other byte sound, to reach what the
    check does with one name; here one mutation in a few dozen does. */

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

namespace audio_setup_mutator
{
namespace
{
// What juce::AudioDeviceManager writes (createStateXml) and reads
// (initialiseFromXML) of its setup, whatever our check makes of them.
constexpr std::array<const char*, 10> setupNames { "deviceType",           "audioDeviceName",     "audioOutputDeviceName",
                                                   "audioInputDeviceName", "audioDeviceRate",     "audioDeviceBufferSize",
                                                   "audioDeviceInChans",   "audioDeviceOutChans", "defaultMidiOutput",
                                                   "defaultMidiOutputDevice" };
constexpr std::array<const char*, 2> midiInputNames { "name", "identifier" };
constexpr std::array<const char*, 16> values { "",     "ALSA", "JACK",  "default", "hw:0",       "hw:1,0,0", "Keys \"A\" & <B>", "48000.0",
                                               "44100", "256",  "-1",   "11",      "0101",       "1e400",    "2147483648",       "caf\xc3\xa9" };

using documentmutation::Random;

template <typename Array>
juce::String pick (const Array& array, Random& random)
{
    return juce::String::fromUTF8 (array[random() % array.size()]);
}

/** A value for the attribute: from its table (fuzz/ValueTables.h: the
    ends of each number's range and past them, the closed sets, white space
    at either edge) or, as often, one of the few above. */
juce::String valueFor (const juce::String& tag, const juce::String& name, Random& random)
{
    if (random() % 2 == 0)
        for (const auto& slot : qv::fuzz::values::slotsOf ("audio_setup"))
            if (slot.tag == tag && slot.attribute == name)
                return slot.values[(int) (random() % (unsigned) slot.values.size())];
    return pick (values, random);
}

/** A value's text mutated by libFuzzer, within a few hundred bytes. */
juce::String mutated (const juce::String& text, Random& random)
{
    return documentmutation::mutatedValue (text, [&random] { return (std::uint8_t) random(); });
}

juce::XmlElement* anyMidiInput (juce::XmlElement& setup, Random& random)
{
    const auto count = setup.getNumChildElements();
    return count == 0 ? nullptr : setup.getChildElement ((int) (random() % (unsigned) count));
}

/** One change to the setup, as a document; false when it made none. */
bool change (juce::XmlElement& setup, Random& random)
{
    switch (random() % 6)
    {
        case 0:
        {
            const auto name = pick (setupNames, random);
            setup.setAttribute (name, valueFor ("DEVICESETUP", name, random));
            return true;
        }
        case 1:
        {
            if (setup.getNumAttributes() == 0)
                return false;
            setup.removeAttribute (setup.getAttributeName ((int) (random() % (unsigned) setup.getNumAttributes())));
            return true;
        }
        case 2:
        {
            if (setup.getNumAttributes() == 0)
                return false;
            const auto name = setup.getAttributeName ((int) (random() % (unsigned) setup.getNumAttributes()));
            setup.setAttribute (name, mutated (setup.getStringAttribute (name), random));
            return true;
        }
        case 3:
        {
            auto* input = setup.createNewChildElement ("MIDIINPUT");
            for (const auto* name : midiInputNames)
                if (random() % 4 != 0)
                    input->setAttribute (juce::String (name), valueFor ("MIDIINPUT", name, random));
            return true;
        }
        case 4:
        {
            auto* input = anyMidiInput (setup, random);
            if (input == nullptr)
                return false;
            setup.removeChildElement (input, true);
            return true;
        }
        default:
        {
            auto* input = anyMidiInput (setup, random);
            if (input == nullptr)
                return false;
            const auto name = pick (midiInputNames, random);
            input->setAttribute (name, mutated (input->getStringAttribute (name), random));
            return true;
        }
    }
}
} // namespace
} // namespace audio_setup_mutator

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    using namespace audio_setup_mutator;
    // Written on lines: the framework's one-line writer reads a null line
    // end when an element holding elements follows text, as a mutated input
    // may hold.
    const auto onLines = [] (const juce::XmlElement& setup)
    {
        auto format = juce::XmlElement::TextFormat().withoutHeader();
        format.newLineChars = "\n";
        return setup.toString (format);
    };
    return documentmutation::mutate (data, size, maxSize, seed, change, onLines);
}
