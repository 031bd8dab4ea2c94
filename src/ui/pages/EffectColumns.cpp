// The effects page's six columns: each effect's controls, row by row, with
// the rule that shows each one.

#include "ui/pages/EffectsPage.h"

#include "params/EffectParameterSet.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
// Stacks an engraved caption above a choice box bound to the parameter through the tree.
CaptionedChoice::CaptionedChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                                  const juce::StringArray& items, const juce::String& captionText, const juce::String& help)
    : box (tree, parameterId, items, help)
{
    caption.setText (captionText.toUpperCase(), juce::dontSendNotification);
    caption.setFont (fonts::engraved (palette().captionSize (11.0f), false));
    caption.setColour (juce::Label::textColourId, palette().textDim);
    // Clicks on the caption pass through the label to whatever lies beneath it.
    caption.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (caption);
    addAndMakeVisible (box);
}

CaptionedChoice::~CaptionedChoice() = default;

void CaptionedChoice::resized()
{
    const int w = getWidth(), h = getHeight();
    // The caption takes at most 14 px and the box at most 22 px below it: at menuHeight 40 that
    // leaves 4 px unused, while a 10 px height gives the caption everything and the box nothing.
    caption.setBounds (0, 0, w, juce::jmin (h, 14));
    const int c = caption.getHeight();
    box.setBounds (0, c, w, juce::jmin (h - c, 22));
}

namespace
{
// The heights each control asks for in a row; the page's layout clips them to the space that is
// left.
constexpr int menuHeight = 40, knobHeight = 86, toggleHeight = 26, stepsHeight = 86;

// Conditions on a parameter's real value, asked when the page updates.
std::function<bool()> off (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    // The parameter pointer is looked up once and its atomic is read on each call; an unknown id
    // gives a rule that is always false, so the control stays hidden. A value of exactly 0.5
    // satisfies neither off nor on.
    const auto* raw = tree.getRawParameterValue (id);
    return [raw] { return raw != nullptr && raw->load() < 0.5f; };
}

std::function<bool()> on (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* raw = tree.getRawParameterValue (id);
    return [raw] { return raw != nullptr && raw->load() > 0.5f; };
}

std::function<bool()> equals (juce::AudioProcessorValueTreeState& tree, const juce::String& id, int n)
{
    const auto* raw = tree.getRawParameterValue (id);
    // The stored value is truncated before the comparison, so 1.9 counts as index 1.
    return [raw, n] { return raw != nullptr && (int) raw->load() == n; };
}

const juce::StringArray freeSync { "Free", "Sync" };

juce::StringArray divisions()
{
    // The note lengths shared by the LFO cycle, chorus beat and delay division menus, built afresh
    // on each call.
    return { "1/32", "1/16 T", "1/16", "1/16 D", "1/8 T", "1/8", "1/8 D", "1/4 T", "1/4",
             "1/4 D", "1/2 T", "1/2", "1/2 D", "1 bar", "2 bars", "4 bars", "8 bars" };
}

// The tooltips of an LFO's rate knob, cycle menu and depth knob.
struct LfoHelp
{
    const char* rate;
    const char* cycle;
    const char* depth;
};

// The two rows an effect with an LFO starts with: its mode beside Free / Sync,
// then the rate while free or the cycle's note length while synced, beside the
// depth. Called right after the mode is made, so the controls keep their order.
void lfoRows (EffectsPage::Column& c, juce::Component& mode, const LfoHelp& help)
{
    // The prefix comes from the column's index, so for index 0 these controls are htSync, htRate,
    // htDivision and htDepth.
    auto& t = c.tree;
    const auto prefix = EffectsPage::effectPrefix (c.index);
    auto& sync = c.menu (prefix + "Sync", freeSync, "Rate", "Free (Hz) or locked to the tempo");
    auto& rate = c.knob (prefix + "Rate", "Rate", help.rate);
    auto& cycle = c.menu (prefix + "Division", divisions(), "Cycle", help.cycle);
    auto& depth = c.knob (prefix + "Depth", "Depth", help.depth);
    c.row ({ { &mode, {}, menuHeight }, { &sync, {}, menuHeight } });
    // Because the rate is shown while Sync is off and the cycle while it is on, only one of them
    // takes the slot beside the depth at a time.
    c.row ({ { &rate, off (t, prefix + "Sync"), knobHeight }, { &cycle, on (t, prefix + "Sync"), menuHeight }, { &depth, {}, knobHeight } });
}

void harmonicTremolo (EffectsPage::Column& c)
{
    auto& t = c.tree;
    // The item order fixes the indices: Crossover is index 1, which the equals rule below tests.
    auto& mode = c.menu ("htMode", { "Odd / Even", "Crossover", "Scan" }, "Mode",
                         "Odd / Even: each note's even and odd harmonics in turn. Crossover: lows against highs. Scan: a wave up 8 bands");
    lfoRows (c, mode, { "How fast", "One cycle per this note length", "How far each part dips" });
    auto& split = c.knob ("htSplit", "Split", "Crossover frequency");
    auto& key = c.toggle ("htKeyTrack", "KEY", "Crossover: split at a harmonic of the newest note");
    auto& harmonic = c.menu ("htHarmonic", { "1", "2", "3", "4", "5", "6", "7", "8" }, "Harmonic",
                             "Key track: which harmonic of the newest note to split at");
    auto& stereo = c.menu ("htStereo", qv::fx::stereoPhaseNames(), "Stereo", "The right side's phase");
    // Split, key tracking and harmonic appear only in Crossover; stereo is always shown.
    const auto crossover = equals (t, "htMode", 1);
    c.row ({ { &split, crossover, knobHeight }, { &key, crossover, toggleHeight } });
    c.row ({ { &harmonic, crossover, menuHeight }, { &stereo, {}, menuHeight } });
}

void tremolo (EffectsPage::Column& c)
{
    auto& t = c.tree;
    auto& shape = c.menu ("trShape", { "Trapezoid", "Steps" }, "Shape", "The family's trapezoid, or a 16-step pattern");
    lfoRows (c, shape, { "How fast", "One cycle (or one bar of steps) per this note length", "How far it dips" });
    auto& attack = c.knob ("trAttack", "Attack", "Share of the cycle rising");
    auto& hold = c.knob ("trHold", "On", "Share of the cycle at full level");

    // The parameters are looked up as trStep1 to trStep16; any that are missing are skipped, so
    // the editor can have fewer than 16 bars.
    std::vector<juce::AudioProcessorParameter*> steps;
    for (int n = 1; n <= 16; ++n)
        if (auto* p = t.getParameter ("trStep" + juce::String (n)))
            steps.push_back (p);
    // The step editor is held in the column's own stepEditor member rather than among the knobs,
    // so the page's stopDisplayClocks and tickDisplays can reach it.
    c.stepEditor = std::make_unique<StepEditor> (steps, palette().rose);
    c.stepEditor->setComponentID ("trStep");
    c.stepEditor->setTooltip ("The steps' levels: click or drag across to draw; double-click a step to reset it");

    auto& decay = c.knob ("trDecay", "Decay", "Share of the cycle falling");
    auto& rest = c.knob ("trRest", "Off", "Share of the cycle at the bottom");
    auto& edge = c.knob ("trSmooth", "Edge", "Steps: each change of level takes exactly this long (click-free)");
    auto& stereo = c.menu ("trStereo", qv::fx::tremoloStereoNames(), "Stereo",
                           "The right side: a phase offset, or a polyrhythm against the left");
    // trShape 0 shows the four trapezoid shares and 1 shows the step editor and edge, so each row
    // swaps one set for the other.
    const auto trapezoid = equals (t, "trShape", 0), stepped = equals (t, "trShape", 1);
    c.row ({ { &attack, trapezoid, knobHeight }, { &hold, trapezoid, knobHeight }, { c.stepEditor.get(), stepped, stepsHeight } });
    c.row ({ { &decay, trapezoid, knobHeight }, { &rest, trapezoid, knobHeight }, { &edge, stepped, knobHeight } });
    c.row ({ { &stereo, {}, menuHeight } });
}

void chorus (EffectsPage::Column& c)
{
    auto& t = c.tree;
    auto& voices = c.menu ("chVoices", { "2", "4", "6", "8" }, "Voices", "How many shifted copies");
    // Index 0 is Cents, 1 Hz and 2 Sync; each selects exactly one of the detune, beat and
    // beat-every controls below.
    auto& mode = c.menu ("chMode", { "Cents", "Hz", "Sync" }, "Detune in",
                         "Cents: pitch-shifted copies (beats speed up for higher notes). Hz: frequency-shifted (every partial "
                         "beats at the same rate). Sync: that beat locked to the tempo");
    auto& cents = c.knob ("chCents", "Detune",
                          "The detune between the outermost copies (cents; each half of it up or down), fixed: no wobble");
    auto& hz = c.knob ("chHz", "Beat", "The beat rate between the outermost copies (Hz)");
    auto& beat = c.menu ("chDivision", divisions(), "Beat every", "One beat per this note length");
    auto& spread = c.knob ("chSpread", "Spread", "How wide the copies spread in stereo");
    auto& mix = c.knob ("chMix", "Mix", "How much of the copies, added to the dry sound (which stays at full level)");
    c.row ({ { &voices, {}, menuHeight }, { &mode, {}, menuHeight } });
    c.row ({ { &cents, equals (t, "chMode", 0), knobHeight }, { &hz, equals (t, "chMode", 1), knobHeight },
             { &beat, equals (t, "chMode", 2), menuHeight }, { &spread, {}, knobHeight } });
    c.row ({ { &mix, {}, knobHeight } });
}

void flanger (EffectsPage::Column& c)
{
    auto& t = c.tree;
    auto& mode = c.menu ("flMode", { "Classic", "Through-zero", "Barberpole Up", "Barberpole Down" }, "Mode",
                         "Classic; Through-zero (the wet path passes exactly through the dry one: it needs LIVE off, and "
                         "plays Classic while LIVE is on); Barberpole (an endless sweep up or down)");
    // The first menu the flanger makes is flMode, which build depends on when it takes
    // menus.front() as the mode box.
    lfoRows (c, mode, { "Sweep rate", "One sweep per this note length", "Sweep range" });
    auto& feedback = c.knob ("flFeedback", "Feedback", "Positive or negative resonance");
    auto& keyTrack = c.knob ("flKeyTrack", "Key Track", "Classic: tune the comb to the newest note (1 to 2 periods)");
    auto& mix = c.knob ("flMix", "Mix", "How much of the flanged path, added to the dry sound (100% = full-depth notches)");
    // Key tracking is shown only in Classic, index 0 of flMode.
    c.row ({ { &feedback, {}, knobHeight }, { &keyTrack, equals (t, "flMode", 0), knobHeight } });
    c.row ({ { &mix, {}, knobHeight } });
}

void delay (EffectsPage::Column& c)
{
    auto& t = c.tree;
    auto& sync = c.menu ("dlSync", freeSync, "Time", "Free (ms) or note lengths");
    auto& transform = c.menu ("dlTransform", { "None", "Pitch", "Shift", "Reverse", "Tilt" }, "Each repeat",
                              "Transform every repeat: pitch-shift it, frequency-shift it, reverse it, or tilt its tone");
    auto& left = c.knob ("dlTimeL", "Left", "Left delay time");
    auto& right = c.knob ("dlTimeR", "Right", "Right delay time");
    auto& leftDivision = c.menu ("dlDivL", divisions(), "Left", "Left delay");
    auto& rightDivision = c.menu ("dlDivR", divisions(), "Right", "Right delay");
    auto& feedback = c.knob ("dlFeedback", "Feedback", "At 100% the repeats never fade (they're identical, or transformed)");
    auto& pitch = c.knob ("dlPitch", "Pitch", "Each repeat this many semitones up or down, exactly");
    auto& shift = c.knob ("dlShift", "Shift", "Each repeat this many Hz up or down (every partial moves by the same Hz)");
    auto& tilt = c.knob ("dlTilt", "Tilt", "Each repeat's tone tilted by this much");
    auto& prism = c.knob ("dlPrism", "Prism", "Split into 8 bands, each delayed a little more: + highs later, - lows later");
    auto& mix = c.knob ("dlMix", "Mix", "How loud the repeats are, added to the dry sound (which stays at full level)");
    auto& freeze = c.toggle ("dlFreeze", "FREEZE", "Hold what's in the delay, forever and unchanged");
    // Sync off shows the two free times and on shows the two divisions; the transform knobs follow
    // dlTransform, where None (0) and Reverse (3) show no extra knob.
    const auto free = off (t, "dlSync"), synced = on (t, "dlSync");
    c.row ({ { &sync, {}, menuHeight }, { &transform, {}, menuHeight } });
    c.row ({ { &left, free, knobHeight }, { &right, free, knobHeight }, { &leftDivision, synced, menuHeight },
             { &rightDivision, synced, menuHeight } });
    c.row ({ { &feedback, {}, knobHeight }, { &pitch, equals (t, "dlTransform", 1), knobHeight },
             { &shift, equals (t, "dlTransform", 2), knobHeight }, { &tilt, equals (t, "dlTransform", 4), knobHeight } });
    c.row ({ { &prism, {}, knobHeight }, { &mix, {}, knobHeight } });
    c.row ({ { &freeze, {}, toggleHeight } });
}

void reverb (EffectsPage::Column& c)
{
    // No rule is attached to any reverb control, so every one of them is always shown.
    auto& size = c.knob ("rvSize", "Size", "The space's size");
    auto& predelay = c.knob ("rvPredelay", "Pre-delay", "Before the tail starts");
    auto& low = c.knob ("rvDecayLow", "Low", "Decay (T60) below 250 Hz, exactly");
    auto& mid = c.knob ("rvDecayMid", "Mid", "Decay (T60) from 250 Hz to 4 kHz, exactly");
    auto& high = c.knob ("rvDecayHigh", "High", "Decay (T60) above 4 kHz, exactly");
    auto& diffusion = c.knob ("rvDiffusion", "Diffusion", "How quickly echoes blur into a tail");
    auto& bloom = c.knob ("rvBloom", "Bloom", "The tail builds up slowly instead of starting at full level");
    auto& mix = c.knob ("rvMix", "Mix", "How much of the space, added to the dry sound (which stays at full level)");
    auto& shimmer = c.knob ("rvShimmer", "Shimmer", "Part of the tail pitch-shifted back in");
    auto& interval = c.knob ("rvShimmerPitch", "Interval", "Shimmer interval");
    auto& tune = c.menu ("rvTune", { "Off", "Notes" }, "Tune", "Notes: the space resonates at the held notes' harmonics");
    auto& freeze = c.toggle ("rvFreeze", "FREEZE", "Hold the tail forever");
    c.row ({ { &size, {}, knobHeight }, { &predelay, {}, knobHeight } });
    c.row ({ { &low, {}, knobHeight }, { &mid, {}, knobHeight }, { &high, {}, knobHeight } });
    c.row ({ { &diffusion, {}, knobHeight }, { &bloom, {}, knobHeight }, { &mix, {}, knobHeight } });
    c.row ({ { &shimmer, {}, knobHeight }, { &interval, {}, knobHeight } });
    c.row ({ { &tune, {}, menuHeight }, { &freeze, {}, toggleHeight } });
}
} // namespace

juce::String EffectsPage::effectName (int effectIndex)
{
    // Out-of-range indices are clamped to the nearest entry, so 7 yields Reverb; the entries
    // follow the index order of build's switch.
    static const char* const names[] = { "Harmonic Tremolo", "Tremolo", "Chorus", "Flanger", "Delay", "Reverb" };
    return names[juce::jlimit (0, effectCount - 1, effectIndex)];
}

juce::String EffectsPage::effectPrefix (int effectIndex)
{
    static const char* const prefixes[] = { "ht", "tr", "ch", "fl", "dl", "rv" };
    return prefixes[juce::jlimit (0, effectCount - 1, effectIndex)];
}

juce::Colour EffectsPage::accentOf (int effectIndex)
{
    const auto& p = palette();
    // The palette is read on each call, so the accent follows the current palette.
    const juce::Colour accents[] = { p.orange, p.rose, p.blue, p.cyan, p.violet, p.green };
    return accents[juce::jlimit (0, effectCount - 1, effectIndex)];
}

// The power toggle's id is the prefix plus "On", so index 2 gives chOn.
EffectsPage::Column::Column (juce::AudioProcessorValueTreeState& t, int effectIndex)
    : tree (t),
      index (effectIndex),
      accent (accentOf (effectIndex)),
      power (t, effectPrefix (effectIndex) + "On", "ON", accent, "Switch the " + effectName (effectIndex) + " on or off"),
      earlier (juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x80"))),
      later (juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb6")))
{
    earlier.setTooltip ("Earlier in the chain");
    later.setTooltip ("Later in the chain");
}

EffectsPage::Column::~Column() = default;

CaptionedChoice& EffectsPage::Column::menu (const juce::String& id, const juce::StringArray& items, const juce::String& caption,
                                            const juce::String& help)
{
    // The controls live in vectors of unique_ptr, so the references handed back stay valid as
    // later push_back calls grow the vector.
    menus.push_back (std::make_unique<CaptionedChoice> (tree, id, items, caption, help));
    // Each control's component ID is set to its parameter id.
    menus.back()->setComponentID (id);
    return *menus.back();
}

LabelledKnob& EffectsPage::Column::knob (const juce::String& id, const juce::String& caption, const juce::String& help)
{
    knobs.push_back (std::make_unique<LabelledKnob> (tree, id, caption, help));
    knobs.back()->setComponentID (id);
    // The knob's skirt takes a darkened shade of the column's accent.
    setSkirtColour (knobs.back()->knob, accent.darker (0.45f));
    return *knobs.back();
}

AttachedToggle& EffectsPage::Column::toggle (const juce::String& id, const juce::String& text, const juce::String& help)
{
    toggles.push_back (std::make_unique<AttachedToggle> (tree, id, text, accent, help));
    toggles.back()->setComponentID (id);
    return *toggles.back();
}

// Rows are laid out top to bottom in the order row is called; each row holds pointers to controls
// the column owns.
void EffectsPage::Column::row (Row items) { rows.push_back (std::move (items)); }

void EffectsPage::build (Column& c)
{
    // Index 5, and any other index outside 0 to 4, builds the reverb.
    switch (c.index)
    {
        case 0: harmonicTremolo (c); break;
        case 1: tremolo (c); break;
        case 2: chorus (c); break;
        case 3:
            flanger (c);
            flangerMode = &c.menus.front()->box;
            // Looked up once while the flanger is being built; it may be null, which update checks
            // before relabelling.
            liveParameter = tree.getParameter ("live");
            break;
        case 4: delay (c); break;
        default: reverb (c); break;
    }
}
} // namespace ui
