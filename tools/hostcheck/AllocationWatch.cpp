/*
 * Records each heap allocation and release made while a watch is on, together with the call stack
 * behind it, and turns those stacks into readable lines. prepareAllocationWatch has to run before
 * any watch: it makes the shared record buffer and primes backtrace, and until that buffer exists
 * note records nothing. beginWatch installs the watcher and tags later records from the calling
 * thread with a block number, and endWatch removes the watcher. takeWatchedRecords copies out what
 * was gathered and restarts the count. findLoadedModules and LoadedModule::contains give the
 * address ranges of chosen libraries, and describeStack resolves frames through dladdr and
 * addr2line.
 */
#include "AllocationWatch.h"

#include "HeapEntryPoints.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

namespace hostcheck
{
namespace
{
// Room for 16384 records. Later calls are counted but not stored.
constexpr std::size_t recordRoom = 1 << 14;

// Trivially constructed, so reading them from inside malloc never allocates.
thread_local bool recording = false;
// Each record is tagged with the calling thread's block number. A thread that never called
// beginWatch leaves it at -1.
thread_local int watchedBlock = -1;

// Made once by prepareAllocationWatch and never freed. While it is null, note records nothing.
HeapRecord* records = nullptr;
std::atomic<std::size_t> recordCount { 0 };
std::atomic<bool> overflowed { false };

// backtrace may itself reach malloc, so the recording flag turns a nested call on the same thread
// into a no-op instead of endless recursion.
void note (HeapCall call) noexcept
{
    if (recording || records == nullptr)
        return;
    recording = true;
    // Each thread claims its own slot with one atomic add, so two threads never write to the same
    // record.
    const auto slot = recordCount.fetch_add (1, std::memory_order_relaxed);
    if (slot < recordRoom)
    {
        auto& record = records[slot];
        record.call = call;
        record.block = watchedBlock;
        record.frameCount = backtrace (record.frames, HeapRecord::maxFrames);
    }
    else
    {
        // The count keeps climbing past the room, which is why takeWatchedRecords caps it.
        overflowed.store (true, std::memory_order_relaxed);
    }
    recording = false;
}

// A resize is one allocation, recorded once it is made.
constexpr HeapWatcher recorded {
    [] (void*) noexcept { note (HeapCall::allocation); },
    [] (void*) noexcept {},
    [] (void*) noexcept { note (HeapCall::allocation); },
    [] (void*) noexcept { note (HeapCall::release); },
};

std::string runAddr2line (const char* file, std::uintptr_t offset)
{
    char command[1024];
    std::snprintf (command, sizeof (command), "addr2line -C -f -e '%s' 0x%lx 2>/dev/null", file,
                   (unsigned long) offset);
    std::unique_ptr<FILE, int (*) (FILE*)> pipe (popen (command, "r"), pclose);
    if (pipe == nullptr)
        return {};
    char line[1024];
    std::string function, where;
    if (std::fgets (line, sizeof (line), pipe.get()) != nullptr)
        function = line;
    if (std::fgets (line, sizeof (line), pipe.get()) != nullptr)
        where = line;
    for (auto* text : { &function, &where })
        while (! text->empty() && (text->back() == '\n' || text->back() == '\r'))
            text->pop_back();
    if (function.empty() || function == "??")
        return {};
    return where.empty() || where.rfind ("??", 0) == 0 ? function : function + " (" + where + ")";
}
} // namespace

// Ranges are half-open: an address equal to a range's end lies outside it.
bool LoadedModule::contains (const void* address) const noexcept
{
    const auto a = reinterpret_cast<std::uintptr_t> (address);
    for (const auto& range : ranges)
        if (a >= range.first && a < range.second)
            return true;
    return false;
}

void prepareAllocationWatch()
{
    // The first backtrace loads the unwinder, which allocates.
    void* frames[4];
    // This runs before any watch begins, so the unwinder's own allocation is never recorded.
    backtrace (frames, 4);
    if (records == nullptr)
        records = new HeapRecord[recordRoom];
}

void beginWatch (int block) noexcept
{
    watchedBlock = block;
    watchHeap (&recorded);
}

void endWatch() noexcept { watchHeap (nullptr); }

std::vector<HeapRecord> takeWatchedRecords()
{
    // If more calls came in than there is room for, only the first 16384 are copied.
    const auto count = std::min (recordCount.load(), recordRoom);
    std::vector<HeapRecord> taken (records, records + count);
    // Resetting the count makes the next watch fill the buffer again from slot 0.
    recordCount.store (0);
    return taken;
}

bool watchOverflowed() noexcept { return overflowed.load(); }

std::vector<LoadedModule> findLoadedModules (const std::string& pathContains)
{
    struct Search
    {
        const std::string* text;
        std::vector<LoadedModule> found;
    } search { &pathContains, {} };

    // The callback returns 0 every time, so the walk goes on through every loaded object. Each
    // object whose name contains the text is kept.
    dl_iterate_phdr (
        [] (dl_phdr_info* info, std::size_t, void* data)
        {
            auto& s = *static_cast<Search*> (data);
            if (info->dlpi_name == nullptr || std::strstr (info->dlpi_name, s.text->c_str()) == nullptr)
                return 0;
            LoadedModule module;
            module.path = info->dlpi_name;
            module.base = info->dlpi_addr;
            for (int i = 0; i < info->dlpi_phnum; ++i)
                if (info->dlpi_phdr[i].p_type == PT_LOAD)
                {
                    // p_vaddr is relative to the object, so the load address is added to get the
                    // segment's address in this process.
                    const auto start = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr;
                    module.ranges.emplace_back (start, start + info->dlpi_phdr[i].p_memsz);
                }
            s.found.push_back (std::move (module));
            return 0;
        },
        &search);
    return search.found;
}

std::vector<std::string> describeStack (const HeapRecord& record)
{
    std::vector<std::string> lines;
    for (int i = 0; i < record.frameCount; ++i)
    {
        // A return address points past its call; the call itself is one byte back.
        const auto address = reinterpret_cast<std::uintptr_t> (record.frames[i]) - (i > 0 ? 1 : 0);
        Dl_info info {};
        if (dladdr (reinterpret_cast<void*> (address), &info) == 0 || info.dli_fname == nullptr)
        {
            char text[64];
            std::snprintf (text, sizeof (text), "0x%lx", (unsigned long) address);
            lines.emplace_back (text);
            continue;
        }
        // The offset is taken from the module's load base. For example, base 0x7f0000000000 and
        // address 0x7f0000001234 give "+0x1234", which is what addr2line is given.
        const auto base = reinterpret_cast<std::uintptr_t> (info.dli_fbase);
        const char* slash = std::strrchr (info.dli_fname, '/');
        char location[512];
        std::snprintf (location, sizeof (location), "%s+0x%lx", slash != nullptr ? slash + 1 : info.dli_fname,
                       (unsigned long) (address - base));
        auto name = runAddr2line (info.dli_fname, address - base);
        // If addr2line resolves nothing, the dynamic symbol name from dladdr is used when there is
        // one.
        if (name.empty() && info.dli_sname != nullptr)
            name = info.dli_sname;
        lines.push_back (std::string (location) + (name.empty() ? "" : "  " + name));
    }
    return lines;
}
} // namespace hostcheck
