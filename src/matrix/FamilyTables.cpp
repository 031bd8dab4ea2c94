/*
 * Builds, once each, the family's shared rows, columns and page names, which every instrument
 * appends after its own. A helper fills each column's identity, page and combine rule, and shownOn
 * copies then attach its knobs. Filter and amp columns go on page 1, envelope and follower columns
 * on page 2, and glide, morph and the effects on page 3. The build order fixes each column's
 * family offset, and Layout's familycolumns constants and the instruments' blocking rules depend
 * on those offsets.
 */
#include "matrix/FamilyTables.h"

#include "matrix/EnvelopeColumns.h"

namespace qv::matrix::family
{
namespace
{
// Leaves knobs empty; callers chain shownOn to attach the knobs that draw this column's
// modulation.
Destination column (const juce::String& id, const juce::String& name, const juce::String& shortName,
                    const juce::String& group, int page, Apply apply)
{
    Destination d;
    d.id = id;
    d.name = name;
    d.shortName = shortName;
    d.group = group;
    d.page = page;
    d.apply = apply;
    return d;
}

// A row's position here is its family index: noise 0, Ext In 1, envelopes 2 to 5, followers 6 to
// 8, velocity 11, macros 15 to 18, slide 19. isGlobalSource only looks as far as 18, so slide is
// never global. Inserting a row shifts every index after it.
std::vector<Source> makeSources()
{
    std::vector<Source> rows;
    rows.push_back ({ "noise", "Noise", 1 });
    rows.push_back ({ "ext", "Ext In", 1 });
    for (int n = 1; n <= 4; ++n)
        rows.push_back ({ "env" + juce::String (n), "Env " + juce::String (n), 2 });
    for (int n = 1; n <= 3; ++n)
        rows.push_back ({ "fol" + juce::String (n), "Follower " + juce::String (n), 3 });
    rows.push_back ({ "joyx", "Joystick X", 4 });
    rows.push_back ({ "joyy", "Joystick Y", 4 });
    rows.push_back ({ "vel", "Velocity", 4 });
    rows.push_back ({ "wheel", "Mod Wheel", 4 });
    rows.push_back ({ "at", "Aftertouch", 4 });
    rows.push_back ({ "key", "Keytrack", 4 });
    for (int n = 1; n <= 4; ++n)
        rows.push_back ({ "macro" + juce::String (n), "Macro " + juce::String (n), 4 });
    rows.push_back ({ "slide", "Slide (CC 74)", 4 });
    return rows;
}

// Fills family columns 0 to 12: two filters of four stages each (0 to 7), then balance, era, Ext
// In, level and pan. That makes 13 columns, so the envelopes start at
// familycolumns::firstEnvelopeStage.
void addFilterColumns (std::vector<Destination>& columns)
{
    struct Stage { const char* suffix; const char* name; const char* shortName; };
    static constexpr Stage stages[] = { { "cutoff", " Cutoff", "Cutoff" },
                                        { "res", " Resonance", "Res" },
                                        { "drive", " Drive", "Drive" },
                                        { "morph", " Morph", "Morph" } };
    for (int n = 1; n <= 2; ++n)
    {
        for (const auto& stage : stages)
        {
            // The parts join without a space, e.g. "f2res". The filter stages use this same id as
            // their knob's parameter id.
            const auto id = "f" + juce::String (n) + stage.suffix;
            const bool isCutoff = juce::String (stage.suffix) == "cutoff";
            // Cutoff draws in octaves with scale 5, so a modulation of 0.4 shows the cutoff times
            // 2^2 = 4. The other stages add m directly.
            columns.push_back (column (id, "Filter " + juce::String (n) + stage.name, stage.shortName,
                                       "FILTER " + juce::String (n), 1, Apply::add)
                                   .shownOn (id, isCutoff ? KnobDisplay::octaves : KnobDisplay::add,
                                             isCutoff ? 5.0f : 1.0f));
        }
    }

    columns.push_back (column ("fbalance", "Filter Balance", "Balance", "FILTERS", 1, Apply::add)
                           .shownOn ("filterBalance", KnobDisplay::add, 1.0f));
    columns.push_back (column ("fera", "Filter Era", "Era", "FILTERS", 1, Apply::add)
                           .shownOn ("filterEra", KnobDisplay::add, 1.0f));
    columns.push_back (column ("extfilter", "Ext In to Filters", "Ext In", "FILTERS", 1, Apply::add)
                           .shownOn ("filterExtIn", KnobDisplay::add, 1.0f));
    // Level is the one filter/amp column that combines by multiplying gains, and its knob draws in
    // decibels.
    columns.push_back (column ("level", "Level", "Level", "AMP", 1, Apply::level)
                           .shownOn ("level", KnobDisplay::decibels, 1.0f));
    columns.push_back (column ("pan", "Pan", "Pan", "AMP", 1, Apply::add)
                           .shownOn ("pan", KnobDisplay::add, 1.0f));
}

// Fills columns 13 to 44 (four envelopes of eight, in EnvelopeColumns order), then 45 to 50
// (attack and release for each of three followers), which matches firstFollowerTime.
void addEnvelopeColumns (std::vector<Destination>& columns)
{
    using namespace familycolumns;
    static constexpr std::array<const char*, columnsPerEnvelope> stageNames { "Delay", "Attack", "Hold/On", "Decay",
                                                                             "Sustain", "Release", "Off", "Level" };
    for (int n = 1; n <= 4; ++n)
    {
        for (int s = 0; s < columnsPerEnvelope; ++s)
        {
            const auto id = "env" + juce::String (n) + envelopeColumnIds[(size_t) s];
            const bool isSustain = s == sustainColumn, isLevel = s == levelColumn;
            // Sustain adds and draws additively, and level multiplies and draws as a factor. The
            // other six stages are times drawn in octaves with scale 4, the same 2^(4 x value) the
            // time rule uses, so a modulation of 0.25 shows twice the knob's time.
            const auto apply = isSustain ? Apply::add : (isLevel ? Apply::level : Apply::time);
            const auto display = isSustain ? KnobDisplay::add : (isLevel ? KnobDisplay::multiply : KnobDisplay::octaves);
            columns.push_back (column (id, "Env " + juce::String (n) + " " + stageNames[(size_t) s], stageNames[(size_t) s],
                                       "ENV " + juce::String (n), 2, apply)
                                   .shownOn (id, display, display == KnobDisplay::octaves ? 4.0f : 1.0f));
        }
    }

    for (int n = 1; n <= 3; ++n)
    {
        for (const auto* stage : { "attack", "release" })
        {
            const auto id = "fol" + juce::String (n) + stage;
            // Capitalises the first letter: "attack" becomes "Attack".
            const auto shortName = juce::String (stage).substring (0, 1).toUpperCase() + juce::String (stage).substring (1);
            columns.push_back (column (id, "Follower " + juce::String (n) + " " + shortName, shortName,
                                       "FOLLOWER " + juce::String (n), 2, Apply::time)
                                   .shownOn (id, KnobDisplay::octaves, 4.0f));
        }
    }
}

// Maps each effect column id to its knobs. One column may draw on several knobs, e.g. the delay
// transform draws on pitch, shift and tilt.
std::map<juce::String, std::vector<KnobShown>> effectKnobs()
{
    const auto add = [] (const char* p) { return KnobShown { p, KnobDisplay::add, 1.0f }; };
    const auto oct = [] (const char* p) { return KnobShown { p, KnobDisplay::octaves, 4.0f }; };
    const auto prop = [] (const char* p) { return KnobShown { p, KnobDisplay::proportional, 1.0f }; };
    return {
        { "htdepth", { add ("htDepth") } },
        { "htrate", { oct ("htRate") } },
        { "trdepth", { add ("trDepth") } },
        { "trrate", { oct ("trRate") } },
        { "chamount", { prop ("chCents"), prop ("chHz") } },
        { "chmix", { add ("chMix") } },
        { "fldepth", { add ("flDepth") } },
        { "flrate", { oct ("flRate") } },
        { "flfeedback", { add ("flFeedback") } },
        { "flmix", { add ("flMix") } },
        { "dlfeedback", { add ("dlFeedback") } },
        { "dlmix", { add ("dlMix") } },
        { "dltransform", { prop ("dlPitch"), prop ("dlShift"), prop ("dlTilt") } },
        { "dlprism", { add ("dlPrism") } },
        { "rvsize", { oct ("rvSize") } },
        { "rvdecay", { oct ("rvDecayLow"), oct ("rvDecayMid"), oct ("rvDecayHigh") } },
        { "rvmix", { add ("rvMix") } },
        { "rvshimmer", { add ("rvShimmer") } },
    };
}

// Glide lands at family column 51 and morph at 52, then the 18 effects fill 53 to 70: 71 family
// columns in all.
void addPerformAndEffectColumns (std::vector<Destination>& columns)
{
    columns.push_back (column ("glide", "Glide", "Glide", "PERFORM", 3, Apply::time)
                           .shownOn ("glide", KnobDisplay::octaves, 4.0f));
    columns.push_back (column ("morph", "Matrix Morph", "Morph", "MATRIX", 3, Apply::add)
                           .shownOn ("morph", KnobDisplay::add, 1.0f));

    struct EffectColumn { const char* id; const char* name; const char* shortName; const char* group; };
    static constexpr EffectColumn effects[] = {
        { "htdepth", "Harmonic Tremolo Depth", "Depth", "HARM TREM" },
        { "htrate", "Harmonic Tremolo Rate", "Rate", "HARM TREM" },
        { "trdepth", "Tremolo Depth", "Depth", "TREMOLO" },
        { "trrate", "Tremolo Rate", "Rate", "TREMOLO" },
        { "chamount", "Chorus Amount", "Amount", "CHORUS" },
        { "chmix", "Chorus Mix", "Mix", "CHORUS" },
        { "fldepth", "Flanger Depth", "Depth", "FLANGER" },
        { "flrate", "Flanger Rate", "Rate", "FLANGER" },
        { "flfeedback", "Flanger Feedback", "Feedback", "FLANGER" },
        { "flmix", "Flanger Mix", "Mix", "FLANGER" },
        { "dlfeedback", "Delay Feedback", "Feedback", "DELAY" },
        { "dlmix", "Delay Mix", "Mix", "DELAY" },
        { "dltransform", "Delay Transform Amount", "Transform", "DELAY" },
        { "dlprism", "Delay Prism", "Prism", "DELAY" },
        { "rvsize", "Reverb Size", "Size", "REVERB" },
        { "rvdecay", "Reverb Decay", "Decay", "REVERB" },
        { "rvmix", "Reverb Mix", "Mix", "REVERB" },
        { "rvshimmer", "Reverb Shimmer", "Shimmer", "REVERB" },
    };

    // Every effect needs an entry in the knob map. A missing one throws here, which makes the call
    // to destinations() that builds the table throw.
    const auto knobs = effectKnobs();
    for (const auto& effect : effects)
    {
        const auto found = knobs.find (effect.id);
        if (found == knobs.end())
            throw std::logic_error ("effect destination without knobs");
        auto d = column (effect.id, effect.name, effect.shortName, effect.group, 3, Apply::add);
        for (const auto& knob : found->second)
            d = d.shownOn (knob.paramID, knob.display, knob.scale);
        columns.push_back (std::move (d));
    }
}

std::vector<Destination> makeDestinations()
{
    std::vector<Destination> columns;
    addFilterColumns (columns);
    addEnvelopeColumns (columns);
    addPerformAndEffectColumns (columns);
    return columns;
}
} // namespace

const std::vector<Source>& sources()
{
    // A function-local static: it is built on the first call (thread-safely under C++11 rules) and
    // lives until the program ends, so the returned reference stays valid.
    static const std::vector<Source> rows = makeSources();
    return rows;
}

const std::vector<Destination>& destinations()
{
    static const std::vector<Destination> columns = makeDestinations();
    return columns;
}

const juce::StringArray& familyPageNames()
{
    // Names family pages 1 to 3 in order; an instrument adds its own page 0 name in front of
    // these.
    static const juce::StringArray names { "FILTERS & AMP", "MODULATORS", "FX & PERFORM" };
    return names;
}
} // namespace qv::matrix::family
