/*
 * Paints the on-screen keyboard in the Vintage look whenever the palette asks for key caps, and
 * otherwise passes each drawing call to the framework's keyboard unchanged. The palette is read on
 * every paint, so a theme change shows on the next repaint without any call here. The three clock
 * methods reach the framework keyboard's private timer base through a cast. followOwnersClock
 * stops that timer, followKeys runs its callback on the owner's tick, and hasClockOfItsOwn reports
 * whether the timer still runs.
 */
#include "ui/foundation/Keyboard.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
Keyboard::~Keyboard() = default;

namespace
{
// The framework keeps the keyboard's clock a private base; an explicit cast
// may still name it (the conversion is well-formed, only inaccessible).
juce::Timer& ownClock (Keyboard& keys) { return *(juce::Timer*) &keys; }
const juce::Timer& ownClock (const Keyboard& keys) { return *(const juce::Timer*) &keys; }
} // namespace

// Only the timer stops. From here on, keys played elsewhere are redrawn only when the owner calls
// followKeys.
void Keyboard::followOwnersClock() { ownClock (*this).stopTimer(); }

// Runs the framework's own timer callback directly, so the same change test and repaint happen,
// just on the owner's tick.
void Keyboard::followKeys() { ownClock (*this).timerCallback(); }

bool Keyboard::hasClockOfItsOwn() const { return ownClock (*this).isTimerRunning(); }

void Keyboard::drawWhiteNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                              juce::Colour lineColour, juce::Colour textColour)
{
    if (! palette().keyCaps)
    {
        juce::MidiKeyboardComponent::drawWhiteNote (note, g, area, isDown, isOver, lineColour, textColour);
        return;
    }

    const auto& p = palette();
    // A held key takes keyDown even under the mouse. Hover only brightens the ivory by 0.15.
    g.setColour (isDown ? p.keyDown : (isOver ? p.ivory.brighter (0.15f) : p.ivory));
    g.fillRect (area);
    g.setColour (p.background);
    // A one-pixel strip of background colour on each key's left edge separates neighbouring keys.
    // The framework's line colour is not used in this look.
    g.fillRect (juce::Rectangle<float> (area.getX(), area.getY(), 1.0f, area.getHeight()));

    const auto text = getWhiteNoteText (note);
    if (text.isEmpty())
        return;
    g.setColour (p.keyInk);
    g.setFont (fonts::legend (13.0f, true));
    // The text box skips the one-pixel separator and leaves 2 px at the bottom. Sizes are clamped
    // at zero so a very narrow key gives an empty box, not a negative one. The text is one line,
    // squeezed to at most 80% width.
    g.drawFittedText (text,
                      { juce::roundToInt (area.getX() + 1.0f), juce::roundToInt (area.getY()),
                        juce::roundToInt (juce::jmax (area.getWidth() - 1.0f, 0.0f)),
                        juce::roundToInt (juce::jmax (area.getHeight() - 2.0f, 0.0f)) },
                      juce::Justification::centredBottom, 1, 0.8f);
}

void Keyboard::drawBlackNote (int note, juce::Graphics& g, juce::Rectangle<float> area, bool isDown, bool isOver,
                              juce::Colour noteFillColour)
{
    if (! palette().keyCaps)
    {
        juce::MidiKeyboardComponent::drawBlackNote (note, g, area, isDown, isOver, noteFillColour);
        return;
    }

    const auto& p = palette();
    // Sharps are drawn in the background colour. A held sharp uses keyDown darkened by 0.35, and
    // hover lifts the background by 0.25.
    g.setColour (isDown ? p.keyDown.darker (0.35f) : (isOver ? p.background.brighter (0.25f) : p.background));
    g.fillRect (area);
}

void Keyboard::drawUpDownButton (juce::Graphics& g, int w, int h, bool isMouseOver, bool isButtonPressed, bool movesOctavesUp)
{
    if (! palette().keyCaps)
    {
        juce::MidiKeyboardComponent::drawUpDownButton (g, w, h, isMouseOver, isButtonPressed, movesOctavesUp);
        return;
    }

    const auto& p = palette();
    g.setColour (isButtonPressed ? p.keyButton.darker (0.05f) : (isMouseOver ? p.keyButton.brighter (0.08f) : p.keyButton));
    g.fillRect (0, 0, w, h);

    // The arrow's half-depth is 30% of the button width, capped at 5 px: w = 12 gives 3.6 and w =
    // 20 gives 5. With d = 1 the tip sits right of centre, and with d = −1 left. The triangle is
    // 2.4 × e tall.
    const float e = juce::jmin (0.3f * (float) w, 5.0f);
    const float d = movesOctavesUp ? 1.0f : -1.0f;
    const float cx = (float) w / 2.0f, cy = (float) h / 2.0f;
    juce::Path arrow;
    arrow.addTriangle (cx + d * e, cy, cx - d * e, cy - 1.2f * e, cx - d * e, cy + 1.2f * e);
    g.setColour (p.keyInk);
    g.fillPath (arrow);
}
} // namespace ui
