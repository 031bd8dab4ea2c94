// The preset browser from the keyboard alone: Down in the search field goes
// into the lists, whose own keys (Up and Down move, Return loads) then work,
// and Tab goes round the card's controls without leaving it. Before, Down
// only moved the field's caret and Tab went on from the card's last button
// to the panel's controls hidden behind the card.

#include "ui/EditorKit.h"
#include "ui/panel/presets/PresetBarRig.h"
#include "ui/panel/presets/PresetBrowser.h"

namespace browser_keys_test
{
namespace
{
using Browser = ui::PresetBrowser;

struct FakePresets
{
    struct Entry
    {
        juce::String name, category;
        bool factory;
    };
    std::vector<Entry> entries { { "Init", "init", true },       { "Nylon", "strings", true },
                                 { "Koto", "strings", true },     { "Mbira", "plucks", true },
                                 { "Warm Pad", "pads", true },    { "My Pluck", "plucks", false },
                                 { "My Drone", "", false } };
    int current = -1;
    std::vector<int> loads;

    Browser::Source source()
    {
        Browser::Source s;
        s.count = [this] { return (int) entries.size(); };
        s.name = [this] (int i) { return entries[(size_t) i].name; };
        s.isFactory = [this] (int i) { return entries[(size_t) i].factory; };
        s.current = [this] { return current; };
        s.load = [this] (int i) {
            loads.push_back (i);
            current = i;
        };
        s.save = [] {};
        s.saveAs = [] {};
        s.showFolder = [] {};
        s.rescan = [] {};
        s.category = [this] (int i) { return entries[(size_t) i].category; };
        s.categories = [] {
            return std::vector<Browser::Category> { { "init", "Init" }, { "strings", "Strings" }, { "plucks", "Plucks" },
                                                    { "pads", "Pads" } };
        };
        return s;
    }
};

/** The browser over a stand-in panel with controls of its own behind the
    card, in a window on the desktop (the keyboard focus needs one). */
struct PanelWithBrowser
{
    explicit PanelWithBrowser (FakePresets& presets) : browser (presets.source())
    {
        window.setBounds (0, 0, 1280, 940);
        behindAbove.setBounds (20, 10, 80, 24);
        behindBelow.setBounds (20, 900, 80, 24);
        window.addAndMakeVisible (behindAbove);
        window.addAndMakeVisible (behindBelow);
        presetbarrig::placeBrowser (window, browser);
        window.addToDesktop (0);
        window.setVisible (true);
        browser.open();
        uirig::pump();
    }
    ~PanelWithBrowser() { window.removeFromDesktop(); }

    /** Whether this desktop hands out the keyboard focus at all. */
    bool focusWorks()
    {
        browser.search->grabKeyboardFocus();
        uirig::pump();
        return browser.search->hasKeyboardFocus (false);
    }

    uirig::ThemeScope theme;
    juce::Component window;
    juce::TextButton behindAbove { "Behind above" }, behindBelow { "Behind below" };
    Browser browser;
};

juce::ListBox& boxOf (Browser::List& list) { return list.getListBox(); }
} // namespace

TEST (BrowserKeys, DownInTheSearchFieldGoesIntoTheFirstListThatShowsARowWhereUpDownAndReturnWork)
{
    struct Case
    {
        const char* what;
        const char* query;
        int current;
        bool intoFactory;  // else into USER
        int selectedIndex; // the preset whose row is selected after Down
    };
    const Case cases[] = {
        { "nothing current", "", -1, true, 0 },
        { "the current preset's row kept", "", 2, true, 2 },
        { "no factory match", "my", -1, false, 5 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakePresets presets;
        presets.current = c.current;
        PanelWithBrowser open (presets);
        auto& b = open.browser;
        const bool focus = open.focusWorks();
        b.search->setText (c.query, true);
        uirig::pump(); // the field tells of its new text by a posted message

        EXPECT_TRUE (b.search->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
        auto& into = *(c.intoFactory ? b.factoryList : b.userList);
        auto& other = *(c.intoFactory ? b.userList : b.factoryList);
        const auto row = boxOf (into).getSelectedRow();
        ASSERT_GE (row, 0);
        EXPECT_EQ (into.getRows()[(size_t) row].index, c.selectedIndex);
        EXPECT_TRUE (presets.loads.empty()) << "Down only moves";
        if (focus)
        {
            EXPECT_TRUE (boxOf (into).hasKeyboardFocus (false));
            EXPECT_FALSE (boxOf (other).hasKeyboardFocus (true));
        }
    }

    // Into FACTORY on Init, then down past the STRINGS header to Nylon:
    // Return loads it and closes.
    FakePresets presets;
    PanelWithBrowser open (presets);
    auto& b = open.browser;
    ASSERT_TRUE (b.search->keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    auto& box = boxOf (*b.factoryList);
    box.keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    EXPECT_TRUE (presets.loads.empty());
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    EXPECT_EQ (presets.loads, std::vector<int> { 1 });
    EXPECT_FALSE (b.isVisible());

    // A search that lists nothing leaves Down to the field.
    FakePresets none;
    PanelWithBrowser empty (none);
    empty.browser.search->setText ("zzz", true);
    uirig::pump();
    EXPECT_FALSE (empty.browser.moveIntoLists());
    EXPECT_EQ (boxOf (*empty.browser.factoryList).getNumSelectedRows(), 0);
    EXPECT_EQ (boxOf (*empty.browser.userList).getNumSelectedRows(), 0);
}

// A header draws no highlight: Up and Down stopped once on each, with
// nothing marked. They go from preset to preset, and stay at either end.
TEST (BrowserKeys, UpAndDownGoFromPresetToPresetPastTheCategoryHeaders)
{
    struct Case
    {
        const char* what;
        bool factory;
        int from;                        // the preset selected first
        int key;                         // the key pressed, over and over
        std::vector<juce::String> names; // the preset selected after each press
    };
    const int up = juce::KeyPress::upKey, down = juce::KeyPress::downKey, home = juce::KeyPress::homeKey;
    const Case cases[] = {
        { "down through FACTORY", true, 0, down, { "Nylon", "Koto", "Mbira", "Warm Pad", "Warm Pad" } },
        { "up through FACTORY", true, 4, up, { "Mbira", "Koto", "Nylon", "Init", "Init" } },
        { "up to a list's first header", false, 6, up, { "My Pluck", "My Pluck" } },
        { "down through USER", false, 5, down, { "My Drone", "My Drone" } },
        { "home onto a header", false, 6, home, { "My Pluck" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakePresets presets;
        presets.current = c.from;
        PanelWithBrowser open (presets);
        auto& list = *(c.factory ? open.browser.factoryList : open.browser.userList);
        auto& box = boxOf (list);
        for (const auto& name : c.names)
        {
            box.keyPressed (juce::KeyPress (c.key));
            const auto row = box.getSelectedRow();
            ASSERT_GE (row, 0) << "after " << name;
            ASSERT_FALSE (list.getRows()[(size_t) row].isHeader) << "on a header where " << name << " was wanted";
            EXPECT_EQ (presets.entries[(size_t) list.getRows()[(size_t) row].index].name, name);
        }
        EXPECT_TRUE (presets.loads.empty()) << "the keys only move";
    }
}

TEST (BrowserKeys, TabGoesFromTheSearchThroughBothListsAndTheButtonsAndRoundWithinTheCard)
{
    FakePresets presets;
    presets.current = 5; // a user preset: Save is enabled
    PanelWithBrowser open (presets);
    auto& b = open.browser;
    b.refresh();

    // Tab goes through these in turn, and from the last round to the first
    // of the card's own: the card is where Tab looks for the next control.
    const std::vector<juce::Component*> expected { b.search.get(), &boxOf (*b.factoryList), &boxOf (*b.userList),
                                                   &b.saveButton, &b.saveAsButton, &b.showFolderButton,
                                                   &b.rescanButton, &b.closeButton };
    EXPECT_EQ (b.search->findKeyboardFocusContainer(), &b);
    EXPECT_EQ (b.closeButton.findKeyboardFocusContainer(), &b);
    EXPECT_EQ (b.search->createKeyboardFocusTraverser()->getAllComponents (&b), expected);

    // With the real focus: Tab from the search field reaches FACTORY.
    if (open.focusWorks())
    {
        b.search->moveKeyboardFocusToSibling (true);
        EXPECT_TRUE (boxOf (*b.factoryList).hasKeyboardFocus (false));
        boxOf (*b.factoryList).moveKeyboardFocusToSibling (true);
        EXPECT_TRUE (boxOf (*b.userList).hasKeyboardFocus (false));
        b.closeButton.grabKeyboardFocus();
        b.closeButton.moveKeyboardFocusToSibling (true);
        EXPECT_TRUE (b.search->hasKeyboardFocus (false)) << "round within the card";
    }
    else
    {
        std::cout << "[ note ] no keyboard focus on this desktop; the moves themselves went unchecked\n";
    }
}
} // namespace browser_keys_test
