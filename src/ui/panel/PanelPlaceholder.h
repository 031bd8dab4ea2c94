#pragma once

#include "JuceIncludes.h"

/** Holds the place of a part of the panel that is not built yet (a page,
    the preset bar, a display), at its final bounds and with its final
    visibility rules, so the part drops into the frame unchanged. It draws
    nothing and takes no clicks. */
class PanelPlaceholder : public juce::Component
{
public:
    explicit PanelPlaceholder (const juce::String& name) : juce::Component (name) { setInterceptsMouseClicks (false, false); }
};
