#pragma once

#include "state/presets/Config.h"

#include <functional>

namespace qv::matrix { class PinState; }
namespace qv { class JoystickRecorder; }
namespace qv::fx { class ChainOrder; }

namespace strings
{
/** What this instrument's presets carry besides parameter values, and how
    the processor hears that such state changed. */
struct PresetExtras
{
    qv::matrix::PinState& pins;
    qv::JoystickRecorder& recorder;
    qv::fx::ChainOrder& effectOrder;
    /** Tells the host that state outside the parameters changed. */
    std::function<void()> nonParameterStateChanged;
};

/** This instrument's preset configuration: the "Orvo PL-7" folder of
    ".orvo" files with an "OrvoPreset" root at version 1, the eight
    categories, every parameter but the four performance switches
    ("limiter", "live", "mpe", "mpeBendRange"), and the extras. */
qv::presets::Config presetConfig (PresetExtras extras);

/** Whether presets hold the parameter with this id. */
bool presetHoldsParameter (const juce::String& id);
} // namespace strings
