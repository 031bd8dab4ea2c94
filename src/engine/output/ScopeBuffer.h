#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace qv
{
/** One period of the newest voice's string, handed from the audio thread to
    the editor's scope without locks and without a data race.

    The values are atomics guarded by a sequence counter: the writer makes
    the counter odd, writes, and makes it even again; the reader copies and
    keeps the copy only when it saw the same even counter before and after.
    The writer never waits; a reader that keeps colliding with the writer
    gives up and reports nothing for that poll. */
class ScopeBuffer
{
public:
    static constexpr int capacity = 1024;

    /** Audio thread: publishes count values (clamped to 0..capacity). */
    void publish (const float* values, int count) noexcept;

    /** Audio thread: publishes the last period of a ring buffer (size mask + 1,
        a power of two; the newest sample just before writeIndex). A period
        longer than the capacity is resampled linearly to as many points as
        fit, so the view always spans one whole period (at most the ring). */
    void publishPeriod (const float* ring, int mask, int writeIndex, int period) noexcept;

    /** Any other thread: copies the newest whole period into destination
        (room for capacity values) and returns its length, 0 when there is
        none or the writer kept it busy. */
    int read (float* destination) const noexcept;

    /** The published length, for a cheap "anything to draw" check. */
    int getLength() const noexcept { return length.load (std::memory_order_acquire); }

private:
    std::array<float, capacity> staging {}; // the writer's own
    std::array<std::atomic<float>, capacity> values {};
    std::atomic<int> length { 0 };
    std::atomic<std::uint32_t> sequence { 0 };
};
} // namespace qv
