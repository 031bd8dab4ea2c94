#pragma once

#include "JuceIncludes.h"

#include <cstdlib>
#include <string>

#include <stdlib.h>

/*  Points HOME and the XDG folders at a new folder under $TMPDIR for the
    rest of the process, so nothing a fuzz target or the seed writer saves
    reaches the user's own files. The folder is removed when the process
    ends normally. */

namespace fuzzhome
{
inline std::string& folder()
{
    static std::string path;
    return path;
}

inline void removeFolder()
{
    if (! folder().empty())
        juce::File (folder()).deleteRecursively();
}

inline void isolate()
{
    const char* tmp = std::getenv ("TMPDIR");
    std::string pattern = std::string (tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/orvo-fuzz-home-XXXXXX";
    if (::mkdtemp (pattern.data()) == nullptr)
        std::abort();
    folder() = pattern;
    ::setenv ("HOME", pattern.c_str(), 1);
    ::setenv ("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
    ::setenv ("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
    ::setenv ("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
    ::setenv ("XDG_STATE_HOME", (pattern + "/.local/state").c_str(), 1);
    std::atexit (removeFolder);
}
} // namespace fuzzhome
