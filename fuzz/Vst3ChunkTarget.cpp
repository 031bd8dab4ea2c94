#include "fuzz/Targets.h"

#include "plugin/HostileChunks.h"
#include "tools/hostcheck/Vst3Host.h"

#include <chrono>
#include <cmath>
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
    next block it plays is finite. */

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
};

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
