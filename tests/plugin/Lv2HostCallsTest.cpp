#include <gtest/gtest.h>

#include "Product.h"
#include "params/HostedId.h"
#include "plugin/OrvoProcessor.h"
#include "support/AllocationCounter.h"
#include "support/DiagnosticLines.h"
#include "tools/hostcheck/Lv2Host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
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
    // Runs past 2^20 frames are not played: a host that declares them is told here.
    { "MaxBlockLengthOnePastTheLongestRun", [] (Lv2Setup& s) { s.blockLength = (1 << 20) + 1; }, 1 },
    { "MaxBlockLengthTenToTheTwelveAsLong", [] (Lv2Setup& s) { s.blockLengthType = Lv2Setup::BlockLengthType::int64; s.blockLength = 1.0e12; }, 1 },
    { "MaxBlockLengthLargestInt", [] (Lv2Setup& s) { s.blockLength = 2147483647.0; }, 1 },
};

using Type = Lv2Setup::BlockLengthType;
const std::vector<SetupRow> acceptedRows {
    { "MaxBlockLengthMinusOne", [] (Lv2Setup& s) { s.blockLength = -1.0; }, 1 },
    { "MaxBlockLengthZero", [] (Lv2Setup& s) { s.blockLength = 0.0; }, 1 },
    { "MaxBlockLengthNotNumberDouble", [] (Lv2Setup& s) { s.blockLengthType = Type::float64; s.blockLength = std::numeric_limits<double>::quiet_NaN(); }, 1 },
    { "MaxBlockLengthAbsent", [] (Lv2Setup& s) { s.blockLengthType = Type::absent; }, 0 }, // the option is optional
    { "MaxBlockLengthAString", [] (Lv2Setup& s) { s.blockLengthType = Type::string; }, 1 },
    { "MaxBlockLengthTheLongestRun", [] (Lv2Setup& s) { s.blockLength = 1 << 20; }, 0 },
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


namespace
{
/** The instrument's state with a fixed seed, a vibrato and a delay synced to
    the host's beat: two instances play it alike, and a run that misplaces the
    host's position is heard. Without the delay, the voices' level is all
    that is heard. */
juce::MemoryBlock seededState (bool withDelay = true)
{
    OrvoProcessor source;
    source.projectSeed.store (0x5EED1234u);
    source.parameters.getParameter ("vibOn")->setValueNotifyingHost (1.0f);
    for (const char* id : { "dlOn", "dlSync" })
        source.parameters.getParameter (id)->setValueNotifyingHost (withDelay ? 1.0f : 0.0f);
    juce::MemoryBlock state;
    source.getStateInformation (state);
    return state;
}

struct Played
{
    std::vector<float> left, right;
    std::size_t heapCalls = 0;
};

/** A host's patch:Set on its timeline: the frame from the host's sample 0,
    the parameter and its value 0..1 (sent in the parameter's own units). */
struct Step
{
    int frame;
    std::string parameterId;
    float value;
};

/** A fresh instance given the state plays the events at their samples from
    the host's sample 0, in runs of the given lengths (cycled), each run
    starting with the host's position at 120 bpm, and each step as one
    patch:Set in the run that holds its frame; counts the heap calls made
    while the plug-in runs (the host's own work is done before each run). */
Played playRuns (int declared, const std::vector<int>& runs, int total, const std::vector<Lv2Event>& events,
                 const juce::MemoryBlock& state, const std::vector<Step>& steps = {})
{
    auto setup = legalSetup();
    setup.blockLength = declared;
    const auto host = makeHost (setup);
    EXPECT_TRUE (host->restoreState (state.getData(), state.getSize()));
    OrvoProcessor units;
    Played played;
    std::vector<float> left ((size_t) total), right ((size_t) total);
    for (int done = 0, r = 0; done < total; ++r)
    {
        const auto length = std::min (runs[(size_t) r % runs.size()], total - done);
        std::vector<Lv2Event> run { host->position (0, 120.0f, done / 48000.0 * 2.0, 1.0f) };
        for (const auto& event : events)
            if (event.frame >= done && event.frame < done + length)
                run.push_back ({ event.frame - done, event.type, event.body, 0 });
        for (const auto& step : steps)
            if (step.frame >= done && step.frame < done + length)
                run.push_back (host->patchSet (step.frame - done, step.parameterId,
                                               units.parameters.getParameter (step.parameterId)->convertFrom0to1 (step.value)));
        std::stable_sort (run.begin(), run.end(), [] (const Lv2Event& a, const Lv2Event& b) { return a.frame < b.frame; });
        host->writeSequence (run);
        host->connectOutputs (left.data() + done, right.data() + done);
        {
            testsupport::AllocationCounter heap;
            host->runRaw ((std::uint32_t) length);
            played.heapCalls += heap.allocations() + heap.deallocations();
        }
        done += length;
    }
    played.left = std::move (left);
    played.right = std::move (right);
    return played;
}

float largestDifference (const Played& a, const Played& b, int& at)
{
    float worst = 0.0f;
    for (size_t i = 0; i < a.left.size(); ++i)
        for (const auto d : { std::abs (a.left[i] - b.left[i]), std::abs (a.right[i] - b.right[i]) })
            if (! (d <= worst))
            {
                worst = std::isfinite (d) ? d : nonFinite;
                at = (int) i;
            }
    return worst;
}

/** The first sample louder than a whisper, or -1. */
int onset (const Played& played)
{
    for (size_t i = 0; i < played.left.size(); ++i)
        if (std::abs (played.left[i]) > 1.0e-6f || std::abs (played.right[i]) > 1.0e-6f)
            return (int) i;
    return -1;
}

float peakOf (const Played& played)
{
    return peakOf (played.right, peakOf (played.left, 0.0f));
}

struct LongRun
{
    const char* name;
    int declared;
    std::vector<int> runs;
};

void PrintTo (const LongRun& row, std::ostream* out)
{
    *out << row.name;
}

const std::vector<LongRun> longRunRows {
    { "ThreeTimesTheDeclaredLength", 64, { 192 } },
    { "AHundredTimesTheDeclaredLength", 64, { 6400 } },
    { "LengthsGrowingWithinTheDeclaredLength", 512, { 100, 512, 300 } },
    { "IrregularLengthsAroundTheDeclaredLength", 64, { 7, 1500, 64, 333 } },
};

class Lv2LongRuns : public OnBuiltBundle<::testing::TestWithParam<LongRun>>
{
};

struct Flood
{
    const char* name;
    std::function<std::vector<Lv2Event>()> events;
    int noteAt;           // the note-on's frame in the run, heard alone for the reference
    int earliest, latest; // how many samples later than alone its onset may be
    bool heard = true;
};

void PrintTo (const Flood& row, std::ostream* out)
{
    *out << row.name;
}

constexpr std::uint8_t floodNote = 57;

std::vector<Lv2Event> controllers (int count, int firstFrame, int lastFrame)
{
    std::vector<Lv2Event> events;
    for (int i = 0; i < count; ++i)
        events.push_back (Lv2Host::midi (firstFrame + (std::int64_t) i * (lastFrame - firstFrame) / count, { 0xb0, 1, (std::uint8_t) (i % 128) }));
    return events;
}

/** Eight-byte system-exclusive messages (for non-commercial use: no
    instrument's own), 14 bytes each in a MidiBuffer. */
std::vector<Lv2Event> systemExclusives (int count, int frame)
{
    return std::vector<Lv2Event> ((size_t) count, Lv2Host::midi (frame, { 0xf0, 0x7d, 1, 2, 3, 4, 5, 0xf7 }));
}

template <typename... Lists>
std::vector<Lv2Event> joined (std::vector<Lv2Event> first, const Lists&... rest)
{
    (first.insert (first.end(), rest.begin(), rest.end()), ...);
    return first;
}

const std::vector<Flood> floodRows {
    // 40,000 messages before the note in the sequence: past the room for the
    // block's events, which the rest of the sequence refills.
    { "FortyThousandControllerMessagesBeforeANote",
      [] { return joined (controllers (40000, 0, 400), std::vector<Lv2Event> { Lv2Host::midi (400, { 0x90, floodNote, 110 }) }); },
      400, 0, 0 },
    // 560 KB of system-exclusive messages at frame 0 fill the span's MIDI
    // buffer: the span ends after one sample, and the rest, the note with
    // them, play from the next.
    { "SystemExclusiveBytesPastTheRoomAtTheFirstSample",
      [] { return joined (systemExclusives (40000, 0), std::vector<Lv2Event> { Lv2Host::midi (0, { 0x90, floodNote, 110 }) }); },
      0, 1, 1 },
    // At the run's last sample no span follows: what does not fit is
    // dropped, the note after them too.
    { "SystemExclusiveBytesPastTheRoomAtTheLastSample",
      [] { return joined (systemExclusives (40000, 511), std::vector<Lv2Event> { Lv2Host::midi (511, { 0x90, floodNote, 110 }) }); },
      511, 0, 0, false },
    // A host that lists 40,000 messages in reverse time order breaks the
    // contract twice: the events past the room are played no earlier than
    // those already played, so the note listed last plays late, but plays.
    { "FortyThousandMessagesInReverseOrderBeforeANote",
      [] {
          auto events = joined (std::vector<Lv2Event> { Lv2Host::midi (0, { 0x90, floodNote, 110 }) }, controllers (40000, 0, 512));
          std::reverse (events.begin(), events.end());
          return events;
      },
      0, 0, 511 },
};

class Lv2EventFloods : public OnBuiltBundle<::testing::TestWithParam<Flood>>
{
};

/** A run of 512 samples holding the events, then silent runs; both channels kept. */
Played playFlood (const std::vector<Lv2Event>& events, const juce::MemoryBlock& state)
{
    constexpr int runs = 4;
    const auto host = makeHost (legalSetup());
    EXPECT_TRUE (host->restoreState (state.getData(), state.getSize()));
    Played played;
    played.left.assign ((size_t) (runs * blockSize), 0.0f);
    played.right.assign ((size_t) (runs * blockSize), 0.0f);
    for (int r = 0; r < runs; ++r)
    {
        host->writeSequence (r == 0 ? events : std::vector<Lv2Event> {});
        host->connectOutputs (played.left.data() + r * blockSize, played.right.data() + r * blockSize);
        testsupport::AllocationCounter heap;
        host->runRaw ((std::uint32_t) blockSize);
        played.heapCalls += heap.allocations() + heap.deallocations();
    }
    return played;
}
} // namespace

// A run longer than the wrapper's room plays in spans of it, each with its
// events and its stretch of the ports, and sounds as the same notes played
// in runs of the declared length; nothing is taken from the heap.
TEST_P (Lv2LongRuns, SoundAsRunsOfTheDeclaredLengthAndAllocateNothing)
{
    constexpr int total = 6400;
    const std::vector<Lv2Event> phrase {
        Lv2Host::midi (5, { 0x90, 57, 100 }),
        Lv2Host::midi (900, { 0xb0, 1, 90 }),
        Lv2Host::midi (3200, { 0x90, 64, 127 }), // the middle of the longest run
        Lv2Host::midi (4000, { 0xe0, 0x00, 0x58 }),
        Lv2Host::midi (4500, { 0x80, 57, 0 }),
        Lv2Host::midi (6000, { 0x90, 69, 80 }),
    };
    const auto state = seededState();
    const auto& row = GetParam();
    const auto reference = playRuns (row.declared, { row.declared }, total, phrase, state);
    const auto peak = peakOf (reference);
    ASSERT_GT (peak, 0.05f);
    ASSERT_LT (peak, 100.0f);

    const auto played = playRuns (row.declared, row.runs, total, phrase, state);
    int at = -1;
    EXPECT_LE (largestDifference (played, reference, at), 1.0e-5f * peak) << "differs most at sample " << at;
    EXPECT_EQ (played.heapCalls, 0u) << "the plug-in took from the heap while it ran";
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2LongRuns, ::testing::ValuesIn (longRunRows),
                          [] (const ::testing::TestParamInfo<LongRun>& row) { return std::string (row.param.name); });

namespace
{
/** "Level" loud from frame 0, off from the middle of the run (after a burst
    of patch:Set messages at that one frame, of which the last holds), back
    at a frame no run of 512 starts at, and down again at the run's last
    frame; the cutoff up at a frame inside the first of the wrapper's spans
    of 4,096. Each message is a value from its frame on: nothing moves
    before it. */
std::vector<Step> stepsOver (int total)
{
    const int middle = total / 2;
    std::vector<Step> steps { { 0, "level", 1.0f }, { 0, "f1cutoff", 0.3f }, { 2500, "f1cutoff", 0.4f } };
    for (int i = 0; i < 1000; ++i)
        steps.push_back ({ middle, "level", 1.0f });
    steps.push_back ({ middle, "level", 0.0f });
    steps.push_back ({ middle + 7232, "level", 0.8f });
    steps.push_back ({ total - 1, "level", 0.4f });
    return steps;
}

class Lv2LongRunsWithPoints : public OnBuiltBundle<::testing::TestWithParam<LongRun>>
{
};

float rms (const std::vector<float>& samples, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) samples[(size_t) i] * samples[(size_t) i];
    return (float) std::sqrt (sum / std::max (1, to - from));
}

/** The rms of each window of 4,096 frames from `from`, for a failure's message. */
std::string windowsFrom (const std::vector<float>& samples, int from, int count)
{
    std::string text;
    for (int w = 0; w < count; ++w)
        text += " " + std::to_string (rms (samples, from + w * 4096, from + (w + 1) * 4096));
    return text;
}
} // namespace

// The host's patch:Set messages act at their frames in a run of any length
// the plug-in plays, in its spans too: one long run sounds as the same note
// and messages in runs of 512, the level as loud up to the middle as before
// it and near silence from just after it.
TEST_P (Lv2LongRunsWithPoints, SoundAsTheSamePointsInRunsOf512)
{
    const auto& row = GetParam();
    const auto total = row.runs.front(), middle = total / 2;
    // The second note sounds up to the middle of the longest run too.
    const std::vector<Lv2Event> note { Lv2Host::midi (0, { 0x90, 57, 110 }), Lv2Host::midi (middle - 16384, { 0x90, 64, 110 }) };
    const auto state = seededState (false);
    const auto steps = stepsOver (total);
    const auto reference = playRuns (blockSize, { blockSize }, total, note, state, steps);
    const auto early = rms (reference.left, 4096, 8192), late = rms (reference.left, middle - 4096, middle),
               quiet = rms (reference.left, middle + 2048, middle + 7232);
    ASSERT_GT (early, 1.0e-3f);
    EXPECT_GT (late, 0.2f * early) << "the level fell before its step";
    EXPECT_LT (quiet, 0.1f * late) << "the level did not fall at its step";

    const auto played = playRuns (row.declared, row.runs, total, note, state, steps);
    int at = -1;
    EXPECT_LE (largestDifference (played, reference, at), 1.0e-3f * peakOf (reference))
        << "differs most at frame " << at << "; rms per 4,096 frames up to the middle and past it" << windowsFrom (played.left, middle - 16384, 6)
        << " against" << windowsFrom (reference.left, middle - 16384, 6) << " in runs of " << blockSize;
    EXPECT_EQ (played.heapCalls, 0u) << "the plug-in took from the heap while it ran";
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2LongRunsWithPoints,
                          ::testing::Values (LongRun { "OneRunOf65536", 65536, { 65536 } },
                                             // longer than declared: it plays in spans of 4,096
                                             LongRun { "OneRunOf65536DeclaredAt4096", 4096, { 65536 } },
                                             LongRun { "OneRunOfTheLongestPlayed", 1 << 20, { 1 << 20 } }),
                          [] (const ::testing::TestParamInfo<LongRun>& row) { return std::string (row.param.name); });

namespace
{
/** One more patch:Set than the processor queues in a run: "Level" from 1
    down to 0 in 16,384 messages over the first 49,152 frames, and back to 1
    with the last message. */
std::vector<Step> pastTheRoomOnOneParameter()
{
    std::vector<Step> steps;
    for (int k = 0; k < 16384; ++k)
        steps.push_back ({ k * 3, "level", 1.0f - (float) k / 16383.0f });
    steps.push_back ({ 49152, "level", 1.0f });
    return steps;
}

/** Messages on every parameter, past the room together: "Level" loud, then
    off from the middle of the run, in 64 messages, and 69 messages each
    holding every other parameter where it stands. */
std::vector<Step> pastTheRoomOverEveryParameter()
{
    std::vector<Step> steps;
    OrvoProcessor probe;
    for (auto* parameter : probe.getParameters())
    {
        const auto id = qv::params::hostedIdOf (*parameter).toStdString();
        if (id.empty() || id == "level")
            continue;
        for (int k = 0; k < 69; ++k)
            steps.push_back ({ k * 950, id, parameter->getValue() });
    }
    for (int k = 0; k < 32; ++k)
        steps.push_back ({ k * 1024, "level", 1.0f });
    for (int k = 0; k < 32; ++k)
        steps.push_back ({ 32768 + k * 1024, "level", 0.0f });
    std::stable_sort (steps.begin(), steps.end(), [] (const Step& a, const Step& b) { return a.frame < b.frame; });
    return steps;
}

struct PastTheRoom
{
    const char* name;
    std::vector<Step> (*steps)();
};

void PrintTo (const PastTheRoom& row, std::ostream* out)
{
    *out << row.name;
}

class Lv2PointsPastTheRoom : public OnBuiltBundle<::testing::TestWithParam<PastTheRoom>>
{
};
} // namespace

// More patch:Set messages in one run than the processor queues: the run
// plays in spans that each hold what fits, every message acts at its frame,
// and the run sounds as the same messages in runs of 512; nothing is taken
// from the heap.
TEST_P (Lv2PointsPastTheRoom, SoundAsTheSameMessagesInRunsOf512)
{
    constexpr int total = 65536;
    const std::vector<Lv2Event> note { Lv2Host::midi (0, { 0x90, 57, 110 }) };
    const auto state = seededState (false);
    const auto steps = GetParam().steps();
    const auto reference = playRuns (blockSize, { blockSize }, total, note, state, steps);
    ASSERT_GT (rms (reference.left, 0, 16384), 1.0e-3f);

    const auto played = playRuns (total, { total }, total, note, state, steps);
    int at = -1;
    EXPECT_LE (largestDifference (played, reference, at), 1.0e-3f * peakOf (reference))
        << "differs most at frame " << at << "; rms per 4,096 frames" << windowsFrom (played.left, 0, 16) << " against"
        << windowsFrom (reference.left, 0, 16) << " in runs of " << blockSize;
    EXPECT_EQ (played.heapCalls, 0u) << "the plug-in took from the heap while it ran";
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2PointsPastTheRoom,
                          ::testing::Values (PastTheRoom { "OnOneParameter", pastTheRoomOnOneParameter },
                                             PastTheRoom { "OverEveryParameter", pastTheRoomOverEveryParameter }),
                          [] (const ::testing::TestParamInfo<PastTheRoom>& row) { return std::string (row.param.name); });

// More events than the wrapper keeps room for: nothing is taken from the
// heap, and the note after them sounds where it was asked for, or where the
// row says the flood moved it, or (only at the run's last sample) not at all.
TEST_P (Lv2EventFloods, NothingIsAllocatedAndTheNoteAfterThemSounds)
{
    const auto state = seededState();
    const auto& row = GetParam();
    const auto alone = playFlood ({ Lv2Host::midi (row.noteAt, { 0x90, floodNote, 110 }) }, state);
    const auto reference = onset (alone);
    ASSERT_GE (reference, row.noteAt);

    const auto played = playFlood (row.events(), state);
    EXPECT_EQ (played.heapCalls, 0u) << "the plug-in took from the heap while it ran";
    if (! row.heard)
    {
        EXPECT_EQ (onset (played), -1) << "a note the room had no place for sounds";
        return;
    }
    EXPECT_GT (peakOf (played), 0.1f * peakOf (alone)) << "the note after the flood is not heard";
    EXPECT_LT (peakOf (played), 100.0f);
    const auto heard = onset (played);
    EXPECT_GE (heard, reference + row.earliest);
    EXPECT_LE (heard, reference + row.latest);
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2EventFloods, ::testing::ValuesIn (floodRows),
                          [] (const ::testing::TestParamInfo<Flood>& row) { return std::string (row.param.name); });

namespace
{
constexpr auto lowestPosition = std::numeric_limits<std::int64_t>::min();
constexpr auto highestPosition = std::numeric_limits<std::int64_t>::max();
constexpr auto notANumber = std::numeric_limits<double>::quiet_NaN();

/** A transport at an end of the 64-bit range, a time signature past an int,
    or a whole number sent as a Double that is no number or past its type, in
    every run: the sanitizer pass sees any arithmetic that overflows and any
    conversion past a type's range. */
const std::vector<EventsRow> timelineRows {
    // Taken one lower, as hosts truncate negative positions toward zero.
    { "FrameAtTheLowestPosition", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.position (0, 120.0f, 0.0, 1.0f, lowestPosition) }; } },
    // The system-exclusive bytes fill the span's MIDI buffer: the next span
    // starts a sample later, placed a sample later on the timeline.
    { "FrameAtTheHighestPositionInSpans", [] (Lv2Host& host)
      { return joined (std::vector<Lv2Event> { host.position (0, 120.0f, 0.0, 1.0f, highestPosition) }, systemExclusives (40000, 0)); } },
    { "BeatsPerBarNotANumber", [] (Lv2Host& host)
      { return std::vector<Lv2Event> { host.position (0, 120.0f, 0.0, 1.0f, {}, std::numeric_limits<float>::quiet_NaN()) }; } },
    { "BeatsPerBarInfinite", [] (Lv2Host& host)
      { return std::vector<Lv2Event> { host.position (0, 120.0f, 0.0, 1.0f, {}, -std::numeric_limits<float>::infinity()) }; } },
    { "BeatsPerBarTenToTheThirty", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.position (0, 120.0f, 0.0, 1.0f, {}, 1.0e30f) }; } },
    { "BeatsPerBarTwoToTheThirtyOne", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.position (0, 120.0f, 0.0, 1.0f, {}, 2147483648.0f) }; } },
    // Whole numbers sent as Doubles, as some hosts send every number.
    { "FrameADoubleNotANumber", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.positionWithDouble (0, "frame", notANumber) }; } },
    { "FrameADoublePastTheRange", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.positionWithDouble (0, "frame", 1.0e300) }; } },
    { "FrameADoubleAtTwoToTheSixtyThree", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.positionWithDouble (0, "frame", 0x1p63) }; } },
    { "BarADoubleNotANumber", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.positionWithDouble (0, "bar", notANumber) }; } },
    { "BarADoublePastTheRange", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.positionWithDouble (0, "bar", -1.0e300) }; } },
    { "BeatUnitADoubleNotANumber", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.positionWithDouble (0, "beatUnit", notANumber) }; } },
    { "BeatUnitADoublePastAnInt", [] (Lv2Host& host) { return std::vector<Lv2Event> { host.positionWithDouble (0, "beatUnit", 1.0e10) }; } },
};

class Lv2Timeline : public OnBuiltBundle<::testing::TestWithParam<EventsRow>>
{
};
} // namespace

TEST_P (Lv2Timeline, RunsAtTheEdgesOfTheRangePlayANote)
{
    const auto host = makeHost (legalSetup());
    ASSERT_TRUE (host->instantiated());
    std::vector<float> left (blockSize), right (blockSize);
    float peak = 0.0f;
    for (int run = 0; run < 3; ++run)
    {
        auto events = GetParam().action (*host);
        if (run == 0)
            events.push_back (Lv2Host::midi (0, { 0x90, 57, 110 }));
        std::stable_sort (events.begin(), events.end(), [] (const Lv2Event& a, const Lv2Event& b) { return a.frame < b.frame; });
        host->runEvents (blockSize, events, left.data(), right.data());
        peak = peakOf (right, peakOf (left, peak));
    }
    EXPECT_GT (peak, 1.0e-3f) << "the note played with the transport there is silent";
    EXPECT_LT (peak, 100.0f);
    expectANoteSounds (*host);
}

INSTANTIATE_TEST_SUITE_P (Table, Lv2Timeline, ::testing::ValuesIn (timelineRows), rowName<std::function<std::vector<Lv2Event> (Lv2Host&)>>);

} // namespace lv2_host_calls_test
