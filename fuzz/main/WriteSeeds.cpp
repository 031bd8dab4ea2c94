#include "fuzz/Seeds.h"
#include "fuzz/Targets.h"
#include "fuzz/main/TemporaryHome.h"

#include <cstdio>

/*  Writes the hostile tables' cases and what the instrument writes today as
    seed files for the fuzzer, one folder a target: orvo_fuzz_seeds <folder>
    makes <folder>/<target>/<case>. */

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
    for (const auto& target : qv::fuzz::targets())
    {
        const auto folder = root.getChildFile (target.name);
        if (! folder.createDirectory())
            return 1;
        auto seeds = qv::fuzz::tableSeeds (target.name);
        for (auto& seed : qv::fuzz::instrumentSeeds (target.name))
            seeds.push_back (std::move (seed));
        for (const auto& seed : seeds)
        {
            if (! folder.getChildFile (seed.name).replaceWithData (seed.bytes.getData(), seed.bytes.getSize()))
                return 1;
            ++written;
        }
    }
    std::printf ("%d seeds from the hostile tables and the instrument in %s\n", written, root.getFullPathName().toRawUTF8());
    return 0;
}
