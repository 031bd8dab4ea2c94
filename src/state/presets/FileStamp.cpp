/*
 * Lists the regular preset files in a folder, records a stamp for each file (identity, size and
 * nanosecond times) and decides whether a cached read can still be trusted. stampOf is taken next
 * to a read time from nowNs, and settledWhenRead later checks that pair. On Windows, device and
 * inode stay zero, and the change time copies the modification time at millisecond precision.
 */
#include "state/presets/FileStamp.h"

#include "state/XmlReading.h"

#if ! JUCE_WINDOWS
#include <dirent.h>
#include <sys/stat.h>
#include <time.h>
#endif

#include <cstring>

namespace qv::presets
{
namespace
{
#if ! JUCE_WINDOWS
std::int64_t nanoseconds (const timespec& t) noexcept
{
    // A signed 64-bit nanosecond count spans about 292 years on each side of the clock's zero.
    return (std::int64_t) t.tv_sec * 1'000'000'000 + (std::int64_t) t.tv_nsec;
}
#endif
} // namespace

bool FileStamp::operator== (const FileStamp& other) const noexcept
{
    // Every field must match, so two stamps of missing files, with all fields zero, compare equal.
    return regular == other.regular && device == other.device && inode == other.inode && size == other.size
           && modifiedNs == other.modifiedNs && changedNs == other.changedNs;
}

std::vector<juce::File> regularFilesIn (const juce::File& folder, const juce::String& extension)
{
    std::vector<juce::File> files;
#if JUCE_WINDOWS
    if (folder.isDirectory())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + extension))
            if (xmlreading::isRegularFile (file))
                files.push_back (file);
#else
    const auto path = folder.getFullPathName();
    auto* directory = ::opendir (path.toRawUTF8());
    // A folder that is missing or cannot be opened yields an empty list, not an error.
    if (directory == nullptr)
        return files;
    // The suffix test follows the file system's case rule, so ".ORVO" matches only where case is
    // ignored.
    const auto caseMatters = juce::File::areFileNamesCaseSensitive();
    while (const auto* entry = ::readdir (directory))
    {
        const auto bytes = std::strlen (entry->d_name);
        const auto name = juce::String::fromUTF8 (entry->d_name, (int) bytes);
        if (! (caseMatters ? name.endsWith (extension) : name.endsWithIgnoreCase (extension)))
            continue;
        const juce::File file (path + juce::File::getSeparatorString() + name);
        // An entry that says it is a regular file by a name the text holds
        // exactly is one; a link, an entry of unknown kind, or a name that
        // is not UTF-8 is asked about by the path the text holds.
        const auto plain = entry->d_type == DT_REG && juce::CharPointer_UTF8::isValidString (entry->d_name, (int) bytes);
        // DT_REG is counted here as well, so a regular entry with a name that is not valid UTF-8
        // still gets a stat call; directories, pipes and sockets are dropped without one.
        const auto unsure = entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN || entry->d_type == DT_REG;
        if (plain || (unsure && xmlreading::isRegularFile (file)))
            files.push_back (file);
    }
    ::closedir (directory);
#endif
    return files;
}

FileStamp stampOf (const juce::File& file)
{
    FileStamp stamp;
#if JUCE_WINDOWS
    stamp.regular = file.existsAsFile();
    if (stamp.regular)
    {
        stamp.size = file.getSize();
        // Milliseconds are scaled to match the POSIX nanosecond times: 1500 ms becomes
        // 1'500'000'000 ns.
        stamp.modifiedNs = file.getLastModificationTime().toMilliseconds() * 1'000'000;
        stamp.changedNs = stamp.modifiedNs;
    }
#else
    struct stat info {};
    // stat follows links; a failed call or a type other than regular returns the default stamp,
    // whose regular flag is false.
    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISREG (info.st_mode))
        return stamp;
    stamp.regular = true;
    stamp.device = (std::int64_t) info.st_dev;
    stamp.inode = (std::int64_t) info.st_ino;
    stamp.size = (std::int64_t) info.st_size;
   #if JUCE_MAC
    // macOS names these fields st_mtimespec and st_ctimespec; other POSIX systems use st_mtim and
    // st_ctim.
    stamp.modifiedNs = nanoseconds (info.st_mtimespec);
    stamp.changedNs = nanoseconds (info.st_ctimespec);
   #else
    stamp.modifiedNs = nanoseconds (info.st_mtim);
    stamp.changedNs = nanoseconds (info.st_ctim);
   #endif
#endif
    return stamp;
}

std::int64_t nowNs()
{
#if JUCE_WINDOWS
    return juce::Time::currentTimeMillis() * 1'000'000;
#else
    // CLOCK_REALTIME is the wall clock that file times are recorded against, so the two can be
    // compared.
    timespec t {};
    ::clock_gettime (CLOCK_REALTIME, &t);
    return nanoseconds (t);
#endif
}

bool settledWhenRead (const FileStamp& stamp, std::int64_t readAtNs) noexcept
{
    constexpr std::int64_t second = 1'000'000'000;
    // Both times must lie strictly more than a second before the read. With a read at 10.0 s, a
    // change at 9.2 s is not settled, since 9.2 is not below 9.0. A change at 8.5 s is settled. A
    // stamp that is not regular is never settled.
    return stamp.regular && stamp.changedNs < readAtNs - second && stamp.modifiedNs < readAtNs - second;
}
} // namespace qv::presets
