/*
 * Unit tests for ui::PinMatrix, driven by a GridModel shaped like the matrix's first page. They
 * check the layout arithmetic: cell size, 8 px gaps where a group or section changes, the grid and
 * status areas, and hit tests that find no cell in gaps and margins. They also cover an absent or
 * empty model, mouse, wheel and double-click gestures with their clamping and paired begin and end
 * calls, the context menu's items and what each does, value text and cell descriptions, and the
 * timer poll that caches values and lays the grid out again when the model's shape changes.
 */
#include "ui/panel/pinmatrix/PinMatrixRig.h"
#include "ui/UiRig.h"

namespace pin_matrix_test
{

using pinrig::GridModel;
using ui::PinMatrix;

namespace
{
// The sign character that formatted negative values use; expected texts are built from it.
const juce::String minus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));

// 22 rows in five sections and ten columns in three groups, as the matrix's
// first page has them.
GridModel firstPageShape()
{
    // Sections run 2, 2, 4, 3 and 11 rows, 22 in all; groups run 4 STRING, 5 EXCITER and 1 UNISON,
    // 10 in all.
    return GridModel ({ 0, 0, 1, 1, 2, 2, 2, 2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4 },
                      { "STRING", "STRING", "STRING", "STRING", "EXCITER", "EXCITER", "EXCITER", "EXCITER", "EXCITER",
                        "UNISON" });
}

juce::Point<float> centreOf (const PinMatrix& m, int row, int column)
{
    return { m.columnX[(size_t) column] + m.cellWidth * 0.5f, m.rowY[(size_t) row] + m.cellHeight * 0.5f };
}

struct Grid
{
    // The editor holds a pointer to the model member, so model must be declared first; labels and
    // hints are set before setSize so the first layout uses them.
    explicit Grid (GridModel shape = firstPageShape()) : model (std::move (shape)), matrix (&model)
    {
        matrix.labelWidth = 132.0f;
        matrix.hints = { "general", "page" };
        matrix.setSize (1248, 520);
    }

    GridModel model;
    PinMatrix matrix;
};
} // namespace

TEST (PinMatrixLayout, CellsGapsAndAreasFollowTheEditorSize)
{
    struct Case
    {
        const char* name;
        int width, height;
        float labelWidth;
        int hints;
        float cellWidth, cellHeight;
        juce::Rectangle<float> gridArea, statusArea;
    };
    // Grid width is a 12 px margin each side, plus the cells, plus two 8 px group gaps: 24 + 440 +
    // 16 = 480. Height is 24 + 22 * 14 + 4 * 8 = 364. The status area starts 10 px below the grid,
    // 68 + 364 + 10 = 442, and is 24 px tall plus 20 per hint. With no hints the rows get 520 - 68
    // - 24 - 32 - 10 - 24 = 362, and floor(362 / 22) = 16.
    const Case cases[] = {
        // floor(1042 / 10) limited to 44; floor(322 / 22) = 14.
        { "matrix page", 1248, 520, 132.0f, 2, 44.0f, 14.0f, { 132, 68, 480, 364 }, { 132, 442, 1116, 64 } },
        { "no hints", 1248, 520, 132.0f, 0, 44.0f, 16.0f, { 132, 68, 480, 408 }, { 132, 486, 1116, 24 } },
        // Too small: cells keep 12 x 14 and the grid runs past the editor.
        { "tiny", 200, 100, 104.0f, 0, 12.0f, 14.0f, { 104, 68, 160, 364 }, { 104, 442, 96, 24 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Grid grid;
        grid.matrix.labelWidth = c.labelWidth;
        grid.matrix.hints.clear();
        for (int i = 0; i < c.hints; ++i)
            grid.matrix.hints.add ("hint");
        grid.matrix.setSize (c.width, c.height);
        // Called directly because setSize to an unchanged size does not lay out again, and the
        // first two cases keep Grid's 1248 x 520 but change the hints.
        grid.matrix.resized();

        EXPECT_EQ (grid.matrix.cellWidth, c.cellWidth);
        EXPECT_EQ (grid.matrix.cellHeight, c.cellHeight);
        EXPECT_EQ (grid.matrix.gridArea, c.gridArea);
        EXPECT_EQ (grid.matrix.statusArea, c.statusArea);
        ASSERT_EQ (grid.matrix.columnX.size(), 10u);
        ASSERT_EQ (grid.matrix.rowY.size(), 22u);
        // The first column starts 12 px into the card after the labels, and the first row at 68 +
        // 12 = 80.
        EXPECT_EQ (grid.matrix.columnX[0], c.labelWidth + 12.0f);
        EXPECT_EQ (grid.matrix.rowY[0], 80.0f);
        // Group and section boundaries add 8 px.
        EXPECT_EQ (grid.matrix.columnX[4] - grid.matrix.columnX[3], c.cellWidth + 8.0f);
        // Columns 2 and 3 are both STRING, so no gap between them.
        EXPECT_EQ (grid.matrix.columnX[3] - grid.matrix.columnX[2], c.cellWidth);
        // Rows 1 and 2 cross from section 0 to section 1.
        EXPECT_EQ (grid.matrix.rowY[2] - grid.matrix.rowY[1], c.cellHeight + 8.0f);
    }
}

TEST (PinMatrixLayout, GroupsDifferingOnlyInCaseAreSeparateAndGapsFindNoCell)
{
    // "Env" and "ENV" count as different groups, so the gap falls after column 0 and not between
    // the two "ENV" columns.
    Grid grid (GridModel ({ 0, 0, 1 }, { "Env", "ENV", "ENV" }));
    auto& m = grid.matrix;
    EXPECT_EQ (m.columnX[1] - m.columnX[0], m.cellWidth + 8.0f);
    EXPECT_EQ (m.columnX[2] - m.columnX[1], m.cellWidth);

    const float x0 = m.columnX[0], y0 = m.rowY[0];
    struct Probe
    {
        const char* where;
        juce::Point<float> at;
        PinMatrix::Cell expected;
    };
    // A cell includes its top-left corner; gaps, card margins, the card's right edge, the label
    // column and the status line all give an empty Cell.
    const Probe probes[] = {
        { "first cell's corner", { x0, y0 }, { 0, 0 } },
        { "second column", { m.columnX[1] + 1.0f, y0 + 1.0f }, { 0, 1 } },
        { "last row", { x0 + 1.0f, m.rowY[2] + 1.0f }, { 2, 0 } },
        { "group gap", { m.columnX[1] - 4.0f, y0 + 1.0f }, {} },
        { "section gap", { x0 + 1.0f, m.rowY[2] - 4.0f }, {} },
        { "card margin left", { m.gridArea.getX() + 2.0f, y0 + 1.0f }, {} },
        { "card margin top", { x0 + 1.0f, m.gridArea.getY() + 2.0f }, {} },
        { "card's right edge", { m.gridArea.getRight(), y0 + 1.0f }, {} },
        { "label column", { 20.0f, y0 + 1.0f }, {} },
        { "status line", { x0 + 1.0f, m.statusArea.getY() + 4.0f }, {} },
    };
    for (const auto& probe : probes)
        EXPECT_EQ (m.cellAt (probe.at), probe.expected) << probe.where;
}

TEST (PinMatrixLayout, NoModelOrAnEmptyModelLeavesTheEditorBlankAndDeaf)
{
    uirig::ThemeScope scope;
    GridModel empty ({}, {});
    GridModel noColumns ({ 0, 0 }, {});
    // A null model, no rows and rows without columns must each paint nothing and ignore every
    // input.
    for (auto* model : { (GridModel*) nullptr, &empty, &noColumns })
    {
        PinMatrix m (model);
        m.setSize (600, 400);
        EXPECT_TRUE (m.columnX.empty());
        const auto image = uirig::render (m);
        EXPECT_EQ (uirig::countNear (image, juce::Colours::black, 255), 0) << "nothing painted";
        const auto at = juce::Point<float> (200.0f, 100.0f);
        m.mouseDown (pinrig::mouse (m, at, pinrig::left()));
        m.mouseUp (pinrig::mouse (m, at, pinrig::left()));
        m.mouseWheelMove (pinrig::mouse (m, at), pinrig::wheel (0.0f, 1.0f));
        m.timerCallback();
        EXPECT_TRUE (m.getTooltip().isEmpty());
        if (model != nullptr)
        {
            // No gesture began and no value was written.
            EXPECT_EQ (model->begins + model->sets, 0);
        }
    }
}

TEST (PinMatrixInteraction, MouseAndWheelGesturesSetTheHole)
{
    enum class Action { click, dragUp80, dragDown16, dragFarOut, wheelUp, wheelDown, wheelSideways, altClick, doubleClick,
                        rightClickBlanked, clickBlanked };
    struct Case
    {
        const char* name;
        float start;
        Action action;
        int modifiers;
        float expected;
        int gestures; // begin/end pairs the model hears
    };
    const int shift = juce::ModifierKeys::shiftModifier, alt = juce::ModifierKeys::altModifier;
    // Rates follow from the cases: 16 px down moves -0.3 to -0.4, so 80 px up adds 0.5, taking an
    // inserted 0.5 to 1.0, while with shift the same 80 px adds only 0.1. A wheel notch steps
    // 0.05, 0.5 to 0.45, and clamps at 1.0.
    const Case cases[] = {
        { "click inserts", 0.0f, Action::click, 0, 0.5f, 1 },
        { "insert and drag up 80 px", 0.0f, Action::dragUp80, 0, 1.0f, 1 },
        { "fine drag up 80 px", 0.0f, Action::dragUp80, shift, 0.6f, 1 },
        { "click leaves a pin as it is", -0.3f, Action::click, 0, -0.3f, 1 },
        { "drag down 16 px", -0.3f, Action::dragDown16, 0, -0.4f, 1 },
        { "drag past the card keeps going", 0.0f, Action::dragFarOut, 0, -1.0f, 1 },
        { "wheel clamps", 0.97f, Action::wheelUp, 0, 1.0f, 1 },
        { "fine wheel rounds", 0.333f, Action::wheelUp, shift, 0.34f, 1 },
        { "wheel down", 0.5f, Action::wheelDown, 0, 0.45f, 1 },
        { "sideways wheel", 0.5f, Action::wheelSideways, 0, 0.45f, 1 },
        { "alt-click gives the default", 0.25f, Action::altClick, alt, 1.0f, 1 },
        { "double-click gives the default", 0.5f, Action::doubleClick, 0, 1.0f, 1 },
        { "right-click on a blanked cell", 0.0f, Action::rightClickBlanked, 0, 0.0f, 0 },
        { "click on a blanked cell", 0.0f, Action::clickBlanked, 0, 0.0f, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Grid grid;
        auto& m = grid.matrix;
        grid.model.values[{ 0, 1 }] = c.start;
        grid.model.defaults[{ 0, 1 }] = 1.0f;
        grid.model.blanked[{ 1, 1 }] = 1;
        const auto at = centreOf (m, 0, 1);
        const auto mods = pinrig::left (c.modifiers);
        float end = 0.0f;

        switch (c.action)
        {
            case Action::click:
                m.mouseDown (pinrig::mouse (m, at, mods));
                m.mouseUp (pinrig::mouse (m, at, mods));
                break;
            case Action::dragUp80:
            case Action::dragDown16:
            case Action::dragFarOut:
            {
                // The far case moves 900 px down, well past the card, and still only reaches -1.
                const float dy = c.action == Action::dragUp80 ? -80.0f : c.action == Action::dragDown16 ? 16.0f : 900.0f;
                m.mouseDown (pinrig::mouse (m, at, mods));
                for (int step = 1; step <= 4; ++step)
                    m.mouseDrag (pinrig::mouse (m, at.translated (0.0f, dy * (float) step / 4.0f), mods, 1, at));
                EXPECT_TRUE (m.getTooltip().isEmpty()) << "no tooltip while a pin is held";
                m.mouseUp (pinrig::mouse (m, at.translated (0.0f, dy), mods, 1, at));
                break;
            }
            case Action::wheelUp:   m.mouseWheelMove (pinrig::mouse (m, at, mods), pinrig::wheel (0.0f, 0.2f)); break;
            case Action::wheelDown: m.mouseWheelMove (pinrig::mouse (m, at, mods), pinrig::wheel (0.0f, -0.2f)); break;
            case Action::wheelSideways:
                // A larger horizontal delta counts, negated.
                m.mouseWheelMove (pinrig::mouse (m, at, mods), pinrig::wheel (0.3f, 0.1f));
                break;
            case Action::altClick: m.mouseDown (pinrig::mouse (m, at, mods)); break;
            case Action::doubleClick: m.mouseDoubleClick (pinrig::mouse (m, at, mods, 2)); break;
            case Action::rightClickBlanked:
                // The blanked cell is (1,1); neither a right-click nor a click there writes or
                // starts a gesture.
                m.mouseDown (pinrig::mouse (m, centreOf (m, 1, 1), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
                break;
            case Action::clickBlanked:
                m.mouseDown (pinrig::mouse (m, centreOf (m, 1, 1), mods));
                m.mouseUp (pinrig::mouse (m, centreOf (m, 1, 1), mods));
                break;
        }

        // The blanked cases read the blanked cell, since nothing should have been written to (0,1)
        // either.
        end = (c.action == Action::rightClickBlanked || c.action == Action::clickBlanked) ? grid.model.getHoleValue (1, 1)
                                                                                            : grid.model.getHoleValue (0, 1);
        EXPECT_NEAR (end, c.expected, 1.0e-5f);
        EXPECT_EQ (grid.model.begins, c.gestures);
        EXPECT_EQ (grid.model.ends, c.gestures);
        // Every value written stayed within -1..1, so clamping happens before setHoleValue and not
        // only in the final value.
        if (grid.model.sets > 0)
        {
            EXPECT_GE (grid.model.lowestSet, -1.0f);
            EXPECT_LE (grid.model.highestSet, 1.0f);
        }
        // No press stays open after any action, including the alt-click that gets no mouseUp.
        EXPECT_FALSE (m.pressed.isComplete());
    }
}

TEST (PinMatrixInteraction, MenuOffersWhatTheHoleAllowsAndActsOnIt)
{
    Grid grid;
    auto& model = grid.model;
    model.values[{ 0, 0 }] = 0.5f;
    model.values[{ 0, 2 }] = 0.5f;
    model.defaults[{ 0, 2 }] = 1.0f;
    model.blanked[{ 1, 0 }] = 1;
    auto& m = grid.matrix;

    const juce::String arrow (juce::CharPointer_UTF8 ("  \xe2\x86\x92  "));
    const auto depthTexts = juce::StringArray { "Depth +1.00", "Depth +0.75", "Depth +0.50", "Depth +0.25",
                                                "Depth " + minus + "0.25", "Depth " + minus + "0.50",
                                                "Depth " + minus + "0.75", "Depth " + minus + "1.00" };

    // Eight depth items with ids 10 to 17, from +1 down to -1 in 0.25 steps; only the item equal
    // to the current value is ticked, and -1 means none.
    auto expectDepths = [&] (const std::vector<uirig::MenuEntry>& lines, size_t first, int tickedIndex)
    {
        ASSERT_EQ (lines.size(), first + 8);
        for (int i = 0; i < 8; ++i)
        {
            const auto& line = lines[first + (size_t) i];
            EXPECT_EQ (line.id, 10 + i);
            EXPECT_EQ (line.text, depthTexts[i]);
            EXPECT_TRUE (line.enabled);
            EXPECT_EQ (line.ticked, i == tickedIndex) << line.text;
        }
    };

    {
        SCOPED_TRACE ("pinned");
        // Header, then Invert (id 1), then Remove pin; index 3 is a separator when the default is
        // 0, otherwise Reset (id 3), which pushes the depths from index 4 to 5.
        const auto lines = pinrig::readMenu (m.buildMenu ({ 0, 0 }));
        ASSERT_GE (lines.size(), 4u);
        EXPECT_TRUE (lines[0].header);
        EXPECT_EQ (lines[0].text, "Row 0" + arrow + "Column 0");
        EXPECT_EQ (lines[1].id, 1);
        EXPECT_EQ (lines[1].text, "Invert (" + minus + "0.50)");
        EXPECT_TRUE (lines[1].enabled);
        EXPECT_EQ (lines[2].text, "Remove pin");
        EXPECT_TRUE (lines[2].enabled);
        EXPECT_TRUE (lines[3].separator) << "no reset item when the default is 0";
        expectDepths (lines, 4, 2);
    }
    {
        SCOPED_TRACE ("empty");
        const auto lines = pinrig::readMenu (m.buildMenu ({ 0, 1 }));
        ASSERT_GE (lines.size(), 4u);
        EXPECT_EQ (lines[1].text, "Invert (0.00)");
        // With no pin, Invert shows 0.00 and both it and Remove are disabled.
        EXPECT_FALSE (lines[1].enabled);
        EXPECT_FALSE (lines[2].enabled);
        expectDepths (lines, 4, -1);
    }
    {
        SCOPED_TRACE ("default not 0");
        const auto lines = pinrig::readMenu (m.buildMenu ({ 0, 2 }));
        ASSERT_GE (lines.size(), 5u);
        EXPECT_EQ (lines[3].id, 3);
        EXPECT_EQ (lines[3].text, "Reset to default (+1.00)");
        EXPECT_TRUE (lines[3].enabled);
        expectDepths (lines, 5, 2);
    }
    {
        SCOPED_TRACE ("blanked");
        // A blanked cell builds an empty menu, and right-clicking it starts no gesture.
        EXPECT_TRUE (pinrig::readMenu (m.buildMenu ({ 1, 0 })).empty());
        m.mouseDown (pinrig::mouse (m, centreOf (m, 1, 0), juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier)));
        EXPECT_EQ (model.begins, 0);
    }

    struct Pick
    {
        int item;
        float expected;
    };
    // 1 inverts 0.5 to -0.5, 2 removes, 3 resets to the default 1, 13 is the fourth depth, +0.25,
    // 17 is -1, and 0 (dismissed) or an unknown 99 leave 0.5.
    const Pick picks[] = { { 1, -0.5f }, { 2, 0.0f }, { 3, 1.0f }, { 13, 0.25f }, { 17, -1.0f }, { 0, 0.5f }, { 99, 0.5f } };
    for (const auto& pick : picks)
    {
        model.values[{ 0, 2 }] = 0.5f;
        model.begins = model.ends = 0;
        m.applyMenuResult ({ 0, 2 }, pick.item, 0.5f, 1.0f);
        EXPECT_FLOAT_EQ (model.getHoleValue (0, 2), pick.expected) << pick.item;
        // Begin and end stay paired whether or not a value changed.
        EXPECT_EQ (model.begins, model.ends);
    }
}

TEST (PinMatrixText, ValuesAndDescriptionsReadAsTheStatusLineShowsThem)
{
    struct Case
    {
        float value;
        juce::String text;
    };
    // Two decimals; -0.0 prints like 0, and positive values get a plus sign.
    const Case cases[] = { { 0.0f, "0.00" }, { -0.0f, "0.00" }, { 1.0f, "+1.00" }, { 0.5f, "+0.50" },
                           { -0.25f, minus + "0.25" }, { 0.333f, "+0.33" } };
    for (const auto& c : cases)
        EXPECT_EQ (PinMatrix::formatValue (c.value), c.text) << c.value;

    Grid grid;
    grid.model.blanked[{ 1, 0 }] = 1;
    const juce::String arrow (juce::CharPointer_UTF8 ("  \xe2\x86\x92  "));
    EXPECT_EQ (grid.matrix.describe ({ 0, 3 }), "Row 0" + arrow + "Column 3");
    // A blanked cell adds ": " and the model's reason; a negative row or column gives empty text.
    EXPECT_EQ (grid.matrix.describe ({ 1, 0 }), "Row 1" + arrow + "Column 0: not here");
    EXPECT_TRUE (grid.matrix.describe ({ -1, 0 }).isEmpty());
    EXPECT_TRUE (grid.matrix.describe ({ 0, -1 }).isEmpty());
}

TEST (PinMatrixPoll, CachesHoleValuesAndReadsBlankedCellsAsZero)
{
    Grid grid;
    auto& m = grid.matrix;
    grid.model.values[{ 2, 3 }] = 0.5f;
    grid.model.values[{ 1, 1 }] = 0.7f;
    grid.model.blanked[{ 1, 1 }] = 1;
    m.timerCallback();
    const auto columns = (size_t) grid.model.getNumColumns();
    // The cache is indexed row * columns + column.
    EXPECT_EQ (m.lastValues[2 * columns + 3], 0.5f);
    // The blanked cell reads 0 even though the model stores 0.7 for it.
    EXPECT_EQ (m.lastValues[1 * columns + 1], 0.0f);

    grid.model.key = 99;
    m.timerCallback();
    // The poll copies the model's key, so a change of appearance is seen.
    EXPECT_EQ (m.lastAppearanceKey, 99u);
}

TEST (PinMatrixPoll, AModelThatChangedShapeIsLaidOutAgainBeforeItsCellsAreRead)
{
    Grid grid;
    auto& m = grid.matrix;
    m.mouseMove (pinrig::mouse (m, centreOf (m, 21, 9)));
    // Hover on the last cell of the old shape.
    ASSERT_EQ (m.hovered, (PinMatrix::Cell { 21, 9 }));
    // This press on (3,0) still fits the new 5 x 2 shape, yet it is dropped too: any change of
    // shape clears it and closes its gesture.
    m.mouseDown (pinrig::mouse (m, centreOf (m, 3, 0), pinrig::left()));
    ASSERT_TRUE (m.pressed.isComplete());

    // Fewer rows and columns, as a page switch from outside makes them.
    grid.model.sections.resize (5);
    grid.model.groups = { "ONE", "TWO" };
    m.timerCallback();
    EXPECT_EQ (m.columnX.size(), 2u);
    EXPECT_EQ (m.rowY.size(), 5u);
    // 5 rows * 2 columns.
    EXPECT_EQ (m.lastValues.size(), 10u);
    EXPECT_FALSE (m.hovered.isComplete());
    EXPECT_FALSE (m.pressed.isComplete());
    EXPECT_EQ (grid.model.begins, grid.model.ends) << "the open drag was closed";

    // More again: the poll grows its cache rather than reading past it.
    grid.model.sections.assign (30, 0);
    grid.model.groups.assign (40, "ALL");
    m.timerCallback();
    // 30 * 40; the cache grows with the shape.
    EXPECT_EQ (m.lastValues.size(), 1200u);
    const auto at = centreOf (m, 29, 39);
    // A drag and release at the new far corner with no press first must leave begins and ends
    // equal.
    m.mouseDrag (pinrig::mouse (m, at, pinrig::left()));
    m.mouseUp (pinrig::mouse (m, at, pinrig::left()));
    EXPECT_EQ (grid.model.begins, grid.model.ends);
}

} // namespace pin_matrix_test
