// The preset browser on a source of its own: the rows it builds, search,
// collapsing, loading and closing, seen only through its Source.

#include "ui/EditorKit.h"
#include "ui/panel/presets/PresetBrowser.h"

namespace ui
{
void PrintTo (const PresetBrowser::Row& r, std::ostream* os)
{
    if (r.isHeader)
        *os << "header " << r.key << " " << r.label << " " << r.count << (r.collapsed ? " shut" : " open");
    else
        *os << "preset " << r.index;
}
} // namespace ui

namespace preset_browser_test
{

namespace
{
using Browser = ui::PresetBrowser;
using Row = Browser::Row;

const std::vector<Browser::Category> categories { { "init", "Init" }, { "strings", "Strings" }, { "plucks", "Plucks" },
                                                  { "pads", "Pads" } };

Row header (const juce::String& key, const juce::String& label, int count, bool collapsed = false)
{
    return { true, -1, key, label, count, collapsed };
}
Row preset (int index) { return { false, index, {}, {}, 0, false }; }

/** A preset list held in vectors, standing in for the preset manager. */
struct FakePresets
{
    struct Entry
    {
        juce::String name, category;
        bool factory;
    };
    std::vector<Entry> entries;
    int current = -1;
    std::vector<int> loads;
    int saves = 0, rescans = 0;

    Browser::Source source()
    {
        Browser::Source s;
        s.count = [this] { return (int) entries.size(); };
        s.name = [this] (int i) { return i >= 0 && i < (int) entries.size() ? entries[(size_t) i].name : juce::String(); };
        s.isFactory = [this] (int i) { return i >= 0 && i < (int) entries.size() && entries[(size_t) i].factory; };
        s.current = [this] { return current; };
        s.load = [this] (int i) {
            loads.push_back (i);
            current = i;
        };
        s.save = [this] { ++saves; };
        s.rescan = [this] { ++rescans; };
        s.category = [this] (int i) { return entries[(size_t) i].category; };
        s.categories = [] { return categories; };
        return s;
    }
};

FakePresets instrumentLike()
{
    FakePresets f;
    f.entries = { { "Init", "init", true },        { "Nylon", "strings", true },  { "Koto", "strings", true },
                  { "Mbira", "plucks", true },     { "Glass Pad", "pads", true }, { "Warm Pad", "pads", true },
                  { "My Pluck", "plucks", false }, { "Stray", "", false },        { "Odd", "bells", false } };
    return f;
}

struct OpenBrowser
{
    explicit OpenBrowser (FakePresets& f) : browser (f.source())
    {
        browser.setBounds (0, 0, 1280, 940);
        browser.setCard ({ 386, 52, 660, 440 });
        browser.open();
    }
    uirig::ThemeScope theme;
    Browser browser;
};

std::vector<Row> rowsOf (Browser::List& list) { return list.getRows(); }
} // namespace

TEST (PresetBrowserRows, GroupsFollowTheCategoriesWithInitPlainAndStrayKeysUnderOther)
{
    const auto f = instrumentLike();
    auto category = [&] (int i) { return f.entries[(size_t) i].category; };
    struct Case
    {
        const char* what;
        std::vector<int> indices;
        std::set<juce::String> collapsed;
        bool forceOpen;
        std::vector<Row> expected;
    };
    const Case cases[] = {
        { "factory list", { 0, 1, 2, 3, 4, 5 }, {}, false,
          { preset (0), header ("strings", "STRINGS", 2), preset (1), preset (2), header ("plucks", "PLUCKS", 1), preset (3),
            header ("pads", "PADS", 2), preset (4), preset (5) } },
        { "user list: unknown and empty keys under Other, empty groups without headers", { 6, 7, 8 }, {}, false,
          { header ("plucks", "PLUCKS", 1), preset (6), header ("#other", "OTHER", 2), preset (7), preset (8) } },
        { "collapsed groups keep their header and count", { 0, 1, 2, 3 }, { "strings", "init" }, false,
          { preset (0), header ("strings", "STRINGS", 2, true), header ("plucks", "PLUCKS", 1), preset (3) } },
        { "a search opens every group", { 1, 2, 7 }, { "strings", "#other" }, true,
          { header ("strings", "STRINGS", 2), preset (1), preset (2), header ("#other", "OTHER", 1), preset (7) } },
        { "nothing listed, nothing shown", {}, {}, false, {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Browser::buildRows (c.indices, category, categories, c.collapsed, c.forceOpen), c.expected) << c.what;

    // Without categories the rows are plain, in the given order.
    EXPECT_EQ (Browser::buildRows ({ 4, 1, 7 }, category, {}, {}, false),
               (std::vector<Row> { preset (4), preset (1), preset (7) }));
    EXPECT_EQ (Browser::buildRows ({ 4, 1 }, nullptr, categories, {}, false), (std::vector<Row> { preset (4), preset (1) }));

    // Init heads the list as a plain row only when it is the first category.
    const std::vector<Browser::Category> initSecond { { "strings", "Strings" }, { "init", "Init" } };
    EXPECT_EQ (Browser::buildRows ({ 0, 1 }, category, initSecond, {}, false),
               (std::vector<Row> { header ("strings", "STRINGS", 1), preset (1), header ("init", "INIT", 1), preset (0) }));
}

TEST (PresetBrowserSearch, FindsNamesInAnyCaseAndGivesBackTheCollapsedSetWhenCleared)
{
    auto f = instrumentLike();
    f.current = 0;
    OpenBrowser open (f);
    auto& b = open.browser;

    b.toggleCategory ("pads");
    b.toggleCategory ("plucks");
    EXPECT_EQ (rowsOf (*b.factoryList).size(), 6u) << "Init, STRINGS with 2, PLUCKS shut, PADS shut";

    b.search->setText ("PAD", true);
    uirig::pump(); // the field tells of a change by a posted message
    EXPECT_EQ (rowsOf (*b.factoryList), (std::vector<Row> { header ("pads", "PADS", 2), preset (4), preset (5) }));
    EXPECT_TRUE (rowsOf (*b.userList).empty());
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "pads", "plucks" })) << "a search leaves the set alone";

    // Only names are searched, never category labels.
    b.search->setText ("strings", true);
    uirig::pump(); // the field tells of a change by a posted message
    EXPECT_TRUE (rowsOf (*b.factoryList).empty());

    b.search->setText ({}, true);
    uirig::pump(); // the field tells of a change by a posted message
    EXPECT_EQ (rowsOf (*b.factoryList),
               (std::vector<Row> { preset (0), header ("strings", "STRINGS", 2), preset (1), preset (2),
                                   header ("plucks", "PLUCKS", 1, true), header ("pads", "PADS", 2, true) }));
}

// A text field keeps a global mouse listener, which has the framework poll
// the pointer ten times a second while any exists: the closed browser keeps
// none, and what was typed is there again when it opens.
TEST (PresetBrowserSearch, TheFieldExistsOnlyWhileTheBrowserShowsAndKeepsItsTextAcrossAClose)
{
    auto f = instrumentLike();
    {
        uirig::ThemeScope theme;
        Browser closed (f.source());
        EXPECT_EQ (closed.search, nullptr) << "made closed";
    }
    OpenBrowser open (f);
    auto& b = open.browser;
    ASSERT_NE (b.search, nullptr);
    EXPECT_EQ (b.search->getParentComponent(), &b);
    const auto placed = b.search->getBounds();

    b.search->setText ("PAD", true);
    uirig::pump(); // the field tells of a change by a posted message
    const auto found = rowsOf (*b.factoryList);
    ASSERT_FALSE (found.empty());

    b.search->onEscapeKey(); // closed from the field's own key handler: it must outlive the call
    EXPECT_FALSE (b.isVisible());
    uirig::pump();
    EXPECT_EQ (b.search, nullptr);
    b.updateFilter();
    EXPECT_EQ (rowsOf (*b.factoryList), found) << "the closed browser still filters by the kept text";

    b.open();
    ASSERT_NE (b.search, nullptr);
    EXPECT_EQ (b.search->getText(), "PAD");
    EXPECT_EQ (b.search->getBounds(), placed);
    EXPECT_EQ (rowsOf (*b.factoryList), found);
}

TEST (PresetBrowserSearch, EmptyListsSayWhyInTheirOwnWords)
{
    auto f = instrumentLike();
    f.entries.resize (6); // factory presets only
    OpenBrowser open (f);
    auto& b = open.browser;
    const auto& p = ui::palette();

    auto messagePixels = [&] (Browser::List& list) {
        const auto image = uirig::render (list);
        return uirig::countNear (image, p.traceDim, 10, list.getListBox().getBounds().reduced (8));
    };
    ASSERT_FALSE (rowsOf (*b.factoryList).empty());
    EXPECT_GT (messagePixels (*b.userList), 30) << "No user presets yet: use Save As...";

    b.search->setText ("zzz", true);
    uirig::pump(); // the field tells of a change by a posted message
    EXPECT_TRUE (rowsOf (*b.factoryList).empty());
    EXPECT_GT (messagePixels (*b.factoryList), 30) << "No matches";
}

TEST (PresetBrowserCategories, AltClickIsolatesACategoryAndASecondOneOpensThemAll)
{
    auto f = instrumentLike();
    OpenBrowser open (f);
    auto& b = open.browser;

    b.showCategoryAlone ("pads");
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "init", "strings", "plucks", "#other" }));
    EXPECT_EQ (rowsOf (*b.userList),
               (std::vector<Row> { header ("plucks", "PLUCKS", 1, true), header ("#other", "OTHER", 2, true) }));
    b.showCategoryAlone ("pads");
    EXPECT_TRUE (b.collapsed.empty());

    b.showCategoryAlone ("#other");
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "init", "strings", "plucks", "pads" }));

    // Through the list: row 1 of the factory list is the STRINGS header.
    b.collapsed.clear();
    b.updateFilter();
    b.factoryList->rowClicked (1, false);
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "strings" }));
    b.factoryList->rowClicked (1, true);
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "init", "plucks", "pads", "#other" }));
    b.factoryList->rowReturned (1);
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "init", "plucks", "pads", "#other", "strings" }));
}

TEST (PresetBrowserOpening, OpensTheCurrentCategoryAndOtherForAnUnknownKey)
{
    auto f = instrumentLike();
    uirig::ThemeScope theme;
    Browser b (f.source());
    b.collapsed = { "pads", "#other", "strings" };

    f.current = 8; // "Odd" names the unknown category "bells"
    b.open();
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "pads", "strings" }));

    b.setVisible (false);
    f.current = 5;
    b.open();
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "strings" }));
    EXPECT_EQ (b.factoryList->getListBox().getSelectedRow(), 6) << "Warm Pad is selected";
}

TEST (PresetBrowserLoading, ClicksLoadAndStayWhileDoubleClicksAndReturnLoadAndClose)
{
    auto f = instrumentLike();
    f.current = 0;
    OpenBrowser open (f);
    auto& b = open.browser;

    b.factoryList->rowClicked (2, false); // Nylon
    EXPECT_EQ (f.loads, (std::vector<int> { 1 }));
    EXPECT_TRUE (b.isVisible());
    EXPECT_EQ (b.factoryList->getListBox().getSelectedRow(), 2);

    b.factoryList->rowDoubleClicked (1); // a header: nothing of its own
    EXPECT_EQ (f.loads.size(), 1u);
    EXPECT_TRUE (b.isVisible());

    b.factoryList->rowDoubleClicked (3); // Koto
    EXPECT_EQ (f.loads.back(), 2);
    EXPECT_FALSE (b.isVisible());

    // Return in the search field loads the first factory row, else the first user row.
    b.open();
    b.search->setText ("p", true);
    uirig::pump(); // the field tells of a change by a posted message
    b.search->onReturnKey();
    EXPECT_EQ (f.loads.back(), 4) << "Glass Pad is the first factory preset with a p";
    EXPECT_FALSE (b.isVisible());

    b.open();
    b.search->setText ("stray", true);
    uirig::pump(); // the field tells of a change by a posted message
    b.search->onReturnKey();
    EXPECT_EQ (f.loads.back(), 7);

    const auto loads = f.loads.size();
    b.open();
    b.search->setText ("nothing like it", true);
    uirig::pump(); // the field tells of a change by a posted message
    b.search->onReturnKey();
    EXPECT_EQ (f.loads.size(), loads);
    EXPECT_TRUE (b.isVisible());
}

TEST (PresetBrowserLoading, SaveIsEnabledOnlyWhileAUserPresetIsCurrent)
{
    auto f = instrumentLike();
    OpenBrowser open (f);
    auto& b = open.browser;
    for (const auto& [current, enabled] : std::vector<std::pair<int, bool>> { { -1, false }, { 0, false }, { 5, false },
                                                                              { 6, true }, { 8, true } })
    {
        f.current = current;
        b.refresh();
        EXPECT_EQ (b.saveButton.isEnabled(), enabled) << current;
    }

    b.factoryList->rowClicked (0, false); // Init: factory
    EXPECT_FALSE (b.saveButton.isEnabled());
    f.current = 6;
    b.refresh();
    b.saveButton.triggerClick();
    b.rescanButton.triggerClick();
    uirig::pump();
    EXPECT_EQ (f.saves, 1);
    EXPECT_EQ (f.rescans, 1);
}

TEST (PresetBrowserClosing, EscapeOrAPressOutsideTheCardCloses)
{
    auto f = instrumentLike();
    OpenBrowser open (f);
    auto& b = open.browser;

    uirig::Mouse mouse (b);
    auto press = [&] (juce::Point<float> at) { mouse.click (at); };
    press ({ 400.0f, 480.0f }); // the card's empty corner
    EXPECT_TRUE (b.isVisible());
    press ({ 200.0f, 300.0f });
    EXPECT_FALSE (b.isVisible());

    b.open();
    EXPECT_FALSE (b.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_TRUE (b.isVisible());
    EXPECT_TRUE (b.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (b.isVisible());

    b.open();
    b.search->onEscapeKey();
    EXPECT_FALSE (b.isVisible());
}

TEST (PresetBrowserLayout, TheCardHoldsSearchListsAndButtonsWhereThePanelExpects)
{
    auto f = instrumentLike();
    OpenBrowser open (f);
    auto& b = open.browser;
    EXPECT_EQ (b.search->getBounds(), juce::Rectangle<int> (502, 64, 300, 26));
    EXPECT_EQ (b.factoryList->getBounds(), juce::Rectangle<int> (402, 102, 308, 338));
    EXPECT_EQ (b.userList->getBounds(), juce::Rectangle<int> (722, 102, 308, 338));
    EXPECT_EQ (b.saveButton.getBounds(), juce::Rectangle<int> (402, 452, 96, 28));
    EXPECT_EQ (b.saveAsButton.getBounds(), juce::Rectangle<int> (506, 452, 96, 28));
    EXPECT_EQ (b.showFolderButton.getBounds(), juce::Rectangle<int> (610, 452, 124, 28));
    EXPECT_EQ (b.rescanButton.getBounds(), juce::Rectangle<int> (742, 452, 96, 28));
    EXPECT_EQ (b.closeButton.getBounds(), juce::Rectangle<int> (940, 452, 90, 28));

    b.setCard ({ 10, 10, 20, 20 }); // too small: nothing negative
    for (auto* c : b.getChildren())
        EXPECT_GE (c->getWidth(), 0);
}

TEST (PresetBrowserLoading, TheMouseOnTheListsLoadsTogglesAndIsolates)
{
    auto f = instrumentLike();
    f.current = 0;
    OpenBrowser open (f);
    auto& b = open.browser;
    uirig::Mouse mouse (b);

    // The FACTORY list box starts at (402, 124); rows are 24 high.
    auto row = [] (int r) { return juce::Point<float> (500.0f, 124.0f + 24.0f * (float) r + 12.0f); };
    mouse.click (row (2)); // Nylon
    EXPECT_EQ (f.current, 1);
    EXPECT_TRUE (b.isVisible());

    mouse.click (row (1), uirig::keys::alt); // the STRINGS header, alone
    EXPECT_EQ (b.collapsed, (std::set<juce::String> { "init", "plucks", "pads", "#other" }));
    mouse.click (row (1)); // shut it too
    EXPECT_EQ (b.collapsed.count ("strings"), 1u);
    mouse.click (row (1)); // and open it again
    EXPECT_EQ (b.collapsed.count ("strings"), 0u);

    mouse.doubleClick (row (3)); // Koto: load and close
    EXPECT_EQ (f.current, 2);
    EXPECT_FALSE (b.isVisible());
}

// The field takes the keyboard focus when the browser opens, and the
// framework hides its own hint in a focused field: the hint must show in the
// empty field either way, and go as soon as anything is typed.
TEST (PresetBrowserSearch, TheEmptyFieldShowsItsHintFocusedOrNot)
{
    auto f = instrumentLike();
    OpenBrowser open (f);
    auto& field = *open.browser.search;
    field.setText ({}, false);

    const auto hintPixels = [&] {
        return uirig::countNear (uirig::render (field), ui::palette().textDim, 24, field.getLocalBounds().reduced (4, 3));
    };
    const auto unfocused = hintPixels();
    EXPECT_GT (unfocused, 40) << "Search presets";

    // Focus needs a window of its own; a desktop that grants none leaves the
    // unfocused case above as the whole check.
    juce::Component window;
    window.setBounds (0, 0, 1280, 940);
    window.addAndMakeVisible (open.browser);
    window.addToDesktop (0);
    window.setVisible (true);
    field.grabKeyboardFocus();
    uirig::pump();
    if (field.hasKeyboardFocus (false))
        EXPECT_GT (hintPixels(), unfocused / 2) << "the focused field keeps its hint";
    else
        std::cout << "[ note ] no keyboard focus on this desktop; the focused case went unchecked\n";

    field.setText ("p", false);
    EXPECT_LT (hintPixels(), unfocused / 4) << "the hint gives way to the typed text";
    window.removeFromDesktop();
}

} // namespace preset_browser_test
