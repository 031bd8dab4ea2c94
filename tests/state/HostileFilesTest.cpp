#include <gtest/gtest.h>

#include "state/HostileDocuments.h"
#include "state/SavedStateRig.h"
#include "state/midi/MidiLearnRig.h"
#include "state/presets/PresetRig.h"
#include "support/WithinBound.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>

/*  Documents a musician may be sent or a host may hand over, through each
    of the four readers of XML: a host's saved state, the preset listing,
    loading a user preset, and the MIDI mappings file read whenever an
    instance is built. Each once crashed the process, hung it for ever or
    made it read without end. Every read runs under a watchdog, and the
    instrument must go on playing the sound it had, to the sample. */

namespace
{
using namespace std::chrono_literals;
using presetrig::factoryCount;

constexpr auto bound = 60s;

using namespace hostiledocuments;

int linesIn (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

/** A processor with a factory preset's sound, and a twin that hears
    nothing hostile: what the two play must stay the same to the sample
    (a processor's noise moves on from note to note, so the twin is played
    alongside). */
struct Instrument
{
    Instrument()
    {
        for (auto* p : { &processor, &twin })
            p->projectSeed.store (0x5EED1234u);
        processor.presets.loadPreset (1);
        before = staterig::saveOf (processor);
        for (auto* p : { &processor, &twin })
            staterig::restore (*p, before);
        bits = staterig::parameterBits (processor);
    }

    /** Whether every value is as it was. */
    void expectUnchanged (const std::string& label)
    {
        EXPECT_EQ (staterig::parameterBits (processor), bits) << label;
    }

    /** Whether it still plays what it played. */
    void expectSameSound (const std::string& label)
    {
        const auto sound = staterig::renderNote (twin);
        EXPECT_TRUE (staterig::allFinite (sound)) << label;
        EXPECT_TRUE (staterig::sameAudio (staterig::renderNote (processor), sound)) << label << ": the sound changed";
    }

    /** Back to the sound it had, after a document that applied. */
    void putBack()
    {
        for (auto* p : { &processor, &twin })
            staterig::restore (*p, before);
        ASSERT_EQ (staterig::parameterBits (processor), bits);
    }

    OrvoProcessor processor, twin;
    juce::MemoryBlock before;
    std::vector<std::uint32_t> bits;
};

class HostileFiles : public presetrig::UserPresetFolder
{
protected:
    void TearDown() override
    {
        midilearntest::mappingsFile().getParentDirectory().deleteRecursively();
        UserPresetFolder::TearDown();
    }

    juce::File presetFile() const { return folder().getChildFile ("Hostile.orvo"); }

    static juce::File mappingsFile()
    {
        const auto file = midilearntest::mappingsFile();
        file.getParentDirectory().createDirectory();
        return file;
    }

    /** MIDI learn built over the mappings file as an instance is; its
        mappings, and what it wrote on standard error. */
    static std::pair<std::map<int, juce::String>, std::string> learnFromFile (const std::string& label)
    {
        MidiLearnTree owner;
        std::unique_ptr<qv::MidiLearn> learn;
        testing::internal::CaptureStderr();
        testsupport::withinBound (label, bound, [&] { learn = std::make_unique<qv::MidiLearn> (owner, owner.tree, "Orvo PL-7"); });
        const auto errors = testing::internal::GetCapturedStderr();
        std::map<int, juce::String> mappings;
        for (const auto& mapping : learn->getMappings())
            mappings[(mapping.channel - 1) * 128 + mapping.cc] = mapping.param;
        return { mappings, errors };
    }
};
} // namespace

TEST_F (HostileFiles, EveryReaderReturnsRefusesWithOneLineAndTheInstrumentPlaysOn)
{
    Instrument instrument;
    auto& processor = instrument.processor;
    const float levelBefore = presetrig::raw (processor, "level");
    ASSERT_NE (levelBefore, -7.5f);

    for (const auto& c : hostileCases())
    {
        const std::string name = c.name;
        const bool refused = c.outcome == Outcome::refused;

        // A host's saved state.
        {
            const auto label = "saved state, " + name;
            const auto text = c.make (stateReader);
            juce::MemoryOutputStream block;
            block.writeInt (0x21324356);
            block.writeInt ((int) text.getSize());
            block.write (text.getData(), text.getSize());
            block.writeByte (0);
            testing::internal::CaptureStderr();
            testsupport::withinBound (label, bound, [&] { staterig::restore (processor, block.getMemoryBlock()); });
            const auto errors = testing::internal::GetCapturedStderr();
            if (refused)
            {
                EXPECT_EQ (linesIn (errors), c.stateSaysWhy ? 1 : 0) << label << ": " << errors;
                if (c.stateSaysWhy)
                {
                    EXPECT_NE (errors.find (c.reason), std::string::npos) << label << ": " << errors;
                }
                instrument.expectUnchanged (label);
            }
            else
            {
                EXPECT_EQ (presetrig::raw (processor, "level"), -7.5f) << label;
                instrument.putBack();
            }
        }

        // The preset listing, then loading the listed file.
        {
            const auto label = "user preset, " + name;
            ASSERT_TRUE (folder().createDirectory().wasOk());
            ASSERT_TRUE (presetFile().replaceWithData (c.make (presetReader).getData(), c.make (presetReader).getSize()));
            testing::internal::CaptureStderr();
            testsupport::withinBound ("listing, " + name, bound, [&] { processor.presets.refreshUserPresets(); });
            auto errors = testing::internal::GetCapturedStderr();
            EXPECT_EQ (errors, "") << label;
            ASSERT_EQ (processor.presets.getNumPresets(), factoryCount + 1) << label;
            EXPECT_EQ (processor.presets.getPresetCategory (factoryCount), c.listed) << label;
            instrument.expectUnchanged ("listing, " + name);

            bool loaded = ! refused;
            testing::internal::CaptureStderr();
            testsupport::withinBound (label, bound, [&] { loaded = processor.presets.loadPreset (factoryCount); });
            errors = testing::internal::GetCapturedStderr();
            EXPECT_EQ (loaded, ! refused) << label;
            if (refused)
            {
                EXPECT_EQ (linesIn (errors), 1) << label << ": " << errors;
                EXPECT_NE (errors.find (c.reason), std::string::npos) << label << ": " << errors;
                instrument.expectUnchanged (label);
            }
            else
            {
                EXPECT_EQ (presetrig::raw (processor, "level"), -7.5f) << label;
                instrument.putBack();
            }
            presetFile().deleteFile();
            processor.presets.refreshUserPresets();
        }

        // The MIDI mappings file, read whenever an instance is built.
        {
            const auto label = "MIDI mappings file, " + name;
            const auto bytes = c.make (mappingsReader);
            ASSERT_TRUE (mappingsFile().replaceWithData (bytes.getData(), bytes.getSize()));
            const auto [mappings, errors] = learnFromFile (label);
            if (refused)
            {
                EXPECT_TRUE (mappings.empty()) << label;
                EXPECT_EQ (linesIn (errors), 1) << label << ": " << errors;
                EXPECT_NE (errors.find (c.reason), std::string::npos) << label << ": " << errors;
            }
            else
            {
                EXPECT_EQ (mappings, (std::map<int, juce::String> { { 7, "cutoff" } })) << label;
                EXPECT_EQ (errors, "") << label;
            }
        }
        instrument.expectSameSound (name);
    }
}

// A file named like a preset or the mappings file may be anything: a
// folder, a link to an endless device, a pipe nobody writes, a sparse file of
// hundreds of megabytes. None is read past its first 4 MB; none that is not
// a regular file is listed or read at all.
TEST_F (HostileFiles, SpecialAndHugeFilesAreSkippedOrRefusedWithoutReadingThem)
{
    Instrument instrument;
    auto& processor = instrument.processor;

    ASSERT_TRUE (folder().createDirectory().wasOk());
    writePreset ("Good", "pads", presetReader.good);
    ASSERT_TRUE (folder().getChildFile ("Folder.orvo").createDirectory().wasOk());
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (folder().getChildFile ("Zero.orvo"), true));
    ASSERT_EQ (::mkfifo (folder().getChildFile ("Pipe.orvo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::truncate ((writeFile ("Huge.orvo", document (presetReader, {}))).getFullPathName().toRawUTF8(), 256 << 20), 0);
    ASSERT_TRUE (folder().getChildFile ("Good.orvo").createSymbolicLink (folder().getChildFile ("Link to Good.orvo"), true));

    testing::internal::CaptureStderr();
    testsupport::withinBound ("listing", bound, [&] { processor.presets.refreshUserPresets(); });
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ (userNames (processor), (std::vector<juce::String> { "Good", "Huge", "Link to Good" }));
    EXPECT_EQ (processor.presets.getPresetCategory (factoryCount + 2), "pads");
    instrument.expectUnchanged ("listing");
    instrument.expectSameSound ("listing");

    struct Load
    {
        const char* what;
        int index;
        std::function<void()> before;
        const char* reason;
    };
    const auto good = folder().getChildFile ("Good.orvo");
    const Load loads[] = {
        { "a 256 MB file", factoryCount + 1, [] {}, "larger than 4 MB" },
        // Listed as a file, then swapped for something else before it is loaded.
        { "a file become a link to /dev/zero", factoryCount,
          [&] { good.deleteFile(); juce::File ("/dev/zero").createSymbolicLink (good, true); }, "not a regular file" },
        { "a file become a pipe", factoryCount,
          [&] { good.deleteFile(); ::mkfifo (good.getFullPathName().toRawUTF8(), 0600); }, "not a regular file" },
        { "a file become a folder", factoryCount, [&] { good.deleteFile(); good.createDirectory(); }, "not a regular file" },
    };
    for (const auto& load : loads)
    {
        load.before();
        bool loaded = true;
        testing::internal::CaptureStderr();
        testsupport::withinBound (load.what, bound, [&] { loaded = processor.presets.loadPreset (load.index); });
        const auto errors = testing::internal::GetCapturedStderr();
        EXPECT_FALSE (loaded) << load.what;
        EXPECT_EQ (linesIn (errors), 1) << load.what << ": " << errors;
        EXPECT_NE (errors.find (load.reason), std::string::npos) << load.what << ": " << errors;
        instrument.expectUnchanged (load.what);
        instrument.expectSameSound (load.what);
        good.deleteRecursively();
    }

    // The mappings file as each of these.
    struct Mappings
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        const char* reason; // null: passed over without a word, as a missing file is
    };
    const Mappings files[] = {
        { "a link to /dev/zero", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); }, "not a regular file" },
        { "a pipe", [] (const juce::File& f) { ::mkfifo (f.getFullPathName().toRawUTF8(), 0600); }, "not a regular file" },
        { "a 256 MB file", [] (const juce::File& f)
          { f.replaceWithText (document (mappingsReader, {})); ::truncate (f.getFullPathName().toRawUTF8(), 256 << 20); },
          "larger than 4 MB" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, nullptr },
    };
    for (const auto& m : files)
    {
        const auto file = mappingsFile();
        file.deleteRecursively();
        m.make (file);
        const auto [mappings, errors] = learnFromFile (m.what);
        EXPECT_TRUE (mappings.empty()) << m.what;
        if (m.reason != nullptr)
        {
            EXPECT_EQ (linesIn (errors), 1) << m.what << ": " << errors;
            EXPECT_NE (errors.find (m.reason), std::string::npos) << m.what << ": " << errors;
        }
        else
        {
            EXPECT_EQ (errors, "") << m.what;
        }
        file.deleteRecursively();
    }
}
