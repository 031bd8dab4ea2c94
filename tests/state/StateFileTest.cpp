/*
 * Exercises qv::statefile's save, read, load and usePicked against real files in a folder that the
 * fixture empties and creates again around each test. One state saved by one processor must load
 * whole into another. Files that are not regular, too large, missing, or not saved states must be
 * refused with a fixed reason and leave every part of the sound unchanged. Each of these loads
 * runs under a watchdog bound. Saves must replace only regular files, write through a link to one,
 * keep the link a link, and leave the old file intact when the write is cut short.
 */
#include <gtest/gtest.h>

#include "state/HostileDocuments.h"
#include "state/SavedStateRig.h"
#include "state/StateFile.h"
#include "support/WithinBound.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>

namespace state_file_test
{

/*  The state files of the standalone application's Options menu: whatever
    the user picks (or the settings file remembers as picked last) is loaded
    or saved over. A pipe there once froze the window for ever, /dev/zero
    ran the process out of memory, a file of a gigabyte held the window for
    seconds, and a save that failed half way left half a file where the old
    one was. Each load and save runs under a watchdog. */

namespace
{
using namespace std::chrono_literals;
using namespace staterig;

// Upper limit for each watched load or save, so a call that blocks fails its test after twenty
// seconds instead of hanging the run.
constexpr auto bound = 20s;

juce::File folder()
{
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("State files");
}

class StateFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Anything left by an earlier run is removed first, so pipes, links or files from it
        // cannot change what a test sees; the directory must be created or the test stops.
        folder().deleteRecursively();
        ASSERT_TRUE (folder().createDirectory().wasOk());
    }
    // Removes every file, pipe, link and folder the test made, so nothing carries over to the next
    // test.
    void TearDown() override { folder().deleteRecursively(); }
};

/** A sound away from the defaults in each part of the state. */
void changeSound (OrvoProcessor& processor)
{
    // One change in each of three parts (a parameter, a 50-point gesture, the lower tab), so the
    // tests can see whether a refused load touched any of them.
    processor.parameters.getParameter ("level")->setValueNotifyingHost (0.3f);
    processor.recorder.fromValueTree (gestureTree (50));
    processor.view.lowerTab = 3;
}

bool isKind (const juce::File& file, mode_t kind)
{
    struct stat info {};
    // lstat reports a symbolic link itself rather than its target, which is how the save test sees
    // that a link to /dev/null is still a link; a missing file gives false.
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && (info.st_mode & S_IFMT) == kind;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    // The result is not checked: a missing or unreadable file gives an empty block, which then
    // fails the comparison.
    file.loadFileAsData (bytes);
    return bytes;
}

/** The names in the folder, to see that no temporary was left behind. */
juce::StringArray namesIn (const juce::File& where)
{
    juce::StringArray names;
    for (const auto& entry : juce::RangedDirectoryIterator (where, false, "*", juce::File::findFilesAndDirectories))
        names.add (entry.getFile().getFileName());
    // Sorting ignores case, which is why "elsewhere" comes before "Folder.state" in the lists the
    // tests expect.
    names.sort (true);
    return names;
}
} // namespace

TEST_F (StateFiles, ASavedStateLoadsBackWholeIntoAnotherInstance)
{
    OrvoProcessor saved, loaded;
    changeSound (saved);
    const auto file = folder().getChildFile ("My sound.state");
    // An empty string is success; otherwise save returns the reason it wrote nothing.
    EXPECT_EQ (qv::statefile::save (saved, file), "");
    // The file holds exactly the bytes the processor's own save produces, with nothing added.
    EXPECT_TRUE (bytesOf (file) == saveOf (saved));

    EXPECT_EQ (qv::statefile::load (file, loaded), "");
    EXPECT_EQ (parameterBits (loaded), parameterBits (saved));
    EXPECT_EQ (loaded.view.lowerTab.load(), 3);
    EXPECT_EQ (loaded.recorder.pointCount.load(), 50);
    // Saving the loaded processor again gives the same bytes, so nothing was lost on the way
    // through the file.
    EXPECT_TRUE (saveOf (loaded) == saveOf (saved));
}

TEST_F (StateFiles, AFileIsReadUpToTheLargestStateTheInstrumentSavesAndNoFurther)
{
    // A block of exactly the largest size a save writes, then one byte more.
    juce::MemoryBlock text (qv::stateblock::maxSavedTextBytes, true);
    // blockOf wraps the zeroed text, and the assert pins that the wrapped block is exactly
    // maxSavedBytes, the largest a save can write.
    auto block = blockOf (text);
    ASSERT_EQ (block.getSize(), qv::stateblock::maxSavedBytes);
    const auto file = folder().getChildFile ("Largest.state");
    ASSERT_TRUE (file.replaceWithData (block.getData(), block.getSize()));

    juce::MemoryBlock bytes;
    juce::String whyNot;
    EXPECT_TRUE (qv::statefile::read (file, bytes, &whyNot)) << whyNot;
    EXPECT_TRUE (bytes == block);

    // One byte past the largest saved state must be refused on size alone.
    ASSERT_TRUE (file.appendData ("x", 1));
    EXPECT_FALSE (qv::statefile::read (file, bytes, &whyNot));
    EXPECT_EQ (whyNot, "it is larger than a saved state can be");
    // On refusal the output block is emptied, even though it held the previous read's bytes.
    EXPECT_EQ (bytes.getSize(), 0u);
}

TEST_F (StateFiles, WhatIsNotASavedStateIsRefusedAtOnceAndChangesNothing)
{
    OrvoProcessor processor;
    changeSound (processor);
    // Parameter bits taken after the change; every case must leave them as they are.
    const auto bits = parameterBits (processor);

    struct Case
    {
        const char* what;
        std::function<juce::File()> make;
        const char* reason;
    };
    // Each case makes its file when run and names the reason the load must give. A pipe and
    // /dev/zero would never finish being read, and a folder cannot be read at all, so the test
    // expects them to be refused as not regular files.
    const Case cases[] = {
        { "a pipe no one writes", [] {
              const auto f = folder().getChildFile ("Pipe.state");
              ::mkfifo (f.getFullPathName().toRawUTF8(), 0600);
              return f;
          },
          "it is not a regular file" },
        { "/dev/zero", [] { return juce::File ("/dev/zero"); }, "it is not a regular file" },
        { "a link to /dev/zero", [] {
              const auto f = folder().getChildFile ("Zero.state");
              // A link to /dev/zero must be judged by its target, so it is refused as not a
              // regular file too.
              juce::File ("/dev/zero").createSymbolicLink (f, true);
              return f;
          },
          "it is not a regular file" },
        { "a folder", [] {
              const auto f = folder().getChildFile ("Folder.state");
              f.createDirectory();
              return f;
          },
          "it is not a regular file" },
        { "a sparse file of 1 GB", [] {
              const auto f = folder().getChildFile ("Huge.state");
              const auto block = blockOf (juce::String ("<OrvoPL7/>"));
              f.replaceWithData (block.getData(), block.getSize());
              ::truncate (f.getFullPathName().toRawUTF8(), 1 << 30);
              return f;
          },
          "it is larger than a saved state can be" },
        { "a file that is not there", [] { return folder().getChildFile ("Gone.state"); }, "it does not exist" },
        { "a text file", [] {
              const auto f = folder().getChildFile ("Notes.txt");
              // Plain text written as it stands, without the wrapping blockOf adds, so the load
              // gives "it is not a saved state".
              f.replaceWithText ("<OrvoPL7 stateVersion=\"1\"/>");
              return f;
          },
          "it is not a saved state" },
    };
    for (const auto& c : cases)
    {
        const auto file = c.make();
        juce::String whyNot;
        // Each load runs under the bound, so a read that blocks fails with the case's name instead
        // of stopping the run.
        testsupport::withinBound (c.what, bound, [&] { whyNot = qv::statefile::load (file, processor); });
        EXPECT_EQ (whyNot, c.reason) << c.what;
        EXPECT_EQ (parameterBits (processor), bits) << c.what;
        EXPECT_EQ (processor.view.lowerTab.load(), 3) << c.what;
    }
}

TEST_F (StateFiles, AFileThatBeginsAsAStateButWhoseTextIsRefusedSaysWhyAndChangesNothing)
{
    // The magic number and a length, then what the restore refuses: each
    // hostile document of the suite's table, noise, text cut short, and
    // another instrument's root. setStateInformation cannot say it took
    // nothing, so such a file once counted as loaded.
    OrvoProcessor processor;
    changeSound (processor);
    const auto bits = parameterBits (processor);

    struct Case
    {
        juce::String what;
        juce::MemoryBlock block;
        juce::String reason; // what the refusal says, in part
    };
    std::vector<Case> cases;
    for (const auto& c : hostiledocuments::hostileCases())
    {
        // Only the table's refused documents belong here; the cases it accepts would change the
        // sound.
        if (c.outcome != hostiledocuments::Outcome::refused)
            continue;
        auto block = blockOf (c.make (hostiledocuments::stateReader));
        // A document whose wrapped block is over maxSavedBytes must fail on size before its text
        // is read. Otherwise the expected reason is the table's own when the state's refusal gives
        // it, and the generic one when it does not.
        const auto reason = block.getSize() > qv::stateblock::maxSavedBytes ? "it is larger than a saved state can be"
                            : c.stateSaysWhy                                 ? c.reason
                                                                             : "it is not a saved state";
        cases.push_back ({ c.name, std::move (block), reason });
    }
    cases.push_back ({ "another instrument's state", blockOf (juce::String ("<OtherSynth><PARAM id=\"level\" value=\"-7.5\"/></OtherSynth>")),
                       "it is not a saved state" });
    // A wrapped block of zero length carries no document, so it is refused as not a saved state.
    cases.push_back ({ "a length of zero", blockOf (juce::String()), "it is not a saved state" });

    const auto file = folder().getChildFile ("Sent.state");
    for (const auto& c : cases)
    {
        // The same file is overwritten for each case, so no case can read what an earlier one left
        // behind.
        ASSERT_TRUE (file.replaceWithData (c.block.getData(), c.block.getSize())) << c.what;
        juce::String whyNot;
        testsupport::withinBound (c.what.toStdString(), bound, [&] { whyNot = qv::statefile::load (file, processor); });
        // The expected reason is only part of the message, so contains is used rather than
        // equality.
        EXPECT_TRUE (whyNot.contains (c.reason)) << c.what << ": \"" << whyNot << "\"";
        EXPECT_EQ (parameterBits (processor), bits) << c.what;
        EXPECT_EQ (processor.view.lowerTab.load(), 3) << c.what;
        EXPECT_EQ (processor.recorder.pointCount.load(), 50) << c.what;
    }
}

TEST_F (StateFiles, APickedFileIsRememberedOnlyWhenItWasTakenAndOtherwiseTheAlertSaysWhy)
{
    // What the Options menu does once the player picked a file: the alert's
    // words, or the file kept as the last one picked, never both.
    OrvoProcessor saved;
    changeSound (saved);
    const auto good = folder().getChildFile ("Good.state");
    ASSERT_EQ (qv::statefile::save (saved, good), "");
    const auto hostile = folder().getChildFile ("Hostile.state");
    // A wrapped document holding a processing instruction; the alert repeats the reason the reader
    // gives for it.
    const auto hostileBlock = blockOf (hostiledocuments::document (hostiledocuments::stateReader, "<?x?>y"));
    ASSERT_TRUE (hostile.replaceWithData (hostileBlock.getData(), hostileBlock.getSize()));
    const auto noise = folder().getChildFile ("Noise.state");
    juce::MemoryBlock random (4096);
    // A fixed seed gives the same 4096 noise bytes on every run.
    juce::Random generator (7);
    for (size_t i = 0; i < random.getSize(); ++i)
        random[i] = (char) generator.nextInt (256);
    const auto noiseBlock = blockOf (random);
    ASSERT_TRUE (noise.replaceWithData (noiseBlock.getData(), noiseBlock.getSize()));
    const auto inFolder = folder().getChildFile ("Folder.state");
    ASSERT_TRUE (inFolder.createDirectory().wasOk());

    struct Case
    {
        juce::File file;
        bool saving;
        juce::String title; // empty: taken, and remembered
        juce::String message;
    };
    // Alert messages are the full path, then "was not read:" for a load or "was not written:" for
    // a save, then the reason and a full stop.
    const Case cases[] = {
        { hostile, false, "Error whilst loading",
          hostile.getFullPathName() + " was not read: it holds a processing instruction other than the XML declaration." },
        { noise, false, "Error whilst loading", noise.getFullPathName() + " was not read: it is not a saved state." },
        { inFolder, true, "Error whilst saving", inFolder.getFullPathName() + " was not written: it is not a regular file." },
        { folder().getChildFile ("Typo.state"), false, "Error whilst loading",
          folder().getChildFile ("Typo.state").getFullPathName() + " was not read: it does not exist." },
        { good, false, {}, {} },
        { folder().getChildFile ("New.state"), true, {}, {} },
    };
    // One processor serves all cases in order: the good file loads before New.state is saved, so
    // the new file must hold the good sound.
    OrvoProcessor processor;
    for (const auto& c : cases)
    {
        const auto before = parameterBits (processor);
        int remembered = 0;
        juce::StringArray told;
        // usePicked either calls the first callback to remember the file or the second with the
        // alert's title and message; the test counts and collects both.
        qv::statefile::usePicked (c.file, c.saving, processor, [&] { ++remembered; },
                                  [&] (const juce::String& title, const juce::String& message) { told.addArray ({ title, message }); });
        const auto what = c.file.getFileName();
        EXPECT_EQ (remembered, c.title.isEmpty() ? 1 : 0) << what;
        const auto expected = c.title.isEmpty() ? juce::StringArray() : juce::StringArray (c.title, c.message);
        EXPECT_EQ (told, expected) << what;
        // A save, or a pick that was refused, must leave the parameters as they were before the
        // call.
        if (c.saving || c.title.isNotEmpty())
        {
            EXPECT_EQ (parameterBits (processor), before) << what;
        }
    }
    EXPECT_EQ (parameterBits (processor), parameterBits (saved)) << "the good file was not loaded";
    EXPECT_TRUE (bytesOf (folder().getChildFile ("New.state")) == saveOf (processor));
}

TEST_F (StateFiles, ASaveReplacesOnlyARegularFileOrMakesANewOneAndKeepsALinkALink)
{
    OrvoProcessor processor;
    changeSound (processor);
    const auto state = saveOf (processor);

    // What is not a regular file stays what it was.
    const auto pipe = folder().getChildFile ("Pipe.state");
    // A pipe with no reader; a save opening it to write would wait, and it must also not be
    // replaced by a file.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto inFolder = folder().getChildFile ("Folder.state");
    // A file inside the folder shows that a refused save left the folder's contents alone.
    ASSERT_TRUE (inFolder.getChildFile ("kept").create().wasOk());
    const auto toNull = folder().getChildFile ("Null.state");
    // A link whose target is not a regular file must be refused, not followed and not replaced.
    ASSERT_TRUE (juce::File ("/dev/null").createSymbolicLink (toNull, true));
    for (const auto& [file, kind] : { std::pair { pipe, (mode_t) S_IFIFO }, std::pair { inFolder, (mode_t) S_IFDIR }, std::pair { toNull, (mode_t) S_IFLNK } })
    {
        juce::String whyNot;
        testsupport::withinBound (file.getFileName().toStdString(), bound, [&] { whyNot = qv::statefile::save (processor, file); });
        EXPECT_EQ (whyNot, "it is not a regular file") << file.getFileName();
        // isKind does not follow links, so a link replaced by a regular file would show here.
        EXPECT_TRUE (isKind (file, kind)) << file.getFileName() << " was replaced";
    }
    EXPECT_TRUE (inFolder.getChildFile ("kept").existsAsFile());

    // A new file, an old one, and a link to a file kept elsewhere.
    const auto fresh = folder().getChildFile ("New.state");
    const auto old = folder().getChildFile ("Old.state");
    ASSERT_TRUE (old.replaceWithText ("an older state"));
    const auto kept = folder().getChildFile ("elsewhere").getChildFile ("Kept.state");
    ASSERT_TRUE (kept.create().wasOk());
    const auto link = folder().getChildFile ("Link.state");
    // A link to a regular file kept in another folder: the save must write through to the target
    // and leave the link in place.
    ASSERT_TRUE (kept.createSymbolicLink (link, true));
    for (const auto& file : { fresh, old, link })
        EXPECT_EQ (qv::statefile::save (processor, file), "") << file.getFileName();
    EXPECT_TRUE (bytesOf (fresh) == state);
    EXPECT_TRUE (bytesOf (old) == state);
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (bytesOf (kept) == state);
    // The folder holds exactly what the test made, so no temporary file from the saves was left
    // behind.
    EXPECT_EQ (namesIn (folder()), (juce::StringArray { "elsewhere", "Folder.state", "Link.state", "New.state", "Null.state",
                                                        "Old.state", "Pipe.state" }));
    EXPECT_EQ (namesIn (kept.getParentDirectory()), juce::StringArray { "Kept.state" });
}

TEST_F (StateFiles, ASaveThatCannotBeWrittenWholeLeavesTheOldFileAsItWas)
{
    OrvoProcessor processor;
    changeSound (processor);
    const auto old = folder().getChildFile ("Old.state");
    ASSERT_TRUE (old.replaceWithText ("an older state"));
    const auto before = bytesOf (old);
    // The state must be larger than 8192 bytes, so the 4096-byte limit cuts it well before its
    // end.
    ASSERT_GT (saveOf (processor).getSize(), 8192u);

    // The process may write files of at most 4 kB: the state is cut short
    // as on a full disk.
    rlimit limit {};
    // The old limit is kept so it can be put back straight after the save.
    ASSERT_EQ (::getrlimit (RLIMIT_FSIZE, &limit), 0);
    const auto was = limit;
    limit.rlim_cur = 4096;
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which would end the process; ignored, the write
    // fails instead. The signal is set before the limit is lowered.
    const auto handler = std::signal (SIGXFSZ, SIG_IGN);
    ASSERT_EQ (::setrlimit (RLIMIT_FSIZE, &limit), 0);
    const auto whyNot = qv::statefile::save (processor, old);
    ::setrlimit (RLIMIT_FSIZE, &was);
    std::signal (SIGXFSZ, handler);

    EXPECT_EQ (whyNot, "it could not be written");
    EXPECT_TRUE (bytesOf (old) == before) << "the old file now holds " << bytesOf (old).getSize() << " bytes";
    // Only the old file remains: whatever the cut-short save wrote was removed.
    EXPECT_EQ (namesIn (folder()), juce::StringArray { "Old.state" });
}

} // namespace state_file_test
