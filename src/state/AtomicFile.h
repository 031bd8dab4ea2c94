#pragma once

#include <juce_core/juce_core.h>

/*  Replacing a file's bytes so that no reader ever meets half of them: the
    bytes go to a sibling file first, which is renamed over the file only
    once it is all written and flushed, keeping the file's permissions. A
    write that fails leaves the file as it was and no sibling behind. A file
    that is a link is written through to its target, so the link stays one
    (users keep their files in version-controlled folders and link to them).
    Only a regular file, or a new one, is replaced: a pipe, a device or a
    folder in the file's place is refused, never opened (opening a pipe
    waits for a reader for ever).

    Any thread; two writers of one file at once are not supported. */

namespace qv::atomicfile
{
/** Writes `bytes` in the file's place as above. Empty when it worked,
    otherwise why not, in a few words ("it is not a regular file"). */
juce::String replace (const juce::File& file, const juce::MemoryBlock& bytes);

/** The file a file's bytes live in: a link's final target, or the file
    itself (also for a link to nothing). */
juce::File linkTarget (const juce::File& file);
} // namespace qv::atomicfile
