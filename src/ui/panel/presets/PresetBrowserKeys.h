#pragma once

#include <juce_core/juce_core.h>

namespace ui::presetbrowser
{
/** The preset browser's category key for user presets whose category is
    none of the configured ones (the "Other" group). */
inline const juce::String otherCategory { "#other" };
} // namespace ui::presetbrowser
