#pragma once

#include "JuceIncludes.h"

namespace qv::presets
{
/** The preset list (factory first, then user files) and the current preset. */
class Manager
{
public:
    int getNumPresets() const { return 0; }
    int getCurrentIndex() const { return -1; }
    juce::String getPresetName (int) const { return {}; }
    bool loadPreset (int) { return false; }
};
} // namespace qv::presets
