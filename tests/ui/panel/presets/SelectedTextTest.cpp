// Selected text in every text field the editor shows, drawn in each theme:
// the save dialog's name (its proposal is selected when it opens), the
// browser's search field and the value box a knob opens for typing. The
// selected letters must read on their highlight at 4.5 to 1 or more, and the
// highlight must show on the field, with the keyboard focus and without it.
// Before, Panel drew its dark text on the amber over its dark well: 1.94 to 1
// in the dialog. The images go to /tmp/selected-<theme>-<field>.png.

#include "ui/foundation/controls/BoundControls.h"
#include "ui/panel/presets/PresetBarRig.h"

#include <functional>
#include <map>

namespace selected_text_test
{

using namespace presetbarrig;

namespace
{
/** The colour most pixels of an area have, leaving out `except`. */
juce::Colour commonest (const juce::Image& image, juce::Rectangle<int> area, juce::Rectangle<int> except = {})
{
    std::map<juce::uint32, int> counts;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (! except.contains (x, y))
                ++counts[image.getPixelAt (x, y).getARGB()];
    auto best = counts.begin();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->second > best->second)
            best = it;
    return best == counts.end() ? juce::Colour() : juce::Colour (best->first);
}

struct Reading
{
    double text = 0.0;      ///< the selected letters' ink against the highlight
    double highlight = 0.0; ///< the highlight against the field around it
};

/** Reads a field drawn with text selected: the highlight is the commonest
    colour over the selection, the letters' ink its pixel that stands out most
    (inside a stroke, where a letter covers it whole), the field the commonest
    colour of the field round the selection. */
Reading read (const juce::Image& image, juce::Rectangle<int> selection, juce::Rectangle<int> field)
{
    const auto inside = selection.reduced (1);
    const auto highlight = commonest (image, inside);
    Reading r;
    for (int y = inside.getY(); y < inside.getBottom(); ++y)
        for (int x = inside.getX(); x < inside.getRight(); ++x)
            r.text = juce::jmax (r.text, uirig::contrastRatio (image.getPixelAt (x, y), highlight));
    r.highlight = uirig::contrastRatio (highlight, commonest (image, field, selection.expanded (1)));
    return r;
}

/** A field as it is drawn while it has the keyboard focus: the framework
    draws the highlight at full strength then, and at half without it. A bare
    X server does not reliably give a window the focus, so the field is drawn
    unfocused with its highlight at twice the strength, which is what focus
    would draw. */
void drawAsFocused (juce::TextEditor& field)
{
    const auto highlight = field.findColour (juce::TextEditor::highlightColourId);
    field.setColour (juce::TextEditor::highlightColourId,
                     highlight.withAlpha ((juce::uint8) juce::jmin (255, 2 * highlight.getAlpha())));
}

/** One field on show, with text selected. */
struct Shown
{
    juce::Component* root = nullptr;
    juce::TextEditor* field = nullptr;
};
} // namespace

class SelectedText : public ThemedBarFixture
{
protected:
    /** Measures a field in both focus states and saves the drawing. */
    void check (const Shown& shown, const juce::String& what)
    {
        SCOPED_TRACE (what.toStdString());
        ASSERT_NE (shown.field, nullptr);
        auto& field = *shown.field;
        const auto selected = field.getHighlightedRegion();
        ASSERT_FALSE (selected.isEmpty()) << label;
        // Drawn without the focus first, whatever the X server gave the window.
        juce::Component::unfocusAllComponents();
        ASSERT_FALSE (field.hasKeyboardFocus (true));

        const auto place = [&] (juce::Rectangle<int> r) { return shown.root->getLocalArea (&field, r); };
        const auto selection = place (field.getTextBounds (selected).getBounds());
        const auto area = place (field.getLocalBounds().reduced (3));
        const auto background = ui::palette().background;

        const auto unfocused = uirig::render (*shown.root, background);
        uirig::savePng (unfocused, "selected-" + label + "-" + what + ".png");
        drawAsFocused (field);
        const auto focused = uirig::render (*shown.root, background);
        uirig::savePng (focused, "selected-" + label + "-" + what + "-focused.png");

        for (const auto& [state, image] : { std::pair ("without the focus", unfocused), std::pair ("with the focus", focused) })
        {
            const auto reading = read (image, selection, area);
            EXPECT_GE (reading.text, 4.5) << label << ", " << state << ": the selected letters on their highlight";
            EXPECT_GE (reading.highlight, 1.3) << label << ", " << state << ": the highlight on the field";
        }
    }

};

TEST_P (SelectedText, ReadsOnItsHighlightInEveryTextField)
{
    build();
    bar->load (0);
    ASSERT_EQ (manager().getCurrentName(), "Init");

    // The save dialog, as it opens: its proposal selected whole.
    bar->showSaveDialog();
    auto* dialog = bar->getSaveDialog();
    ASSERT_NE (dialog, nullptr);
    auto* name = dialog->getTextEditor ("name");
    ASSERT_NE (name, nullptr);
    EXPECT_EQ (name->getText(), "Init copy");
    EXPECT_EQ (name->getHighlightedRegion(), juce::Range<int> (0, 9));
    check ({ dialog, name }, "name");
    dismissAll();

    // The browser's search field, its text selected.
    placeInPanel();
    auto& browser = bar->getBrowser();
    bar->openBrowser();
    ASSERT_NE (browser.search, nullptr);
    browser.search->setText ("Pad", false);
    browser.search->setHighlightedRegion ({ 0, 3 });
    check ({ &panel, browser.search.get() }, "search");
    browser.setVisible (false);
    panel.removeChildComponent (&browser);

    // A knob's value box open for typing, its value selected as it opens.
    uirig::ParameterRig rig;
    juce::Component holder;
    holder.setLookAndFeel (&editorsLook->lookAndFeel);
    holder.setSize (120, 140);
    {
        ui::LabelledKnob knob (rig.tree, "amount", "Amount", "");
        holder.addAndMakeVisible (knob);
        knob.setBounds (10, 10, 100, 120);
        knob.knob.showTextBox();
        juce::TextEditor* box = nullptr;
        for (auto* child : knob.knob.getChildren())
            if (auto* valueLabel = dynamic_cast<juce::Label*> (child))
                box = valueLabel->getCurrentTextEditor();
        check ({ &holder, box }, "value-box");
        knob.knob.hideTextBox (true);
        holder.removeChildComponent (&knob);
    }
    holder.setLookAndFeel (nullptr);
}

INSTANTIATE_TEST_SUITE_P (Themes, SelectedText,
                          ::testing::Values (ui::ThemeName::Night, ui::ThemeName::Panel, ui::ThemeName::Vintage));

} // namespace selected_text_test
