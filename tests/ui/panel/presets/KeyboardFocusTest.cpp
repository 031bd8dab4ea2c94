// What a player working the preset controls from the keyboard sees, in each
// theme: a ring round the focused list of the browser and round the focused
// control of the panel's header, drawn as the save dialog draws its own;
// the warning box's sign beside its text rather than under it; and Escape closing
// the browser still after its own Save failed and the box was dismissed.
// The images go to /tmp/keyboard-<theme>-*.png for a look.

#include "ui/panel/PanelRig.h"
#include "ui/panel/presets/PresetBarRig.h"

#include <sys/stat.h>

namespace keyboard_focus_test
{

using namespace presetbarrig;

namespace
{
/** Pixels of `area` that stand at 3 to 1 or more from what the same place
    showed without the ring. */
int standingOut (const juce::Image& ringed, const juce::Image& plain, juce::Rectangle<int> area)
{
    int count = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            count += uirig::contrastRatio (ringed.getPixelAt (x, y), plain.getPixelAt (x, y)) >= 3.0 ? 1 : 0;
    return count;
}

/** Checks a ring round `control` (in `root`'s image) a player sees, and
    nothing changed elsewhere. */
void expectRingRound (const juce::Image& ringed, const juce::Image& plain, juce::Component& root,
                      juce::Component& control, const juce::String& what)
{
    const auto bounds = root.getLocalArea (&control, control.getLocalBounds());
    const auto around = bounds.expanded (8).getIntersection (root.getLocalBounds());
    EXPECT_GE (standingOut (ringed, plain, around), 2 * (bounds.getWidth() + bounds.getHeight()))
        << what << ": a ring all round it";
    EXPECT_EQ (uirig::differingPixels (ringed, plain) - uirig::differingPixels (ringed, plain, around), 0)
        << what << ": only round it";
}

/** The box of the pixels of `area` that differ between two images. */
juce::Rectangle<int> inkBox (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    juce::Rectangle<int> box;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (uirig::contrastRatio (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 1.2)
                box = box.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : box.getUnion ({ x, y, 1, 1 });
    return box;
}

// The lines of text drawn in an area: runs of rows with ink, told from the
// same drawing without the text.
int inkLines (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int lines = 0;
    bool inLine = false;
    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        bool ink = false;
        for (int x = area.getX(); x < area.getRight() && ! ink; ++x)
            ink = uirig::contrastRatio (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 1.2;
        lines += ink && ! inLine ? 1 : 0;
        inLine = ink;
    }
    return lines;
}

void keep (const juce::Image& image, const juce::String& name)
{
    uirig::savePng (image, "keyboard-" + name + ".png");
}
} // namespace

class KeyboardFocus : public ThemedBarFixture
{
};

TEST_P (KeyboardFocus, TheFocusedListOfTheBrowserIsRinged)
{
    writePreset ("Warm Pad", "pads");
    build();
    bar->load (indexOf ("Nylon"));
    placeInPanel (1280, 560);
    auto& browser = bar->getBrowser();
    browser.open();
    auto& mark = browser.getFocusMark();
    const auto ground = ui::palette().background;

    mark.globalFocusChanged (nullptr);
    const auto plain = uirig::render (browser, ground);
    for (auto* list : { browser.factoryList.get(), browser.userList.get() })
    {
        auto& box = list->getListBox();
        mark.globalFocusChanged (&box);
        ASSERT_EQ (mark.getMarked(), &box);
        const auto ringed = uirig::render (browser, ground);
        keep (ringed, label + "-browser-" + (list == browser.factoryList.get() ? "factory" : "user"));
        expectRingRound (ringed, plain, browser, box, label);
    }
}

TEST_P (KeyboardFocus, TheFocusedControlOfThePanelsHeaderIsRingedAndOnlyThePanelsOwn)
{
    panelrig::PanelRig rig (GetParam());
    auto& orvo = rig.open();
    auto& mark = orvo.getFocusMark();
    mark.globalFocusChanged (nullptr);
    const auto plain = rig.render();
    for (auto* control : std::initializer_list<juce::Component*> { &orvo.presetBar.saveButton, &orvo.presetBar.namePlate,
                                                                   &orvo.themeButton })
    {
        SCOPED_TRACE (control->getName());
        mark.globalFocusChanged (control);
        ASSERT_EQ (mark.getMarked(), control);
        const auto ringed = rig.render();
        if (control == &orvo.presetBar.saveButton)
            keep (ringed.getClippedImage ({ 0, 0, orvo.getWidth(), 90 }), label + "-header-save");
        expectRingRound (ringed, plain, orvo, *control, label);
    }

    // The browser over the panel rings its own controls; the panel does not
    // ring them a second time.
    mark.globalFocusChanged (&orvo.presetBar.getBrowser().closeButton);
    EXPECT_EQ (mark.getMarked(), nullptr);
}

TEST_P (KeyboardFocus, TheWarningSignStandsBesideItsText)
{
    const auto file = writePreset ("Warm Pad", "pads");
    build();
    bar->load (indexOf ("Warm Pad"));
    placeInPanel (1368, 640);
    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    {
        const presetrig::ModesApply asTheirOwner;
        bar->saveInPlace();
    }
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    auto* box = topWindow();
    ASSERT_NE (box, nullptr);
    ASSERT_TRUE (messageOf (*box).contains ("write-protected")) << messageOf (*box);

    // Drawn with its text and with the text in the ground's colour: what
    // differs is the text; what the second shows is the sign.
    const auto ground = box->findColour (juce::AlertWindow::backgroundColourId);
    const auto withText = uirig::render (*box, ground);
    // The window's frame and sign alone: the look's drawing with no text.
    juce::Image signOnly (juce::Image::ARGB, withText.getWidth(), withText.getHeight(), true);
    {
        juce::Graphics g (signOnly);
        g.fillAll (ground);
        juce::TextLayout noText;
        box->getLookAndFeel().drawAlertBox (g, *box, {}, noText);
    }
    keep (withText, label + "-alert");

    const juce::Rectangle<int> band (3, 4, withText.getWidth() - 6, withText.getHeight() - 64);
    juce::Image bare (juce::Image::ARGB, withText.getWidth(), withText.getHeight(), true);
    bare.clear (bare.getBounds(), ground);
    const auto sign = inkBox (signOnly, bare, band.reduced (4));
    const auto text = inkBox (withText, signOnly, band);
    ASSERT_FALSE (sign.isEmpty()) << label << ": a sign";
    ASSERT_FALSE (text.isEmpty());
    EXPECT_LT (sign.getRight(), text.getX()) << label << ": the sign " << sign.toString() << ", the text " << text.toString();
    // The title, the sentence whole and the path below it: the framework's
    // balanced lines broke the sentence after "left as it".
    EXPECT_EQ (inkLines (withText, signOnly, band), 3) << label;
    answer (0);
}

INSTANTIATE_TEST_SUITE_P (Themes, KeyboardFocus,
                          ::testing::Values (ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage));

//==============================================================================
// Escape closes the browser after its own Save failed and the warning was
// dismissed: the box took the keyboard focus with it, and without a window
// manager nothing gave it back, so Escape reached nothing in the editor.
class BrowserAfterAFailure : public BarFixture
{
};

TEST_F (BrowserAfterAFailure, EscapeClosesTheBrowserAfterItsSaveFailedAndTheWarningWasDismissed)
{
    const auto file = writePreset ("Warm Pad", "pads");
    build();
    bar->load (indexOf ("Warm Pad"));

    juce::Component window;
    window.setBounds (0, 0, 1280, 560);
    placeBar (window, *bar);
    auto& browser = bar->getBrowser();
    window.addToDesktop (0);
    window.setVisible (true);
    browser.open();
    browser.saveButton.grabKeyboardFocus();
    uirig::pump();
    if (! browser.saveButton.hasKeyboardFocus (false))
    {
        window.removeFromDesktop();
        GTEST_SKIP() << "no keyboard focus on this desktop";
    }

    ASSERT_EQ (::chmod (file.getFullPathName().toRawUTF8(), 0444), 0);
    {
        const presetrig::ModesApply asTheirOwner;
        browser.saveButton.triggerClick();
        uirig::pump();
    }
    ::chmod (file.getFullPathName().toRawUTF8(), 0644);
    auto* box = topWindow();
    ASSERT_NE (box, nullptr);
    ASSERT_EQ (box->getName(), ui::SaveDialog::failureTitle);
    answer (0);
    uirig::pump();

    EXPECT_TRUE (browser.isParentOf (juce::Component::getCurrentlyFocusedComponent())) << "the focus back in the browser";
    ASSERT_NE (window.getPeer(), nullptr);
    window.getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (browser.isVisible());
    window.removeAllChildren();
    window.removeFromDesktop();
}
class BarKeys : public BarFixture
{
};

// The framework orders Tab by top edge before left edge; the bar's arrows sit
// lower than SAVE, which put SAVE before them.
TEST_F (BarKeys, TabGoesThroughTheBarFromLeftToRight)
{
    writePreset ("Warm Pad", "pads");
    build();
    juce::Component header;
    header.setBounds (0, 0, 1280, 60);
    placeBar (header, *bar);
    juce::KeyboardFocusTraverser keys;
    const std::vector<juce::Component*> inOrder { &bar->namePlate, &bar->previousButton, &bar->nextButton, &bar->saveButton };
    for (size_t i = 0; i + 1 < inOrder.size(); ++i)
        EXPECT_EQ (keys.getNextComponent (inOrder[i]), inOrder[i + 1]) << "after " << inOrder[i]->getName();
    header.removeAllChildren();
}

// The framework orders Tab by top edge before left edge: the level and pan
// knobs stand higher in the title strip than the keys, and the mappings
// arrow lower, so Tab went from the theme key back left to the arrow.
TEST (PanelKeys, TabGoesAlongTheTitleStripFromLeftToRight)
{
    panelrig::PanelRig rig;
    auto& orvo = rig.open();
    const auto strip = orvo.getLayout().title;
    const auto centreOf = [&] (juce::Component* c) { return orvo.getLocalArea (c, c->getLocalBounds()).getCentre(); };

    juce::KeyboardFocusTraverser keys;
    std::vector<juce::Component*> visited;
    for (auto* c = keys.getDefaultComponent (&orvo); c != nullptr && strip.contains (centreOf (c));
         c = keys.getNextComponent (c))
        visited.push_back (c);

    ASSERT_FALSE (visited.empty());
    EXPECT_EQ (visited.front(), &orvo.presetBar.namePlate) << "the strip's leftmost control first";
    EXPECT_EQ (visited.back(), &orvo.themeButton) << "the strip's rightmost control last";
    for (size_t i = 0; i + 1 < visited.size(); ++i)
        EXPECT_LT (centreOf (visited[i]).x, centreOf (visited[i + 1]).x)
            << visited[i]->getName() << " before " << visited[i + 1]->getName();
    for (auto* control : std::initializer_list<juce::Component*> { &orvo.learn.learnButton, &orvo.learn.mappingsArrow,
                                                                   &orvo.live, &orvo.limit, &orvo.performButton })
        EXPECT_NE (std::find (visited.begin(), visited.end(), control), visited.end()) << control->getName();
}

// A press rings nothing, but a control the press focused is ringed when the
// keys leave it and come back: the name plate, focused by a click anywhere in
// the header, was never ringed again, so Shift+Tab from SAVE went to it unseen.
TEST (FocusMarkAfterAPress, TheControlAPressFocusedIsRingedWhenTheKeysComeBackToIt)
{
    juce::Component window;
    juce::TextButton first { "First" }, second { "Second" };
    window.setBounds (0, 0, 400, 120);
    first.setBounds (20, 40, 100, 30);
    second.setBounds (140, 40, 100, 30);
    window.addAndMakeVisible (first);
    window.addAndMakeVisible (second);
    ui::FocusMark mark (window, [] { return juce::Colours::black; }, ui::FocusMark::Rings::keyMovedFocus);
    window.addToDesktop (0);
    window.setVisible (true);
    uirig::pump();
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    const auto press = [&] (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                juce::MouseInputSource::defaultPressure, 0.0f, juce::Time::currentTimeMillis());
        uirig::pump();
    };
    press ({ 60.0f, 55.0f }, juce::ModifierKeys::leftButtonModifier);
    press ({ 60.0f, 55.0f }, {});
    if (! first.hasKeyboardFocus (false))
    {
        window.removeFromDesktop();
        GTEST_SKIP() << "no keyboard focus on this desktop";
    }
    EXPECT_EQ (mark.getMarked(), nullptr) << "the press rings nothing";

    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey));
    uirig::pump();
    EXPECT_EQ (mark.getMarked(), &second);
    peer->handleKeyPress (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0));
    uirig::pump();
    EXPECT_EQ (mark.getMarked(), &first) << "back on the pressed control by the keys, unringed";
    window.removeFromDesktop();
}
} // namespace keyboard_focus_test
