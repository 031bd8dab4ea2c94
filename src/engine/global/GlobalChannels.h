#pragma once

/** The channels of the global source buffer: the modulation sources shared
    by all notes, rendered once per sub-block before any voice. */
namespace globalchannel
{
constexpr int externalInput = 0;
constexpr int firstFollower = 1;
constexpr int joystickX = 4;
constexpr int joystickY = 5;
constexpr int modWheel = 6;
constexpr int firstMacro = 7;
constexpr int oddHarmonicGain = 11;
constexpr int evenHarmonicGain = 12;
constexpr int count = 13;
/** Channels below this are matrix rows; the harmonic gains are not. */
constexpr int routedCount = 11;
} // namespace globalchannel
