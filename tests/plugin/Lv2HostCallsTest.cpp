#include <gtest/gtest.h>

#include "Product.h"
#include "plugin/OrvoProcessor.h"
#include "support/DiagnosticLines.h"
#include "tools/hostcheck/Lv2Host.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace lv2_host_calls_test
{

/*  The built LV2 plug-in in a bare host that breaks the LV2 contract one call
    at a time: rates and block lengths that are not numbers or far out of
    range, features missing or malformed, ports left unconnected, sequences
    whose events run past their end or out of order, state calls without
    their functions, calls on a null instance.
    Each call is refused (a null instance, with one line) or taken without
    harm, and a note played after it sounds. Run by the plain and the
    sanitizer pass, which sees any read or write outside a buffer. */

namespace
{
using hostcheck::Lv2Event;
using hostcheck::Lv2Host;
using hostcheck::Lv2Setup;
using testsupport::diagnosticLines;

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

/** One row of a table: a name gtest can print, and what the host does. */
template <typename Action>
struct Row
{
    const char* name;
    Action action;
    int lines = 0;
};

/** A failure names its row rather than printing its bytes. */
template <typename Action>
void PrintTo (const Row<Action>& row, std::ostream* out)
{
    *out << row.name;
}

template <typename Action>
std::string rowName (const ::testing::TestParamInfo<Row<Action>>& info)
{
    return info.param.name;
}

using SetupRow = Row<std::function<void (Lv2Setup&)>>;
using HostRow = Row<std::function<void (Lv2Host&)>>;
using EventsRow = Row<std::function<std::vector<Lv2Event> (Lv2Host&)>>;

/** An instance of the legal setup as the row changes it; the instrument says
    as many lines while it is made as the row expects. */
std::unique_ptr<Lv2Host> makeHostAsChanged (const SetupRow& row)
{
    auto setup = legalSetup();
    row.action (setup);
    std::unique_ptr<Lv2Host> host;
    EXPECT_EQ (diagnosticLines ([&] { host = makeHost (setup); }), row.lines);
    return host;
}

const std::vector<SetupRow> refusedRows {
    { "RateNotANumber", [] (Lv2Setup& s) { s.sampleRate = std::numeric_limits<double>::quiet_NaN(); }, 1 },
    { "RateInfinite", [] (Lv2Setup& s) { s.sampleRate = std::numeric_limits<double>::infinity(); }, 1 },
    { "RateNegative", [] (Lv2Setup& s) { s.sampleRate = -48000.0; }, 1 },
    { "RateZero", [] (Lv2Setup& s) { s.sampleRate = 0.0; }, 1 },
    { "RateJustAboveTheHighest", [] (Lv2Setup& s) { s.sampleRate = 384001.0; }, 1 },
    { "RateTenMegahertz", [] (Lv2Setup& s) { s.sampleRate = 1.0e7; }, 1 },
    { "NoFeatureList", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::nullList; }, 1 },
    { "EmptyFeatureList", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::empty; }, 1 },
    { "NoUridMap", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::withoutMap; }, 1 },
    { "UridMapWithoutItsFunction", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::mapWithoutFunction; }, 1 },
    { "NoBoundedBlockLength", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::withoutBoundedBlockLength; }, 1 },
    { "NoOptions", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::withoutOptions; }, 1 },
};

using Type = Lv2Setup::BlockLengthType;
const std::vector<SetupRow> acceptedRows {
    { "MaxBlockLengthMinusOne", [] (Lv2Setup& s) { s.blockLength = -1.0; }, 1 },
    { "MaxBlockLengthZero", [] (Lv2Setup& s) { s.blockLength = 0.0; }, 1 },
    { "MaxBlockLengthNotNumberDouble", [] (Lv2Setup& s) { s.blockLengthType = Type::float64; s.blockLength = std::numeric_limits<double>::quiet_NaN(); }, 1 },
    { "MaxBlockLengthAbsent", [] (Lv2Setup& s) { s.blockLengthType = Type::absent; }, 0 }, // the option is optional
    { "MaxBlockLengthAString", [] (Lv2Setup& s) { s.blockLengthType = Type::string; }, 1 },
    { "MaxBlockLengthTenToTheTwelveAsLong", [] (Lv2Setup& s) { s.blockLengthType = Type::int64; s.blockLength = 1.0e12; }, 0 },
    { "MaxBlockLengthLargestInt", [] (Lv2Setup& s) { s.blockLength = 2147483647.0; }, 0 },
    { "FeatureWithoutUri", [] (Lv2Setup& s) { s.features = Lv2Setup::Features::unnamedFirst; }, 0 },
};

const std::vector<HostRow> portRows {
    { "RunBeforeAnyPortIsConnectedOrActivate", [] (Lv2Host& host) { host.runRaw (blockSize); host.connectAll(); } },
    { "AudioInputsUnconnected", [] (Lv2Host& host)
      {
          host.connectAll();
          for (std::uint32_t i = 0; i < (std::uint32_t) legalSetup().audioInputs; ++i)
              host.connectPort (i, nullptr);
      } },
    { "AtomOutputUnconnected", [] (Lv2Host& host)
      {
          host.connectAll();
          host.connectPort (host.portIndex (Lv2Host::Port::sequenceOut), nullptr);
      } },
};

const std::vector<EventsRow> eventRows {
    // A system-exclusive message is read to its end byte: one whose size
    // said 16 MB was read past the sequence (the host's fixture ends it at a
    // page that cannot be read).
    { "EventSizeRunsPastTheSequence", [] (Lv2Host&)
      {
          auto event = Lv2Host::midi (0, { 0xf0, 0x7d, 0x01, 0x02 });
          event.claimedSize = 1 << 24;
          return std::vector<Lv2Event> { event };
      } },
};

/** Every test plays the LV2 bundle the build made, and stops at once without it. */
template <typename SuiteBase>
class OnBuiltBundle : public SuiteBase
{
protected:
    void SetUp() override { ASSERT_TRUE (builtBundle().isDirectory()) << "no built LV2 bundle beside the test program"; }
};

class Lv2HostCalls : public OnBuiltBundle<::testing::Test>
{
};
class Lv2Refused : public OnBuiltBundle<::testing::TestWithParam<SetupRow>>
{
};
class Lv2Accepted : public OnBuiltBundle<::testing::TestWithParam<SetupRow>>
{
};
class Lv2Ports : public OnBuiltBundle<::testing::TestWithParam<HostRow>>
{
};
class Lv2Events : public OnBuiltBundle<::testing::TestWithParam<EventsRow>>
{
};
} // namespace

TEST_P (Lv2Refused, TheInstantiationIsRefusedWithOneLineAndTheLibraryPlaysOn)
{
    const auto host = makeHostAsChanged (GetParam());
    EXPECT_FALSE (host->instantiated());

    const auto legal = makeHost (legalSetup());
    ASSERT_TRUE (legal->instantiated());
    expectANoteSounds (*legal);
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Refused, ::testing::ValuesIn (refusedRows), rowName<std::function<void (Lv2Setup&)>>);

TEST_P (Lv2Accepted, TheInstancePlaysANote)
{
    const auto host = makeHostAsChanged (GetParam());
    ASSERT_TRUE (host->instantiated());
    expectANoteSounds (*host);
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Accepted, ::testing::ValuesIn (acceptedRows), rowName<std::function<void (Lv2Setup&)>>);

TEST_P (Lv2Ports, AnUnconnectedPortReadsAsSilenceOrIsWrittenNowhereAndANoteSounds)
{
    auto setup = legalSetup();
    setup.connectAndActivate = false;
    const auto host = makeHost (setup);
    ASSERT_TRUE (host->instantiated());
    GetParam().action (*host);
    expectANoteSounds (*host);
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Ports, ::testing::ValuesIn (portRows), rowName<std::function<void (Lv2Host&)>>);

TEST_P (Lv2Events, TheBlockStaysFiniteAndANoteSounds)
{
    const auto host = makeHost (legalSetup());
    ASSERT_TRUE (host->instantiated());
    std::vector<float> left (blockSize), right (blockSize);
    host->runEvents (blockSize, GetParam().action (*host), left.data(), right.data());
    EXPECT_LT (peakOf (right, peakOf (left, 0.0f)), 100.0f);
    expectANoteSounds (*host);
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Events, ::testing::ValuesIn (eventRows), rowName<std::function<std::vector<Lv2Event> (Lv2Host&)>>);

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
