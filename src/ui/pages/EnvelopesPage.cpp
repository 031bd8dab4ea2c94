/*
 * Builds and lays out the envelope page: four columns, each with mode and sync boxes, an editable
 * shape display, a loop toggle, a trigger box and ten knobs taken from the envelopeKnobRows table,
 * several of them with a note-length box. That one table drives all three passes. The constructor
 * makes one knob and one division slot per row. update() greys each knob from its row's mode mask
 * and swaps dials for boxes while synced, and resized() places each knob at its row's grid cell.
 * Each display gets its shape from a ShapeMemo that rebuilds only when an input moved, and its
 * playhead from the shared telemetry.
 */
#include "ui/pages/EnvelopesPage.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Palette.h"
#include "ui/pages/envelope/EnvelopeShapes.h"

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace ui
{
namespace
{
constexpr const char* stageTimeHelp = "Stage time (Shift-drag for fine; click the readout to type a value)";
// Bits 0 to 5 set, one per mode from 0 AD through 5 Trapezoid, which is also the mode box's item
// order.
constexpr unsigned allModes = 0x3f;
// Mask bit for mode m; for example, modeBit (3) is 8, the AHDSR bit.
constexpr unsigned modeBit (int m) { return 1u << m; }

// Turns a zero-based envelope index into a parameter id: envId (0, "mode") is "env1mode".
juce::String envId (int n, const juce::String& suffix) { return "env" + juce::String (n + 1) + suffix; }

/** An envelope's drawn shape, remade only when one of its inputs moved: the
    shape depends on nothing but the envelope's own parameters and the tempo,
    and making it (every parameter found by id, every time label written) on
    each tick of the panel was most of what an idle editor did. */
class ShapeMemo
{
public:
    ShapeMemo (juce::AudioProcessorValueTreeState& t, int envelope, std::function<double()> tempoSource)
        : tree (t), n (envelope), tempo (std::move (tempoSource))
    {
        // Collects every parameter whose id is the prefix followed by a non-digit, so for envelope
        // 1 "env1attack" counts but an id starting "env10" would not. These raw values are the
        // inputs watched for movement.
        const auto prefix = envId (n, {});
        for (auto* parameter : tree.processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
                if (const auto& id = ranged->paramID;
                    id.startsWith (prefix) && ! juce::CharacterFunctions::isDigit (id[prefix.length()]))
                    if (auto* raw = tree.getRawParameterValue (id))
                        inputs.push_back (raw);
        // One remembered value per input. They start at zero, but made being false forces the
        // first build anyway.
        last.resize (inputs.size());
    }

    // Returns the cached shape unless the tempo or any input differs exactly from the last call,
    // and the first call always builds. Every input is still read and stored after the first
    // difference is found, so last always holds the full current set.
    EnvelopeShape operator()()
    {
        const double bpm = tempo();
        bool moved = ! made || bpm != lastBpm;
        for (size_t i = 0; i < inputs.size(); ++i)
        {
            const float v = inputs[i]->load (std::memory_order_relaxed);
            moved = moved || v != last[i];
            last[i] = v;
        }
        if (moved)
        {
            shape = envelopeShapes::modulationEnvelope (tree, n, bpm);
            lastBpm = bpm;
            made = true;
        }
        return shape;
    }

private:
    juce::AudioProcessorValueTreeState& tree;
    const int n;
    std::function<double()> tempo;
    std::vector<std::atomic<float>*> inputs;
    std::vector<float> last;
    double lastBpm = 0.0;
    bool made = false;
    EnvelopeShape shape;
};

// Reads a parameter's current value; an unknown id gives 0, which update() reads as unsynced and
// mode 0 (AD).
float realValue (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    const auto* value = tree.getRawParameterValue (id);
    return value != nullptr ? value->load() : 0.0f;
}

} // namespace

// Built once. Its order is the knob order, so entry i is knobs[i] and divisions[i] in every
// column. For example, decay is active in every mode but 1 (ASR), and sustain only in ADSR, AHDSR
// and DADSR. Row 2 uses grid columns 0 and 1 only.
const std::array<EnvelopeKnobRow, 10>& envelopeKnobRows()
{
    static const std::array<EnvelopeKnobRow, 10> rows { {
        { "delay", "Delay", 0, 0, "delayDiv", stageTimeHelp, modeBit (4) },
        { "attack", "Attack", 1, 0, "attackDiv", stageTimeHelp, allModes },
        { "hold", "Hold/On", 2, 0, "holdDiv", "Hold (AHDSR), or the time at the top (Trapezoid: On)",
          modeBit (3) | modeBit (5) },
        { "decay", "Decay", 3, 0, "decayDiv", stageTimeHelp, allModes & ~modeBit (1) },
        { "sustain", "Sustain", 0, 1, nullptr, "Level while the key is held", modeBit (2) | modeBit (3) | modeBit (4) },
        { "release", "Release", 1, 1, "releaseDiv", stageTimeHelp, modeBit (1) | modeBit (2) | modeBit (3) | modeBit (4) },
        { "off", "Off", 2, 1, "offDiv", "Trapezoid: the time at zero before it goes round again", modeBit (5) },
        { "level", "Level", 3, 1, nullptr, "The envelope's output level (Level on the matrix scales it per note)", allModes },
        { "attackCurve", "A Curve", 0, 2, nullptr,
          "Attack shape: left = exponential (slow start), centre = linear, right = logarithmic (fast start). "
          "You can also drag the diamond on the attack in the display",
          allModes },
        { "curve", "D/R Curve", 1, 2, nullptr,
          "Decay and release shape: 0% = straight, higher = exponential (fast drop, long tail)", allModes },
    } };
    return rows;
}

// The mode items are listed in mode-index order, which the activeModes bits and update()'s clamp
// to 0..5 depend on.
EnvelopesPage::Column::Column (juce::AudioProcessorValueTreeState& tree, int envelopeIndex)
    : n (envelopeIndex),
      mode (tree, envId (n, "mode"), { "AD", "ASR", "ADSR", "AHDSR", "DADSR", "Trapezoid" }, "Envelope shape"),
      sync (tree, envId (n, "sync"), { "Free", "Sync" }, "Stage times in seconds, or as note lengths at the tempo"),
      loop (tree, envId (n, "loop"), "Loop", palette().violet,
            "Trapezoid: repeat attack, on, decay, off while the key is held"),
      trigger (tree, envId (n, "trigger"), { "Key", "Free" },
               "Trapezoid: Key restarts with every note; Free runs all the time and every note joins it where it is")
{
}

EnvelopesPage::EnvelopesPage (juce::AudioProcessorValueTreeState& parameters, const qv::envelope::Telemetry& telemetry,
                              std::function<double()> tempo)
    : tree (parameters)
{
    const auto violet = palette().violet;
    for (int n = 0; n < 4; ++n)
    {
        auto column = std::make_unique<Column> (tree, n);

        for (const auto& row : envelopeKnobRows())
        {
            auto knob = std::make_unique<LabelledKnob> (tree, envId (n, row.suffix), row.caption, row.help);
            // The skirt is violet scaled by 20/29; a channel of 232 becomes 160.
            setSkirtColour (knob->knob, scaledColour (violet, 20.0f / 29.0f));
            column->knobs.push_back (std::move (knob));
            // A null entry keeps divisions index-aligned with knobs for rows without a note
            // length, since update() and resized() index both with the same i.
            column->divisions.push_back (row.divisionSuffix == nullptr
                                             ? nullptr
                                             : std::make_unique<AttachedChoice> (tree, envId (n, row.divisionSuffix),
                                                                                 envelopeShapes::divisionNames(),
                                                                                 "Note length"));
        }

        auto& display = column->display;
        display.setTraceColour (violet);
        display.setShowLabels (true);
        display.setEditable (true);
        display.setTooltip ("Drag the handles: stage ends sideways for their times, the sustain up / down, a diamond "
                            "up / down to bend the attack (Shift = fine, double-click = default)");
        display.repaint();
        // The memo is held by shared_ptr because std::function needs a copyable callable; every
        // copy of the function shares one cache.
        display.shapeSource = [memo = std::make_shared<ShapeMemo> (tree, n, tempo)] { return (*memo)(); };
        // Captures the telemetry by reference, so it must outlive the display. No playhead is
        // drawn while nothing sounds, and the three values are separate atomic loads taken one
        // after another.
        display.playheadSource = [&telemetry, n]() -> std::optional<EnvelopePlayhead> {
            if (! telemetry.sounding.load())
                return std::nullopt;
            return EnvelopePlayhead { (double) telemetry.secondsSinceStart.load(),
                                      (double) telemetry.secondsSinceRelease.load(),
                                      telemetry.levels[(size_t) n].load() };
        };

        // Children are added after the move; c refers to the heap-owned Column, which stays put as
        // the vector grows.
        columns.push_back (std::move (column));
        auto& c = *columns.back();
        addAndMakeVisible (c.mode);
        addAndMakeVisible (c.sync);
        addAndMakeVisible (c.display);
        addAndMakeVisible (c.loop);
        addAndMakeVisible (c.trigger);
        for (auto& knob : c.knobs)
            addAndMakeVisible (*knob);
        for (auto& box : c.divisions)
            if (box != nullptr)
                addAndMakeVisible (*box);
    }
}

EnvelopesPage::~EnvelopesPage() = default;

// Hands each display to the panel's clock along with the page.
void EnvelopesPage::stopDisplayClocks()
{
    for (auto& c : columns)
        c->display.followPanelClock();
}

void EnvelopesPage::tickDisplays()
{
    for (auto& c : columns)
        c->display.update();
}

void EnvelopesPage::update()
{
    // The help line stays hidden while empty, even when help is on.
    help.setVisible (help.getText().isNotEmpty() && helpLineShown());

    for (auto& column : columns)
    {
        // Sync counts as on above 0.5. The mode's value is truncated and clamped to 0..5, so a
        // missing parameter means AD.
        const bool synced = realValue (tree, envId (column->n, "sync")) > 0.5f;
        const int m = juce::jlimit (0, 5, (int) realValue (tree, envId (column->n, "mode")));

        for (size_t i = 0; i < column->knobs.size(); ++i)
        {
            auto& knob = *column->knobs[i];
            auto* box = column->divisions[i].get();
            // Example: in mode 3 (AHDSR), Hold's mask (bits 3 and 5) matches, so Hold is active,
            // while Off (bit 5 only) is greyed.
            const bool active = (envelopeKnobRows()[i].activeModes & modeBit (m)) != 0;
            const bool showBox = synced && box != nullptr;
            // Only the inner dial hides, not the LabelledKnob, so the caption stays in its cell
            // above the box. Knobs without a box keep their dial while synced.
            knob.knob.setVisible (! showBox);
            setGreyed (knob, ! active);
            if (box != nullptr)
            {
                box->setVisible (showBox);
                // A box greys with its knob whether it is shown or not.
                setGreyed (*box, ! active);
            }
        }
        // Loop and trigger only take effect in Trapezoid (mode 5), so they are greyed in every
        // other mode.
        setGreyed (column->loop, m < 5);
        setGreyed (column->trigger, m < 5);
    }
}

void EnvelopesPage::resized()
{
    const int W = getWidth();
    int H = getHeight();
    // The help strip, up to 22 px, is taken from the bottom whenever it has text, even while
    // update() hides it, so the layout does not shift when help toggles.
    if (help.getText().isNotEmpty())
    {
        const int h = juce::jmin (H, 22);
        help.setBounds (10, H - h, juce::jmax (W - 20, 0), h);
        H -= h;
    }

    // Four columns with three 10 px gaps: W = 1000 gives colW 242 and columns at x 0, 252, 504 and
    // 756.
    const int colW = (W - 10 * 4 + 10) / 4;
    columnBounds.clear();
    for (size_t i = 0; i < columns.size(); ++i)
    {
        const juce::Rectangle<int> bounds ((int) i * (colW + 10), 0, colW, H);
        columnBounds.push_back (bounds);
        auto& c = *columns[i];

        const int x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
        const int left = x + 6;
        const int iw = juce::jmax (w - 12, 0), ih = juce::jmax (h - 12, 0);
        // Up to 26 px at the top are left for the header plate that paint() draws.
        const int header = juce::jmin (ih, 26);
        const int top = y + header + 6;
        int rest = ih - header;

        const int rh = juce::jmin (rest, 22);
        const int modeWidth = iw * 3 / 5;
        const int gap = juce::jmin (iw - modeWidth, 4);
        c.mode.setBounds (left, top, modeWidth, rh);
        c.sync.setBounds (left + modeWidth + gap, top, iw - modeWidth - gap, rh);
        rest -= rh;

        const int gap2 = juce::jmin (rest, 6);
        const int rest2 = rest - gap2;
        // The display is 80 px when under 240 px remain, otherwise a third of the space capped at
        // 130, and never more than what is left. 300 px gives 100; 500 px gives 130.
        int dh = rest2 < 240 ? 80 : juce::jmin (rest2 / 3, 130);
        dh = juce::jmin (rest2, dh);
        c.display.setBounds (left, top + rh + gap2, iw, dh);

        const int gap3 = juce::jmin (rest2 - dh, 6);
        const int gridTop = c.display.getBottom() + gap3;
        const int gridHeight = rest2 - dh - gap3;
        // The knob grid is four cells wide and three high; each table row picks its own cell.
        const int cellW = iw / 4, cellH = gridHeight / 3;
        for (size_t k = 0; k < c.knobs.size(); ++k)
        {
            const auto& row = envelopeKnobRows()[k];
            c.knobs[k]->setBounds (left + row.column * cellW, gridTop + row.row * cellH, cellW, cellH);
            // The box sits 3 px in from each side of the cell and is 22 px high. With cellH 60 it
            // starts (60 - 38) / 2 + 16 = 27 px down the cell.
            if (auto* box = c.divisions[k].get())
                box->setBounds (x + 9 + row.column * cellW, gridTop + row.row * cellH + (juce::jmax (cellH, 16) - 38) / 2 + 16,
                                cellW - 6, 22);
        }

        // Loop and trigger share the two free cells of the last row.
        juce::Rectangle<int> free;
        // Empty cells are skipped; if both are empty, free stays empty and the loop and trigger
        // get zero width.
        for (int cellColumn : { 2, 3 })
        {
            const juce::Rectangle<int> cell (left + cellColumn * cellW, gridTop + 2 * cellH, cellW, cellH);
            if (! cell.isEmpty())
                free = free.isEmpty() ? cell : free.getUnion (cell);
        }
        const int lx = free.getX() + 4, lw = juce::jmax (free.getWidth() - 8, 0);
        // Centres the 52 px pair (24 px toggle, 6 px gap, 22 px box) in the last row's cell
        // height.
        const int ly = gridTop + 2 * cellH + (juce::jmax (cellH, 0) - 52) / 2;
        c.loop.setBounds (lx, ly, lw, 24);
        c.trigger.setBounds (lx, ly + 30, lw, 22);
    }
}

void EnvelopesPage::paint (juce::Graphics& g)
{
    const auto violet = palette().violet;
    // columnBounds is filled by resized(), so nothing is painted before the first layout.
    for (size_t i = 0; i < columnBounds.size(); ++i)
    {
        const auto& r = columnBounds[i];
        paintColumn (g, r);
        // The 20 px plate is inset 6 px, inside the 26 px header that resized() leaves free.
        drawHeaderPlate (g,
                         juce::Rectangle<int> (r.getX() + 6, r.getY() + 6, juce::jmax (r.getWidth() - 12, 0), 20).toFloat(),
                         "ENV " + juce::String ((int) i + 1), violet);
    }
}
} // namespace ui
