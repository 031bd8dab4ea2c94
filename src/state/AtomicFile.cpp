/*
 * On POSIX systems, the new bytes go into a hidden sibling opened exclusively, which is flushed,
 * closed and then renamed over the target after links are resolved; on Windows, the framework's
 * replaceWithData writes the target directly.
 */
#include "state/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace qv::atomicfile
{
juce::File linkTarget (const juce::File& file)
{
#if JUCE_WINDOWS
    return file;
#else
    if (! file.isSymbolicLink())
        return file;
    // Given null, realpath allocates its result, hence the free below; if it fails, as for a
    // dangling link, the link itself is returned.
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return file;
    const juce::File target (juce::String::fromUTF8 (resolved));
    std::free (resolved);
    return target;
#endif
}

juce::String replace (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto target = linkTarget (file);
#if JUCE_WINDOWS
    if (target.exists() && ! target.existsAsFile())
        return "it is not a regular file";
    return target.replaceWithData (bytes.getData(), bytes.getSize()) ? juce::String() : "it could not be written";
#else
    struct stat info {};
    const bool existed = ::stat (target.getFullPathName().toRawUTF8(), &info) == 0;
    if (existed && ! S_ISREG (info.st_mode))
        return "it is not a regular file";

    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".new");
    const auto path = temporary.getFullPathName();
    ::unlink (path.toRawUTF8());
    // A new file gets what the user's umask gives any new file.
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        return "its folder cannot be written";
    // The replaced file's permission bits are copied onto the sibling; a failure here is ignored.
    if (existed)
        (void) ::fchmod (fd, info.st_mode & 07777);
    bool written = true;
    for (size_t done = 0; written && done < bytes.getSize();)
    {
        const auto n = ::write (fd, static_cast<const char*> (bytes.getData()) + done, bytes.getSize() - done);
        // An interrupted write is retried, and a short write continues from where it stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            written = false;
        else
            done += (size_t) n;
    }
    // fsync and close run even after a failed write, so the descriptor is always closed; any
    // failure among them skips the rename and removes the sibling.
    written = ::fsync (fd) == 0 && written;
    written = ::close (fd) == 0 && written;
    if (written && std::rename (path.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return {};
    ::unlink (path.toRawUTF8());
    return "it could not be written";
#endif
}
} // namespace qv::atomicfile
