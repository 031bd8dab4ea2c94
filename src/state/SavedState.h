#pragma once

#include "JuceForward.h"
#include "engine/global/JoystickRecorder.h"
#include "matrix/PinState.h"
#include "state/ForeignContent.h"

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>
#include <functional>

/*  The whole instrument as one block of bytes: what a host keeps with its
    project and the standalone app keeps in its settings and state files.

    The block holds the parameter tree's state as XML. Each "PARAM" child
    carries the parameter's real value ("value", the exact number the engine
    reads) and its 0..1 value ("host"); the pin sets, the recorded gesture,
    the effect order, the project seed and the editor's view fields are added
    to a copy when saving. What the instrument does not know (a newer
    version's attributes and elements) is saved back as it came, each
    unknown element on one line, while the saved text stays within 2 MB and
    within every limit of the reader (its different names, its nesting: the
    text is walked as a restore walks it), and is left out beyond that with
    one line on standard error, so a save always reads back. Restoring checks each parameter's two values
    against each other, writes the real value back bit for bit, and says on
    standard error, one line per problem, whatever it could not take. Damaged
    input is clamped or skipped; a number is taken from its true size
    (params/NumberText.h), so one past the double's range is a value the
    parameter cannot hold, above or below; the complaints about one block's
    values stop after a few lines with a count of the rest; nothing in a
    block can stop a restore half way, and a block that is not a state of ours changes nothing at all.
    What is unknown stays beside the parameter tree (state/ForeignContent.h);
    each owner's element (pins, gesture, mappings) is read as far as its
    owner reads it, a list longer than the owner can hold to that length,
    with one line.

    The parameter tree's lock is held only while the state is copied (save)
    and swapped (restore); the owners below hand values to the audio thread
    through their own atomics. */

namespace qv::savedstate
{
/** Everything a saved state is made of, as the instrument's owners hold it. */
struct Owners
{
    Owners (juce::AudioProcessorValueTreeState& parametersToUse, matrix::PinState& pinsToUse,
            JoystickRecorder& recorderToUse, ForeignContent& foreignToUse, std::atomic<std::uint32_t>& seed,
            std::atomic<std::uint32_t>& seedChanges)
        : parameters (parametersToUse), pins (pinsToUse), recorder (recorderToUse), foreign (foreignToUse),
          projectSeed (seed), projectSeedChanges (seedChanges)
    {
    }

    juce::AudioProcessorValueTreeState& parameters;
    matrix::PinState& pins;
    JoystickRecorder& recorder;
    /** What the last restored state held that this version does not know,
        kept beside the parameter tree and saved back. */
    ForeignContent& foreign;

    /** Writes the editor's view fields as properties of the saved root, and
        reads them back from a restored one once it is live (the owner holds
        their keys, defaults and limits). Either may be null. */
    std::function<void (juce::ValueTree& savedRoot)> saveView;
    std::function<void (const juce::ValueTree& restoredRoot)> restoreView;

    /** The project seed, and a counter bumped after every new seed so the
        audio thread copies it into the voices' noise seed at its next block. */
    std::atomic<std::uint32_t>& projectSeed;
    std::atomic<std::uint32_t>& projectSeedChanges;

    /** The effect order string, and reading one back (an invalid string
        leaves the order as it is). */
    std::function<juce::String()> effectOrder;
    std::function<void (const juce::String&)> setEffectOrder;

    /** The one lock around the parameter tree's state: held here around the
        state copy, the state swap and the mappings restore, by MIDI learn
        while it rewrites its child of the state, and by the preset manager
        while it writes "presetName", from whichever thread each runs on.
        May be null. */
    juce::CriticalSection* mappingsLock = nullptr;

    /** Replaces the MIDI mappings with the saved "MIDI_MAPPINGS" tree, or
        keeps the current ones for an invalid tree; either way the controller
        table and the state's own "MIDI_MAPPINGS" child are rebuilt (the
        mappings file is not written). Runs under mappingsLock. */
    std::function<void (const juce::ValueTree& savedMappings)> restoreMappings;

    /** The ids whose saved values failed a check, in order of first failure. */
    std::function<void (const juce::StringArray& failedIds)> setProblemIds;

    /** Makes the named preset current (void: the name stays as it is). */
    std::function<void (const juce::var& presetName)> restoreCurrentPreset;
};

/** One parameter value as a block holds it. */
struct SavedValue
{
    juce::String id;
    float real = 0.0f;
    float host = 0.0f;
    bool hasHost = false;
};

/** Says one line on standard error about what a restore could not take. */
void report (const juce::String& line);

/** Fills the block with the whole state, replacing its contents. */
void save (const Owners& owners, juce::MemoryBlock& destination);

/** Restores the state from a block; a block that is not a state of ours
    changes nothing. Empty when the block was taken; otherwise why not, in a
    few words ("it is not a saved state"), for a player who picked the file
    it came from. */
juce::String restore (const Owners& owners, const void* data, int sizeInBytes);
} // namespace qv::savedstate
