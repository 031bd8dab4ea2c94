/*
 * Draws an envelope as a chain of segments and, when editable, lets handles on them drag
 * parameters. `update` runs on its own 33 ms timer while visible, or on the panel's clock after
 * `followPanelClock`; it pulls the shape from `shapeSource`, calls `layOut` when the shape
 * changed, and places the playhead dot through `placeDot`. `layOut` orders the stages as held
 * stages, a second copy of the loop, then released stages, sizes them by square-root time, and
 * derives the handles from them. The mouse handlers find the nearest handle and turn pointer
 * motion into normalised values inside one begin/end change gesture, which `endDrag` always
 * closes.
 */
#include "ui/pages/envelope/EnvelopeDisplay.h"

#include "ui/foundation/Palette.h"

#include <cmath>

namespace ui
{
namespace
{
// A handle is grabbed only when the pointer is strictly closer than 9 px.
constexpr float hitRadius = 9.0f;
constexpr int refreshMs = 33;

// How far along its rise or fall a ramp is at fraction t of its width.
float rampFraction (const EnvelopeShape::Stage& stage, float curveAmount, bool rising, float t)
{
    if (stage.curve.has_value())
    {
        const float c = *stage.curve;
        const float m = 6.0f * std::abs (c);
        if (m <= 0.0f)
            return t;
        if (c > 0.0f)
            return (1.0f - std::exp (-m * t)) / (1.0f - std::exp (-m));
        return (std::exp (m * t) - 1.0f) / (std::exp (m) - 1.0f);
    }
    const float k = (rising ? 4.0f : 8.0f) * curveAmount;
    if (k <= 0.0f)
        return t;
    return (1.0f - std::exp (-k * t)) / (1.0f - std::exp (-k));
}
} // namespace

EnvelopeDisplay::EnvelopeDisplay()
{
    // The display takes no mouse input until `setEditable` turns it on.
    setInterceptsMouseClicks (false, false);
}

EnvelopeDisplay::~EnvelopeDisplay()
{
    // A display that goes mid-drag (the panel rebuilt under the mouse)
    // closes the gesture it opened; nobody else could.
    endDrag();
}

void EnvelopeDisplay::setTraceColour (juce::Colour colour)
{
    if (colour == traceColour)
        return;
    traceColour = colour;
    repaint();
}

void EnvelopeDisplay::setShowLabels (bool show)
{
    showLabels = show;
    // Labels take plot height, so the segments and handles have to be rebuilt.
    layOut();
    repaint();
}

void EnvelopeDisplay::setShowTimes (bool show)
{
    showTimes = show;
    layOut();
    repaint();
}

void EnvelopeDisplay::setEditable (bool shouldBeEditable)
{
    editable = shouldBeEditable;
    setInterceptsMouseClicks (editable, false);
}

EnvelopeDisplay::Plot EnvelopeDisplay::plot() const
{
    Plot p;
    const int W = getWidth(), H = getHeight();
    // With H = 100, a loop, labels, and period lettering with times: height 92, less the 6 px loop
    // band, is 86, less 26 gives 60, with `top` = 10.
    p.height = (float) juce::jmax (H - 8, 0);
    if (shape.loopStart >= 0 && H >= 30)
        p.band = juce::jmin (p.height, 6.0f);
    p.height -= p.band;
    if (showLabels)
        p.height -= juce::jmin (p.height, palette().periodLettering && showTimes ? 26.0f : 18.0f);
    p.top = 4.0f + p.band;
    // Segments start at x = 5, which leaves 5 px at each side.
    p.width = (float) juce::jmax (W - 10, 0);
    return p;
}

juce::Point<float> EnvelopeDisplay::pointAt (const Segment& segment, float t) const
{
    const auto& stage = shape.stages[(size_t) segment.stage];
    float level = segment.fromLevel;
    // Only a ramp moves between levels; any other stage stays flat at `fromLevel`.
    if (stage.kind == EnvelopeShape::Stage::ramp)
        level += (segment.toLevel - segment.fromLevel)
                 * rampFraction (stage, shape.curveAmount, segment.toLevel > segment.fromLevel, t);
    return { segment.x0 + t * (segment.x1 - segment.x0), plot().yOf (level) };
}

void EnvelopeDisplay::layOut()
{
    segments.clear();
    handles.clear();
    releaseX = -1.0f;
    if (shape.stages.empty())
        return;

    const int stageCount = (int) shape.stages.size();
    // `releaseIndex` splits the held stages from the released ones; without one, every stage
    // counts as held.
    const int end = shape.releaseIndex >= 0 ? shape.releaseIndex : stageCount;
    struct Drawn
    {
        int stage;
        bool released, repeat;
    };
    std::vector<Drawn> order;
    for (int k = 0; k < end; ++k)
        order.push_back ({ k, false, false });
    // The loop stages are laid out a second time, marked `repeat`, so a loop is seen as it plays
    // again.
    if (shape.loopStart >= 0 && shape.loopStart < end)
        for (int k = shape.loopStart; k < end; ++k)
            order.push_back ({ k, false, true });
    for (int k = end; k < stageCount; ++k)
        order.push_back ({ k, true, false });

    // Square-root widths keep short stages grabbable beside long ones.
    std::vector<float> weights;
    float sum = 0.0f;
    for (const auto& d : order)
    {
        const auto& stage = shape.stages[(size_t) d.stage];
        const float w = stage.kind == EnvelopeShape::Stage::sustain ? 0.0f : std::sqrt (juce::jmax (stage.seconds, 0.0f));
        weights.push_back (w);
        sum += w;
    }
    // Sustain has no duration, so it gets 30% of the other widths, at least 0.35. For example,
    // stages of 0.04, 0.25 and 1 s weigh 0.2 + 0.5 + 1 = 1.7, and sustain gets 0.51.
    const float sustainWeight = juce::jmax (0.3f * sum, 0.35f);
    for (size_t i = 0; i < order.size(); ++i)
        if (shape.stages[(size_t) order[i].stage].kind == EnvelopeShape::Stage::sustain)
        {
            weights[i] = sustainWeight;
            sum += sustainWeight;
        }

    const auto p = plot();
    float x = 5.0f;
    float level = shape.startLevel;
    for (size_t i = 0; i < order.size(); ++i)
    {
        const auto& stage = shape.stages[(size_t) order[i].stage];
        Segment s;
        s.stage = order[i].stage;
        s.released = order[i].released;
        s.repeat = order[i].repeat;
        s.x0 = x;
        // When every weight is zero the divisor falls back to 1, so the segments get zero width
        // instead of dividing by zero.
        s.x1 = x + p.width * weights[i] / (sum > 0.0f ? sum : 1.0f);
        x = s.x1;
        // The first released segment marks `releaseX`; with `indicativeRelease` the release is
        // drawn from full level, whatever the held stages reached.
        if (s.released && releaseX < 0.0f)
        {
            releaseX = s.x0;
            if (shape.indicativeRelease)
                level = 1.0f;
        }
        s.fromLevel = level;
        s.toLevel = stage.kind == EnvelopeShape::Stage::ramp ? stage.level : level;
        level = s.toLevel;
        segments.push_back (s);
    }

    for (const auto& s : segments)
    {
        // Repeat copies get no handles, so each parameter has at most one handle of each kind per
        // stage.
        if (s.repeat)
            continue;
        const auto& stage = shape.stages[(size_t) s.stage];
        if (stage.kind == EnvelopeShape::Stage::sustain)
        {
            // A sustain handle sits mid-segment and drags its level vertically; other stages drag
            // their time from the segment's end, horizontally.
            if (stage.levelParameter != nullptr)
                handles.push_back ({ pointAt (s, 0.5f), stage.levelParameter, true, false });
        }
        else if (stage.timeParameter != nullptr)
            handles.push_back ({ pointAt (s, 1.0f), stage.timeParameter, false, false });

        // A curve handle appears only on segments at least 18 px wide, at their midpoint.
        if (stage.curveParameter != nullptr && s.x1 - s.x0 >= 18.0f)
            handles.push_back ({ pointAt (s, 0.5f), stage.curveParameter, true, true });
    }

    // After a relayout the dragged handle is found again by parameter and curve flag; if it has
    // gone, `dragHandle` is -1 but `dragged` still carries the drag.
    if (dragged.has_value())
    {
        dragHandle = -1;
        for (size_t i = 0; i < handles.size(); ++i)
            if (handles[i].parameter == dragged->parameter && handles[i].curve == dragged->curve)
                dragHandle = (int) i;
    }
    // A hover index past the rebuilt list is cleared so it can never index out of range.
    if (hoverHandle >= (int) handles.size())
        hoverHandle = -1;
}

void EnvelopeDisplay::resized() { layOut(); }

int EnvelopeDisplay::handleAt (juce::Point<float> position) const
{
    // The nearest handle wins; on a tie the earlier one keeps it.
    int best = -1;
    float bestDistance = hitRadius;
    for (size_t i = 0; i < handles.size(); ++i)
    {
        const float d = handles[i].position.getDistanceFrom (position);
        if (d < bestDistance)
        {
            best = (int) i;
            bestDistance = d;
        }
    }
    return best;
}

void EnvelopeDisplay::mouseMove (const juce::MouseEvent& e)
{
    if (! editable)
        return;
    const int h = handleAt (e.position);
    if (h == hoverHandle)
        return;
    hoverHandle = h;
    if (h < 0)
        setMouseCursor (juce::MouseCursor::NormalCursor);
    else
        setMouseCursor (handles[(size_t) h].vertical ? juce::MouseCursor::UpDownResizeCursor
                                                     : juce::MouseCursor::LeftRightResizeCursor);
    repaint();
}

void EnvelopeDisplay::mouseEnter (const juce::MouseEvent& e)
{
    hovering = true;
    mouseMove (e);
    repaint();
}

void EnvelopeDisplay::mouseExit (const juce::MouseEvent&)
{
    hovering = false;
    hoverHandle = -1;
    setMouseCursor (juce::MouseCursor::NormalCursor);
    repaint();
}

void EnvelopeDisplay::anchorDrag (const juce::MouseEvent& e)
{
    // Later motion is measured from this value and position, not from the previous event.
    dragStartValue = dragged->parameter->getValue();
    dragStartPosition = e.position;
    dragFine = e.mods.isShiftDown();
}

void EnvelopeDisplay::endDrag()
{
    // A second call finds nothing dragged and does nothing, so extra calls are harmless.
    if (dragged.has_value())
        dragged->parameter->endChangeGesture();
    dragged.reset();
    dragHandle = -1;
}

void EnvelopeDisplay::mouseDown (const juce::MouseEvent& e)
{
    if (! editable)
        return;
    endDrag(); // a second button pressed mid-drag must not leave a gesture open
    dragHandle = handleAt (e.position);
    if (dragHandle < 0)
        return;

    // The handle is copied, so the drag survives `layOut` clearing `handles`.
    dragged = handles[(size_t) dragHandle];
    auto* parameter = dragged->parameter;
    parameter->beginChangeGesture();
    // Alt-click resets to the default inside the gesture just opened and closes it.
    if (e.mods.isAltDown())
    {
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        endDrag();
        update();
        return;
    }
    anchorDrag (e);
    repaint();
}

void EnvelopeDisplay::mouseDrag (const juce::MouseEvent& e)
{
    if (! editable || ! dragged.has_value())
        return;

    // Pressing or releasing Shift starts the drag afresh from here, so the
    // value never jumps when the scale changes.
    if (e.mods.isShiftDown() != dragFine)
        anchorDrag (e);

    float delta;
    // A full range is 120 px for a curve, the plot height (at least 10) for a level, or 160 px for
    // a time; moving a time 40 px right from 0.3 gives 0.55, or 0.325 with Shift.
    if (dragged->curve)
        delta = (dragStartPosition.y - e.position.y) / 120.0f;
    else if (dragged->vertical)
        delta = (dragStartPosition.y - e.position.y) / juce::jmax (plot().height, 10.0f);
    else
        delta = (e.position.x - dragStartPosition.x) / 160.0f;

    const float value = juce::jlimit (0.0f, 1.0f, dragStartValue + delta * (dragFine ? 0.1f : 1.0f));
    dragged->parameter->setValueNotifyingHost (value);
    // `update` pulls the new shape now, so the drawing follows the parameter before the next tick.
    update();
}

void EnvelopeDisplay::mouseUp (const juce::MouseEvent& e)
{
    if (! editable)
        return;
    endDrag();
    // The hover state and cursor are refreshed for wherever the button was released.
    mouseMove (e);
    repaint();
}

void EnvelopeDisplay::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! editable)
        return;
    const int h = handleAt (e.position);
    if (h < 0)
        return;
    auto* parameter = handles[(size_t) h].parameter;
    // A double-click reset gets its own complete gesture.
    parameter->beginChangeGesture();
    parameter->setValueNotifyingHost (parameter->getDefaultValue());
    parameter->endChangeGesture();
    update();
}

void EnvelopeDisplay::visibilityChanged()
{
    // The timer runs only while the display is visible and is not driven by the panel's clock.
    if (isVisible())
    {
        update();
        if (! panelClock)
            startTimer (refreshMs);
    }
    else
        stopTimer();
}

void EnvelopeDisplay::timerCallback() { update(); }

void EnvelopeDisplay::followPanelClock()
{
    // From here on, the panel has to call `update` itself.
    panelClock = true;
    stopTimer();
}

void EnvelopeDisplay::update()
{
    bool shown = isVisible();
    // The walk stops below the topmost component, whose own visibility is not consulted.
    for (auto* p = getParentComponent(); shown && p != nullptr && p->getParentComponent() != nullptr;
         p = p->getParentComponent())
        shown = p->isVisible();
    if (! shown)
        return;

    if (shapeSource)
    {
        auto fresh = shapeSource();
        // The layout is rebuilt only when the shape actually differs.
        if (fresh != shape)
        {
            shape = std::move (fresh);
            layOut();
            repaint();
        }
    }

    std::optional<EnvelopePlayhead> now;
    if (playheadSource)
        now = playheadSource();
    // When the playhead vanishes, the dot and its trail are cleared once.
    if (now.has_value())
        placeDot (*now);
    else if (playhead.has_value())
    {
        playhead.reset();
        trailCount = 0;
        repaint();
    }
}

void EnvelopeDisplay::placeDot (const EnvelopePlayhead& ph)
{
    playhead = ph;
    if (segments.empty())
        return;

    const auto p = plot();
    const float y = p.yOf (juce::jlimit (0.0f, 1.0f, ph.level));
    // Release time counts only if the shape has a release point.
    const bool inRelease = ph.sinceRelease >= 0.0 && shape.releaseIndex >= 0;
    double t = inRelease ? ph.sinceRelease : ph.sinceStart;

    const bool loops = shape.loopStart >= 0;
    bool secondDrawing = false;
    if (! inRelease && loops)
    {
        const int heldEnd = shape.releaseIndex >= 0 ? shape.releaseIndex : (int) shape.stages.size();
        double pre = 0.0, loop = 0.0;
        for (int k = 0; k < heldEnd; ++k)
            (k < shape.loopStart ? pre : loop) += shape.stages[(size_t) k].seconds;
        if (t > pre && loop > 0.0)
        {
            // Time is folded into the loop. With pre 0.3, loop 0.5 and t = 1.4, there are 2 cycles
            // (even, so the first drawing) and t becomes 0.4; with t = 1.0, there is 1 cycle (the
            // repeat drawing) and t becomes 0.5.
            const double cycles = std::floor ((t - pre) / loop);
            secondDrawing = std::fmod (cycles, 2.0) != 0.0;
            t = pre + (t - pre) - cycles * loop;
        }
    }

    std::optional<float> x;
    for (const auto& s : segments)
    {
        // This skips segments from the other phase, and looped stages belonging to the other
        // drawing.
        if (s.released != inRelease || (loops && s.repeat != secondDrawing && s.stage >= shape.loopStart))
            continue;
        const auto& stage = shape.stages[(size_t) s.stage];
        double f;
        if (stage.kind == EnvelopeShape::Stage::sustain)
            f = 0.9 * (1.0 - std::exp (-t / 1.5));
        else if (t <= stage.seconds)
            f = stage.seconds > 0.0f ? t / stage.seconds : 1.0;
        else
        {
            // The stage's time is used up, and the remainder moves on to the next segment.
            t -= stage.seconds;
            continue;
        }
        x = s.x0 + (float) f * (s.x1 - s.x0);
        break;
    }
    if (! x.has_value())
    {
        // Past every stage, the dot parks at the end of the last segment of its phase, or at the
        // last segment overall.
        x = segments.back().x1;
        for (const auto& s : segments)
            if (s.released == inRelease)
                x = s.x1;
    }

    const juce::Point<float> point { *x, y };
    // Moves under 0.25 px add no trail point and no repaint.
    if (trailCount > 0 && point.getDistanceFrom (trail[0]) <= 0.25f)
        return;
    // The trail is shifted down with the newest point at index 0; it keeps at most 10 points.
    for (int k = juce::jmin (trailCount, 9) - 1; k >= 0; --k)
        trail[(size_t) k + 1] = trail[(size_t) k];
    trail[0] = point;
    trailCount = juce::jmin (trailCount, 9) + 1;
    repaint();
}
} // namespace ui
