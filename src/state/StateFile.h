#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

/*  A file holding one saved state, as the standalone application's Options
    menu loads and saves it. The file is whatever the user picked, or what
    the settings file remembered as picked last: a pipe there would block
    the read for ever, a device such as /dev/zero would be read until memory
    runs out, and a file of gigabytes would hold the window for seconds. So
    it is read as every file from outside is (state/XmlReading.h): opened
    without waiting, taken only when the opened file is a regular file, and
    read once, never past the largest block the instrument saves
    (stateblock::maxSavedBytes); the processor is handed exactly the bytes
    that were read. A save replaces the file atomically (state/AtomicFile.h):
    never through a pipe, never leaving half a file.

    Message thread (the processor's state functions are called from it). */

namespace qv::statefile
{
/** A processor that says whether it took a state it was handed, which
    setStateInformation cannot: a file that begins as a saved state does but
    whose text the restore refuses (hostile markup, noise) would otherwise
    count as loaded. The instrument's processor is one; any other is taken
    at its word. */
class Restoring
{
public:
    virtual ~Restoring() = default;
    /** Restores from the block as setStateInformation does. Empty when the
        block was taken; otherwise why not, in a few words, and the
        processor is left as it was. */
    virtual juce::String restoreState (const void* data, int sizeInBytes) = 0;
};

/** The file's bytes: false (and whyNot says why, in a few words) when it
    does not exist, is not a regular file, cannot be opened or read, is larger than a saved
    state can be, or does not begin as a saved state does. */
bool read (const juce::File& file, juce::MemoryBlock& bytes, juce::String* whyNot = nullptr);

/** Reads the file as above and hands its bytes to the processor (through
    Restoring when it is one, else setStateInformation). Empty when the
    processor took them; otherwise why not, and the processor is left as it
    was. */
juce::String load (const juce::File& file, juce::AudioProcessor& processor);

/** Writes the processor's state in the file's place. Empty when it did;
    otherwise why not, and whatever was there is left as it was. */
juce::String save (juce::AudioProcessor& processor, const juce::File& file);

/** What the Options menu does with the file the player picked: saves the
    state to it or loads it. When that worked, `remember` is called (the
    application keeps the file as the last one picked); otherwise `tell` is
    given an alert's title and message saying why, and nothing is kept. */
void usePicked (const juce::File& file, bool saving, juce::AudioProcessor& processor,
                const std::function<void()>& remember,
                const std::function<void (const juce::String& title, const juce::String& message)>& tell);
} // namespace qv::statefile
