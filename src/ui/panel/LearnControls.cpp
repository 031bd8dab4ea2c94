/*
 * Runs the MIDI learn button, the status line and the mappings menu for a qv::MidiLearn. tick is
 * polled by the owner: it keeps the button's toggle in step with the learn state and picks the
 * status text, either a recent learn message or a prompt for the pending parameter. It returns
 * true only when that text changes. The mappings menu is built from a snapshot of the mappings,
 * and the choice is applied to that snapshot once the menu closes.
 */
#include "ui/panel/LearnControls.h"

#include "ui/foundation/ComponentProperties.h"
#include "ui/foundation/Palette.h"

#include <algorithm>

namespace
{
juce::String curlyQuoted (const juce::String& text)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + text + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d"));
}
} // namespace

LearnControls::LearnControls (qv::MidiLearn& learn, juce::AudioProcessor& owner, const juce::AudioProcessorValueTreeState& parameterTree)
    : mappingsArrow ("MIDI mappings", 0.25f, ui::palette().text.withAlpha ((juce::uint8) 0xCC)),
      midiLearn (learn),
      processor (owner),
      tree (parameterTree)
{
    learnButton.setClickingTogglesState (true);
    learnButton.setColour (juce::TextButton::buttonOnColourId, ui::palette().orange);
    learnButton.getProperties().set (ui::accentKeyProperty, true);
    learnButton.setTooltip ("Click, touch a control in the synth, then move a knob on your MIDI controller");
    // Switching learning either way drops a half-finished learn and its message.
    learnButton.onClick = [this] { midiLearn.setLearnArmed (learnButton.getToggleState()); };

    mappingsArrow.setTooltip ("MIDI mappings (click one to remove it)");
    mappingsArrow.onClick = [this] { showMappingsMenu(); };
}

juce::String LearnControls::promptFor (int pendingParameter) const
{
    // The index comes from another object's gesture bookkeeping: check it
    // before it picks a parameter, and fall back to the first prompt.
    const auto& list = processor.getParameters();
    // An index outside the processor's parameter list, or a null slot, falls back to the first
    // prompt.
    if (pendingParameter < 0 || pendingParameter >= list.size() || list[pendingParameter] == nullptr)
        return "MIDI Learn: touch a control in the synth";
    // The parameter name is asked for at 40 characters at most, so the prompt stays short.
    return "Now move a control on your MIDI controller for " + curlyQuoted (list[pendingParameter]->getName (40));
}

bool LearnControls::tick()
{
    const bool armed = midiLearn.isLearnArmed();
    // The toggle is set without notification, so following the learn state does not call onClick
    // and arm or disarm learning again.
    if (learnButton.getToggleState() != armed)
        learnButton.setToggleState (armed, juce::dontSendNotification);

    juce::String text;
    const auto learnStatus = midiLearn.getLearnStatus();
    // Unsigned difference: a status stamped "after" now counts as old.
    if (learnStatus.isNotEmpty() && (juce::uint32) (clock() - midiLearn.getLearnStatusTime()) <= statusShownMs)
        text = learnStatus;
    else if (armed)
        text = promptFor (midiLearn.getPendingParameter());

    // The caller can repaint only when this returns true.
    if (text == status)
        return false;
    status = text;
    return true;
}

juce::PopupMenu LearnControls::buildMappingsMenu (std::vector<Mapping>& listed) const
{
    listed = midiLearn.getMappings();
    juce::PopupMenu menu;
    menu.addSectionHeader (listed.empty() ? "No MIDI mappings yet" : "MIDI mappings (click one to remove it)");
    // Item IDs are list index plus one, because a PopupMenu result of 0 means it was dismissed.
    // Clear-all has its own ID.
    for (size_t i = 0; i < listed.size(); ++i)
        menu.addItem ((int) i + 1, qv::MidiLearn::describe (listed[i], tree), true, false);
    if (! listed.empty())
    {
        menu.addSeparator();
        menu.addItem (clearAllItem, "Clear all mappings");
    }
    return menu;
}

void LearnControls::applyMappingsChoice (qv::MidiLearn& learn, const std::vector<Mapping>& listed, int choice)
{
    if (choice == clearAllItem)
    {
        learn.removeAllMappings();
        return;
    }
    // A dismissed menu (choice 0) or an ID outside the snapshot does nothing.
    if (choice < 1 || choice > (int) listed.size())
        return;

    // The entry the menu showed, even if the mappings moved while it was open.
    const auto& shown = listed[(size_t) choice - 1];
    const auto current = learn.getMappings();
    const bool present = std::any_of (current.begin(), current.end(), [&] (const Mapping& m) {
        return m.channel == shown.channel && m.cc == shown.cc;
    });
    // A mapping still present is removed by its channel and CC. If it has already gone,
    // mappingsChanged(true) is called instead.
    if (present)
        learn.removeMapping (shown.channel, shown.cc);
    else
        learn.mappingsChanged (true);
}

void LearnControls::showMappingsMenu()
{
    std::vector<Mapping> listed;
    auto menu = buildMappingsMenu (listed);
    auto& learn = midiLearn;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&mappingsArrow),
                        [listed, &learn, arrow = juce::Component::SafePointer<juce::Component> (&mappingsArrow)] (int choice) {
                            if (arrow != nullptr)
                                applyMappingsChoice (learn, listed, choice);
                        });
}
