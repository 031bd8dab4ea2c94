#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/DefaultLookAndFeel.h"
#include "ui/foundation/HoverTooltips.h"
#include "ui/foundation/InstrumentPanel.h"

#include <atomic>
#include <functional>
#include <memory>

namespace ui
{
/** The editor's frame: one instrument panel between two wooden end cheeks,
    scaled as a whole with the window (aspect locked, 0.7 to 1.5 times the
    design size), and rebuilt when the user cycles the theme.

    It opens at the stored scale only where that fits the free area of its
    display (the main display's until it is on one: the user area, less the
    desktop's panels where the window manager says where they are), and
    otherwise at the largest scale that does: the design size plus a
    standalone window's title bar was taller than a laptop's screen. A scale
    smaller than what fits, as a player leaves it by resizing, is kept. */
class EditorShell : public juce::AudioProcessorEditor
{
public:
    using PanelFactory = std::function<std::unique_ptr<InstrumentPanel>()>;

    static constexpr int cheekWidthAtDesignSize = 44;
    static constexpr float smallestScale = 0.7f;
    static constexpr float largestScale = 1.5f;

    /** `scale` is the processor's stored window scale: read when the limits
        are applied, written on every layout. */
    EditorShell (juce::AudioProcessor&, juce::String appName, std::atomic<float>& scale, PanelFactory);
    ~EditorShell() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Replaces the panel with a new one from the factory. */
    void createPanel();
    /** Applies the resize limits and the stored scale, made smaller where the
        editor would not fit on its display. */
    void updateSizeLimits();
    /** Fits the editor, with `around` (what a window adds to it: title bar,
        borders) inside `room`: a smaller scale when the stored one would not
        fit, never a larger one. `around` is kept for every later fit (a
        theme change). */
    void fitWithin (juce::Rectangle<int> room, juce::BorderSize<int> around);
    /** Applies the palette of `theme`, saves it and rebuilds the panel. */
    void applyNextTheme();

    /** What the panel's THEME key says: the theme in use, and the one a
        click moves on to. */
    struct ThemeKeyText
    {
        const char* text;
        const char* tooltip;
    };
    static ThemeKeyText themeKeyText();

    InstrumentPanel* getPanel() const noexcept { return panel.get(); }
    PanelLookAndFeel& getSharedLookAndFeel() { return lookAndFeel->lookAndFeel; }
    /** The tooltips, whose window exists only while the pointer is over the editor. */
    HoverTooltips& getTooltips() noexcept { return tooltips; }

    /** Cheek width for an editor width, with a panel `panelWidth` wide. */
    static int cheekWidthFor (int editorWidth, int panelWidth);
    /** A stored scale as the window uses it: a non-finite or absurd value
        counts as 1.0, then the limits apply. */
    static float usableScale (float stored);
    /** The largest scale within the limits and at most `wanted` at which an
        editor of `designSize`, with `around`, fits in `room`; the smallest
        scale when none does, and `wanted` when the room is unknown (empty). */
    static float scaleToFit (float wanted, juce::Point<int> designSize, juce::Rectangle<int> room,
                             juce::BorderSize<int> around);

private:
    /** The free area of the display the editor is on, or of the main display
        before it is on one; empty when no display is known. */
    juce::Rectangle<int> roomOnScreen() const;
    /** Sizes the editor at `stored` (made usable), or smaller where that would not fit in `room`. */
    void applyScale (float stored, juce::Rectangle<int> room);

    juce::SharedResourcePointer<DefaultLookAndFeel> lookAndFeel;
    juce::String appName;
    std::atomic<float>* uiScale;
    PanelFactory panelFactory;
    std::unique_ptr<InstrumentPanel> panel;
    HoverTooltips tooltips { *this, 600 };
    juce::BorderSize<int> surroundings;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorShell)
};
} // namespace ui
