// The panel's one clock: no display or page inside the panel keeps a timer of
// its own (each one woke the framework's timer thread on its own period), the
// panel's tick drives what shows in every view, and a hidden page stays still.

#include "ui/panel/PanelRig.h"

#include "ui/pages/FamilyPage.h"

#include <typeinfo>

namespace panel_clock_test
{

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

// The clock rides the display's refresh: whatever the display's rate, the
// panel ticks about every 33 ms, never twice within 26 ms, and a refresh
// that comes late ticks at once.
TEST (PanelClock, TicksAboutEvery33MillisecondsAtAnyRefreshRate)
{
    PanelRig rig (ui::ThemeName::Night);
    auto& panel = rig.open();
    struct Case
    {
        double hz;
        int ticksPerSecond;
    };
    double start = 0.0;
    for (const auto c : { Case { 60.0, 30 }, Case { 100.0, 34 }, Case { 120.0, 30 }, Case { 144.0, 36 },
                          Case { 75.0, 38 }, Case { 30.0, 30 }, Case { 24.0, 24 } })
    {
        SCOPED_TRACE (juce::String (c.hz) + " Hz");
        start += 1.0e6; // long after the last case's refreshes
        const auto first = panel.getTicks();
        double lastTickAt = -1.0;
        double shortest = 1.0e9;
        for (int refresh = 0; refresh < (int) c.hz; ++refresh)
        {
            const double now = start + 1000.0 * refresh / c.hz;
            const auto before = panel.getTicks();
            panel.displayRefreshed (now);
            if (panel.getTicks() != before)
            {
                if (lastTickAt >= 0.0)
                    shortest = juce::jmin (shortest, now - lastTickAt);
                lastTickAt = now;
            }
        }
        EXPECT_NEAR ((int) (panel.getTicks() - first), c.ticksPerSecond, 1);
        EXPECT_GE (shortest, 26.0);
    }

    // A refresh after a stall (the window was covered, the machine busy) ticks at once.
    const auto before = panel.getTicks();
    panel.displayRefreshed (1.0e9);
    EXPECT_EQ (panel.getTicks(), before + 1);
}

// The on-screen keyboard keeps no clock of its own (hosted it is never shown,
// and its 20 Hz clock ran all the same): the panel's tick redraws a key played
// elsewhere, and at rest redraws nothing.
TEST (PanelClock, TheKeyboardRedrawsAKeyPlayedElsewhereOnThePanelsTick)
{
    class RepaintCounter : public juce::CachedComponentImage
    {
    public:
        void paint (juce::Graphics&) override {}
        bool invalidateAll() override { return ++count > 0; }
        bool invalidate (const juce::Rectangle<int>& area) override
        {
            areas = areas.isEmpty() ? area : areas.getUnion (area);
            return ++count > 0;
        }
        void releaseResources() override {}
        int count = 0;
        juce::Rectangle<int> areas;
    };

    for (bool standalone : { false, true })
    {
        SCOPED_TRACE (standalone ? "standalone" : "hosted");
        PanelRig rig (ui::ThemeName::Night, standalone);
        auto& panel = rig.open();
        EXPECT_FALSE (panel.keyboard.hasClockOfItsOwn());
        EXPECT_EQ (panel.keyboard.isVisible(), standalone);
        if (! standalone)
            continue;

        panel.timerCallback();
        auto* counter = new RepaintCounter();
        panel.keyboard.setCachedComponentImage (counter);
        counter->count = 0;
        for (int tick = 0; tick < 5; ++tick)
            panel.timerCallback();
        EXPECT_EQ (counter->count, 0) << "the keyboard repainted at rest";

        // Middle C from a MIDI keyboard: the audio thread marks it in the shared state.
        rig.processor->keyboardState.noteOn (1, 60, 0.8f);
        panel.timerCallback();
        EXPECT_GE (counter->count, 1);
        EXPECT_TRUE (counter->areas.contains (panel.keyboard.getRectangleForKey (60).getSmallestIntegerContainer()
                                                  .reduced (1)))
            << counter->areas.toString();

        counter->count = 0;
        rig.processor->keyboardState.noteOff (1, 60, 0.0f);
        panel.timerCallback();
        EXPECT_GE (counter->count, 1) << "the released key was not redrawn";
        panel.keyboard.setCachedComponentImage (nullptr);
    }
}

} // namespace panel_clock_test
