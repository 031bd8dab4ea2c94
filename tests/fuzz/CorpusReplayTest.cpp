#include <gtest/gtest.h>

#include "support/BuildPaths.h"
#include "fuzz/InputWatchdog.h"
#include "fuzz/Seeds.h"
#include "fuzz/Targets.h"

#include <algorithm>
#include <functional>
#include <set>

namespace corpus_replay_test
{

/*  The fuzz corpus, replayed once: every committed input (fuzz/corpus/<target>),
    every hostile-table case the target takes and what the instrument writes
    today go through the fuzz target's reader and oracle, in a fixed order,
    with no time spent fuzzing. A broken promise ends the process with a line
    naming it and the input, as a crash or a sanitizer's report does, and an
    input that takes far longer than any should ends the process with a line
    naming it (InputWatchdog.h). Nothing is printed for an input that keeps
    the promises: a failure's own lines come first. */

namespace
{
juce::File corpusFolder()
{
    return juce::File (testsupport::buildPath ("source")).getChildFile ("fuzz/corpus");
}

std::vector<std::string> targetNames()
{
    std::vector<std::string> names;
    for (const auto& target : qv::fuzz::targets())
        names.push_back (target.name);
    return names;
}

std::string nameOfTarget (const ::testing::TestParamInfo<std::string>& target)
{
    return target.param;
}

class CorpusReplay : public ::testing::TestWithParam<std::string>
{
};
} // namespace

TEST_P (CorpusReplay, EveryCommittedInputTableCaseAndOwnDocumentKeepsTheTargetsPromises)
{
    const auto* target = qv::fuzz::find (GetParam());
    ASSERT_NE (target, nullptr);

    auto files = corpusFolder().getChildFile (qv::fuzz::formatOf (target->name)).findChildFiles (juce::File::findFiles, false);
    files.sort();
    EXPECT_FALSE (files.isEmpty()) << "no committed corpus for " << target->name;
    replaywatch::InputWatchdog watchdog (std::string ("corpus replay of ") + target->name);
    for (const auto& file : files)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file.loadFileAsData (bytes)) << file.getFullPathName();
        watchdog.start (file.getFileName().toStdString());
        target->run (static_cast<const std::uint8_t*> (bytes.getData()), bytes.getSize());
    }

    auto seeds = qv::fuzz::tableSeeds (target->name);
    EXPECT_FALSE (seeds.empty()) << "no table cases for " << target->name;
    for (auto& seed : qv::fuzz::instrumentSeeds (target->name))
        seeds.push_back (std::move (seed));
    for (const auto& seed : seeds)
    {
        watchdog.start (seed.name.toStdString());
        target->run (static_cast<const std::uint8_t*> (seed.bytes.getData()), seed.bytes.getSize());
    }
    watchdog.stop();
    if (target->release != nullptr)
        target->release();
}

INSTANTIATE_TEST_SUITE_P (Targets, CorpusReplay, ::testing::ValuesIn (targetNames()), nameOfTarget);

namespace
{
using ThreadIds = std::set<int>;

ThreadIds threadsOfThisProcess()
{
    ThreadIds ids;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        ids.insert (task.getFileName().getIntValue());
    return ids;
}

// A joined thread can still be listed for a while as the kernel finishes
// ending it, longer the busier the machine: the list is read again until it
// is what the test wants, or for far longer than a loaded machine takes.
ThreadIds threadsOnce (const std::function<bool (const ThreadIds&)>& wanted)
{
    auto threads = threadsOfThisProcess();
    for (int tries = 0; ! wanted (threads) && tries < 3000; ++tries)
    {
        juce::Thread::sleep (20);
        threads = threadsOfThisProcess();
    }
    return threads;
}

std::string namesOfThreads()
{
    std::string names;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        names += task.getFileName().toStdString() + " \"" + task.getChildFile ("comm").loadFileAsString().trim().toStdString() + "\" ";
    return names;
}
} // namespace

// The VST3 target keeps its plug-in between inputs, and the wrapper runs a
// message thread (and a timer thread) for a host without a run loop: left
// running while the process ends, they can go on using the plug-in library's
// statics as those are destroyed.
TEST (CorpusReplay, ReleasingTheVst3TargetEndsThePluginsMessageThread)
{
    const auto* target = qv::fuzz::find ("vst3_chunk");
    ASSERT_NE (target, nullptr);
    ASSERT_NE (target->release, nullptr);
    const std::uint8_t nothing[1] {};
    target->run (nothing, 0);
    const auto running = threadsOfThisProcess();
    target->release();
    const auto released = threadsOnce ([&] (const ThreadIds& now) { return now.size() < running.size(); });
    EXPECT_LT (released.size(), running.size()) << "the plug-in's threads outlive its release: " << namesOfThreads();
    target->run (nothing, 0); // loaded again after a release
    target->release();
    const auto onlyThoseLeftBefore = [&] (const ThreadIds& now)
    {
        return std::includes (released.begin(), released.end(), now.begin(), now.end());
    };
    EXPECT_TRUE (onlyThoseLeftBefore (threadsOnce (onlyThoseLeftBefore)))
        << "the threads of the plug-in loaded again outlive its release: " << namesOfThreads();
}

// A folder named after no target's format would never be replayed, nor its
// reproducers once they move from the pending folder into the corpus.
TEST (CorpusFolders, EachFolderNamesATargetsFormat)
{
    const auto isAFormat = [] (const juce::String& name)
    {
        const auto& all = qv::fuzz::targets();
        return std::any_of (all.begin(), all.end(), [&] (const auto& target) { return qv::fuzz::formatOf (target.name) == name; });
    };
    for (const auto* kind : { "corpus", "pending" })
        for (const auto& folder : corpusFolder().getSiblingFile (kind).findChildFiles (juce::File::findDirectories, false))
            EXPECT_TRUE (isAFormat (folder.getFileName())) << folder.getFullPathName();
}

} // namespace corpus_replay_test
