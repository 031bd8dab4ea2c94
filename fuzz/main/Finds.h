#pragma once

#include "JuceIncludes.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <map>
#include <string>
#include <unistd.h>

/*  What a fuzzer process met that did not stop it, by kind (a broken
    promise, a place in the framework where an assertion failed), kept in a
    folder that fuzz/run.sh reads for its summary:
    - <key>: the first input that met it, and <key>.txt: when, and what it
      is, on its first line (tab between); written once, by whichever
      process meets it first, so a find is kept once however often it recurs;
    - tally-<process id>: each key with how often this process met it, one
      "<key><TAB><count>" line each, rewritten at most once a second and
      when the process ends normally.
    Nothing here grows with the inputs: a key is added once. */

namespace fuzzfinds
{
class Finds
{
public:
    /** Keeps nothing when the folder is empty (a target run by hand). */
    explicit Finds (const char* folderPath) : folder (folderPath != nullptr ? folderPath : "") {}

    bool keeping() const noexcept { return ! folder.empty(); }

    /** Counts one meeting; the first one anywhere keeps the input. True when
        this process had not met the key before. */
    bool meet (const std::string& key, const std::string& what, const std::uint8_t* data, std::size_t size)
    {
        if (! keeping())
            return false;
        auto [count, isNew] = counts.emplace (key, 0);
        ++count->second;
        dirty = true;
        if (isNew)
            keepOnce (key, what, data, size);
        writeTallyIfDue (isNew);
        return isNew;
    }

    /** The counts, now. */
    void writeTally()
    {
        if (! keeping() || ! dirty)
            return;
        const auto path = folder + "/tally-" + std::to_string (::getpid());
        if (auto* out = std::fopen ((path + ".new").c_str(), "w"))
        {
            for (const auto& [key, count] : counts)
                std::fprintf (out, "%s\t%d\n", key.c_str(), count);
            std::fclose (out);
            std::rename ((path + ".new").c_str(), path.c_str());
        }
        dirty = false;
        lastWrite = std::chrono::steady_clock::now();
    }

private:
    void keepOnce (const std::string& key, const std::string& what, const std::uint8_t* data, std::size_t size)
    {
        const auto path = folder + "/" + key;
        if (::access (path.c_str(), F_OK) == 0)
            return;
        if (auto* out = std::fopen (path.c_str(), "wb"))
        {
            std::fwrite (data, 1, size, out);
            std::fclose (out);
        }
        if (auto* out = std::fopen ((path + ".txt").c_str(), "w"))
        {
            std::fprintf (out, "%lld\t%s\n", (long long) std::time (nullptr), what.c_str());
            std::fclose (out);
        }
    }

public:
    /** Writes the counts when they changed more than a second ago (or now). */
    void writeTallyIfDue (bool now = false)
    {
        if (now || std::chrono::steady_clock::now() - lastWrite > std::chrono::seconds (1))
            writeTally();
    }

private:
    std::string folder;
    std::map<std::string, int> counts;
    bool dirty = false;
    std::chrono::steady_clock::time_point lastWrite {};
};

/** A short stable name for a text: "<prefix>-<8 hex digits>". */
inline std::string keyOf (const char* prefix, const std::string& text)
{
    std::uint32_t h = 0x811C9DC5u;
    for (const char c : text)
        h = (h ^ (std::uint32_t) (unsigned char) c) * 16777619u;
    char hex[9];
    std::snprintf (hex, sizeof (hex), "%08x", h);
    return std::string (prefix) + "-" + hex;
}
} // namespace fuzzfinds
