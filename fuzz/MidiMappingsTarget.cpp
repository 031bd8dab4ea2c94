#include "fuzz/Targets.h"

#include "Product.h"
#include "plugin/OrvoProcessor.h"

/*  The MIDI mappings file: an input is the file's bytes, which MIDI learn
    reads as every instance is built. The mappings it accepted, written to
    the file again, are what the next instance's MIDI learn reads. (What a
    saved state carries of them is the host state's target's concern.) */

namespace qv::fuzz
{
namespace midi_mappings_target
{
namespace
{
constexpr const char* name = "midi_mappings";

OrvoProcessor& processor()
{
    // Built once and never freed: each input builds MIDI learn over its
    // parameters afresh, as an instance does, which costs a fraction of it.
    static auto* kept = new OrvoProcessor();
    return *kept;
}

/** MIDI learn as the instance builds it: reading the file, then told which ids it may not map. */
struct Learn
{
    qv::MidiLearn learn { processor(), processor().parameters, product::name };
    Learn() { learn.setRefusedIds (processor().midiLearn.getRefusedIds()); }
};

juce::String describe (const std::vector<qv::MidiLearn::Mapping>& mappings)
{
    juce::String text;
    for (const auto& m : mappings)
        text << m.channel << "/" << m.cc << "->" << m.param << " ";
    return text;
}
} // namespace
} // namespace midi_mappings_target

void midiMappings (const std::uint8_t* data, std::size_t size)
{
    using namespace midi_mappings_target;
    static const auto file = processor().midiLearn.defaultsFile();
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    std::vector<qv::MidiLearn::Mapping> read;
    {
        Learn first;
        read = first.learn.getMappings();
        if (! first.learn.mappingsChanged (true))
            broken (name, "the mappings read could not be written back");
    }
    Learn next;
    if (next.learn.getMappings() != read)
        broken (name, "the file written back holds other mappings: " + describe (next.learn.getMappings())
                          + "instead of " + describe (read));
}
} // namespace qv::fuzz
