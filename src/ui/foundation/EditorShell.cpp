#include "ui/foundation/EditorShell.h"

#include "ui/foundation/EndCheeks.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/UserSettings.h"
#include "ui/foundation/WorkArea.h"

namespace ui
{
namespace
{
constexpr int cheeksWidth = 2 * EditorShell::cheekWidthAtDesignSize;
// Scales this far from the design size come from damaged state, not a user.
constexpr float absurdScale = 100.0f;
} // namespace

EditorShell::EditorShell (juce::AudioProcessor& owner, juce::String name, std::atomic<float>& scale,
                          PanelFactory factory)
    : juce::AudioProcessorEditor (owner), appName (std::move (name)), uiScale (&scale),
      panelFactory (std::move (factory))
{
}

EditorShell::~EditorShell()
{
    // The panel goes before everything it may use.
    if (panel != nullptr)
        removeChildComponent (panel.get());
    panel.reset();
}

int EditorShell::cheekWidthFor (int editorWidth, int panelWidth)
{
    return juce::roundToInt ((double) editorWidth * cheekWidthAtDesignSize / (double) (panelWidth + cheeksWidth));
}

float EditorShell::usableScale (float stored)
{
    if (! std::isfinite (stored) || stored <= 0.0f || stored > absurdScale)
        stored = 1.0f;
    return juce::jlimit (smallestScale, largestScale, stored);
}

float EditorShell::scaleToFit (float wanted, juce::Point<int> designSize, juce::Rectangle<int> room,
                               juce::BorderSize<int> around)
{
    if (room.isEmpty() || designSize.x < 1 || designSize.y < 1)
        return wanted;
    const double across = (double) (room.getWidth() - around.getLeftAndRight()) / (double) designSize.x;
    const double down = (double) (room.getHeight() - around.getTopAndBottom()) / (double) designSize.y;
    // Below the smallest scale nothing fits: the smallest is the best there is.
    return juce::jlimit (smallestScale, juce::jmax (smallestScale, wanted), (float) juce::jmin (across, down));
}

void EditorShell::createPanel()
{
    if (panel != nullptr)
        removeChildComponent (panel.get());

    // The new panel is built while the old one still exists.
    auto next = panelFactory();
    panel = std::move (next);
    if (panel == nullptr)
        return;

    addAndMakeVisible (*panel);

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
    const auto next = nextTheme (themeInUse);
    setTheme (next);
    writeSetting (appName, "theme", themeSettingText (next));
    lookAndFeel->lookAndFeel.applyPalette();
    createPanel();
    updateSizeLimits();
    repaint();
}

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
    const int W = w + cheeksWidth;
    // Read first: the new limits may resize the editor, whose layout stores its scale.
    const float stored = uiScale->load (std::memory_order_acquire);

    setResizeLimits (juce::roundToInt (smallestScale * (float) W), juce::roundToInt (smallestScale * (float) h),
                     juce::roundToInt (largestScale * (float) W), juce::roundToInt (largestScale * (float) h));
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio (h > 0 ? (double) W / (double) h : 0.0);

    applyScale (stored, roomOnScreen());
}

void EditorShell::fitWithin (juce::Rectangle<int> room, juce::BorderSize<int> around)
{
    surroundings = around;
    if (panel != nullptr)
        applyScale (uiScale->load (std::memory_order_acquire), room);
}

void EditorShell::applyScale (float stored, juce::Rectangle<int> room)
{
    const int w = panel->getWidth(), h = panel->getHeight();
    const int W = w + cheeksWidth;
    const float s = scaleToFit (usableScale (stored), { W, h }, room, surroundings);

    setSize (juce::roundToInt (s * (float) W), juce::roundToInt (s * (float) h));
    resized();
}

juce::Rectangle<int> EditorShell::roomOnScreen() const
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = isShowing() ? displays.getDisplayForRect (getScreenBounds()) : displays.getPrimaryDisplay();
    return display != nullptr ? workarea::freeArea (*display) : juce::Rectangle<int>();
}

void EditorShell::resized()
{
    if (panel == nullptr || panel->getWidth() < 1)
        return;

    const int w = panel->getWidth();
    const int E = getWidth();
    const int c = cheekWidthFor (E, w);
    const float k = (float) (E - 2 * c) / (float) w;
    panel->setTransform (juce::AffineTransform::scale (k).translated ((float) c, 0.0f));
    uiScale->store ((float) E / (float) (w + cheeksWidth), std::memory_order_release);

    // The framework's corner resizer stays on top of the panel.
    if (resizableCorner != nullptr)
        resizableCorner->toFront (false);
}

void EditorShell::paint (juce::Graphics& g)
{
    if (panel == nullptr || panel->getWidth() < 1)
        return;
    EndCheeks::paint (g, getWidth(), getHeight(), cheekWidthFor (getWidth(), panel->getWidth()));
}

void EditorShell::paintOverChildren (juce::Graphics& g)
{
    if (panel == nullptr || panel->getWidth() < 1)
        return;
    EndCheeks::paintShadow (g, getHeight(), cheekWidthFor (getWidth(), panel->getWidth()));
}
} // namespace ui
