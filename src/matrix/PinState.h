#pragma once

#include "matrix/Layout.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <memory>

namespace qv::matrix
{
/** The user's pins: two complete sets, A and B, one depth in -1..1 per cell,
    blended by Morph when the routes are evaluated.

    Writers (editor, preset loading, state restore) store depths and then
    bump `version` with a sequentially consistent increment; the audio thread
    reads `version` with an acquire load and rebuilds its routes when it has
    moved. Depths are relaxed atomics, so a rebuild that overlaps a write may
    see a mixture of old and new depths for one block, and the writer's later
    increment makes the next block rebuild again.

    The "MATRIX" tree is the only stored form of the pins: an "A" and a "B"
    child, each holding one "PIN" (src, dst, value) per cell that differs
    from its default, source-major. Reading never fails: unknown ids are
    skipped, values clamp to -1..1, values that are not finite read as 0,
    blocked cells read as 0, and a missing set keeps its defaults. */
class PinState
{
public:
    /** The tree's type in saved state and preset extras. An inline variable:
        one pooled identifier for the whole program. */
    static inline const juce::Identifier treeType { "MATRIX" };
    /** The two pin sets inside it, each read from the first of its name. */
    static inline const juce::Identifier setAType { "A" }, setBType { "B" };

    explicit PinState (const Layout& layout);

    const Layout& getLayout() const noexcept { return layout; }

    /** The change counter, read with acquire ordering. */
    std::int32_t getVersion() const noexcept { return version.load (std::memory_order_acquire); }

    float getPin (bool setB, int source, int destination) const noexcept;
    float getPinA (int cell) const noexcept { return pinsA[(size_t) cell].load (std::memory_order_relaxed); }
    float getPinB (int cell) const noexcept { return pinsB[(size_t) cell].load (std::memory_order_relaxed); }

    /** One cell edit: 0 in a blocked cell, clamped to -1..1, then one increment. */
    void setPin (bool setB, int source, int destination, float depth) noexcept;

    /** Copies set A into B (or B into A), then one increment. */
    void copySet (bool fromBToA) noexcept;

    /** Every cell of both sets to its default, then one increment. */
    void resetToDefaults() noexcept;

    juce::ValueTree toValueTree() const;
    void fromValueTree (const juce::ValueTree& tree);

private:
    void readSet (const juce::ValueTree& set, std::atomic<float>* pins);
    void bump() noexcept { version.fetch_add (1, std::memory_order_seq_cst); }

    const Layout& layout;
    std::unique_ptr<std::atomic<float>[]> pinsA;
    std::unique_ptr<std::atomic<float>[]> pinsB;
    std::atomic<std::int32_t> version { 1 };

    JUCE_DECLARE_NON_COPYABLE (PinState)
};
} // namespace qv::matrix
