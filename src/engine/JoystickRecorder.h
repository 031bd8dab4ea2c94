#pragma once

#include "JuceIncludes.h"

namespace qv
{
/** A recorded joystick gesture played back as a free or tempo-synced loop. */
class JoystickRecorder
{
};
} // namespace qv
