#include <gtest/gtest.h>

#include "state/Complaints.h"
#include "state/SavedStateRig.h"
#include "state/presets/PresetRig.h"

namespace bounded_complaints_test
{

/*  One document says a few lines about its items and then how many more
    there were: a state or a preset naming 134,000 unknown ids printed
    134,000 lines. */

namespace
{
using Reader = presetrig::UserPresetFolder;

/** n "PARAM" children: unknown ids, or values no parameter can hold. */
juce::String params (int n, bool unknownIds)
{
    // Built in one growing buffer: appending to a juce::String copies it whole each time.
    juce::MemoryOutputStream body;
    for (int i = 0; i < n; ++i)
        body << "<PARAM id=\"" << (unknownIds ? "unknown" + juce::String (i) : juce::String ("level")) << "\" value=\""
             << (unknownIds ? "1" : juce::String (100 + i)) << "\"/>";
    return body.toString();
}

juce::StringArray linesOf (const std::string& said)
{
    return juce::StringArray::fromLines (juce::String (said).trimEnd());
}

struct Case
{
    const char* name;
    int items;
    bool unknownIds;
};

const Case cases[] = {
    { "exactly as many as are shown", qv::Complaints::shownInFull, true },
    { "one more than are shown", qv::Complaints::shownInFull + 1, true },
    { "twenty thousand unknown ids", 20000, true },
    { "two thousand values out of range", 2000, false },
};

void expectBounded (const Case& c, const juce::StringArray& lines, const char* each)
{
    const auto shown = std::min (c.items, qv::Complaints::shownInFull);
    ASSERT_EQ (lines.size(), shown + (c.items > shown ? 1 : 0)) << c.name << "\n" << lines.joinIntoString ("\n");
    for (int i = 0; i < shown; ++i)
        EXPECT_TRUE (lines[i].startsWith (each)) << c.name << ": " << lines[i];
    if (c.items > shown)
    {
        EXPECT_EQ (lines[shown], "Quorvane: ... and " + juce::String (c.items - shown) + " more") << c.name;
    }
}
} // namespace

TEST_F (Reader, OneStateOrPresetSaysAFewLinesAndCountsTheRest)
{
    for (const auto& c : cases)
    {
        {
            OrvoProcessor processor;
            testing::internal::CaptureStderr();
            staterig::restore (processor, staterig::blockOf ("<OrvoPL7>" + params (c.items, c.unknownIds) + "</OrvoPL7>"));
            expectBounded (c, linesOf (testing::internal::GetCapturedStderr()), "Quorvane: a saved value of ");
        }
        {
            folder().deleteRecursively();
            writePreset ("Many", {}, params (c.items, c.unknownIds));
            OrvoProcessor processor;
            testing::internal::CaptureStderr();
            ASSERT_TRUE (processor.presets.loadPreset (presetrig::factoryCount));
            expectBounded (c, linesOf (testing::internal::GetCapturedStderr()), "Quorvane: a preset's value of ");
        }
    }

    // The bound is one document's: the next one says its own lines again.
    OrvoProcessor processor;
    for (int twice = 0; twice < 2; ++twice)
    {
        testing::internal::CaptureStderr();
        staterig::restore (processor, staterig::blockOf ("<OrvoPL7>" + params (3, true) + "</OrvoPL7>"));
        EXPECT_EQ (linesOf (testing::internal::GetCapturedStderr()).size(), 3);
    }
}

} // namespace bounded_complaints_test
