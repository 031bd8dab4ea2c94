/*
 * Edits a modulation pin matrix. A Model adapts qv::matrix::PinState to the grid editor, showing
 * one page of destination columns and one pin set, A or B, at a time. The shown page and set are
 * kept in the shared ViewState atomics. The panel writes them when a tab or set button is clicked,
 * and the editor's poll calls syncWithView to pick up changes made elsewhere. Pin edits go
 * straight into PinState, and a finished gesture or a set copy fires onChange. resized() lays out
 * the header row of page tabs, set buttons, copy buttons and Morph knob from right to left.
 */
#include "ui/panel/pinmatrix/MatrixPanel.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

namespace ui
{
namespace
{
// Two distinct radio group ids keep the page tabs and the A/B set buttons exclusive within their
// own groups.
constexpr int pageTabGroup = 1953;
constexpr int setGroup = 1954;

juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }

// A depth in a note: "+" only above 0, a negative carries its own "-".
juce::String noteDepth (float v)
{
    // For example, 0.5 gives "+0.50", -0.25 gives "-0.25", and 0 gives "0.00".
    if (v > 0.0f)
        return "+" + juce::String (v, 2);
    if (v < 0.0f)
        return juce::String (v, 2);
    return "0.00";
}
} // namespace

//==============================================================================
MatrixPanel::Model::Model (qv::matrix::PinState& p, ViewState v) : pins (p), view (v) {}

int MatrixPanel::Model::numPages() const
{
    const auto& layout = pins.getLayout();
    // This is at least 1 and at most the smaller of the column pages and the page names. It
    // assumes pageColumns is not empty, since jlimit needs its lower bound no higher than its
    // upper.
    return juce::jlimit (1, (int) layout.pageColumns.size(), layout.pageNames.size());
}

void MatrixPanel::Model::show (int newPage, bool setB)
{
    // An out-of-range request is clamped onto a real page. The clamped value is what shownPage()
    // later reports.
    page = juce::jlimit (0, numPages() - 1, newPage);
    editB = setB;
}

int MatrixPanel::Model::destinationOf (int column) const
{
    // Translates a column of the shown page into a destination index. Every column-based query
    // below goes through it.
    return pins.getLayout().pageColumns[(size_t) page][(size_t) column];
}

int MatrixPanel::Model::getNumRows() const { return pins.getLayout().numSources(); }
int MatrixPanel::Model::getNumColumns() const { return (int) pins.getLayout().pageColumns[(size_t) page].size(); }
juce::String MatrixPanel::Model::getRowName (int row) const { return pins.getLayout().sources[(size_t) row].name; }

juce::Colour MatrixPanel::Model::getRowColour (int row) const
{
    const auto& p = palette();
    // Source groups 0 to 4 get their own palette colours. Any other group falls back to the text
    // colour.
    switch (pins.getLayout().sources[(size_t) row].group)
    {
        case 0: return p.orange;
        case 1: return p.blue;
        case 2: return p.violet;
        case 3: return p.cyan;
        case 4: return p.rose;
        default: return p.text;
    }
}

int MatrixPanel::Model::getRowSection (int row) const { return pins.getLayout().sources[(size_t) row].group; }

juce::String MatrixPanel::Model::getColumnName (int column) const
{
    return pins.getLayout().destinations[(size_t) destinationOf (column)].shortName;
}

juce::String MatrixPanel::Model::getColumnGroup (int column) const
{
    return pins.getLayout().destinations[(size_t) destinationOf (column)].group;
}

juce::String MatrixPanel::Model::getColumnTitle (int column) const
{
    return pins.getLayout().destinations[(size_t) destinationOf (column)].name;
}

juce::Colour MatrixPanel::Model::getColumnGroupColour (int) const
{
    const auto& p = palette();
    const juce::Colour colours[] = { p.orange, p.blue, p.violet, p.green };
    // The colour follows the page, not the column. It is clamped to 0..3, so any page past the
    // fourth reuses the last colour.
    return colours[juce::jlimit (0, 3, page)];
}

bool MatrixPanel::Model::hasHole (int row, int column) const
{
    const auto& layout = pins.getLayout();
    // A cell has a hole unless blockedReason exists and returns text. With no callback, every cell
    // is open.
    return ! layout.blockedReason || layout.blockedReason (row, destinationOf (column)).isEmpty();
}

// Values are read from the set being edited, so switching sets shows the other set's pins in the
// same grid.
float MatrixPanel::Model::getHoleValue (int row, int column) const { return pins.getPin (editB, row, destinationOf (column)); }

void MatrixPanel::Model::setHoleValue (int row, int column, float value)
{
    // The pin state stores 0 in a blocked cell, clamps, and counts the change.
    pins.setPin (editB, row, destinationOf (column), value);
}

float MatrixPanel::Model::getHoleDefault (int row, int column) const
{
    const auto& layout = pins.getLayout();
    // Without a defaultDepth callback, every hole defaults to 0.
    return layout.defaultDepth ? layout.defaultDepth (row, destinationOf (column)) : 0.0f;
}

juce::Range<float> MatrixPanel::Model::getHoleRange (int, int) const { return { -1.0f, 1.0f }; }
void MatrixPanel::Model::beginHoleGesture (int, int) {}

// Nothing happens when a gesture begins. The end fires onChange once, so a drag reports one change
// rather than one per step.
void MatrixPanel::Model::endHoleGesture (int, int)
{
    if (onChange)
        onChange();
}

bool MatrixPanel::Model::isDimmed (int row, int column) const
{
    const auto& layout = pins.getLayout();
    // Cells are dimmed only when the callback exists and returns true for that cell.
    return layout.dimmed && layout.dimmed (row, destinationOf (column));
}

juce::String MatrixPanel::Model::getNote (int row, int column) const
{
    if (! hasHole (row, column))
        return {};
    const int d = destinationOf (column);
    // The note reads both sets whichever one is being edited. It is empty when both depths are
    // exactly 0 and for holeless cells.
    const float a = pins.getPin (false, row, d), b = pins.getPin (true, row, d);
    if (a == 0.0f && b == 0.0f)
        return {};
    return "A " + noteDepth (a) + utf8 (" \xc2\xb7 B ") + noteDepth (b);
}

juce::String MatrixPanel::Model::getBlankedReason (int row, int column) const
{
    const auto& layout = pins.getLayout();
    return layout.blockedReason ? layout.blockedReason (row, destinationOf (column)) : juce::String();
}

std::uint64_t MatrixPanel::Model::getAppearanceKey() const
{
    // Unsigned: the dimming key may use all 64 bits, and a signed product
    // would overflow.
    const auto& layout = pins.getLayout();
    const auto dimming = layout.dimmingKey ? (std::uint64_t) layout.dimmingKey() : 0u;
    // Packing puts the edited set in bit 0, the dark palette in bit 1 and the page in bits 2 and 3
    // (pages 0 to 3). The dimming key is shifted up four bits above them.
    return dimming * 16u + (std::uint64_t) page * 4u + (palette().dark ? 2u : 0u) + (editB ? 1u : 0u);
}

//==============================================================================
const juce::String& MatrixPanel::generalHint()
{
    // Built once, on the first call, and returned by reference thereafter.
    static const juce::String hint = utf8 ("Click a hole to insert a pin \xc2\xb7 drag to set depth (Shift = fine) \xc2\xb7 "
                                           "double-click to remove \xc2\xb7 right-click for more \xc2\xb7 red ring = negative");
    return hint;
}

juce::StringArray MatrixPanel::defaultPageHints()
{
    // One hint per page index, in page order. updateHints shows the entry matching the shown page.
    return {
        utf8 ("Pitch: \xc2\xb1" "1 = \xc2\xb1" "24 semitones. Decay / Release / Length: +1 = 16\xc3\x97 longer. Length, Colour set "
              "at each pluck. Pick Pos: +1 = half the string. Detune: +1 = 100 cents more."),
        utf8 ("Cutoff: +1 = 5 octaves up. Level: positive depth follows the source (depth 1 = silent when the source is 0), "
              "negative ducks. Ext In: how much of the external input goes into the filters."),
        utf8 ("Times: +1 = 16\xc3\x97 longer, -1 = 16\xc3\x97 shorter. Sustain adds. Dimmed holes: stages the envelope's mode "
              "doesn't use."),
        utf8 ("Glide: +1 = 16\xc3\x97 longer. Morph adds to the Morph knob for each note (pins into Morph itself use the knob's "
              "position). Effects (global sources only): rates, reverb size / decay +1 = 16\xc3\x97; chorus amount, delay "
              "transform +1 = 2\xc3\x97, -1 = none; the rest add."),
    };
}

MatrixPanel::MatrixPanel (qv::matrix::PinState& p, ViewState v, juce::AudioProcessorValueTreeState& tree,
                          const juce::String& morphParameterId)
    : pins (p),
      view (v),
      model (std::make_unique<Model> (p, v)),
      matrix (nullptr),
      morphKnob (tree, morphParameterId, "Morph",
                 "Morph between pin sets A and B: every depth slides from its A value to its B value")
{
    // The panel's onChange is checked at call time, so it may be assigned after construction.
    model->onChange = [this]
    {
        if (onChange)
            onChange();
    };
    // The model starts on the page and set stored in the view, before the editor is given it.
    model->show (view.page.load(), view.editB.load());
    matrix.labelWidth = 132.0f;
    // Each poll compares the view with what is shown. This is how a page or set changed elsewhere
    // reaches this panel.
    matrix.onPoll = [this] { syncWithView(); };
    matrix.setModel (model.get());
    addAndMakeVisible (matrix);

    const auto& names = pins.getLayout().pageNames;
    for (int i = 0; i < (int) pageTabs.size(); ++i)
    {
        auto& tab = pageTabs[(size_t) i];
        // Tabs beyond the layout's page names get empty text.
        tab.setButtonText (i < names.size() ? names[i] : juce::String());
        tab.setClickingTogglesState (true);
        tab.setRadioGroupId (pageTabGroup);
        tab.onClick = [this, i]
        {
            // Acts only when the click leaves this tab on. Because of the radio group, a click on
            // the already-selected tab just reshows the same page.
            if (pageTabs[(size_t) i].getToggleState())
                switchToPage (i);
        };
        addAndMakeVisible (tab);
    }

    for (auto* set : { &setA, &setB })
    {
        set->setClickingTogglesState (true);
        set->setRadioGroupId (setGroup);
        // The A and B buttons share one radio group, so turning one on turns the other off.
        addAndMakeVisible (*set);
    }
    setA.setTooltip ("Edit pin set A (Morph at 0 plays A)");
    setB.setTooltip ("Edit pin set B (Morph at 1 plays B)");
    setA.onClick = [this]
    {
        if (setA.getToggleState())
            editSet (false);
    };
    setB.onClick = [this]
    {
        if (setB.getToggleState())
            editSet (true);
    };

    copyAToB.setButtonText (utf8 ("A \xe2\x86\x92 B"));
    copyBToA.setButtonText (utf8 ("B \xe2\x86\x92 A"));
    copyAToB.setTooltip ("Copy every pin of set A into set B");
    copyBToA.setTooltip ("Copy every pin of set B into set A");
    // copySet takes fromBToA, so false copies A into B.
    copyAToB.onClick = [this] { copySet (false); };
    copyBToA.onClick = [this] { copySet (true); };
    addAndMakeVisible (copyAToB);
    addAndMakeVisible (copyBToA);

    morphKnob.showValueBox = false;
    // The value box is hidden, and resized() is called so the knob lays itself out again without
    // it.
    morphKnob.knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 14);
    morphKnob.resized();
    addAndMakeVisible (morphKnob);

    // showPage clamps the stored page, writes it back and selects its tab. The set button is
    // toggled without notification so editSet is not re-entered.
    showPage (view.page.load());
    (view.editB.load() ? setB : setA).setToggleState (true, juce::dontSendNotification);
    matrix.repaint();
}

MatrixPanel::~MatrixPanel()
{
    // Detach the editor before the model goes.
    matrix.onPoll = nullptr;
    // Clearing onPoll stops the editor from calling syncWithView while the panel is being
    // destroyed.
    matrix.setModel (nullptr);
}

//==============================================================================
void MatrixPanel::showPage (int page)
{
    // The page changes while the current set is kept.
    model->show (page, model->editsB());
    // Clamped to the pages the layout has, and written back.
    view.page.store (model->shownPage());
    // Toggled without notification, so the tab's onClick does not call back into showPage.
    pageTabs[(size_t) model->shownPage()].setToggleState (true, juce::dontSendNotification);
    // The column count can differ between pages, so the editor is reset rather than only
    // repainted.
    matrix.resetForModelChange();
    updateHints();
}

void MatrixPanel::switchToPage (int page) { showPage (page); }

void MatrixPanel::editSet (bool setB_)
{
    // The view is stored first, so the next poll finds view and model in agreement and does
    // nothing.
    view.editB.store (setB_);
    model->show (model->shownPage(), setB_);
    (setB_ ? setB : setA).setToggleState (true, juce::dontSendNotification);
    matrix.repaint();
}

void MatrixPanel::copySet (bool fromBToA)
{
    pins.copySet (fromBToA);
    // The copy changes every cell on the shown page, hence a full repaint before onChange.
    matrix.repaint();
    if (onChange)
        onChange();
}

void MatrixPanel::syncWithView()
{
    const int page = view.page.load();
    const bool setB_ = view.editB.load();
    // Each call acts only on a real difference. If the view holds page 2 while page 0 is shown,
    // showPage(2) runs, and an idle poll costs two loads and two comparisons.
    if (page != model->shownPage())
        showPage (page);
    if (setB_ != model->editsB())
        editSet (setB_);
}

void MatrixPanel::updateHints()
{
    juce::StringArray hints { generalHint() };
    const int page = model->shownPage();
    // A page hint is added only if one exists for this page and it is not empty. resized() follows
    // because the number of hint lines can change the editor's layout.
    if (page < pageHints.size() && pageHints[page].isNotEmpty())
        hints.add (pageHints[page]);
    matrix.hints = hints;
    matrix.resized();
    matrix.repaint();
}

//==============================================================================
void MatrixPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // The header row is 50 px or the whole height if shorter. The editor gets everything below it.
    const int hh = juce::jmin (h, 50);
    matrix.setBounds (0, hh, w, h - hh);

    const int kw = juce::jmin (w, 64);
    morphKnob.setBounds (w - kw, 0, kw, hh);
    // r marks the right edge for placing controls leftwards, starting 16 px left of the knob.
    int r = w - kw - juce::jmin (w - kw, 16);

    const int y = (hh - 26) / 2;
    auto placeLeftOf = [&] (juce::Component& c, int wanted)
    {
        // Each control takes up to its wanted width but never crosses x = 0. At width 900: knob
        // 836–900, B→A 756–820, A→B 688–752, setB 584–618, setA 546–580.
        const int width = juce::jmin (r, wanted);
        c.setBounds (r - width, y, width, 26);
        r -= width;
    };
    auto gap = [&] (int wanted) { r -= juce::jmin (r, wanted); };
    placeLeftOf (copyBToA, 64);
    gap (4);
    placeLeftOf (copyAToB, 64);
    gap (70);
    placeLeftOf (setB, 34);
    gap (4);
    placeLeftOf (setA, 34);

    // Tabs run from x 84, past the 80 px MATRIX title, up to r. Each slot is up to 128 px with a 6
    // px gap. Once space runs out, later tabs get zero width.
    int remaining = juce::jmax (r - 84, 0);
    int x = 84;
    for (auto& tab : pageTabs)
    {
        const int slot = juce::jmin (remaining, 128);
        tab.setBounds (x, y, juce::jmax (slot - 6, 0), 26);
        x += slot;
        remaining -= slot;
    }
}

juce::Rectangle<int> MatrixPanel::editLabelArea() const
{
    // The EDIT and COPY captions sit just left of their buttons and are right-aligned into 40 and
    // 46 px boxes.
    return { setA.getX() - 44, setA.getY(), 40, setA.getHeight() };
}

juce::Rectangle<int> MatrixPanel::copyLabelArea() const
{
    return { copyAToB.getX() - 50, copyAToB.getY(), 46, copyAToB.getHeight() };
}

void MatrixPanel::paint (juce::Graphics& g)
{
    const auto& p = palette();
    g.setColour (p.text);
    g.setFont (fonts::engraved (15.0f, true));
    g.drawText ("MATRIX", juce::Rectangle<int> (0, 0, juce::jmin (getWidth(), 80), juce::jmin (getHeight(), 50)),
                juce::Justification::centredLeft, false);

    g.setColour (p.textDim);
    g.setFont (fonts::engraved (p.captionSize (12.0f), false));
    g.drawText ("EDIT", editLabelArea(), juce::Justification::centredRight, false);
    g.drawText ("COPY", copyLabelArea(), juce::Justification::centredRight, false);

    if (p.ruled)
    {
        g.setColour (p.text.withAlpha ((juce::uint8) 230));
        // In the ruled style a 1 px rule runs under the header at y 47, ending 8 px before the
        // Morph knob.
        g.fillRect (0, 47, juce::jmax (0, morphKnob.getX() - 8), 1);
    }
}
} // namespace ui
