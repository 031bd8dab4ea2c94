/*
 * Keeps the two pin sets as heap arrays of relaxed atomic floats, one per layout cell, and passes
 * every depth written through one filter: a blocked cell gets 0, anything else goes through
 * storableDepth. Each writing method ends with a bump of the change counter, which the audio
 * thread polls. The value tree holds only the cells that differ from their defaults, and reading
 * one resets both sets first, so a cell the tree leaves out takes its default.
 */
#include "matrix/PinState.h"

namespace qv::matrix
{
namespace
{
const juce::Identifier pinType { "PIN" };
const juce::Identifier srcProperty { "src" };
const juce::Identifier dstProperty { "dst" };
const juce::Identifier valueProperty { "value" };

// A depth as it may be stored: NaN and infinities (which the XML reader
// happily parses from "nan" and "inf") would poison every sample the route
// touches, so they count as no pin at all.
float storableDepth (double depth) noexcept
{
    // This is checked in double before the cast and clamp, so NaN and the infinities never reach
    // jlimit; a finite 3.5 stores as 1 and -0.2 stays -0.2.
    if (! std::isfinite (depth))
        return 0.0f;
    return juce::jlimit (-1.0f, 1.0f, (float) depth);
}

std::unique_ptr<std::atomic<float>[]> makeCells (int count)
{
    auto cells = std::make_unique<std::atomic<float>[]> ((size_t) count);
    for (int i = 0; i < count; ++i)
        cells[(size_t) i].store (0.0f, std::memory_order_relaxed);
    return cells;
}
} // namespace

PinState::PinState (const Layout& l)
    : layout (l),
      pinsA (makeCells (l.numCells())),
      pinsB (makeCells (l.numCells()))
{
    // Both sets start at the layout's defaults, and the bump moves the counter from 1 to 2.
    resetToDefaults();
}

float PinState::getPin (bool setB, int source, int destination) const noexcept
{
    const auto cell = layout.cellIndex (source, destination);
    return setB ? getPinB (cell) : getPinA (cell);
}

void PinState::setPin (bool setB, int source, int destination, float depth) noexcept
{
    // A blocked cell is forced to 0 whatever depth arrives, so no edit can store a route through
    // it.
    const auto value = layout.isBlocked (source, destination) ? 0.0f : storableDepth (depth);
    (setB ? pinsB : pinsA)[(size_t) layout.cellIndex (source, destination)].store (value, std::memory_order_relaxed);
    bump();
}

void PinState::copySet (bool fromBToA) noexcept
{
    auto& from = fromBToA ? pinsB : pinsA;
    auto& to = fromBToA ? pinsA : pinsB;
    // Cells are copied one at a time rather than as a snapshot, so an edit made to the source set
    // meanwhile may or may not be carried over.
    for (int cell = 0; cell < layout.numCells(); ++cell)
        to[(size_t) cell].store (from[(size_t) cell].load (std::memory_order_relaxed), std::memory_order_relaxed);
    bump();
}

void PinState::resetToDefaults() noexcept
{
    for (int s = 0; s < layout.numSources(); ++s)
    {
        for (int d = 0; d < layout.numDestinations(); ++d)
        {
            const auto cell = (size_t) layout.cellIndex (s, d);
            const auto value = layout.defaultDepthOf (s, d);
            pinsA[cell].store (value, std::memory_order_relaxed);
            pinsB[cell].store (value, std::memory_order_relaxed);
        }
    }
    bump();
}

juce::ValueTree PinState::toValueTree() const
{
    juce::ValueTree tree (treeType);
    for (const auto* pins : { pinsA.get(), pinsB.get() })
    {
        juce::ValueTree set (pins == pinsA.get() ? setAType : setBType);
        for (int s = 0; s < layout.numSources(); ++s)
        {
            for (int d = 0; d < layout.numDestinations(); ++d)
            {
                const auto x = pins[layout.cellIndex (s, d)].load (std::memory_order_relaxed);
                // An exact comparison is enough because every stored depth is finite and already
                // clamped, so only the cells that were moved get written.
                if (x == layout.defaultDepthOf (s, d))
                    continue;
                juce::ValueTree pin (pinType);
                pin.setProperty (srcProperty, layout.sources[(size_t) s].id, nullptr);
                pin.setProperty (dstProperty, layout.destinations[(size_t) d].id, nullptr);
                pin.setProperty (valueProperty, (double) x, nullptr);
                set.appendChild (pin, nullptr);
            }
        }
        tree.appendChild (set, nullptr);
    }
    return tree;
}

void PinState::fromValueTree (const juce::ValueTree& tree)
{
    // Resetting first means a missing set or an absent PIN keeps its default, and no depth from
    // the previous state survives.
    resetToDefaults();
    readSet (tree.getChildWithName (setAType), pinsA.get());
    readSet (tree.getChildWithName (setBType), pinsB.get());
}

void PinState::readSet (const juce::ValueTree& set, std::atomic<float>* pins)
{
    for (const auto& pin : set)
    {
        const auto s = layout.findSource (pin.getProperty (srcProperty).toString());
        const auto d = layout.findDestination (pin.getProperty (dstProperty).toString());
        if (s < 0 || d < 0)
            continue;
        // A PIN without a value reads as 0, and unreadable ids were skipped above; readSet bumps
        // the counter once per pin applied.
        const auto depth = layout.isBlocked (s, d) ? 0.0f : storableDepth ((double) pin.getProperty (valueProperty, 0.0));
        pins[layout.cellIndex (s, d)].store (depth, std::memory_order_relaxed);
        bump();
    }
}
} // namespace qv::matrix
