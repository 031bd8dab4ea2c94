#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QV_COUNT_C_HEAP 0
#else
 #define QV_COUNT_C_HEAP 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t allocationCount = 0;
thread_local std::size_t deallocationCount = 0;
// With the C heap counted, operator new is counted where it reaches malloc.
thread_local bool countingCHeap = false;

void* allocate (std::size_t size)
{
    if (counting && ! countingCHeap)
        ++allocationCount;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (counting && ! countingCHeap)
        ++allocationCount;
    auto a = static_cast<std::size_t> (alignment);
    const auto rounded = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;
    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    if (p != nullptr && counting && ! countingCHeap)
        ++deallocationCount;
    std::free (p);
}
} // namespace

#if QV_COUNT_C_HEAP
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    return __libc_calloc (count, size);
}

void* realloc (void* p, std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    return __libc_realloc (p, size);
}

void* reallocarray (void* p, std::size_t count, std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    if (size != 0 && count > (std::size_t) -1 / size)
    {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc (p, count * size);
}

void* valloc (std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    return __libc_valloc (size);
}

void* pvalloc (std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    return __libc_pvalloc (size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    if (countingCHeap)
        ++allocationCount;
    void* p = __libc_memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void free (void* p)
{
    if (p != nullptr && countingCHeap)
        ++deallocationCount;
    __libc_free (p);
}
}
#endif

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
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
      wasCountingCHeap (countingCHeap)
{
    counting = true;
    countingCHeap = QV_COUNT_C_HEAP;
}

AllocationCounter::~AllocationCounter()
{
    counting = wasCounting;
    countingCHeap = wasCountingCHeap;
}

std::size_t AllocationCounter::allocations() const noexcept { return allocationCount - allocationsAtStart; }
std::size_t AllocationCounter::deallocations() const noexcept { return deallocationCount - deallocationsAtStart; }
} // namespace testsupport
