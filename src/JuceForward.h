#pragma once

// JUCE types that our headers name only by reference or pointer. A header
// that declares a function taking the parameter tree needs no more of JUCE
// than this; the source file that uses the type includes its module.

namespace juce
{
class AudioProcessorValueTreeState;
class MidiBuffer;
class RangedAudioParameter;
class ValueTree;
template <typename Type>
class AudioBuffer;
} // namespace juce
