#include <gtest/gtest.h>

#include "state/HostileDocuments.h"
#include "state/SavedStateRig.h"
#include "state/XmlReading.h"
#include "state/presets/PresetRig.h"
#include "support/WithinBound.h"

#include <chrono>

namespace saved_documents_read_back_test
{

/*  What the instrument saves after reading a document from outside, it
    reads back as it played: every document the readers accept, from the
    hostile-document table, is read, saved (as the host's state and as a
    user preset), and the save is read by a fresh instance, which must hold
    every parameter bit for bit, and save the very same state again (pins,
    gesture, effect order, mappings, seed and view included). Once a save
    wrote a parameter's value under a stranger's tag and then as "PARAM",
    and a state with unknown elements saved past the read bound, so the
    instrument refused its own save and every setting was lost. */

namespace
{
using namespace std::chrono_literals;
using namespace hostiledocuments;
using presetrig::factoryCount;

constexpr auto bound = 60s;

/** A processor playing a factory preset with pins, a gesture and mappings. */
void setUpSound (OrvoProcessor& processor)
{
    processor.projectSeed.store (0x5EED1234u);
    processor.presets.loadPreset (26);
    processor.recorder.fromValueTree (staterig::gestureTree (40));
    processor.fxChain.orderFromString ("rv,dl,fl,ch,tr,ht");
}

using ReadBack = presetrig::UserPresetFolder;
} // namespace

TEST_F (ReadBack, EveryAcceptedDocumentSavesAndReopensAsItPlayed)
{
    for (const auto& c : hostileCases())
    {
        if (c.outcome != Outcome::read)
            continue;
        const std::string name = c.name;

        // The host's saved state.
        {
            OrvoProcessor player, reopened;
            setUpSound (player);
            const auto block = staterig::blockOf (c.make (stateReader));
            juce::MemoryBlock saved, savedAgain;
            testing::internal::CaptureStderr();
            testsupport::withinBound ("state, " + name, bound, [&]
            {
                staterig::restore (player, block);
                saved = staterig::saveOf (player);
                staterig::restore (reopened, saved);
                savedAgain = staterig::saveOf (reopened);
            });
            testing::internal::GetCapturedStderr();

            EXPECT_LE (saved.getSize(), qv::xmlreading::maxDocumentBytes) << name;
            EXPECT_EQ (staterig::parameterBits (reopened), staterig::parameterBits (player)) << name;
            EXPECT_EQ (reopened.fxChain.orderToString(), player.fxChain.orderToString()) << name;
            EXPECT_TRUE (savedAgain == saved) << name << ": the reopened state saves another document";
        }

        // A user preset, saved and loaded again.
        {
            folder().deleteRecursively();
            const auto bytes = c.make (presetReader);
            ASSERT_TRUE (folder().createDirectory().wasOk());
            ASSERT_TRUE (folder().getChildFile ("Outside.orvo").replaceWithData (bytes.getData(), bytes.getSize()));
            OrvoProcessor player, reopened;
            testing::internal::CaptureStderr();
            testsupport::withinBound ("preset, " + name, bound, [&]
            {
                player.presets.refreshUserPresets();
                EXPECT_TRUE (player.presets.loadPreset (factoryCount)) << name;
                EXPECT_TRUE (player.presets.saveUserPreset ("Saved", "pads").wasOk()) << name;
                reopened.presets.refreshUserPresets();
                EXPECT_TRUE (reopened.presets.loadPreset (factoryCount + 1)) << name;
            });
            testing::internal::GetCapturedStderr();
            EXPECT_EQ (reopened.presets.getCurrentName(), "Saved") << name;
            EXPECT_EQ (staterig::parameterBits (reopened), staterig::parameterBits (player)) << name;
            EXPECT_EQ (reopened.fxChain.orderToString(), player.fxChain.orderToString()) << name;
        }
    }
}

// A value found under another tag plays, and is saved once, as "PARAM".
TEST (ReadBackState, AParametersIdUnderAnotherTagIsSavedOnceAsWhatPlays)
{
    OrvoProcessor player;
    testing::internal::CaptureStderr();
    staterig::restore (player, staterig::blockOf ("<OrvoPL7><PARAM id=\"level\" value=\"-7.5\"/>"
                                                  "<OTHER id=\"level\" value=\"-20.0\"/><OTHER id=\"f1cutoff\"/></OrvoPL7>"));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ (presetrig::raw (player, "level"), -20.0f);

    const auto first = staterig::saveOf (player);
    const auto text = staterig::textOf (first);
    EXPECT_FALSE (text.contains ("<OTHER")) << text;
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    int levels = 0;
    for (auto* child : xml->getChildIterator())
        levels += child->getStringAttribute ("id") == "level" ? 1 : 0;
    EXPECT_EQ (levels, 1);
    EXPECT_EQ (xml->getChildByAttribute ("id", "level")->getStringAttribute ("value"), "-20.0");

    OrvoProcessor reopened;
    staterig::restore (reopened, first);
    EXPECT_EQ (presetrig::raw (reopened, "level"), -20.0f);
    EXPECT_TRUE (staterig::saveOf (reopened) == first);
}

// What this version does not know of a state is kept, each unknown element
// on one line, while the saved text stays within half the read bound;
// beyond that it is left out with one line, and the rest still reads back.
TEST (ReadBackState, UnknownContentIsKeptOnOneLineWithinABudgetAndLeftOutBeyondIt)
{
    OrvoProcessor keeper;
    staterig::restore (keeper, staterig::blockOf ("<OrvoPL7 futureThing=\"7\"><PARAM id=\"level\" value=\"-7.5\"/>"
                                                  "<FUTURE a=\"1\"><X b=\"2\"/></FUTURE></OrvoPL7>"));
    const auto kept = staterig::textOf (staterig::saveOf (keeper));
    EXPECT_TRUE (kept.contains (" futureThing=\"7\"")) << kept;
    EXPECT_TRUE (kept.contains ("\r\n  <FUTURE a=\"1\"><X b=\"2\"/></FUTURE>\r\n")) << kept;

    // A million accented letters: 2 MB of UTF-8, which the writer's character
    // references make 6 MB.
    const auto accented = juce::String::repeatedString (juce::String (juce::CharPointer_UTF8 ("\xc3\xa9")), 1 << 20);
    OrvoProcessor player;
    testing::internal::CaptureStderr();
    staterig::restore (player, staterig::blockOf ("<OrvoPL7 futureThing=\"" + accented + "\"><PARAM id=\"level\" value=\"-7.5\"/>"
                                                  "<FUTURE a=\"1\"/></OrvoPL7>"));
    testing::internal::GetCapturedStderr();
    ASSERT_EQ (presetrig::raw (player, "level"), -7.5f);

    testing::internal::CaptureStderr();
    const auto saved = staterig::saveOf (player);
    const auto errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ (std::count (errors.begin(), errors.end(), '\n'), 1) << errors;
    EXPECT_NE (errors.find ("left out of the save"), std::string::npos) << errors;
    EXPECT_LE (saved.getSize(), qv::xmlreading::maxDocumentBytes / 2 + 9);
    const auto text = staterig::textOf (saved);
    EXPECT_FALSE (text.contains ("futureThing") || text.contains ("FUTURE"));

    OrvoProcessor reopened;
    staterig::restore (reopened, saved);
    EXPECT_EQ (staterig::parameterBits (reopened), staterig::parameterBits (player));
    EXPECT_EQ (presetrig::raw (reopened, "level"), -7.5f);
}

} // namespace saved_documents_read_back_test
