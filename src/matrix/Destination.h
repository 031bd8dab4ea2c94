#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace qv::matrix
{
/** How a destination combines the routes that reach it. */
enum class Apply : std::int32_t
{
    add = 0,   ///< base 0; each route adds depth x source
    time = 1,  ///< as add; the consumer scales its time by 2^(4 x value)
    level = 2  ///< base 1; each route multiplies by a gain factor
};

/** How a knob draws a destination's modulation m over its own value v. */
enum class KnobDisplay : std::int32_t
{
    add = 1,          ///< v + scale x m
    octaves = 2,      ///< v x 2^(scale x m)
    multiply = 3,     ///< v x m
    decibels = 4,     ///< v + 20 log10 m (at least -200), v - 200 for m <= 0
    proportional = 5  ///< v x (1 + scale x m)
};

/** The value a knob shows for its real value v under modulation m, before
    the editor clamps it to the knob's range. Unknown kinds show v. */
double displayedValue (KnobDisplay display, float scale, double v, double m) noexcept;

/** One knob that draws a destination's modulation. */
struct KnobShown
{
    juce::String paramID;
    KnobDisplay display = KnobDisplay::add;
    float scale = 1.0f;
};

/** One column of the matrix. Saved pins name it by `id`; the engine combines
    its routes by `apply`; the editor shows it on `page` under `group` and
    draws its modulation on `knobs`. */
struct Destination
{
    juce::String id;
    juce::String name;
    juce::String shortName;
    juce::String group;
    std::int32_t page = 0;
    Apply apply = Apply::add;
    std::vector<KnobShown> knobs;

    /** A copy of this destination with one more knob appended. */
    Destination shownOn (const juce::String& paramID, KnobDisplay display, float scale) const;
};
} // namespace qv::matrix
