#pragma once

#include "JuceIncludes.h"

#include <functional>

namespace ui
{
/** The panel an editor shell shows: any component of a fixed design size,
    plus the one callback its theme button calls. */
class InstrumentPanel : public juce::Component
{
public:
    /** Filled by the shell; cycles the theme (deferred, so the button that
        calls it is not destroyed inside its own click). */
    std::function<void()> cycleTheme;
};
} // namespace ui
