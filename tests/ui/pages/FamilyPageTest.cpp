/*
 * Checks the FamilyPage base through a CountingPage subclass, whose update() counts its calls and
 * greys one control from the "on" parameter. Showing the page runs update() once and starts
 * polling; each timer tick runs it again, and hiding the page stops polling. The file also checks
 * the shared help-label styling and the rule that help lines hide only under Vintage with help
 * off.
 */
#include "ui/EditorKit.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/UserSettings.h"
#include "ui/pages/FamilyPage.h"

namespace family_page_test
{

namespace
{
// A page whose one control greys with a parameter, counting its updates.
class CountingPage : public ui::FamilyPage
{
public:
    explicit CountingPage (juce::AudioProcessorValueTreeState& t) : tree (t) { addAndMakeVisible (control); }

    void update() override
    {
        ++updates;
        // The control is greyed while "on" reads below 0.5, so a value of 1 enables it and 0 greys
        // it.
        ui::setGreyed (control, tree.getRawParameterValue ("on")->load() < 0.5f);
    }

    juce::AudioProcessorValueTreeState& tree;
    juce::Component control;
    int updates = 0;
};
} // namespace

TEST (FamilyPage, ShowingUpdatesAtOnceThenPollsUntilHidden)
{
    uirig::ThemeScope scope;
    uirig::ParameterRig rig;
    CountingPage page (rig.tree);
    EXPECT_FALSE (page.isPolling()) << "built hidden, no timer";
    EXPECT_EQ (page.updates, 0);

    // The mode changed while hidden: the first show corrects it before any paint.
    rig.tree.getParameter ("on")->setValueNotifyingHost (1.0f);
    page.setVisible (true);
    EXPECT_EQ (page.updates, 1);
    EXPECT_TRUE (page.control.isEnabled());
    EXPECT_TRUE (page.isPolling());

    // A second setVisible(true) changes nothing in the component, so no extra update runs.
    page.setVisible (true); // already shown: the component reports no change
    EXPECT_EQ (page.updates, 1);

    page.timerCallback();
    EXPECT_EQ (page.updates, 2);

    page.setVisible (false);
    EXPECT_FALSE (page.isPolling());
    rig.tree.getParameter ("on")->setValueNotifyingHost (0.0f);
    // The page is hidden with no timer running, so the change to 0 is not applied until it is
    // shown again.
    EXPECT_TRUE (page.control.isEnabled()) << "a hidden page does not poll";
    page.setVisible (true);
    EXPECT_FALSE (page.control.isEnabled()) << "picked up on the next show";

    // Only the page's own flag counts, not its parent's.
    juce::Component parent;
    // Added to a parent that is not itself shown, the page still polls, because its own visible
    // flag is set.
    parent.addChildComponent (page);
    EXPECT_TRUE (page.isPolling());
}

TEST (FamilyPage, StyleHelpGivesTheDimUnsqueezedLegendAtTheTopLeft)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage })
    {
        uirig::ThemeScope scope (theme);
        juce::Label help;
        ui::styleHelp (help, "Drag the points.");
        EXPECT_EQ (help.getText(), "Drag the points.");
        EXPECT_EQ (help.getJustificationType(), juce::Justification::topLeft);
        EXPECT_EQ (help.findColour (juce::Label::textColourId), ui::palette().textDim);
        EXPECT_EQ (help.getFont(), ui::fonts::legend (14.0f, false));
        // A minimum horizontal scale of 1 means the text is never squeezed to fit.
        EXPECT_FLOAT_EQ (help.getMinimumHorizontalScale(), 1.0f);
    }
}

TEST (FamilyPage, HelpLinesHideOnlyInVintageWithHelpOff)
{
    // helpIsShown is a global. It is saved here and restored after the cases, so later tests are
    // not affected.
    const bool saved = ui::helpIsShown;
    struct Case
    {
        ui::ThemeName theme;
        bool help, shown;
    };
    for (const auto& c : { Case { ui::ThemeName::Night, false, true }, Case { ui::ThemeName::Panel, false, true },
                           Case { ui::ThemeName::Vintage, false, false }, Case { ui::ThemeName::Vintage, true, true } })
    {
        uirig::ThemeScope scope (c.theme);
        ui::helpIsShown = c.help;
        EXPECT_EQ (ui::helpLineShown(), c.shown) << (int) c.theme << " help " << c.help;
    }
    ui::helpIsShown = saved;
}

} // namespace family_page_test
