#pragma once

#include <cstddef>

namespace testsupport
{
/** Counts calls to the global allocation functions made on this thread while
    it is alive. The test executable replaces operator new and delete. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    std::size_t allocations() const noexcept;
    std::size_t deallocations() const noexcept;

private:
    std::size_t allocationsAtStart;
    std::size_t deallocationsAtStart;
    bool wasCounting;
};
} // namespace testsupport
