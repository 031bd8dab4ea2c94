/*
 * Checks qv::HostAutomation, which takes batches of timed host points per parameter and writes
 * them into the parameters at sub-block starts while a block runs. The helper loop does what the
 * processor does: beginBlock, then applyDue and nextChange at each start, then endBlock. Lines are
 * written on an eight-sample grid, which follows the host position when one is passed. Each write
 * is the line's value at the middle of the samples it covers, while steps are written at their own
 * samples. A slow ReferenceLine that visits every sample is the model the jumping scan must match
 * in random trials.
 */
#include <gtest/gtest.h>

#include "params/Builder.h"
#include "params/ExactValues.h"
#include "params/Readouts.h"
#include "state/automation/HostAutomation.h"
#include "support/AllocationCounter.h"
#include "support/BareProcessor.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace host_automation_test
{

using Point = qv::hostautomation::TimedPoint;

namespace
{
/** A tree of continuous parameters ("p0", "p1", ...) plus a toggle, with
    host automation attached to it. */
class AutomatedTree : public testsupport::BareProcessor
{
public:
    // Defaults are written into the tree before the automation is attached to every parameter of
    // this processor. The floats come first, so with three of them the toggle sits at index 3.
    explicit AutomatedTree (int numFloats = 3) : tree (*this, nullptr, "Small", makeLayout (numFloats))
    {
        qv::params::writeExactDefaults (tree);
        automation.attach (getParameters(), tree);
    }

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (int numFloats)
    {
        qv::params::Builder builder;
        for (int i = 0; i < numFloats; ++i)
            builder.add ("p" + juce::String (i), "Parameter " + juce::String (i), { 0.0f, 1.0f }, 0.0f,
                         [] (float v, int n) { return qv::params::twoDecimals (v, n); });
        builder.addBool ("toggle", "Toggle", false);
        return builder.toLayout();
    }

    juce::AudioProcessorParameter& parameter (int i) { return *getParameters()[i]; }

    juce::AudioProcessorValueTreeState tree;
    qv::HostAutomation automation;
};

/** Every write one parameter receives, with the sub-block start it came at. */
struct WriteLog : juce::AudioProcessorParameter::Listener
{
    // The log listens from construction until destruction, so it must not outlive its parameter.
    explicit WriteLog (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~WriteLog() override { parameter.removeListener (this); }
    // Each notification is logged with the current at, which runBlockInto sets before applyDue, so
    // every write carries the sub-block start it was made at.
    void parameterValueChanged (int, float value) override { writes.push_back ({ at, value }); }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessorParameter& parameter;
    int at = 0;
    std::vector<std::pair<int, float>> writes;
};

/** Runs one block's sub-block loop as the processor does; returns the
    sub-block starts. */
void runBlockInto (std::vector<int>& starts, qv::HostAutomation& automation, int length,
                   WriteLog* log = nullptr, const std::int64_t* positions = nullptr)
{
    // starts is cleared rather than remade, so a caller that reserved it beforehand sees no
    // allocation in the loop.
    starts.clear();
    // When positions is given, it holds one host position per block sample, and the flag tells the
    // automation to lay its grid by them.
    automation.beginBlock (positions, length, positions != nullptr);
    for (int start = 0; start < length;)
    {
        if (log != nullptr)
            log->at = start;
        automation.applyDue (start);
        // nextChange gives the next sample where a write is due, or length. The loop needs that
        // sample to lie past start in order to move on.
        const int end = automation.nextChange (start, length);
        starts.push_back (start);
        start = end;
    }
    automation.endBlock (length);
}

std::vector<int> runBlock (qv::HostAutomation& automation, int length, WriteLog* log = nullptr,
                           const std::int64_t* positions = nullptr)
{
    std::vector<int> starts;
    runBlockInto (starts, automation, length, log, positions);
    return starts;
}
} // namespace

TEST (HostAutomation, OnePointRampsOnTheEightSampleGrid)
{
    AutomatedTree owner;
    WriteLog log (owner.parameter (0));
    const Point point { 100, 1.0f };
    owner.automation.add (owner.parameter (0), &point, 1);
    const auto starts = runBlock (owner.automation, 128, &log);

    // The segment runs from sample -1 at 0 to sample 100 at 1, so the line at t is (t + 1) / 101.
    // The step at s covers s .. s + 7, and its middle s + 3.5 gives (s + 4.5) / 101.
    std::vector<std::pair<int, float>> expected;
    // Each write is the line at the middle of the samples it holds: the
    // last grid step holds only 96 .. 99.
    for (int s = 0; s <= 88; s += 8)
        expected.push_back ({ s, (float) (((double) s + 4.5) / 101.0) });
    // The middle of 96..99 is 97.5, so the value is 98.5 / 101.
    expected.push_back ({ 96, (float) (98.5 / 101.0) });
    // The point's own sample gets its exact value, not a value from the line.
    expected.push_back ({ 100, 1.0f });
    EXPECT_EQ (log.writes, expected);

    std::vector<int> expectedStarts;
    for (const auto& write : expected)
        expectedStarts.push_back (write.first);
    // No sub-block starts without a write, so the starts are exactly the write samples.
    EXPECT_EQ (starts, expectedStarts);
    // The count reflects the single 128-sample block just run.
    EXPECT_EQ (owner.automation.getSampleCount(), 128);
}

TEST (HostAutomation, SegmentsFollowThePointsGiven)
{
    using qv::hostautomation::Joining;
    // Each case runs one batch on p0, which starts at 0, through a 16-sample block. Joining
    // defaults to lines.
    struct Case
    {
        const char* what;
        std::vector<Point> points;
        std::vector<std::pair<int, float>> writes;
        Joining joining = Joining::lines;
    };
    // A point no later than the one before moves to one past it, so in the second case 0.75 lands
    // at 4. In that case the write at 0 covers 0..2, whose middle 1 is 2 of 4 samples along from
    // -1, giving 0.25. In the case with points past the block, the steps at 0 and 8 give 4.5 / 21
    // and 12.5 / 21, and the step at 16 falls outside the block.
    const Case cases[] = {
        { "a point at sample 0 is written at once", { { 0, 0.5f } }, { { 0, 0.5f } } },
        { "points on one sample give segments of one sample each", { { 3, 0.5f }, { 3, 0.75f } },
          { { 0, (float) (2.0 / 4.0 * 0.5) }, { 3, 0.5f }, { 4, 0.75f } } },
        { "samples that go back still advance one sample", { { 5, 0.25f }, { 2, 1.0f } },
          { { 0, (float) (3.0 / 6.0 * 0.25) }, { 5, 0.25f }, { 6, 1.0f } } },
        { "a point past the block is never reached", { { 20, 1.0f } },
          { { 0, (float) (4.5 / 21.0) }, { 8, (float) (12.5 / 21.0) } } },
        { "points that are not finite are skipped",
          { { 1, std::numeric_limits<float>::quiet_NaN() }, { 4, 1.0f }, { 6, std::numeric_limits<float>::infinity() } },
          { { 0, (float) (2.5 / 5.0) }, { 4, 1.0f } } },
        { "values are held to 0..1", { { 0, 7.0f } }, { { 0, 1.0f } } },
        { "a step holds the value before it up to its sample", { { 5, 0.5f }, { 9, 1.0f } }, { { 5, 0.5f }, { 9, 1.0f } }, Joining::steps },
        { "a step at sample 0 is written at once", { { 0, 0.5f } }, { { 0, 0.5f } }, Joining::steps },
        { "of steps at one sample the last holds", { { 3, 0.25f }, { 3, 1.0f }, { 3, 0.75f }, { 9, 1.0f } }, { { 3, 0.75f }, { 9, 1.0f } },
          Joining::steps },
        { "a step that goes back in time acts with the one before", { { 6, 0.25f }, { 2, 1.0f } }, { { 6, 1.0f } }, Joining::steps },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AutomatedTree owner;
        WriteLog log (owner.parameter (0));
        owner.automation.add (owner.parameter (0), c.points.data(), (int) c.points.size(), c.joining);
        runBlock (owner.automation, 16, &log);
        EXPECT_EQ (log.writes, c.writes);
    }
}

// A host block played in spans: the points handed over for the whole block
// before its first span play across the spans as in one block, a line cut
// by a span's edge included, and the spans after the host block get none.
TEST (HostAutomation, PointsPastABlockThatGoesOnPlayInTheNextAsInOneBlock)
{
    const std::vector<Point> points { { 40, 0.2f }, { 69, 0.2f }, { 70, 0.9f }, { 150, 0.1f }, { 300, 0.6f } };
    const auto writesAt = [&] (const std::vector<int>& spans, bool goesOn)
    {
        AutomatedTree owner;
        WriteLog log (owner.parameter (0));
        owner.automation.add (owner.parameter (0), points.data(), (int) points.size());
        std::vector<std::pair<int, float>> writes;
        int done = 0;
        for (size_t k = 0; k < spans.size(); ++k)
        {
            // Every span but the last keeps the points lying beyond it, and the last span drops
            // them, as the end of a host block would.
            if (goesOn && k + 1 < spans.size())
                owner.automation.keepPointsPastBlock();
            log.writes.clear();
            runBlock (owner.automation, spans[k], &log);
            // Writes are shifted by the samples already played, so every split is compared on one
            // timeline.
            for (const auto& write : log.writes)
                writes.push_back ({ write.first + done, write.second });
            done += spans[k];
        }
        return writes;
    };

    const auto whole = writesAt ({ 320 }, false);
    ASSERT_GT (whole.size(), 20u);
    // Spans of 3 and 1 samples cut the eight-sample grid mid-step, yet the writes must come out as
    // in the whole block.
    EXPECT_EQ (writesAt ({ 128, 128, 64 }, true), whole);
    EXPECT_EQ (writesAt ({ 100, 3, 1, 216 }, true), whole);

    // Without it, as before: what lies past the block is dropped.
    const auto dropped = writesAt ({ 128, 192 }, false);
    // The second span starts at 128 and writes nothing, because the points were dropped after the
    // first span.
    EXPECT_TRUE (std::all_of (dropped.begin(), dropped.end(), [] (const auto& write) { return write.first < 128; }));
}

// A host may place points anywhere an int reaches: a point at its end ramps
// as slowly as one far beyond the block, not straight to its value.
TEST (HostAutomation, PointsAtTheEndOfTheSampleRangeRampAsFarPoints)
{
    constexpr int last = std::numeric_limits<int>::max();
    const std::vector<std::vector<Point>> cases {
        { { last, 1.0f } },
        { { last, 1.0f }, { last, 0.0f } },
        { { std::numeric_limits<int>::min(), 0.0f }, { last, 1.0f } },
    };
    // A line from near the start to the end of the int range moves by about 1 / 2^31 per sample.
    // The write at 0 therefore comes to roughly 4.5 / 2^31, far below 1e-6, and each case must
    // stay that slow.
    for (const auto& points : cases)
    {
        SCOPED_TRACE (points.size());
        AutomatedTree owner;
        WriteLog log (owner.parameter (0));
        owner.automation.add (owner.parameter (0), points.data(), (int) points.size());
        runBlock (owner.automation, 64, &log);
        for (const auto& [at, value] : log.writes)
            EXPECT_LT (value, 1.0e-6f) << "written at sample " << at;
    }
}

TEST (HostAutomation, RepeatingTheCurrentValueWritesNothing)
{
    AutomatedTree owner;
    // This value is set before the log attaches, so the write goes unlogged and the points below
    // only repeat the value.
    owner.parameter (1).setValueNotifyingHost (0.25f);
    WriteLog log (owner.parameter (1));
    const Point flat[] = { { 50, 0.25f }, { 200, 0.25f }, { 511, 0.25f } };
    owner.automation.add (owner.parameter (1), flat, 3);
    // Nothing is due anywhere, so nextChange returns the block's end at once and there is a single
    // sub-block.
    EXPECT_EQ (runBlock (owner.automation, 512, &log), std::vector<int> { 0 });
    EXPECT_TRUE (log.writes.empty());
}

TEST (HostAutomation, QueueHoldsSixteenThousandSegmentsPerBlock)
{
    AutomatedTree owner;
    // The batch holds one point more than segmentRoom. The values alternate between 0 and 1, so
    // every point moves the value.
    std::vector<Point> points ((size_t) qv::HostAutomation::segmentRoom + 1);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = { (int) i, (float) (i % 2) };

    // A dropped batch says so: the wrapper then applies its last point itself.
    EXPECT_FALSE (owner.automation.add (owner.parameter (0), points.data(), (int) points.size()));
    // The oversized batch is refused whole, so none of it stays queued.
    EXPECT_FALSE (owner.automation.hasQueuedPoints());
    // Exactly segmentRoom points fill the queue.
    EXPECT_TRUE (owner.automation.add (owner.parameter (0), points.data(), (int) points.size() - 1));
    EXPECT_TRUE (owner.automation.hasQueuedPoints());

    WriteLog log (owner.parameter (1));
    // The room is shared across parameters, so even a single point for p1 no longer fits, and the
    // block below writes nothing to p1.
    EXPECT_FALSE (owner.automation.add (owner.parameter (1), points.data(), 1));
    runBlock (owner.automation, 8, &log);
    EXPECT_TRUE (log.writes.empty());

    // Empty batches and parameters of another processor are dropped too.
    AutomatedTree other;
    EXPECT_FALSE (owner.automation.add (owner.parameter (0), points.data(), 0));
    EXPECT_FALSE (owner.automation.add (other.parameter (0), points.data(), 1));
    EXPECT_FALSE (owner.automation.hasQueuedPoints());
    // Once the block has run and the queue has drained, a one-point batch fits again.
    EXPECT_TRUE (owner.automation.add (owner.parameter (0), points.data(), 1));
}

TEST (HostAutomation, OutsideChangesReseedTheLineAndOwnWritesDoNot)
{
    AutomatedTree owner;
    const Point up { 7, 0.5f };
    owner.automation.add (owner.parameter (0), &up, 1);
    runBlock (owner.automation, 8);
    EXPECT_EQ (owner.parameter (0).getValue(), 0.5f);

    // The knob moves between blocks: the next line starts from it.
    owner.parameter (0).setValueNotifyingHost (0.9f);
    WriteLog log (owner.parameter (0));
    const Point next { 7, 0.1f };
    owner.automation.add (owner.parameter (0), &next, 1);
    runBlock (owner.automation, 8, &log);
    ASSERT_FALSE (log.writes.empty());
    // The line runs from 0.9 at -1 to 0.1 at 7. The write at 0 covers 0..7, whose middle 3.5 is 4
    // of 8 samples along, giving 0.5.
    EXPECT_FLOAT_EQ (log.writes.front().second, (float) (0.9 + (4.0 / 8.0) * (0.1 - 0.9)));

    // A learned controller (an own write) moves it: the line goes on from the last queued value.
    {
        // The guard marks writes in its scope as own, and own writes do not reseed the line. The
        // next line therefore starts from 0.1, the last queued value, not from 0.6.
        const qv::ScopedOwnParameterWrite own;
        owner.parameter (0).setValueNotifyingHost (0.6f);
    }
    log.writes.clear();
    const Point last { 7, 0.3f };
    owner.automation.add (owner.parameter (0), &last, 1);
    runBlock (owner.automation, 8, &log);
    ASSERT_FALSE (log.writes.empty());
    EXPECT_FLOAT_EQ (log.writes.front().second, (float) (0.1 + (4.0 / 8.0) * (0.3 - 0.1)));
}

TEST (HostAutomation, GridFollowsTheHostPositionAcrossAJump)
{
    AutomatedTree owner;
    // The automation is prepared for the block length, as in every test that passes positions.
    owner.automation.prepare (128);
    std::vector<std::int64_t> positions (128);
    for (int t = 0; t < 128; ++t)
        positions[(size_t) t] = t < 50 ? 1000 + t : 5003 + (t - 50);

    const Point point { 127, 1.0f };
    owner.automation.add (owner.parameter (0), &point, 1);
    const auto starts = runBlock (owner.automation, 128, nullptr, positions.data());

    std::vector<int> expected;
    for (int s = 0; s <= 48; s += 8)
        expected.push_back (s);
    // After the jump, 5003 is 3 past a multiple of 8, so the grid resumes at 5008, which is sample
    // 55, and no write falls on the jump itself.
    for (int s = 55; s < 127; s += 8)
        expected.push_back (s);
    // The point's own sample ends the list, off the grid.
    expected.push_back (127);
    EXPECT_EQ (starts, expected);
}

TEST (HostAutomation, FindingChangesStaysLinearInTheBlock)
{
    // Every parameter ramps through a 4096-sample block with a point every
    // 64 samples: the scan visits each update point about once, where a scan
    // walking every group sample by sample in every sub-block takes
    // hundreds of millions of steps.
    constexpr int numParameters = 240, length = 4096, every = 64;
    AutomatedTree owner (numParameters);
    std::vector<Point> ramp;
    // The points sit at 63, 127, ... 4095 with values (t + 1) / 4096: 64 points ending on 1, each
    // at 7 mod 8 and so off the grid.
    for (int t = every - 1; t < length; t += every)
        ramp.push_back ({ t, (float) (t + 1) / (float) length });
    for (int i = 0; i < numParameters; ++i)
        owner.automation.add (owner.parameter (i), ramp.data(), (int) ramp.size());

    std::vector<int> starts;
    // starts is reserved before the counter exists, so push_back inside the loop never allocates
    // while counting.
    starts.reserve (length);
    testsupport::AllocationCounter counter;
    const auto before = owner.automation.getScanSteps();
    runBlockInto (starts, owner.automation, length);
    const auto steps = owner.automation.getScanSteps() - before;

    EXPECT_EQ (counter.allocations(), 0u);
    // A write at every grid step and at every segment end (63, 127, ...).
    EXPECT_EQ (starts.size(), (size_t) (length / 8 + ramp.size()));
    // Each parameter has 512 grid steps plus two update points per segment, and the scan steps,
    // summed over all 240 parameters, must stay within a factor of two of that total.
    const auto updatePoints = (std::uint64_t) numParameters * (length / 8 + 2 * ramp.size());
    EXPECT_LE (steps, 2 * updatePoints);
    EXPECT_GE (steps, updatePoints / 2);
    // The last segment ends at 4095 with (4095 + 1) / 4096 = 1.
    EXPECT_FLOAT_EQ (owner.parameter (numParameters - 1).getValue(), 1.0f);
}

TEST (HostAutomation, ChangeWatchSeesEngineValuesFromEveryone)
{
    AutomatedTree owner;
    // Nothing has moved since attach, so the first take reads false.
    EXPECT_FALSE (owner.automation.takeEngineChanges());

    owner.parameter (2).setValueNotifyingHost (0.5f);
    EXPECT_TRUE (owner.automation.takeEngineChanges());
    // Taking the changes clears them.
    EXPECT_FALSE (owner.automation.takeEngineChanges());

    const Point point { 0, 0.75f };
    owner.automation.add (owner.parameter (2), &point, 1);
    runBlock (owner.automation, 8);
    // Writes made by the automation itself count as changes too.
    EXPECT_TRUE (owner.automation.takeEngineChanges());

    // A toggle moved within its half keeps its engine value.
    auto& toggle = owner.parameter (3);
    // 0.7 lies in the toggle's upper half, which flips its engine value from 0 to 1.
    toggle.setValueNotifyingHost (0.7f);
    EXPECT_TRUE (owner.automation.takeEngineChanges());
    toggle.setValueNotifyingHost (0.9f);
    // 0.9 is still in the upper half, so the engine value stays 1 and no change shows.
    EXPECT_FALSE (owner.automation.takeEngineChanges());
    EXPECT_EQ (qv::HostAutomation::engineNumber (toggle), 1.0f);
}

namespace
{
/** The plain reading of the rules, one parameter and one batch: every
    sample walked, the grid found sample by sample. */
struct ReferenceLine
{
    // A segment covers the samples after from up to and including to, moving from fromValue to
    // toValue.
    struct Segment
    {
        int from, to;
        double fromValue, toValue;
    };
    std::vector<Segment> segments;
    const std::int64_t* positions = nullptr;
    int length = 0;
    float applied = 0.0f;

    // Gives the host position of block sample t. Without positions it is t itself; otherwise it is
    // read from the table, or counted on from the first or last entry when t lies outside the
    // block.
    std::int64_t pos (int t) const
    {
        if (positions == nullptr)
            return t;
        if (t < 0)
            return positions[0] + t;
        return t < length ? positions[t] : positions[length - 1] + (t - (length - 1));
    }
    // The double modulo keeps negative positions working: -8 gives 0 and -3 gives 5.
    bool onGrid (int t) const { return ((pos (t) % 8) + 8) % 8 == 0; }
    const Segment* segmentAt (int t) const
    {
        for (const auto& s : segments)
            if (s.from < t && t <= s.to)
                return &s;
        return nullptr;
    }
    // A write at t covers t up to the next grid sample or the segment end, whichever comes first.
    // Its value is the line at the middle of those samples, or the exact end value once that
    // middle reaches the end.
    float due (const Segment& s, int t) const
    {
        if (t == s.to)
            return (float) s.toValue;
        int g = t + 1;
        while (! onGrid (g))
            ++g;
        const int u = std::min (g, s.to);
        const double x = (t - s.from) + (u - 1 - t) / 2.0, l = s.to - s.from;
        return x >= l ? (float) s.toValue : (float) (s.fromValue + x * (s.toValue - s.fromValue) / l);
    }
    // Writes may fall only on a segment's end, its first sample or a grid sample.
    bool isUpdate (const Segment& s, int t) const { return t == s.to || t == s.from + 1 || onGrid (t); }

    std::vector<std::pair<int, float>> run (const std::vector<Point>& points, float start)
    {
        // Segments chain from sample -1 at the start value, and each point is pushed to at least
        // one past the previous end.
        int e = -1;
        double w = start;
        for (const auto& p : points)
        {
            const int to = std::max (p.sample, e + 1);
            segments.push_back ({ e, to, w, p.value });
            e = to;
            w = p.value;
        }
        applied = start;
        std::vector<std::pair<int, float>> writes;
        for (int s = 0; s < length;)
        {
            // A write is made only when the due value differs from the last value written.
            if (const auto* seg = segmentAt (s); seg != nullptr && isUpdate (*seg, s) && due (*seg, s) != applied)
            {
                applied = due (*seg, s);
                writes.push_back ({ s, applied });
            }
            int end = length;
            // The next sub-block starts at the first later sample whose due value differs. Past
            // the last segment nothing is due, so the scan stops there.
            for (int t = s + 1; t < end && t <= segments.back().to; ++t)
                if (const auto* seg = segmentAt (t); isUpdate (*seg, t) && due (*seg, t) != applied)
                    end = t;
            s = end;
        }
        return writes;
    }
};
} // namespace

TEST (HostAutomation, JumpingScanWritesWhatAWalkOverEverySampleWrites)
{
    // A fixed seed makes every trial repeat the same way.
    juce::Random random (2718);
    for (int trial = 0; trial < 200; ++trial)
    {
        SCOPED_TRACE (trial);
        const int length = 1 + random.nextInt (300);
        std::vector<Point> points ((size_t) (1 + random.nextInt (12)));
        for (auto& p : points)
            p = { random.nextInt (length + 20) - 2, random.nextBool() ? 0.5f : random.nextFloat() };
        // The points are sorted, so none goes back in time and the reference needs no rule for
        // that case.
        std::sort (points.begin(), points.end(), [] (auto a, auto b) { return a.sample < b.sample; });

        // Half the trials follow a host timeline that jumps now and then.
        std::vector<std::int64_t> positions ((size_t) length);
        std::int64_t p = random.nextInt (64) - 20;
        for (auto& position : positions)
        {
            // About one sample in 40 jumps to a position between -100 and 899, negative positions
            // included.
            if (random.nextInt (40) == 0)
                p = random.nextInt (1000) - 100;
            position = p++;
        }
        const bool followHost = trial % 2 == 1;

        AutomatedTree owner;
        owner.automation.prepare (length);
        const float start = 0.5f;
        // The start value is set before the log and the batch, so the line starts from 0.5, just
        // as the reference's does.
        owner.parameter (0).setValueNotifyingHost (start);
        WriteLog log (owner.parameter (0));
        owner.automation.add (owner.parameter (0), points.data(), (int) points.size());
        runBlock (owner.automation, length, &log, followHost ? positions.data() : nullptr);

        ReferenceLine reference;
        reference.positions = followHost ? positions.data() : nullptr;
        reference.length = length;
        EXPECT_EQ (log.writes, reference.run (points, start));
    }
}

} // namespace host_automation_test
