#pragma once

namespace qv::fx
{
/** What every effect is prepared with. */
struct Preparation
{
    double sampleRate = 48000.0;
    int maxBlock = 512;     // the largest sub-block the chain will process
    int splitterSize = 256; // N: the STFT size every band splitter of the chain uses

    /** N for a sample rate: the smallest power of two not below round(fs x 256 / 48000). */
    static int splitterSizeFor (double sampleRate) noexcept
    {
        const auto wanted = (long long) (sampleRate * 256.0 / 48000.0 + 0.5);
        int n = 1;
        while (n < wanted)
            n *= 2;
        return n;
    }

    /** The flanger's look-ahead L = round(0.0025 fs). */
    static int flangerLatencyFor (double sampleRate) noexcept
    {
        return (int) (0.0025 * sampleRate + 0.5);
    }

    static Preparation forRate (double sampleRate, int maxBlock) noexcept
    {
        return { sampleRate, maxBlock, splitterSizeFor (sampleRate) };
    }
};
} // namespace qv::fx
