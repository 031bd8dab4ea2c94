/*
 * Builds and lays out the inputs page: three follower columns, each with bus, channel and filter
 * boxes, a level meter and four knobs, beside an external-input column with its own boxes, a
 * meter, a gain knob and the help line. Every control is bound to a parameter. update() only greys
 * a follower's frequency knob while its filter is off, and shows or hides the help. The meters
 * read the detectors and the external peak directly, and under the panel's clock they are driven
 * through tickDisplays().
 */
#include "ui/pages/InputsPage.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
// Turns a zero-based index into an id: followerId (0, "bus") is "fol1bus".
juce::String followerId (int index, const char* suffix) { return "fol" + juce::String (index + 1) + suffix; }
} // namespace

// The meter captures the detector by reference, so the detectors must outlive the page.
InputsPage::Column::Column (juce::AudioProcessorValueTreeState& t, int i, qv::follower::Detector& detector)
    : index (i),
      bus (t, followerId (i, "bus"), { "Input", "Sidechain", "Both" }, "Which audio input to follow"),
      channels (t, followerId (i, "channels"), { "Stereo", "Left", "Right", "Sum", "Difference" },
                "Stereo: the louder side. Left / Right: one side (two sounds panned apart on one bus). Sum: the mono mix. Difference: only what differs between the sides"),
      filter (t, followerId (i, "filter"), { "Off", "Low-pass", "High-pass", "Band-pass" },
              "Follow only part of the sound (e.g. low-pass for a kick drum)"),
      frequency (t, followerId (i, "freq"), "Freq", "Filter frequency"),
      gain (t, followerId (i, "gain"), "Gain", "Input gain before the detector"),
      attack (t, followerId (i, "attack"), "Attack", "How fast the follower rises"),
      release (t, followerId (i, "release"), "Release", "How fast the follower falls"),
      meter ([&detector] { return detector.getPeak(); }, [&detector] { return detector.getLevel(); }, palette().cyan)
{
    // One skirt, cyan scaled by two thirds, is shared by all four knobs.
    const auto skirt = scaledColour (palette().cyan, 2.0f / 3.0f);
    for (auto* knob : { &frequency, &gain, &attack, &release })
        setSkirtColour (knob->knob, skirt);
}

InputsPage::InputsPage (juce::AudioProcessorValueTreeState& t, std::array<qv::follower::Detector, 3>& followers,
                        const std::atomic<float>& externalInputPeak, const juce::String& helpText)
    : tree (t),
      externalBus (t, "extBus", { "Input", "Sidechain", "Both" }, "Which audio input is the external signal"),
      externalChannels (t, "extChannels", { "Sum", "Left", "Right", "Difference" }, "How its two sides become one signal"),
      externalGain (t, "extGain", "Gain", "External input gain"),
      externalMeter (externalInputPeak, nullptr, palette().blue)
{
    // Column i follows followers[i]; the loop's bound of three matches the array size.
    for (int i = 0; i < 3; ++i)
    {
        columns.push_back (std::make_unique<Column> (t, i, followers[(size_t) i]));
        auto& c = *columns.back();
        for (auto* child : std::initializer_list<juce::Component*> { &c.bus, &c.channels, &c.filter, &c.frequency, &c.gain,
                                                                     &c.attack, &c.release, &c.meter })
            addAndMakeVisible (*child);
    }
    // The external gain's skirt is blue scaled by 5/7.
    setSkirtColour (externalGain.knob, scaledColour (palette().blue, 5.0f / 7.0f));
    addAndMakeVisible (externalBus);
    addAndMakeVisible (externalChannels);
    addAndMakeVisible (externalGain);
    addAndMakeVisible (externalMeter);
    styleHelp (help, helpText);
    addAndMakeVisible (help);
    // Runs once here so the greying is right before the page is first shown.
    update();
}

void InputsPage::stopDisplayClocks()
{
    for (auto& c : columns)
        c->meter.stopTimer();
    externalMeter.stopTimer();
}

// Calls each meter's timer callback directly, so a panel tick does the work of the meter's stopped
// timer.
void InputsPage::tickDisplays()
{
    for (auto& c : columns)
        c->meter.timerCallback();
    externalMeter.timerCallback();
}

InputsPage::~InputsPage()
{
    // Columns go from follower 3 to follower 1, after the external controls.
    while (! columns.empty())
        columns.pop_back();
}

void InputsPage::update()
{
    help.setVisible (helpLineShown());
    for (auto& c : columns)
    {
        // The filter's plain value is its choice index, so anything below 0.5 is item 0, Off. A
        // missing parameter also counts as off.
        auto* p = tree.getParameter (followerId (c->index, "filter"));
        const bool off = p == nullptr || p->convertFrom0to1 (p->getValue()) < 0.5f;
        setGreyed (c->frequency, off);
    }
}

void InputsPage::resized()
{
    const int W = getWidth(), H = getHeight();
    // Four equal areas, three for followers and one for the external input, with 10 px gaps: W =
    // 830 gives w 200, followers at x 0, 210 and 420, and the external area at 630.
    const int w = juce::jmax ((W - 30) / 4, 0);
    columnAreas.clear();
    for (int k = 0; k < 3; ++k)
        columnAreas.push_back ({ k * (w + 10), 0, w, H });
    externalArea = { 3 * w + 30, 0, w, H };

    for (auto& c : columns)
    {
        const auto area = columnAreas[(size_t) c->index];
        const int x = area.getX() + 6, u = juce::jmax (w - 12, 0);
        int rest = juce::jmax (H - 12, 0);
        int y = 6;
        // take hands out up to want pixels from what is left and advances y, so on a short page
        // the later controls shrink to zero height instead of overflowing.
        auto take = [&rest, &y] (int want) { const int got = juce::jmin (rest, want); rest -= got; y += got; return got; };
        // The 26 px header holds the plate that paint() draws.
        take (26);
        const int comboY = y, comboH = take (22);
        // Bus and channels each get a third of the width left after two 4 px gaps, and filter
        // takes the rest. With u 188 that is 60, 4, 60, 4, 60.
        const int third = juce::jmax ((u - 8) / 3, 0);
        const int busW = juce::jmin (u, third);
        int left = u - busW;
        const int gap1 = juce::jmin (left, 4);
        left -= gap1;
        const int channelsW = juce::jmin (left, third);
        left -= channelsW;
        const int gap2 = juce::jmin (left, 4);
        left -= gap2;
        c->bus.setBounds (x, comboY, busW, comboH);
        c->channels.setBounds (x + busW + gap1, comboY, channelsW, comboH);
        c->filter.setBounds (x + busW + gap1 + channelsW + gap2, comboY, left, comboH);
        take (6);
        const int meterY = y, meterH = take (44);
        c->meter.setBounds (x, meterY, u, meterH);
        take (6);
        const int knobY = y, knobH = take (110);
        int kx = x, available = u;
        for (auto* knob : { &c->frequency, &c->gain, &c->attack, &c->release })
        {
            // Each knob gets a quarter of the width, cut to what is left, so the row never runs
            // past the column.
            const int kw = juce::jmax (juce::jmin (available, u / 4), 0);
            knob->setBounds (kx, knobY, kw, knobH);
            kx += kw;
            available -= kw;
        }
    }

    const int x = externalArea.getX() + 6, U = juce::jmax (w - 12, 0);
    int rest = juce::jmax (H - 12, 0);
    int y = 6;
    auto take = [&rest, &y] (int want) { const int got = juce::jmin (rest, want); rest -= got; y += got; return got; };
    take (26);
    const int comboY = y, comboH = take (22);
    // The external bus takes half of the width less a 4 px gap, and channels take the rest.
    const int busW = juce::jmax (juce::jmin (U, (U - 4) / 2), 0);
    const int gap = juce::jmin (U - busW, 4);
    externalBus.setBounds (x, comboY, busW, comboH);
    externalChannels.setBounds (x + busW + gap, comboY, U - busW - gap, comboH);
    take (6);
    const int meterY = y, meterH = take (24);
    externalMeter.setBounds (x, meterY, U, meterH);
    take (6);
    const int slotY = y, K = take (110);
    // The gain knob is always 90 by 110 and centred. When the slot gets only K < 110 px, the knob
    // moves up by half the shortfall, so K 90 shifts it 10 px up.
    externalGain.setBounds (x + (U - 90) / 2, slotY - (110 - K) / 2, 90, 110);
    take (6);
    // The help fills what remains below, 10 px in from the area's edge. Its width drops to zero
    // when the area is 20 px wide or less.
    help.setBounds (externalArea.getX() + 10, y, w - 12 > 8 ? w - 20 : 0, juce::jmax (H - y, 0));
}

void InputsPage::paint (juce::Graphics& g)
{
    const auto& p = palette();
    // A 20 px plate inset 6 px into an area, inside the 26 px header that resized() reserves.
    auto plate = [] (juce::Rectangle<int> a) {
        return juce::Rectangle<float> ((float) a.getX() + 6.0f, (float) a.getY() + 6.0f, (float) juce::jmax (a.getWidth() - 12, 0), 20.0f);
    };
    for (size_t k = 0; k < columnAreas.size(); ++k)
    {
        paintColumn (g, columnAreas[k]);
        drawHeaderPlate (g, plate (columnAreas[k]), "FOLLOWER " + juce::String ((int) k + 1), p.cyan);
    }
    paintColumn (g, externalArea);
    drawHeaderPlate (g, plate (externalArea), "EXT IN", p.blue);
}
} // namespace ui
