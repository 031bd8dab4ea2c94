#include "fuzz/Targets.h"

#include "state/PropertiesFileCheck.h"

#include <functional>

/*  The settings files' reader alone, hundreds of inputs a second: an input
    is the file's bytes, read by the check as each program reads its file
    (changing nothing: no file is set aside or written back). What the check
    kept, in our own form, reads again to the same values and the same
    form, and the framework reads exactly those values from it. No
    processor, no device manager: the end-to-end targets play what the
    programs then do with the values. */

namespace qv::fuzz
{
namespace settings_reader_targets
{
namespace
{
void run (const char* name, const qv::propertiesfile::Layout& layout, const void* data, std::size_t size)
{
    // In the home the caller made for the process (the fuzzer's entry, the suite's main).
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (juce::String (name) + ".settings");
    putFile (file, data, size);
    const auto reading = qv::propertiesfile::read (file, layout);
    if (! reading.present || reading.whyRefused.isNotEmpty())
        return;

    putFile (file, reading.canonical.getData(), reading.canonical.getSize());
    const auto again = qv::propertiesfile::read (file, layout);
    if (again.whyRefused.isNotEmpty())
        broken (name, "the values kept, in our own form, are refused: " + again.whyRefused);
    if (again.values != reading.values)
        broken (name, "the values kept, in our own form, read as other values");
    if (again.canonical != reading.canonical)
        broken (name, "the values kept, in our own form, are written in another form the second time");

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile framework (file, options);
    if (framework.getAllProperties() != reading.values)
        broken (name, "the framework reads other values from our own form than the check kept");
}

/** The input's bytes as the framework's writer puts text in an attribute:
    markup and control characters as references, every other byte as it
    is (bytes that are not UTF-8 make a file the check must refuse). */
void appendEscaped (juce::MemoryOutputStream& out, const std::uint8_t* data, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i)
    {
        const auto c = data[i];
        switch (c)
        {
            case '&': out << "&amp;"; break;
            case '<': out << "&lt;"; break;
            case '>': out << "&gt;"; break;
            case '"': out << "&quot;"; break;
            default:
                if (c < 0x20)
                    out << "&#" << (int) c << ';';
                else
                    out.writeByte ((char) c);
        }
    }
}

/** The standalone application's file as the framework saves it, with the
    audio setup between its other values: `setup` writes the "audioSetup"
    VALUE. */
juce::MemoryBlock standaloneFileHolding (const std::function<void (juce::MemoryOutputStream&)>& setup)
{
    juce::MemoryOutputStream out;
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
        << "  <VALUE name=\"windowX\" val=\"120\"/>\n"
        << "  <VALUE name=\"shouldMuteInput\" val=\"1\"/>\n  ";
    setup (out);
    out << "\n  <VALUE name=\"lastStateFile\" val=\"/home/player/Sets/Strings.orvo\"/>\n"
        << "  <VALUE name=\"windowY\" val=\"80\"/>\n</PROPERTIES>\n";
    return out.getMemoryBlock();
}
} // namespace
} // namespace settings_reader_targets

void editorSettingsReader (const std::uint8_t* data, std::size_t size)
{
    settings_reader_targets::run ("editor_settings_reader", qv::propertiesfile::editorSettings(), data, size);
}

void standaloneSettingsReader (const std::uint8_t* data, std::size_t size)
{
    settings_reader_targets::run ("standalone_settings_reader", qv::propertiesfile::standaloneSettings(), data, size);
}

/*  The audio setup the standalone application keeps under "audioSetup": the
    input is the DEVICESETUP document alone. Mutating a whole settings file
    seldom makes a sound setup inside one of its values, let alone one with
    a given attribute; here every mutation is of the setup, which goes into
    an otherwise sound file both ways a file holds it (escaped in "val", as
    the framework keeps any text; and as the element the framework's save
    writes) and is read by the check as that file, held to the reader's
    promises. */
void audioSetupReader (const std::uint8_t* data, std::size_t size)
{
    using namespace settings_reader_targets;
    const auto& layout = qv::propertiesfile::standaloneSettings();
    const auto inVal = standaloneFileHolding ([&] (juce::MemoryOutputStream& out)
                                              {
                                                  out << "<VALUE name=\"audioSetup\" val=\"";
                                                  appendEscaped (out, data, size);
                                                  out << "\"/>";
                                              });
    run ("audio_setup_reader", layout, inVal.getData(), inVal.getSize());
    const auto asElement = standaloneFileHolding ([&] (juce::MemoryOutputStream& out)
                                                  {
                                                      out << "<VALUE name=\"audioSetup\">";
                                                      out.write (data, size);
                                                      out << "</VALUE>";
                                                  });
    run ("audio_setup_reader", layout, asElement.getData(), asElement.getSize());
}
} // namespace qv::fuzz
