#pragma once

#include "matrix/PinState.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/panel/pinmatrix/PinMatrix.h"

#include <array>
#include <atomic>
#include <functional>
#include <memory>

namespace ui
{
/** The MATRIX page: a header with the title, four page tabs, the pin-set
    selector (EDIT A / B), the copies between the sets and the Morph knob,
    over the pin-matrix editor showing one page of the modulation matrix.
    The one editor file that knows the matrix's pin state.

    Message thread only; no timer of its own. The page and edited set live
    in the view state, which a restored state may change at any time (a host
    reloading its project, the standalone's "Load a saved state..."): the
    editor's 50 ms poll first syncs the page with it, so the grid is laid out
    for the new page before it reads a cell. Pins are written plainly and the
    pin state's change counter is incremented after each write. */
class MatrixPanel : public juce::Component
{
public:
    /** The matrix page's saved view: the page shown and whether set B is
        edited. Atomics of the processor's view state, held by reference. */
    struct ViewState
    {
        std::atomic<int>& page;
        std::atomic<bool>& editB;
    };

    /** The grid over the matrix: rows are the sources, columns the current
        page's destinations, values the depths of set A or B. It answers for
        the page and set the panel last synced from the view state, so one
        poll or paint always sees one consistent shape. */
    class Model : public PinMatrix::Model
    {
    public:
        Model (qv::matrix::PinState& pins, ViewState view);

        std::function<void()> onChange;

        int getNumRows() const override;
        int getNumColumns() const override;
        juce::String getRowName (int row) const override;
        juce::Colour getRowColour (int row) const override;
        int getRowSection (int row) const override;
        juce::String getColumnName (int column) const override;
        juce::String getColumnGroup (int column) const override;
        juce::String getColumnTitle (int column) const override;
        juce::Colour getColumnGroupColour (int column) const override;
        bool hasHole (int row, int column) const override;
        float getHoleValue (int row, int column) const override;
        void setHoleValue (int row, int column, float value) override;
        float getHoleDefault (int row, int column) const override;
        juce::Range<float> getHoleRange (int row, int column) const override;
        void beginHoleGesture (int row, int column) override;
        void endHoleGesture (int row, int column) override;
        bool isDimmed (int row, int column) const override;
        juce::String getNote (int row, int column) const override;
        juce::String getBlankedReason (int row, int column) const override;
        std::uint64_t getAppearanceKey() const override;

        /** The pages the layout has (1..4). */
        int numPages() const;
        /** The page and set the model answers for now. */
        int shownPage() const noexcept { return page; }
        bool editsB() const noexcept { return editB; }
        /** Takes a page (clamped to the layout's pages) and a set. */
        void show (int newPage, bool setB);

        /** The layout destination of a column on the shown page. */
        int destinationOf (int column) const;

    private:
        qv::matrix::PinState& pins;
        ViewState view;
        int page = 0;
        bool editB = false;
    };

    MatrixPanel (qv::matrix::PinState& pins, ViewState view, juce::AudioProcessorValueTreeState& tree,
                 const juce::String& morphParameterId);
    ~MatrixPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The general hint and the current page's hint, to the editor. */
    void updateHints();

    /** Shows a page as a click on its tab does (also the tab already shown). */
    void switchToPage (int page);
    /** Edits set A or B as the set buttons do. */
    void editSet (bool setB);
    /** Copies one whole set onto the other, then one change report. */
    void copySet (bool fromBToA);

    /** Follows a page or set changed in the view state from outside. Runs
        at the start of every editor poll. */
    void syncWithView();

    /** The instrument's hints for the four pages; the panel fills them. */
    static juce::StringArray defaultPageHints();
    static const juce::String& generalHint();

    /** Asks the host to refresh its display (non-parameter state changed). */
    std::function<void()> onChange;

private:
    qv::matrix::PinState& pins;
    ViewState view;
    // The model outlives the editor over it: declared first.
    std::unique_ptr<Model> model;

public:
    PinMatrix matrix;
    std::array<juce::TextButton, 4> pageTabs;
    juce::TextButton setA { "A" }, setB { "B" };
    juce::TextButton copyAToB, copyBToA;
    LabelledKnob morphKnob;
    juce::StringArray pageHints;

    Model& getModel() noexcept { return *model; }

private:
    void showPage (int page);
    juce::Rectangle<int> editLabelArea() const;
    juce::Rectangle<int> copyLabelArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MatrixPanel)
};
} // namespace ui
