// The panel's MIDI learn controls: the switch mirrors MIDI learn, the status
// line prompts, confirms for three seconds and prompts again, and the
// mappings menu lists and removes what it showed.

#include "ui/EditorKit.h"

#include "state/midi/MidiLearnRig.h"
#include "ui/panel/LearnControls.h"

namespace learn_controls_test
{

using Mapping = qv::MidiLearn::Mapping;

namespace
{
const juce::String leftQuote (juce::CharPointer_UTF8 ("\xe2\x80\x9c")), rightQuote (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));

class LearnControlsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        midilearntest::mappingsFile().getParentDirectory().deleteRecursively();
        learn = std::make_unique<qv::MidiLearn> (owner, owner.tree, "Orvo PL-7");
        learn->setClock ([this] { return now; });
        learn->setRefusedIds ({ "limiter", "live" });
        controls = std::make_unique<LearnControls> (*learn, owner, owner.tree);
        controls->clock = [this] { return now; };
    }
    void TearDown() override
    {
        controls.reset();
        learn.reset();
        midilearntest::mappingsFile().getParentDirectory().deleteRecursively();
    }

    void clickLearn()
    {
        controls->learnButton.setToggleState (! controls->learnButton.getToggleState(), juce::dontSendNotification);
        controls->learnButton.onClick();
    }

    void touch (const juce::String& id)
    {
        auto* parameter = owner.tree.getParameter (id);
        parameter->beginChangeGesture();
        parameter->endChangeGesture();
    }

    void moveController (int channel, int cc)
    {
        const auto bytes = midilearntest::controller (channel, cc, 64);
        learn->handleController (bytes.data(), 3);
        learn->completePendingLearn();
    }

    uirig::ThemeScope theme;
    MidiLearnTree owner;
    juce::uint32 now = 1000;
    std::unique_ptr<qv::MidiLearn> learn;
    std::unique_ptr<LearnControls> controls;
};

std::vector<uirig::MenuEntry> itemsOf (const juce::PopupMenu& menu) { return uirig::readMenu (menu); }
} // namespace

TEST_F (LearnControlsTest, StatusPromptsConfirmsForThreeSecondsAndPromptsAgain)
{
    EXPECT_FALSE (controls->tick());
    EXPECT_TRUE (controls->statusText().isEmpty());

    clickLearn();
    EXPECT_TRUE (learn->isLearnArmed());
    EXPECT_TRUE (controls->tick());
    EXPECT_EQ (controls->statusText(), "MIDI Learn: touch a control in the synth");
    EXPECT_FALSE (controls->tick()) << "unchanged text repaints nothing";

    touch ("cutoff");
    EXPECT_TRUE (controls->tick());
    EXPECT_EQ (controls->statusText(), "Now move a control on your MIDI controller for " + leftQuote + "Filter Cutoff" + rightQuote);

    moveController (1, 74);
    controls->tick();
    EXPECT_TRUE (controls->statusText().startsWith ("Mapped ")) << controls->statusText();
    const auto confirmation = controls->statusText();
    now += 2999;
    EXPECT_FALSE (controls->tick());
    EXPECT_EQ (controls->statusText(), confirmation);
    now += 1;
    EXPECT_TRUE (controls->tick());
    EXPECT_EQ (controls->statusText(), "MIDI Learn: touch a control in the synth") << "still armed";

    // A refusal shows for three seconds as well.
    touch ("limiter");
    controls->tick();
    EXPECT_TRUE (controls->statusText().contains ("can")) << controls->statusText();

    // A status stamped after "now" (the counter wrapped) counts as old.
    now -= 10;
    controls->tick();
    EXPECT_EQ (controls->statusText(), "MIDI Learn: touch a control in the synth");

    // Disarming with a parameter pending drops it and empties the line.
    touch ("pan");
    controls->tick();
    clickLearn();
    EXPECT_FALSE (learn->isLearnArmed());
    EXPECT_EQ (learn->getPendingParameter(), -1);
    EXPECT_TRUE (controls->tick());
    EXPECT_TRUE (controls->statusText().isEmpty());
}

TEST_F (LearnControlsTest, TheSwitchFollowsMidiLearnsOwnFlag)
{
    learn->setLearnArmed (true);
    controls->tick();
    EXPECT_TRUE (controls->learnButton.getToggleState());
    learn->setLearnArmed (false);
    controls->tick();
    EXPECT_FALSE (controls->learnButton.getToggleState());
}

// MIDI learn's clock (which completes a learn) runs only while learning is
// armed: at rest the instrument, editor open or not, keeps no clock for it.
TEST_F (LearnControlsTest, TheLearnClockRunsOnlyWhileArmedAndAnArmedLearnStillCompletes)
{
    EXPECT_FALSE (learn->isWaitingToComplete()) << "made unarmed";
    clickLearn();
    EXPECT_TRUE (learn->isWaitingToComplete());

    // What the clock is for: a touched control and a moved controller become a mapping.
    touch ("long");
    const auto bytes = midilearntest::controller (2, 21, 64);
    learn->handleController (bytes.data(), 3);
    EXPECT_TRUE (learn->getMappings().empty()) << "mapped before the clock ran";
    learn->completePendingLearn();
    ASSERT_EQ (learn->getMappings().size(), 1u);
    EXPECT_EQ (learn->getMappings()[0].param, "long");
    EXPECT_TRUE (learn->isWaitingToComplete()) << "armed for the next control";

    clickLearn();
    EXPECT_FALSE (learn->isWaitingToComplete());
}

TEST_F (LearnControlsTest, APendingIndexBeyondThePanelsParametersPromptsToTouch)
{
    // Controls over a processor with fewer parameters than MIDI learn's own:
    // the pending index is out of their range and must not pick anything.
    testsupport::BareProcessor smaller;
    juce::AudioProcessorValueTreeState::ParameterLayout two;
    for (auto id : { "first", "second" })
        two.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, id, 0.0f, 1.0f, 0.5f));
    juce::AudioProcessorValueTreeState smallTree (smaller, nullptr, "Small", std::move (two));
    ASSERT_LT (smaller.getParameters().size(), owner.getParameters().size());
    LearnControls narrow (*learn, smaller, smallTree);
    narrow.clock = [this] { return now; };

    learn->setLearnArmed (true);
    touch ("long"); // the last parameter of the learn's tree
    ASSERT_GE (learn->getPendingParameter(), smaller.getParameters().size());
    narrow.tick();
    EXPECT_EQ (narrow.statusText(), "MIDI Learn: touch a control in the synth");
}

TEST_F (LearnControlsTest, MappingsMenuListsInKeyOrderAndRemovesWhatItShowed)
{
    std::vector<Mapping> listed;
    auto empty = itemsOf (controls->buildMappingsMenu (listed));
    ASSERT_EQ (empty.size(), 1u);
    EXPECT_TRUE (empty[0].header);
    EXPECT_EQ (empty[0].text, "No MIDI mappings yet");

    juce::ValueTree tree ("MIDI_MAPPINGS");
    for (auto [cc, id] : { std::pair<int, const char*> { 1, "cutoff" }, { 74, "pan" }, { 11, "mode" } })
        tree.appendChild (juce::ValueTree ("MAPPING", { { "channel", 1 }, { "cc", cc }, { "param", id } }), nullptr);
    learn->readFrom (tree);
    learn->mappingsChanged (false);

    const auto items = itemsOf (controls->buildMappingsMenu (listed));
    ASSERT_EQ (items.size(), 6u);
    EXPECT_EQ (items[0].text, "MIDI mappings (click one to remove it)");
    const juce::String arrow (juce::CharPointer_UTF8 (" \xe2\x86\x92 "));
    EXPECT_EQ (items[1].id, 1);
    EXPECT_EQ (items[1].text, "CC 1 (ch 1)" + arrow + "Filter Cutoff");
    EXPECT_EQ (items[2].id, 2);
    EXPECT_EQ (items[2].text, "CC 11 (ch 1)" + arrow + "Mode");
    EXPECT_EQ (items[3].id, 3);
    EXPECT_EQ (items[3].text, "CC 74 (ch 1)" + arrow + "Pan");
    EXPECT_TRUE (items[4].separator);
    EXPECT_EQ (items[5].id, LearnControls::clearAllItem);
    EXPECT_EQ (items[5].text, "Clear all mappings");
    uirig::savePng (uirig::renderMenu (controls->buildMappingsMenu (listed), theme.look, 300), "panel-mappings-menu.png");

    const auto file = midilearntest::mappingsFile();
    auto remaining = [this] {
        juce::StringArray ccs;
        for (const auto& m : learn->getMappings())
            ccs.add (juce::String (m.cc));
        return ccs.joinIntoString (",");
    };

    // Dismissed, or an id beyond the list: nothing changes, nothing is written.
    LearnControls::applyMappingsChoice (*learn, listed, 0);
    LearnControls::applyMappingsChoice (*learn, listed, 4);
    EXPECT_EQ (remaining(), "1,11,74");
    EXPECT_FALSE (file.existsAsFile());

    LearnControls::applyMappingsChoice (*learn, listed, 2);
    EXPECT_EQ (remaining(), "1,74");
    ASSERT_TRUE (file.existsAsFile()) << "removing saves the file";
    EXPECT_FALSE (file.loadFileAsString().contains ("\"11\""));

    // The entry shown is gone already: the (unchanged) mappings are still saved.
    file.deleteFile();
    LearnControls::applyMappingsChoice (*learn, listed, 2);
    EXPECT_EQ (remaining(), "1,74");
    EXPECT_TRUE (file.existsAsFile());

    LearnControls::applyMappingsChoice (*learn, listed, LearnControls::clearAllItem);
    EXPECT_EQ (remaining(), "");
    EXPECT_EQ (qv::MidiLearn::keyOf (16, 127), 2047);
}

} // namespace learn_controls_test
