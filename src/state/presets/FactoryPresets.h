#pragma once

#include "state/presets/Preset.h"

#include <vector>

namespace strings
{
/** The instrument's 28 factory presets, in the order the preset list shows
    them. Made once, on first use, and never changed. */
const std::vector<qv::presets::Preset>& factoryPresets();
} // namespace strings
