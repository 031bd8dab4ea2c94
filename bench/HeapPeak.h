#pragma once

#include <cstdint>

namespace bench
{
/** The most heap this thread held at once, in bytes, while the watch was
    open, counted from what it held when the watch opened. It watches the
    C allocator's entry points the benchmark executable replaces
    (tools/hostcheck/HeapEntryPoints.h; operator new reaches them through
    malloc), so the framework's buffers, which take their memory from malloc
    directly, are counted as well as the vectors. */
class HeapPeak
{
public:
    HeapPeak() noexcept;
    ~HeapPeak();

    std::int64_t peakBytes() const noexcept;

    HeapPeak (const HeapPeak&) = delete;
    HeapPeak& operator= (const HeapPeak&) = delete;
};
} // namespace bench
