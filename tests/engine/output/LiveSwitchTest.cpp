#include <gtest/gtest.h>

#include "engine/output/LiveSwitch.h"

#include <vector>

namespace live_switch_test
{

namespace
{
/** Runs a switch over constant 1.0 audio in blocks and returns the gains. */
std::vector<float> runSwitch (bool fromLive, int holdSamples, int blockSize, int totalSamples, int& applications)
{
    qv::LiveSwitch live;
    live.prepare (48000.0, holdSamples, fromLive);
    std::vector<float> gains;
    applications = 0;
    for (int done = 0; done < totalSamples; done += blockSize)
    {
        if (live.beginBlock (! fromLive))
            ++applications;
        std::vector<float> block ((size_t) blockSize, 1.0f);
        float* channels[] = { block.data() };
        live.applyFade (channels, 1, blockSize);
        gains.insert (gains.end(), block.begin(), block.end());
    }
    EXPECT_EQ (live.isLive(), ! fromLive);
    return gains;
}
} // namespace

TEST (LiveSwitch, FadesOutAppliesBetweenBlocksHoldsAndFadesIn)
{
    struct Case
    {
        const char* name;
        bool fromLive;
        int hold;
        int blockSize;
        int silentFrom; // first silent sample: the fade-out's end
        int soundAgain; // first sample of the fade-in
    };
    const Case cases[] = {
        // Leaving LIVE at 48 kHz: 480 down, rest of the block silent, hold, 480 up.
        { "leave LIVE, 512-sample blocks", true, 424, 512, 479, 512 + 424 },
        // Entering LIVE: no hold.
        { "enter LIVE, 512-sample blocks", false, 424, 512, 479, 512 },
        // 7.5 blocks of fade: the eighth block's other 32 samples are silent.
        { "leave LIVE, 64-sample blocks", true, 424, 64, 479, 512 + 424 },
    };

    for (const auto& c : cases)
    {
        int applications = 0;
        const auto gains = runSwitch (c.fromLive, c.hold, c.blockSize, 4096, applications);
        EXPECT_EQ (applications, 1) << c.name;

        EXPECT_NEAR (gains[0], 479.0f / 480.0f, 1.0e-6f) << c.name;
        for (int i = 1; i < c.silentFrom; ++i)
            ASSERT_LT (gains[(size_t) i], gains[(size_t) i - 1]) << c.name << " sample " << i;
        for (int i = c.silentFrom; i < c.soundAgain; ++i)
            ASSERT_EQ (gains[(size_t) i], 0.0f) << c.name << " sample " << i;
        EXPECT_NEAR (gains[(size_t) c.soundAgain], 1.0f / 480.0f, 1.0e-6f) << c.name;
        EXPECT_EQ (gains[(size_t) c.soundAgain + 479], 1.0f) << c.name;
        for (size_t i = (size_t) c.soundAgain + 480; i < gains.size(); ++i)
            ASSERT_EQ (gains[i], 1.0f) << c.name << " sample " << i;
    }
}

TEST (LiveSwitch, ARequestDuringASwitchWaitsUntilItEnds)
{
    qv::LiveSwitch live;
    live.prepare (48000.0, 100, true);
    std::vector<float> block (256, 1.0f);
    float* channels[] = { block.data() };

    live.beginBlock (false); // start leaving LIVE
    live.applyFade (channels, 1, 256);
    EXPECT_FALSE (live.beginBlock (true)); // turned back on during the fade-out: ignored
    live.applyFade (channels, 1, 256);
    EXPECT_TRUE (live.beginBlock (true)); // the first switch applies anyway
    EXPECT_FALSE (live.isLive());

    for (int i = 0; i < 8; ++i)
    {
        live.beginBlock (true);
        live.applyFade (channels, 1, 256);
    }
    EXPECT_TRUE (live.isLive()); // then the second switch ran

    // With no channels the machine still advances.
    live.beginBlock (false);
    for (int i = 0; i < 8; ++i)
    {
        live.applyFade (channels, 0, 256);
        live.beginBlock (false);
    }
    EXPECT_FALSE (live.isLive());
}

} // namespace live_switch_test
