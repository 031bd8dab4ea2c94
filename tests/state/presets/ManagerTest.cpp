/*
 * These tests cover the preset manager that a fresh OrvoProcessor exposes as `presets`. They check
 * how it lists the factory presets followed by the `.orvo` files in the user folder, reads each
 * file's category from its root tag, loads or refuses a preset, and restores a preset by name.
 * They also check how it reports changes to the host and when it lists the folder again. The
 * fixture empties the folder before and after each test, so files written with writePreset or
 * writeFile before the manager first needs its list are the only user presets. The threaded tests
 * check that readers see only whole values and that every write of "presetName" waits for the
 * shared state lock.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "state/presets/PresetRig.h"

namespace manager_test
{

using namespace presetrig;

using PresetManagerList = UserPresetFolder;


TEST_F (PresetManagerList, AFreshManagerListsTheFactoryPresetsWithInitCurrent)
{
    OrvoProcessor processor;
    auto& presets = processor.presets;
    EXPECT_FALSE (folder().exists());
    // With no user files, and no VST3 wrapper, the host's program count is the factory count, 28.
    EXPECT_EQ (presets.getNumPresets(), factoryCount);
    EXPECT_EQ (processor.getNumPrograms(), factoryCount);
    EXPECT_EQ (presets.getCurrentIndex(), 0);
    EXPECT_EQ (presets.getCurrentName(), "Init");
    EXPECT_EQ (presets.getCurrentCategory(), "init");
    EXPECT_EQ (presets.getPresetName (factoryCount), "");
    EXPECT_EQ (presets.getPresetName (-1), "");
    EXPECT_EQ (processor.getProgramName (3), "Concert Harp");
    // Constructing the processor writes no "presetName" property into the state.
    EXPECT_FALSE (processor.parameters.state.hasProperty ("presetName"));
    EXPECT_FALSE (folder().exists()); // listing creates nothing

    // Every parameter's default, the four the presets leave alone included.
    EXPECT_EQ (presets.getDefaultValues().size(), allParameters (processor).size());
    // sameBits compares the float representations with memcmp, so a default of -0.0 would not
    // match 0.0, and a NaN default would match itself.
    for (auto* q : allParameters (processor))
        EXPECT_TRUE (sameBits (presets.getDefaultValues().at (q->paramID), raw (processor, q->paramID))) << q->paramID;
}

TEST_F (PresetManagerList, AVst3HostSeesOneProgramAndNeverAnIndexBeyondIt)
{
    // The wrapper type applies only to the next processor constructed, so it is reset at once;
    // otherwise later processors in this test binary would also be built as VST3.
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_VST3);
    OrvoProcessor processor;
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);

    EXPECT_EQ (processor.getNumPrograms(), 1);
    processor.presets.loadPreset (5);
    // The manager still tracks index 5, while the host is shown program 0, which keeps the host
    // below its single program.
    EXPECT_EQ (processor.presets.getCurrentIndex(), 5);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

TEST_F (PresetManagerList, UserFilesFollowTheFactoryPresetsInNaturalOrderIgnoringCase)
{
    // The names are written in scrambled order. Natural ordering ranks the digit runs by number,
    // so A2 comes before a10 and Pad 2 before Pad 10, and case is ignored in the comparison.
    for (const auto* name : { "b", "a10", "A2", "Pad 10", "Pad 2", "pad 3" })
        writePreset (name, "pads");
    // Three entries are ignored: a file without the extension, a directory whose name ends in
    // `.orvo`, and a preset inside a subfolder. That leaves six user entries, so the count is 28 +
    // 6 = 34.
    writeFile ("notes.txt", "not a preset");
    folder().getChildFile ("folder.orvo").createDirectory();
    folder().getChildFile ("deeper").getChildFile ("inner.orvo").create();

    OrvoProcessor processor;
    const std::vector<juce::String> expected { "A2", "a10", "b", "Pad 2", "pad 3", "Pad 10" };
    EXPECT_EQ (userNames (processor), expected);
    EXPECT_EQ (processor.getNumPrograms(), factoryCount + 6);
    EXPECT_EQ (processor.getProgramName (factoryCount + 5), "Pad 10");
}

TEST_F (PresetManagerList, CategoriesComeFromTheRootAloneAndDamagedFilesHaveNone)
{
    writePreset ("one", "basses");
    writePreset ("two", "");
    // The root tag is not OrvoPreset, yet the category "leads" is still read from it, as the
    // expectation for "three" shows.
    writeFile ("three.orvo", "<Other category=\"leads\"><PARAM/></Other>");
    writeFile ("four.orvo", "this is not xml");
    // The closing PARAM tag is missing. The category still comes out as "pads", because only the
    // root's attributes are read.
    writeFile ("five.orvo", "<OrvoPreset version=\"1\" category=\"pads\"><PARAM id=\"decay\" value=\"1\"></OrvoPreset>");

    OrvoProcessor processor;
    auto& presets = processor.presets;
    // Entry names are sorted as plain words, so the offsets from factoryCount map to five, four,
    // one, three and two.
    ASSERT_EQ (userNames (processor), (std::vector<juce::String> { "five", "four", "one", "three", "two" }));
    EXPECT_EQ (presets.getPresetCategory (factoryCount + 0), "pads"); // children are never read
    EXPECT_EQ (presets.getPresetCategory (factoryCount + 1), "");
    EXPECT_EQ (presets.getPresetCategory (factoryCount + 2), "basses");
    EXPECT_EQ (presets.getPresetCategory (factoryCount + 3), "leads");
    // The preset "two" was written with no category attribute, and "four" has no root at all; both
    // give an empty category.
    EXPECT_EQ (presets.getPresetCategory (factoryCount + 4), "");
    EXPECT_EQ (presets.getPresetCategory (4), "strings");
    EXPECT_EQ (presets.getPresetCategory (-1), "");
}

TEST_F (PresetManagerList, LoadingTellsTheHostAndAnIndexOutsideTheListChangesNothing)
{
    OrvoProcessor processor;
    HostDisplay host;
    processor.addListener (&host);

    // A single program change produces exactly one programChanged notification and one
    // nonParameterStateChanged notification.
    processor.setCurrentProgram (7);
    EXPECT_EQ (host.programChanges, 1);
    EXPECT_EQ (host.stateChanges, 1);

    // Decay is moved away from the preset's value first, so a refused load that still applied
    // parameters would show here.
    parameter (processor, "decay").setValueNotifyingHost (0.9f);
    // With no user files, index 28 is the first index past the list, just like -1 and 1000.
    for (const int index : { -1, factoryCount, 1000 })
        EXPECT_FALSE (processor.presets.loadPreset (index));
    EXPECT_EQ (processor.presets.getCurrentIndex(), 7);
    EXPECT_EQ (processor.presets.getCurrentName(), "Muted Pluck");
    EXPECT_EQ (parameter (processor, "decay").getValue(), 0.9f);
    EXPECT_EQ (host.programChanges, 1);
    processor.removeListener (&host);
}

TEST_F (PresetManagerList, AFileThatIsNotAPresetIsNeverMadeCurrent)
{
    // One file is truncated XML and the other has a foreign root tag. Each is listed but must be
    // refused when loaded.
    writeFile ("broken.orvo", "<OrvoPreset version=\"1\"><PARAM id=\"decay\"");
    writeFile ("foreign.orvo", "<Something><PARAM id=\"decay\" value=\"2\"/></Something>");

    OrvoProcessor processor;
    HostDisplay host;
    processor.addListener (&host);
    processor.setCurrentProgram (2);
    const auto programs = processor.getNumPrograms();
    parameter (processor, "decay").setValueNotifyingHost (0.9f);
    processor.pins.setPin (false, 0, 10, 0.5f);
    const auto pinsBefore = processor.pins.getVersion();
    // The counter is cleared after setCurrentProgram(2), so only notifications from the refused
    // loads are counted.
    host.programChanges = 0;

    for (const auto* name : { "broken", "foreign" })
    {
        SCOPED_TRACE (name);
        // "broken" sorts before "foreign", so it sits at factoryCount and "foreign" at
        // factoryCount + 1.
        const auto index = factoryCount + (juce::String (name) == "broken" ? 0 : 1);
        ASSERT_EQ (processor.presets.getPresetName (index), name);

        testing::internal::CaptureStderr();
        EXPECT_FALSE (processor.presets.loadPreset (index));
        const auto message = juce::String (testing::internal::GetCapturedStderr());

        EXPECT_TRUE (message.startsWith ("Quorvane: ")) << message;
        EXPECT_TRUE (message.contains (folder().getChildFile (juce::String (name) + ".orvo").getFullPathName())) << message;
        // The first newline must be the last character, so the complaint is exactly one line.
        EXPECT_EQ (message.indexOfChar ('\n'), message.length() - 1) << message;
        EXPECT_EQ (processor.presets.getCurrentIndex(), 2);
        EXPECT_EQ (processor.presets.getCurrentName(), "Steel String");
        EXPECT_EQ (processor.parameters.state.getProperty ("presetName").toString(), "Steel String");
        EXPECT_EQ (parameter (processor, "decay").getValue(), 0.9f);
        // The pin version is unchanged, so a refused file touched no pin.
        EXPECT_EQ (processor.pins.getVersion(), pinsBefore);
        EXPECT_EQ (processor.getNumPrograms(), programs);
        EXPECT_EQ (host.programChanges, 0);
    }
    processor.removeListener (&host);
}

TEST_F (PresetManagerList, RestoredNamesSelectTheFirstMatchingPreset)
{
    writePreset ("Koto", "leads");
    writePreset ("Mine", "pads");
    OrvoProcessor processor;
    auto& presets = processor.presets;

    // A user file named Koto exists too, but the factory Koto at index 5 comes first in the list,
    // so it is the one selected.
    presets.selectByName ("Koto");
    EXPECT_EQ (presets.getCurrentIndex(), 5);
    EXPECT_EQ (presets.getCurrentCategory(), "strings");
    presets.selectByName ("Mine");
    // The user file Koto sorts before Mine, which puts Mine at factoryCount + 1.
    EXPECT_EQ (presets.getCurrentIndex(), factoryCount + 1);
    EXPECT_EQ (presets.getCurrentCategory(), "pads");
    presets.selectByName ("mine");
    // Name matching is case-sensitive: "mine" finds nothing. The index becomes -1, the name is
    // kept as given, and the category is empty.
    EXPECT_EQ (presets.getCurrentIndex(), -1);
    EXPECT_EQ (presets.getCurrentName(), "mine");
    EXPECT_EQ (presets.getCurrentCategory(), "");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
}

// A host may restore a saved state on its own thread while the open editor's
// preset bar reads the current preset on its clock: the reader must only
// ever see whole names that were current at some moment.
TEST_F (PresetManagerList, TheEditorReadsTheCurrentPresetConcurrentlyWithAHostRestore)
{
    // The name is long enough that copying it cannot be a single small write, so a torn read would
    // produce a name in neither set.
    writePreset ("A user preset with a name too long to fit in a short string", "pads");
    OrvoProcessor processor;
    auto& presets = processor.presets;
    const juce::StringArray names { "Koto", "A user preset with a name too long to fit in a short string", "not a preset at all" };

    std::atomic<bool> done { false };
    // The host thread cycles through the three names 3000 times. The last call uses index 2999 % 3
    // = 2, which is "not a preset at all".
    std::thread host ([&] {
        for (int i = 0; i < 3000; ++i)
            presets.selectByName (names[i % names.size()]);
        done = true;
    });

    int reads = 0, torn = 0;
    // The `reads == 0` test makes the reader sample at least once, even if the host finishes
    // first.
    while (! done.load() || reads == 0)
    {
        const auto name = presets.getCurrentName();
        const auto category = presets.getCurrentCategory();
        const auto index = presets.getCurrentIndex();
        // A read counts as torn when the name is neither a selected name nor the initial "Init",
        // when the index falls outside -1 to count - 1, or when the category has an implausible
        // length.
        torn += (names.contains (name) || name == "Init") ? 0 : 1;
        torn += (index >= -1 && index < presets.getNumPresets()) ? 0 : 1;
        torn += category.length() < 64 ? 0 : 1;
        ++reads;
    }
    host.join();
    EXPECT_EQ (torn, 0) << "over " << reads << " reads";
    EXPECT_EQ (presets.getCurrentName(), names[2999 % names.size()]);
}

TEST_F (PresetManagerList, TheCurrentUserPresetIsFoundAgainByItsFileAfterARescan)
{
    writePreset ("m", "pads");
    OrvoProcessor processor;
    auto& presets = processor.presets;
    HostDisplay host;
    processor.addListener (&host);

    ASSERT_TRUE (presets.loadPreset (factoryCount));
    EXPECT_EQ (presets.getCurrentName(), "m");
    EXPECT_EQ (presets.getCurrentCategory(), "pads");

    // "a" sorts before "m", so a rescan moves the current preset's index. The manager must find it
    // again by its file and report one program change.
    writePreset ("a", "");
    writePreset ("M", "");
    host.programChanges = 0;
    presets.refreshUserPresets();
    EXPECT_EQ (host.programChanges, 1);
    ASSERT_EQ (userNames (processor).size(), 3u);
    EXPECT_EQ (presets.getPresetName (presets.getCurrentIndex()), "m");
    EXPECT_EQ (presets.getPresetFile (presets.getCurrentIndex()), folder().getChildFile ("m.orvo"));

    // A second rescan finds the same files and the same index, so it sends no notification.
    presets.refreshUserPresets(); // nothing changed: the host is not bothered
    EXPECT_EQ (host.programChanges, 1);

    // Once the current file is gone, the index becomes -1 but the name is kept, and the host is
    // shown program 0.
    folder().getChildFile ("m.orvo").deleteFile();
    presets.refreshUserPresets();
    EXPECT_EQ (presets.getCurrentIndex(), -1);
    EXPECT_EQ (presets.getCurrentName(), "m");
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.removeListener (&host);
}

// The folder is listed when something first needs the list, not when the
// instrument is built: a preset written in between is listed without a
// rescan. Whatever needs no user preset (a factory preset, a restored name
// no file has) leaves the folder unlisted; once listed, the list stays until
// the next rescan or save, whatever asks for it.
TEST_F (PresetManagerList, TheFolderIsListedOnFirstNeedAndThenOnlyAfterAChange)
{
    // `what` labels the trace, `ask` is the action taken on a fresh manager, and `lists` says
    // whether that action makes the manager list the folder.
    struct Case
    {
        const char* what;
        std::function<void (qv::presets::Manager&)> ask;
        bool lists;
    };
    const Case cases[] = {
        { "nothing", [] (qv::presets::Manager&) {}, false },
        { "loading a factory preset", [] (qv::presets::Manager& m) { m.loadPreset (3); }, false },
        { "restoring a factory preset's name", [] (qv::presets::Manager& m) { m.selectByName ("Koto"); }, false },
        { "restoring a name no file has", [] (qv::presets::Manager& m) { m.selectByName ("Gone"); }, false },
        { "the current preset", [] (qv::presets::Manager& m) { m.getCurrentIndex(); m.getCurrentName(); }, false },
        { "the count", [] (qv::presets::Manager& m) { m.getNumPresets(); }, true },
        { "an arrow", [] (qv::presets::Manager& m) { m.neighbourOfCurrent (1); }, true },
        { "a user preset's name", [] (qv::presets::Manager& m) { m.getPresetName (factoryCount); }, true },
        { "restoring a user preset's name", [] (qv::presets::Manager& m) { m.selectByName ("First"); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The fixture clears the folder once per test, so each case clears it again here.
        folder().deleteRecursively();
        writePreset ("First", "pads");
        OrvoProcessor processor;
        HostDisplay host;
        processor.addListener (&host);
        c.ask (processor.presets);
        const auto programChanges = host.programChanges;
        // "Later" is written after the action. It appears in the list only if the action left the
        // folder unlisted.
        writePreset ("Later", "leads");

        const auto expected = c.lists ? std::vector<juce::String> { "First" } : std::vector<juce::String> { "First", "Later" };
        EXPECT_EQ (userNames (processor), expected);
        EXPECT_EQ (processor.getNumPrograms(), factoryCount + (int) expected.size());
        EXPECT_EQ (host.programChanges, programChanges) << "the first listing is no change for the host";

        // Listed now: a file written since waits for the rescan.
        writePreset ("Latest", "");
        EXPECT_EQ (userNames (processor), expected);
        processor.presets.refreshUserPresets();
        EXPECT_EQ (userNames (processor), (std::vector<juce::String> { "First", "Later", "Latest" }));
        // Index factoryCount + 1 is "Later", whose category is "leads".
        EXPECT_EQ (processor.presets.getPresetCategory (factoryCount + 1), "leads");
        processor.removeListener (&host);
    }

    // A restored name finds its file however it is named: the file named by
    // the extension alone is listed under the extension. Links are followed
    // to regular files only.
    folder().deleteRecursively();
    // A file named just ".orvo" is listed as ".orvo", sorts before "Linked", and is found by
    // restoring that name.
    writeFile (".orvo", "<OrvoPreset version=\"1\" category=\"basses\"/>");
    const auto elsewhere = folder().getSiblingFile ("elsewhere.xml");
    ASSERT_TRUE (elsewhere.replaceWithText ("<OrvoPreset version=\"1\" category=\"leads\"/>"));
    const auto linkNamed = [this] (const char* name) { return folder().getChildFile (name).getFullPathName(); };
    // Of the four entries made here, only the link to a regular file is listed. The link to a
    // directory, the dangling link and the FIFO are all skipped.
    ASSERT_EQ (::symlink (elsewhere.getFullPathName().toRawUTF8(), linkNamed ("Linked.orvo").toRawUTF8()), 0);
    ASSERT_EQ (::symlink (folder().getParentDirectory().getFullPathName().toRawUTF8(), linkNamed ("To a folder.orvo").toRawUTF8()), 0);
    ASSERT_EQ (::symlink ("nowhere.orvo", linkNamed ("Dangling.orvo").toRawUTF8()), 0);
    ASSERT_EQ (::mkfifo (linkNamed ("Pipe.orvo").toRawUTF8(), 0600), 0);
    OrvoProcessor processor;
    processor.presets.selectByName (".orvo");
    EXPECT_EQ (processor.presets.getCurrentIndex(), factoryCount);
    EXPECT_EQ (processor.presets.getCurrentCategory(), "basses");
    EXPECT_EQ (userNames (processor), (std::vector<juce::String> { ".orvo", "Linked" }));
    EXPECT_EQ (processor.presets.getPresetCategory (factoryCount + 1), "leads");
    // The link's target lies outside the folder the fixture removes, so it is deleted here.
    elsewhere.deleteFile();
}

TEST_F (PresetManagerList, ACategoryIsReadFromTheHeadOfALongFileAndFromALongRootTag)
{
    juce::String params;
    // 2000 lines of about 43 bytes each make a body of roughly 86 KB after the root, whose
    // category must still be read.
    for (int i = 0; i < 2000; ++i)
        params << "<PARAM id=\"decay\" value=\"1.0\" host=\"0.1\"/>\n";
    writePreset ("long", "pads", params);
    // A 20,000-character attribute comes before the category within the root tag itself.
    writeFile ("wide.orvo", "<OrvoPreset version=\"1\" padding=\"" + juce::String::repeatedString ("x", 20000) + "\" category=\"leads\"/>");

    OrvoProcessor processor;
    ASSERT_EQ (userNames (processor), (std::vector<juce::String> { "long", "wide" }));
    EXPECT_EQ (processor.presets.getPresetCategory (factoryCount), "pads");
    EXPECT_EQ (processor.presets.getPresetCategory (factoryCount + 1), "leads");
}

// A host copies the state for its project on its own thread, under the
// state lock, while the editor loads or saves presets: every path that
// writes "presetName" waits for that lock, so the copy never meets a half
// made write.
TEST_F (PresetManagerList, EveryPathWritesThePresetNameUnderTheStateLock)
{
    OrvoProcessor processor;
    auto& presets = processor.presets;
    // This save creates the only user preset, Mine, at index factoryCount, for the user-preset
    // paths below.
    ASSERT_TRUE (presets.saveUserPreset ("Mine", "pads").wasOk());
    // The manager's config exposes the lock that a host holds while copying state.
    auto* stateLock = presets.getConfig().stateLock;
    ASSERT_NE (stateLock, nullptr);
    auto& state = processor.parameters.state;

    struct Path
    {
        const char* name;
        std::function<void()> run;
        const char* written;
    };
    const Path paths[] = {
        { "loading a factory preset", [&] { presets.loadPreset (3); }, "Concert Harp" },
        { "loading a user preset", [&] { presets.loadPreset (factoryCount); }, "Mine" },
        { "saving by name", [&] { presets.saveUserPreset ("Mine", "pads"); }, "Mine" },
        { "saving the current user preset", [&] { presets.saveCurrentUserPreset(); }, "Mine" },
    };
    for (const auto& path : paths)
    {
        {
            const juce::ScopedLock locked (*stateLock);
            state.setProperty ("presetName", "Elsewhere", nullptr);
        }
        std::atomic<bool> started { false };
        juce::String seenWhileLocked;
        std::thread editor;
        {
            // The main thread holds the lock, starts the path on another thread, waits until it
            // has begun and then gives it 300 ms. If the path wrote "presetName" without waiting
            // for the lock, the read here would already show its name.
            const juce::ScopedLock locked (*stateLock);
            editor = std::thread ([&] { started = true; path.run(); });
            while (! started)
                std::this_thread::yield();
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            seenWhileLocked = state["presetName"].toString();
        }
        editor.join();
        // After the join the lock has been released, so the path's write must have landed.
        EXPECT_EQ (seenWhileLocked, "Elsewhere") << path.name << " wrote the name while a host held the lock";
        EXPECT_EQ (state["presetName"].toString(), juce::String (path.written)) << path.name;
    }
}

} // namespace manager_test
