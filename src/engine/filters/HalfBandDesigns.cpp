#include "engine/filters/HalfBandDesigns.h"

#include <juce_dsp/juce_dsp.h>

namespace qv::filters
{
namespace
{
HalfBand::Design makeDesign (float transitionWidth, float stopbandDb)
{
    const auto structure = juce::dsp::FilterDesign<float>::designIIRLowpassHalfBandPolyphaseAllpassMethod (transitionWidth, stopbandDb);
    HalfBand::Design design;
    const auto add = [&design] (float coefficient)
    {
        jassert (design.count < HalfBand::maxCoefficients);
        if (design.count < HalfBand::maxCoefficients)
            design.coefficients[(size_t) design.count++] = coefficient;
    };

    for (int i = 0; i < structure.directPath.size(); ++i)
        add (structure.directPath.getObjectPointer (i)->coefficients[0]);
    design.evenCount = design.count;
    // The delayed path starts with the pure one-sample delay, which the
    // polyphase structure realises by its branch order, not by a section.
    for (int i = 1; i < structure.delayedPath.size(); ++i)
        add (structure.delayedPath.getObjectPointer (i)->coefficients[0]);
    return design;
}
} // namespace

const std::array<HalfBand::Design, 4>& HalfBand::designs()
{
    static const std::array<Design, 4> table { makeDesign (0.06f, -70.0f), makeDesign (0.075f, -60.0f),
                                               makeDesign (0.12f, -62.0f), makeDesign (0.15f, -52.0f) };
    return table;
}
} // namespace qv::filters
