#pragma once

// Reading a built juce::PopupMenu without showing it: its items in order
// (submenus flattened, with their path), their ticks and enabled state, and
// choosing one the way the menu would (the item's own action, then the result
// handler with its id). renderMenu paints the menu's items into an image with
// the current look-and-feel, for looking at a menu in a test.

#include "JuceIncludes.h"

#include <functional>
#include <vector>

namespace uirig
{
struct MenuEntry
{
    juce::String text;   ///< empty for a separator
    juce::String path;   ///< submenu names and the text, joined by " / "
    int id = 0;
    bool enabled = true, ticked = false, separator = false, header = false, hasSubMenu = false;
    juce::PopupMenu::Item item; ///< a copy, with its action
};

/** Every item of a menu in display order; a submenu's own entry comes
    first, its items follow with their paths. */
inline std::vector<MenuEntry> readMenu (const juce::PopupMenu& menu, const juce::String& prefix = {})
{
    std::vector<MenuEntry> entries;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        MenuEntry e;
        e.text = item.text;
        e.path = prefix.isEmpty() ? item.text : prefix + " / " + item.text;
        e.id = item.itemID;
        e.enabled = item.isEnabled;
        e.ticked = item.isTicked;
        e.separator = item.isSeparator;
        e.header = item.isSectionHeader;
        e.hasSubMenu = item.subMenu != nullptr;
        e.item = item;
        entries.push_back (e);
        if (item.subMenu != nullptr)
            for (auto& sub : readMenu (*item.subMenu, e.path))
                entries.push_back (std::move (sub));
    }
    return entries;
}

/** The first entry with this text (or path), or null. */
inline const MenuEntry* findEntry (const std::vector<MenuEntry>& entries, const juce::String& textOrPath)
{
    for (const auto& e : entries)
        if (! e.separator && (e.text == textOrPath || e.path == textOrPath))
            return &e;
    return nullptr;
}

/** The texts of the selectable items (no separators or headers), in order. */
inline juce::StringArray menuTexts (const juce::PopupMenu& menu)
{
    juce::StringArray texts;
    for (const auto& e : readMenu (menu))
        if (! e.separator && ! e.header && ! e.hasSubMenu)
            texts.add (e.text);
    return texts;
}

/** Chooses an item as a click on it would: nothing for a missing, disabled,
    separator or submenu item (returns false); otherwise the item's action
    runs (synchronously here, where the menu posts it) and then the result
    handler, when given, with the item's id. */
inline bool choose (const juce::PopupMenu& menu, const juce::String& textOrPath,
                    const std::function<void (int)>& resultHandler = {})
{
    const auto entries = readMenu (menu);
    const auto* e = findEntry (entries, textOrPath);
    if (e == nullptr || ! e->enabled || e->header || e->hasSubMenu || (e->id == 0 && e->item.action == nullptr))
        return false;
    if (e->item.action != nullptr)
        e->item.action();
    if (resultHandler != nullptr)
        resultHandler (e->id);
    return true;
}

/** Paints a menu's top-level items (as the open menu would, none
    highlighted unless `highlightedId`) into an image `width` wide. */
inline juce::Image renderMenu (const juce::PopupMenu& menu, juce::PopupMenu::LookAndFeelMethods& look, int width = 240, int highlightedId = 0)
{
    const juce::PopupMenu::Options options;
    std::vector<std::pair<juce::PopupMenu::Item, int>> rows;
    int height = 4;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        int w = 0, h = 0;
        look.getIdealPopupMenuItemSizeWithOptions (item.text, item.isSeparator, -1, w, h, options);
        rows.emplace_back (item, h);
        height += h;
    }
    juce::Image image (juce::Image::ARGB, width, height + 4, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    look.drawPopupMenuBackgroundWithOptions (g, width, height + 4, options);
    int y = 4;
    for (const auto& [item, h] : rows)
    {
        const juce::Rectangle<int> area (0, y, width, h);
        if (item.isSectionHeader)
            look.drawPopupMenuSectionHeaderWithOptions (g, area, item.text, options);
        else
            look.drawPopupMenuItemWithOptions (g, area, item.itemID != 0 && item.itemID == highlightedId, item, options);
        y += h;
    }
    return image;
}
} // namespace uirig
