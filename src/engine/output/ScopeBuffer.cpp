/*
 * Runs a sequence lock: publish makes the counter odd, stores the values and the length as relaxed
 * atomics, then makes it even with a release store. read retries up to eight times until its copy
 * lies between two equal even counts. publishPeriod resamples the ring's newest period into
 * staging, so it belongs on the writer's thread alone.
 */
#include "engine/output/ScopeBuffer.h"

#include <algorithm>

namespace qv
{
void ScopeBuffer::publish (const float* source, int count) noexcept
{
    count = std::clamp (count, 0, capacity);
    const auto start = sequence.load (std::memory_order_relaxed);
    sequence.store (start + 1, std::memory_order_relaxed);
    // The release fence stops the value stores below from becoming visible before the odd counter.
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < count; ++i)
        values[(size_t) i].store (source[i], std::memory_order_relaxed);
    length.store (count, std::memory_order_relaxed);

    sequence.store (start + 2, std::memory_order_release);
}

void ScopeBuffer::publishPeriod (const float* ring, int mask, int writeIndex, int period) noexcept
{
    if (ring == nullptr || mask < 1)
    {
        publish (nullptr, 0);
        return;
    }

    // Span and count: a period shorter than two samples still shows two.
    const int span = period < 2 ? 2 : std::min (period, mask);
    const int count = std::min (span, capacity);
    const double step = period < 2 ? 1.0 : (double) (std::min (period, mask) - 1);
    const double divisor = count < 3 ? 1.0 : (double) (count - 1);
    const int oldest = writeIndex - span;

    for (int k = 0; k < count; ++k)
    {
        // With period 2048, mask 4095 and capacity 1024, count is 1024 and u runs from 0 to 2047
        // in steps of 2047/1023, so the last point lands on the newest sample.
        const double u = step * k / divisor;
        const int i = (int) u;
        const float a = ring[(oldest + i) & mask];
        const float b = ring[(oldest + i + 1) & mask];
        staging[(size_t) k] = a + (float) (u - i) * (b - a);
    }
    publish (staging.data(), count);
}

int ScopeBuffer::read (float* destination) const noexcept
{
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto before = sequence.load (std::memory_order_acquire);
        if ((before & 1u) != 0)
            continue;

        const int count = std::clamp (length.load (std::memory_order_relaxed), 0, capacity);
        for (int i = 0; i < count; ++i)
            destination[i] = values[(size_t) i].load (std::memory_order_relaxed);

        // The acquire fence orders the copied loads before the second counter read, so an
        // unchanged count means no publish overlapped the copy.
        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            return count;
    }
    return 0;
}
} // namespace qv
