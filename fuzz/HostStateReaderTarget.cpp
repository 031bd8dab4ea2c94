#include "fuzz/Targets.h"

#include "fuzz/Instruments.h"
#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"
#include "state/StateBlock.h"
#include "state/XmlReadingOracle.h"

/*  The host's saved state read alone: an input is the XML text of a state,
    laid in a block as the instrument writes one, and restored into an
    instrument at a fresh instance's state (put back after every input that
    moved it), so an input reads the same way whatever ran before it. Nothing is saved or reopened (the
    end-to-end target does that, at a fifth of the speed); every parameter
    must hold a finite value afterwards, and the walk that reads the state
    must read its text as the framework's parser reads it (or refuse it for
    the same reason). */

namespace qv::fuzz
{
namespace host_state_reader_target
{
namespace
{
constexpr const char* name = "host_state_reader";

struct Instrument
{
    OrvoProcessor processor;
    juce::MemoryBlock fresh = staterig::saveOf (processor);

    // Restored once, as it is after every input that moved it.
    Instrument() { staterig::restore (processor, fresh); }
};

Instrument& instrument()
{
    static auto* kept = new Instrument();
    return *kept;
}
} // namespace
} // namespace host_state_reader_target

void hostStateReader (const std::uint8_t* data, std::size_t size)
{
    using namespace host_state_reader_target;
    auto& in = instrument();
    const BackToFresh backAfterwards (in.processor, in.fresh);
    juce::MemoryBlock block;
    qv::stateblock::write (data, size, block);
    staterig::restore (in.processor, block);
    if (! staterig::everyParameterFinite (in.processor))
        broken (name, "a parameter is not finite after the restore");
    if (const auto difference = xmlreadingoracle::differenceFromTheParser (data, size); difference.isNotEmpty())
        broken (name, "the state's reader and the framework's parser disagree: " + difference);
}
} // namespace qv::fuzz
