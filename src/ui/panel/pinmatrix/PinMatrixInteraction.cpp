/*
 * Turns mouse, wheel and menu input on the grid into writes to the model. cellAt maps a point to a
 * cell through the layout vectors rowY and columnX, and the move, press, double-click, wheel and
 * tooltip handlers all start from it. A plain press opens a model gesture that mouseDrag keeps
 * writing and mouseUp closes, with hovered and pressed as the state those calls share. Alt-click,
 * double-click, wheel steps and menu items each go through setValueAsGesture, which wraps one
 * write in its own begin and end. The context menu runs asynchronously, so its choice is applied
 * later through a weak reference.
 */
#include "ui/panel/pinmatrix/PinMatrix.h"

#include <cmath>

/*  How the pin matrix answers the mouse, the wheel and the context menu.
    Every change goes through the model's gestures; the editor stores no
    value of its own and the screen follows through the 50 ms poll, with
    only the touched cell's crosshair repainted at once. */

namespace ui
{
namespace
{
// The depths offered in the context menu, in menu order; item ids are firstPresetItem plus the
// index, so 10 is 1.0 and 17 is -1.0.
constexpr float presetDepths[] = { 1.0f, 0.75f, 0.5f, 0.25f, -0.25f, -0.5f, -0.75f, -1.0f };
constexpr int firstPresetItem = 10;
} // namespace

PinMatrix::Cell PinMatrix::cellAt (juce::Point<float> point) const
{
    if (model == nullptr || rowY.empty() || columnX.empty())
        return {};
    // Points outside the grid rectangle, such as the label column or the status line, give no
    // cell, before any band is searched.
    if (point.x < gridArea.getX() || point.y < gridArea.getY() || point.x >= gridArea.getRight()
        || point.y >= gridArea.getBottom())
        return {};
    // Both searches scan linearly and stop at the first band containing the point; a point in a
    // gap between bands leaves that index at -1. For example, with rowY {10, 32} and cellHeight
    // 20, y = 31 falls in no row, so no cell is returned.
    Cell cell;
    for (size_t r = 0; r < rowY.size(); ++r)
        if (rowY[r] <= point.y && point.y < rowY[r] + cellHeight)
        {
            cell.row = (int) r;
            break;
        }
    for (size_t c = 0; c < columnX.size(); ++c)
        if (columnX[c] <= point.x && point.x < columnX[c] + cellWidth)
        {
            cell.column = (int) c;
            break;
        }
    return cell.isComplete() ? cell : Cell {};
}

void PinMatrix::setValueAsGesture (Cell cell, float value)
{
    // Blanked cells and indices outside the last layout are ignored, so a stale cell from an async
    // menu writes nothing.
    if (model == nullptr || ! cellInRange (cell) || ! model->hasHole (cell.row, cell.column))
        return;
    model->beginHoleGesture (cell.row, cell.column);
    // hasHole is asked again after the gesture opens, so no value is written if the hole is gone
    // by then; the gesture is still closed either way.
    if (model->hasHole (cell.row, cell.column))
        model->setHoleValue (cell.row, cell.column, model->getHoleRange (cell.row, cell.column).clipValue (value));
    model->endHoleGesture (cell.row, cell.column);
    // Only this cell's crosshair is repainted now; the pin's new value reaches the screen through
    // the poll.
    repaintCell (cell);
}

//==============================================================================
void PinMatrix::mouseMove (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.position);
    // Moving within the same cell does nothing, so the crosshair is repainted only when the
    // pointer crosses into another cell or leaves the grid.
    if (cell == hovered)
        return;
    repaintCell (hovered);
    hovered = cell;
    repaintCell (hovered);
}

void PinMatrix::mouseExit (const juce::MouseEvent&)
{
    repaintCell (hovered);
    hovered = {};
    // The status line shows the active cell, so it is repainted once the hover is cleared.
    repaint (statusArea.getSmallestIntegerContainer());
}

void PinMatrix::mouseDown (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.position);
    if (! cell.isComplete())
        return;

    // A blanked cell ignores right-clicks. Only switch states 1 and 2 respond to a click; 0 and 3
    // do nothing, and the whole editor is repainted after a switch rather than one cell.
    if (! model->hasHole (cell.row, cell.column))
    {
        if (e.mods.isPopupMenu())
            return;
        const int sw = model->getSwitch (cell.row, cell.column);
        if (sw == 1 || sw == 2)
        {
            model->switchClicked (cell.row, cell.column);
            repaint();
        }
        return;
    }

    if (e.mods.isPopupMenu())
    {
        showMenu (cell);
        return;
    }
    if (e.mods.isAltDown())
    {
        setValueAsGesture (cell, model->getHoleDefault (cell.row, cell.column));
        return;
    }

    // This gesture stays open through mouseDrag until mouseUp ends it.
    pressed = cell;
    model->beginHoleGesture (cell.row, cell.column);
    // An empty hole (value 0) gets the model's insert value, clipped to its range. The start value
    // is read back afterwards, so the drag continues from what the model actually stored.
    if (model->getHoleValue (cell.row, cell.column) == 0.0f)
        model->setHoleValue (cell.row, cell.column,
                             model->getHoleRange (cell.row, cell.column).clipValue (model->getInsertValue (cell.row, cell.column)));
    dragStartValue = model->getHoleValue (cell.row, cell.column);
    dragStartY = e.position.y;
    repaintCell (cell);
}

void PinMatrix::mouseDrag (const juce::MouseEvent& e)
{
    if (model == nullptr || ! cellInRange (pressed) || ! model->hasHole (pressed.row, pressed.column))
        return;
    // 160 pixels of vertical travel change the value by 1.0, or 800 pixels with Shift held. For
    // example, from 0.5, dragging up 40 pixels gives 0.5 + 40/160 = 0.75 before clipping to the
    // range.
    const float unit = e.mods.isShiftDown() ? 800.0f : 160.0f;
    const float value = dragStartValue + (dragStartY - e.position.y) / unit;
    model->setHoleValue (pressed.row, pressed.column, model->getHoleRange (pressed.row, pressed.column).clipValue (value));
}

void PinMatrix::mouseUp (const juce::MouseEvent& e)
{
    if (model != nullptr && cellInRange (pressed) && model->hasHole (pressed.row, pressed.column))
        model->endHoleGesture (pressed.row, pressed.column);
    repaintCell (pressed);
    pressed = {};
    // The hover is worked out again from the release point, so the status line and crosshair
    // follow where the pointer ended up.
    hovered = cellAt (e.position);
    repaintCell (hovered);
}

void PinMatrix::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto cell = cellAt (e.position);
    if (cell.isComplete() && model->hasHole (cell.row, cell.column))
        setValueAsGesture (cell, model->getHoleDefault (cell.row, cell.column));
}

void PinMatrix::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Consumed here whatever happens: the wheel over the grid never scrolls a parent.
    const auto cell = cellAt (e.position);
    // The larger axis wins, and horizontal motion has its sign flipped. Only the direction is
    // used: each notch moves 0.05, or 0.01 with Shift.
    float delta = std::abs (wheel.deltaX) > std::abs (wheel.deltaY) ? -wheel.deltaX : wheel.deltaY;
    if (delta == 0.0f || ! cell.isComplete() || ! model->hasHole (cell.row, cell.column))
        return;
    if (wheel.isReversed)
        delta = -delta;
    const float step = (e.mods.isShiftDown() ? 0.01f : 0.05f) * (delta > 0.0f ? 1.0f : -1.0f);
    // The sum is rounded to hundredths, so repeated steps do not build up float error. For
    // example, 0.333 + 0.01 = 0.343, and 34.3 rounds to 34, giving 0.34.
    const double next = (double) model->getHoleValue (cell.row, cell.column) + (double) step;
    // std::round takes halves away from zero.
    setValueAsGesture (cell, (float) (std::round (next * 100.0) / 100.0));
}

//==============================================================================
juce::PopupMenu PinMatrix::buildMenu (Cell cell) const
{
    juce::PopupMenu menu;
    if (model == nullptr || ! cellInRange (cell) || ! model->hasHole (cell.row, cell.column))
        return menu;
    const float v = model->getHoleValue (cell.row, cell.column);
    const float d = model->getHoleDefault (cell.row, cell.column);

    menu.addSectionHeader (describe (cell));
    // Invert and Remove are enabled only for a set pin. Reset is offered only when the default is
    // not zero, and enabled only when the value differs from it. A preset is ticked only when it
    // equals the value exactly.
    menu.addItem (1, "Invert (" + formatValue (-v) + ")", v != 0.0f);
    menu.addItem (2, "Remove pin", v != 0.0f);
    if (d != 0.0f)
        menu.addItem (3, "Reset to default (" + formatValue (d) + ")", v != d);
    menu.addSeparator();
    for (int i = 0; i < (int) std::size (presetDepths); ++i)
        menu.addItem (firstPresetItem + i, "Depth " + formatValue (presetDepths[i]), true, v == presetDepths[i]);
    return menu;
}

void PinMatrix::applyMenuResult (Cell cell, int itemId, float valueAtOpen, float defaultAtOpen)
{
    if (model == nullptr)
        return;
    // The value and default captured when the menu opened are used, so Invert gives the negation
    // of what the menu's labels showed.
    if (itemId == 1)
        setValueAsGesture (cell, -valueAtOpen);
    else if (itemId == 2)
        setValueAsGesture (cell, 0.0f);
    else if (itemId == 3)
        setValueAsGesture (cell, defaultAtOpen);
    else if (itemId >= firstPresetItem && itemId < firstPresetItem + (int) std::size (presetDepths))
        setValueAsGesture (cell, presetDepths[itemId - firstPresetItem]);
}

void PinMatrix::showMenu (Cell cell)
{
    const float v = model->getHoleValue (cell.row, cell.column);
    const float d = model->getHoleDefault (cell.row, cell.column);
    // The menu is anchored to the cell's box converted to screen coordinates.
    const auto target = localAreaToGlobal (
        juce::Rectangle<float> (columnX[(size_t) cell.column], rowY[(size_t) cell.row], cellWidth, cellHeight).toNearestInt());

    // The panel may be rebuilt (a theme change) while the menu is open.
    juce::WeakReference<PinMatrix> self (this);
    buildMenu (cell).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea (target),
                                    [self, cell, v, d] (int result)
                                    {
                                        // A result of 0 means the menu was dismissed without a
                                        // choice.
                                        if (result != 0 && self != nullptr)
                                            self->applyMenuResult (cell, result, v, d);
                                    });
}

//==============================================================================
juce::String PinMatrix::getTooltip()
{
    // No tooltip is shown while a pin is held, so nothing covers the drag.
    if (model == nullptr || pressed.isComplete())
        return {};
    const auto cell = cellAt (getMouseXYRelative().toFloat());
    if (! cell.isComplete())
        return {};

    const auto note = model->getNote (cell.row, cell.column);
    auto text = describe (cell);
    if (model->hasHole (cell.row, cell.column))
    {
        const float v = model->getHoleValue (cell.row, cell.column);
        if (v != 0.0f)
            text << ": " << formatValue (v);
        if (note.isNotEmpty())
            text << " (" << note << ")";
        // The second line of hint text depends on whether the hole currently holds a pin.
        text << "\n"
             << (v != 0.0f ? "Drag to set the depth, double-click to remove, right-click for more"
                           : "Click to insert a pin, then drag to set its depth");
        return text;
    }
    if (note.isNotEmpty())
        text << "\n" << note;
    return text;
}
} // namespace ui
