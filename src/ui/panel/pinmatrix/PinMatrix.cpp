/*
 * Lays out and paints a grid of holes over an abstract Model, whose rows, columns, group and
 * section labels, values and switches it reads on demand. layOut turns the model's shape and the
 * component size into column x and row y positions, a grid area and a status strip below it. A 50
 * ms timer first calls onPoll, then re-lays out when the model's shape has changed and repaints
 * only the cells whose values moved, plus the whole view when the appearance key changes. Painting
 * goes to a Look chosen once at construction: the plate look when the palette asks for it,
 * otherwise the card look defined here. The card look uses the shared header, row-label and status
 * painters.
 */
#include "ui/panel/pinmatrix/PinMatrix.h"

#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/UserSettings.h"

#include <cmath>

namespace ui
{
namespace
{
// Between a cell's source and its destination in every description.
const juce::String routeArrow = juce::String (juce::CharPointer_UTF8 ("  \xe2\x86\x92  "));
const juce::String minusSign = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// The hole radius is 0.17 of the cell's smaller side, clamped to 2.5..5: a 20 x 30 cell gives 3.4,
// and a 40 x 40 cell gives 6.8, which is clamped to 5.
float holeRadiusFor (float cellW, float cellH) { return juce::jlimit (2.5f, 5.0f, 0.17f * juce::jmin (cellW, cellH)); }
// The pin radius is 0.36 of the cell's smaller side, clamped to 5..13: a 20 x 30 cell gives 7.2,
// and a 40 x 40 cell gives 14.4, which is clamped to 13.
float pinRadiusFor (float cellW, float cellH) { return juce::jlimit (5.0f, 13.0f, 0.36f * juce::jmin (cellW, cellH)); }

// The grid lines and blanked cells of the card look.
juce::Colour boardGridColour() { return palette().paperDim; }

// An arc from 12 o'clock through `turn` radians (negative: anticlockwise).
juce::Path arcFromTop (juce::Point<float> c, float radius, float turn)
{
    // In addCentredArc, angle 0 is 12 o'clock and angles grow clockwise, so a positive turn sweeps
    // clockwise; the true flag starts a new sub-path instead of joining the path's last point.
    juce::Path p;
    p.addCentredArc (c.x, c.y, radius, radius, 0.0f, 0.0f, turn, true);
    return p;
}
} // namespace

// The plate flag is read from the palette only here, so the look stays fixed for the component's
// lifetime even if the palette changes later.
PinMatrix::PinMatrix (Model* m) : plate (palette().plateMatrix)
{
    // The look is made before setModel, so that the layout and repaint it triggers already find a
    // look to paint with.
    look = plate ? makePlateLook (*this) : makeCardLook (*this);
    setModel (m);
    startTimer (50);
}

// Stopping the timer first means no poll can reach the model or the look while members are being
// destroyed.
PinMatrix::~PinMatrix() { stopTimer(); }

// Unlike resetForModelChange, this does not close a gesture that is open on the previous model.
// The model pointer is held, not owned, and may be null.
void PinMatrix::setModel (Model* m)
{
    model = m;
    hovered = pressed = {};
    lastValues.clear();
    lastAppearanceKey = 0;
    if (model != nullptr)
    {
        // Values start at zero, so the first poll repaints every cell that already has a non-zero
        // value. The jmax keeps a negative product from becoming a huge size_t.
        lastValues.assign ((size_t) juce::jmax (0, model->getNumRows() * model->getNumColumns()), 0.0f);
        // The current appearance key is taken now, so the first poll does not repaint the whole
        // view for no change.
        lastAppearanceKey = model->getAppearanceKey();
    }
    layOut();
    repaint();
}

// Called by the poll when the model's row or column count no longer matches the layout; it keeps
// the same model but rebuilds everything derived from its shape.
void PinMatrix::resetForModelChange()
{
    // A drag open on a cell the new shape no longer has cannot be closed on
    // the model; one it still has is closed, so begin and end stay paired.
    if (model != nullptr && pressed.isComplete() && pressed.row < model->getNumRows()
        && pressed.column < model->getNumColumns())
        model->endHoleGesture (pressed.row, pressed.column);
    // Hover and press are cleared so that no stale indexes are carried into the new shape.
    hovered = pressed = {};
    lastValues.clear();
    if (model != nullptr)
    {
        lastValues.assign ((size_t) juce::jmax (0, model->getNumRows() * model->getNumColumns()), 0.0f);
        lastAppearanceKey = model->getAppearanceKey();
    }
    layOut();
    repaint();
}

bool PinMatrix::usesPlateLook() const { return plate; }

bool PinMatrix::cellInRange (Cell cell) const noexcept
{
    // Checks the laid-out positions rather than the model's counts, so it answers exactly for what
    // columnX and rowY can index, even before a pending re-layout.
    return cell.isComplete() && cell.row < (int) rowY.size() && cell.column < (int) columnX.size();
}

//==============================================================================
void PinMatrix::resized() { layOut(); }

// Columns are separated by an extra 8 px wherever the group label changes, and rows wherever the
// section changes. Cell sizes are what remains after the fixed margins, divided evenly and floored
// to whole pixels.
void PinMatrix::layOut()
{
    columnX.clear();
    rowY.clear();
    const int rows = model != nullptr ? model->getNumRows() : 0;
    const int columns = model != nullptr ? model->getNumColumns() : 0;
    if (rows > 0 && columns > 0)
    {
        int groupGaps = 0, sectionGaps = 0;
        for (int c = 1; c < columns; ++c)
            groupGaps += model->getColumnGroup (c) != model->getColumnGroup (c - 1) ? 1 : 0;
        for (int r = 1; r < rows; ++r)
            sectionGaps += model->getRowSection (r) != model->getRowSection (r - 1) ? 1 : 0;

        const float w = (float) getWidth(), h = (float) getHeight();
        // The status strip is one 24 px line, plus 17 px per hint and 6 px of padding when there
        // are hints: two hints give 24 + 34 + 6 = 64.
        const float statusHeight = hints.isEmpty() ? 24.0f : 24.0f + 17.0f * (float) hints.size() + 6.0f;
        // For example, w = 800, labelWidth = 120, two group gaps and 10 columns give floor((800 -
        // 120 - 34 - 24 - 16) / 10) = floor(60.6) = 60, before the cap below.
        cellWidth = std::floor ((w - labelWidth - 34.0f - 24.0f - 8.0f * (float) groupGaps) / (float) columns);
        cellHeight = std::floor ((h - 68.0f - 10.0f - statusHeight - 24.0f - 8.0f * (float) sectionGaps) / (float) rows);
        // The cap comes first and the minimum last, so a 12 x 14 cell holds even when the grid
        // then overflows the component.
        cellWidth = juce::jmax (12.0f, juce::jmin (cellWidth, maxCellWidth));
        cellHeight = juce::jmax (14.0f, juce::jmin (cellHeight, maxCellHeight));

        // Columns start 12 px right of the label area, matching the 12 px margin added after the
        // last column in gridArea.
        float x = labelWidth + 12.0f;
        for (int c = 0; c < columns; ++c)
        {
            if (c > 0 && model->getColumnGroup (c) != model->getColumnGroup (c - 1))
                x += 8.0f;
            columnX.push_back (x);
            x += cellWidth;
        }
        // Rows start at 80, which is 12 px below the grid area's top at 68; the space above 68
        // holds the slanted column headers.
        float y = 80.0f;
        for (int r = 0; r < rows; ++r)
        {
            if (r > 0 && model->getRowSection (r) != model->getRowSection (r - 1))
                y += 8.0f;
            rowY.push_back (y);
            y += cellHeight;
        }

        // Height y - 56 runs from 68 to y + 12, leaving a 12 px margin below the last row, as on
        // the right.
        gridArea = { labelWidth, 68.0f, x + 12.0f - labelWidth, y - 56.0f };
        // The status strip sits 10 px below the grid and spans to the component's right edge.
        statusArea = { labelWidth, gridArea.getBottom() + 10.0f, w - labelWidth, statusHeight };
    }
    else
    {
        // With no rows or columns the areas are empty, and paint draws nothing because columnX is
        // empty.
        gridArea = statusArea = {};
    }

    // onLayout fires after every layout, including an empty one.
    if (onLayout)
        onLayout();
}

//==============================================================================
void PinMatrix::timerCallback()
{
    // onPoll runs first because it may change the model's shape, for instance by syncing the
    // matrix page; the shape check below then sees that change in the same tick.
    if (onPoll)
        onPoll();
    if (model == nullptr)
        return;

    // A model that changed shape since the last layout (a restored state
    // switched the page) is laid out afresh before any cell is read.
    const int rows = model->getNumRows(), columns = model->getNumColumns();
    // The size check on lastValues also catches a mismatch that the row and column counts alone
    // would miss.
    if (rows != (int) rowY.size() || columns != (int) columnX.size()
        || lastValues.size() != (size_t) juce::jmax (0, rows * columns))
        resetForModelChange();
    // No columns means no cells, so there is nothing to compare.
    if (columnX.empty())
        return;

    // A change in the appearance key repaints the whole view; value changes below repaint single
    // cells only.
    const auto key = model->getAppearanceKey();
    if (key != lastAppearanceKey)
    {
        lastAppearanceKey = key;
        repaint();
    }

    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            // Cells without a hole are compared as 0, so a switch cell never triggers a repaint
            // from this loop.
            const float v = model->hasHole (r, c) ? model->getHoleValue (r, c) : 0.0f;
            auto& last = lastValues[(size_t) (r * columns + c)];
            // An exact comparison: any change at all, however small, repaints the cell.
            if (v == last)
                continue;
            last = v;
            repaintCellBox (r, c);
            const Cell cell { r, c };
            // The status strip shows the active cell's value, so it must be refreshed when that
            // cell's value moves.
            if (cell == pressed || cell == hovered)
                repaint (statusArea.getSmallestIntegerContainer());
        }
    }
}

void PinMatrix::repaintCellBox (int row, int column)
{
    // Clipped to the component, so a cell box that overhangs the edge repaints only its visible
    // part.
    repaint (look->cellArea (row, column).getIntersection (getLocalBounds()));
}

// Repaints a cell's row band, its column band and the status strip, plus the cell box when the
// look's cells overhang; cells outside the layout repaint nothing.
void PinMatrix::repaintCell (Cell cell)
{
    if (! cellInRange (cell))
        return;
    for (const auto& area : getCrosshairArea (cell.row, cell.column))
    {
        const auto clipped = area.getIntersection (getLocalBounds());
        if (! clipped.isEmpty())
            repaint (clipped);
    }
}

juce::Point<float> PinMatrix::cellCentre (int row, int column) const
{
    return { columnX[(size_t) column] + cellWidth * 0.5f, rowY[(size_t) row] + cellHeight * 0.5f };
}

std::vector<juce::Rectangle<int>> PinMatrix::getCrosshairArea (int row, int column) const
{
    std::vector<juce::Rectangle<int>> areas;
    // Out of range returns no areas, so callers repaint nothing.
    if (row < 0 || column < 0 || row >= (int) rowY.size() || column >= (int) columnX.size())
        return areas;
    auto rounded = [] (float x, float y, float w, float h)
    {
        return juce::Rectangle<int> (juce::roundToInt (x), juce::roundToInt (y), juce::roundToInt (w), juce::roundToInt (h));
    };
    // Each band is added only when its size is positive, so no degenerate rectangle is returned.
    if (getWidth() > 0 && cellHeight + 6.0f > 0.0f)
        areas.push_back (rounded (0.0f, rowY[(size_t) row] - 3.0f, (float) getWidth(), cellHeight + 6.0f));
    if (cellWidth + 40.0f > 0.0f && gridArea.getBottom() + 2.0f > 0.0f)
        areas.push_back (rounded (columnX[(size_t) column] - 3.0f, 0.0f, cellWidth + 40.0f, gridArea.getBottom() + 2.0f));
    if (! statusArea.isEmpty())
        areas.push_back (rounded (statusArea.getX(), statusArea.getY(), statusArea.getWidth(), statusArea.getHeight()));
    if (look->cellsOverhang())
        areas.push_back (look->cellArea (row, column));
    return areas;
}

//==============================================================================
juce::String PinMatrix::formatValue (float value)
{
    // The magnitude is shown with two decimals, and a sign is added only when it does not round to
    // 0.00: -0.004 gives "0.00", 0.5 gives "+0.50", and -0.25 gives minusSign followed by "0.25".
    const auto magnitude = juce::String (std::abs ((double) value), 2);
    if (magnitude == "0.00")
        return magnitude;
    return (value > 0.0f ? juce::String ("+") : minusSign) + magnitude;
}

// Gives the row name, the arrow and the column title. Only a cell with no hole and a zero switch
// also gets its blanked reason appended.
juce::String PinMatrix::describe (Cell cell) const
{
    if (model == nullptr || ! cellInRange (cell))
        return {};
    auto text = model->getRowName (cell.row) + routeArrow + model->getColumnTitle (cell.column);
    if (model->hasHole (cell.row, cell.column) || model->getSwitch (cell.row, cell.column) != 0)
        return text;
    return text + ": " + model->getBlankedReason (cell.row, cell.column);
}

// Gives the value's share of the range's larger end magnitude, capped at 1. For a range of -2..1,
// -1 gives 0.5 and 3 gives 1. A range that is zero at both ends gives 0. This needs a non-null
// model.
float PinMatrix::amountOf (int row, int column, float value) const
{
    const auto range = model->getHoleRange (row, column);
    const float most = juce::jmax (std::abs (range.getStart()), std::abs (range.getEnd()));
    return most > 0.0f ? juce::jmin (std::abs (value) / most, 1.0f) : 0.0f;
}

//==============================================================================
void PinMatrix::paint (juce::Graphics& g)
{
    // Nothing is painted until a layout with columns exists, so the look can always index the
    // first cell.
    if (model == nullptr || columnX.empty())
        return;
    look->paint (g);
}

//==============================================================================
// The paper card with four screws, its grid lines and pins drawn live.
class PinMatrix::CardLook : public PinMatrix::Look
{
public:
    // Holds a reference to the matrix and reads its layout fields directly, so it must not outlive
    // the matrix.
    explicit CardLook (PinMatrix& matrix) : m (matrix) {}

    void paint (juce::Graphics&) override;

    // The cell rectangle grown by 3 px on each side and rounded outward; CardLook::paint tests its
    // clip against the same box.
    juce::Rectangle<int> cellArea (int row, int column) const override
    {
        return juce::Rectangle<float> (m.columnX[(size_t) column] - 3.0f, m.rowY[(size_t) row] - 3.0f, m.cellWidth + 6.0f,
                                       m.cellHeight + 6.0f)
            .getSmallestIntegerContainer();
    }

    // The cell box lies inside both crosshair bands, so getCrosshairArea need not add it.
    bool cellsOverhang() const override { return false; }
    // Returning false makes paintStatus print the hints itself, subject to the palette's help
    // setting.
    bool printsHelpCard() const override { return false; }

    // A 10 px dot 4 px right of labelLeft, centred on the row; an inactive row's dot is drawn at
    // 0.85 alpha.
    void paintRowDot (juce::Graphics& g, float centreY, juce::Colour colour, bool active) const override
    {
        const auto dot = juce::Rectangle<float> (m.labelLeft + 4.0f, centreY - 5.0f, 10.0f, 10.0f);
        g.setColour (colour.withAlpha (active ? 1.0f : 0.85f));
        g.fillEllipse (dot);
        g.setColour (palette().shadow.withAlpha ((juce::uint8) 89));
        g.drawEllipse (dot, 0.8f);
    }

private:
    void paintPin (juce::Graphics&, juce::Point<float> centre, float radius, juce::Colour, float amount, bool negative,
                   float alpha);

    PinMatrix& m;
};

std::unique_ptr<PinMatrix::Look> PinMatrix::makeCardLook (PinMatrix& matrix) { return std::make_unique<CardLook> (matrix); }

// Drawing order matters because each step paints over the previous ones: shadow, paper, outline,
// screws, headers and labels, grid lines, holes and pins, and the status strip last.
void PinMatrix::CardLook::paint (juce::Graphics& g)
{
    const auto& p = palette();
    g.setColour (p.shadow.withAlpha ((juce::uint8) 89));
    // The shadow is the card shape shifted 2 px down, so that only its lower edge shows.
    g.fillRoundedRectangle (m.gridArea.translated (0.0f, 2.0f), 6.0f);
    g.setColour (p.paper);
    g.fillRoundedRectangle (m.gridArea, 6.0f);
    g.setColour (p.outline);
    g.drawRoundedRectangle (m.gridArea.reduced (0.5f), 6.0f, 1.0f);

    // The screw centres are 6.5 px in from each corner of the card.
    const juce::Point<float> screws[] = { { m.gridArea.getX() + 6.5f, m.gridArea.getY() + 6.5f },
                                          { m.gridArea.getRight() - 6.5f, m.gridArea.getY() + 6.5f },
                                          { m.gridArea.getX() + 6.5f, m.gridArea.getBottom() - 6.5f },
                                          { m.gridArea.getRight() - 6.5f, m.gridArea.getBottom() - 6.5f } };
    for (auto centre : screws)
    {
        const auto box = juce::Rectangle<float> (7.0f, 7.0f).withCentre (centre);
        g.setGradientFill (juce::ColourGradient (p.textDim.brighter (0.3f), box.getTopLeft(), p.textDim.darker (0.6f),
                                                 box.getBottomRight(), false));
        g.fillEllipse (box);
        g.setColour (p.ink.withAlpha ((juce::uint8) 204));
        // A diagonal slot is drawn across each screw head.
        g.drawLine (box.getX() + 1.5f, box.getY() + 5.5f, box.getX() + 5.5f, box.getY() + 1.5f, 1.0f);
    }

    m.paintHeaders (g, Lit::highlighted);
    m.paintRowLabels (g, Lit::highlighted);

    const int rows = (int) m.rowY.size(), columns = (int) m.columnX.size();
    const auto active = m.activeCell();
    const auto grid = boardGridColour();
    // Grid lines run from the first cell centre to the last, not edge to edge.
    const float firstX = m.cellCentre (0, 0).x, lastX = m.cellCentre (0, columns - 1).x;
    const float firstY = m.cellCentre (0, 0).y, lastY = m.cellCentre (rows - 1, 0).y;
    for (int r = 0; r < rows; ++r)
    {
        // The active cell's row line is 2 px thick and drawn in the row colour at alpha 178; the
        // column line below follows the same rule with the group colour.
        const bool lit = r == active.row && active.isComplete();
        g.setColour (lit ? m.model->getRowColour (r).withAlpha ((juce::uint8) 178) : grid);
        const float t = lit ? 2.0f : 1.0f, y = m.cellCentre (r, 0).y;
        g.fillRect (juce::Rectangle<float> (firstX, y - t * 0.5f, lastX - firstX, t));
    }
    for (int c = 0; c < columns; ++c)
    {
        const bool lit = c == active.column && active.isComplete();
        g.setColour (lit ? m.model->getColumnGroupColour (c).withAlpha ((juce::uint8) 178) : grid);
        const float t = lit ? 2.0f : 1.0f, x = m.cellCentre (0, c).x;
        g.fillRect (juce::Rectangle<float> (x - t * 0.5f, firstY, t, lastY - firstY));
    }

    // Both radii depend only on cell size, so they are computed once per paint.
    const float h = holeRadiusFor (m.cellWidth, m.cellHeight), pin = pinRadiusFor (m.cellWidth, m.cellHeight);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
        {
            const auto box = juce::Rectangle<float> (m.columnX[(size_t) c] - 3.0f, m.rowY[(size_t) r] - 3.0f, m.cellWidth + 6.0f,
                                                     m.cellHeight + 6.0f);
            // Cells outside the region being repainted are skipped, which keeps single-cell
            // repaints from the poll cheap.
            if (! g.clipRegionIntersects (box.getSmallestIntegerContainer()))
                continue;
            const auto centre = m.cellCentre (r, c);
            const bool hole = m.model->hasHole (r, c);
            // The switch is asked for only when there is no hole, so a hole cell always has sw 0.
            const int sw = hole ? 0 : m.model->getSwitch (r, c);
            const Cell cell { r, c };
            // A blanked cell is only a grid-coloured dot, with no rim and no pin.
            if (! hole && sw == 0)
            {
                g.setColour (grid);
                g.fillEllipse (juce::Rectangle<float> (2.0f * h, 2.0f * h).withCentre (centre));
                continue;
            }
            // A dimmed cell, or a switch of 3, draws its hole and pin at the palette's
            // dimmedAlpha.
            const float f = (m.model->isDimmed (r, c) || sw == 3) ? p.dimmedAlpha : 1.0f;
            g.setColour (atAlphaFactor (p.ink, f * p.ink.getFloatAlpha()));
            g.fillEllipse (juce::Rectangle<float> (2.0f * h, 2.0f * h).withCentre (centre));
            // A faint highlight runs along the lower rim, from 0.6 pi to 1.4 pi measured clockwise
            // from 12 o'clock.
            g.setColour (p.highlight.withAlpha (0.1f * f));
            {
                juce::Path rim;
                rim.addCentredArc (centre.x, centre.y, h, h, 0.0f, 0.6f * juce::MathConstants<float>::pi,
                                   1.4f * juce::MathConstants<float>::pi, true);
                g.strokePath (rim, juce::PathStrokeType (0.8f));
            }

            if (hole)
            {
                const float v = m.model->getHoleValue (r, c);
                // A zero-value hole shows a ghost pin at 0.28 alpha only while it is hovered and
                // no press is under way.
                if (v == 0.0f)
                {
                    if (cell == m.hovered && ! m.pressed.isComplete())
                        paintPin (g, centre, pin, m.model->getRowColour (r), 0.0f, false, 0.28f);
                }
                else
                {
                    // A non-zero value shows a pin in the row colour, with an arc sized by
                    // amountOf and a negative value drawn as a recessed red-arced pin.
                    paintPin (g, centre, pin, m.model->getRowColour (r), m.amountOf (r, c, v), v < 0.0f, f);
                }
            }
            else if (sw == 1 && cell == m.hovered)
            {
                paintPin (g, centre, pin, p.brass, 0.0f, false, 0.28f);
            }
            else if (sw == 2)
            {
                paintPin (g, centre, pin, p.brass, 0.0f, false, 1.0f);
                g.setColour (p.brass.darker (0.7f).withAlpha (0.7f));
                g.drawEllipse (juce::Rectangle<float> (pin, pin).withCentre (centre), 1.0f);
            }
        }
    }

    m.paintStatus (g);
}

// Every colour is scaled by the alpha a, so a ghost pin at 0.28 fades its shadow, body and arc
// alike.
void PinMatrix::CardLook::paintPin (juce::Graphics& g, juce::Point<float> centre, float r, juce::Colour colour, float amount,
                                    bool negative, float a)
{
    const auto& p = palette();
    const float d = 2.0f * r;
    const float x = centre.x - r, y = centre.y - r;
    g.setColour (p.shadow.withAlpha (0.45f * a));
    g.fillEllipse (x + 0.12f * r, y + 0.2f * r, d, d);

    auto body = juce::Rectangle<float> (x, y, d, d);
    if (negative)
    {
        g.setColour (p.pinHole.withAlpha (a));
        g.fillEllipse (body);
        g.setColour (p.highlight.withAlpha (0.25f * a));
        g.drawEllipse (body.reduced (0.6f), 1.0f);
        // A negative pin sits smaller inside a dark disc: r = 10 shrinks the body by 3.4 px per
        // side, to 13.2 px across.
        body = body.reduced (0.34f * r);
    }
    const float rb = body.getWidth() * 0.5f;
    const auto cb = body.getCentre();
    juce::ColourGradient fill (colour.brighter (0.7f).withMultipliedAlpha (a), cb.x - 0.35f * rb, cb.y - 0.4f * rb,
                               colour.darker (0.55f).withMultipliedAlpha (a), cb.x + rb, cb.y + rb, true);
    fill.addColour (0.45, colour.withMultipliedAlpha (a));
    g.setGradientFill (fill);
    g.fillEllipse (body);
    g.setColour (p.shadow.withAlpha (0.35f * a));
    g.drawEllipse (body, 0.7f);
    g.setColour (p.highlight.withAlpha (0.55f * a));
    g.fillEllipse (juce::Rectangle<float> (0.55f * rb, 0.4f * rb).withCentre ({ cb.x - 0.3f * rb, cb.y - 0.45f * rb }));

    if (amount > 0.0f)
    {
        // The arc fraction is a full turn times amount: 0.25 sweeps from 12 to 3 o'clock,
        // clockwise for positive values and anticlockwise for negative ones, at 2.2 px outside the
        // pin.
        const float turn = amount * juce::MathConstants<float>::twoPi * (negative ? -1.0f : 1.0f);
        g.setColour (negative ? p.red.withAlpha (a) : p.ink.withAlpha (0.8f * a));
        g.strokePath (arcFromTop (centre, r + 2.2f, turn),
                      juce::PathStrokeType (negative ? 1.8f : 1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

//==============================================================================
void PinMatrix::paintHeaders (juce::Graphics& g, Lit lit)
{
    const auto& p = palette();
    const int columns = (int) columnX.size();
    // In plain mode no column is active; in activeOnly mode only the active column's name is drawn
    // and the group titles are skipped.
    const int activeColumn = lit == Lit::plain ? -1 : activeCell().isComplete() ? activeCell().column : -1;

    if (lit != Lit::activeOnly)
    {
        g.setFont (fonts::engraved (13.0f, true));
        // Each run of adjacent columns with the same group label gets one title and an underline.
        // The same label in two separate runs gets two titles.
        for (int first = 0; first < columns;)
        {
            int last = first;
            while (last + 1 < columns && model->getColumnGroup (last + 1) == model->getColumnGroup (first))
                ++last;
            const auto colour = model->getColumnGroupColour (first);
            const int x = juce::roundToInt (columnX[(size_t) first]);
            // The width spans from the first column's left edge to the last column's right edge.
            const int w = juce::roundToInt (columnX[(size_t) last] + cellWidth) - x;
            g.setColour (colour);
            g.drawFittedText (model->getColumnGroup (first), x, 0, w, 15, juce::Justification::centred, 1, 0.7f);
            g.fillRect (juce::Rectangle<float> ((float) x + 1.0f, 16.0f, (float) w - 2.0f, 2.0f));
            first = last + 1;
        }
    }

    g.setFont (fonts::engraved (p.captionSize (12.5f), false));
    for (int c = 0; c < columns; ++c)
    {
        if (lit == Lit::activeOnly && c != activeColumn)
            continue;
        const float cx = cellCentre (0, c).x;
        juce::Graphics::ScopedSaveState saved (g);
        // The text box is 14 px high starting at y 57, so the rotation pivots on its vertical
        // middle at 64, at the column centre.
        g.addTransform (juce::AffineTransform::rotation (-0.87f, cx, 64.0f));
        g.setColour (c == activeColumn ? p.text : p.textDim);
        g.drawText (model->getColumnName (c).toUpperCase(), juce::Rectangle<float> (cx, 57.0f, 60.0f, 14.0f),
                    juce::Justification::centredLeft, true);
    }
}

void PinMatrix::paintRowLabels (juce::Graphics& g, Lit lit)
{
    const auto& p = palette();
    const int rows = (int) rowY.size();
    const int activeRow = lit == Lit::plain ? -1 : activeCell().isComplete() ? activeCell().row : -1;
    // The label size is 0.62 of the cell height passed through the palette's captionSize, and
    // never more than 15.
    const float size = juce::jmin (p.captionSize (0.62f * cellHeight), 15.0f);

    for (int r = 0; r < rows; ++r)
    {
        if (lit == Lit::activeOnly && r != activeRow)
            continue;
        const bool active = r == activeRow;
        const float centreY = rowY[(size_t) r] + cellHeight * 0.5f;
        // The dot's shape comes from the look, so each look can draw its own marker.
        look->paintRowDot (g, centreY, model->getRowColour (r), active);
        g.setColour (active ? p.text : p.text.withAlpha (0.8f));
        g.setFont (fonts::engraved (size, active));
        // Names are fitted into a single line and may shrink to 0.8 of the font width before being
        // truncated.
        g.drawFittedText (model->getRowName (r).toUpperCase(),
                          juce::Rectangle<float> (labelLeft + 20.0f, rowY[(size_t) r], labelWidth - labelLeft - 26.0f, cellHeight)
                              .toNearestInt(),
                          juce::Justification::centredLeft, 1, 0.8f);
    }
}

void PinMatrix::paintStatus (juce::Graphics& g)
{
    if (statusArea.isEmpty())
        return;
    const auto& p = palette();
    const auto cell = activeCell();
    // A cell counts only with a model and when it lies within the current layout, so a stale hover
    // after a shape change shows the prompt instead.
    const bool haveCell = model != nullptr && cellInRange (cell);
    const bool hole = haveCell && model->hasHole (cell.row, cell.column);
    const int sw = haveCell && ! hole ? model->getSwitch (cell.row, cell.column) : 0;
    const float x = statusArea.getX(), y = statusArea.getY(), w = statusArea.getWidth(), h = statusArea.getHeight();
    // The first line is at most 24 px high; the rest of the strip is left for hints.
    const float l = juce::jmin (h, 24.0f);

    // A hole shows its formatted value. Other cells show "WIRED" for switch 2 and "OPEN" for
    // anything else; blanked cells never reach this, since both styles describe them instead.
    auto valueText = [&]
    {
        if (hole)
            return formatValue (model->getHoleValue (cell.row, cell.column));
        return juce::String (sw == 2 ? "WIRED" : "OPEN");
    };
    const auto note = haveCell ? model->getNote (cell.row, cell.column) : juce::String();

    if (p.lcdWindows)
    {
        // The LCD window is capped at 560 px wide, whatever the strip's width.
        const float windowWidth = juce::jmin (w, 560.0f);
        drawLcd (g, { x, y, windowWidth, l }, false);
        const auto text = juce::Rectangle<float> (x + 4.0f, y, juce::jmax (windowWidth - 8.0f, 0.0f), l);
        const auto legend = fonts::legend (15.0f, true);
        if (! haveCell)
            drawLcdText (g, "Hover a hole for routing", text.withTrimmedLeft (4.0f), legend, juce::Justification::centredLeft,
                         0.7f, 1.0f, false);
        else if (! hole && sw == 0)
            drawLcdText (g, describe (cell), text.withTrimmedLeft (4.0f), legend, juce::Justification::centredLeft, 0.7f,
                         1.0f, false);
        else
        {
            // The value takes a 66 px box, followed by a 9 px gap with a thin divider, then the
            // upper-cased route and any note in brackets.
            auto rest = text;
            drawLcdText (g, valueText(), rest.removeFromLeft (66.0f), fonts::readout (15.0f, true),
                         juce::Justification::centred, 0.7f, 1.0f, false);
            const auto gap = rest.removeFromLeft (9.0f);
            g.setColour (p.lcdInk.withAlpha (0.3f));
            g.fillRect (juce::Rectangle<float> (gap.getCentreX() - 0.5f, gap.getY() + 4.0f, 1.0f, gap.getHeight() - 8.0f));
            auto line = describe (cell).toUpperCase();
            if (note.isNotEmpty())
                line << "   (" << note << ")";
            drawLcdText (g, line, rest, legend, juce::Justification::centredLeft, 0.7f, 1.0f, false);
        }
    }
    else
    {
        // The value badge is at most 74 px wide, and the text starts 12 px to its right.
        const auto badge = juce::Rectangle<float> (x, y, juce::jmin (w, 74.0f), l);
        g.setColour (p.well);
        g.fillRoundedRectangle (badge, 3.0f);
        auto text = juce::Rectangle<float> (badge.getRight() + 12.0f, y, juce::jmax (0.0f, x + w - badge.getRight() - 12.0f), l);
        if (! haveCell || (! hole && sw == 0))
        {
            g.setColour (p.textDim);
            g.setFont (fonts::legend (15.0f, false));
            g.drawText (haveCell ? describe (cell) : juce::String ("Hover over a hole to see its routing"), text,
                        juce::Justification::centredLeft, true);
        }
        else
        {
            g.setColour (p.accent);
            g.setFont (fonts::readout (15.0f, true));
            g.drawText (valueText(), badge, juce::Justification::centred, false);
            const auto line = describe (cell).toUpperCase();
            const auto font = fonts::engraved (16.0f, true);
            g.setColour (model->getRowColour (cell.row));
            g.setFont (font);
            g.drawText (line, text, juce::Justification::centredLeft, true);
            if (note.isNotEmpty())
            {
                g.setColour (p.textDim);
                g.setFont (fonts::legend (14.0f, false));
                // The note starts 14 px after the measured width of the route line in the font
                // used to draw it.
                g.drawText ("(" + note + ")", text.withTrimmedLeft (font.getStringWidthFloat (line) + 14.0f),
                            juce::Justification::centredLeft, true);
            }
        }
    }

    // The plate look shows the hints on its help card instead.
    if (! look->printsHelpCard() && (! p.helpOnRequest || helpIsShown))
    {
        // Hints are drawn only when the palette shows help all the time or the help has been
        // switched on.
        g.setColour (p.textDim);
        g.setFont (fonts::legend (14.0f, false));
        // The first hint sits below the first line, with a gap of up to 6 px.
        float top = y + l + juce::jmin (h - l, 6.0f);
        for (const auto& hint : hints)
        {
            // Each hint gets up to 17 px, shrinking to what is left of the strip, so no line runs
            // past its bottom. This matches the 17 px per hint reserved in layOut.
            const float lineHeight = juce::jmin (juce::jmax (0.0f, y + h - top), 17.0f);
            g.drawFittedText (hint, juce::Rectangle<float> (x, top, w, lineHeight).toNearestInt(),
                              juce::Justification::centredLeft, 1, 0.75f);
            top += lineHeight;
        }
    }
}
} // namespace ui
