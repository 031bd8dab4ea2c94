/*
 * Passes one block of samples from a writing thread to reading threads without locks, using a
 * sequence counter that is odd while publish is writing. read keeps a copy only when the counter
 * was even and unchanged around it. publish reads and then stores the counter, so only one thread
 * may publish at a time.
 */
#include "engine/ScopeBuffer.h"

#include <algorithm>

namespace qv
{
void ScopeBuffer::publish (const float* source, int count) noexcept
{
    count = std::clamp (count, 0, capacity);
    const auto start = sequence.load (std::memory_order_relaxed);
    // The odd count tells readers to retry; the release fence orders it before the value stores.
    sequence.store (start + 1, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_release);

    for (int i = 0; i < count; ++i)
        values[(size_t) i].store (source[i], std::memory_order_relaxed);
    length.store (count, std::memory_order_relaxed);

    sequence.store (start + 2, std::memory_order_release);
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

        std::atomic_thread_fence (std::memory_order_acquire);
        if (sequence.load (std::memory_order_relaxed) == before)
            return count;
    }
    // After eight busy or torn attempts the reader gets 0, and the destination may hold a partial
    // copy.
    return 0;
}
} // namespace qv
