/*
 * Checks that the fixed row and column indices held by StringVoice and by the layout's helpers
 * equal what findSource and findDestination return for the matching ids. It also checks that the
 * global channels, taken in channel order, land on the global rows in rising row order with no
 * global row left over.
 */
#include <gtest/gtest.h>

#include "engine/global/GlobalChannels.h"
#include "engine/voice/StringVoice.h"
#include "matrix/FamilyTables.h"
#include "matrix/MatrixTables.h"

namespace matrix_indices_test
{

// The engine reads matrix rows and columns by index for speed; every index it
// holds must name the row or column whose id it stands for.

TEST (MatrixIndices, TheVoicesRowsAndColumnsAreTheOnesTheirIdsName)
{
    const auto layout = strings::makeMatrixLayout();

    struct Row
    {
        int index;
        const char* id;
    };
    // Each group is checked at both ends, such as env1Source and env1Source + 3 for env4, so a
    // group that shifts or changes length fails.
    const Row rows[] = {
        { StringVoice::stringSource, "string" }, { StringVoice::exciterSource, "exciter" },
        { StringVoice::noiseSource, "noise" }, { StringVoice::extSource, "ext" },
        { StringVoice::env1Source, "env1" }, { StringVoice::env1Source + 3, "env4" },
        { StringVoice::follower1Source, "fol1" }, { StringVoice::follower1Source + 2, "fol3" },
        { StringVoice::joystickXSource, "joyx" }, { StringVoice::joystickYSource, "joyy" },
        { StringVoice::velocitySource, "vel" }, { StringVoice::wheelSource, "wheel" },
        { StringVoice::aftertouchSource, "at" }, { StringVoice::keytrackSource, "key" },
        { StringVoice::macro1Source, "macro1" }, { StringVoice::macro1Source + 3, "macro4" },
        { StringVoice::slideSource, "slide" },
    };
    for (const auto& row : rows)
        EXPECT_EQ (layout->findSource (row.id), row.index) << row.id;
    // The counts must match too, so a row added to the layout without a StringVoice index fails
    // here.
    EXPECT_EQ (layout->numSources(), (int) StringVoice::numSources);

    // Each envelope takes 8 stage columns, delay to level, so Env 4's level sits 8 × 3 + 7 = 31
    // past the first stage column. The follower times span 6 columns and the effects 18, hence + 5
    // and + 17.
    const Row columns[] = {
        { StringVoice::pitchDest, "pitch" }, { StringVoice::decayDest, "decay" },
        { StringVoice::brightnessDest, "brightness" }, { StringVoice::releaseDest, "release" },
        { StringVoice::pickPositionDest, "pickpos" }, { StringVoice::burstLengthDest, "burstlen" },
        { StringVoice::burstColourDest, "burstcolour" }, { StringVoice::exciterLevelDest, "exclevel" },
        { StringVoice::blendDest, "blend" }, { StringVoice::unisonDetuneDest, "unidetune" },
        { StringVoice::filter1CutoffDest, "f1cutoff" }, { StringVoice::filter1ResonanceDest, "f1res" },
        { StringVoice::filter1DriveDest, "f1drive" }, { StringVoice::filter1MorphDest, "f1morph" },
        { StringVoice::filter2CutoffDest, "f2cutoff" }, { StringVoice::filter2ResonanceDest, "f2res" },
        { StringVoice::filter2DriveDest, "f2drive" }, { StringVoice::filter2MorphDest, "f2morph" },
        { StringVoice::filterBalanceDest, "fbalance" }, { StringVoice::filterEraDest, "fera" },
        { StringVoice::extToFiltersDest, "extfilter" }, { StringVoice::levelDest, "level" },
        { StringVoice::panDest, "pan" }, { StringVoice::firstEnvelopeStageDest, "env1delay" },
        { StringVoice::firstEnvelopeStageDest + 7, "env1level" }, { StringVoice::firstEnvelopeStageDest + 8 * 3 + 7, "env4level" },
        { StringVoice::glideDest, "glide" },
        { layout->firstFollowerTimeDestination(), "fol1attack" }, { layout->firstFollowerTimeDestination() + 5, "fol3release" },
        { layout->morphDestination(), "morph" },
        { layout->firstEffectDestination(), "htdepth" }, { layout->firstEffectDestination() + 17, "rvshimmer" },
    };
    for (const auto& column : columns)
        EXPECT_EQ (layout->findDestination (column.id), column.index) << column.id;
}

TEST (MatrixIndices, TheGlobalChannelsAreTheGlobalRowsInRowOrder)
{
    const auto layout = strings::makeMatrixLayout();
    // Index c of this array is global channel c, and its length must equal routedCount.
    const char* ids[globalchannel::routedCount] = { "ext", "fol1", "fol2", "fol3", "joyx", "joyy", "wheel",
                                                    "macro1", "macro2", "macro3", "macro4" };
    int previous = -1;
    for (int channel = 0; channel < globalchannel::routedCount; ++channel)
    {
        const int row = layout->findSource (ids[channel]);
        // Stops the test when an id isn't found, before the row is used as an index.
        ASSERT_GE (row, 0) << ids[channel];
        EXPECT_TRUE (layout->isGlobalSource (row)) << ids[channel];
        // Rows must rise strictly, so channel order follows row order.
        EXPECT_GT (row, previous) << ids[channel];
        previous = row;
    }

    int globalRows = 0;
    for (int row = 0; row < layout->numSources(); ++row)
        globalRows += layout->isGlobalSource (row) ? 1 : 0;
    // Together with the loop above, no global row may be left without a channel.
    EXPECT_EQ (globalRows, globalchannel::routedCount);
}

} // namespace matrix_indices_test
