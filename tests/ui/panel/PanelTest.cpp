// The instrument panel's frame: every child at its place, the lower tabs and
// the Perform switch showing what they should (also after a restored state),
// HELP and the theme button, and the surface painted under them.

#include "ui/panel/PanelRig.h"

namespace panel_test
{

using panelrig::PanelRig;
using panelrig::showing;
using Rect = juce::Rectangle<int>;

// Every bound in the table is a fixed pixel rectangle for the hosted 1280 by 940 panel, so moving
// any child means updating its row here. The header sits in y 4 to 48, the sections in 54 to 316
// and the tab row at 326.
TEST (Panel, EveryChildSitsAtItsPlaceInTheLayoutTable)
{
    PanelRig rig;
    auto& panel = rig.open();
    // ASSERT rather than EXPECT, because every rectangle below assumes this size and a wrong size
    // would only produce a wall of mismatches.
    ASSERT_EQ (panel.getWidth(), 1280);
    ASSERT_EQ (panel.getHeight(), 940);

    const struct
    {
        // Printed with a failing row, since the rectangles alone do not say which child moved.
        const char* what;
        juce::Component* child;
        Rect bounds;
    } table[] = {
        { "meter", &panel.meter, { 1250, 14, 14, 28 } },
        { "theme", &panel.themeButton, { 1170, 16, 70, 24 } },
        { "PERFORM", &panel.performButton, { 1078, 16, 84, 24 } },
        { "LIMIT", &panel.limit, { 1008, 16, 62, 24 } },
        { "LIVE", &panel.live, { 946, 16, 54, 24 } },
        { "pan", &panel.pan, { 884, 4, 48, 44 } },
        { "output level", &panel.outputLevel, { 836, 4, 48, 44 } },
        { "preset bar", &panel.presetBar, { 386, 15, 290, 26 } },
        { "MIDI LEARN", &panel.learn.learnButton, { 686, 16, 92, 24 } },
        { "mappings arrow", &panel.learn.mappingsArrow, { 780, 21, 16, 14 } },
        { "Perform page", &panel.performPage, { 16, 54, 1248, 878 } },
        { "Length", &panel.length, { 24, 90, 68, 109 } },
        { "Colour", &panel.colour, { 92, 90, 68, 109 } },
        { "Vel Bright", &panel.velBright, { 160, 90, 68, 109 } },
        { "Level", &panel.exciterLevel, { 228, 90, 68, 109 } },
        { "Pick Pos", &panel.pickPos, { 24, 199, 68, 109 } },
        { "Ext Blend", &panel.extBlend, { 92, 199, 68, 109 } },
        { "mode choice", &panel.extMode, { 168, 245, 120, 24 } },
        { "scope", &panel.scope, { 328, 92, 340, 100 } },
        { "Decay", &panel.decay, { 328, 196, 150, 110 } },
        { "Brightness", &panel.brightness, { 478, 203, 95, 96 } },
        { "Release", &panel.release, { 573, 203, 95, 96 } },
        { "filter section", &panel.filterSection, { 698, 90, 404, 218 } },
        { "joystick", &panel.joystick, { 1132, 92, 122, 214 } },
        { "HELP", &panel.helpButton, { 1082, 327, 60, 26 } },
        { "MATRIX", &panel.tabs[0], { 16, 326, 112, 28 } },
        { "ENVELOPES", &panel.tabs[1], { 134, 326, 112, 28 } },
        { "INPUTS", &panel.tabs[2], { 252, 326, 112, 28 } },
        { "VOICE", &panel.tabs[3], { 370, 326, 112, 28 } },
        { "EFFECTS", &panel.tabs[4], { 488, 326, 112, 28 } },
    };
    // Each row compares the child's bounds as set by the panel's layout, relative to the panel.
    for (const auto& row : table)
        EXPECT_EQ (row.child->getBounds(), row.bounds) << row.what;
    // All five lower pages share one rectangle whether shown or not: 326 + 28 for the tab row plus
    // an 8 px gap gives y 362, and 362 + 570 ends at 932, the same bottom as the Perform page (54
    // + 878).
    for (auto* page : panel.getPages())
        EXPECT_EQ (page->getBounds(), Rect (16, 362, 1248, 570)) << page->getName();

    // These rectangles belong to no child of their own. The two tempo areas overlap in the tab
    // row: vintageTempo ends at 943 + 125 = 1068 and tempoLine at 942 + 200 = 1142, the 125 and
    // 200 px widths the readout tests expect. voiceWindow ends at 1264, the panel's right margin.
    const auto& l = panel.getLayout();
    EXPECT_EQ (l.title, Rect (16, 8, 1248, 40));
    EXPECT_EQ (l.subtitle, Rect (146, 8, 230, 40));
    EXPECT_EQ (l.tabRow, Rect (16, 326, 1248, 28));
    EXPECT_EQ (l.browserCard, Rect (386, 52, 660, 440));
    EXPECT_EQ (l.vintageTempo, Rect (943, 327, 125, 26));
    EXPECT_EQ (l.tempoLine, Rect (942, 326, 200, 28));
    EXPECT_EQ (l.voiceWindow, Rect (1152, 329, 112, 22));
    EXPECT_EQ (l.exciter, Rect (16, 54, 290, 262));
    EXPECT_EQ (l.string, Rect (318, 54, 360, 262));
    EXPECT_EQ (l.filters, Rect (690, 54, 420, 262));
    EXPECT_EQ (l.joystickFrame, Rect (1122, 54, 142, 262));

    // Hosted: no keyboard at all.
    EXPECT_EQ (panel.keyboard.getParentComponent(), nullptr);
    // A hosted panel neither parents nor shows the keyboard, which is why its height stays at 940.
    EXPECT_FALSE (panel.keyboard.isVisible());
}

// Passing true makes the rig build the processor as the standalone wrapper type, which is what
// adds the keyboard.
TEST (Panel, TheApplicationShellAddsAnEightyEightKeyKeyboardAlongTheBottom)
{
    PanelRig rig (ui::ThemeName::Night, true);
    auto& panel = rig.open();
    // 80 px taller than hosted: the keyboard starts at y 940, is 70 high and leaves a 10 px margin
    // below.
    EXPECT_EQ (panel.getHeight(), 1020);
    EXPECT_EQ (panel.keyboard.getParentComponent(), &panel);
    EXPECT_TRUE (panel.keyboard.isVisible());
    EXPECT_EQ (panel.keyboard.getBounds(), Rect (16, 940, 1248, 70));
    // Keys 21 to 108 are 88 keys, 52 of them white; 52 white keys at 24 px is exactly 1248, the
    // keyboard's width, so the whole range fits with none scrolled off.
    EXPECT_EQ (panel.keyboard.getRangeStart(), 21);
    EXPECT_EQ (panel.keyboard.getRangeEnd(), 108);
    EXPECT_EQ (panel.keyboard.getLowestVisibleKey(), 21);
    EXPECT_FLOAT_EQ (panel.keyboard.getKeyWidth(), 24.0f);
    EXPECT_EQ (panel.keyboard.getOctaveForMiddleC(), 4);
}

// Each row stores a view in the processor before the panel is built, then checks what the new
// panel shows and what it wrote back to the stored tab.
TEST (Panel, TabsAndPerformShowWhatTheStoredViewSays)
{
    const struct
    {
        int storedTab;
        bool perform;
        ui::ThemeName theme;
        // With Perform on no lower page is visible, but tabAfter still records the tab kept for
        // leaving Perform.
        int shownPage; // -1: none
        int tabAfter;
        bool help;
    } table[] = {
        { 1, false, ui::ThemeName::Night, 1, 1, false },   // a new processor opens on ENVELOPES
        { 7, false, ui::ThemeName::Night, 4, 4, false },   // clamped to EFFECTS and written back
        { -1, false, ui::ThemeName::Panel, 0, 0, false },  // clamped to MATRIX
        { 2, false, ui::ThemeName::Vintage, 2, 2, true },  // HELP only in Vintage
        { 3, true, ui::ThemeName::Vintage, -1, 3, false }, // Perform hides sections, tabs, pages and HELP
        { 0, true, ui::ThemeName::Night, -1, 0, false },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE ("stored tab " + juce::String (row.storedTab) + (row.perform ? ", perform" : "") + ", theme "
                      + ui::themeSettingText (row.theme));
        // A fresh rig per row, because the theme is fixed in the rig's constructor and the view
        // must be stored before open() builds the panel.
        PanelRig rig (row.theme);
        rig.processor->view.lowerTab = row.storedTab;
        rig.processor->view.perform = row.perform;
        auto& panel = rig.open();

        // open() itself clamps the stored tab into 0 to 4 and writes it back: 7 reads back as 4
        // and -1 as 0.
        EXPECT_EQ (rig.processor->view.lowerTab.load(), row.tabAfter);
        const auto pages = panel.getPages();
        // Five pages and five tabs; the page is shown only for the tab that is on and only outside
        // Perform.
        for (int i = 0; i < 5; ++i)
        {
            EXPECT_EQ (pages[(size_t) i]->isVisible(), i == row.shownPage) << "page " << i;
            EXPECT_EQ (panel.tabs[(size_t) i].getToggleState(), i == row.tabAfter) << "tab " << i;
        }
        // getSectionControls are the upper sections' controls, hidden as a group by Perform.
        for (auto* c : panel.getSectionControls())
            EXPECT_EQ (c->isVisible(), ! row.perform) << c->getName();
        EXPECT_EQ (panel.performPage.isVisible(), row.perform);
        EXPECT_EQ (panel.performButton.getToggleState(), row.perform);
        EXPECT_EQ (panel.helpButton.isVisible(), row.help);
        // The header stays whatever the view.
        for (juce::Component* header : { (juce::Component*) &panel.presetBar, (juce::Component*) &panel.learn.learnButton,
                                         (juce::Component*) &panel.meter, (juce::Component*) &panel.themeButton,
                                         (juce::Component*) &panel.live, (juce::Component*) &panel.limit,
                                         (juce::Component*) &panel.outputLevel, (juce::Component*) &panel.pan })
            EXPECT_TRUE (header->isVisible());
    }
}

TEST (Panel, TabClicksAndPerformKeepTheChosenTab)
{
    PanelRig rig;
    auto& panel = rig.open();
    const auto pages = panel.getPages();

    // A tab click writes the processor's lowerTab at once and swaps the visible page.
    uirig::clickButton (panel.tabs[3]);
    EXPECT_EQ (rig.processor->view.lowerTab.load(), 3);
    EXPECT_TRUE (pages[3]->isVisible());
    EXPECT_FALSE (pages[1]->isVisible());
    EXPECT_FALSE (panel.tabs[1].getToggleState()) << "one radio group";

    // Clicking the tab that is already on leaves it on and keeps its page, so the radio group
    // never ends with no tab on.
    uirig::clickButton (panel.tabs[3]); // the tab already on
    EXPECT_TRUE (panel.tabs[3].getToggleState());
    EXPECT_TRUE (pages[3]->isVisible());
    EXPECT_EQ (rig.processor->view.lowerTab.load(), 3);

    // Perform hides every lower page but leaves lowerTab alone, which is what lets the way back
    // find tab 3.
    uirig::clickButton (panel.performButton);
    EXPECT_TRUE (rig.processor->view.perform.load());
    EXPECT_TRUE (panel.performPage.isVisible());
    for (auto* page : pages)
        EXPECT_FALSE (page->isVisible());

    uirig::clickButton (panel.performButton);
    EXPECT_FALSE (rig.processor->view.perform.load());
    EXPECT_TRUE (pages[3]->isVisible()) << "back to the stored tab, not MATRIX";
    EXPECT_TRUE (panel.tabs[3].getToggleState());

    // A rebuilt panel (a theme change) opens where this one was.
    auto& rebuilt = rig.open();
    EXPECT_TRUE (rebuilt.getPages()[3]->isVisible());
}

TEST (Panel, ARestoredStateMovesPerformAndTheTabAsAWholeOnTheNextTick)
{
    // The rig that saves the state is destroyed in this inner scope, so its destructor's reset of
    // the theme and flags runs before the second rig sets them up.
    juce::MemoryBlock saved;
    {
        PanelRig other;
        other.processor->view.perform = true;
        other.processor->view.lowerTab = 3;
        other.processor->getStateInformation (saved);
    }

    PanelRig rig;
    auto& panel = rig.open();
    panel.timerCallback();
    const auto& p = ui::palette();
    // The exciter frame spans y 54 to 316 and its lower knobs end at 199 + 109 = 308, so (40, 312)
    // is frame surface with no control over it.
    const juce::Point<int> insideExciterFrame (40, 312); // below the knobs, inside the frame
    ASSERT_EQ (rig.render().getPixelAt (insideExciterFrame.x, insideExciterFrame.y), p.surface);

    // Restoring state rewrites the processor's view only; the panel does not react until its next
    // timer tick, and then changes Perform, tabs and frames together.
    rig.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    ASSERT_TRUE (rig.processor->view.perform.load());
    // Until the tick the panel shows the old view whole: frames and controls.
    EXPECT_TRUE (panel.length.isVisible());
    EXPECT_EQ (rig.render().getPixelAt (insideExciterFrame.x, insideExciterFrame.y), p.surface);

    panel.timerCallback();
    EXPECT_TRUE (panel.performPage.isVisible());
    EXPECT_TRUE (panel.performButton.getToggleState());
    for (auto* c : panel.getSectionControls())
        EXPECT_FALSE (c->isVisible()) << c->getName();
    // The panel's own paint is read because the Perform page now covers the point; background
    // instead of surface means the frame was not drawn.
    EXPECT_EQ (rig.renderSurface().getPixelAt (insideExciterFrame.x, insideExciterFrame.y), p.background)
        << "frames gone with the controls";

    rig.processor->view.perform = false;
    // The tick clamps an out-of-range tab just as open() does: 9 becomes 4 and is written back.
    rig.processor->view.lowerTab = 9; // a foreign value
    panel.timerCallback();
    EXPECT_TRUE (panel.getPages()[4]->isVisible());
    EXPECT_TRUE (panel.tabs[4].getToggleState());
    EXPECT_EQ (rig.processor->view.lowerTab.load(), 4);
    EXPECT_TRUE (panel.length.isVisible());
}

// The button names the current theme and its tooltip offers the next one in the cycle Night,
// Panel, Vintage, Night.
TEST (Panel, ThemeButtonNamesItsThemeAndHelpWritesTheSetting)
{
    const struct
    {
        ui::ThemeName theme;
        const char* text;
        const char* offers;
    } table[] = { { ui::ThemeName::Night, "NIGHT", "Click for Panel" },
                  { ui::ThemeName::Panel, "PANEL", "Click for Vintage" },
                  { ui::ThemeName::Vintage, "VINTAGE", "Click for Night" } };
    for (const auto& row : table)
    {
        PanelRig rig (row.theme);
        auto& panel = rig.open();
        EXPECT_EQ (panel.themeButton.getButtonText(), row.text);
        EXPECT_TRUE (panel.themeButton.getTooltip().contains (row.offers)) << panel.themeButton.getTooltip();
        EXPECT_EQ (panel.limit.getButtonText(), "LIMIT");
        EXPECT_EQ (panel.live.getComponentID(), "liveKey");

        int cycles = 0;
        // cycleTheme is replaced by a counter, so the click is counted without the theme actually
        // changing and the panel being rebuilt.
        panel.cycleTheme = [&cycles] { ++cycles; };
        uirig::clickButton (panel.themeButton);
        EXPECT_EQ (cycles, 1);
    }

    PanelRig rig (ui::ThemeName::Vintage);
    auto& panel = rig.open();
    ASSERT_TRUE (panel.helpButton.isVisible());
    // HELP toggles the shared flag and also writes "on" or "off" to the user settings under the
    // editor's application name.
    uirig::clickButton (panel.helpButton);
    EXPECT_TRUE (ui::helpIsShown);
    EXPECT_EQ (ui::openSettings (OrvoEditor::appName)->getValue ("help"), "on");
    uirig::clickButton (panel.helpButton);
    EXPECT_FALSE (ui::helpIsShown);
    EXPECT_EQ (ui::openSettings (OrvoEditor::appName)->getValue ("help"), "off");
}

TEST (Panel, SkirtsAndAccentsAreSetFromThePaletteOfTheBuild)
{
    PanelRig rig (ui::ThemeName::Panel);
    auto& panel = rig.open();
    const auto& p = ui::palette();
    // The skirt colour is stored as a property value holding a 64-bit integer; going through int64
    // and then uint32 recovers the colour's ARGB value.
    auto skirtOf = [] (ui::LabelledKnob& k) {
        return juce::Colour ((juce::uint32) (juce::int64) k.knob.getProperties()[ui::skirtColourProperty]);
    };
    // The Panel theme is set before open(), so the expected colours come from that palette as it
    // stood when the knobs were built.
    EXPECT_EQ (skirtOf (panel.length), p.rose.darker (0.35f));
    EXPECT_EQ (skirtOf (panel.extBlend), p.rose.darker (0.35f));
    EXPECT_EQ (skirtOf (panel.decay), p.orange.darker (0.45f));
    EXPECT_TRUE ((bool) panel.performButton.getProperties()[ui::accentKeyProperty]);
    EXPECT_TRUE ((bool) panel.learn.learnButton.getProperties()[ui::accentKeyProperty]);
    EXPECT_FALSE (panel.outputLevel.showValueBox);
    EXPECT_EQ (panel.outputLevel.knob.getTextBoxPosition(), juce::Slider::NoTextBox);
}

TEST (Panel, EachTabShowsItsRealPageAtThePageBounds)
{
    // The standalone rig is used, so the pages are checked with the keyboard laid out too.
    PanelRig rig (ui::ThemeName::Night, true);
    auto& panel = rig.open();
    const auto pagesArea = panel.getLayout().pages;

    const struct
    {
        int tab;
        juce::Component* page;
        // Only real pages are held to having their own controls; INPUTS is checked for bounds and
        // visibility alone.
        bool real;
    } table[] = {
        { 0, dynamic_cast<ui::MatrixPanel*> (panel.getPages()[0]), true },
        { 1, dynamic_cast<ui::EnvelopesPage*> (panel.getPages()[1]), true },
        { 2, panel.getPages()[2], false }, // INPUTS: built on another branch
        { 3, dynamic_cast<ui::VoicePage*> (panel.getPages()[3]), true },
        { 4, dynamic_cast<ui::EffectsPage*> (panel.getPages()[4]), true },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE ("tab " + juce::String (row.tab));
        // A null pointer means the dynamic_cast in the table found a different class; ASSERT ends
        // the whole test here, skipping the remaining rows.
        ASSERT_NE (row.page, nullptr) << "not the page's own class";
        uirig::clickButton (panel.tabs[(size_t) row.tab]);
        EXPECT_EQ (rig.processor->view.lowerTab.load(), row.tab);
        EXPECT_EQ (row.page->getBounds(), pagesArea);
        // showing walks the parent chain up to the panel, so a page that is visible inside a
        // hidden parent still fails.
        EXPECT_TRUE (showing (*row.page, panel));
        if (row.real)
        {
            EXPECT_GT (row.page->getNumChildComponents(), 4) << "a page with its controls";
        }
        for (int other = 0; other < 5; ++other)
        {
            if (other != row.tab)
            {
                EXPECT_FALSE (panel.getPages()[(size_t) other]->isVisible()) << other;
            }
        }

        // Perform and back returns to this page.
        uirig::clickButton (panel.performButton);
        EXPECT_FALSE (row.page->isVisible());
        uirig::clickButton (panel.performButton);
        EXPECT_TRUE (row.page->isVisible());
    }

    EXPECT_NE (dynamic_cast<ui::FilterSection*> (&panel.filterSection), nullptr);
    EXPECT_EQ (panel.filterSection.getBounds(), panel.getLayout().filterSection);
    EXPECT_EQ (panel.presetBar.getBounds(), panel.getLayout().presetBar);
    EXPECT_GT (panel.presetBar.getNumChildComponents(), 3);
}

TEST (Panel, ThePresetBrowserOpensOverTheWholePanelWithItsCardUnderTheBar)
{
    PanelRig rig;
    auto& panel = rig.open();
    auto& browser = panel.presetBar.getBrowser();
    // The browser is a child of the panel, not of the preset bar, and is added last so it paints
    // over every other child.
    ASSERT_EQ (browser.getParentComponent(), &panel);
    EXPECT_EQ (panel.getIndexOfChildComponent (&browser), panel.getNumChildComponents() - 1) << "topmost";
    EXPECT_FALSE (browser.isVisible());
    EXPECT_EQ (browser.getBounds(), panel.getLayout().browser);
    // The browser covers its layout area while its card, the visible part, sits at browserCard
    // under the bar.
    EXPECT_EQ (browser.getCard(), panel.getLayout().browserCard);

    uirig::clickButton (panel.presetBar.namePlate);
    EXPECT_TRUE (browser.isVisible());
}

TEST (Panel, NonParameterChangesAskTheHostForADisplayRefreshOnly)
{
    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
        {
            ++calls;
            // nonParameter starts true and is ANDed on every call, so one notification carrying
            // any other change flag fails the test for good.
            nonParameter = nonParameter && details.nonParameterStateChanged && ! details.parameterInfoChanged
                           && ! details.latencyChanged && ! details.programChanged;
        }
        int calls = 0;
        bool nonParameter = true;
    } listener;

    PanelRig rig;
    auto& panel = rig.open();
    rig.processor->addListener (&listener);

    const struct
    {
        const char* what;
        std::function<void()> action;
    } table[] = {
        { "pins", [&] { panel.matrixPage.onChange(); } },
        { "effect order", [&] { panel.effectsPage.move (1, 1); } },
        { "preset", [&] { panel.presetBar.onChange(); } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        const int before = listener.calls;
        row.action();
        // At least one notification per action; more than one is allowed.
        EXPECT_GE (listener.calls, before + 1);
    }
    EXPECT_TRUE (listener.nonParameter);
    rig.processor->removeListener (&listener);
}

TEST (Panel, EnvelopesHelpMatrixHintsAndVintageTimes)
{
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Vintage })
    {
        SCOPED_TRACE (ui::themeSettingText (theme));
        PanelRig rig (theme);
        // Cleared before open() so the panel is built with help off, which is what keeps the
        // Vintage help hidden below.
        ui::helpIsShown = false;
        auto& panel = rig.open();
        const bool vintage = theme == ui::ThemeName::Vintage;

        EXPECT_TRUE (panel.envelopesPage.help.getText().startsWith ("The string rings and dies away by itself."));
        EXPECT_EQ (panel.envelopesPage.help.getParentComponent(), &panel.envelopesPage);
        EXPECT_EQ (panel.envelopesPage.help.isVisible(), ! vintage) << "Vintage hides help until HELP";
        EXPECT_EQ (panel.matrixPage.pageHints.size(), 4);
        EXPECT_TRUE (panel.matrixPage.pageHints[0].startsWith ("Pitch:"));
        EXPECT_NE (panel.getModulationDisplay(), nullptr);
        // The modulation display finds at least one knob that a modulation destination names.
        EXPECT_FALSE (panel.getModulationDisplay()->getConnections().empty()) << "knobs a destination names";
    }
}

} // namespace panel_test
