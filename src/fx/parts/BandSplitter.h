#pragma once

#include "fx/parts/RealFft.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv::fx
{
/** Splits one channel into up to 8 complementary bands with linear phase:
    a short-time Fourier transform (periodic square-root Hann for analysis
    and synthesis, hop N/4) weights each frame's bins by one table per band
    and overlap-adds each band back. The weights of a bin add up to 1, so the
    bands added together give back the input delayed by exactly N samples,
    which is the splitter's latency. Edges are raised-cosine steps an octave
    wide, which keeps the bands free of the ringing a brick-wall split has.

    Tables are filled by the owner (buildTables or table()) before the first
    frame; reset() clears the audio but keeps tables and band count. Nothing
    allocates after prepare(). */
class BandSplitter
{
public:
    static constexpr int maxBands = 8;

    /** N := the smallest power of two not below size (1 for size <= 1); sizes
        and clears everything, then reset(). */
    void prepare (int size);

    /** prepare with a chosen FFT engine (null: the default of makeRealFft). */
    void prepare (int size, std::unique_ptr<RealFft> (*makeFft) (int order));

    /** Zeroes the input and overlap-add rings; the first N outputs are 0 again. */
    void reset() noexcept;

    /** Fills the tables of bandCount bands (1..8) from bandCount - 1 ascending
        edge frequencies in Hz and sets the band count. */
    void buildTables (double sampleRate, const float* edges, int bandCount) noexcept;

    /** Sets the bands in use without touching the tables. */
    void setBandCount (int bandCount) noexcept;
    int getBandCount() const noexcept { return bands; }

    /** Band j's weight per bin, N/2 + 1 entries. */
    float* table (int band) noexcept { return tables[(size_t) band].data(); }

    /** Pushes one input sample and writes one output per band in use into
        bandOutputs: the bands of the input N samples earlier. */
    void process (float x, float* bandOutputs) noexcept
    {
        if (resting)
            resume();
        input[(size_t) (counter & mask)] = x;
        const int readAt = (int) ((counter - size) & overlapMask);
        for (int j = 0; j < bands; ++j)
        {
            auto& slot = overlap[(size_t) j][(size_t) readAt];
            bandOutputs[j] = slot;
            slot = 0.0f;
        }
        ++counter;
        if (--countdown == 0)
        {
            countdown = hop;
            processFrame();
        }
    }

    /** For stretches where no one needs the bands: the input of N samples
        earlier, which is what the bands add up to, without transforming a
        frame. The next process() first works the frames of the last 2N
        inputs (all that its overlap still holds), so the bands carry on
        exactly as if they had run throughout with the tables in place. */
    float passThrough (float x) noexcept
    {
        resting = true;
        input[(size_t) (counter & mask)] = x;
        const float out = input[(size_t) ((counter - size) & mask)];
        ++counter;
        if (--countdown == 0)
            countdown = hop;
        return out;
    }

    /** N, the latency in samples. */
    int getSize() const noexcept { return size; }

private:
    void processFrame() noexcept;
    void resume() noexcept;

    std::unique_ptr<RealFft> fft;
    int size = 1, mask = 0, overlapMask = 1, hop = 1, countdown = 1;
    std::int64_t counter = 0;
    int bands = 1;
    bool resting = false;

    std::vector<float> input, window, frame, weighted; // input: the last 2N samples
    std::array<std::vector<float>, maxBands> tables;
    std::array<std::vector<float>, maxBands> overlap;
};
} // namespace qv::fx
