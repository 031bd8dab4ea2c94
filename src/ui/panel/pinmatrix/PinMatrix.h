#pragma once

#include "JuceIncludes.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace ui
{
/** A generic editor of a grid of holes: rows by columns, each cell a hole
    holding a value (a pin when it is not 0) or a blanked cell. It knows
    nothing of modulation; everything it shows and changes comes through its
    Model, which its owner implements and keeps alive longer than the editor.

    Drawing: a Look chosen once, when the editor is built, as the palette
    says: a paper card with screws (CardLook, here) or a brushed patch-bay
    plate (PlateLook.cpp). Interaction (mouse, wheel, context menu,
    tooltips) lives in PinMatrixInteraction.cpp.

    Message thread only. A 50 ms timer polls the model and repaints only the
    cells whose value moved; a changed appearance key repaints everything. A
    model whose shape changed under the editor (rows or columns) is laid out
    again before the poll reads a single cell, so the cached values never
    index a grid of the wrong size. */
class PinMatrix : public juce::Component,
                  public juce::TooltipClient,
                  public juce::Timer
{
public:
    /** One grid position; a negative index means no cell. */
    struct Cell
    {
        int row = -1, column = -1;
        bool isComplete() const noexcept { return row >= 0 && column >= 0; }
        bool operator== (const Cell& other) const noexcept { return row == other.row && column == other.column; }
        bool operator!= (const Cell& other) const noexcept { return ! (*this == other); }
    };

    /** What the editor asks of the grid it edits. All calls come on the
        message thread, with indices inside the counts given at the last
        layout. */
    class Model
    {
    public:
        virtual ~Model() = default;

        virtual int getNumRows() const = 0;
        virtual int getNumColumns() const = 0;
        virtual juce::String getRowName (int row) const = 0;
        virtual juce::Colour getRowColour (int row) const = 0;
        virtual int getRowSection (int row) const = 0;
        virtual juce::String getColumnName (int column) const = 0;
        virtual juce::String getColumnGroup (int column) const = 0;
        virtual juce::String getColumnTitle (int column) const = 0;
        virtual juce::Colour getColumnGroupColour (int column) const = 0;
        virtual juce::AudioProcessorParameter* getParameter (int, int) const { return nullptr; }
        virtual bool hasHole (int row, int column) const = 0;
        virtual float getHoleValue (int row, int column) const = 0;
        virtual void setHoleValue (int row, int column, float value) = 0;
        virtual float getHoleDefault (int row, int column) const = 0;
        virtual juce::Range<float> getHoleRange (int row, int column) const = 0;
        virtual void beginHoleGesture (int row, int column) = 0;
        virtual void endHoleGesture (int row, int column) = 0;
        virtual bool isDimmed (int row, int column) const = 0;
        virtual juce::String getNote (int row, int column) const = 0;
        virtual juce::String getBlankedReason (int row, int column) const = 0;
        virtual float getInsertValue (int, int) const { return 0.5f; }
        /** 0 no switch, 1 switch off, 2 switch on, 3 shown faded and inert. */
        virtual int getSwitch (int, int) const { return 0; }
        virtual void switchClicked (int, int) {}
        /** Anything that changes the look without changing a hole's value. */
        virtual std::uint64_t getAppearanceKey() const = 0;
    };

    /** What the heading and label painters draw. */
    enum class Lit
    {
        highlighted = 0, ///< everything, the active column or row highlighted
        plain = 1,       ///< everything, nothing highlighted
        activeOnly = 2   ///< only the active column name or row label
    };

    explicit PinMatrix (Model* model);
    ~PinMatrix() override;

    //==============================================================================
    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    juce::String getTooltip() override;
    void timerCallback() override;

    //==============================================================================
    /** Points the editor at another model (or none) and starts afresh. */
    void setModel (Model*);
    Model* getModel() const noexcept { return model; }

    /** The model changed what it answers (page, pin set): forget hover,
        press and the cached values, lay out again and repaint. An open drag
        is closed on the model first. */
    void resetForModelChange();

    /** Everything a change of the cell's state may repaint, in the editor's
        coordinates. */
    std::vector<juce::Rectangle<int>> getCrosshairArea (int row, int column) const;

    /** "+0.50", "−0.25", "0.00". */
    static juce::String formatValue (float value);

    /** Row name, arrow, column title, and for a blanked cell ": " and why. */
    juce::String describe (Cell) const;

    /** The cell at a point in the editor, or none (gaps and margins too). */
    Cell cellAt (juce::Point<float>) const;

    /** One complete model gesture setting a hole, clamped to its range. */
    void setValueAsGesture (Cell, float value);

    /** The context menu of a hole, as shown; item ids 1 invert, 2 remove,
        3 reset, 10..17 the preset depths. */
    juce::PopupMenu buildMenu (Cell) const;
    /** Acts on an item of buildMenu (value and default as the menu opened). */
    void applyMenuResult (Cell, int itemId, float valueAtOpen, float defaultAtOpen);

    /** The enamel colour of pin caps, crosshairs and row dots in the plate
        look: the colour's hue, strongly saturated, as bright as it may be
        while its luminance stays below 0.118. Remembered per colour. */
    static juce::Colour enamelOf (juce::Colour);

    /** Whether the editor draws the plate (chosen when it was built). */
    bool usesPlateLook() const;

    //==============================================================================
    std::function<void()> onLayout;
    /** Called at the start of every poll, before the model is asked anything;
        an owner whose model follows outside state syncs it here. */
    std::function<void()> onPoll;

    juce::StringArray hints;
    float labelWidth = 104.0f;
    float maxCellWidth = 44.0f, maxCellHeight = 40.0f;
    float labelLeft = 0.0f;

    std::vector<float> columnX, rowY;
    float cellWidth = 20.0f, cellHeight = 20.0f;
    juce::Rectangle<float> gridArea, statusArea;
    std::vector<float> lastValues;
    std::uint64_t lastAppearanceKey = 0;

    Cell hovered, pressed;
    float dragStartValue = 0.0f, dragStartY = 0.0f;

    /** The status line's text for the active cell (what paintStatus shows). */
    Cell activeCell() const noexcept { return pressed.isComplete() ? pressed : hovered; }

    /** Number of times the plate's static image was rendered (for tests). */
    int plateRenders = 0;

private:
    /** How the grid is drawn, with what each cell's drawing covers. The
        looks draw through the editor's layout, model and shared painters
        (headers, row labels, status line). */
    class Look
    {
    public:
        virtual ~Look() = default;
        /** The whole editor: grid, labels, pins and status line. */
        virtual void paint (juce::Graphics&) = 0;
        /** What one cell's drawing covers; repainted when its value moves. */
        virtual juce::Rectangle<int> cellArea (int row, int column) const = 0;
        /** Whether a cell's drawing reaches past its row and column bands
            (so the crosshair repaints its area too). */
        virtual bool cellsOverhang() const = 0;
        /** Whether the hints go on a help card of the look's own rather
            than under the status line. */
        virtual bool printsHelpCard() const = 0;
        /** A row's colour dot before its name. */
        virtual void paintRowDot (juce::Graphics&, float centreY, juce::Colour, bool active) const = 0;
    };
    class CardLook;
    class PlateLook;
    static std::unique_ptr<Look> makeCardLook (PinMatrix&);
    static std::unique_ptr<Look> makePlateLook (PinMatrix&);

    void layOut();
    void paintHeaders (juce::Graphics&, Lit);
    void paintRowLabels (juce::Graphics&, Lit);
    void paintStatus (juce::Graphics&);
    void repaintCell (Cell);
    void repaintCellBox (int row, int column);
    juce::Point<float> cellCentre (int row, int column) const;
    float amountOf (int row, int column, float value) const;
    bool cellInRange (Cell) const noexcept;
    void showMenu (Cell);

    Model* model = nullptr;
    const bool plate;
    std::unique_ptr<Look> look;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PinMatrix)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PinMatrix)
};
} // namespace ui
