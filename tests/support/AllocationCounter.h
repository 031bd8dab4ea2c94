#pragma once

#include <cstddef>

namespace testsupport
{
/** Counts calls to the global allocation functions made on this thread while
    it is alive. The test executable replaces operator new and delete and,
    outside the sanitizer builds (whose runtimes own the C heap), malloc,
    calloc, realloc, the aligned allocations and free. A counter of the whole
    heap counts those too: JUCE's own containers and FFTW's plans take their
    memory from them. Under the sanitizers it counts operator new alone. */
class AllocationCounter
{
public:
    enum class Heap
    {
        operatorNew,
        whole
    };

    explicit AllocationCounter (Heap counted = Heap::operatorNew);
    ~AllocationCounter();

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

private:
    std::size_t allocationsAtStart;
    std::size_t deallocationsAtStart;
    bool wasCounting;
    bool wasCountingCHeap;
};
} // namespace testsupport
