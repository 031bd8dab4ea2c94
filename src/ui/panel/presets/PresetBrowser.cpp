/*
 * A modal card for choosing presets, with a search field, a factory list and a user list whose
 * rows are grouped into collapsible categories, and buttons that call into a Source of callbacks.
 * Every change of search text, of collapsed categories or of the loaded preset rebuilds both lists
 * through updateFilter: it filters the source's indices by name, splits them into factory and
 * user, and turns each set into header and preset rows with buildRows. The search text and the
 * last problem are kept in a shared PresetBrowserMemory, and the collapsed set starts from it, so
 * a browser built later picks them up. The search field exists only while the browser shows.
 * Clicks, double clicks and Return on rows come back to the browser as toggleCategory,
 * showCategoryAlone or presetClicked.
 */
#include "ui/panel/presets/PresetBrowser.h"

#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

#include <algorithm>

namespace ui
{
namespace
{
// The height in pixels of every list row, category headers included.
constexpr int rowHeight = 24;
// The strip above each list box that holds its FACTORY or USER title; the box starts below it.
constexpr int listTitleHeight = 22;
// The height the problem line takes when it has text; resized gives it no room otherwise.
constexpr int problemLineHeight = 20;

// Keeps computed sizes from going negative when the card or a list is smaller than its fixed
// margins: a width of 10 less 14 gives 0, not -4.
int clampedSize (int size) { return juce::jmax (0, size); }

/** The search field: Down leaves it for the lists, where Up and Down go on
    moving through the presets. */
class SearchField : public HintedTextEditor
{
public:
    // intoLists is the browser's moveIntoLists, which returns false when both lists are empty;
    // Down then goes to the text editor as usual.
    explicit SearchField (std::function<bool()> down) : intoLists (std::move (down)) {}

    bool keyPressed (const juce::KeyPress& key) override
    {
        if (key == juce::KeyPress (juce::KeyPress::downKey) && intoLists())
            return true;
        return HintedTextEditor::keyPressed (key);
    }

private:
    const std::function<bool()> intoLists;
};

/*  The header's disclosure arrow, drawn rather than typed: the embedded
    faces have no triangle glyphs, and this framework draws a missing glyph
    as an empty box. It sits where the arrow character would, in a box the
    size of the arrow and its two blanks. */
void drawDisclosure (juce::Graphics& g, juce::Rectangle<float> box, bool open)
{
    // s is the triangle's half-size in pixels, so an open arrow points down and spans 1.925 px
    // above the centre to 2.625 px below it, and a closed one points right across the same spans.
    const auto c = box.getCentre();
    const float s = 3.5f;
    juce::Path arrow;
    if (open)
        arrow.addTriangle (c.x - s, c.y - s * 0.55f, c.x + s, c.y - s * 0.55f, c.x, c.y + s * 0.75f);
    else
        arrow.addTriangle (c.x - s * 0.55f, c.y - s, c.x - s * 0.55f, c.y + s, c.x + s * 0.75f, c.y);
    g.fillPath (arrow);
}
} // namespace

//==============================================================================
PresetBrowser::List::List (PresetBrowser& owner, bool factory) : browser (owner), isFactory (factory)
{
    const auto& p = palette();
    // The List is its own list box model, so row painting, clicks and selection changes come back
    // to the methods below.
    listBox.setModel (this);
    listBox.setRowHeight (rowHeight);
    listBox.setColour (juce::ListBox::backgroundColourId, p.well);
    listBox.setColour (juce::ListBox::outlineColourId, p.lcdWindows ? p.lcdBezel : p.outline);
    listBox.setOutlineThickness (1);
    addAndMakeVisible (listBox);
}

void PresetBrowser::List::resized()
{
    // The box fills the List below the title; a List shorter than 22 px gets a box of height 0.
    listBox.setBounds (0, listTitleHeight, getWidth(), clampedSize (getHeight() - listTitleHeight));
}

void PresetBrowser::List::paint (juce::Graphics& g)
{
    const auto& p = palette();
    g.setColour (p.text.withAlpha ((juce::uint8) 0xD9));
    g.setFont (fonts::engraved (13.0f, true));
    // The title takes the top 18 px of the 22 reserved, leaving a small gap above the box.
    g.drawText (isFactory ? "FACTORY" : "USER", juce::Rectangle<int> (0, 0, getWidth(), juce::jmin (getHeight(), 18)),
                juce::Justification::centredLeft, true);
}

void PresetBrowser::List::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the list box, whose own background would hide it otherwise.
    if (! rows.empty())
        return;
    g.setColour (palette().traceDim);
    g.setFont (fonts::legend (14.0f, false));
    // The factory list's empty text speaks of a search, while the user list's points to Save As.
    g.drawText (isFactory ? "No matches" : "No user presets yet: use Save As...", listBox.getBounds().reduced (8),
                juce::Justification::centredTop, true);
}

// updateContent comes first so the box knows the new row count before a row is selected. Only a
// preset row can match current. When the current preset is in the other list, filtered out, hidden
// under a collapsed header, or there is none (-1), the selection is cleared.
void PresetBrowser::List::setRows (std::vector<Row> newRows, int current)
{
    rows = std::move (newRows);
    listBox.updateContent();

    int currentRow = -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (! rows[i].isHeader && rows[i].index == current)
        {
            currentRow = (int) i;
            break;
        }
    if (currentRow >= 0)
    {
        // This selection runs selectedRowsChanged, which records the row as the one last selected.
        listBox.selectRow (currentRow, false, true);
        listBox.scrollToEnsureRowIsOnscreen (currentRow);
    }
    else
    {
        listBox.deselectAllRows();
    }
    // Both repaints are needed: the box for its rows, the List for the title and the empty text
    // painted over the box.
    listBox.repaint();
    repaint();
}

void PresetBrowser::List::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    // Rows outside the vector paint nothing.
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto& p = palette();
    const auto& r = rows[(size_t) row];

    if (r.isHeader)
    {
        // The arrow takes the place of an arrow glyph followed by two blanks.
        g.setColour (p.traceDim);
        const auto font = fonts::engraved (13.0f, true);
        const auto arrowWidth = (float) font.getStringWidth ("M  ");
        // The arrow's box starts 10 px from the left and is 60 percent of the width of the spacer
        // text, at most 12 px, over the full row height; it is drawn open unless the header is
        // collapsed.
        drawDisclosure (g, { 10.0f, 0.0f, juce::jmin (arrowWidth * 0.6f, 12.0f), (float) height }, ! r.collapsed);
        g.setFont (font);
        // The header reads its label, a separator between blanks, then the member count, which is
        // the full count even while the header is collapsed.
        const auto text = r.label + juce::String (juce::CharPointer_UTF8 ("  \xc2\xb7  ")) + juce::String (r.count);
        const auto textX = 10 + juce::roundToInt (arrowWidth);
        g.drawText (text, juce::Rectangle<int> (textX, 0, clampedSize (width - 4 - textX), height),
                    juce::Justification::centredLeft, true);
        // A faint rule under each header, inset 6 px on each side.
        g.setColour (p.traceDim.withAlpha ((juce::uint8) 0x54));
        g.fillRect (juce::Rectangle<int> (6, height - 1, clampedSize (width - 12), 1));
        return;
    }

    // The highlight follows the source's current preset, not the list selection: the current
    // preset gets the accent fill and a bold name, and a row that is only selected gets a faint
    // fill. With no current callback, no row counts as current.
    const bool current = browser.source.current && r.index == browser.source.current();
    const auto box = juce::Rectangle<float> (2.0f, 1.0f, (float) clampedSize (width - 4), (float) clampedSize (height - 2));
    if (current)
    {
        g.setColour (p.lcdWindows ? p.keyDown : p.accent.withAlpha ((juce::uint8) 0xE6));
        g.fillRoundedRectangle (box, 3.0f);
    }
    else if (selected)
    {
        g.setColour (p.traceDim.withAlpha ((juce::uint8) 0x40));
        g.fillRoundedRectangle (box, 3.0f);
    }

    g.setFont (fonts::legend (15.0f, current));
    g.setColour (current ? (p.lcdWindows ? p.keyInk : p.textOnAccent) : p.trace);
    g.drawText (browser.source.name (r.index), juce::Rectangle<int> (10, 0, clampedSize (width - 14), height),
                juce::Justification::centredLeft, true);
}

void PresetBrowser::List::rowClicked (int row, bool withAlt)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto r = rows[(size_t) row]; // a copy: the rows are rebuilt below
    // Alt on a header shows that category alone, or opens every category again; a plain click
    // toggles it. A single click on a preset loads it and keeps the browser open.
    if (r.isHeader)
        withAlt ? browser.showCategoryAlone (r.key) : browser.toggleCategory (r.key);
    else
        browser.presetClicked (r.index, false);
}

void PresetBrowser::List::rowDoubleClicked (int row)
{
    // A double click on a preset loads it and asks to close; on a header it does nothing here.
    if (row >= 0 && row < (int) rows.size() && ! rows[(size_t) row].isHeader)
        browser.presetClicked (rows[(size_t) row].index, true);
}

void PresetBrowser::List::rowReturned (int row)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto r = rows[(size_t) row];
    // Return on a header toggles it, with no Alt variant; on a preset it loads and closes.
    if (r.isHeader)
        browser.toggleCategory (r.key);
    else
        browser.presetClicked (r.index, true);
}

void PresetBrowser::List::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    rowClicked (row, e.mods.isAltDown());
}

void PresetBrowser::List::listBoxItemDoubleClicked (int row, const juce::MouseEvent&)
{
    rowDoubleClicked (row);
}

void PresetBrowser::List::returnKeyPressed (int lastRowSelected)
{
    rowReturned (lastRowSelected);
}

// Walks from row in the direction of step, row itself included, and returns the first preset row,
// or -1 past either end. With rows [header, preset, preset], presetRowFrom (0, 1) gives 1 and
// presetRowFrom (0, -1) gives -1.
int PresetBrowser::List::presetRowFrom (int row, int step) const
{
    for (; row >= 0 && row < (int) rows.size(); row += step)
        if (! rows[(size_t) row].isHeader)
            return row;
    return -1;
}

void PresetBrowser::List::selectedRowsChanged (int row)
{
    // A header draws no highlight: Up and Down stopped on it once in every
    // category with nothing marked, and the player lost the place.
    if (row >= 0 && row < (int) rows.size() && rows[(size_t) row].isHeader)
    {
        // The direction comes from the last preset row selected: with selectedRow 3 and the header
        // at 4, the step is 1 and row 5 is chosen if it is a preset. If 4 ends the list, the
        // search turns back and finds 3 again.
        const int step = row >= selectedRow ? 1 : -1;
        auto target = presetRowFrom (row, step);
        if (target < 0) // nothing further that way: back to the nearest preset, the one they left
            target = presetRowFrom (row, -step);
        if (target >= 0)
            listBox.selectRow (target); // comes back here for the preset row
        else
            listBox.deselectAllRows();
        return;
    }
    // Only preset rows, or -1 with nothing selected, are remembered here, since a header returns
    // above.
    selectedRow = row;
}

//==============================================================================
PresetBrowser::PresetBrowser (Source s, std::shared_ptr<PresetBrowserMemory> kept)
    : memory (kept != nullptr ? std::move (kept) : std::make_shared<PresetBrowserMemory>()),
      collapsed (memory->collapsed),
      source (std::move (s)),
      focusMark (*this, [] { return palette().background; }, FocusMark::Rings::keyMovedFocus)
{
    // The browser takes focus itself so that Escape reaches keyPressed when none of its children
    // holds it.
    setWantsKeyboardFocus (true);
    // Tab goes round the card's own controls in reading order and never to
    // the panel the card hides.
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);

    factoryList = std::make_unique<List> (*this, true);
    userList = std::make_unique<List> (*this, false);

    saveButton.setTooltip ("Overwrite the current user preset with the current sound");
    saveAsButton.setTooltip ("Save the current sound as a new user preset");
   #if JUCE_MAC
    showFolderButton.setTooltip ("Show the user preset folder in Finder");
   #else
    showFolderButton.setTooltip ("Show the preset folder");
   #endif
    rescanButton.setTooltip ("Re-read the user preset folder (after adding or removing files)");

    // Each button checks its callback first, so a Source that leaves one empty makes that button
    // do nothing. Save and Rescan rebuild the lists and the Save button's state straight after the
    // call; Save As and Show Folder do not.
    saveButton.onClick = [this] {
        if (source.save)
            source.save();
        refresh();
    };
    saveAsButton.onClick = [this] {
        if (source.saveAs)
            source.saveAs();
    };
    showFolderButton.onClick = [this] {
        if (source.showFolder)
            source.showFolder();
    };
    rescanButton.onClick = [this] {
        if (source.rescan)
            source.rescan();
        refresh();
    };
    // Closing only hides; visibilityChanged then schedules the removal of the search field.
    closeButton.onClick = [this] { setVisible (false); };

    for (auto* child : std::initializer_list<juce::Component*> { factoryList.get(), userList.get(), &saveButton,
                                                                  &saveAsButton, &showFolderButton, &rescanButton,
                                                                  &closeButton, &problemLine })
        addAndMakeVisible (child);
    // Tab order runs from 1 for the search field, set in makeSearchField, through the lists and
    // buttons to Close; the problem line gets no place in it.
    int order = 2; // the search field is the first
    for (auto* control : std::initializer_list<juce::Component*> { factoryList.get(), userList.get(), &saveButton,
                                                                    &saveAsButton, &showFolderButton, &rescanButton,
                                                                    &closeButton })
        control->setExplicitFocusOrder (order++);
    // A problem kept in shared memory by an earlier browser shows again on this one. The browser
    // starts hidden until open shows it.
    showProblem (memory->problem);
    setVisible (false);
}

PresetBrowser::~PresetBrowser()
{
    // The pending removal of the search field must not run on a destroyed browser, and the field's
    // text is saved for the next browser built on the same memory.
    cancelPendingUpdate();
    keepSearchText();
}

void PresetBrowser::keepSearchText()
{
    if (search != nullptr)
        memory->searchText = search->getText();
}

void PresetBrowser::makeSearchField()
{
    // Shown again before the asynchronous removal ran: the removal is cancelled and the existing
    // field stays.
    cancelPendingUpdate();
    if (search != nullptr)
        return;
    search = std::make_unique<SearchField> ([this] { return moveIntoLists(); });
    search->setExplicitFocusOrder (1);
    search->setFont (fonts::legend (15.0f, false));
    // false sends no change message, so restoring the kept text neither saves it again nor
    // rebuilds the lists.
    search->setText (memory->searchText, false);
    search->onTextChange = [this] {
        keepSearchText();
        updateFilter();
    };
    // Return in the field loads the first listed preset and closes, as a double click would.
    search->onReturnKey = [this] { loadFirstListed(); };
    search->onEscapeKey = [this] { setVisible (false); };
    // Behind the lists and buttons, where it always was among the children.
    addAndMakeVisible (*search, 2);
    // The secondary text colour where it reads on the field the look gives
    // it; Panel's dim grey on its dark well stood at about 1.7 to 1.
    search->setHint ("Search presets", readableOn (palette().textDim,
                                                   search->findColour (juce::TextEditor::backgroundColourId), 4.5));
    // resized places the field only while it exists, so it runs again now that it does.
    resized();
}

void PresetBrowser::visibilityChanged()
{
    if (isVisible())
        makeSearchField();
    else if (search != nullptr)
        triggerAsyncUpdate(); // the field may be the one closing the browser, from its own key handler
}

void PresetBrowser::handleAsyncUpdate()
{
    // Shown again in the meantime, or already removed: nothing to do.
    if (isVisible() || search == nullptr)
        return;
    keepSearchText();
    search.reset();
}

// While the field does not exist the kept text stands in, so updateFilter applies the same search
// whether the browser is open or hidden.
juce::String PresetBrowser::searchText() const { return search != nullptr ? search->getText() : memory->searchText; }

void PresetBrowser::setCard (juce::Rectangle<int> r)
{
    // card is the visible panel within the browser's bounds; the rest is shaded and a click there
    // closes the browser.
    card = r;
    resized();
    repaint();
}

std::vector<PresetBrowser::Category> PresetBrowser::knownCategories() const
{
    // With no categories callback the list is empty, and buildRows then lists the presets without
    // headers.
    return source.categories ? source.categories() : std::vector<Category>();
}

void PresetBrowser::refresh()
{
    updateFilter();
    updateSaveButton();
    repaint();
}

void PresetBrowser::updateSaveButton()
{
    const auto c = source.current();
    // Save is enabled only for a current user preset; none (-1) or a factory preset disables it.
    saveButton.setEnabled (c >= 0 && ! source.isFactory (c));
}

void PresetBrowser::updateFilter()
{
    // The query is trimmed and matched as a case-insensitive substring of each name, so " pad "
    // finds "Warm Pad". An empty query keeps every preset, and indices stay in source order within
    // each list.
    const auto query = searchText().trim();
    std::vector<int> factory, user;
    const auto n = source.count();
    for (int i = 0; i < n; ++i)
    {
        if (query.isNotEmpty() && ! source.name (i).containsIgnoreCase (query))
            continue;
        (source.isFactory (i) ? factory : user).push_back (i);
    }

    const auto cats = knownCategories();
    const auto current = source.current();
    // A non-empty query forces every header open, so matches in collapsed categories still show.
    factoryList->setRows (buildRows (factory, source.category, cats, collapsed, query.isNotEmpty()), current);
    userList->setRows (buildRows (user, source.category, cats, collapsed, query.isNotEmpty()), current);
    repaint();
}

void PresetBrowser::toggleCategory (const juce::String& key)
{
    // erase returns how many keys it removed; 0 means the category was open, so it is collapsed
    // instead.
    if (collapsed.erase (key) == 0)
        collapsed.insert (key);
    updateFilter();
}

void PresetBrowser::showCategoryAlone (const juce::String& key)
{
    // Collapses every known category but key, plus Other unless key is Other. With categories A, B
    // and C, Alt on B gives {A, C, Other}; a second Alt on B finds that same set and opens
    // everything.
    std::set<juce::String> wanted;
    for (const auto& c : knownCategories())
        if (c.key != key)
            wanted.insert (c.key);
    if (key != otherCategory)
        wanted.insert (otherCategory);

    if (collapsed == wanted)
        collapsed.clear();
    else
        collapsed = wanted;
    updateFilter();
}

void PresetBrowser::presetClicked (int index, bool close)
{
    // The problem is cleared before loading, so a reason shown after the load is one that this
    // load reported.
    showProblem ({});
    source.load (index);
    updateFilter();
    updateSaveButton();
    repaint();
    // A load that failed keeps the browser open on its reason.
    if (close && problemLine.getText().isEmpty())
        setVisible (false);
}

void PresetBrowser::showProblem (const FileProblem& problem)
{
    // The problem is always kept in memory, but the layout is redone only when it changes, since
    // resized gives the problem line room only while it has text.
    memory->problem = problem;
    if (problem == problemLine.getProblem())
        return;
    problemLine.setProblem (problem);
    resized();
}

void PresetBrowser::open()
{
    // A problem stays: the load that failed may have come from the arrows
    // with the browser closed, and this is where the player looks for why.
    const auto c = source.current();
    // The current preset's category is opened so that it shows; a key no known category has, empty
    // included, maps to Other, as the Other group in buildRows does.
    if (c >= 0)
    {
        auto key = source.category ? source.category (c) : juce::String();
        const auto cats = knownCategories();
        if (std::none_of (cats.begin(), cats.end(), [&] (const Category& k) { return k.key == key; }))
            key = otherCategory;
        collapsed.erase (key);
    }
    updateFilter();
    updateSaveButton();
    repaint();
    setVisible (true);
    // setVisible has already run visibilityChanged, which made the search field, so the field can
    // take focus here.
    toFront (true);
    if (search != nullptr && search->isShowing())
        search->grabKeyboardFocus();
}

bool PresetBrowser::moveIntoLists()
{
    // The factory list is tried first. When no row is selected, the first preset row is chosen, or
    // row 0 when every row is a collapsed header; selectedRowsChanged then moves off that header
    // or clears the selection. A list with rows returns true.
    for (auto* list : { factoryList.get(), userList.get() })
    {
        const auto& rows = list->getRows();
        if (rows.empty())
            continue;
        auto& box = list->getListBox();
        if (box.getNumSelectedRows() == 0)
        {
            const auto first = std::find_if (rows.begin(), rows.end(), [] (const Row& r) { return ! r.isHeader; });
            const auto row = first != rows.end() ? (int) std::distance (rows.begin(), first) : 0;
            box.selectRow (row);
        }
        box.grabKeyboardFocus();
        return true;
    }
    return false;
}

void PresetBrowser::loadFirstListed()
{
    // Uses the first preset row, factory before user; when neither list has one, nothing loads and
    // the browser stays open.
    for (auto* list : { factoryList.get(), userList.get() })
        for (const auto& row : list->getRows())
            if (! row.isHeader)
            {
                presetClicked (row.index, true);
                return;
            }
}

std::vector<PresetBrowser::Row> PresetBrowser::buildRows (const std::vector<int>& indices,
                                                          const std::function<juce::String (int)>& category,
                                                          const std::vector<Category>& categories,
                                                          const std::set<juce::String>& collapsedKeys, bool forceOpen)
{
    std::vector<Row> rows;
    // Without categories or a category callback, each index becomes a plain preset row, in order.
    if (categories.empty() || ! category)
    {
        for (auto i : indices)
            rows.push_back ({ false, i, {}, {}, 0, false });
        return rows;
    }

    // Each index's category is asked once here, not once per group.
    std::vector<juce::String> keys (indices.size());
    for (size_t i = 0; i < indices.size(); ++i)
        keys[i] = category (indices[i]);
    auto known = [&] (const juce::String& key) {
        return std::any_of (categories.begin(), categories.end(), [&] (const Category& c) { return c.key == key; });
    };

    // Members keep their order from indices. A group with no members adds nothing, not even a
    // header. A collapsed header still carries its full member count.
    auto addGroup = [&] (const juce::String& key, const juce::String& label, bool withHeader, bool isOther) {
        std::vector<int> members;
        for (size_t i = 0; i < indices.size(); ++i)
            if (isOther ? ! known (keys[i]) : keys[i] == key)
                members.push_back (indices[i]);
        if (members.empty())
            return;
        if (withHeader)
        {
            const bool shut = ! forceOpen && collapsedKeys.count (key) > 0;
            rows.push_back ({ true, -1, key, label.toUpperCase(), (int) members.size(), shut });
            if (shut)
                return;
        }
        for (auto m : members)
            rows.push_back ({ false, m, {}, {}, 0, false });
    };

    for (size_t c = 0; c < categories.size(); ++c)
        addGroup (categories[c].key, categories[c].label, ! (c == 0 && categories[c].key == "init"), false);
    addGroup (otherCategory, "Other", true, true);
    return rows;
}

//==============================================================================
void PresetBrowser::paint (juce::Graphics& g)
{
    const auto& p = palette();
    // The whole browser shades the panel behind; the card sits on it with a shadow 4 px below.
    // Corners are 1.5 px in the ruled look and 8 px otherwise.
    g.fillAll (p.shadow.withAlpha ((juce::uint8) 0x59));

    const float r = p.ruled ? 1.5f : 8.0f;
    const auto box = card.toFloat();
    g.setColour (p.shadow.withAlpha ((juce::uint8) 0x66));
    g.fillRoundedRectangle (box.translated (0.0f, 4.0f), r);
    g.setColour (p.background);
    g.fillRoundedRectangle (box, r);
    g.setColour (p.lcdWindows ? p.textDim : p.outline);
    // The outline is inset half a pixel so that its 1 px stroke falls on whole pixels.
    g.drawRoundedRectangle (box.getX() + 0.5f, box.getY() + 0.5f, juce::jmax (0.0f, box.getWidth() - 1.0f),
                            juce::jmax (0.0f, box.getHeight() - 1.0f), r, 1.0f);

    g.setColour (p.text);
    g.setFont (fonts::engraved (16.0f, true));
    g.drawText ("PRESETS", juce::Rectangle<int> (card.getX() + 16, card.getY() + 12, clampedSize (card.getWidth() - 32), 26),
                juce::Justification::centredLeft, true);
}

void PresetBrowser::paintOverChildren (juce::Graphics& g)
{
    focusMark.paint (g);
}

void PresetBrowser::resized()
{
    // Inside the card, 16 px margins at the sides and 12 px at top and bottom. In the 26 px top
    // strip the first 100 px are left for the painted PRESETS title, and the search field takes up
    // to 300 px after it.
    auto inner = juce::Rectangle<int> (card.getX() + 16, card.getY() + 12, clampedSize (card.getWidth() - 32),
                                       clampedSize (card.getHeight() - 24));
    auto top = inner.removeFromTop (26);
    top.removeFromLeft (100);
    const auto searchArea = top.removeFromLeft (juce::jmin (300, top.getWidth()));
    if (search != nullptr)
        search->setBounds (searchArea);
    inner.removeFromTop (12);

    // In the 28 px button row, Close takes 90 px at the right, and Save, Save As, Show Folder and
    // Rescan run from the left at 96, 96, 124 and 96 px with 8 px gaps: 526 px in all.
    auto bottom = inner.removeFromBottom (28);
    closeButton.setBounds (bottom.removeFromRight (90));
    saveButton.setBounds (bottom.removeFromLeft (96));
    bottom.removeFromLeft (8);
    saveAsButton.setBounds (bottom.removeFromLeft (96));
    bottom.removeFromLeft (8);
    showFolderButton.setBounds (bottom.removeFromLeft (124));
    bottom.removeFromLeft (8);
    rescanButton.setBounds (bottom.removeFromLeft (96));

    inner.removeFromBottom (12);
    // The problem line gets empty bounds unless it has text, so it takes no space then.
    problemLine.setBounds ({});
    if (problemLine.getText().isNotEmpty())
    {
        problemLine.setBounds (inner.removeFromBottom (juce::jmin (problemLineHeight, inner.getHeight())));
        inner.removeFromBottom (juce::jmin (6, inner.getHeight()));
    }
    // The lists share the rest with a 12 px gap: for a width of 600, the factory list gets 294,
    // then the gap, and the user list the remaining 294.
    const auto factoryWidth = clampedSize (juce::jmin (inner.getWidth(), inner.getWidth() / 2 - 6));
    factoryList->setBounds (inner.removeFromLeft (factoryWidth));
    inner.removeFromLeft (12);
    userList->setBounds (inner);
}

void PresetBrowser::mouseDown (const juce::MouseEvent& e)
{
    // Only a press outside the card closes the browser; a press on the card's empty area does
    // nothing.
    if (! card.contains (e.getPosition()))
        setVisible (false);
}

bool PresetBrowser::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Only a bare Escape closes the browser; Escape with a modifier, and any other key, returns
    // false and goes on to the parent.
    if (key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
        && ! mods.isAltDown() && ! mods.isCommandDown())
    {
        setVisible (false);
        return true;
    }
    return false;
}
} // namespace ui
