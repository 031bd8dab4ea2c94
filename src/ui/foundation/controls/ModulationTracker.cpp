/*
 * Keeps a ring of the last ringSize low and high bounds and, on every reading, rebuilds minimum
 * and maximum from all filled slots; onChange fires when a reading disappears or when the value or
 * the range moves.
 */
#include "ui/foundation/controls/ModulationTracker.h"

#include <algorithm>
#include <cmath>

namespace ui
{
void ModulationTracker::update (std::optional<Reading> next, bool reset)
{
    const auto previous = reading;
    const float previousMinimum = minimum, previousMaximum = maximum;

    if (reset)
        count = writeIndex = 0;

    if (! next.has_value())
    {
        count = writeIndex = 0;
        reading.reset();
        if (previous.has_value() && onChange)
            onChange();
        return;
    }

    const float v = next->value;
    reading = v;
    // Each slot is widened to take in the value itself, so the stored bounds always contain the
    // drawn position.
    lows[(size_t) writeIndex] = std::min (v, next->minimum);
    highs[(size_t) writeIndex] = std::max (v, next->maximum);
    writeIndex = (writeIndex + 1) % ringSize;
    count = std::min (count + 1, ringSize);

    minimum = maximum = v;
    // Slots 0..count-1 are exactly the written ones until the ring fills, and all of them
    // afterwards, so writeIndex plays no part in the scan.
    for (int i = 0; i < count; ++i)
    {
        minimum = std::min (minimum, lows[(size_t) i]);
        maximum = std::max (maximum, highs[(size_t) i]);
    }

    // "Not within 0.001" rather than "above 0.001", so a NaN counts as a move.
    auto moved = [] (float a, float b) { return ! (std::abs (a - b) <= 0.001f); };
    if (! previous.has_value() || moved (v, *previous) || moved (minimum, previousMinimum)
        || moved (maximum, previousMaximum))
        if (onChange)
            onChange();
}
} // namespace ui
