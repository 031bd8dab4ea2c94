// The editor's tooltips cost nothing while they cannot show: the framework's
// tooltip window (which polls the pointer, and has the framework poll it too)
// exists only while the pointer moves over the editor or a tip shows.

#include "ui/UiRig.h"

#include "ui/foundation/HoverTooltips.h"

namespace hover_tooltips_test
{

namespace
{
struct Editor : public juce::Component
{
    Editor()
    {
        setBounds (0, 0, 400, 300);
        knob.setTooltip ("Turns things");
        knob.setBounds (20, 20, 80, 80);
        addAndMakeVisible (knob);
    }
    juce::Slider knob;
};

// A pointer event on a component, as the framework hands it to listeners.
juce::MouseEvent eventOn (juce::Component& c)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    return juce::MouseEvent (source, { 10.0f, 10.0f }, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time::getCurrentTime(),
                             { 10.0f, 10.0f }, juce::Time::getCurrentTime(), 0, false);
}

// The framework's tooltip windows among a component's children.
int tooltipWindowsIn (juce::Component& c)
{
    int n = 0;
    for (auto* child : c.getChildren())
        n += dynamic_cast<juce::TooltipWindow*> (child) != nullptr ? 1 : 0;
    return n;
}
} // namespace

TEST (HoverTooltips, TheWindowLivesOnlyWhileThePointerMovesOverTheEditorOrATipShows)
{
    uirig::ThemeScope theme;
    Editor editor;
    ui::HoverTooltips tips (editor, 600);
    bool over = false;
    tips.pointerIsOver = [&over] { return over; };

    enum class Step { enter, move, exitTo, showTip, restCheck };
    struct Case
    {
        const char* what;
        Step step;
        bool pointerOver;
        bool windowAfter, clockAfter;
    };
    // Steps run in this order on one editor.
    const Case cases[] = {
        { "opened with the pointer elsewhere", Step::restCheck, false, false, false },
        { "the pointer enters the editor", Step::enter, true, true, true },
        { "it rests where no tip shows", Step::restCheck, true, false, false },
        { "it moves over the knob", Step::move, true, true, true },
        { "the knob's tip shows", Step::showTip, true, true, true },
        { "the pointer rests on the shown tip", Step::restCheck, true, true, true },
        { "it leaves the editor", Step::exitTo, false, true, true },
        { "the leave is confirmed", Step::restCheck, false, false, false },
        { "it comes back over a child", Step::move, true, true, true },
        { "a leave onto a child of the editor", Step::exitTo, true, true, true },
        { "is no leave", Step::restCheck, true, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        over = c.pointerOver;
        switch (c.step)
        {
            case Step::enter: tips.mouseEnter (eventOn (editor)); break;
            case Step::move: tips.mouseMove (eventOn (editor.knob)); break;
            case Step::exitTo: tips.mouseExit (eventOn (editor)); break;
            case Step::showTip:
                ASSERT_NE (tips.getWindow(), nullptr);
                tips.getWindow()->displayTip ({ 30, 30 }, editor.knob.getTooltip());
                break;
            case Step::restCheck: tips.timerCallback(); break;
        }
        EXPECT_EQ (tips.getWindow() != nullptr, c.windowAfter);
        EXPECT_EQ (tooltipWindowsIn (editor), c.windowAfter ? 1 : 0) << "the window is the editor's child while it lives";
        EXPECT_EQ (tips.isTimerRunning(), c.clockAfter);
    }
}

} // namespace hover_tooltips_test
