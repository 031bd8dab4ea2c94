#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/FocusMark.h"
#include "ui/foundation/controls/HintedTextEditor.h"
#include "ui/panel/presets/PresetBrowserKeys.h"
#include "ui/panel/presets/ProblemLine.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace ui
{
/** What the player left in the preset browser that the preset list does
    not hold: the search text, the closed categories and why the last load
    failed. It lives outside the browser (the editor keeps it across the
    panels it builds), so that a browser rebuilt for another theme shows what
    the old one did, as it shows the current preset, which the preset manager
    keeps. */
struct PresetBrowserMemory
{
    juce::String searchText;
    std::set<juce::String> collapsed;
    FileProblem problem;
};

/*  The overlay in which the player finds and loads presets: it dims the
    whole panel and shows a card with a search field, the FACTORY and USER
    lists grouped under collapsible category headers, and Save, Save As...,
    Show Folder, Rescan and Close.

    It knows nothing of presets: everything comes through its Source, which
    the preset bar builds on the preset manager. The rows are rebuilt from
    the source on every search keystroke, preset change and button, never on
    a timer, so they always show the source as it is.

    From the keyboard: Tab goes from the search field to the FACTORY list,
    the USER list and the buttons, and round again, never to the panel
    behind; Down in the search field goes into the first list that shows a
    row. The lists keep the framework's own keys (Up and Down move the
    selection, Return loads); the control with the focus is ringed.

    Message thread only; no timer, no lock. */
class PresetBrowser : public juce::Component, private juce::AsyncUpdater
{
public:
    struct Category
    {
        juce::String key;   ///< the identifier preset files store ("plucks")
        juce::String label; ///< what the player reads ("Plucks")
    };

    /** The eleven functions the browser reads and acts through. count, name,
        isFactory, current and load must be set; without category or
        categories the lists show plain rows; the others are called only
        when set. */
    struct Source
    {
        std::function<int()> count;
        std::function<juce::String (int)> name;
        std::function<bool (int)> isFactory;
        std::function<int()> current;
        std::function<void (int)> load;
        std::function<void()> save;
        std::function<void()> saveAs;
        std::function<void()> showFolder;
        std::function<void()> rescan;
        std::function<juce::String (int)> category;
        std::function<std::vector<Category>()> categories;
    };

    struct Row
    {
        bool isHeader = false;
        int index = -1;     ///< the preset of a preset row; -1 for a header
        juce::String key;   ///< a header's category key
        juce::String label; ///< a header's label in capitals
        int count = 0;      ///< a header's number of (matching) presets
        bool collapsed = false;

        bool operator== (const Row& other) const
        {
            return isHeader == other.isHeader && index == other.index && key == other.key && label == other.label
                   && count == other.count && collapsed == other.collapsed;
        }
    };

    /** Presets whose key is none of the known categories, the empty key
        included, are listed under "Other" and never lost. */
    static inline const juce::String& otherCategory = presetbrowser::otherCategory;

    /** One of the two lists, with its title above the list box. */
    class List : public juce::Component, private juce::ListBoxModel
    {
    public:
        List (PresetBrowser&, bool isFactory);

        void paint (juce::Graphics&) override;
        void paintOverChildren (juce::Graphics&) override;
        void resized() override;

        /** Replaces the rows and selects the current preset's row. */
        void setRows (std::vector<Row>, int current);
        const std::vector<Row>& getRows() const noexcept { return rows; }
        juce::ListBox& getListBox() noexcept { return listBox; }

        /** What a click, double-click or Return does to a row. */
        void rowClicked (int row, bool withAlt);
        void rowDoubleClicked (int row);
        void rowReturned (int row);

        int getNumRows() override { return (int) rows.size(); }
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void listBoxItemClicked (int row, const juce::MouseEvent&) override;
        void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
        void returnKeyPressed (int lastRowSelected) override;
        /** The keys go from preset to preset: a header they land on passes
            the selection on, in the direction they moved. */
        void selectedRowsChanged (int lastRowSelected) override;

    private:
        /** The nearest preset row from `row` on, stepping by `step`; -1 when none. */
        int presetRowFrom (int row, int step) const;

        PresetBrowser& browser;
        const bool isFactory;
        juce::ListBox listBox;
        std::vector<Row> rows;
        int selectedRow = -1;
    };

    /** Shows what `memory` holds and keeps it up to date; without one, the
        browser keeps its own. */
    explicit PresetBrowser (Source, std::shared_ptr<PresetBrowserMemory> memory = {});
    ~PresetBrowser() override;

    void paint (juce::Graphics&) override;
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;

    /** The card, in the browser's own coordinates; the panel places it. */
    void setCard (juce::Rectangle<int>);
    juce::Rectangle<int> getCard() const noexcept { return card; }

    /** Rebuilds the lists and sets Save for the current preset. */
    void refresh();
    /** Rebuilds both lists from the source and the search text. */
    void updateFilter();
    void toggleCategory (const juce::String& key);
    /** Collapses every category but this one; a second time opens them all. */
    void showCategoryAlone (const juce::String& key);
    /** Loads through the source; closes when asked to, unless the load
        left a problem to show. */
    void presetClicked (int index, bool close);
    /** Shows why a load applied nothing ("Couldn't load ...") on the card's
        line above the buttons, kept while the browser closes and opens again,
        until the next load; an empty problem hides it. */
    void showProblem (const FileProblem&);
    /** The problem's whole sentence; empty while there is none. */
    const juce::String& getProblem() const noexcept { return problemLine.getText(); }
    const FileProblem& getFileProblem() const noexcept { return problemLine.getProblem(); }
    /** Where the problem line is drawn; empty while there is none. */
    juce::Rectangle<int> getProblemArea() const noexcept { return problemLine.getBounds(); }
    /** Enables Save exactly while a user preset is current. */
    void updateSaveButton();
    /** Opens the current preset's category and shows the browser with the
        keyboard focus in the search field. */
    void open();
    /** Down in the search field: the keyboard focus goes to the first list
        that shows a row, its selection on the current preset's row, else on
        its first preset. False when neither list shows a row. */
    bool moveIntoLists();
    /** The ring round the control with the keyboard focus. */
    FocusMark& getFocusMark() noexcept { return focusMark; }

    /** The rows of one list: a group per category in order, then Other;
        a group without members shows nothing; the first group has no header
        when it is "init", so Init heads the list as a plain row. */
    static std::vector<Row> buildRows (const std::vector<int>& indices, const std::function<juce::String (int)>& category,
                                       const std::vector<Category>& categories, const std::set<juce::String>& collapsed,
                                       bool forceOpen);

private:
    const std::shared_ptr<PresetBrowserMemory> memory;

public:
    /** The keys of the closed categories (held in the memory). */
    std::set<juce::String>& collapsed;
    const Source source;
    juce::Rectangle<int> card;
    /** The search field, made while the browser shows: the framework's text
        field keeps a global mouse listener, which has the framework poll the
        pointer ten times a second for as long as any field exists. The text
        is kept in the memory while the browser is closed. */
    std::unique_ptr<HintedTextEditor> search;
    /** What the search field holds (or held when the browser closed). */
    juce::String searchText() const;
    std::unique_ptr<List> factoryList, userList;
    juce::TextButton saveButton { "Save" }, saveAsButton { "Save As..." }, showFolderButton { "Show Folder" },
        rescanButton { "Rescan" }, closeButton { "Close" };

private:
    std::vector<Category> knownCategories() const;
    void loadFirstListed();
    void makeSearchField();
    void handleAsyncUpdate() override;

    void keepSearchText();

    ProblemLine problemLine;
    FocusMark focusMark;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};
} // namespace ui
