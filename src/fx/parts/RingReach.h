#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv::fx
{
/** How far into rings laid end to end, all written at one index that starts
    at slot 0 and runs on in order, sound may have reached: the slots below
    the index, or all of them once it has wrapped. Clearing only that much
    keeps a re-preparation at a high rate from sweeping megabytes of zeros. */
class RingReach
{
public:
    /** Sizes rings to n floats; a new size comes zeroed, with nothing written. */
    void size (std::vector<float>& rings, std::size_t n, int& writeIndex)
    {
        if (rings.size() == n)
            return;
        rings.assign (n, 0.0f);
        writeIndex = 0;
        wrapped = false;
    }

    /** Call after each step of the write index. */
    void advanced (int writeIndex) noexcept { wrapped = wrapped || writeIndex == 0; }

    /** Zeroes what may hold sound in each ring of length slots, and rewinds the index. */
    void clear (std::vector<float>& rings, int length, int& writeIndex) noexcept
    {
        const auto reach = (std::ptrdiff_t) (wrapped ? length : writeIndex);
        for (std::ptrdiff_t start = 0; start < (std::ptrdiff_t) rings.size(); start += length)
            std::fill (rings.begin() + start, rings.begin() + start + reach, 0.0f);
        writeIndex = 0;
        wrapped = false;
    }

private:
    bool wrapped = false;
};
} // namespace qv::fx
