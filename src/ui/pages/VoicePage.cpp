/*
 * Builds, greys and lays out the VOICE tab's controls. The constructor binds every control to its
 * parameter and makes it a child. update() reads raw parameter values to grey whatever the current
 * modes leave unused. resized() splits the page into a 2 x 2 grid of boxes and places the controls
 * either with layOutColumn or by hand. paint() draws each box, its header plate and the captions,
 * which sit in the 16 px slots the layout leaves above the choice boxes.
 */
#include "ui/pages/VoicePage.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
// Reads a parameter's current raw value; an unknown id gives 0, which update() takes as Poly, one
// voice, MPE off or vibrato off.
float realValue (juce::AudioProcessorValueTreeState& tree, const char* id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return raw != nullptr ? raw->load() : 0.0f;
}

// Lays a box's choices out in a column (caption, box, gap each) and its knobs in a row to their right.
void layOutColumn (juce::Rectangle<int> box, std::initializer_list<juce::Component*> choices,
                   std::initializer_list<juce::Component*> knobs)
{
    // The choices start below a header band of up to 44 px, and every step (16 caption, 22 box, 6
    // gap) is clipped to what is left, so nothing runs past the bottom. For example, a box at y 0
    // that is 190 high puts its three choices at y 70, 114 and 158, each 22 high.
    const int inner = juce::jmax (box.getWidth() - 20, 0);
    const int x0 = box.getX() + 10;
    const int y0 = box.getY() + 10 + juce::jmin (juce::jmax (box.getHeight() - 20, 0), 44);
    const int choiceWidth = juce::jmin (inner, 170);
    int y = y0, rest = juce::jmax (box.getBottom() - y0, 0);
    for (auto* choice : choices)
    {
        const int caption = juce::jmin (rest, 16);
        y += caption;
        rest -= caption;
        const int h = juce::jmin (rest, 22);
        choice->setBounds (x0, y, choiceWidth, h);
        y += h;
        rest -= h;
        const int gap = juce::jmin (rest, 6);
        y += gap;
        rest -= gap;
    }
    // choiceWidth is at most inner, so this gap is never negative. The knobs start at y0 beside
    // the first caption and are always 110 high, whatever the box height; once the width runs out,
    // later knobs get zero width.
    const int knobGap = juce::jmin (inner - choiceWidth, 16);
    int x = x0 + choiceWidth + knobGap, remaining = juce::jmax (inner - choiceWidth - knobGap, 0);
    for (auto* knob : knobs)
    {
        const int w = juce::jmin (remaining, 96);
        knob->setBounds (x, y0, w, 110);
        x += w;
        remaining -= w;
    }
}
} // namespace

VoicePage::VoicePage (juce::AudioProcessorValueTreeState& t, const juce::String& helpText)
    : tree (t),
      voiceMode (t, "voiceMode", { "Poly", "Mono", "Legato" },
                 "Poly: a voice per note. Mono: one note, each plucked. Legato: one note; overlapping notes only retune"),
      restrike (t, "restrike", { "Re-excite", "New Voice" },
                "Poly, playing a note that still sounds: excite the same voice again, or take a new one and let the old ring out"),
      unison (t, "unison", { "1", "2", "3", "4", "5", "6", "7", "8" }, "Voices per note"),
      bendRange (t, "bendRange", { "1", "2", "3", "4", "5", "7", "12", "24" },
                 "Pitch-bend range (semitones). With MPE: the master channel's bend, which reaches every note"),
      mpeBendRange (t, "mpeBendRange", { "12", "24", "48", "96" },
                    "MPE: the range of each note's own pitch bend (semitones; controllers usually send 48)"),
      glide (t, "glide", "Glide", "Mono / Legato: time to glide to a new note"),
      unisonDetune (t, "unisonDetune", "Detune", "Unison: how far the outermost voices are detuned (cents)"),
      unisonWidth (t, "unisonWidth", "Width", "Unison: how far the voices spread across the stereo field"),
      vibRate (t, "vibRate", "Rate", "Vibrato rate"),
      vibDepth (t, "vibDepth", "Depth", "Vibrato depth in cents (with Wheel: at the mod wheel's top)"),
      vibFade (t, "vibFade", "Fade", "How long the vibrato takes to fade in after each note starts"),
      mpe (t, "mpe", "MPE", palette().rose,
           "MPE (lower zone): channel 1 is the master, channels 2-16 carry one note each with its own pitch bend, pressure "
           "(the Aftertouch row) and slide (CC 74, the Slide row). Off: every channel is the same keyboard. A setup choice: "
           "presets leave it alone"),
      vibOn (t, "vibOn", "ON", palette().rose, "Vibrato: a gentle pitch wobble on every note, without patching anything"),
      vibWheel (t, "vibWheel", "WHEEL", palette().rose, "The mod wheel sets the vibrato's depth (none with the wheel down)")
{
    // All six knobs share one skirt colour; the choice boxes and toggles keep their own styling.
    const auto skirt = scaledColour (palette().rose, 5.0f / 7.0f);
    for (auto* knob : { &glide, &unisonDetune, &unisonWidth, &vibRate, &vibDepth, &vibFade })
        setSkirtColour (knob->knob, skirt);

    for (juce::Component* c : std::initializer_list<juce::Component*> {
             &voiceMode, &restrike, &unison, &bendRange, &mpeBendRange, &glide, &unisonDetune, &unisonWidth, &vibRate,
             &vibDepth, &vibFade, &mpe, &vibOn, &vibWheel })
        addAndMakeVisible (c);

    styleHelp (help, helpText);
    addAndMakeVisible (help);
}

VoicePage::~VoicePage() = default;

void VoicePage::update()
{
    help.setVisible (helpLineShown());

    // Choices are compared as indices: a value below 0.5 is the first entry, Poly, where re-strike
    // applies and glide does not.
    const bool poly = realValue (tree, "voiceMode") < 0.5f;
    setGreyed (restrike, ! poly);
    setGreyed (glide, poly);

    // A value of at most 0.5 is the first entry, one voice per note, where detune and width have
    // nothing to spread.
    const bool oneVoice = realValue (tree, "unison") <= 0.5f;
    setGreyed (unisonDetune, oneVoice);
    setGreyed (unisonWidth, oneVoice);

    setGreyed (mpeBendRange, realValue (tree, "mpe") < 0.5f);

    // Only the vibrato's settings are greyed; vibOn itself stays live, so vibrato can always be
    // switched back on.
    const bool vibratoOff = realValue (tree, "vibOn") <= 0.5f;
    for (juce::Component* c : std::initializer_list<juce::Component*> { &vibWheel, &vibRate, &vibDepth, &vibFade })
        setGreyed (*c, vibratoOff);
}

void VoicePage::resized()
{
    const int W = getWidth(), H = getHeight();
    const int R1 = juce::jmin (H, 190);
    // Each column is half the width less 5, with a 10 px gutter between them; for example, W 800
    // gives two 395 px columns at x 0 and x 405.
    const int L = W / 2 - 5;
    const int gap = juce::jmin (W - L, 10);
    voicesBox = { 0, 0, juce::jmax (L, 0), R1 };
    unisonBox = { L + gap, 0, juce::jmax (W - L - gap, 0), R1 };

    const int vgap = juce::jmin (H - R1, 10);
    // The second row is up to 150 high under a 10 px gap. On a short page both shrink to zero
    // rather than going negative, because R1 never exceeds H.
    const int R2 = juce::jmin (H - R1 - vgap, 150);
    mpeBox = { 0, R1 + vgap, juce::jmax (L, 0), R2 };
    vibratoBox = { unisonBox.getX(), R1 + vgap, unisonBox.getWidth(), R2 };

    layOutColumn (voicesBox, { &voiceMode, &restrike, &bendRange }, { &glide });
    layOutColumn (unisonBox, { &unison }, { &unisonDetune, &unisonWidth });

    {
        const auto& b = mpeBox;
        const int h = juce::jmax (b.getHeight() - 20, 0);
        // Uses the same 44 px header band as layOutColumn, then the MPE switch, then a 22 px gap
        // that holds the NOTE BEND RANGE caption paint() draws 16 px above the box.
        int y = b.getY() + 10 + juce::jmin (h, 44), rest = h - juce::jmin (h, 44);
        const int switchHeight = juce::jmin (rest, 22);
        mpe.setBounds (b.getX() + 10, y, 90, switchHeight);
        y += switchHeight;
        rest -= switchHeight;
        const int captionGap = juce::jmin (rest, 22);
        y += captionGap;
        rest -= captionGap;
        mpeBendRange.setBounds (b.getX() + 10, y, juce::jmin (juce::jmax (b.getWidth() - 20, 0), 170), juce::jmin (rest, 22));
    }
    {
        const auto& b = vibratoBox;
        const int h = juce::jmax (b.getHeight() - 20, 0);
        // The vibrato box uses a 34 px header band; the two switches stack 10 px below it with 12
        // px between them, and the three knobs fill the width to their right.
        const int y1 = b.getY() + 10 + juce::jmin (h, 34);
        const int inner = juce::jmax (b.getWidth() - 20, 0);
        const int switchWidth = juce::jmin (inner, 90);
        vibOn.setBounds (b.getX() + 10, y1 + 10, switchWidth, 22);
        vibWheel.setBounds (b.getX() + 10, y1 + 10 + 22 + 12, switchWidth, 22);
        int x = b.getX() + 10 + switchWidth + 16, remaining = juce::jmax (inner - switchWidth - 16, 0);
        const int knobHeight = juce::jmin (juce::jmax (h - 34, 0), 110);
        for (auto* knob : { &vibRate, &vibDepth, &vibFade })
        {
            const int w = juce::jmin (remaining, 96);
            knob->setBounds (x, y1, w, knobHeight);
            x += w;
            remaining -= w;
        }
    }

    // The help line takes whatever is left under the second row, 12 px further down and 6 px in
    // from each side.
    const int helpTop = R1 + vgap + R2 + 12;
    help.setBounds (6, helpTop, juce::jmax (W - 12, 0), juce::jmax (H - helpTop, 0));
}

void VoicePage::paint (juce::Graphics& g)
{
    const std::pair<juce::Rectangle<int>, const char*> boxes[] = {
        { voicesBox, "VOICES" }, { unisonBox, "UNISON" }, { mpeBox, "MPE" }, { vibratoBox, "VIBRATO" }
    };
    for (const auto& [box, title] : boxes)
    {
        paintColumn (g, box);
        // The plate sits 10 px inside the box and is 20 high, within the header band the layout
        // keeps clear.
        drawHeaderPlate (g, juce::Rectangle<int> (box.getX() + 10, box.getY() + 10, juce::jmax (box.getWidth() - 20, 0), 20).toFloat(),
                         title, palette().rose);
    }

    g.setColour (palette().textDim);
    g.setFont (fonts::engraved (palette().captionSize (11.5f), false));
    const std::pair<juce::Component*, const char*> captions[] = { { &voiceMode, "MODE" }, { &restrike, "RE-STRIKE" },
                                                                  { &bendRange, "BEND RANGE" }, { &unison, "VOICES PER NOTE" },
                                                                  { &mpeBendRange, "NOTE BEND RANGE" } };
    for (const auto& [box, text] : captions)
    {
        const auto b = box->getBounds();
        // Each caption is drawn 14 high, 16 px above its control's top, in the slot the layout
        // leaves free; a caption that is too long is shortened with an ellipsis.
        g.drawText (text, b.getX(), b.getY() - 16, b.getWidth(), 14, juce::Justification::centredLeft, true);
    }
}
} // namespace ui
