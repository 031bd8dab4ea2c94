#pragma once

#include <array>
#include <atomic>
#include <cstddef>

namespace juce
{
class AudioProcessorValueTreeState;
}

/*  The bound parameter values of the two voice filters and their shared
    stages. The voices read them once per render call through these pointers;
    the filters themselves only ever see plain numbers. */

namespace qv::filters
{
struct Parameters
{
    enum Index : int
    {
        f1type = 0,
        f2type,
        f1cutoff,
        f2cutoff,
        f1res,
        f2res,
        f1drive,
        f2drive,
        f1morph,
        f2morph,
        filterRouting,
        filterBalance,
        filterExtIn,
        charDrive,
        charDrift,
        charAge,
        filterEra,
        count
    };

    /** The parameter ids in binding order. */
    static const std::array<const char*, count> ids;

    /** Binds the 17 pointers; a parameter that does not exist stays null. */
    void attach (juce::AudioProcessorValueTreeState& tree);

    /** The value of one parameter, 0 when it is not bound. */
    float read (Index index) const noexcept
    {
        const auto* value = values[(std::size_t) index];
        return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
    }

    std::array<const std::atomic<float>*, count> values {};
};
} // namespace qv::filters
