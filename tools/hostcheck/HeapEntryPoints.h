#pragma once

// The C allocator's entry points, replaced in every executable that links
// HeapEntryPoints.cpp, so that a watcher set on a thread sees each block the
// thread takes from the C heap or gives back: malloc, calloc, realloc,
// reallocarray, memalign, aligned_alloc, posix_memalign, valloc, pvalloc and
// free. A plug-in loaded from its shared library, the framework's buffers
// and FFTW's plans call them directly, and operator new reaches them through
// malloc. An executable holds one replacement of them, so the host check's
// watch (AllocationWatch), the suite's allocation counter and the
// benchmarks' heap peak all watch through this one. The sanitizers' runtimes
// own the C heap: under them nothing is replaced and a watcher hears nothing.

namespace hostcheck
{
/** What the watcher of the thread making a heap call is told, from inside
    the entry point: it must neither block nor call the heap itself (or it
    guards against hearing its own calls). */
struct HeapWatcher
{
    /** A call that takes a block returned `block` (null where it failed). */
    void (*taken) (void* block) noexcept;
    /** realloc or reallocarray is about to resize or give back `old` (never
        null): told before, while the block's size can still be read. */
    void (*resizing) (void* old) noexcept;
    /** realloc or reallocarray returned, and `block` is held in place of the
        old one: the new block, the old one where the call failed, null where
        it freed the old one. */
    void (*resized) (void* block) noexcept;
    /** free is about to give back `block` (never null). */
    void (*given) (void* block) noexcept;
};

/** Sets the calling thread's watcher (null: none) and returns the one it replaces. */
const HeapWatcher* watchHeap (const HeapWatcher* watcher) noexcept;

/** Whether this build replaces the entry points (not under ASan or TSan). */
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool heapEntryPointsReplaced = false;
#else
inline constexpr bool heapEntryPointsReplaced = true;
#endif
} // namespace hostcheck
