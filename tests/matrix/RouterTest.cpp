/*
 * Tests RouteList and Router. RouteList::rebuild turns a PinState into a list of routes whose
 * depth is nonzero in A or B, ordered by destination. It keeps the routes into the morph column
 * between morphBegin and morphEnd, stores the pins' version, and summarises which rows are read
 * and which columns are reached. Router::evaluate then takes a source array and a Morph value and
 * yields one value per destination. Add columns start at 0 and sum depth × source; level columns
 * start at 1 and multiply by one factor per route. Both objects are prepared with the layout
 * before any rebuild. routeByRoute is the reference that the dense, plain-register and
 * leading-only paths must match bit for bit, and allocation counters check that rebuilds and
 * evaluations do not allocate.
 */
#include <gtest/gtest.h>

#include "matrix/MatrixTables.h"
#include "matrix/Router.h"
#include "support/AllocationCounter.h"

namespace router_test
{

namespace
{
using qv::matrix::PinState;
using qv::matrix::RouteList;
using qv::matrix::Router;

// Row and column indices in the layout from makeMatrixLayout, the same cells the PinState tests
// name, for example 13,7 as vel>exclevel and 14,22 as wheel>pan.
constexpr int velocity = 13, wheel = 14, aftertouch = 15;
constexpr int exciterLevel = 7, ampLevel = 21, pan = 22, morphColumn = 62, pitch = 0;

struct RouterTest : ::testing::Test
{
    std::unique_ptr<qv::matrix::Layout> layout = strings::makeMatrixLayout();
    PinState pins { *layout };
    RouteList routes;
    Router router;
    // Router reads src[route.source], so every routed row index must fall inside these 22 values.
    std::vector<float> sources = std::vector<float> (22, 0.0f);

    // Both must be prepared with the layout before the first rebuild or evaluate.
    RouterTest()
    {
        routes.prepare (*layout);
        router.prepare (*layout);
    }

    // Gives A and B the same depth, so this route's depth does not change with morph.
    void setBoth (int s, int d, float depth)
    {
        pins.setPin (false, s, d, depth);
        pins.setPin (true, s, d, depth);
    }

    // Rebuilds from the current pins and then evaluates; rebuild reports false when the pins'
    // version has not changed.
    void evaluate (float morph)
    {
        routes.rebuild (pins);
        router.evaluate (routes, sources.data(), morph);
    }
};

TEST_F (RouterTest, NewPinStateGivesTheDefaultRouteOnly)
{
    EXPECT_TRUE (routes.rebuild (pins));
    ASSERT_EQ (routes.count, 1);
    EXPECT_EQ (routes[0].source, velocity);
    EXPECT_EQ (routes[0].destination, exciterLevel);
    EXPECT_EQ (routes[0].amountA, 1.0f);
    EXPECT_EQ (routes[0].amountB, 1.0f);
    // morphBegin equal to morphEnd means no route feeds the morph column.
    EXPECT_EQ (routes.morphBegin, 1);
    EXPECT_EQ (routes.morphEnd, 1);
    EXPECT_EQ (routes.version, pins.getVersion());
    EXPECT_FALSE (routes.rebuild (pins)); // nothing moved
}

TEST_F (RouterTest, RoutesAreDestinationMajorAndSkipZeroesOfEitherSign)
{
    pins.setPin (false, wheel, pan, 0.5f);
    pins.setPin (false, aftertouch, pitch, 0.25f);
    pins.setPin (true, velocity, pitch, 0.1f); // only in B: still routed
    // -0.0 compares equal to 0, so this cell counts as empty in both sets.
    setBoth (3, pitch, -0.0f);                  // negative zero: not routed
    setBoth (wheel, morphColumn, 1.0f);
    routes.rebuild (pins);

    std::vector<std::pair<int, int>> order;
    for (const auto& r : routes)
        order.emplace_back (r.destination, r.source);
    // Within one destination, sources ascend (velocity 13 before aftertouch 15), and destinations
    // ascend: pitch 0, exciter level 7, pan 22 and morph 62. This leaves the morph route at index
    // 4, so morphBegin is 4 and morphEnd is 5.
    const std::vector<std::pair<int, int>> expected { { pitch, velocity }, { pitch, aftertouch }, { exciterLevel, velocity },
                                                      { pan, wheel }, { morphColumn, wheel } };
    EXPECT_EQ (order, expected);
    EXPECT_EQ (routes.morphBegin, 4);
    EXPECT_EQ (routes.morphEnd, 5);
    EXPECT_FALSE (routes.reachesEffects);
    EXPECT_TRUE (routes.startsAtGlobalSource);
}

TEST_F (RouterTest, EvaluationTable)
{
    struct Case
    {
        const char* what;
        std::vector<std::tuple<int, int, float, float>> cells; // source, destination, A, B
        std::vector<std::pair<int, float>> sourceValues;
        float morph;
        int destination;
        float expected;
        float expectedMorph;
    };
    // Effective morph is the Morph value plus the sum of source × depth over the morph routes,
    // limited to 0..1; the other routes blend A and B by that effective value. A level factor is 1
    // - h(1 - v) for h ≥ 0 and 1 + h v for h < 0. In "level routes multiply", 1 - 0.5 × 1 = 0.5
    // times 1 - 0.5 × 1 = 0.5 gives 0.25. In the add sum, 0.5 × 0.4 - 0.25 × 1 = -0.05.
    const Case cases[] = {
        { "A only at morph 1 contributes nothing", { { wheel, pitch, 0.5f, 0.0f } }, { { wheel, 1.0f } }, 1.0f, pitch, 0.0f, 1.0f },
        { "A only at morph 0 contributes fully", { { wheel, pitch, 0.5f, 0.0f } }, { { wheel, 1.0f } }, 0.0f, pitch, 0.5f, 0.0f },
        { "A and B blend halfway", { { wheel, pitch, -1.0f, 0.0f } }, { { wheel, 1.0f } }, 0.5f, pitch, -0.5f, 0.5f },
        { "routes into one add destination sum", { { wheel, pan, 0.5f, 0.5f }, { aftertouch, pan, -0.25f, -0.25f } },
          { { wheel, 0.4f }, { aftertouch, 1.0f } }, 0.0f, pan, -0.05f, 0.0f },
        { "wheel into morph adds to the parameter", { { wheel, morphColumn, 1.0f, 1.0f } }, { { wheel, 0.3f } }, 0.5f, morphColumn, 0.3f, 0.8f },
        { "effective morph is limited to 1", { { wheel, morphColumn, 1.0f, 1.0f } }, { { wheel, 0.3f } }, 0.9f, morphColumn, 0.3f, 1.0f },
        { "effective morph is limited to 0", { { wheel, morphColumn, -1.0f, -1.0f } }, { { wheel, 0.8f } }, 0.5f, morphColumn, -0.8f, 0.0f },
        { "morph route chooses B for other routes", { { wheel, morphColumn, 1.0f, 1.0f }, { aftertouch, pan, 0.0f, 0.6f } },
          { { wheel, 1.0f }, { aftertouch, 1.0f } }, 0.0f, pan, 0.6f, 1.0f },
        { "level, depth 1, source 0 closes", { { velocity, ampLevel, 1.0f, 1.0f } }, { { velocity, 0.0f } }, 0.0f, ampLevel, 0.0f, 0.0f },
        { "level, depth 1, source 0.5 halves", { { velocity, ampLevel, 1.0f, 1.0f } }, { { velocity, 0.5f } }, 0.0f, ampLevel, 0.5f, 0.0f },
        { "level, depth 1, source 1 opens", { { velocity, ampLevel, 1.0f, 1.0f } }, { { velocity, 1.0f } }, 0.0f, ampLevel, 1.0f, 0.0f },
        { "level, depth -1, source 0 opens", { { velocity, ampLevel, -1.0f, -1.0f } }, { { velocity, 0.0f } }, 0.0f, ampLevel, 1.0f, 0.0f },
        { "level, depth -1, source 1 closes", { { velocity, ampLevel, -1.0f, -1.0f } }, { { velocity, 1.0f } }, 0.0f, ampLevel, 0.0f, 0.0f },
        { "level routes multiply", { { velocity, ampLevel, 0.5f, 0.5f }, { wheel, ampLevel, -0.5f, -0.5f } },
          { { velocity, 0.0f }, { wheel, 1.0f } }, 0.0f, ampLevel, 0.25f, 0.0f },
        { "level without routes stays at 1", {}, {}, 0.3f, ampLevel, 1.0f, 0.3f },
        { "add without routes stays at 0", {}, {}, 0.3f, pan, 0.0f, 0.3f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Restores the default vel>exclevel route each time, which none of these cases read.
        pins.resetToDefaults();
        for (const auto& [s, d, a, b] : c.cells)
        {
            pins.setPin (false, s, d, a);
            pins.setPin (true, s, d, b);
        }
        std::fill (sources.begin(), sources.end(), 0.0f);
        for (const auto& [s, v] : c.sourceValues)
            sources[(size_t) s] = v;

        evaluate (c.morph);
        EXPECT_NEAR (router.value (c.destination), c.expected, 1e-6f);
        EXPECT_NEAR (router.getEffectiveMorph(), c.expectedMorph, 1e-6f);
    }
}

TEST_F (RouterTest, RemovingTheLastRouteReturnsTheBaseValue)
{
    setBoth (wheel, pan, 0.5f);
    setBoth (wheel, ampLevel, 1.0f);
    sources[wheel] = 0.5f;
    evaluate (0.0f);
    // Pan reads 0.5 × 0.5 = 0.25; the level factor is 1 - 1 × (1 - 0.5) = 0.5.
    EXPECT_FLOAT_EQ (router.value (pan), 0.25f);
    EXPECT_FLOAT_EQ (router.value (ampLevel), 0.5f);

    setBoth (wheel, pan, 0.0f);
    setBoth (wheel, ampLevel, 0.0f);
    evaluate (0.0f);
    // Once a column's last route is gone, it must read its base value again, not the value from
    // the previous evaluation.
    EXPECT_EQ (router.value (pan), 0.0f);
    EXPECT_EQ (router.value (ampLevel), 1.0f);
}

TEST_F (RouterTest, DepthsFollowMorphFromOneEvaluationToTheNext)
{
    // One list evaluated again and again: the blend of A and B must follow
    // the Morph parameter and the routes into Morph every time.
    pins.setPin (false, wheel, pan, -1.0f);
    pins.setPin (true, wheel, pan, 1.0f);
    sources[wheel] = 1.0f;
    // With A at -1 and B at 1, pan reads -1 + 2m; the repeated 0.25 evaluates the same inputs
    // twice in a row.
    for (const float morph : { 0.0f, 1.0f, 0.25f, 0.25f, 0.75f })
    {
        evaluate (morph);
        EXPECT_FLOAT_EQ (router.value (pan), -1.0f + 2.0f * morph) << "morph " << morph;
    }

    // With the Morph parameter at 0 and aftertouch into morph at depth 1, the effective morph
    // equals the pressure.
    setBoth (aftertouch, morphColumn, 1.0f);
    for (const float pressure : { 0.0f, 0.5f, 1.0f, 0.5f })
    {
        sources[aftertouch] = pressure;
        evaluate (0.0f);
        EXPECT_FLOAT_EQ (router.value (pan), -1.0f + 2.0f * pressure) << "aftertouch " << pressure;
    }
}

TEST_F (RouterTest, SummariesNameTheRowsReadAndTheColumnsReached)
{
    setBoth (wheel, pan, 0.5f);
    setBoth (aftertouch, pitch, -0.25f);
    routes.rebuild (pins);
    for (int s = 0; s < layout->numSources(); ++s)
        EXPECT_EQ (routes.readsSource (s), s == wheel || s == aftertouch || s == velocity) << "source " << s;
    for (int d = 0; d < layout->numDestinations(); ++d)
        EXPECT_EQ (routes.reachesDestination (d), d == pan || d == pitch || d == exciterLevel) << "destination " << d;

    // Removing routes clears what they read and reached.
    setBoth (wheel, pan, 0.0f);
    setBoth (velocity, exciterLevel, 0.0f);
    routes.rebuild (pins);
    EXPECT_FALSE (routes.readsSource (wheel));
    EXPECT_FALSE (routes.readsSource (velocity));
    EXPECT_FALSE (routes.reachesDestination (pan));
    EXPECT_TRUE (routes.readsSource (aftertouch));
    EXPECT_TRUE (routes.reachesDestination (pitch));
}

TEST_F (RouterTest, RangeTrackingFollowsRoutedDestinationsOnly)
{
    setBoth (wheel, pan, 1.0f);
    router.setTrackRange (true);
    for (float w : { 0.2f, 0.7f, 0.4f })
    {
        sources[wheel] = w;
        evaluate (0.0f);
    }
    // The minimum and maximum over the three evaluations; pitch has no route, so it keeps its
    // untouched minimum of 1e30.
    EXPECT_FLOAT_EQ (router.getRangeMin (pan), 0.2f);
    EXPECT_FLOAT_EQ (router.getRangeMax (pan), 0.7f);
    EXPECT_EQ (router.getRangeMin (pitch), 1.0e30f);

    // An empty list leaves every value at its base and tracks nothing.
    pins.fromValueTree ({});
    pins.setPin (false, velocity, exciterLevel, 0.0f);
    pins.setPin (true, velocity, exciterLevel, 0.0f);
    router.resetRange();
    evaluate (0.0f);
    EXPECT_EQ (routes.count, 0);
    EXPECT_EQ (router.value (pan), 0.0f);
    EXPECT_EQ (router.value (exciterLevel), 1.0f);
    EXPECT_EQ (router.getRangeMin (pan), 1.0e30f);
    EXPECT_EQ (router.getRangeMax (pan), -1.0e30f);
}

TEST_F (RouterTest, RebuildWhilePlayingDoesNotAllocate)
{
    // This first rebuild happens before counting starts; from then on, rebuilds that add routes
    // must reuse storage already held.
    routes.rebuild (pins);
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        pins.setPin (i % 2 == 1, wheel, i, 0.5f);
        routes.rebuild (pins);
        router.evaluate (routes, sources.data(), 0.5f);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    // Wheel routes to columns 0 to 19, alternating between the two sets, plus the default
    // vel>exclevel route, make 21.
    EXPECT_EQ (routes.count, 21);
}
} // namespace

namespace
{
TEST (RouteListRules, RebuildReadsTheCachedBlockedMaskNotTheRuleFunction)
{
    auto layout = strings::makeMatrixLayout();
    // Wraps the layout's rule in a counting lambda that still returns the same answers.
    auto rule = layout->blockedReason;
    int calls = 0;
    layout->blockedReason = [&calls, rule] (int s, int d) { ++calls; return rule (s, d); };

    PinState pins { *layout };
    for (int d = 0; d < layout->numDestinations(); ++d)
        pins.setPin (false, 14, d, 0.5f); // wheel everywhere, effects included
    // Counting starts only after the pins are written, so calls made while setting pins are not
    // counted.
    calls = 0;

    RouteList routes;
    routes.prepare (*layout);
    routes.rebuild (pins);
    // Neither prepare nor rebuild may consult the rule function.
    EXPECT_EQ (calls, 0);
    // One route per column plus the default shows that no wheel cell is blocked in this layout.
    EXPECT_EQ (routes.count, 1 + layout->numDestinations());
    EXPECT_TRUE (routes.reachesEffects);
    EXPECT_TRUE (routes.reachesFollowerTimes);
}
} // namespace

namespace
{
/** The evaluation written the plain way, route by route in list order, as
    the reference every faster path must match bit for bit. */
std::vector<float> routeByRoute (const qv::matrix::Layout& layout, const RouteList& list, const float* src, float morph)
{
    // Base values: 1 for level columns and 0 for add columns, as the evaluation table expects with
    // no routes.
    std::vector<float> out ((size_t) layout.numDestinations());
    for (size_t d = 0; d < out.size(); ++d)
        out[d] = layout.destinations[d].apply == qv::matrix::Apply::level ? 1.0f : 0.0f;
    // The morph routes blend their own depths by the plain Morph value, not by the effective one
    // they produce.
    float c = 0.0f;
    for (int i = list.morphBegin; i < list.morphEnd; ++i)
        c += src[list[i].source] * (list[i].amountA + (list[i].amountB - list[i].amountA) * morph);
    const float m = juce::jlimit (0.0f, 1.0f, morph + c);
    for (const auto& r : list)
    {
        // Every route, morph routes included, blends A and B by the limited effective morph m.
        const float h = r.amountA + (r.amountB - r.amountA) * m;
        const float v = src[r.source];
        auto& o = out[r.destination];
        if (layout.destinations[r.destination].apply == qv::matrix::Apply::level)
            o *= h >= 0.0f ? 1.0f - h * (1.0f - v) : 1.0f + h * v;
        else
            o += h * v;
    }
    return out;
}

// Copies the float's bits into an integer, so the comparison tells -0.0 from 0.0 and requires
// identical rounding.
std::uint32_t bitsOf (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return bits;
}

struct DenseRouting : RouterTest
{
    // A fixed seed makes every run draw the same depths and sources.
    juce::Random random { 0x5EED };

    /** Every cell that may hold a pin, at depths of either sign in both sets. */
    void pinEverything()
    {
        for (int s = 0; s < layout->numSources(); ++s)
            for (int d = 0; d < layout->numDestinations(); ++d)
            {
                // Depths are drawn in -0.1 to 0.1 for each set independently; blocked cells still
                // read 0 after these writes.
                pins.setPin (false, s, d, random.nextFloat() * 0.2f - 0.1f);
                pins.setPin (true, s, d, random.nextFloat() * 0.2f - 0.1f);
            }
    }

    /** Source values of either sign, some exactly zero (as idle controllers are). */
    void drawSources()
    {
        for (auto& v : sources)
            v = random.nextInt (3) == 0 ? 0.0f : random.nextFloat() * 2.0f - 1.0f;
    }

    // Checks only the destinations set in which, so a leading-only evaluation is judged only on
    // its own columns.
    void expectBitIdentical (const std::vector<float>& expected, const qv::matrix::RouteList::DestinationSet& which)
    {
        for (int d = 0; d < layout->numDestinations(); ++d)
        {
            if (which[(size_t) d])
            {
                EXPECT_EQ (bitsOf (router.value (d)), bitsOf (expected[(size_t) d]))
                    << "destination " << d << ": " << router.value (d) << " against " << expected[(size_t) d];
            }
        }
    }
};

TEST_F (DenseRouting, EveryDestinationMatchesTheRouteByRouteSumBitForBit)
{
    pinEverything();
    routes.rebuild (pins);
    // Enough routes that rebuild switches to its lanes form, the path this test compares against
    // the reference.
    ASSERT_GT (routes.count, 1500);
    ASSERT_TRUE (routes.lanes().inUse);

    for (int round = 0; round < 40; ++round)
    {
        drawSources();
        // Every fourth round uses morph 0.
        const float morph = round % 4 == 0 ? 0.0f : random.nextFloat();
        router.evaluate (routes, sources.data(), morph);
        expectBitIdentical (routeByRoute (*layout, routes, sources.data(), morph), RouteList::DestinationSet().set());
    }
}

TEST_F (DenseRouting, PlainAndWideRegistersGiveTheSameBits)
{
    // Depths of both signs and zero, sources at zero of both signs, at one
    // and beyond, so every choice of level factor is taken in both.
    pinEverything();
    // Zeroes one cell in every fifth column, in both sets, so that zero depths appear among the
    // routed cells.
    for (int d = 0; d < layout->numDestinations(); d += 5)
        setBoth (d % layout->numSources(), d, 0.0f);
    routes.rebuild (pins);
    ASSERT_TRUE (routes.lanes().inUse);
    Router plain;
    plain.prepare (*layout, Router::Registers::plain);

    for (int round = 0; round < 40; ++round)
    {
        drawSources();
        // One source per round is set to -0.0, 1 or 3.5, so that both level-factor branches meet
        // zero, unity and out-of-range sources.
        sources[(size_t) round % sources.size()] = round % 3 == 0 ? -0.0f : (round % 3 == 1 ? 1.0f : 3.5f);
        const float morph = round % 4 == 0 ? 0.0f : random.nextFloat();
        const auto expected = routeByRoute (*layout, routes, sources.data(), morph);
        // Leading-only rounds are compared only between the two routers; whole rounds are also
        // compared with the reference.
        const auto extent = round % 2 == 0 ? Router::Extent::whole : Router::Extent::leading;
        plain.evaluate (routes, sources.data(), morph, extent);
        router.evaluate (routes, sources.data(), morph, extent);
        for (int d = 0; d < layout->numDestinations(); ++d)
        {
            EXPECT_EQ (bitsOf (plain.value (d)), bitsOf (router.value (d))) << "destination " << d;
            if (extent == Router::Extent::whole)
            {
                EXPECT_EQ (bitsOf (plain.value (d)), bitsOf (expected[(size_t) d])) << "destination " << d;
            }
        }
    }
}

TEST_F (DenseRouting, LeadingDestinationsAloneMatchAndAWholeEvaluationCatchesUp)
{
    RouteList::DestinationSet leading;
    for (const int d : { pitch, exciterLevel, ampLevel, pan, 13, 30, 54 })
        leading.set ((size_t) d);
    // Set before the rebuild, which lays the list out with these columns as the leading ones.
    routes.setLeadingDestinations (leading);
    pinEverything();
    routes.rebuild (pins);
    ASSERT_TRUE (routes.lanes().inUse);

    for (int round = 0; round < 20; ++round)
    {
        drawSources();
        const float morph = random.nextFloat();
        const auto expected = routeByRoute (*layout, routes, sources.data(), morph);
        router.evaluate (routes, sources.data(), morph, Router::Extent::leading);
        expectBitIdentical (expected, leading);

        // The same inputs again, now for everything.
        router.evaluate (routes, sources.data(), morph);
        expectBitIdentical (expected, RouteList::DestinationSet().set());
    }
}

TEST_F (DenseRouting, ShortListsAndRepeatedInputsMatchTooAndStillTrackTheirRange)
{
    // A few routes run route by route; evaluating unchanged inputs again is
    // skipped, yet a range reset in between is filled again.
    setBoth (wheel, pan, 0.5f);
    setBoth (aftertouch, pan, -0.25f);
    setBoth (wheel, morphColumn, 0.5f);
    routes.rebuild (pins);
    // Three routes are too few for the lanes form, so this runs the route-by-route path.
    EXPECT_FALSE (routes.lanes().inUse);
    router.setTrackRange (true);
    for (int round = 0; round < 10; ++round)
    {
        // Every third round keeps the previous sources, so those evaluations see unchanged inputs.
        if (round % 3 != 2)
            drawSources();
        router.resetRange();
        router.evaluate (routes, sources.data(), 0.25f);
        expectBitIdentical (routeByRoute (*layout, routes, sources.data(), 0.25f), RouteList::DestinationSet().set());
        // After a reset, one evaluation must set both min and max to the current value, even in
        // rounds where the inputs have not changed.
        EXPECT_EQ (router.getRangeMin (pan), router.value (pan));
        EXPECT_EQ (router.getRangeMax (pan), router.value (pan));
    }
}

TEST_F (DenseRouting, DenseEvaluationDoesNotAllocate)
{
    pinEverything();
    routes.rebuild (pins);
    testsupport::AllocationCounter counter;
    for (int i = 0; i < 20; ++i)
    {
        pins.setPin (i % 2 == 1, wheel, i, 0.5f);
        routes.rebuild (pins);
        drawSources();
        // Alternates between leading and whole evaluation, so both dense paths run under the
        // counter.
        router.evaluate (routes, sources.data(), 0.5f, i % 2 == 0 ? Router::Extent::leading : Router::Extent::whole);
    }
    EXPECT_EQ (counter.allocations(), 0u);
}
} // namespace

} // namespace router_test
