/*
 * Fixtures for the matrix panel tests. Matrix builds the instrument's layout, a PinState over it,
 * the page and set-B atomics and a parameter tree, and makePanel joins them into a MatrixPanel
 * with the default page hints at a given size. VintageScope sets the Vintage theme and character
 * for one test and clears the character when it ends. cellOf turns a source name and a destination
 * name into a grid cell on the page that holds that destination, and passes that page back through
 * its out parameter.
 */
#pragma once

#include "ui/panel/pinmatrix/PinMatrixRig.h"
#include "ui/UiRig.h"
#include "matrix/MatrixTables.h"
#include "matrix/PinState.h"
#include "support/BareProcessor.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/pinmatrix/MatrixPanel.h"

#include <atomic>
#include <memory>

namespace matrixrig
{
// Five float parameters, each with its own range and default; "morph" is the ID that makePanel
// passes to the panel.
inline juce::AudioProcessorValueTreeState::ParameterLayout knobLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "morph", 1 }, "Matrix Morph",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "pan", 1 }, "Pan",
                                                             juce::NormalisableRange<float> (-1.0f, 1.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "decay", 1 }, "Decay",
                                                             juce::NormalisableRange<float> (0.0f, 10.0f), 4.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "level", 1 }, "Level",
                                                             juce::NormalisableRange<float> (-60.0f, 6.0f), 0.0f));
    layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { "amount", 1 }, "Amount",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.5f));
    return layout;
}

/** The instrument's matrix layout and pins, the view state's atomics and a
    parameter tree with the knobs the matrix page and its tests use. */
struct Matrix
{
    std::unique_ptr<qv::matrix::Layout> layout = strings::makeMatrixLayout();
    // Built from *layout, so it must stay declared after layout, because members are initialised
    // in declaration order.
    qv::matrix::PinState pins { *layout };
    std::atomic<int> page { 0 };
    std::atomic<bool> editB { false };
    testsupport::BareProcessor processor;
    // Needs processor to exist already, which its earlier declaration ensures.
    juce::AudioProcessorValueTreeState tree { processor, nullptr, "Rig", knobLayout() };

    // Built from page and editB; tests read these atomics after clicking tabs and set buttons to
    // see what the panel stored.
    ui::MatrixPanel::ViewState view() { return { page, editB }; }

    // Hints are set before updateHints and before setSize, so the layout that setSize triggers
    // already uses them; 1248 x 570 leaves a 50 px header above a 520 px grid.
    std::unique_ptr<ui::MatrixPanel> makePanel (int width = 1248, int height = 570)
    {
        auto panel = std::make_unique<ui::MatrixPanel> (pins, view(), tree, "morph");
        panel->pageHints = ui::MatrixPanel::defaultPageHints();
        panel->updateHints();
        panel->setSize (width, height);
        return panel;
    }
};

/** The Vintage theme with the instrument's character, as the editor sets it. */
struct VintageScope
{
    VintageScope()
    {
        OrvoEditor::installVintageCharacter();
        ui::setTheme (ui::ThemeName::Vintage);
        scope.look.applyPalette();
    }
    // Undoes installVintageCharacter so later tests run without the character.
    ~VintageScope() { ui::setVintageCharacter (nullptr); }

    uirig::ThemeScope scope;
};

/** Row and column of a source into a destination on the page showing it. */
inline ui::PinMatrix::Cell cellOf (const qv::matrix::Layout& layout, const char* source, const char* destination, int& page)
{
    // Both names must exist in the layout; the row is simply the source's index.
    const int s = layout.findSource (source), d = layout.findDestination (destination);
    page = layout.destinations[(size_t) d].page;
    const auto& columns = layout.pageColumns[(size_t) page];
    // The column is the destination's position in its page's column list; if the destination is
    // not listed there, the column equals the list size.
    const auto at = std::find (columns.begin(), columns.end(), d);
    return { s, (int) (at - columns.begin()) };
}
} // namespace matrixrig
