/*
 * Draws a row of parameter bars and turns the mouse into step values. mouseDown and mouseDrag map
 * x to a step and y to a 0..1 value, keeping one host gesture open per step and closing it when
 * the pointer crosses to another step, on mouse-up or on destruction. paint records each value it
 * draws in shownValues, and the 50 ms timer (or the owner's tick) repaints only when some
 * parameter no longer matches what was drawn. PeakMeter draws its two stored levels as segmented
 * or gradient bars.
 */
#include "ui/foundation/controls/StepEditor.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
constexpr float margin = 4.0f;
}

StepEditor::StepEditor (std::vector<juce::AudioProcessorParameter*> stepParameters, juce::Colour barColour)
    : steps (std::move (stepParameters)), shownValues (steps.size(), -1.0f), colour (barColour)
{
    // Polling catches values changed from outside the editor; followOwnersClock stops this timer
    // when the owner drives tick instead.
    startTimer (50);
}

StepEditor::~StepEditor()
{
    stopTimer();
    // Closes a gesture still open from a drag, so the host never keeps a step half-edited after
    // the editor is gone.
    endGesture();
}

int StepEditor::stepAt (float x) const
{
    const int n = (int) steps.size();
    if (n == 0)
        return -1;
    const float W = juce::jmax ((float) getWidth() - 2.0f * margin, 0.0f);
    // A zero-wide editor has every point on its first step.
    if (W <= 0.0f)
        return 0;
    // Example: width 108 leaves W = 100; with 16 steps, x = 54 gives (50 / 100) * 16 = 8, so step
    // 8. Points past either edge are clamped to the first or last step.
    const auto i = (int) ((x - margin) / W * (float) n);
    return juce::jlimit (0, n - 1, i);
}

void StepEditor::endGesture()
{
    if (dragStep >= 0 && dragStep < (int) steps.size())
        steps[(size_t) dragStep]->endChangeGesture();
    dragStep = -1;
}

void StepEditor::editAt (juce::Point<float> point)
{
    const int i = stepAt (point.x);
    if (i < 0)
        return;

    // Dragging within one step keeps its single gesture; crossing into another step ends the old
    // gesture before opening the new one.
    if (i != dragStep)
    {
        endGesture();
        dragStep = i;
        steps[(size_t) i]->beginChangeGesture();
    }

    const float H = juce::jmax ((float) getHeight() - 2.0f * margin, 0.0f);
    // The top of the bar area is 1 and the bottom is 0: height 86 gives H = 78, so y = 4 yields 1
    // and y = 82 yields 0. With no height, a point above the margin counts as 1, and anything else
    // as 0.
    const float value = H > 0.0f ? juce::jlimit (0.0f, 1.0f, (H + margin - point.y) / H) : (point.y < margin ? 1.0f : 0.0f);
    steps[(size_t) i]->setValueNotifyingHost (value);
    repaint();
}

void StepEditor::mouseDown (const juce::MouseEvent& e) { editAt (e.position); }
void StepEditor::mouseDrag (const juce::MouseEvent& e) { editAt (e.position); }
void StepEditor::mouseUp (const juce::MouseEvent&) { endGesture(); }

void StepEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    const int i = stepAt (e.position.x);
    if (i < 0)
        return;
    auto* step = steps[(size_t) i];
    // A reset is a complete gesture of its own, separate from any drag gesture.
    step->beginChangeGesture();
    step->setValueNotifyingHost (step->getDefaultValue());
    step->endChangeGesture();
    repaint();
}

void StepEditor::timerCallback()
{
    for (size_t i = 0; i < steps.size(); ++i)
    {
        // shownValues starts at -1, outside the normalized 0..1 range, so values differ until the
        // first paint stores what was drawn.
        if (steps[i]->getValue() != shownValues[i])
        {
            repaint();
            return;
        }
    }
}

void StepEditor::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto area = getLocalBounds().toFloat();
    if (p.segmentedBars)
        drawScreen (g, area, 4.0f);
    else
    {
        g.setColour (p.well);
        g.fillRoundedRectangle (area, 4.0f);
    }

    const int n = (int) steps.size();
    if (n == 0)
        return;

    const float W = juce::jmax (area.getWidth() - 2.0f * margin, 0.0f);
    const float H = juce::jmax (area.getHeight() - 2.0f * margin, 0.0f);
    const float s = W / (float) n;
    const float B = H + margin;
    const auto opaque = colour.withAlpha ((juce::uint8) 255);

    for (int i = 0; i < n; ++i)
    {
        const float v = steps[(size_t) i]->getValue();
        shownValues[(size_t) i] = v;
        const float x = margin + s * (float) i + 1.0f;
        // Every fourth step, counting from the first, is drawn at full strength as a beat marker.
        const bool accented = i % 4 == 0;

        if (p.segmentedBars)
        {
            // About one segment per 6 px, never fewer than 4; H = 78 gives 13 segments of 6 px.
            int m = (int) (H / 6.0f);
            if (m <= 4)
                m = 4;
            const float segment = H / (float) m;
            const auto lit = opaque.withMultipliedBrightness (accented ? 1.0f : 0.8f);
            const auto unlit = opaque.withMultipliedSaturation (0.6f).withMultipliedBrightness (0.2f);
            for (int j = 0; j < m; ++j)
            {
                // A segment is lit when its centre lies below the value: with 4 segments and v =
                // 0.5, the centres 0.125 and 0.375 light and 0.625 does not.
                g.setColour (((float) j + 0.5f) / (float) m < v ? lit : unlit);
                g.fillRect (juce::Rectangle<float> (x, B - (float) (j + 1) * segment + 0.75f, s - 2.0f, segment - 1.5f));
            }
        }
        else
        {
            g.setColour (p.surface);
            g.fillRect (juce::Rectangle<float> (x, margin, s - 2.0f, H));
            g.setColour (colour.withAlpha ((juce::uint8) (accented ? 255 : 191)));
            g.fillRect (juce::Rectangle<float> (x, B - H * v, s - 2.0f, juce::jmax (H * v, 0.0f)));
        }
    }
}

PeakMeter::~PeakMeter() = default;

void PeakMeter::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const float w = (float) getWidth(), h = (float) getHeight();
    const float barWidth = (w - 2.0f) / 2.0f;
    const float xs[2] = { 0.0f, barWidth + 2.0f };
    const float levels[2] = { left, right };

    if (p.segmentedMeter)
    {
        // Segments are about 3.5 px tall, at least 6 of them. The top one is the clip colour, the
        // two below it the accent, and the rest green: with n = 6, k 0 to 2 are green, 3 and 4
        // accent, and 5 clip.
        const int n = juce::jmax (juce::roundToInt (h / 3.5f), 6);
        const float segment = h / (float) n;
        for (int bar = 0; bar < 2; ++bar)
        {
            for (int k = 0; k < n; ++k)
            {
                auto c = k < n - 3 ? p.green : (k < n - 1 ? p.accent : p.clip);
                c = ((float) k + 0.5f) / (float) n < levels[bar]
                        ? c.brighter (0.2f)
                        : c.withMultipliedSaturation (0.6f).withMultipliedBrightness (p.unlitBrightness);
                g.setColour (c);
                g.fillRect (juce::Rectangle<float> (xs[bar], h - (float) (k + 1) * segment + 0.5f, barWidth, segment - 1.0f));
            }
        }
        return;
    }

    for (int bar = 0; bar < 2; ++bar)
    {
        g.setColour (p.well);
        g.fillRoundedRectangle (xs[bar], 0.0f, barWidth, h, 1.5f);
        // The gradient runs from red at the top to green at the bottom, so a bar shows red only as
        // its level nears full.
        g.setGradientFill (juce::ColourGradient (p.red, 0.0f, 0.0f, p.green, 0.0f, h, false));
        g.fillRoundedRectangle (xs[bar], h - levels[bar] * h, barWidth, juce::jmax (levels[bar] * h, 0.0f), 1.5f);
    }
}
} // namespace ui
