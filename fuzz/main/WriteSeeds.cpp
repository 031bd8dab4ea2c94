#include "fuzz/Dictionary.h"
#include "fuzz/HostCallSeeds.h"
#include "fuzz/Seeds.h"
#include "fuzz/Targets.h"
#include "fuzz/main/TemporaryHome.h"

#include <cstdio>
#include <set>

/*  Writes the hostile tables' cases and what the instrument writes today as
    seed files for the fuzzer, one folder a format (the targets that read
    one format share it), and a dictionary of each format's names and
    name="value" pairs from the instrument's own documents:
    orvo_fuzz_seeds <folder> makes <folder>/<format>/<case> and
    <folder>/<format>.dict. */

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    const auto root = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    fuzzhome::isolate();
    const juce::ScopedJuceInitialiser_GUI juce;
    int written = 0;
    std::set<juce::String> formats;
    for (const auto& target : qv::fuzz::targets())
    {
        const auto format = qv::fuzz::formatOf (target.name);
        if (! formats.insert (format).second)
            continue;
        const auto folder = root.getChildFile (format);
        if (! folder.createDirectory())
            return 1;
        auto seeds = qv::fuzz::tableSeeds (format);
        const auto own = qv::fuzz::instrumentSeeds (format);
        for (const auto& seed : own)
            seeds.push_back (seed);
        for (const auto& seed : seeds)
        {
            if (! folder.getChildFile (seed.name).replaceWithData (seed.bytes.getData(), seed.bytes.getSize()))
                return 1;
            ++written;
        }
        // A format that is no document (a script of host calls) has words of its own.
        const auto words = format == "vst3_host_calls" ? qv::fuzz::hostCallWords() : juce::String();
        if (! root.getChildFile (format + ".dict").replaceWithText (qv::fuzz::dictionaryOf (own) + words))
            return 1;
    }
    std::printf ("%d seeds from the hostile tables and the instrument, and a dictionary a format, in %s\n", written,
                 root.getFullPathName().toRawUTF8());
    return 0;
}
