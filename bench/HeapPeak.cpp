#include "HeapPeak.h"

#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>

namespace
{
// Sizes come from the allocator itself, so a block freed inside the watch
// that was taken before it lowers the count by what it really held.
thread_local bool watching = false;
thread_local std::int64_t held = 0;
thread_local std::int64_t peak = 0;

void taken (void* p) noexcept
{
    if (watching && p != nullptr)
    {
        held += (std::int64_t) malloc_usable_size (p);
        peak = std::max (peak, held);
    }
}

void given (void* p) noexcept
{
    if (watching && p != nullptr)
        held -= (std::int64_t) malloc_usable_size (p);
}
} // namespace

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
    void* p = __libc_malloc (size);
    taken (p);
    return p;
}

void* calloc (std::size_t count, std::size_t size)
{
    void* p = __libc_calloc (count, size);
    taken (p);
    return p;
}

void* realloc (void* old, std::size_t size)
{
    given (old);
    void* p = __libc_realloc (old, size);
    // A failed realloc keeps the old block.
    taken (p != nullptr || size == 0 ? p : old);
    return p;
}

void* reallocarray (void* old, std::size_t count, std::size_t size)
{
    if (size != 0 && count > (std::size_t) -1 / size)
    {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc (old, count * size);
}

void* memalign (std::size_t alignment, std::size_t size)
{
    void* p = __libc_memalign (alignment, size);
    taken (p);
    return p;
}

void* aligned_alloc (std::size_t alignment, std::size_t size) { return memalign (alignment, size); }

int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    void* p = memalign (alignment, size);
    if (p == nullptr)
        return ENOMEM;
    *result = p;
    return 0;
}

void* valloc (std::size_t size)
{
    void* p = __libc_valloc (size);
    taken (p);
    return p;
}

void* pvalloc (std::size_t size)
{
    void* p = __libc_pvalloc (size);
    taken (p);
    return p;
}

void free (void* p)
{
    given (p);
    __libc_free (p);
}
}

namespace bench
{
HeapPeak::HeapPeak() noexcept
{
    held = 0;
    peak = 0;
    watching = true;
}

HeapPeak::~HeapPeak() { watching = false; }

std::int64_t HeapPeak::peakBytes() const noexcept { return peak; }
} // namespace bench
