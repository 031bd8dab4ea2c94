#include <gtest/gtest.h>

#include "engine/voice/ExciterRig.h"

#include <array>

namespace exciter_pick_test
{

using namespace testsupport;

namespace
{
/** One pluck of a note, rendered once without the comb. gains() plucks it
    again with the knob at a pick position and, when columnDepth is not 0, a
    pin of that depth from Macro 1 into Pick Position, and gives what that did
    to each of the first six partials (index k for partial k): the comb's gain
    alone, whatever the burst. */
struct CombOnPluck
{
    static constexpr double fs = 48000.0;

    CombOnPluck (int note, double length)
        : f (noteHz (note)), seconds (length), pluck { { 0.0, ProcessorRig::on (note) } },
          plain (ExciterRig (fs).play (seconds, pluck))
    {
    }

    std::array<double, 7> gains (float pickPosition, float columnDepth) const
    {
        ExciterRig rig (fs);
        EXPECT_TRUE (rig.set ("pickPosition", pickPosition));
        if (columnDepth != 0.0f)
        {
            EXPECT_TRUE (rig.pin ("macro1", "pickpos", columnDepth));
        }
        const auto picked = rig.play (seconds, pluck);
        std::array<double, 7> gain {};
        for (int k = 1; k <= 6; ++k)
            gain[(size_t) k] = partialLevel (picked, fs, f, k, 0.03) / partialLevel (plain, fs, f, k, 0.03);
        return gain;
    }

    double f;
    double seconds;
    std::vector<ProcessorRig::Event> pluck;
    std::vector<float> plain;
};
} // namespace

// Plucking a string at a point silences the partials that have a node there:
// a pick position of 1/2 leaves no even partial, 1/4 no fourth, 1/3 no third,
// and the others come out louder. The Pick Position column adds half a
// string at full depth, so a pin of +1 plucks in the middle as the knob at
// 0.5 does. Each case is compared with a render of the same burst plucked
// without the comb, so the ratio of each partial is the comb's alone.
TEST (ExciterPick, PluckingAtANodeSilencesThePartialsThatHaveOneThere)
{
    struct Case
    {
        const char* what;
        float pickPosition;
        float columnDepth; // a pin from Macro 1 into Pick Position
        int silenced;      // the partial that must vanish (0: none)
        int louder;        // a partial that must come out louder (0: none)
        double louderGain;
    };
    const Case cases[] = {
        { "middle", 0.5f, 0.0f, 2, 1, std::sqrt (2.0) },
        { "middle through the column", 0.0f, 1.0f, 2, 1, std::sqrt (2.0) },
        { "past the middle stays in the middle", 0.4f, 1.0f, 2, 3, std::sqrt (2.0) },
        { "quarter", 0.25f, 0.0f, 4, 2, std::sqrt (2.0) },
        { "quarter through the column", 0.0f, 0.5f, 4, 2, std::sqrt (2.0) },
        { "third", 1.0f / 3.0f, 0.0f, 3, 1, std::sqrt (1.5) },
        { "third: the sixth goes too", 1.0f / 3.0f, 0.0f, 6, 0, 0.0 },
        { "middle: the fourth goes too", 0.5f, 0.0f, 4, 5, std::sqrt (2.0) },
    };
    for (const int note : { 45, 57, 69 })
    {
        const CombOnPluck comb (note, 0.25);
        for (const auto& c : cases)
        {
            const auto gain = comb.gains (c.pickPosition, c.columnDepth);
            // The comb sits on the exact harmonics while the string's upper
            // partials stray a little from them (the damping's dispersion):
            // about -32 dB at worst here, -28 dB allowed.
            EXPECT_LT (gain[(size_t) c.silenced], 0.04) << c.what << ", note " << note;
            if (c.louder > 0)
            {
                EXPECT_NEAR (gain[(size_t) c.louder], c.louderGain, 0.04) << c.what << ", note " << note;
            }
        }
    }
}

// Off means off, and the comb fades in from there: a position just above 0
// changes the pluck by a few percent, not by a step; a column pulling the
// knob back below 0 leaves the pluck exactly as it is without the comb.
TEST (ExciterPick, TheCombFadesInFromOffWithoutAStep)
{
    struct Case
    {
        const char* what;
        float pickPosition;
        float columnDepth;
        double low, high; // every one of the first six partials' gain
    };
    const Case cases[] = {
        { "knob off", 0.0f, 0.0f, 1.0, 1.0 },
        { "column pulls the middle back to off", 0.5f, -1.0f, 0.998, 1.0 },
        { "a thousandth of the string", 0.001f, 0.0f, 0.93, 1.0 },
    };
    const CombOnPluck comb (57, 0.15);
    for (const auto& c : cases)
    {
        const auto gain = comb.gains (c.pickPosition, c.columnDepth);
        for (int k = 1; k <= 6; ++k)
        {
            EXPECT_GE (gain[(size_t) k], c.low - 1e-9) << c.what << ", partial " << k;
            EXPECT_LE (gain[(size_t) k], c.high + 1e-9) << c.what << ", partial " << k;
        }
    }
}

} // namespace exciter_pick_test
