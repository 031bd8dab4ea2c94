/*
 * Replaces the C allocator's entry points so that each block a thread takes from or gives back to
 * the C heap is reported to the watcher set on that thread, then handed to glibc's own allocator
 * underneath. The watcher lives in a thread-local pointer that `watchHeap` swaps. Each entry point
 * reads that pointer once and passes on the block it got or is about to give back. Under ASan or
 * TSan none of the entry points is defined, and a watcher hears nothing.
 */
#include "HeapEntryPoints.h"

#include <cerrno>
#include <cstddef>

namespace
{
// Constant-initialised, so reading it from inside malloc never allocates.
thread_local const hostcheck::HeapWatcher* watcher = nullptr;
} // namespace

namespace hostcheck
{
// Returns the watcher it replaces, so a caller can put it back when its own watch ends and nested
// watches unwind in order.
const HeapWatcher* watchHeap (const HeapWatcher* newWatcher) noexcept
{
    const auto* before = watcher;
    watcher = newWatcher;
    return before;
}
} // namespace hostcheck

#if ! defined(__SANITIZE_ADDRESS__) && ! defined(__SANITIZE_THREAD__)
namespace
{
// Reports the result of any call that takes a block, null included, and returns it unchanged so
// each entry point stays one expression.
void* taken (void* block) noexcept
{
    if (const auto* w = watcher)
        w->taken (block);
    return block;
}
} // namespace

// C linkage makes these definitions the executable's malloc family; the `__libc_` functions reach
// glibc's allocator directly, so the replacements never call themselves.
extern "C"
{
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);
void* __libc_valloc (std::size_t);
void* __libc_pvalloc (std::size_t);
void __libc_free (void*);

void* malloc (std::size_t size) { return taken (__libc_malloc (size)); }
void* calloc (std::size_t count, std::size_t size) { return taken (__libc_calloc (count, size)); }
void* memalign (std::size_t alignment, std::size_t size) { return taken (__libc_memalign (alignment, size)); }
void* aligned_alloc (std::size_t alignment, std::size_t size) { return taken (__libc_memalign (alignment, size)); }
void* valloc (std::size_t size) { return taken (__libc_valloc (size)); }
void* pvalloc (std::size_t size) { return taken (__libc_pvalloc (size)); }

// A null block is reported as ENOMEM and leaves `*result` untouched.
int posix_memalign (void** result, std::size_t alignment, std::size_t size)
{
    void* block = taken (__libc_memalign (alignment, size));
    if (block == nullptr)
        return ENOMEM;
    *result = block;
    return 0;
}

void* realloc (void* old, std::size_t size)
{
    const auto* w = watcher;
    // With a null `old`, realloc acts as malloc: `resizing` is skipped, keeping its never-null
    // promise, and `resized` reports the new block.
    if (w != nullptr && old != nullptr)
        w->resizing (old);
    void* block = __libc_realloc (old, size);
    // A failed realloc keeps the old block; one to no size frees it.
    if (w != nullptr)
        w->resized (block != nullptr || size == 0 ? block : old);
    return block;
}

void* reallocarray (void* old, std::size_t count, std::size_t size)
{
    // Checks before multiplying: with size 8, any count above SIZE_MAX / 8 would wrap the product.
    if (size != 0 && count > (std::size_t) -1 / size)
    {
        // Refused before the heap is asked: the old block stays held.
        if (const auto* w = watcher)
        {
            if (old != nullptr)
                w->resizing (old);
            w->resized (old);
        }
        errno = ENOMEM;
        return nullptr;
    }
    return realloc (old, count * size);
}

void free (void* block)
{
    // A null block is not reported, keeping `given`'s never-null promise.
    if (block != nullptr)
        if (const auto* w = watcher)
            w->given (block);
    __libc_free (block);
}
}
#endif
