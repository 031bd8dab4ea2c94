#pragma once

#include "JuceIncludes.h"

/*  The header's live readouts: the output meter, the limiter light, the
    tempo with where it comes from, and the voice count. The panel's 33 ms
    clock (message thread, no lock) takes one reading of the values the
    audio thread publishes and hands it to HeaderReadouts, which keeps what
    is on screen and says what must be repainted: at rest nothing is, so an
    open editor costs next to nothing while nobody plays. The painters below
    draw from the published values and the theme alone; the shown values
    only decide when to repaint. */

namespace ui
{
/** One reading of the published values the header shows. */
struct HeaderReading
{
    float peakLeft = 0.0f, peakRight = 0.0f;
    float limiterGain = 1.0f; // smallest gain since the last reading
    float bpm = 120.0f;
    int tempoSource = 0; // 0 internal, 1 host, 2 MIDI clock
    int voices = 0;
};

/** What a tick found changed, each to be repainted. */
struct HeaderChanges
{
    bool meter = false, limiterLight = false, tempo = false, voices = false;
    bool any() const noexcept { return meter || limiterLight || tempo || voices; }
};

class HeaderReadouts
{
public:
    /** Takes one reading: the meter rises at once and falls by at most 0.03
        of its height per tick (-60..0 dBFS), the light is lit below a gain
        of 0.999, the tempo counts as moved beyond 0.04 BPM or at a new
        source, the voices at any new count. */
    HeaderChanges take (const HeaderReading&);

    float meterLeft = 0.0f, meterRight = 0.0f;
    bool limiterLit = false;
    float shownTempo = -1.0f;
    int shownTempoSource = -1;
    int shownVoices = -1;
};

/** "internal", "host", "MIDI clock" (a source outside 0..2 is clamped). */
juce::String tempoSourceName (int source);
/** "INT", "HOST", "MIDI". */
juce::String tempoSourceTag (int source);
/** "120.0 BPM internal". */
juce::String tempoLineText (float bpm, int source);
/** "5 / 23 voices" (a negative count reads 0). */
juce::String voiceCountText (int voices);

/** The Night and Panel tempo: one line of text, right-aligned in the area. */
void paintTempoLine (juce::Graphics&, juce::Rectangle<int> area, float bpm, int source);
/** The Vintage tempo: seven-segment digits in a 56 x 26 window at the area's
    left, then "BPM  INT" beside it. */
void paintVintageTempo (juce::Graphics&, juce::Rectangle<int> area, float bpm, int source);
/** A number as slanted seven-segment digits, centred in the 56 x 26 display
    window at (x0, y0), unlit segments ghosted; '.' is a low dot. */
void drawSevenSegment (juce::Graphics&, float x0, float y0, const juce::String& text);
/** The voice count in the tab row: an unlit display window in Vintage
    (`voiceWindow`), dim text right-aligned in the row otherwise. */
void paintVoiceCount (juce::Graphics&, juce::Rectangle<int> tabRow, juce::Rectangle<int> voiceWindow, int voices);
} // namespace ui
