#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

namespace qv::presets
{
/*  What a listing notes of a file, enough to tell that it was not written
    since: a rescan of a large library then reads again only the files that
    changed. The change time cannot be set back by anyone, and every write
    or rename moves it; the modification time, the size and the file's
    identity are compared as well. A file system keeps these times only to
    a few milliseconds, so a file written just before it was read may change
    again without its stamp changing: such a stamp is not trusted. */
struct FileStamp
{
    bool regular = false; ///< a regular file, links followed
    std::int64_t device = 0, inode = 0, size = 0;
    std::int64_t modifiedNs = 0, changedNs = 0;

    bool operator== (const FileStamp& other) const noexcept;
    bool operator!= (const FileStamp& other) const noexcept { return ! operator== (other); }
};

/** The regular files directly in the folder whose names end in the
    extension (letter case as the file system takes it), links followed:
    as the framework's own search then a check of each file finds them, but
    asking the file system about a file only when its entry does not say
    already that it is a regular file. The framework's search asked three
    times for every file, and a folder of a hundred thousand presets took
    seconds to list. In no particular order. */
std::vector<juce::File> regularFilesIn (const juce::File& folder, const juce::String& extension);

/** The file's stamp now; not regular when it is missing or not a regular file. */
FileStamp stampOf (const juce::File& file);

/** Nanoseconds on the clock file times are kept by. */
std::int64_t nowNs();

/** Whether what was read of a file at readAtNs, its stamp then being this,
    still holds when the file shows the same stamp: the stamp was at least a
    second old when it was read. */
bool settledWhenRead (const FileStamp& stamp, std::int64_t readAtNs) noexcept;
} // namespace qv::presets
