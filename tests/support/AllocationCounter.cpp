/*
 * Replaces the global operator new and delete forms so that they allocate through malloc,
 * aligned_alloc and free, and count calls on this thread while an AllocationCounter is alive. When
 * hostcheck reports that the C heap entry points are replaced, the counter installs cHeapCalls as
 * the heap watcher and counting moves there, so an operator new that reaches malloc counts once,
 * not twice. The constructor records the counts, the flags and the watcher it replaces, and the
 * destructor restores them, so counters nest.
 */
#include "support/AllocationCounter.h"

#include "tools/hostcheck/HeapEntryPoints.h"

#include <cstdlib>
#include <new>

namespace
{
// These are thread-local, so allocations made on other threads never enter the counts.
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;
// With the C heap counted, operator new is counted where it reaches malloc.
thread_local bool countingCHeap = false;

void* allocate (std::size_t size)
{
    if (counting && ! countingCHeap)
        ++allocationCount;
    // A zero-byte request asks malloc for one byte, so a successful operator new never returns
    // null.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting && ! countingCHeap)
        ++allocationCount;
    auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc takes a size that is a multiple of the alignment: size 10 with alignment 16
    // rounds to 16, and size 0 asks for 16.
    const auto rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Deleting null is not counted.
    if (p != nullptr && counting && ! countingCHeap)
        ++deallocationCount;
    std::free (p);
}

// Every call of the C heap's entry points: a resize counts as one allocation.
constexpr hostcheck::HeapWatcher cHeapCalls {
    [] (void*) noexcept { ++allocationCount; },
    [] (void*) noexcept {},
    [] (void*) noexcept { ++allocationCount; },
    [] (void*) noexcept { ++deallocationCount; },
};
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // A failed attempt has already been counted by the time its bad_alloc becomes nullptr.
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace testsupport
{
AllocationCounter::AllocationCounter (Heap)
    : allocationsAtStart (allocationCount),
      deallocationsAtStart (deallocationCount),
      wasCounting (counting),
      wasCountingCHeap (countingCHeap),
      watcherBefore (hostcheck::watchHeap (hostcheck::heapEntryPointsReplaced ? &cHeapCalls : nullptr))
{
    counting = true;
    countingCHeap = hostcheck::heapEntryPointsReplaced;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
    countingCHeap = wasCountingCHeap;
    hostcheck::watchHeap (watcherBefore);
}

// The counts only grow on a thread, so the difference is everything this thread did since
// construction, including what nested counters saw.
std::size_t AllocationCounter::allocations() const noexcept { return allocationCount - allocationsAtStart; }
std::size_t AllocationCounter::deallocations() const noexcept { return deallocationCount - deallocationsAtStart; }
} // namespace testsupport
