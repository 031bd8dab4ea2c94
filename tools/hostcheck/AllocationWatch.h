#pragma once

// Watches the heap from one thread: while a watch is open on a thread, every
// malloc, calloc, realloc, aligned allocation and free that thread makes is
// recorded with its call stack. It hears the C allocator's entry points,
// which the executable replaces (HeapEntryPoints.h), so allocations made
// inside a loaded plug-in's shared library (and through operator new, which
// calls malloc) are seen as well.
//
// Only the stacks are kept while watching, in storage reserved beforehand;
// sorting out whose code asked for the memory (the plug-in's or the host's)
// and naming the functions happen afterwards.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hostcheck
{
enum class HeapCall
{
    allocation,
    release
};

struct HeapRecord
{
    static constexpr int maxFrames = 40;
    HeapCall call = HeapCall::allocation;
    int block = -1;
    int frameCount = 0;
    void* frames[maxFrames] {};
};

/** The address ranges of one loaded shared object. */
struct LoadedModule
{
    std::string path;
    std::uintptr_t base = 0;
    std::vector<std::pair<std::uintptr_t, std::uintptr_t>> ranges;

    bool contains (const void* address) const noexcept;
};

/** Loads the unwinder and reserves the record storage: call once before any watch. */
void prepareAllocationWatch();

/** Opens a watch on the calling thread; heap calls are tagged with the block number. */
void beginWatch (int block) noexcept;
void endWatch() noexcept;

/** Hands over what the watches recorded so far and starts afresh. */
std::vector<HeapRecord> takeWatchedRecords();
/** Whether records were dropped for lack of room. */
bool watchOverflowed() noexcept;

/** The loaded shared objects whose path contains the given text. */
std::vector<LoadedModule> findLoadedModules (const std::string& pathContains);

/** One line per frame: module, offset and, where it can be found, the function and source line. */
std::vector<std::string> describeStack (const HeapRecord& record);
/** Whether any frame of the record lies in one of the modules. */
inline bool inAnyModule (const HeapRecord& record, const std::vector<LoadedModule>& modules)
{
    for (int i = 0; i < record.frameCount; ++i)
        for (const auto& module : modules)
            if (module.contains (record.frames[i]))
                return true;
    return false;
}
} // namespace hostcheck
