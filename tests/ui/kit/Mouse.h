#pragma once

// A mouse that delivers synthetic events the way the framework's own mouse
// source does, without a screen: to the deepest visible component under the
// pointer (which keeps the events until the button goes up), then to the
// extra mouse listeners a test names (the framework would find those in the
// component's own listener list, which is private). Clicks come in the real
// order: down, up, and for a double-click down, up, down (2 clicks), up
// (2 clicks), double-click. Up events carry the buttons that were down, as
// the framework's do. Every event gets its own time, a millisecond after the
// one before, so handlers that drop repeated events see distinct ones.

#include "JuceIncludes.h"

#include <vector>

namespace uirig
{
/** One notched (not smooth, not inertial) wheel step. */
inline juce::MouseWheelDetails wheelDetails (float deltaX, float deltaY, bool reversed = false)
{
    juce::MouseWheelDetails details {};
    details.deltaX = deltaX;
    details.deltaY = deltaY;
    details.isReversed = reversed;
    details.isSmooth = false;
    details.isInertial = false;
    return details;
}

/** Modifier keys to combine with `|`: keys::shift | keys::alt. */
struct Keys
{
    int flags = 0;
    operator juce::ModifierKeys() const { return juce::ModifierKeys (flags); }
};
inline Keys operator| (Keys a, Keys b) { return { a.flags | b.flags }; }

namespace keys
{
inline const Keys none {};
inline const Keys shift { juce::ModifierKeys::shiftModifier };
inline const Keys alt { juce::ModifierKeys::altModifier };
inline const Keys ctrl { juce::ModifierKeys::ctrlModifier };
inline const Keys command { juce::ModifierKeys::commandModifier };
} // namespace keys

enum class Button
{
    left,
    right
};

class Mouse
{
public:
    /** Events go to the deepest visible child of `root` under the pointer
        (or `root` itself); positions are in `root`'s coordinates. */
    explicit Mouse (juce::Component& rootComponent, std::vector<juce::MouseListener*> extraListeners = {})
        : root (rootComponent), listeners (std::move (extraListeners))
    {
    }

    void down (juce::Point<float> p, juce::ModifierKeys withKeys = {}, Button button = Button::left, int clicks = 1)
    {
        target = deepestAt (root, p.roundToInt());
        buttons = withKeys.withFlags (button == Button::left ? juce::ModifierKeys::leftButtonModifier
                                                             : juce::ModifierKeys::rightButtonModifier);
        downAt = p;
        downTime = tick();
        numClicks = clicks;
        dragged = false;
        deliver (&juce::MouseListener::mouseDown, event (p, buttons, downTime));
    }

    /** Moves with the button held; `withKeys` may change mid-drag (Shift pressed or released). */
    void drag (juce::Point<float> p, juce::ModifierKeys withKeys = {})
    {
        if (target == nullptr)
            return;
        buttons = withKeys.withFlags (buttons.withOnlyMouseButtons().getRawFlags());
        dragged = dragged || p != downAt;
        deliver (&juce::MouseListener::mouseDrag, event (p, buttons, tick()));
    }

    /** Releases the button; the event carries the buttons that were down.
        After the second up of a double-click the double-click follows. */
    void up (juce::Point<float> p, juce::ModifierKeys withKeys = {})
    {
        if (target == nullptr)
            return;
        buttons = withKeys.withFlags (buttons.withOnlyMouseButtons().getRawFlags());
        const auto e = event (p, buttons, tick());
        deliver (&juce::MouseListener::mouseUp, e);
        if (numClicks >= 2 && target != nullptr)
            deliver (&juce::MouseListener::mouseDoubleClick, e);
        target = nullptr;
    }

    void click (juce::Point<float> p, juce::ModifierKeys withKeys = {}, Button button = Button::left)
    {
        down (p, withKeys, button, 1);
        up (p, withKeys);
    }

    void doubleClick (juce::Point<float> p, juce::ModifierKeys withKeys = {})
    {
        down (p, withKeys, Button::left, 1);
        up (p, withKeys);
        down (p, withKeys, Button::left, 2);
        up (p, withKeys);
    }

    /** A press, a drag through the points in turn, a release at the last. */
    void dragAlong (std::initializer_list<juce::Point<float>> points, juce::ModifierKeys withKeys = {})
    {
        auto it = points.begin();
        down (*it, withKeys);
        for (++it; it != points.end(); ++it)
            drag (*it, withKeys);
        up (*(points.end() - 1), withKeys);
    }

    /** One wheel event. The framework passes a wheel event a component does
        not use on to its parent; the component's default handler does that. */
    void wheel (juce::Point<float> p, float deltaX, float deltaY, juce::ModifierKeys withKeys = {},
                bool reversed = false)
    {
        const auto details = wheelDetails (deltaX, deltaY, reversed);
        auto* over = deepestAt (root, p.roundToInt());
        if (! over->isEnabled())
            return;
        const auto time = tick();
        const auto local = over->getLocalPoint (&root, p);
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), local, withKeys,
                                  juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, over, over, time, local,
                                  time, 0, false);
        juce::Component::SafePointer<juce::Component> alive (over);
        over->mouseWheelMove (e, details);
        for (auto* l : listeners)
            if (alive != nullptr)
                l->mouseWheelMove (e, details);
    }

    /** The component the last press landed on (null between gestures). */
    juce::Component* pressed() const { return target; }

    /** The deepest visible, hit-testing component of `c` at a point of `c`. */
    static juce::Component* deepestAt (juce::Component& c, juce::Point<int> p)
    {
        for (int i = c.getNumChildComponents(); --i >= 0;)
        {
            auto* child = c.getChildComponent (i);
            const auto local = child->getLocalPoint (&c, p);
            if (child->isVisible() && child->getLocalBounds().contains (local) && child->hitTest (local.x, local.y))
                return deepestAt (*child, local);
        }
        return &c;
    }

private:
    juce::Time tick() { return juce::Time (clock += 1); }

    juce::MouseEvent event (juce::Point<float> p, juce::ModifierKeys mods, juce::Time time) const
    {
        const auto local = target->getLocalPoint (&root, p);
        const auto downLocal = target->getLocalPoint (&root, downAt);
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local, mods,
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, target, target, time,
                                 downLocal, downTime, numClicks, dragged);
    }

    template <typename Handler>
    void deliver (Handler handler, const juce::MouseEvent& e)
    {
        // A handler may delete the component (a rebuilt panel): stop there, as the framework does.
        juce::Component::SafePointer<juce::Component> alive (target);
        (target->*handler) (e);
        for (auto* l : listeners)
        {
            if (alive == nullptr)
                break;
            (l->*handler) (e);
        }
        if (alive == nullptr)
            target = nullptr;
    }

    juce::Component& root;
    std::vector<juce::MouseListener*> listeners;
    juce::Component* target = nullptr;
    juce::ModifierKeys buttons;
    juce::Point<float> downAt;
    juce::Time downTime;
    juce::int64 clock = 1000000;
    int numClicks = 1;
    bool dragged = false;
};
} // namespace uirig
