/*
 * Lays out and paints the playing page: a scope box at the top left, a joystick box at the top
 * right and a strip of five knobs along the bottom (four macros plus the panel's fifth). resized()
 * works out the three box rectangles first, then places each child inside its box's content area
 * through contentOf, so paint() and the children share the same boxes. When a tempo painter is
 * set, resized() cuts a strip from the bottom of the scope's content for it, and paint() calls it
 * last, over the boxes.
 */
#include "ui/pages/PerformPage.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Palette.h"
#include "ui/pages/FamilyPage.h"

namespace ui
{
namespace
{
// Inside a box: 14 px in from the sides, 32 down from the top, 14 up from the bottom.
juce::Rectangle<int> contentOf (juce::Rectangle<int> box)
{
    // The height works out to h - 46, floored at 0. For example, a 300 x 200 box gives content at
    // (14, 32), 272 x 154.
    return { box.getX() + 14, box.getY() + 32, juce::jmax (box.getWidth() - 28, 0), juce::jmax (box.getHeight() - 28, 18) - 18 };
}
} // namespace

PerformPage::PerformPage (juce::AudioProcessorValueTreeState& tree, PhosphorScope::Source scopeSource,
                          const juce::String& title, const juce::String& scopeCaption, const juce::String& xId,
                          const juce::String& yId, const PerformFifthKnob& fifth)
    : scope (std::move (scopeSource)),
      joystick (tree, xId, yId),
      fifthKnob (tree, fifth.parameterId, fifth.caption, fifth.help),
      scopeTitle (title),
      stripTitle (fifth.stripTitle)
{
    scope.caption = scopeCaption;
    // Binds parameters "macro1" to "macro4" in order, one knob each.
    for (int k = 1; k <= 4; ++k)
        macros.push_back (std::make_unique<LabelledKnob> (tree, "macro" + juce::String (k), "Macro " + juce::String (k),
                                                          "Macro " + juce::String (k) + ": patch it on the matrix (Macro rows) to any destinations"));
    addAndMakeVisible (scope);
    addAndMakeVisible (joystick);
    const auto macroSkirt = scaledColour (palette().rose, 20.0f / 27.0f);
    for (auto& knob : macros)
    {
        setSkirtColour (knob->knob, macroSkirt);
        addAndMakeVisible (*knob);
    }
    setSkirtColour (fifthKnob.knob, scaledColour (palette().orange, 20.0f / 29.0f));
    addAndMakeVisible (fifthKnob);
}

PerformPage::~PerformPage() = default;

void PerformPage::resized()
{
    const int W = getWidth(), H = getHeight();
    // Example at 900 x 600: the strip is 200 high at y 400, which leaves 388 above after the 12 px
    // gap. The joystick takes 388 x 388 on the right, and the scope is 500 wide on the left (512
    // less another 12 px gap).
    const int c = juce::jmin (H / 3, 220);
    macroBox = { 0, H - c, W, c };
    const int T = H - c;
    const int Tb = T - juce::jmin (T, 12);
    const int J = juce::jmin (juce::jmin (W / 2, Tb), W);
    joystickBox = { W - J, 0, J, Tb };
    scopeBox = { 0, 0, (W - J) - juce::jmin (W - J, 12), Tb };

    auto scopeArea = contentOf (scopeBox);
    // Reset on every layout, so without a painter the area stays empty.
    tempoArea = {};
    if (tempoPainter)
    {
        const int h = scopeArea.getHeight();
        const int t = juce::jmin (h, 26);
        tempoArea = { 14, scopeArea.getBottom() - t, scopeArea.getWidth(), t };
        // Allows 26 px for the tempo plus 8 px of gap; a scope shorter than 34 px collapses to
        // nothing rather than going negative.
        scopeArea.setHeight (h < 34 ? 0 : h - 34);
    }
    scope.setBounds (scopeArea);
    joystick.setBounds (contentOf (joystickBox));

    const auto strip = contentOf (macroBox);
    const int slot = strip.getWidth() / 5;
    std::vector<LabelledKnob*> knobs;
    for (auto& m : macros)
        knobs.push_back (m.get());
    knobs.push_back (&fifthKnob);
    for (size_t i = 0; i < knobs.size(); ++i)
    {
        const int x = strip.getX() + (int) i * slot;
        // The last knob takes the rounding leftover; for example, an 872 px strip gives four slots
        // of 174 and a last one of 176.
        const int width = i + 1 < knobs.size() ? slot : strip.getWidth() - 4 * slot;
        knobs[i]->setBounds (x + 10, strip.getY(), juce::jmax (width - 20, 0), strip.getHeight());
    }
}

void PerformPage::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const std::pair<juce::Rectangle<int>, juce::String> boxes[] = { { scopeBox, scopeTitle }, { joystickBox, "JOYSTICK" }, { macroBox, stripTitle } };
    for (size_t i = 0; i < 3; ++i)
    {
        const auto box = boxes[i].first.toFloat();
        const juce::Rectangle<float> titleArea (box.getX() + 14.0f, box.getY() + 8.0f, juce::jmax (box.getWidth() - 28.0f, 0.0f),
                                                juce::jmin (juce::jmax (box.getHeight() - 16.0f, 0.0f), 20.0f));
        // A ruled palette draws only the frame and the name, and skips the filled surface and the
        // header below.
        if (p.ruled)
        {
            drawRuledFrame (g, box);
            drawRuledName (g, boxes[i].second, titleArea);
            continue;
        }
        g.setColour (p.surface);
        g.fillRoundedRectangle (box, 6.0f);
        g.setColour (p.outline.withAlpha ((juce::uint8) 0xCC));
        g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (box.getWidth() - 1.0f, 0.0f),
                                juce::jmax (box.getHeight() - 1.0f, 0.0f), 6.0f, 1.0f);
        // Only the macro strip (index 2) gets a rose header; the scope and joystick boxes get
        // orange.
        drawSectionHeader (g, titleArea, boxes[i].second, i == 2 ? p.rose : p.orange);
    }
    if (tempoPainter)
        tempoPainter (g, tempoArea);
}
} // namespace ui
