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

    The stored scale is the player's choice: a resize of theirs (the corner,
    a window's or a host's frame) sets it, as a restored state does, and
    nothing else. The editor opens at it where that fits the free area of its
    display (the main display's until it is on one: the user area, less the
    desktop's panels where the window manager says where they are), and
    otherwise at the largest scale that does, which it only shows: a start
    on a small screen leaves the choice for the next on a large one. Until a
    window says what it adds around the editor, the fit leaves room above it
    for a host's frame (a title bar and one row of menus). A resize stops at
    the edge of the free area. */
class EditorShell : public juce::AudioProcessorEditor
{
public:
    using PanelFactory = std::function<std::unique_ptr<InstrumentPanel>()>;

    static constexpr int cheekWidthAtDesignSize = 44;
    static constexpr float smallestScale = 0.7f;
    static constexpr float largestScale = 1.5f;

    /** `scale` is the processor's stored window scale: read when the limits
        are applied (and held to them), written when the player resizes. */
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
        borders) inside `room`: the stored scale, or a smaller one where that
        would not fit. `around` is kept for every later fit (a theme change)
        and for the limit of a resize. */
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
    /** The resize limits and the design's aspect, and the free area of the
        editor's display: a drag that would take the window past the area's
        edge stops there (or where it was, if it was past it already). */
    class SizeLimits : public juce::ComponentBoundsConstrainer
    {
    public:
        explicit SizeLimits (EditorShell& owner) : shell (owner) {}
        void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous,
                          const juce::Rectangle<int>& limits, bool stretchingTop, bool stretchingLeft,
                          bool stretchingBottom, bool stretchingRight) override;
        /** The free area is read once a drag, not at every step of it. */
        void resizeStart() override;
        void resizeEnd() override;

    private:
        EditorShell& shell;
        juce::Rectangle<int> roomOfTheDrag;
    };

    /** The free area of the display the editor is on, or of the main display
        before it is on one; empty when no display is known. */
    juce::Rectangle<int> roomOnScreen() const;
    /** The largest editor, width and height, whose window stays in `room`
        while the edges not dragged stay where they are: its top and left, or
        its bottom when the top is dragged (`fromTop`) and its right when the
        left is (`fromLeft`). */
    juce::Point<int> roomToGrow (juce::Rectangle<int> room, bool fromTop, bool fromLeft) const;
    /** Sizes the editor at `stored` (made usable), or smaller where that would not fit in `room`. */
    void applyScale (float stored, juce::Rectangle<int> room);

    juce::SharedResourcePointer<DefaultLookAndFeel> lookAndFeel;
    juce::String appName;
    std::atomic<float>* uiScale;
    PanelFactory panelFactory;
    std::unique_ptr<InstrumentPanel> panel;
    HoverTooltips tooltips { *this, 600 };
    juce::BorderSize<int> surroundings;
    SizeLimits sizeLimits { *this };
    // Set while the shell sizes the editor itself: only another resize is the player's.
    bool sizingItself = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorShell)
};
} // namespace ui
