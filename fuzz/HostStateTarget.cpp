#include "fuzz/Targets.h"

#include "fuzz/Instruments.h"
#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"
#include "state/StateBlock.h"
#include "state/XmlReading.h"

/*  The host's saved state: an input is the XML text of a state, laid in a
    block as the instrument writes one (the block's header holds only a
    magic number and a length, which the suite's tests cover), and handed
    to setStateInformation as a host hands back what it stored. What the
    instrument then saves, another instance restores to the same parameters
    bit for bit, and saves again to the byte: pins, gesture, effect order,
    mappings, seed and view included. */

namespace qv::fuzz
{
namespace host_state_target
{
namespace
{
constexpr const char* name = "host_state";

Instruments& instruments()
{
    static auto* kept = new Instruments();
    return *kept;
}
} // namespace
} // namespace host_state_target

void hostState (const std::uint8_t* data, std::size_t size)
{
    using namespace host_state_target;
    auto& in = instruments();
    // The player starts from a fresh instance's state; the instance that
    // reopens the save needs no such start, as a save holds every setting.
    const BackToFresh backAfterwards (in.player, in.fresh);

    juce::MemoryBlock block;
    qv::stateblock::write (data, size, block);
    staterig::restore (in.player, block);
    if (! staterig::everyParameterFinite (in.player))
        broken (name, "a parameter is not finite after the restore");
    // Refused, the player holds the fresh state, which the instrument's own
    // default state (a seed, restored and so moved) holds to every promise below.
    if (! backAfterwards.moved())
        return;

    const auto saved = staterig::saveOf (in.player);
    if (saved.getSize() > qv::xmlreading::maxDocumentBytes)
        broken (name, "the save is larger than the reader takes: " + juce::String (saved.getSize()) + " bytes");

    staterig::restore (in.reopened, saved);
    if (staterig::parameterBits (in.reopened) != staterig::parameterBits (in.player))
    {
        const auto difference = parameterDifference (in.player, in.reopened);
        broken (name, "the save, reopened, holds other parameter values: " + difference.text, difference.id);
    }
    if (in.reopened.fxChain.orderToString() != in.player.fxChain.orderToString())
        broken (name, "the save, reopened, holds another effect order");
    if (staterig::saveOf (in.reopened) != saved)
        broken (name, "the save, reopened, saves another state");
}
} // namespace qv::fuzz
