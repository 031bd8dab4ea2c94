/*
 * Builds and lays out the rows for the two filters and the routing row, and greys a filter's knobs
 * while that filter is Off. The constructor creates the per-filter controls under ids prefixed
 * "f1" and "f2", runs timerCallback() once and starts the poll. timerCallback() is also what a
 * panel calls on its own clock after followPanelClock(). resized() splits the height into three
 * rows beside a selector column of up to 100 px and stores the header areas that paint() writes
 * the row titles into.
 */
#include "ui/pages/displays/FilterSection.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"
#include "ui/pages/FamilyPage.h"

namespace ui
{
namespace
{
// Any suffix other than cutoff, res or drive gets the morph text.
juce::String filterTooltip (const juce::String& suffix)
{
    if (suffix == "cutoff")
        return "Cutoff (Comb: its pitch; Formant: 1 kHz = the vowels as spoken)";
    if (suffix == "res")
        return "Resonance (Comb: feedback)";
    if (suffix == "drive")
        return "How hard the filter's stages are driven (saturation)";
    return "Ladder: 24 -> 12 -> 6 dB/oct. State Variable: LP -> BP -> HP -> notch. Comb: + -> - feedback. Formant: A E I O U";
}

// Lays knobs side by side from x, each at most `width` wide, `height` high.
void layOutRow (std::initializer_list<juce::Component*> knobs, int x, int y, int available, int width, int height)
{
    for (auto* knob : knobs)
    {
        // Each knob gets at most `width`; once `available` runs out, the remaining knobs get zero
        // width, never a negative one.
        const int w = juce::jmax (juce::jmin (available, width), 0);
        knob->setBounds (x, y, w, height);
        x += w;
        available -= w;
    }
}
} // namespace

FilterSection::FilterSection (juce::AudioProcessorValueTreeState& t)
    : tree (t),
      routing (t, "filterRouting", { "Series", "Parallel" }, "Series: 1 into 2. Parallel: 1 and 2 side by side"),
      balance (t, "filterBalance", "Balance", "Series: how much of filter 2 (0 = filter 1 alone). Parallel: 1 <-> 2"),
      characterDrive (t, "charDrive", "Drive", "Character: extra drive into every filter stage"),
      characterDrift (t, "charDrift", "Drift", "Character: each voice's filters a little apart, slowly wandering"),
      characterAge (t, "charAge", "Age", "Character: worn parts (asymmetric saturation, even harmonics)"),
      era (t, "filterEra", "Era",
           "Filter Era: clean analogue design (0) to crude early digital (stepped cutoff, a low filter rate, fixed-point grit, "
           "wrap-around drive, resonance past stability)")
{
    const auto skirt = scaledColour (palette().blue, 20.0f / 27.0f);
    for (size_t n = 0; n < 2; ++n)
    {
        // n = 0 and n = 1 give the prefixes "f1" and "f2", producing ids such as "f1cutoff" and
        // "f2type".
        const juce::String id = "f" + juce::String ((int) n + 1);
        // Off comes first, which timerCallback() relies on when it reads index 0 as Off.
        types[n] = std::make_unique<AttachedChoice> (tree, id + "type",
                                                     juce::StringArray { "Off", "Ladder LP", "State Variable", "Comb", "Formant" },
                                                     "Filter type");
        cutoffs[n] = std::make_unique<LabelledKnob> (tree, id + "cutoff", "Cutoff", filterTooltip ("cutoff"));
        resonances[n] = std::make_unique<LabelledKnob> (tree, id + "res", "Res", filterTooltip ("res"));
        drives[n] = std::make_unique<LabelledKnob> (tree, id + "drive", "Drive", filterTooltip ("drive"));
        morphs[n] = std::make_unique<LabelledKnob> (tree, id + "morph", "Morph", filterTooltip ("morph"));
        addAndMakeVisible (*types[n]);
        for (auto* knob : { cutoffs[n].get(), resonances[n].get(), drives[n].get(), morphs[n].get() })
        {
            setSkirtColour (knob->knob, skirt);
            addAndMakeVisible (knob);
        }
    }
    for (auto* knob : { &balance, &characterDrive, &characterDrift, &characterAge })
    {
        setSkirtColour (knob->knob, skirt);
        addAndMakeVisible (knob);
    }
    setSkirtColour (era.knob, scaledColour (palette().red, 5.0f / 8.0f));
    addAndMakeVisible (era);
    addAndMakeVisible (routing);

    timerCallback();
    startTimer (pollMilliseconds);
}

FilterSection::~FilterSection() { stopTimer(); }

void FilterSection::timerCallback()
{
    for (size_t n = 0; n < 2; ++n)
    {
        const auto* type = tree.getRawParameterValue ("f" + juce::String ((int) n + 1) + "type");
        // A filter counts as Off only when its parameter exists and its raw index is below 0.5; a
        // missing parameter leaves the knobs live. The selectors are never passed to setGreyed.
        const bool off = type != nullptr && type->load() < 0.5f;
        for (auto* knob : { cutoffs[n].get(), resonances[n].get(), drives[n].get(), morphs[n].get() })
            setGreyed (*knob, off);
    }
}

void FilterSection::resized()
{
    const int W = getWidth(), H = getHeight();
    const int L = juce::jmin (W, 100), D = W - L;

    // Gives three near-equal rows, with the last one taking the rounding; for example, H 200 gives
    // 66, 66 and 68.
    const int R1 = H / 3;
    const int R2 = juce::jmin (H - R1, H / 3);
    const int R3 = H - R1 - R2;
    const int tops[] = { 0, R1, R1 + R2 }, heights[] = { R1, R2, R3 };
    for (size_t row = 0; row < 3; ++row)
        headerAreas[row] = { 0, tops[row], L, juce::jmin (heights[row], 18) };

    juce::Component* selectors[] = { types[0].get(), types[1].get(), &routing };
    for (size_t row = 0; row < 3; ++row)
        selectors[row]->setBounds ((L - 96) / 2, tops[row] + juce::jmin (heights[row], 18) + 6, 96, 24);

    for (size_t n = 0; n < 2; ++n)
        layOutRow ({ cutoffs[n].get(), resonances[n].get(), drives[n].get(), morphs[n].get() }, L, tops[n], D, D / 4, heights[n]);
    // The routing row fits five knobs at D / 5 each, against four at D / 4 in the filter rows, so
    // its knobs are narrower.
    layOutRow ({ &balance, &characterDrive, &characterDrift, &characterAge, &era }, L, tops[2], D, D / 5, R3);
}

void FilterSection::paint (juce::Graphics& g)
{
    g.setColour (palette().textDim);
    g.setFont (fonts::engraved (palette().captionSize (11.5f), true));
    const char* const titles[] = { "FILTER 1", "FILTER 2", "ROUTING" };
    for (size_t row = 0; row < 3; ++row)
        g.drawText (titles[row], headerAreas[row], juce::Justification::centredLeft, true);

    // A bracket over the three character knobs.
    g.setColour (palette().outline);
    const auto drive = characterDrive.getBounds(), age = characterAge.getBounds();
    g.fillRect (juce::Rectangle<int>::leftTopRightBottom (drive.getX() + 6, drive.getY() - 3, age.getRight() - 6, drive.getY() - 2));
}
} // namespace ui
