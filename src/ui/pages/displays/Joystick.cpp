/*
 * Draws and drives an X/Y pad bound to two parameters, with an optional gesture recorder. The
 * mouse handlers map the pointer into -1..1 through geometry() and write both parameters inside
 * begin/end change gestures. A 33 ms timer reads the values back (or the recorder's output while
 * it plays), keeps a fading trail of past positions and repaints while the knob moves, the trail
 * fades or the recorded path changes. setRecorder() adds the REC, PLAY and SYNC buttons; these
 * write the recorder's atomics on click, and followRecorder() mirrors them back from those atomics
 * on each tick, together with a thinned copy of the recorded path.
 */
#include "ui/pages/displays/Joystick.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
juce::Colour timesFactor (juce::Colour c, int num, int den)
{
    // Scales each colour channel by num/den in integer arithmetic and keeps the alpha; for
    // example, a channel of 200 at 5/6 becomes 166.
    return juce::Colour ((juce::uint8) (c.getRed() * num / den), (juce::uint8) (c.getGreen() * num / den),
                         (juce::uint8) (c.getBlue() * num / den), c.getAlpha());
}
} // namespace

Joystick::Joystick (juce::AudioProcessorValueTreeState& tree, const juce::String& xId, const juce::String& yId)
    : xParameter (tree.getParameter (xId)), yParameter (tree.getParameter (yId))
{
    setTooltip ("Joystick: drag to move (Shift = fine), double-click to centre. Patch Joystick X / Y on the matrix");
    shown = { realValue (xParameter), realValue (yParameter) };
    startTimer (33);
}

Joystick::~Joystick() { stopTimer(); }

float Joystick::realValue (juce::RangedAudioParameter* p) const
{
    return p != nullptr ? p->convertFrom0to1 (p->getValue()) : 0.0f;
}

void Joystick::setRecorder (qv::JoystickRecorder& r)
{
    recorder = &r;
    rec.setTooltip ("Record a gesture: press REC, move the joystick (recording starts with the first movement), press REC again. It then loops");
    play.setTooltip ("Play the recorded gesture as a loop. Moving the joystick takes over again");
    sync.setTooltip ("Sync: the loop is rounded to whole beats and follows the tempo and song position");
    const auto& p = palette();
    rec.setColour (juce::TextButton::buttonOnColourId, p.red);
    play.setColour (juce::TextButton::buttonOnColourId, p.rose);
    sync.setColour (juce::TextButton::buttonOnColourId, timesFactor (p.orange, 5, 6));
    for (auto* b : { &rec, &play, &sync })
    {
        b->setClickingTogglesState (true);
        addAndMakeVisible (*b);
    }
    // A click only stores the button's new toggle state into the recorder with relaxed ordering;
    // PLAY sends command 1 when toggled on and 0 when off.
    rec.onClick = [this] { recorder->armed.store (rec.getToggleState(), std::memory_order_relaxed); };
    play.onClick = [this] { recorder->command.store (play.getToggleState() ? 1 : 0, std::memory_order_relaxed); };
    sync.onClick = [this] { recorder->synced.store (sync.getToggleState(), std::memory_order_relaxed); };
    // Take the recorder's state now, so the first tick at rest has nothing to repaint.
    float x = shown.x, y = shown.y;
    // x and y are thrown away here; the call is made for the button states, lastChangeCount and
    // path it sets. resized() returns early while there is no recorder, so the buttons get their
    // bounds only from the call below.
    followRecorder (x, y);
    resized();
}

Joystick::Geometry Joystick::geometry() const noexcept
{
    const float W = (float) getWidth(), H = (float) getHeight();
    const float P = recorder != nullptr ? juce::jmax (H - 26.0f, 0.0f) : H;
    const float S = juce::jmin (W, P);
    Geometry g;
    g.x0 = (W - S) / 2.0f + 2.0f;
    g.y0 = (P - S) / 2.0f + 2.0f;
    g.s = juce::jmax (S - 4.0f, 0.0f);
    // The pad is the largest centred square, inset 2 px, and c is its inner square, 14 px in from
    // each edge and centred on (cx, cy). For example, 300 x 326 with a recorder gives P 300, s
    // 296, c 268 and a centre at (150, 150).
    g.c = juce::jmax (g.s - 28.0f, 0.0f);
    g.cx = g.x0 + 14.0f + g.c / 2.0f;
    g.cy = g.y0 + 14.0f + g.c / 2.0f;
    return g;
}

void Joystick::resized()
{
    if (recorder == nullptr)
        return;
    const int W = getWidth(), H = getHeight();
    const int b = juce::jmin (H, 26);
    const int y = H - b + 4, h = juce::jmax (b - 4, 0);
    // Splits the width into thirds under the pad, with the last button taking the leftover; for
    // example, W 301 gives 100, 100 and 101 before the 4 px gaps.
    const int t = W / 3;
    const int p = juce::jmin (W - t, t);
    rec.setBounds (2, y, juce::jmax (t - 4, 0), h);
    play.setBounds (t + 2, y, juce::jmax (p - 4, 0), h);
    sync.setBounds (t + p + 2, y, juce::jmax (W - t - p - 4, 0), h);
}

void Joystick::write (float x, float y)
{
    // Anything outside -1..1 (or not a number) never reaches the host.
    auto clean = [] (float v) { return std::isfinite (v) ? juce::jlimit (-1.0f, 1.0f, v) : 0.0f; };
    if (xParameter != nullptr)
        xParameter->setValueNotifyingHost (xParameter->convertTo0to1 (clean (x)));
    if (yParameter != nullptr)
        yParameter->setValueNotifyingHost (yParameter->convertTo0to1 (clean (y)));
}

void Joystick::applyPointer (juce::Point<float> pointer)
{
    const auto g = geometry();
    if (g.c <= 0.0f)
        return; // no inner square: a position would be a division by zero
    // Y is inverted because screen y grows downward. A pointer on the inner square's right edge
    // gives x = 1, and points beyond the square are clamped in write().
    write (2.0f * (pointer.x - g.cx) / g.c, 2.0f * (g.cy - pointer.y) / g.c);
}

void Joystick::mouseDown (const juce::MouseEvent& e)
{
    for (auto* p : { xParameter, yParameter })
        if (p != nullptr)
            p->beginChangeGesture();
    // Alt centres the pad; the gestures opened above are still closed by mouseUp().
    if (e.mods.isAltDown())
    {
        write (0.0f, 0.0f);
        return;
    }
    anchorValue = shown;
    anchorPoint = e.position;
    pointerOffset = {};
    dragFine = e.mods.isShiftDown();
    // A plain press jumps the knob under the pointer, since pointerOffset is zero; a Shift press
    // leaves the knob where it is until the drag moves.
    if (! dragFine)
        applyPointer (e.position);
}

void Joystick::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isAltDown())
        return;
    const auto g = geometry();
    if (g.c <= 0.0f)
        return;
    // Pressing or releasing Shift starts the drag afresh from here, so the
    // knob never jumps. After a fine stretch the pointer is no longer over
    // the knob: the plain drag then keeps the distance between them.
    if (e.mods.isShiftDown() != dragFine)
    {
        dragFine = e.mods.isShiftDown();
        anchorPoint = e.position;
        anchorValue = { realValue (xParameter), realValue (yParameter) };
        // Finds the knob's screen position with the same mapping paint() uses in at().
        pointerOffset = juce::Point<float> (g.cx + anchorValue.x * g.c / 2.0f, g.cy - anchorValue.y * g.c / 2.0f) - e.position;
    }
    if (dragFine)
    {
        // Fine mode moves a tenth as far: a drag across the whole inner square (c px) moves 0.2
        // instead of 2, so with c = 268 a 134 px drag moves 0.1. Y is subtracted because screen y
        // grows downward.
        const auto d = (e.position - anchorPoint) * (0.1f * 2.0f / g.c);
        write (anchorValue.x + d.x, anchorValue.y - d.y);
        return;
    }
    applyPointer (e.position + pointerOffset);
    anchorPoint = e.position;
    anchorValue = { realValue (xParameter), realValue (yParameter) };
}

void Joystick::mouseUp (const juce::MouseEvent&)
{
    // Closes the gestures that mouseDown() opened, including after an Alt press.
    for (auto* p : { xParameter, yParameter })
        if (p != nullptr)
            p->endChangeGesture();
}

void Joystick::mouseDoubleClick (const juce::MouseEvent&)
{
    // Centring is a complete gesture of its own, so the host sees a single change from wherever
    // the knob was to 0, 0.
    for (auto* p : { xParameter, yParameter })
        if (p != nullptr)
            p->beginChangeGesture();
    write (0.0f, 0.0f);
    for (auto* p : { xParameter, yParameter })
        if (p != nullptr)
            p->endChangeGesture();
}

bool Joystick::followRecorder (float& x, float& y)
{
    auto& r = *recorder;
    const bool playing = r.playing.load (std::memory_order_relaxed);
    // Button states are set without notification, so this mirroring never fires onClick and writes
    // back to the recorder. REC stays lit while the recorder is armed and while it is recording.
    rec.setToggleState (r.armed.load (std::memory_order_relaxed) || r.recording.load (std::memory_order_relaxed),
                        juce::dontSendNotification);
    play.setToggleState (playing, juce::dontSendNotification);
    sync.setToggleState (r.synced.load (std::memory_order_relaxed), juce::dontSendNotification);
    play.setEnabled (r.pointCount.load (std::memory_order_relaxed) > 1);
    if (playing)
    {
        x = r.outputX.load (std::memory_order_relaxed);
        y = r.outputY.load (std::memory_order_relaxed);
    }
    const int count = r.changeCount.load (std::memory_order_relaxed);
    // The path is copied only when the recorder's change counter has moved since the last copy.
    if (count == lastChangeCount)
        return false;
    lastChangeCount = count;
    // Sized before taking the spin lock so nothing allocates while the lock is held, then trimmed
    // to the number of points actually copied.
    path.resize ((size_t) pathPoints);
    int m = 0;
    {
        const juce::SpinLock::ScopedLockType hold (r.lock);
        // pointCount is clamped to the buffer's size, so a larger count never reads past the end.
        const int n = juce::jlimit (0, (int) r.points.size(), r.pointCount.load (std::memory_order_relaxed));
        m = juce::jmin (pathPoints, n);
        for (int k = 0; k < m; ++k)
        {
            // Picks m points spread evenly over the n recorded, first and last included; for
            // example, n 10 and m 4 give indices 0, 3, 6 and 9.
            const int i = m > 1 ? (int) ((long long) k * (n - 1) / (m - 1)) : 0;
            path[(size_t) k] = { r.points[(size_t) i].x, r.points[(size_t) i].y };
        }
    }
    path.resize ((size_t) m);
    return true;
}

void Joystick::timerCallback()
{
    float x = realValue (xParameter), y = realValue (yParameter);
    const bool pathChanged = recorder != nullptr && followRecorder (x, y);

    // At rest, the trail loses one point per tick, and repainting stops once the trail is empty
    // unless the recorded path has changed.
    if (juce::Point<float> (x, y) == shown)
    {
        if (trail.empty())
        {
            if (pathChanged)
                repaint();
            return;
        }
        trail.pop_back();
    }
    else
    {
        // A move pushes the old position onto the front, so the trail runs newest first; points
        // beyond trailPoints are dropped from the back.
        trail.push_front (shown);
        shown = { x, y };
    }
    while (trail.size() > (size_t) trailPoints)
        trail.pop_back();
    repaint();
}

void Joystick::paint (juce::Graphics& g)
{
    const auto& p = palette();
    const auto geo = geometry();
    const auto accent = p.rose;
    auto at = [&geo] (juce::Point<float> v) { return juce::Point<float> (geo.cx + v.x * geo.c / 2.0f, geo.cy - v.y * geo.c / 2.0f); };

    g.setColour (p.well);
    g.fillRoundedRectangle (geo.x0, geo.y0, geo.s, geo.s, 8.0f);
    g.setColour (p.outline);
    g.drawRoundedRectangle (geo.x0 + 0.5f, geo.y0 + 0.5f, juce::jmax (geo.s - 1.0f, 0.0f), juce::jmax (geo.s - 1.0f, 0.0f), 8.0f, 1.0f);

    const float left = geo.x0 + 14.0f, top = geo.y0 + 14.0f;
    for (int k = 0; k <= 4; ++k)
    {
        // Draws five lines each way at the quarters, with the middle ones brighter; offsets are
        // truncated to whole pixels.
        g.setColour (p.traceDim.withAlpha ((juce::uint8) (k == 2 ? 0x73 : 0x2E)));
        const float offset = (float) (int) (geo.c * (float) k / 4.0f);
        g.fillRect (left + offset, top, 1.0f, geo.c);
        g.fillRect (left, top + offset, geo.c, 1.0f);
    }

    if (recorder != nullptr && path.size() >= 2)
    {
        juce::Path line;
        line.startNewSubPath (at (path.front()));
        for (size_t i = 1; i < path.size(); ++i)
            line.lineTo (at (path[i]));
        g.setColour (accent.withAlpha ((juce::uint8) (recorder->playing.load (std::memory_order_relaxed) ? 0x73 : 0x33)));
        g.strokePath (line, juce::PathStrokeType (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    float opacity = 0.35f;
    for (auto point : trail)
    {
        const auto c = at (point);
        g.setColour (accent.withMultipliedAlpha (opacity));
        g.fillEllipse (c.x - 3.0f, c.y - 3.0f, 6.0f, 6.0f);
        // Dots fade from 0.35 opacity by a factor of 0.8 per step, newest first: 0.35, 0.28, 0.224
        // and so on.
        opacity *= 0.8f;
    }

    const auto knob = at (shown);
    const auto centre = at ({ 0.0f, 0.0f });
    g.setColour (accent.withAlpha ((juce::uint8) 0x59));
    g.drawLine (centre.x, centre.y, knob.x, knob.y, 2.0f);
    g.setColour (accent.withAlpha ((juce::uint8) 0x40));
    g.fillEllipse (knob.x - 15.0f, knob.y - 15.0f, 30.0f, 30.0f);
    // Each channel moves 37.5% of the way toward white, so a channel of 200 becomes 220. The
    // radial gradient runs from this highlight to the accent at 2/3 brightness.
    auto lighter = juce::Colour ((juce::uint8) (255 - 0.625f * (255 - accent.getRed())),
                                 (juce::uint8) (255 - 0.625f * (255 - accent.getGreen())),
                                 (juce::uint8) (255 - 0.625f * (255 - accent.getBlue())), accent.getAlpha());
    g.setGradientFill (juce::ColourGradient (lighter, knob.x - 4.0f, knob.y - 5.0f, timesFactor (accent, 2, 3),
                                             knob.x + 6.0f, knob.y + 7.0f, true));
    g.fillEllipse (knob.x - 9.0f, knob.y - 9.0f, 18.0f, 18.0f);

    const bool period = p.periodLettering;
    const auto font = fonts::readout (p.readoutSize (11.0f), false);
    g.setFont (font);
    g.setColour (p.traceDim);
    const juce::Rectangle<float> area (geo.x0 + 8.0f, geo.y0 + 5.0f, juce::jmax (geo.s - 16.0f, 0.0f), juce::jmax (geo.s - 10.0f, 0.0f));
    // Each value is shown to two decimals; the width test below measures the widest sample
    // reading.
    const auto xText = "X " + juce::String (shown.x, 2), yText = "Y " + juce::String (shown.y, 2);
    // The period lettering may not fit on one line: X and Y go to the corners.
    if (period && font.getStringWidthFloat ("X -0.00   Y -0.00") > area.getWidth())
    {
        g.drawText (xText, area, juce::Justification::bottomLeft, false);
        g.drawText (yText, area, juce::Justification::bottomRight, false);
    }
    else
        g.drawText (xText + "   " + yText, area, juce::Justification::bottomLeft, true);
}
} // namespace ui
