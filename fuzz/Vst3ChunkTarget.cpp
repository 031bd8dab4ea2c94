#include "fuzz/Targets.h"

#include "fuzz/Instruments.h"
#include "plugin/HostileChunks.h"
#include "tools/hostcheck/Vst3Host.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <thread>
#include <vector>

/*  The VST3 plug-in's state as a host hands it back: an input is the whole
    chunk, handed to the built bundle's setState through a stream that gives
    its size and reads in pieces of 4096 bytes, as a host restoring a project
    or a .vstpreset does. The wrapper's own reading of the chunk (its
    trailer, the private data, the pieces) comes before the instrument's
    reader, which the host_state target covers. The host lives; what the
    plug-in then saves, it restores and saves again to the byte; and the
    next block it plays is finite. And the parameters it holds are those the
    instrument itself reads from the state block the chunk starts with: a
    misreading of the wrapper's that is the same on every restore passes
    the round trip, and the instrument's own reader is the one reference the
    wrapper must agree with. */

namespace qv::fuzz
{
namespace vst3_chunk_target
{
namespace
{
constexpr const char* name = "vst3_chunk";
constexpr int blockSize = 64;
constexpr auto settle = std::chrono::milliseconds (3);

struct Plugin
{
    std::unique_ptr<hostcheck::Vst3Host> host;
    std::vector<char> fresh;
    bool atFresh = true; // restoring the fresh state costs as much as the input: only when the input moved it
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
    // The instrument in this process, reading the chunk's state block itself.
    OrvoProcessor reference;
    juce::MemoryBlock referenceFresh = staterig::saveOf (reference);
};

/** The length the state block at the chunk's start declares, when the chunk
    starts with a whole block: a magic number, the length, the text, a zero byte. */
std::size_t blockLengthOf (const std::uint8_t* data, std::size_t size)
{
    if (size < 9 || data[0] != 0x56 || data[1] != 0x43 || data[2] != 0x32 || data[3] != 0x21)
        return 0;
    const auto length = (std::size_t) data[4] | ((std::size_t) data[5] << 8) | ((std::size_t) data[6] << 16) | ((std::size_t) data[7] << 24);
    return length <= size - 9 ? length : 0;
}

/** The first parameter a chunk the plug-in saved holds otherwise than the
    reference does, by id, read with the framework's own parser; no text
    when they agree. */
ParameterDifference savedDifference (const std::vector<char>& saved, OrvoProcessor& reference)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*> (saved.data());
    const auto length = blockLengthOf (bytes, saved.size());
    const auto document = length > 0 ? juce::parseXML (juce::String::fromUTF8 (saved.data() + 8, (int) length)) : nullptr;
    if (document == nullptr)
        return { {}, "the plug-in's save holds no state block" };
    std::map<juce::String, float> held;
    for (auto* param : document->getChildWithTagNameIterator ("PARAM"))
        held[param->getStringAttribute ("id")] = (float) param->getDoubleAttribute ("value");
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto expected = reference.parameters.getRawParameterValue (ranged->paramID)->load();
            const auto found = held.find (ranged->paramID);
            if (found == held.end())
                return { ranged->paramID, ranged->paramID + " is not saved" };
            if (staterig::bitsOf (found->second) != staterig::bitsOf (expected))
                return { ranged->paramID, ranged->paramID + ": the instrument reads " + juce::String (expected, 9)
                                              + ", the plug-in holds " + juce::String (found->second, 9) };
        }
    return {};
}

// Kept between inputs: loading the bundle and starting the plug-in costs far
// more than an input.
Plugin* kept = nullptr;

Plugin& plugin()
{
    if (kept == nullptr)
    {
        const auto bundle = hostilechunks::builtBundle();
        if (! bundle.isDirectory())
            broken (name, "no built VST3 bundle beside the program");
        kept = new Plugin();
        kept->host = std::make_unique<hostcheck::Vst3Host> (bundle.getFullPathName().toStdString());
        kept->host->start (48000.0, blockSize);
        kept->fresh = kept->host->getState();
    }
    return *kept;
}
} // namespace
} // namespace vst3_chunk_target

void vst3Chunk (const std::uint8_t* data, std::size_t size)
{
    using namespace vst3_chunk_target;
    auto& p = plugin();
    auto& host = *p.host;
    if (! p.atFresh && ! host.setState (p.fresh.data(), p.fresh.size()))
        broken (name, "the plug-in refused a fresh instance's state");

    host.setState (data, size, hostcheck::Vst3Host::Stream::sizedInPieces, 4096);
    const auto saved = host.getState();
    if (saved.empty())
        broken (name, "the plug-in saved nothing after the restore");
    p.atFresh = saved == p.fresh;
    if (const auto length = blockLengthOf (data, size); length > 0 && ! p.atFresh)
    {
        const BackToFresh back (p.reference, p.referenceFresh);
        staterig::restore (p.reference, juce::MemoryBlock (data, length + 9));
        // A chunk whose block the instrument refuses, the wrapper may still
        // take in part; one it reads, the plug-in must hold as read.
        if (back.moved())
            if (const auto difference = savedDifference (saved, p.reference); difference.text.isNotEmpty())
                broken (name, "the plug-in holds another value than the instrument reads from the chunk's state: " + difference.text,
                        difference.id);
    }
    if (! p.atFresh)
    {
        if (! host.setState (saved.data(), saved.size()))
            broken (name, "the plug-in refused its own save");
        if (host.getState() != saved)
            broken (name, "the save, restored, saves another state");
    }

    host.process (blockSize, {}, {}, p.left.data(), p.right.data());
    for (size_t i = 0; i < p.left.size(); ++i)
        if (! std::isfinite (p.left[i]) || ! std::isfinite (p.right[i]))
            broken (name, "the block played after the restore is not finite");

    // Put back now rather than before the next input (which still does, after
    // a broken promise): the plug-in then holds the same state between
    // inputs, and the fuzzer seldom sees an input end with more blocks
    // allocated than freed, which it answers with a leak check of the whole heap.
    if (! p.atFresh)
    {
        if (! host.setState (p.fresh.data(), p.fresh.size()))
            broken (name, "the plug-in refused a fresh instance's state");
        p.atFresh = true;
    }

    // The plug-in's own message thread (the wrapper runs one when the host
    // gives it no run loop, looking for messages every millisecond) handles
    // what the restores posted, and frees what they held, a moment later on
    // its own. An input that ended before it had held more blocks than it
    // freed: the fuzzer ran it again and then searched the whole heap for
    // leaks, which took most of the target's time. A few of its turns end
    // the input with its messages handled.
    std::this_thread::sleep_for (settle);
}

// Ending the plug-in (the host terminates and releases it) stops the message
// thread the wrapper runs for a host without a run loop.
void releaseVst3Chunk()
{
    delete vst3_chunk_target::kept;
    vst3_chunk_target::kept = nullptr;
}
} // namespace qv::fuzz
