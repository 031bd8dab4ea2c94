// The panel's one clock: no display or page inside the panel keeps a timer of
// its own (each one woke the framework's timer thread on its own period), the
// panel's tick drives what shows in every view, and a hidden page stays still.

#include "PanelRig.h"

#include "ui/pages/FamilyPage.h"

#include <typeinfo>

using panelrig::PanelRig;

namespace
{
// The children whose own timers run (those a component shows publicly).
juce::StringArray ownClocks (juce::Component& root)
{
    juce::StringArray names;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* t = dynamic_cast<juce::Timer*> (&c); t != nullptr && t->isTimerRunning())
            names.add (typeid (c).name());
        for (auto* child : c.getChildren())
            visit (*child);
    };
    for (auto* child : root.getChildren())
        visit (*child);
    return names;
}

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
} // namespace

TEST (PanelClock, NoChildKeepsAClockOfItsOwnAndThePanelTicksWhatShows)
{
    struct View
    {
        int tab;
        bool perform;
    };
    for (const auto view : { View { 0, false }, View { 1, false }, View { 2, false }, View { 3, false },
                             View { 4, false }, View { 2, true } })
    {
        SCOPED_TRACE (juce::String ("tab ") + juce::String (view.tab) + (view.perform ? " under Perform" : ""));
        PanelRig rig (ui::ThemeName::Night, true);
        rig.processor->view.lowerTab = view.tab;
        rig.processor->view.perform = view.perform;
        auto& panel = rig.open();

        EXPECT_EQ (ownClocks (panel).joinIntoString (" "), "");
        const auto pages = panel.getPages();
        for (int i = 0; i < (int) pages.size(); ++i)
        {
            if (auto* family = dynamic_cast<ui::FamilyPage*> (pages[(size_t) i]))
            {
                EXPECT_EQ (family->isPolling(), i == view.tab && ! view.perform) << "page " << i;
            }
        }

        // The joystick on show follows its parameters on the panel's tick.
        auto& pad = view.perform ? panel.performPage.joystick : panel.joystick;
        panel.timerCallback();
        const auto before = uirig::render (pad);
        rig.processor->parameters.getParameter ("joyX")->setValueNotifyingHost (0.95f);
        rig.processor->parameters.getParameter ("joyY")->setValueNotifyingHost (0.1f);
        panel.timerCallback();
        EXPECT_GT (differingPixels (before, uirig::render (pad)), 20) << "the joystick did not move";

        // The filter section greys a filter switched Off within its 100 ms: three ticks.
        if (! view.perform)
        {
            rig.processor->parameters.getParameter ("f2type")->setValueNotifyingHost (0.0f);
            for (int tick = 0; tick < 3; ++tick)
                panel.timerCallback();
            EXPECT_FALSE (panel.filterSection.cutoffs[1]->isEnabled());
        }
    }
}
