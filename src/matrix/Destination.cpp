/*
 * Computes the value a knob draws for its destination's modulation, and builds destinations whose
 * knobs are attached by copying.
 */
#include "matrix/Destination.h"

namespace qv::matrix
{
double displayedValue (KnobDisplay display, float scale, double v, double m) noexcept
{
    switch (display)
    {
        case KnobDisplay::add:          return v + scale * m;
        case KnobDisplay::octaves:      return v * std::exp2 (scale * m);
        case KnobDisplay::multiply:     return v * m;
        // Example: v 0 and m 0.5 give 20 log10 0.5, about -6.02; for m 0 or below the logarithm is
        // skipped.
        case KnobDisplay::decibels:     return m > 0.0 ? v + std::max (20.0 * std::log10 (m), -200.0) : v - 200.0;
        case KnobDisplay::proportional: return v * (1.0 + scale * m);
    }
    return v;
}

Destination Destination::shownOn (const juce::String& paramID, KnobDisplay display, float scale) const
{
    auto copy = *this;
    copy.knobs.push_back ({ paramID, display, scale });
    return copy;
}
} // namespace qv::matrix
