#pragma once

#include "fx/parts/RingReach.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace qv::fx
{
/** A fractional read d samples back from a power-of-two ring whose write
    index points at the next free slot (d = 0 is the sample just written).
    Catmull-Rom through the two samples around d: smooth enough for swept
    taps (flanger, chorus, pitch shifter) at four reads a sample. d is held
    to [0, mask - 4] so the curve never reads the slot about to be written. */
inline float readDelay (const float* ring, int mask, int writeIndex, double d) noexcept
{
    d = std::clamp (d, 0.0, (double) (mask - 4));
    const int i = (int) d;
    const float f = (float) (d - i);
    const float a = ring[(writeIndex - std::max (i, 1)) & mask];
    const float b = ring[(writeIndex - i - 1) & mask];
    const float c = ring[(writeIndex - i - 2) & mask];
    const float e = ring[(writeIndex - i - 3) & mask];
    return b + f * (0.5f * (c - a) + f * ((a - 2.5f * b + 2.0f * c - 0.5f * e) + f * (0.5f * (e - a) + 1.5f * (b - c))));
}

/** A float ring of a power-of-two length with its write index. */
class DelayLine
{
public:
    /** Sizes the ring to the smallest power of two not below minimumLength,
        zeroed. A ring of the same length is kept and cleared where written:
        at high rates these rings run to megabytes, and a host may activate
        the plug-in over and over at one rate. */
    void prepare (int minimumLength)
    {
        int length = 1;
        while (length < minimumLength)
            length *= 2;
        reach.size (ring, (size_t) length, writeIndex);
        mask = length - 1;
        clear();
    }

    /** Zeroes what may hold sound: writing starts at slot 0 and runs on in
        order, so only the slots below the write index can, until it wraps. */
    void clear() noexcept { reach.clear (ring, mask + 1, writeIndex); }

    void push (float x) noexcept
    {
        ring[(size_t) writeIndex] = x;
        writeIndex = (writeIndex + 1) & mask;
        reach.advanced (writeIndex);
    }

    /** count pushes at once. */
    void write (const float* x, int count) noexcept
    {
        while (count > 0)
        {
            const int n = std::min (count, mask + 1 - writeIndex);
            std::copy (x, x + n, ring.data() + writeIndex);
            writeIndex = (writeIndex + n) & mask;
            reach.advanced (writeIndex);
            x += n;
            count -= n;
        }
    }

    /** d samples back, d = 0 the newest (Catmull-Rom, held to [0, length - 5]). */
    float read (double d) const noexcept { return readDelay (ring.data(), mask, writeIndex, d); }

    /** Exactly n whole samples back, n = 0 the newest. */
    float at (int n) const noexcept { return ring[(size_t) ((writeIndex - 1 - n) & mask)]; }

    int length() const noexcept { return mask + 1; }
    int getMask() const noexcept { return mask; }
    int getWriteIndex() const noexcept { return writeIndex; }
    const float* data() const noexcept { return ring.data(); }

private:
    std::vector<float> ring = std::vector<float> (1, 0.0f);
    int mask = 0;
    int writeIndex = 0;
    RingReach reach;
};
} // namespace qv::fx
