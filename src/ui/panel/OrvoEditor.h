#pragma once

#include "Product.h"
#include "ui/foundation/EditorShell.h"

#include <memory>

class OrvoProcessor;

namespace ui
{
struct PresetBrowserMemory;
} // namespace ui

/** The instrument's editor: the family shell around the instrument panel,
    with the instrument's Vintage character and walnut cheeks. */
class OrvoEditor : public ui::EditorShell
{
public:
    explicit OrvoEditor (OrvoProcessor&);

    /** Installs the instrument's adjustment of the Vintage theme (a plain
        black cabinet with ruled sections and display-style widgets). */
    static void withVintageCharacter (OrvoProcessor&);
    /** The same, for code that has no processor at hand (the hook uses none). */
    static void installVintageCharacter();

    static constexpr const char* appName = product::name;

private:
    // What the preset browser shows beyond the current preset, handed from
    // each panel to the next one a theme change builds.
    std::shared_ptr<ui::PresetBrowserMemory> presetBrowserMemory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoEditor)
};
