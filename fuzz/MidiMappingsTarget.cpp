#include "fuzz/Targets.h"

#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"

/*  The MIDI mappings file: an input is the file's bytes, which every new
    instance reads as it is built. The mappings it accepted, written to the
    file again, are what the next instance reads, and what a saved state
    carries to another instance. */

namespace qv::fuzz
{
namespace midi_mappings_target
{
namespace
{
constexpr const char* name = "midi_mappings";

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
    std::vector<qv::MidiLearn::Mapping> read;
    juce::MemoryBlock state;
    {
        // The file lies where every instance looks for it, in the temporary home.
        static const auto file = OrvoProcessor().midiLearn.defaultsFile();
        file.getParentDirectory().createDirectory();
        file.replaceWithData (data, size);

        OrvoProcessor reader;
        read = reader.midiLearn.getMappings();
        if (! reader.midiLearn.mappingsChanged (true))
            broken (name, "the mappings read could not be written back");
        state = staterig::saveOf (reader);
    }

    OrvoProcessor next;
    if (next.midiLearn.getMappings() != read)
        broken (name, "the file written back holds other mappings: " + describe (next.midiLearn.getMappings())
                          + "instead of " + describe (read));

    next.midiLearn.removeAllMappings();
    staterig::restore (next, state);
    if (next.midiLearn.getMappings() != read)
        broken (name, "a saved state holds other mappings than the file gave: " + describe (next.midiLearn.getMappings()));
}
} // namespace qv::fuzz
