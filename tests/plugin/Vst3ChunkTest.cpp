#include <gtest/gtest.h>

#include "engine/ProcessorRig.h"
#include "plugin/HostileChunks.h"
#include "plugin/OrvoProcessor.h"
#include "support/DiagnosticLines.h"
#include "tools/hostcheck/Vst3Host.h"

#include <cmath>
#include <vector>

namespace vst3_chunk_test
{

/*  The built VST3 plug-in in a bare host, handed chunks through setState as
    a host restoring a project or a .vstpreset hands them. Whatever the chunk,
    the host lives, the plug-in holds the state the chunk can give (or the one
    it had), says so in one line where it set something aside, and plays. */

namespace
{
using hostcheck::Vst3Host;
using hostilechunks::After;
using testsupport::diagnosticLines;

constexpr int blockSize = 512;

juce::MemoryBlock blockOf (const std::vector<char>& bytes)
{
    return { bytes.data(), bytes.size() };
}

/** The instrument's own state, with a level and a cutoff a fresh instance does not have. */
juce::MemoryBlock instrumentState()
{
    OrvoProcessor source;
    testsupport::setParameter (source, "level", -7.0f);
    testsupport::setParameter (source, "f1cutoff", 900.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

juce::MemoryBlock freshState()
{
    OrvoProcessor source;
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

class Vst3Chunk : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto bundle = hostilechunks::builtBundle();
        ASSERT_TRUE (bundle.isDirectory()) << "no built VST3 bundle beside the test program";
        host = std::make_unique<Vst3Host> (bundle.getFullPathName().toStdString());
        host->start (48000.0, blockSize);

        // Each chunk comes to a plug-in that is bypassed, so that one which
        // leaves the bypass as it was is told from one that clears it.
        start = hostilechunks::asSaved (freshState(), true);
        ASSERT_TRUE (host->setState (start.getData(), start.getSize()));
        startSaved = blockOf (host->getState());
        ASSERT_TRUE (host->setState (withOwn.getData(), withOwn.getSize()));
        ownSaved = blockOf (host->getState());
        const auto bypassed = hostilechunks::asSaved (own, true);
        ASSERT_TRUE (host->setState (bypassed.getData(), bypassed.getSize()));
        ownBypassedSaved = blockOf (host->getState());
        ASSERT_NE (ownSaved, startSaved);
        ASSERT_NE (ownSaved, ownBypassedSaved);
    }

    void backToStart()
    {
        ASSERT_TRUE (host->setState (start.getData(), start.getSize()));
        ASSERT_EQ (blockOf (host->getState()), startSaved);
    }

    /** The loudest sample of a note played after the instrument's own state is restored. */
    float playsAfterARestore()
    {
        if (! host->setState (withOwn.getData(), withOwn.getSize()))
            return 0.0f;
        std::vector<float> left (blockSize), right (blockSize);
        float peak = 0.0f;
        for (int b = 0; b < 8; ++b)
        {
            host->process (blockSize, {}, b == 0 ? std::vector<int> { 57 } : std::vector<int> {}, left.data(), right.data());
            for (const float s : left)
                peak = std::isfinite (s) ? std::max (peak, std::abs (s)) : 1.0e9f;
        }
        return peak;
    }

    std::unique_ptr<Vst3Host> host;
    const juce::MemoryBlock own = instrumentState();
    const juce::MemoryBlock withOwn = hostilechunks::asSaved (own, false);
    juce::MemoryBlock start, startSaved, ownSaved, ownBypassedSaved;
};
} // namespace

TEST_F (Vst3Chunk, EachChunkLeavesThePluginWithTheStateItCanGiveOneLineAboutWhatWasSetAsideAndPlaying)
{
    for (const auto stream : { Vst3Host::Stream::sized, Vst3Host::Stream::unsized })
        for (const auto& c : hostilechunks::cases())
        {
            SCOPED_TRACE (std::string (c.name) + (stream == Vst3Host::Stream::sized ? ", sized stream" : ", unsized stream"));
            backToStart();
            const auto chunk = c.make (own);
            const auto lines = diagnosticLines ([&] { host->setState (chunk.getData(), chunk.getSize(), stream); });
            const auto saved = blockOf (host->getState());
            switch (c.after)
            {
                case After::asItWas: EXPECT_EQ (saved, startSaved) << "the plug-in did not keep the state it had"; break;
                case After::own: EXPECT_EQ (saved, ownBypassedSaved) << "not the instrument's state, bypassed as before"; break;
                case After::ownNotBypassed: EXPECT_EQ (saved, ownSaved) << "not the instrument's state, not bypassed"; break;
                case After::ownBypassed: EXPECT_EQ (saved, ownBypassedSaved) << "not the instrument's state, bypassed"; break;
            }
            EXPECT_EQ (lines, c.lines);
            const auto peak = playsAfterARestore();
            EXPECT_GT (peak, 0.01f) << "silent after a restore";
            EXPECT_LT (peak, 100.0f) << "not finite or far too loud after a restore";
        }
}

TEST_F (Vst3Chunk, AStateTheHostHandsOverInPiecesIsRestoredWhole)
{
    for (const int piece : { 1, 1000, 4096 })
    {
        SCOPED_TRACE (piece);
        backToStart();
        EXPECT_TRUE (host->setState (withOwn.getData(), withOwn.getSize(), Vst3Host::Stream::sizedInPieces, piece));
        EXPECT_EQ (blockOf (host->getState()), ownSaved);
    }
}

} // namespace vst3_chunk_test
