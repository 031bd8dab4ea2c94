/*
 * An audio plugin editor that hosts one panel made by a factory, draws end cheeks on both sides of
 * it and scales the panel to the editor's size. The panel keeps its design width and height;
 * resized fits it between the cheeks with a transform, and the editor's size is the design size
 * plus cheeks, times a scale. That scale lives in a shared atomic: applyScale reads it, holds it
 * to limits and to the room on screen, and stores the choice back, while any other resize stores
 * the editor's current scale. The sizingItself flag tells resized which of the two is happening. A
 * theme change rebuilds the panel, then its limits and size, along the same path.
 */
#include "ui/foundation/EditorShell.h"

#include "ui/foundation/EndCheeks.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/UserSettings.h"
#include "ui/foundation/WorkArea.h"

namespace ui
{
namespace
{
// Both cheeks together at design size; a design width is the panel's width plus this.
constexpr int cheeksWidth = 2 * EditorShell::cheekWidthAtDesignSize;
// Scales this far from the design size come from damaged state, not a user.
constexpr float absurdScale = 100.0f;
// What a host's window adds above its editor: a title bar and one row of
// menus (a bare host's menu bar alone took 25 px; with a window manager's
// title bar, 44). A standalone window says what it adds instead.
constexpr int hostFrameHeight = 60;
} // namespace

// Until fitWithin says otherwise, the surroundings are a host frame above the editor and nothing
// on the other sides.
EditorShell::EditorShell (juce::AudioProcessor& owner, juce::String name, std::atomic<float>& scale,
                          PanelFactory factory)
    : juce::AudioProcessorEditor (owner), appName (std::move (name)), uiScale (&scale),
      panelFactory (std::move (factory)), surroundings (hostFrameHeight, 0, 0, 0)
{
}

EditorShell::~EditorShell()
{
    // The framework's editor holds the limits (and its corner with them) past this destructor.
    setResizable (false, false);
    setConstrainer (nullptr);

    // The panel goes before everything it may use.
    if (panel != nullptr)
        removeChildComponent (panel.get());
    panel.reset();
}

// Cheeks grow with the editor in proportion to the whole design width; if cheekWidthAtDesignSize
// were 20 and the panel 800 wide, a 1260 px editor would get 1260 * 20 / 840 = 30 px cheeks.
int EditorShell::cheekWidthFor (int editorWidth, int panelWidth)
{
    return juce::roundToInt ((double) editorWidth * cheekWidthAtDesignSize / (double) (panelWidth + cheeksWidth));
}

// Non-finite, zero, negative or over-100 values become 1 before clamping to the scale range, so a
// stored 150 opens at 1 while a stored 50 is only held to the range.
float EditorShell::usableScale (float stored)
{
    if (! std::isfinite (stored) || stored <= 0.0f || stored > absurdScale)
        stored = 1.0f;
    return juce::jlimit (smallestScale, largestScale, stored);
}

float EditorShell::scaleToFit (float wanted, juce::Point<int> designSize, juce::Rectangle<int> room,
                               juce::BorderSize<int> around)
{
    // With an empty room (no display) or a zero design size, the wanted scale stands.
    if (room.isEmpty() || designSize.x < 1 || designSize.y < 1)
        return wanted;
    // The scale that fits each direction once the frame is subtracted; for example, a 1920x1080
    // room with 60 px above and a 1000x600 design gives 1.92 across and 1.7 down, so 1.7 before
    // the cap at wanted.
    const double across = (double) (room.getWidth() - around.getLeftAndRight()) / (double) designSize.x;
    const double down = (double) (room.getHeight() - around.getTopAndBottom()) / (double) designSize.y;
    // Below the smallest scale nothing fits: the smallest is the best there is.
    return juce::jlimit (smallestScale, juce::jmax (smallestScale, wanted), (float) juce::jmin (across, down));
}

void EditorShell::createPanel()
{
    // The old panel is detached first and destroyed only when panel is reassigned, after the new
    // one exists.
    if (panel != nullptr)
        removeChildComponent (panel.get());

    // The new panel is built while the old one still exists.
    auto next = panelFactory();
    panel = std::move (next);
    // A factory that returns null leaves the shell empty; resized, paint and updateSizeLimits each
    // check for that.
    if (panel == nullptr)
        return;

    addAndMakeVisible (*panel);

    // The theme swap destroys the panel whose callback is running, so it is posted to the message
    // loop instead. The SafePointer makes it do nothing if the shell is gone by then, and nothing
    // is posted once the message manager is stopping or absent.
    juce::Component::SafePointer<EditorShell> shell (this);
    panel->cycleTheme = [shell] {
        auto* manager = juce::MessageManager::getInstanceWithoutCreating();
        if (manager == nullptr || manager->hasStopMessageBeenSent())
            return;
        juce::MessageManager::callAsync ([shell] {
            if (auto* s = shell.getComponent())
                s->applyNextTheme();
        });
    };
}

void EditorShell::applyNextTheme()
{
    // The palette is applied before the panel is rebuilt so the new panel reads the new colours;
    // the limits and size then follow from the new panel's design size.
    const auto next = nextTheme (themeInUse);
    setTheme (next);
    writeSetting (appName, "theme", themeSettingText (next));
    lookAndFeel->lookAndFeel.applyPalette();
    createPanel();
    updateSizeLimits();
    repaint();
}

// Each description names the theme a click leads to; any value the switch does not return for also
// gets the Night text.
EditorShell::ThemeKeyText EditorShell::themeKeyText()
{
    switch (themeInUse)
    {
        case ThemeName::Panel: return { "PANEL", "Theme: Panel. Click for Vintage, the period cabinet" };
        case ThemeName::Vintage: return { "VINTAGE", "Theme: Vintage. Click for Night, the dark theme" };
        case ThemeName::Night: break;
    }
    return { "NIGHT", "Theme: Night. Click for Panel, the light theme" };
}

void EditorShell::updateSizeLimits()
{
    if (panel == nullptr)
        return;

    const int w = panel->getWidth(), h = panel->getHeight();
    // Limits are the design size (panel plus cheeks) times the smallest and largest scales, with
    // the aspect fixed at W / h; a zero height gives ratio 0, which leaves the aspect free.
    const int W = w + cheeksWidth;
    {
        // Set while the constrainer is installed, so any resize this causes does not store its
        // scale.
        const juce::ScopedValueSetter<bool> own (sizingItself, true);
        sizeLimits.setSizeLimits (juce::roundToInt (smallestScale * (float) W), juce::roundToInt (smallestScale * (float) h),
                                  juce::roundToInt (largestScale * (float) W), juce::roundToInt (largestScale * (float) h));
        sizeLimits.setFixedAspectRatio (h > 0 ? (double) W / (double) h : 0.0);
        setConstrainer (&sizeLimits);
    }
    // Then the stored scale is applied against the room on the editor's display.
    applyScale (uiScale->load (std::memory_order_acquire), roomOnScreen());
}

void EditorShell::fitWithin (juce::Rectangle<int> room, juce::BorderSize<int> around)
{
    // Kept for later applyScale and roomToGrow calls as well as this one.
    surroundings = around;
    if (panel != nullptr)
        applyScale (uiScale->load (std::memory_order_acquire), room);
}

// Callers make sure panel is not null.
void EditorShell::applyScale (float stored, juce::Rectangle<int> room)
{
    const int w = panel->getWidth(), h = panel->getHeight();
    const int W = w + cheeksWidth;
    const float chosen = usableScale (stored);
    const float s = scaleToFit (chosen, { W, h }, room, surroundings);
    {
        const juce::ScopedValueSetter<bool> own (sizingItself, true);
        // Under sizingItself, resized does not store the rounded size's scale; resized is called
        // directly so the panel's transform follows even when setSize leaves the size unchanged.
        setSize (juce::roundToInt (s * (float) W), juce::roundToInt (s * (float) h));
        resized();
    }
    // The choice stays, held to the limits, whatever this room allowed: the
    // next start on a larger screen opens at it again.
    uiScale->store (chosen, std::memory_order_release);
}

juce::Rectangle<int> EditorShell::roomOnScreen() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    // The display showing the editor, or the primary one before it is shown; no display gives an
    // empty room, which scaleToFit takes as no limit.
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? workarea::freeArea (*display) : juce::Rectangle<int>();
}

// Growing from the top or left keeps the far edge fixed, so the far edge minus the room's near
// edge is the limit; otherwise it is the room's far edge minus the editor's near edge. With the
// room spanning x 0 to 1920, the editor at x 100 and no right frame, width may reach 1820.
juce::Point<int> EditorShell::roomToGrow (juce::Rectangle<int> room, bool fromTop, bool fromLeft) const
{
    const auto editor = getScreenBounds();
    return { fromLeft ? editor.getRight() - room.getX() - surroundings.getLeft()
                      : room.getRight() - editor.getX() - surroundings.getRight(),
             fromTop ? editor.getBottom() - room.getY() - surroundings.getTop()
                     : room.getBottom() - editor.getY() - surroundings.getBottom() };
}

void EditorShell::SizeLimits::resizeStart()
{
    // The room is taken once when a drag starts, so it stays fixed while the editor moves during
    // the drag.
    roomOfTheDrag = workarea::freeAreaAround (shell.getScreenBounds());
}

void EditorShell::SizeLimits::resizeEnd()
{
    roomOfTheDrag = {};
}

void EditorShell::SizeLimits::checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                                           const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                                           bool stretchingBottom, bool stretchingRight)
{
    juce::ComponentBoundsConstrainer::checkBounds (bounds, previous, limits, stretchingTop, stretchingLeft,
                                                   stretchingBottom, stretchingRight);
    // Outside a drag, such as a host-driven resize, the room is found again around the current
    // bounds each time.
    const auto room = roomOfTheDrag.isEmpty() ? workarea::freeAreaAround (shell.getScreenBounds()) : roomOfTheDrag;
    if (room.isEmpty() || bounds.isEmpty())
        return;

    // Only a drag from the top or left without the opposite edge keeps that opposite edge fixed.
    const bool fromTop = stretchingTop && ! stretchingBottom, fromLeft = stretchingLeft && ! stretchingRight;
    const auto most = shell.roomToGrow (room, fromTop, fromLeft);
    if (bounds.getWidth() <= most.x && bounds.getHeight() <= most.y)
        return;

    // Without a fixed ratio, the requested bounds' own proportions are kept.
    const double aspect = getFixedAspectRatio() > 0.0 ? getFixedAspectRatio()
                                                       : (double) bounds.getWidth() / (double) bounds.getHeight();
    // The tallest height that fits both directions; with room (1200, 900) and aspect 1.5 it is min
    // (900, 800) = 800, giving a width of 1200.
    int height = juce::jmin (most.y, (int) std::floor ((double) most.x / aspect));
    // Never made smaller than it was by a drag that grows it, nor than the limits allow.
    height = juce::jmax (height, juce::jmin (bounds.getHeight(), previous.getHeight()), getMinimumHeight());
    // The result is never taller than what was asked for.
    height = juce::jmin (height, bounds.getHeight());
    const int width = juce::roundToInt (height * aspect);

    // The edge opposite the dragged one stays where it was.
    if (fromLeft)
        bounds.setLeft (bounds.getRight() - width);
    else
        bounds.setWidth (width);
    if (fromTop)
        bounds.setTop (bounds.getBottom() - height);
    else
        bounds.setHeight (height);
}

void EditorShell::resized()
{
    if (panel == nullptr || panel->getWidth() < 1)
        return;

    const int w = panel->getWidth();
    // The panel is scaled by k into the width between the cheeks and shifted right by one cheek,
    // c.
    const int E = getWidth();
    const int c = cheekWidthFor (E, w);
    const float k = (float) (E - 2 * c) / (float) w;
    panel->setTransform (juce::AffineTransform::scale (k).translated ((float) c, 0.0f));
    // A resize not made by applyScale, such as a user's drag or a host's, stores the scale it
    // produced: the editor's width over the design width.
    if (! sizingItself)
        uiScale->store ((float) E / (float) (w + cheeksWidth), std::memory_order_release);

    // The framework's corner resizer stays on top of the panel.
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);
}

void EditorShell::paint (juce::Graphics& g)
{
    if (panel == nullptr || panel->getWidth() < 1)
        return;
    // Cheeks are painted beneath the panel, and their shadow is painted over it in
    // paintOverChildren.
    EndCheeks::paint (g, getWidth(), getHeight(), cheekWidthFor (getWidth(), panel->getWidth()));
}

void EditorShell::paintOverChildren (juce::Graphics& g)
{
    if (panel == nullptr || panel->getWidth() < 1)
        return;
    EndCheeks::paintShadow (g, getHeight(), cheekWidthFor (getWidth(), panel->getWidth()));
}
} // namespace ui
