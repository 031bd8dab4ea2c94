#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

namespace qv::fx
{
/** The order of the six effects: six slots, slot 0 first in the signal path,
    each holding an effect index (0 harmonic tremolo, 1 tremolo, 2 chorus,
    3 flanger, 4 delay, 5 reverb). The editor, the saved state and presets
    write it on their threads while the audio thread reads it once per
    block, so the six slots live packed in one atomic word: a reader always
    sees a whole order, never one effect twice and another missing.

    Saved as the order string: the six tokens "ht", "tr", "ch", "fl", "dl",
    "rv" joined by "," in slot order ("ht,tr,ch,fl,dl,rv" by default). */
class ChainOrder
{
public:
    static constexpr int slotCount = 6;
    using Slots = std::array<int, slotCount>;

    ChainOrder() noexcept;

    /** All six slots as one consistent order (acquire). */
    Slots load() const noexcept;

    /** Publishes a whole order (release); refused unless it is a permutation of 0..5. */
    bool store (const Slots& slots) noexcept;

    /** Swaps the effects in slots `slot` and `slot + 1` as one step. */
    void swapNeighbours (int slot) noexcept;

    juce::String toString() const;

    /** Takes exactly six distinct known tokens (exact case, no spaces);
        anything else leaves the order unchanged. Returns whether it took it. */
    bool fromString (const juce::String& text);

    static const char* tokenOf (int effect) noexcept;

private:
    static std::uint32_t pack (const Slots& slots) noexcept;
    static Slots unpack (std::uint32_t word) noexcept;

    std::atomic<std::uint32_t> packed;
};
} // namespace qv::fx
