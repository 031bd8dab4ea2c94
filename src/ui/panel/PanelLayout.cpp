/*
 * Computes every bound on the instrument panel once, in fixed design-size pixels. Most rectangles
 * are literal constants. A few are derived from rectangles already set: the preset bar from the
 * title, MIDI learn from the preset bar, the mappings arrow from MIDI learn, and the subtitle
 * squeezed in to the left of the preset bar. That makes the order of assignments matter. The
 * STRING contents and the tab row are carved out of a running rectangle. insideSection gives a
 * frame's content area below its header.
 */
#include "ui/panel/PanelLayout.h"

namespace
{
using Rect = juce::Rectangle<int>;

// A section's contents: the frame inset on every side, less its header strip.
Rect insideSection (Rect frame, int inset)
{
    // The inset is capped at half of each side, so a frame narrower than twice the inset yields an
    // empty area, never a negative size.
    auto inner = frame.reduced (juce::jmin (inset, frame.getWidth() / 2), juce::jmin (inset, frame.getHeight() / 2));
    // 28 px is taken off the top, capped at what remains, so a very short frame leaves zero height
    // rather than a negative one.
    return inner.withTrimmedTop (juce::jmin (28, inner.getHeight()));
}
} // namespace

PanelLayout PanelLayout::make (bool withKeyboard)
{
    PanelLayout l;
    // Only the height depends on the keyboard. The keyboard rectangle is always set, at y 940,
    // exactly the hosted height, so it lies below the hosted panel.
    l.height = withKeyboard ? standaloneHeight : hostedHeight;

    l.title = { 16, 8, 1248, 40 };
    l.meter = { 1250, 14, 14, 28 };
    l.themeButton = { 1170, 16, 70, 24 };
    l.perform = { 1078, 16, 84, 24 };
    l.limit = { 1008, 16, 62, 24 };
    l.live = { 946, 16, 54, 24 };
    l.pan = { 884, 4, 48, 44 };
    l.outputLevel = { 836, 4, 48, 44 };
    // The preset bar sits 370 px into the title, inset 7 px top and bottom: with the 40-high title
    // it is x 386, y 15, 26 high.
    l.presetBar = { l.title.getX() + 370, l.title.getY() + 7, 290, juce::jmax (0, l.title.getHeight() - 14) };
    // MIDI learn follows the bar with a 10 px gap: x 676 + 10 = 686, y 16, 24 high, ending at 778.
    // The arrow then starts at 780.
    l.midiLearn = { l.presetBar.getRight() + 10, l.title.getY() + 8, 92, l.title.getHeight() - 16 };
    l.mappingsArrow = { l.midiLearn.getRight() + 2, l.title.getY() + 13, 16, l.title.getHeight() - 26 };
    l.browser = { 0, 0, width, l.height };
    l.browserCard = { l.title.getX() + 370, l.title.getBottom() + 4, 660, 440 };
    const int subtitleX = l.title.getX() + 130;
    // The subtitle starts 130 px into the title (x 146) and stops 10 px short of the bar (x 376),
    // giving 230 wide. If the bar moved left of 156, jmin and jmax would shrink the subtitle to
    // nothing instead of going negative.
    l.subtitle = { juce::jmin (subtitleX, l.presetBar.getX() - 10), l.title.getY(),
                   juce::jmax (0, l.presetBar.getX() - 10 - subtitleX), l.title.getHeight() };

    l.performPage = { 16, 54, 1248, 878 };
    l.exciter = { 16, 54, 290, 262 };
    l.string = { 318, 54, 360, 262 };
    l.filters = { 690, 54, 420, 262 };
    l.joystickFrame = { 1122, 54, 142, 262 };

    for (int i = 0; i < 4; ++i)
        l.exciterKnobs[(size_t) i] = { 24 + 68 * i, 90, 68, 109 };
    l.exciterKnobs[4] = { 24, 199, 68, 109 };
    l.exciterKnobs[5] = { 92, 199, 68, 109 };
    l.modeChoice = { 168, 245, 120, 24 };
    l.extLabel = { l.modeChoice.getX(), l.modeChoice.getY() - 16, l.modeChoice.getWidth(), 14 };

    // STRING: the scope across the top, Decay below it on the left, and
    // Brightness and Release sharing what is left, centred in its height.
    auto inner = insideSection (l.string, 10);
    // Each removal is capped at what is left. Traced: inner 328,92,340,214 gives scope height 100,
    // then a 4 px gap, then Decay 150 wide, leaving 190 x 110.
    l.scope = inner.removeFromTop (juce::jmin (100, inner.getHeight()));
    inner.removeFromTop (juce::jmin (4, inner.getHeight()));
    l.decay = inner.removeFromLeft (juce::jmin (150, inner.getWidth()));
    // cell is half the remaining width, rounded down. Release shifts right by half of any odd
    // leftover pixel, so the pair stays centred. Width 190 gives two cells of 95 with no shift,
    // and knobY = 196 + (110 - 96) / 2 = 203.
    const int e = inner.getWidth(), cell = e / 2;
    const int knobHeight = juce::jmin (96, inner.getHeight());
    const int knobY = inner.getY() + (inner.getHeight() - knobHeight) / 2;
    l.brightness = { inner.getX(), knobY, cell, knobHeight };
    l.release = { inner.getX() + cell + (e - 2 * cell) / 2, knobY, cell, knobHeight };

    l.filterSection = insideSection (l.filters, 8);
    l.joystick = insideSection (l.joystickFrame, 10);

    l.tabRow = { 16, 326, 1248, 28 };
    l.help = { 1082, 327, 60, 26 };
    int x = l.tabRow.getX(), remaining = l.tabRow.getWidth();
    for (size_t i = 0; i < l.tabs.size(); ++i)
    {
        // Each tab takes 118 px or whatever is left. The last tab is given at least 6, so its
        // drawn width (w - 6) is never negative. Five tabs use 590 of the 1248 px, so each is
        // drawn 112 wide.
        const int w = i + 1 < l.tabs.size() ? juce::jmin (remaining, 118) : juce::jmin (juce::jmax (remaining, 6), 118);
        l.tabs[i] = { x, l.tabRow.getY(), juce::jmax (0, w - 6), l.tabRow.getHeight() };
        x += w;
        remaining -= w;
    }
    l.pages = { 16, 362, 1248, 570 };
    l.keyboard = { 16, 940, 1248, 70 };

    // The vintage tempo ends 14 px left of Help (x 943 to 1068). The text line's right edge is at
    // 1142 and Voice Window spans 1152 to 1264, centred 22 high in the 28 px row.
    l.vintageTempo = { l.help.getX() - 139, l.tabRow.getY() + 1, 125, 26 };
    l.tempoLine = { l.tabRow.getRight() - 322, l.tabRow.getY(), 200, l.tabRow.getHeight() };
    l.voiceWindow = { l.tabRow.getRight() - 112, l.tabRow.getY() + (l.tabRow.getHeight() - 22) / 2, 112, 22 };
    return l;
}
