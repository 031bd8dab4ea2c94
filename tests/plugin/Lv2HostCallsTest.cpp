#include <gtest/gtest.h>

#include "Product.h"
#include "plugin/OrvoProcessor.h"
#include "tools/hostcheck/Lv2Host.h"

#include <cmath>
#include <functional>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

namespace lv2_host_calls_test
{

/*  The built LV2 plug-in in a bare host that breaks the LV2 contract one call
    at a time: rates and block lengths that are not numbers or far out of
    range, features missing or malformed, ports left unconnected, sequences
    whose events run past their end or out of order, values that are not
    numbers, state calls without their functions, calls on a null instance.
    Each call is refused (a null instance, with one line) or taken without
    harm, and a note played after it sounds. Run by the plain and the
    sanitizer pass, which sees any read or write outside a buffer. */

namespace
{
using hostcheck::Lv2Event;
using hostcheck::Lv2Host;
using hostcheck::Lv2Setup;

constexpr int blockSize = 512;
constexpr float nonFinite = 1.0e9f;

/** The LV2 bundle the build made, found beside the running program. */
juce::File builtBundle()
{
    const auto artefacts = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("OrvoPL7_artefacts");
    for (const auto& found : artefacts.findChildFiles (juce::File::findDirectories, true, juce::String (product::name) + ".lv2"))
        return found;
    return {};
}

/** A host keeping the contract: 48 kHz, blocks of up to 512 samples, every feature, every port. */
Lv2Setup legalSetup()
{
    static const auto channels = []
    {
        OrvoProcessor probe;
        probe.enableAllBuses();
        return std::make_pair (probe.getTotalNumInputChannels(), probe.getTotalNumOutputChannels());
    }();
    Lv2Setup setup;
    setup.audioInputs = channels.first;
    setup.audioOutputs = channels.second;
    return setup;
}

std::unique_ptr<Lv2Host> makeHost (const Lv2Setup& setup)
{
    return std::make_unique<Lv2Host> (builtBundle().getFullPathName().toStdString(), JucePlugin_LV2URI, setup);
}

/** The lines the instrument's own diagnostics print while `work` runs. */
int diagnosticLines (const std::function<void()>& work)
{
    std::ostringstream caught;
    auto* previous = std::cerr.rdbuf (caught.rdbuf());
    work();
    std::cerr.rdbuf (previous);
    std::istringstream text (caught.str());
    int lines = 0;
    for (std::string line; std::getline (text, line);)
        if (line.rfind (std::string (product::maker) + ":", 0) == 0)
            ++lines;
    return lines;
}

float peakOf (const std::vector<float>& samples, float peak)
{
    for (const float s : samples)
        peak = std::isfinite (s) ? std::max (peak, std::abs (s)) : nonFinite;
    return peak;
}

/** The loudest sample of a note played for a few blocks on every connected output. */
float notePeak (Lv2Host& host, int pitch = 57)
{
    std::vector<float> left (blockSize), right (blockSize);
    float peak = 0.0f;
    for (int b = 0; b < 6; ++b)
    {
        std::vector<Lv2Event> events;
        if (b == 0)
            events.push_back (Lv2Host::midi (0, { 0x90, (std::uint8_t) pitch, 110 }));
        host.runEvents (blockSize, events, left.data(), right.data());
        peak = peakOf (right, peakOf (left, peak));
    }
    return peak;
}

void expectANoteSounds (Lv2Host& host)
{
    const auto peak = notePeak (host);
    EXPECT_GT (peak, 1.0e-3f) << "a note after the call is silent";
    EXPECT_LT (peak, 100.0f) << "a note after the call is not finite or far too loud";
}

class Lv2HostCalls : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (builtBundle().isDirectory()) << "no built LV2 bundle beside the test program";
    }
};
} // namespace

TEST_F (Lv2HostCalls, AnInstantiationOutOfContractIsRefusedWithOneLine)
{
    struct Case
    {
        const char* name;
        std::function<void (Lv2Setup&)> breaks;
    };
    const std::vector<Case> cases {
        { "a rate that is not a number", [] (Lv2Setup& s) { s.sampleRate = std::numeric_limits<double>::quiet_NaN(); } },
        { "an infinite rate", [] (Lv2Setup& s) { s.sampleRate = std::numeric_limits<double>::infinity(); } },
        { "a negative rate", [] (Lv2Setup& s) { s.sampleRate = -48000.0; } },
        { "a rate of 0", [] (Lv2Setup& s) { s.sampleRate = 0.0; } },
        { "a rate of 10 MHz", [] (Lv2Setup& s) { s.sampleRate = 1.0e7; } },
        { "no feature list", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::nullList; } },
        { "an empty feature list", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::empty; } },
        { "no URID map", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::withoutMap; } },
        { "a URID map without its function", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::mapWithoutFunction; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto setup = legalSetup();
        c.breaks (setup);
        std::unique_ptr<Lv2Host> host;
        EXPECT_EQ (diagnosticLines ([&] { host = makeHost (setup); }), 1);
        EXPECT_FALSE (host->instantiated());
    }

    // The library goes on making instances that play.
    const auto host = makeHost (legalSetup());
    ASSERT_TRUE (host->instantiated());
    expectANoteSounds (*host);
}

TEST_F (Lv2HostCalls, AMissingOrBadMaximumBlockLengthOrAnUnnamedFeatureStillPlays)
{
    using Type = Lv2Setup::BlockLengthType;
    struct Case
    {
        const char* name;
        std::function<void (Lv2Setup&)> breaks;
        int lines;
    };
    const std::vector<Case> cases {
        { "a maxBlockLength of -1", [] (Lv2Setup& s) { s.blockLength = -1.0; }, 1 },
        { "no maxBlockLength (the option is optional)", [] (Lv2Setup& s) { s.blockLengthType = Type::absent; }, 0 },
        { "a maxBlockLength that is a string", [] (Lv2Setup& s) { s.blockLengthType = Type::string; }, 1 },
        { "a maxBlockLength of 10^12 as a Long", [] (Lv2Setup& s) { s.blockLengthType = Type::int64; s.blockLength = 1.0e12; }, 0 },
        { "a maxBlockLength of 2^31 - 1", [] (Lv2Setup& s) { s.blockLength = 2147483647.0; }, 0 },
        { "a feature without a URI", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::unnamedFirst; }, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto setup = legalSetup();
        c.breaks (setup);
        std::unique_ptr<Lv2Host> host;
        EXPECT_EQ (diagnosticLines ([&] { host = makeHost (setup); }), c.lines);
        ASSERT_TRUE (host->instantiated());
        expectANoteSounds (*host);
    }
}

TEST_F (Lv2HostCalls, UnconnectedPortsReadAsSilenceAndAreWrittenNowhere)
{
    struct Case
    {
        const char* name;
        std::function<void (Lv2Host&)> breaks;
    };
    const std::vector<Case> cases {
        { "a block run before any port is connected or the plug-in activated",
          [] (Lv2Host& host) { host.runRaw (blockSize); host.connectAll(); } },
        { "audio inputs left unconnected",
          [] (Lv2Host& host) { for (std::uint32_t i = 0; i < (std::uint32_t) legalSetup().audioInputs; ++i) host.connectPort (i, nullptr); } },
        { "the atom output left unconnected",
          [] (Lv2Host& host) { host.connectPort (host.portIndex (Lv2Host::Port::sequenceOut), nullptr); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto setup = legalSetup();
        setup.connectAndActivate = false;
        const auto host = makeHost (setup);
        ASSERT_TRUE (host->instantiated());
        if (std::string (c.name).rfind ("a block run before", 0) != 0)
            host->connectAll();
        c.breaks (*host);
        expectANoteSounds (*host);
    }
}

TEST_F (Lv2HostCalls, EventsOutsideTheirSequenceOrTheBlockAndValuesThatAreNoNumbersDoNoHarm)
{
    const auto host = makeHost (legalSetup());
    ASSERT_TRUE (host->instantiated());
    std::vector<float> left (blockSize), right (blockSize);
    struct Case
    {
        const char* name;
        std::function<std::vector<Lv2Event> (Lv2Host&)> events;
    };
    const std::vector<Case> cases {
        // A system-exclusive message is read to its end byte: one whose size
        // says 16 MB was read far past the sequence.
        { "an event whose size runs past the sequence's end",
          [] (Lv2Host&) { auto e = Lv2Host::midi (0, { 0xf0, 0x7d, 0x01, 0x02 }); e.claimedSize = 1 << 24; return std::vector<Lv2Event> { e }; } },
        { "a parameter set to a value that is not a number",
          [] (Lv2Host& h) { return std::vector<Lv2Event> { h.patchSet (0, "level", std::numeric_limits<float>::quiet_NaN()),
                                                           h.patchSet (100, "f1cutoff", std::numeric_limits<float>::infinity()) }; } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host->runEvents (blockSize, c.events (*host), left.data(), right.data());
        EXPECT_LT (peakOf (right, peakOf (left, 0.0f)), 100.0f);
        expectANoteSounds (*host);
    }
}

TEST_F (Lv2HostCalls, StateCallsWithoutTheirFunctionsAndCallsOnANullInstanceDoNothing)
{
    const auto host = makeHost (legalSetup());
    ASSERT_TRUE (host->instantiated());
    EXPECT_TRUE (host->stateCallsWithoutFunctions()) << "a state call without its function claimed success";
    host->callsOnNullInstance();
    expectANoteSounds (*host);
}

TEST_F (Lv2HostCalls, ASequenceOutOfTimeOrderIsPlayedInTimeOrder)
{
    // A host that lists a note at frame 400 before one at frame 0: the first
    // sounds from frame 0, as the framework's sorted insert placed it.
    const auto host = makeHost (legalSetup());
    ASSERT_TRUE (host->instantiated());
    std::vector<float> left (blockSize), right (blockSize);
    host->runEvents (blockSize, { Lv2Host::midi (400, { 0x90, 64, 110 }), Lv2Host::midi (0, { 0x90, 57, 110 }) },
                     left.data(), right.data());
    const auto firstSound = std::find_if (left.begin(), left.end(), [] (float s) { return std::abs (s) > 1.0e-6f; }) - left.begin();
    EXPECT_LT (firstSound, 400) << "the note at frame 0 was played after the one at frame 400";
}

} // namespace lv2_host_calls_test
