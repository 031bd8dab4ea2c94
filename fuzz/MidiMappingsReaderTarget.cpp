#include "fuzz/Targets.h"

#include "Product.h"
#include "plugin/OrvoProcessor.h"

/*  The MIDI mappings file read alone: an input is the file's bytes, which
    MIDI learn reads as an instance builds it, over a processor built once.
    Nothing is written back (the end-to-end target writes the file and reads
    it again); every mapping kept must be one the controller table can hold. */

namespace qv::fuzz
{
namespace midi_mappings_reader_target
{
namespace
{
constexpr const char* name = "midi_mappings_reader";

OrvoProcessor& processor()
{
    static auto* kept = new OrvoProcessor();
    return *kept;
}
} // namespace
} // namespace midi_mappings_reader_target

void midiMappingsReader (const std::uint8_t* data, std::size_t size)
{
    using namespace midi_mappings_reader_target;
    static const auto file = processor().midiLearn.defaultsFile();
    file.getParentDirectory().createDirectory();
    putFile (file, data, size);

    const qv::MidiLearn learn { processor(), processor().parameters, product::name };
    for (const auto& mapping : learn.getMappings())
        if (mapping.channel < 1 || mapping.channel > 16 || mapping.cc < 0 || mapping.cc > 127 || mapping.param.isEmpty())
            broken (name, "a mapping kept is one no controller can move: " + juce::String (mapping.channel) + "/"
                              + juce::String (mapping.cc) + "->" + mapping.param);
}
} // namespace qv::fuzz
