/*
 * Splits one channel into bands with a short-time transform run on two rings of 2N samples each.
 * process() stores the input and reads each band's overlap slot N samples back; every hop samples
 * processFrame() windows the last N inputs, transforms them, weights the bins with each band's
 * table, transforms back and overlap-adds the windowed result into that band's ring. passThrough()
 * keeps the counter and hop phase running without frames, and resume() replays recent input to
 * rebuild the overlap. Tables must be filled between prepare() and the first frame.
 */
#include "fx/parts/BandSplitter.h"

#include "JuceIncludes.h"

#include <algorithm>
#include <cmath>

namespace qv::fx
{
void BandSplitter::prepare (int requestedSize)
{
    prepare (requestedSize, nullptr);
}

void BandSplitter::prepare (int requestedSize, std::unique_ptr<RealFft> (*makeFft) (int order))
{
    size = 1;
    int order = 0;
    // For example a requested size of 300 gives N = 512 and order 9; 1 or less leaves N = 1, order
    // 0 and no FFT.
    while (size < requestedSize)
    {
        size *= 2;
        ++order;
    }
    mask = 2 * size - 1;
    overlapMask = 2 * size - 1;
    // At N = 2 the quarter would be 0, so hop is held to 1.
    hop = std::max (size / 4, 1);
    fft = order > 0 ? (makeFft != nullptr ? makeFft : makeRealFft) (order) : nullptr;

    input.assign ((size_t) (2 * size), 0.0f);
    frame.assign ((size_t) (2 * size), 0.0f);
    weighted.assign ((size_t) (2 * size), 0.0f);
    window.resize ((size_t) size);
    for (int k = 0; k < size; ++k)
        window[(size_t) k] = (float) std::sqrt (0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * k / size));
    for (auto& t : tables)
        t.assign ((size_t) (size / 2 + 1), 0.0f);
    for (auto& ring : overlap)
        ring.assign ((size_t) (2 * size), 0.0f);
    reset();
}

void BandSplitter::reset() noexcept
{
    std::fill (input.begin(), input.end(), 0.0f);
    for (auto& ring : overlap)
        std::fill (ring.begin(), ring.end(), 0.0f);
    counter = 0;
    countdown = hop;
    resting = false;
}

void BandSplitter::resume() noexcept
{
    resting = false;
    // Outputs still owed come from frames of the last 2N inputs only; the
    // earlier frames of this replay warm the overlap up and are read away.
    for (int j = 0; j < bands; ++j)
        std::fill (overlap[(size_t) j].begin(), overlap[(size_t) j].end(), 0.0f);
    const auto end = counter;
    counter = std::max<std::int64_t> (0, end - 2 * size);
    // Frames fall when the counter reaches a multiple of hop, so the countdown is set to land on
    // the same multiples it would have without the rest.
    countdown = hop - (int) (counter % hop);
    while (counter < end)
    {
        // Replays the clearing that process() does at each read, without handing the values out.
        const int readAt = (int) ((counter - size) & overlapMask);
        for (int j = 0; j < bands; ++j)
            overlap[(size_t) j][(size_t) readAt] = 0.0f;
        ++counter;
        if (--countdown == 0)
        {
            countdown = hop;
            processFrame();
        }
    }
}

void BandSplitter::setBandCount (int bandCount) noexcept
{
    bands = juce::jlimit (1, maxBands, bandCount);
}

void BandSplitter::buildTables (double sampleRate, const float* edges, int bandCount) noexcept
{
    setBandCount (bandCount);
    const int bins = size / 2 + 1;
    auto edgeWeight = [] (double f, double edge)
    {
        // Half an octave below an edge the weight is 1, half an octave above it 0; at the edge
        // itself the cosine gives 0.5.
        const double octaves = std::log2 (f / edge);
        if (octaves <= -0.5)
            return 1.0;
        if (octaves >= 0.5)
            return 0.0;
        return 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * (octaves + 0.5));
    };

    for (int i = 0; i < bins; ++i)
    {
        // Bin i sits at fs i / N; DC is raised to 1 Hz so log2 stays finite.
        const double f = std::max (sampleRate * i / size, 1.0);
        if (bands == 1)
        {
            tables[0][(size_t) i] = 1.0f;
            continue;
        }
        double below = edgeWeight (f, edges[0]);
        tables[0][(size_t) i] = (float) std::max (below, 0.0);
        for (int j = 1; j < bands - 1; ++j)
        {
            const double w = edgeWeight (f, edges[j]);
            // Each band takes what its own edge adds over the largest weight so far, and the last
            // takes the rest, so the weights of a bin add to 1: with edges 200 and 2000 Hz, at 200
            // Hz the bands get 0.5, 0.5 and 0.
            tables[(size_t) j][(size_t) i] = (float) std::max (w - below, 0.0);
            below = std::max (below, w);
        }
        tables[(size_t) (bands - 1)][(size_t) i] = (float) std::max (1.0 - below, 0.0);
    }
}

void BandSplitter::processFrame() noexcept
{
    if (fft == nullptr)
    {
        // N = 1: one-sample frames, nothing to transform.
        for (int j = 0; j < bands; ++j)
            overlap[(size_t) j][(size_t) ((counter - 1) & overlapMask)] += input[(size_t) ((counter - 1) & mask)] * tables[(size_t) j][0];
        return;
    }

    // The last N inputs, oldest first, windowed.
    // The rings are read and added to in (at most) two straight stretches
    // each, so the loops below vectorise.
    const auto start = counter - size;
    const int inputAt = (int) (start & mask);
    // With N = 4, mask 7 and a start at slot 6, slots 6 and 7 come first, then slots 0 and 1.
    const int inputFirst = std::min (size, mask + 1 - inputAt);
    for (int k = 0; k < inputFirst; ++k)
        frame[(size_t) k] = input[(size_t) (inputAt + k)] * window[(size_t) k];
    for (int k = inputFirst; k < size; ++k)
        frame[(size_t) k] = input[(size_t) (k - inputFirst)] * window[(size_t) k];
    // The buffer is 2N long because the N/2 + 1 real and imaginary pairs read below take N + 2
    // floats.
    std::fill (frame.begin() + size, frame.end(), 0.0f);
    fft->forward (frame.data());

    const int bins = size / 2 + 1;
    for (int j = 0; j < bands; ++j)
    {
        const float* weights = tables[(size_t) j].data();
        for (int i = 0; i < bins; ++i)
        {
            // The same real weight on both parts of a bin changes its size only, never its phase.
            weighted[(size_t) (2 * i)] = frame[(size_t) (2 * i)] * weights[i];
            weighted[(size_t) (2 * i + 1)] = frame[(size_t) (2 * i + 1)] * weights[i];
        }
        fft->inverse (weighted.data());

        // The squared windows overlap to 2 at a hop of N/4.
        float* ring = overlap[(size_t) j].data();
        const int at = (int) (start & overlapMask);
        const int first = std::min (size, overlapMask + 1 - at);
        const float* w = weighted.data();
        const float* win = window.data();
        for (int k = 0; k < first; ++k)
            ring[at + k] += w[k] * win[k] * 0.5f;
        for (int k = first; k < size; ++k)
            ring[k - first] += w[k] * win[k] * 0.5f;
    }
}
} // namespace qv::fx
