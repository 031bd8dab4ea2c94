/*
 * Helpers shared by the saved-state tests. saveOf and restore wrap getStateInformation and
 * setStateInformation, textOf takes a block apart, and blockOf builds one around any text. The
 * remaining helpers build inputs (gestures, MIDI mapping trees) or compare results (parameter bit
 * patterns, finiteness, rendered audio). The comparisons use raw bits or memcmp, so they demand
 * exact equality rather than closeness.
 */
#pragma once

#include "JuceIncludes.h"
#include "engine/global/JoystickMotionTree.h"
#include "plugin/OrvoProcessor.h"
#include "state/StateBlock.h"

#include <cmath>
#include <cstring>

namespace staterig
{
inline juce::MemoryBlock saveOf (juce::AudioProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restore (juce::AudioProcessor& processor, const juce::MemoryBlock& block)
{
    // The size is narrowed to int because setStateInformation takes an int.
    processor.setStateInformation (block.getData(), (int) block.getSize());
}

/** The XML text of a saved block (what follows the eight header bytes). */
inline juce::String textOf (const juce::MemoryBlock& block)
{
    // A block of nine bytes or fewer holds no text: eight header bytes plus the trailing zero. For
    // a 20-byte block the text is the 11 bytes from offset 8, with the final zero left out.
    if (block.getSize() <= 9)
        return {};
    return juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
}

/** A block laid out as the instrument writes it, around any text. */
inline juce::MemoryBlock blockOf (const juce::String& text, std::uint32_t magic = 0x21324356)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    // Writes a four-byte magic, a four-byte count of UTF-8 bytes (both little-endian, as
    // MemoryOutputStream writes ints), the text and one zero byte, so the block is 9 bytes longer
    // than the text: "ab" gives 11 bytes with a count of 2. The count is in bytes, not characters,
    // so non-ASCII text is measured correctly.
    out.writeInt ((int) magic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    out.flush();
    return block;
}

/** A block laid out as the instrument writes it, around any bytes. */
inline juce::MemoryBlock blockOf (const juce::MemoryBlock& text)
{
    juce::MemoryBlock block;
    // The layout comes from qv::stateblock::write, the same writer the block format is built on.
    qv::stateblock::write (text.getData(), text.getSize(), block);
    return block;
}

inline std::uint32_t bitsOf (float value)
{
    // Copying the bytes reads the float's exact pattern, so -0.0 and 0.0 differ and a NaN matches
    // only the same NaN bits.
    std::uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

/** Every parameter's raw value and 0..1 value, as bit patterns. */
inline std::vector<std::uint32_t> parameterBits (OrvoProcessor& processor)
{
    // Holds two entries per ranged parameter, the raw value and then the 0..1 value, in
    // getParameters order. Non-ranged parameters are skipped. Two vectors are equal only when
    // every ranged parameter matches in both patterns.
    std::vector<std::uint32_t> bits;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            bits.push_back (bitsOf (processor.parameters.getRawParameterValue (ranged->paramID)->load()));
            bits.push_back (bitsOf (ranged->getValue()));
        }
    return bits;
}

inline bool everyParameterFinite (OrvoProcessor& processor)
{
    // Returns false at the first ranged parameter whose raw or 0..1 value is NaN or infinite.
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! std::isfinite (processor.parameters.getRawParameterValue (ranged->paramID)->load())
                || ! std::isfinite (ranged->getValue()))
                return false;
    return true;
}

/** A gesture of n points on the 5 ms grid, as the recorder saves one. */
inline juce::ValueTree gestureTree (int n, bool playing = true)
{
    // Point i carries i*0.005, sin(0.1 i) and 0.5 cos(0.07 i), so for n = 40 the last point's
    // first value is 0.195.
    std::vector<qv::joystickmotion::Point> points;
    for (int i = 0; i < n; ++i)
        points.push_back ({ (float) i * 0.005f, std::sin ((float) i * 0.1f), std::cos ((float) i * 0.07f) * 0.5f });
    qv::joystickmotion::Description description;
    // n * 0.005 is rounded to float and widened back, so the length is a float-representable
    // value: for n = 40 it is the float nearest 0.2, not the double 0.2.
    description.length = (double) (float) (n * 0.005);
    description.beats = 1.0;
    description.bpm = 120.0;
    description.playing = playing;
    // The tree takes the recorder's own treeType, the type the tests hand to fromValueTree.
    juce::ValueTree tree (qv::JoystickRecorder::treeType);
    qv::joystickmotion::write (tree, description, points.data(), n);
    return tree;
}

/** A "MIDI_MAPPINGS" tree of (channel, controller, parameter id) entries. */
inline juce::ValueTree mappingsTree (std::initializer_list<std::tuple<int, int, const char*>> entries)
{
    juce::ValueTree tree ("MIDI_MAPPINGS");
    // Each entry becomes one MAPPING child with channel, cc and param properties, in list order,
    // with no undo manager.
    for (const auto& [channel, cc, param] : entries)
    {
        juce::ValueTree mapping ("MAPPING");
        mapping.setProperty ("channel", channel, nullptr);
        mapping.setProperty ("cc", cc, nullptr);
        mapping.setProperty ("param", param, nullptr);
        tree.appendChild (mapping, nullptr);
    }
    return tree;
}

/** Plays one note for a few blocks and returns the output. */
inline juce::AudioBuffer<float> renderNote (OrvoProcessor& processor, int note = 60, int blocks = 8)
{
    constexpr int blockSize = 256;
    // Prepares at 48 kHz with 256-sample blocks on every call, so rendering twice on one processor
    // prepares it twice.
    processor.prepareToPlay (48000.0, blockSize);
    juce::AudioBuffer<float> out (2, blockSize * blocks);
    out.clear();
    for (int b = 0; b < blocks; ++b)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        buffer.clear();
        juce::MidiBuffer midi;
        // Only the first block carries a note-on, at sample 0 on channel 1 with full velocity;
        // later blocks let it ring. The output is 256 × blocks samples long, 2048 for the default
        // of 8.
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * blockSize, buffer, c, 0, blockSize);
    }
    return out;
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    // Any NaN or infinite sample in any channel makes the whole buffer fail.
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

inline bool sameAudio (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // Sample counts must match, then each of a's channels must equal b's byte for byte; one
    // differing bit counts as different audio.
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace staterig
