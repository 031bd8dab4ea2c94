#pragma once

#include <cstddef>

namespace hostcheck
{
struct HeapWatcher;
}

namespace testsupport
{
/** Counts calls to the global allocation functions made on this thread while
    it is alive: operator new and delete, and, outside the sanitizer builds
    (whose runtimes own the C heap), every C entry point as well: malloc,
    calloc, realloc, reallocarray, memalign, posix_memalign, aligned_alloc,
    valloc, pvalloc and free. JUCE's containers and FFTW's plans take their
    memory from the C heap, so counting operator new alone would let a buffer
    taken on the audio thread through memalign pass unseen. It hears the C
    entry points through the executable's one replacement of them
    (tools/hostcheck/HeapEntryPoints.h). Under the sanitizers it counts
    operator new alone. */
class AllocationCounter
{
public:
    /** The whole heap is always counted; the name stays for the callers
        that spell it out. */
    enum class Heap
    {
        whole
    };

    explicit AllocationCounter (Heap counted = Heap::whole);
    ~AllocationCounter();

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

private:
    std::size_t allocationsAtStart;
    std::size_t deallocationsAtStart;
    bool wasCounting;
    bool wasCountingCHeap;
    const hostcheck::HeapWatcher* watcherBefore;
};
} // namespace testsupport
