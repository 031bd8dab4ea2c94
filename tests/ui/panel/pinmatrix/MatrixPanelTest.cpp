/*
 * Tests MatrixPanel and its Model over the real matrix layout through matrixrig::Matrix. They fix
 * the header and grid geometry, and how the Model reads and writes pins for the shown page and
 * set: blocked cells, clamping, notes that show both sets, and defaults. They also cover palette
 * colours, the bits of the appearance key, clamping of a saved page, and the tab, set and copy
 * buttons. The last tests change the page and set outside the panel, including from another
 * thread, then run timerCallback and check that the grid rebuilds its columns and value cache and
 * drops hover and press before it reads cells.
 */
#include "ui/panel/pinmatrix/MatrixPanelRig.h"

#include <limits>
#include <thread>

namespace matrix_panel_test
{

using ui::MatrixPanel;
using ui::PinMatrix;

namespace
{
// Separator between the A and B parts of a cell note, as getNote joins them.
const juce::String middleDot (juce::CharPointer_UTF8 (" \xc2\xb7 "));

// Uses the grid's laid-out coordinates, so a point lands inside the hole whatever gaps lie before
// it.
juce::Point<float> centreOf (const PinMatrix& m, PinMatrix::Cell cell)
{
    return { m.columnX[(size_t) cell.column] + m.cellWidth * 0.5f, m.rowY[(size_t) cell.row] + m.cellHeight * 0.5f };
}
} // namespace

TEST (MatrixPanel, HeaderAndGridSitAtThePanelsPageWidth)
{
    uirig::ThemeScope scope;
    matrixrig::Matrix rig;
    auto panel = rig.makePanel (1248, 570);

    // Tabs are 122 px wide and start every 128 px from 84, which leaves 6 px between them.
    const int tabX[] = { 84, 212, 340, 468 };
    const juce::StringArray names { "STRING & EXCITER", "FILTERS & AMP", "MODULATORS", "FX & PERFORM" };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (panel->pageTabs[(size_t) i].getBounds(), juce::Rectangle<int> (tabX[i], 12, 122, 26));
        EXPECT_EQ (panel->pageTabs[(size_t) i].getButtonText(), names[i]);
    }
    EXPECT_EQ (panel->setA.getBounds(), juce::Rectangle<int> (894, 12, 34, 26));
    EXPECT_EQ (panel->setB.getBounds(), juce::Rectangle<int> (932, 12, 34, 26));
    EXPECT_EQ (panel->copyAToB.getBounds(), juce::Rectangle<int> (1036, 12, 64, 26));
    EXPECT_EQ (panel->copyBToA.getBounds(), juce::Rectangle<int> (1104, 12, 64, 26));
    // 1184 + 64 = 1248, so the knob sits at the right edge and spans the full 50 px header.
    EXPECT_EQ (panel->morphKnob.getBounds(), juce::Rectangle<int> (1184, 0, 64, 50));
    // The grid takes everything below the header: 570 - 50 = 520.
    EXPECT_EQ (panel->matrix.getBounds(), juce::Rectangle<int> (0, 50, 1248, 520));

    // The first page with its two hints: 44 x 14 cells.
    EXPECT_EQ (panel->matrix.hints.size(), 2);
    // Same 44 x 14 as the PinMatrixTest "matrix page" case, because the grid gets the same 1248 x
    // 520 size, 132 px labels and two hints.
    EXPECT_EQ (panel->matrix.cellWidth, 44.0f);
    EXPECT_EQ (panel->matrix.cellHeight, 14.0f);
    EXPECT_EQ (panel->matrix.labelWidth, 132.0f);
    // Page 0 has ten destination columns.
    EXPECT_EQ (panel->matrix.columnX.size(), 10u);
    EXPECT_TRUE (panel->pageTabs[0].getToggleState());
    EXPECT_TRUE (panel->setA.getToggleState());
}

TEST (MatrixPanel, ModelReadsAndWritesThePinsOfTheShownPageAndSet)
{
    matrixrig::Matrix rig;
    // The model alone, with no panel; show picks the page and set before any cell is read.
    MatrixPanel::Model model (rig.pins, rig.view());
    int changes = 0;
    model.onChange = [&] { ++changes; };

    int page = 0;
    // env1 into rvmix is blocked: hasHole is false, yet setHoleValue still counts as a write,
    // storing 0 and raising the pin version by exactly one.
    const auto blocked = matrixrig::cellOf (*rig.layout, "env1", "rvmix", page);
    model.show (page, false);
    EXPECT_EQ (model.getNumRows(), 22);
    // The column count comes from page 3's list, the page that cellOf reported for rvmix.
    EXPECT_EQ (model.getNumColumns(), (int) rig.layout->pageColumns[3].size());
    EXPECT_FALSE (model.hasHole (blocked.row, blocked.column));
    EXPECT_TRUE (model.getBlankedReason (blocked.row, blocked.column).startsWith ("the effects are shared"));
    const auto before = rig.pins.getVersion();
    model.setHoleValue (blocked.row, blocked.column, 0.7f);
    EXPECT_EQ (rig.pins.getPin (false, blocked.row, rig.layout->findDestination ("rvmix")), 0.0f) << "a blocked cell stores 0";
    EXPECT_EQ (rig.pins.getVersion(), before + 1);

    const auto wheel = matrixrig::cellOf (*rig.layout, "wheel", "rvmix", page);
    model.setHoleValue (wheel.row, wheel.column, 1.5f);
    // 1.5 is held to the top of the -1..1 range.
    EXPECT_EQ (model.getHoleValue (wheel.row, wheel.column), 1.0f) << "clamped";
    model.beginHoleGesture (wheel.row, wheel.column);
    model.endHoleGesture (wheel.row, wheel.column);
    // Only one change across both writes and the gesture pair, so the writes themselves did not
    // fire onChange.
    EXPECT_EQ (changes, 1) << "a finished gesture reports one change";

    // Notes show both sets, whichever is edited.
    const auto env = matrixrig::cellOf (*rig.layout, "env1", "decay", page);
    model.show (page, false);
    const int decay = rig.layout->findDestination ("decay");
    EXPECT_TRUE (model.getNote (env.row, env.column).isEmpty());
    // Writes set B while set A is edited; the note lists A first, shows zero without a sign and
    // gives B a plus sign.
    rig.pins.setPin (true, env.row, decay, 0.5f);
    EXPECT_EQ (model.getNote (env.row, env.column), "A 0.00" + middleDot + "B +0.50");
    rig.pins.setPin (false, env.row, decay, -0.25f);
    EXPECT_EQ (model.getNote (env.row, env.column), "A -0.25" + middleDot + "B +0.50");
    EXPECT_EQ (model.getHoleValue (env.row, env.column), -0.25f);
    model.show (page, true);
    // After switching to set B, the same cell reads B's value.
    EXPECT_EQ (model.getHoleValue (env.row, env.column), 0.5f);

    const auto velocity = matrixrig::cellOf (*rig.layout, "vel", "exclevel", page);
    // Velocity into Exciter Level defaults to 1; other cells default to 0.
    EXPECT_EQ (model.getHoleDefault (velocity.row, velocity.column), 1.0f);
    EXPECT_EQ (model.getHoleDefault (env.row, env.column), 0.0f);
    EXPECT_EQ (model.getHoleRange (0, 0), juce::Range<float> (-1.0f, 1.0f));
    // 0.5 is the value a plain click inserts, as PinMatrixTest's "click inserts" case relies on.
    EXPECT_EQ (model.getInsertValue (0, 0), 0.5f);
    EXPECT_EQ (model.getSwitch (0, 0), 0);
}

TEST (MatrixPanel, RowAndGroupColoursComeFromThePalette)
{
    // Both themes must give the palette's own colours, so the colours are looked up per theme, not
    // stored once.
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Panel })
    {
        uirig::ThemeScope scope (theme);
        matrixrig::Matrix rig;
        MatrixPanel::Model model (rig.pins, rig.view());
        const auto& p = ui::palette();
        EXPECT_EQ (model.getRowColour (rig.layout->findSource ("string")), p.orange);
        EXPECT_EQ (model.getRowColour (rig.layout->findSource ("ext")), p.blue);
        EXPECT_EQ (model.getRowColour (rig.layout->findSource ("env3")), p.violet);
        EXPECT_EQ (model.getRowColour (rig.layout->findSource ("fol2")), p.cyan);
        EXPECT_EQ (model.getRowColour (rig.layout->findSource ("macro1")), p.rose);
        // The group colour of the first column on pages 0 to 3 in turn.
        const juce::Colour groups[] = { p.orange, p.blue, p.violet, p.green };
        for (int page = 0; page < 4; ++page)
        {
            model.show (page, false);
            EXPECT_EQ (model.getColumnGroupColour (0), groups[page]);
        }
    }
}

TEST (MatrixPanel, AppearanceKeyFollowsPageSetThemeAndDimmingWithoutOverflow)
{
    uirig::ThemeScope scope (ui::ThemeName::Night);
    matrixrig::Matrix rig;
    std::int64_t dimming = 5;
    rig.layout->dimmingKey = [&] { return dimming; };
    MatrixPanel::Model model (rig.pins, rig.view());

    // Night adds 2 and dimming is scaled by 16: 5 * 16 + 2 = 82 on page 0 in set A.
    EXPECT_EQ (model.getAppearanceKey(), 5u * 16u + 2u);
    model.show (2, true);
    // Page 2 together with set B adds 9 on top of Night's 2.
    EXPECT_EQ (model.getAppearanceKey(), 5u * 16u + 8u + 2u + 1u);
    ui::setTheme (ui::ThemeName::Panel);
    // The Panel theme drops the 2, so a theme change alone changes the key.
    EXPECT_EQ (model.getAppearanceKey(), 5u * 16u + 8u + 1u);
    dimming = 6;
    EXPECT_EQ (model.getAppearanceKey(), 6u * 16u + 8u + 1u);

    // A key using every bit wraps in unsigned arithmetic (the sanitizer run
    // would catch a signed overflow here).
    dimming = std::numeric_limits<std::int64_t>::max();
    // INT64_MAX * 16 overflows 64 bits; the unsigned product wraps modulo 2^64 and must equal the
    // key.
    EXPECT_EQ (model.getAppearanceKey(), (std::uint64_t) dimming * 16u + 8u + 1u);
    dimming = -1;
    // -1 becomes all ones as unsigned, and times 16 wraps the same way.
    EXPECT_EQ (model.getAppearanceKey(), std::numeric_limits<std::uint64_t>::max() * 16u + 8u + 1u);
}

TEST (MatrixPanel, SavedPageIsClampedToThePagesTheLayoutHas)
{
    struct Case
    {
        int pages, saved, shown;
    };
    // Each case lists pages, saved and shown: 7 of 4 gives 3, -1 gives 0, 3 of 2 gives 1, and
    // values in range stay as they are.
    const Case cases[] = { { 4, 7, 3 }, { 4, -1, 0 }, { 4, 2, 2 }, { 2, 3, 1 }, { 2, 1, 1 } };
    for (const auto& c : cases)
    {
        uirig::ThemeScope scope;
        matrixrig::Matrix rig;
        // Removes page names from the end; the panel clamps to the number of page names.
        while (rig.layout->pageNames.size() > c.pages)
            rig.layout->pageNames.remove (rig.layout->pageNames.size() - 1);
        rig.page = c.saved;
        auto panel = rig.makePanel();
        EXPECT_EQ (panel->getModel().shownPage(), c.shown) << c.pages << " pages, saved " << c.saved;
        // The clamped page is written back into the atomic, not only shown.
        EXPECT_EQ (rig.page.load(), c.shown) << "stored back";
        EXPECT_TRUE (panel->pageTabs[(size_t) c.shown].getToggleState());
        if (c.pages < 4)
        {
            // Tabs past the layout's pages carry no text.
            EXPECT_TRUE (panel->pageTabs[3].getButtonText().isEmpty());
        }
    }
}

TEST (MatrixPanel, TabsSetsAndCopiesActOnTheViewAndThePins)
{
    uirig::ThemeScope scope;
    matrixrig::Matrix rig;
    auto panel = rig.makePanel();
    int changes = 0;
    panel->onChange = [&] { ++changes; };
    auto& m = panel->matrix;

    panel->pageTabs[2].triggerClick();
    // triggerClick delivers its click through the message queue, so the loop runs for 20 ms to
    // deliver it.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rig.page.load(), 2);
    EXPECT_EQ (m.columnX.size(), rig.layout->pageColumns[2].size());
    // The value cache is resized to 22 rows times page 2's column count.
    EXPECT_EQ (m.lastValues.size(), 22u * rig.layout->pageColumns[2].size());
    // The second hint follows the shown page.
    EXPECT_EQ (m.hints[1], MatrixPanel::defaultPageHints()[2]);

    // The tab already shown runs the switch again: hover and cache reset.
    m.mouseMove (pinrig::mouse (m, centreOf (m, { 3, 3 })));
    ASSERT_TRUE (m.hovered.isComplete());
    const auto version = rig.pins.getVersion();
    // Switching to the page already shown still resets hover, and it leaves the pins alone.
    panel->switchToPage (2);
    EXPECT_FALSE (m.hovered.isComplete());
    EXPECT_EQ (rig.pins.getVersion(), version) << "pins untouched";

    panel->setB.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_TRUE (rig.editB.load());
    EXPECT_TRUE (panel->getModel().editsB());

    // Alt-click on Velocity into Exciter Level gives its default, in set B.
    int page = 0;
    const auto velocity = matrixrig::cellOf (*rig.layout, "vel", "exclevel", page);
    panel->switchToPage (page);
    rig.pins.setPin (true, velocity.row, rig.layout->findDestination ("exclevel"), 0.3f);
    // Set B was chosen above, so the alt-click writes the default 1.0 over B's 0.3 and fires
    // onChange once.
    m.mouseDown (pinrig::mouse (m, centreOf (m, velocity), pinrig::left (juce::ModifierKeys::altModifier)));
    EXPECT_EQ (rig.pins.getPin (true, velocity.row, rig.layout->findDestination ("exclevel")), 1.0f);
    EXPECT_EQ (changes, 1);

    // Identical sets still count as a change.
    rig.pins.copySet (false);
    const auto beforeCopy = rig.pins.getVersion();
    panel->copyAToB.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    // The copy raises the version by one even though nothing differs.
    EXPECT_EQ (rig.pins.getVersion(), beforeCopy + 1);
    EXPECT_EQ (changes, 2);
    const int decay = rig.layout->findDestination ("decay");
    // A value only set B holds, so the B to A copy is visible in set A.
    rig.pins.setPin (true, 5, decay, -0.75f);
    panel->copyBToA.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (rig.pins.getPin (false, 5, decay), -0.75f);
    EXPECT_EQ (changes, 3);
}

TEST (MatrixPanel, ARestoreThatChangesThePageIsLaidOutBeforeTheGridPolls)
{
    uirig::ThemeScope scope;
    matrixrig::Matrix rig;
    rig.page = 2; // 38 columns
    auto panel = rig.makePanel();
    auto& m = panel->matrix;
    // Index of the last column on page 2.
    const int last = (int) m.columnX.size() - 1;
    ASSERT_EQ (last, 37);
    // A global row, whose follower-time holes exist.
    const int wheel = rig.layout->findSource ("wheel");
    // Hover and press the last column of a global row, a column that page 0 lacks.
    m.mouseMove (pinrig::mouse (m, centreOf (m, { wheel, last })));
    m.mouseDown (pinrig::mouse (m, centreOf (m, { wheel, last }), pinrig::left()));
    ASSERT_TRUE (m.pressed.isComplete());

    // What a host's restore does from its own thread: pins and view state.
    qv::matrix::PinState saved (*rig.layout);
    saved.setPin (false, rig.layout->findSource ("wheel"), rig.layout->findDestination ("pitch"), 0.5f);
    // The restore replaces every pin from a ValueTree, as a host state load would.
    rig.pins.fromValueTree (saved.toValueTree());
    rig.page = 0; // 10 columns
    rig.editB = true;

    // One poll must notice the new page and set, lay out 10 columns, size the cache to 22 * 10 =
    // 220, and drop hover and press, which still point at column 37.
    m.timerCallback();
    EXPECT_EQ (panel->getModel().shownPage(), 0);
    EXPECT_TRUE (panel->pageTabs[0].getToggleState());
    EXPECT_TRUE (panel->setB.getToggleState());
    EXPECT_EQ (m.columnX.size(), 10u);
    EXPECT_EQ (m.lastValues.size(), 220u);
    EXPECT_FALSE (m.hovered.isComplete());
    EXPECT_FALSE (m.pressed.isComplete());
    EXPECT_EQ (m.hints[1], MatrixPanel::defaultPageHints()[0]);

    // The rest of the old drag lands nowhere; painting and polling are sound.
    m.mouseDrag (pinrig::mouse (m, centreOf (m, { 21, 9 }).translated (0.0f, -50.0f), pinrig::left()));
    m.mouseUp (pinrig::mouse (m, centreOf (m, { 21, 9 }), pinrig::left()));
    m.timerCallback();
    // Painting after the stale drag must stay within the new 10-column layout.
    uirig::render (*panel);

    // And back to the widest page, with a saved page out of range.
    rig.page = 9;
    // 9 is clamped to the last page, 3, written back, and the cache grows to page 3's width.
    m.timerCallback();
    EXPECT_EQ (panel->getModel().shownPage(), 3);
    EXPECT_EQ (rig.page.load(), 3);
    EXPECT_EQ (m.lastValues.size(), 22u * rig.layout->pageColumns[3].size());
    uirig::render (*panel);
}

TEST (MatrixPanel, GridPollsConcurrentlyWithRestoresChangingThePage)
{
    uirig::ThemeScope scope;
    matrixrig::Matrix rig;
    auto panel = rig.makePanel();
    auto& m = panel->matrix;

    std::atomic<bool> stop { false };
    std::thread restorer ([&]
    {
        for (int i = 0; ! stop.load(); ++i)
        {
            // (i * 7) % 6 equals i % 6, because 7 leaves 1 mod 6; it cycles -1..4, so both a page
            // below 0 and pages above 3 occur.
            rig.page.store ((i * 7) % 6 - 1);
            rig.editB.store ((i & 1) != 0);
            // Bit 1 of i picks the set, and row and destination walk every index, so pins change
            // under the poll too.
            rig.pins.setPin ((i & 2) != 0, i % 22, i % rig.layout->numDestinations(), 0.25f);
            std::this_thread::yield();
        }
    });
    for (int poll = 0; poll < 300; ++poll)
    {
        m.mouseMove (pinrig::mouse (m, { 600.0f, 200.0f }));
        m.timerCallback();
        // After every poll the cache must match rows times columns, whatever the other thread
        // changed in between.
        ASSERT_EQ (m.lastValues.size(), m.rowY.size() * m.columnX.size());
    }
    stop = true;
    restorer.join();
}

TEST (MatrixPanel, DestroyingThePageDetachesTheEditorFirst)
{
    uirig::ThemeScope scope;
    matrixrig::Matrix rig;
    auto panel = rig.makePanel();
    auto& m = panel->matrix;
    // Leaves a hovered cell on the editor, so it holds model state when the panel goes.
    m.mouseMove (pinrig::mouse (m, { 200.0f, 120.0f }));
    panel.reset(); // the model goes after the editor let it go; the sanitizer run watches
    SUCCEED();
}

} // namespace matrix_panel_test
