#include <gtest/gtest.h>

#include "state/presets/PresetRig.h"
#include "state/presets/UserPresetFile.h"
#include "support/ProcessorTime.h"

#include <atomic>
#include <thread>
#include <unistd.h>

namespace preset_files_from_outside_test
{

using namespace presetrig;

/*  The preset folder is the user's: anything can be in it, under any name,
    in any encoding, of any size, and a host may save the plug-in's state on
    its own thread while a preset loads. */

namespace
{
using PresetFilesFromOutside = UserPresetFolder;
using testsupport::cpuSecondsFor;
} // namespace

// Listing reads a bounded head of each file: a foreign file of half a
// gigabyte took 3.6 s and 1 GB of memory to list, and a link to an endless
// device would never have finished. The bound on processor time is generous.
TEST_F (PresetFilesFromOutside, ListingReadsABoundedHeadOfEveryFile)
{
    writePreset ("plain", "pads");
    // A root that starts past the listed head is not seen by the listing.
    writeFile ("late.orvo", "<!--" + juce::String::repeatedString ("x", 100 * 1024) + "--><OrvoPreset category=\"leads\"/>");
    const auto huge = writeFile ("huge.orvo", "not a preset");
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), (off_t) 512 * 1024 * 1024), 0);

    std::unique_ptr<OrvoProcessor> processor;
    const auto building = cpuSecondsFor ([&] { processor = std::make_unique<OrvoProcessor>(); });
    const auto rescanning = cpuSecondsFor ([&] { processor->presets.refreshUserPresets(); });
    EXPECT_LT (building, 2.0);
    ASSERT_LT (rescanning, 1.0) << "the whole 512 MB file was read";

    ASSERT_EQ (userNames (*processor), (std::vector<juce::String> { "huge", "late", "plain" }));
    EXPECT_EQ (processor->presets.getPresetCategory (factoryCount), "");
    EXPECT_EQ (processor->presets.getPresetCategory (factoryCount + 1), "");
    EXPECT_EQ (processor->presets.getPresetCategory (factoryCount + 2), "pads");

    // A link to an endless device is not a preset: it is not listed, so
    // nothing can load it (loading one read until the memory ran out).
    ASSERT_EQ (::symlink ("/dev/zero", folder().getChildFile ("endless.orvo").getFullPathName().toRawUTF8()), 0);
    const auto withLink = cpuSecondsFor ([&] { processor->presets.refreshUserPresets(); });
    EXPECT_LT (withLink, 1.0);
    EXPECT_EQ (userNames (*processor), (std::vector<juce::String> { "huge", "late", "plain" }));
}

// JUCE's getChildFile takes a name starting with "~" for a path below a home
// folder: such a preset was saved elsewhere and never listed.
TEST_F (PresetFilesFromOutside, NamesStartingWithATildeAreFilesInTheFolder)
{
    OrvoProcessor processor;
    const auto file = processor.presets.fileForName ("~Ambient");
    EXPECT_EQ (file.getFullPathName(), folder().getFullPathName() + "/~Ambient.orvo");

    ASSERT_TRUE (processor.presets.saveUserPreset ("~Ambient", "pads").wasOk());
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (processor.presets.getCurrentName(), "~Ambient");
    EXPECT_EQ (processor.presets.getCurrentIndex(), factoryCount);

    // Written by hand: getChildFile would put it under a home folder too.
    ASSERT_TRUE (juce::File (folder().getFullPathName() + "/~Other.orvo")
                     .replaceWithText ("<OrvoPreset version=\"1\" category=\"leads\"><PARAM id=\"level\" value=\"0.25\"/></OrvoPreset>"));
    processor.presets.refreshUserPresets();
    ASSERT_EQ (userNames (processor), (std::vector<juce::String> { "~Ambient", "~Other" }));
    EXPECT_EQ (processor.presets.getPresetCategory (factoryCount + 1), "leads");
    EXPECT_TRUE (processor.presets.loadPreset (factoryCount + 1));
    EXPECT_EQ (raw (processor, "level"), 0.25f);
}

// A file with one Latin-1 byte was listed with its category, then refused when
// loaded: the listing and the load read the same text now.
TEST_F (PresetFilesFromOutside, ListingAndLoadingReadAFileTheSameWay)
{
    struct Case
    {
        const char* name;
        const char* bytes;
        const char* category;
        const char* unknownId; // as the file's text reads it
    };
    const Case cases[] = {
        { "latin1", "<OrvoPreset version=\"1\" category=\"plucks\">\n<PARAM id=\"level\" value=\"0.25\"/>\n"
                    "<PARAM id=\"caf\xe9\" value=\"1.0\"/>\n</OrvoPreset>\n", "plucks", "caf\xc3\xa9" },
        { "utf8", "\xef\xbb\xbf<OrvoPreset version=\"1\" category=\"plucks\">\n<PARAM id=\"level\" value=\"0.25\"/>\n"
                  "<PARAM id=\"caf\xc3\xa9\" value=\"1.0\"/>\n</OrvoPreset>\n", "plucks", "caf\xc3\xa9" },
    };
    for (const auto& c : cases)
    {
        folder().deleteRecursively();
        folder().createDirectory();
        ASSERT_TRUE (folder().getChildFile (juce::String (c.name) + ".orvo").replaceWithData (c.bytes, std::strlen (c.bytes)));

        OrvoProcessor processor;
        ASSERT_EQ (processor.presets.getNumPresets(), factoryCount + 1) << c.name;
        EXPECT_EQ (processor.presets.getPresetCategory (factoryCount), c.category) << c.name;
        testing::internal::CaptureStderr();
        EXPECT_TRUE (processor.presets.loadPreset (factoryCount)) << c.name;
        testing::internal::GetCapturedStderr();
        EXPECT_EQ (raw (processor, "level"), 0.25f) << c.name;
        EXPECT_TRUE (processor.presets.getProblemIds().contains (juce::CharPointer_UTF8 (c.unknownId))) << c.name;
    }
}

// The manager writes the current preset's name into the tree's state while
// a host may copy that state on its own thread: without one lock around both
// the tree was corrupted and the process crashed later (3 of 3 runs in 4 s).
TEST_F (PresetFilesFromOutside, PresetLoadsWhileSavingLeaveEverySavedStateWhole)
{
    OrvoProcessor processor;
    processor.setCurrentProgram (0);
    std::atomic<bool> stop { false };
    std::atomic<int> loads { 0 }, saves { 0 }, broken { 0 };

    std::thread loader ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            processor.setCurrentProgram (i % factoryCount);
            ++loads;
        }
    });
    // The two go on until each has done its part many times over, however
    // the machine's load shares the cores out between them.
    std::thread host ([&]
    {
        const auto end = juce::Time::getMillisecondCounter() + 1500;
        while (juce::Time::getMillisecondCounter() < end || saves.load() < 20 || loads.load() < 20)
        {
            juce::MemoryBlock block;
            processor.getStateInformation (block);
            const auto text = juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 8, (int) block.getSize() - 9);
            const auto xml = juce::parseXML (text);
            if (xml == nullptr || ! xml->hasAttribute ("presetName"))
                ++broken;
            ++saves;
        }
        stop = true;
    });
    host.join();
    loader.join();

    EXPECT_GT (loads.load(), 0);
    EXPECT_EQ (broken.load(), 0) << "of " << saves.load() << " saved states";
    juce::MemoryBlock last;
    processor.getStateInformation (last);
    EXPECT_GT (last.getSize(), 1000u);
}

} // namespace preset_files_from_outside_test
