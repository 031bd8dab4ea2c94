// The allocation counter the no-allocation tests trust: each C entry point
// and operator new counted once a call on the counting thread, whatever
// path the memory takes (operator new reaches malloc: once, not twice), and
// nothing on another thread. Under the sanitizers, whose runtimes own the C
// heap, only operator new is counted.

#include "support/AllocationCounter.h"

#include "tools/hostcheck/HeapEntryPoints.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

namespace allocation_counter_test
{
namespace
{
// Where each block goes, so the compiler cannot leave out a call whose block is not used.
void* volatile kept = nullptr;

void* keep (void* block)
{
    kept = block;
    return block;
}

struct Counted
{
    std::size_t allocations = 0, deallocations = 0;
};

/** The heap calls `work` makes, counted on this thread. */
Counted count (const std::function<void()>& work)
{
    Counted counted;
    {
        testsupport::AllocationCounter counter;
        work();
        counted = { counter.allocations(), counter.deallocations() };
    }
    return counted;
}
} // namespace

TEST (AllocationCounter, CountsEachCEntryPointOnceACall)
{
    if (! hostcheck::heapEntryPointsReplaced)
        GTEST_SKIP() << "the sanitizer's runtime owns the C heap";

    struct Case
    {
        const char* what;
        std::function<void()> work;
        std::size_t allocations, deallocations;
    };
    void* held = nullptr;                    // taken by one case, resized by the next
    volatile std::size_t huge = SIZE_MAX / 2; // a count the compiler cannot judge
    const Case cases[] = {
        { "malloc and free", [] { std::free (keep (std::malloc (64))); }, 1, 1 },
        { "calloc", [&] { held = keep (std::calloc (8, 8)); }, 1, 0 },
        { "realloc of a held block", [&] { held = keep (std::realloc (held, 1 << 16)); }, 1, 0 },
        { "reallocarray past the size of the address space", [&] { keep (reallocarray (nullptr, huge, 4)); }, 1, 0 },
        { "memalign", [] { std::free (keep (memalign (64, 100))); }, 1, 1 },
        { "aligned_alloc", [] { std::free (keep (std::aligned_alloc (64, 128))); }, 1, 1 },
        { "posix_memalign", [] { void* p = nullptr; if (posix_memalign (&p, 64, 100) == 0) std::free (keep (p)); }, 1, 1 },
        { "valloc", [] { std::free (keep (valloc (100))); }, 1, 1 },
        { "pvalloc", [] { std::free (keep (pvalloc (100))); }, 1, 1 },
        { "free of null", [] { std::free (kept = nullptr); }, 0, 0 },
    };
    for (const auto& c : cases)
    {
        const auto counted = count (c.work);
        EXPECT_EQ (counted.allocations, c.allocations) << c.what;
        EXPECT_EQ (counted.deallocations, c.deallocations) << c.what;
    }
    std::free (held);
}

TEST (AllocationCounter, CountsOperatorNewOnceAndNothingOnAnotherThread)
{
    const auto own = count ([] { delete static_cast<int*> (keep (new int (7))); });
    EXPECT_EQ (own.allocations, 1u);
    EXPECT_EQ (own.deallocations, 1u);

    // The other thread runs, and allocates, only while this one counts.
    std::atomic<int> stage { 0 };
    std::thread other ([&]
    {
        while (stage.load() == 0)
            std::this_thread::yield();
        for (int i = 0; i < 100; ++i)
            std::free (keep (std::malloc (32)));
        delete static_cast<int*> (keep (new int (7)));
        stage.store (2);
    });
    const auto elsewhere = count ([&]
    {
        stage.store (1);
        while (stage.load() != 2)
            std::this_thread::yield();
    });
    other.join();
    EXPECT_EQ (elsewhere.allocations, 0u);
    EXPECT_EQ (elsewhere.deallocations, 0u);
}
} // namespace allocation_counter_test
