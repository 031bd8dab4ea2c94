/*
 * Helpers that drive ui::PinMatrix without the real matrix. GridModel answers the Model interface
 * from plain containers: rows come from sections, columns from groups, and any cell not listed in
 * blanked has a hole. Values and defaults fall back to 0. It counts gesture begins, ends and
 * writes, and keeps the lowest and highest value ever written, so tests can prove the editor
 * clamps before it writes. mouse builds events the way the framework delivers them, left adds
 * extra modifiers to a left button, and readMenu and wheel pass through to the uirig kit.
 */
#pragma once

#include "ui/EditorKit.h"
#include "ui/panel/pinmatrix/PinMatrix.h"

#include <map>
#include <utility>

namespace pinrig
{
/** A grid model made to order: rows in sections, columns in groups, some
    cells blanked, values and defaults per cell; counts the gestures. */
class GridModel : public ui::PinMatrix::Model
{
public:
    // The row count is the length of sections and the column count the length of groups; a page
    // switch can be imitated by changing either one.
    GridModel (std::vector<int> rowSections, std::vector<juce::String> columnGroups)
        : sections (std::move (rowSections)), groups (std::move (columnGroups))
    {
    }

    int getNumRows() const override { return (int) sections.size(); }
    int getNumColumns() const override { return (int) groups.size(); }
    juce::String getRowName (int row) const override { return "Row " + juce::String (row); }
    juce::Colour getRowColour (int) const override { return juce::Colours::orange; }
    int getRowSection (int row) const override { return sections[(size_t) row]; }
    juce::String getColumnName (int column) const override { return "C" + juce::String (column); }
    juce::String getColumnGroup (int column) const override { return groups[(size_t) column]; }
    juce::String getColumnTitle (int column) const override { return "Column " + juce::String (column); }
    juce::Colour getColumnGroupColour (int) const override { return juce::Colours::steelblue; }
    // A cell has a hole unless it is a key in blanked; the mapped int is never read.
    bool hasHole (int row, int column) const override { return blanked.count ({ row, column }) == 0; }
    float getHoleValue (int row, int column) const override
    {
        const auto found = values.find ({ row, column });
        return found == values.end() ? 0.0f : found->second;
    }
    void setHoleValue (int row, int column, float value) override
    {
        ++sets;
        // Both extremes start at plus and minus 1e9, so the first write sets both.
        lowestSet = juce::jmin (lowestSet, value);
        highestSet = juce::jmax (highestSet, value);
        // Stores the value as given with no clamping, so any clamping seen in tests comes from the
        // editor.
        values[{ row, column }] = value;
    }
    float getHoleDefault (int row, int column) const override
    {
        const auto found = defaults.find ({ row, column });
        return found == defaults.end() ? 0.0f : found->second;
    }
    // The same -1..1 range for every cell.
    juce::Range<float> getHoleRange (int, int) const override { return { -1.0f, 1.0f }; }
    void beginHoleGesture (int, int) override { ++begins; }
    void endHoleGesture (int, int) override { ++ends; }
    bool isDimmed (int, int) const override { return false; }
    juce::String getNote (int, int) const override { return {}; }
    juce::String getBlankedReason (int, int) const override { return "not here"; }
    // key starts at 7; tests change it to see the poll pick it up.
    std::uint64_t getAppearanceKey() const override { return key; }

    std::vector<int> sections;
    std::vector<juce::String> groups;
    std::map<std::pair<int, int>, float> values, defaults;
    std::map<std::pair<int, int>, int> blanked;
    std::uint64_t key = 7;
    int begins = 0, ends = 0, sets = 0;
    float lowestSet = 1.0e9f, highestSet = -1.0e9f;
};

/** Mouse events as the framework delivers them to the editor. */
inline juce::MouseEvent mouse (juce::Component& target, juce::Point<float> at, juce::ModifierKeys mods = {},
                               int clicks = 1, juce::Point<float> downAt = {})
{
    const auto now = juce::Time::getCurrentTime();
    // The target is both the event component and the originator; mouseWasDragged is always false,
    // and downAt defaults to the origin, so drags must pass the press point themselves.
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, mods,
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             downAt, now, clicks, false);
}

// The left button with any extra modifier flags ORed in.
inline juce::ModifierKeys left (int extra = 0) { return juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | extra); }

/** The kit's notched wheel step and menu reader, under the rig's names. */
using uirig::readMenu;
// Forwards to the kit's notched wheel helper; a step's size does not depend on the delta, as the
// wheel cases show.
inline juce::MouseWheelDetails wheel (float deltaX, float deltaY) { return uirig::wheelDetails (deltaX, deltaY); }
} // namespace pinrig
