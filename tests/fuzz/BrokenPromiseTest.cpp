#include <gtest/gtest.h>

#include "fuzz/Targets.h"

#include <set>

namespace broken_promise_test
{

/*  A broken promise is kept once (the fuzzer's entry keeps its first input
    and counts the rest), by what broken() hands the entry. A promise about a
    parameter's saved value that is known by its text alone hides a second
    parameter's fault behind the first's: a fuzzing run keeps one input for
    both, and the second fault goes unseen until the first is mended. */

namespace
{
struct Kept
{
};

std::vector<juce::String> handed;

void keep (const char*, const juce::String&, const juce::String& promise)
{
    handed.push_back (promise);
    throw Kept {};
}

/** What each line, broken through the target's call, is kept under. */
std::vector<juce::String> keptUnder (const std::vector<std::pair<juce::String, juce::String>>& lines)
{
    handed.clear();
    qv::fuzz::onBroken (keep);
    for (const auto& [what, property] : lines)
    {
        try
        {
            if (property.isEmpty())
                qv::fuzz::broken ("host_state", what);
            else
                qv::fuzz::broken ("host_state", what, property);
        }
        catch (const Kept&)
        {
        }
    }
    qv::fuzz::onBroken (nullptr);
    return handed;
}
} // namespace

TEST (BrokenPromise, IsKeptOnceForEachPropertyItNames)
{
    const juce::String readBack ("the save, reopened, holds other parameter values: ");
    const auto kept = keptUnder ({
        { readBack + "htHarmonic: 6 (0..1 0.5) against 5 (0..1 0.4)", "htHarmonic" },
        { readBack + "chVoices: 3 (0..1 0.4) against 1 (0..1 0)", "chVoices" },
        { readBack + "htHarmonic: 7 (0..1 0.6) against 2 (0..1 0.1)", "htHarmonic" },
        { "the saved preset reads another value: htHarmonic written 6, read 5", "htHarmonic" },
        { "the save, reopened, holds another effect order", {} },
        { "the save is larger than the reader takes: 5000000 bytes", {} },
        { "the save is larger than the reader takes: 6000000 bytes", {} },
    });
    ASSERT_EQ (kept.size(), 7u);
    EXPECT_NE (kept[0], kept[1]) << "one parameter's wrong save hides another's";
    EXPECT_EQ (kept[0], kept[2]) << "one parameter's wrong save, met with other values, is kept twice";
    EXPECT_NE (kept[0], kept[3]) << "two promises about one parameter are kept as one";
    EXPECT_EQ (kept[5], kept[6]) << "a promise naming no property is kept apart by its details";
    EXPECT_EQ (std::set<juce::String> (kept.begin(), kept.end()).size(), 5u);
}

} // namespace broken_promise_test
