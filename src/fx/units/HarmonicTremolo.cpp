#include "fx/units/HarmonicTremolo.h"

#include <cmath>

namespace qv::fx
{
void HarmonicTremolo::prepare (const Preparation& preparation)
{
    sampleRate = preparation.sampleRate;
    splitterSize = preparation.splitterSize;
    splitterLeft.prepare (splitterSize);
    splitterRight.prepare (splitterSize);
    builtBandCount = 0;
    builtSplit = 0.0f;
    voicePhase.assign ((size_t) std::max (preparation.maxBlock, 1), 0.0f);
    voiceDepth.assign ((size_t) std::max (preparation.maxBlock, 1), 0.0f);
    reset();
}

void HarmonicTremolo::reset() noexcept
{
    splitterLeft.reset();
    splitterRight.reset();
    voiceMode = -1;
}

void HarmonicTremolo::setLive (bool live) noexcept
{
    liveMode = live;
    splitterLeft.reset();
    splitterRight.reset();
}

void HarmonicTremolo::requestResync() noexcept {}

void HarmonicTremolo::feed (const Parameters&, int count, const ModulationRing&, const Context&) noexcept
{
    std::fill (voicePhase.begin(), voicePhase.begin() + count, 0.0f);
    std::fill (voiceDepth.begin(), voiceDepth.begin() + count, 0.0f);
    voiceMode = -1;
}

void HarmonicTremolo::buildTables (int bandCount, float split) noexcept
{
    splitterLeft.buildTables (sampleRate, &split, bandCount);
    splitterRight.buildTables (sampleRate, &split, bandCount);
    builtBandCount = bandCount;
    builtSplit = split;
}

void HarmonicTremolo::process (float* left, float* right, int count, const Context&,
                               const Parameters& parameters, const Modulation&) noexcept
{
    if (liveMode)
        return;

    // Until the modes exist: the bands of every mode summed, the input delayed by N.
    const float split = parameters.value (param::htSplit);
    if (builtBandCount != 2 || std::abs (std::log2 (split / std::max (builtSplit, 1.0f))) > 0.01f)
        buildTables (2, split);

    float bands[BandSplitter::maxBands];
    for (int i = 0; i < count; ++i)
    {
        splitterLeft.process (left[i], bands);
        left[i] = bands[0] + bands[1];
        splitterRight.process (right[i], bands);
        right[i] = bands[0] + bands[1];
    }
}
} // namespace qv::fx
