#include "HeapPeak.h"

#include "tools/hostcheck/HeapEntryPoints.h"

#include <malloc.h>

#include <algorithm>

namespace
{
// Sizes come from the allocator itself, so a block freed inside the watch
// that was taken before it lowers the count by what it really held.
thread_local std::int64_t held = 0;
thread_local std::int64_t peak = 0;

void taken (void* block) noexcept
{
    if (block != nullptr)
    {
        held += (std::int64_t) malloc_usable_size (block);
        peak = std::max (peak, held);
    }
}

void given (void* block) noexcept
{
    if (block != nullptr)
        held -= (std::int64_t) malloc_usable_size (block);
}

// A resized block is given back whole and its successor taken whole.
constexpr hostcheck::HeapWatcher heldBytes { taken, given, taken, given };
} // namespace

namespace bench
{
HeapPeak::HeapPeak() noexcept
{
    held = 0;
    peak = 0;
    hostcheck::watchHeap (&heldBytes);
}

HeapPeak::~HeapPeak() { hostcheck::watchHeap (nullptr); }

std::int64_t HeapPeak::peakBytes() const noexcept { return peak; }
} // namespace bench
