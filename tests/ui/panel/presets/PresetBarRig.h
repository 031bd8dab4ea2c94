#pragma once

// A preset bar on a real processor's preset manager over an empty user
// preset folder, and the means to answer its windows without a modal loop:
// the topmost modal window is read and dismissed, and the message loop is
// pumped so its callback runs.

#include "state/presets/PresetRig.h"
#include "ui/EditorKit.h"
#include "ui/foundation/DefaultLookAndFeel.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/presets/FailureBox.h"
#include "ui/panel/presets/PresetBar.h"

namespace presetbarrig
{
using uirig::pump;

inline juce::AlertWindow* topWindow()
{
    return dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
}

/** An alert's message, as the window keeps it for screen readers (behind
    the window's title and ". "). */
inline juce::String messageOf (juce::AlertWindow& window)
{
    for (auto* child : window.getChildren())
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            const auto text = label->getText();
            const auto titled = window.getName() + ". ";
            return text.startsWith (titled) ? text.substring (titled.length()) : text;
        }
    return {};
}

/** Answers the topmost window with a result and lets its callback run. */
inline void answer (int result)
{
    if (auto* window = juce::Component::getCurrentlyModalComponent())
        window->exitModalState (result);
    pump();
}

class BarFixture : public presetrig::UserPresetFolder
{
protected:
    void SetUp() override
    {
        UserPresetFolder::SetUp();
        dismissAll();
    }
    void TearDown() override
    {
        dismissAll();
        bar.reset();
        processor.reset();
        UserPresetFolder::TearDown();
    }

    /** Builds the processor (listing whatever files the test wrote) and a
        bar of the header's size on its manager. */
    void build()
    {
        processor = std::make_unique<OrvoProcessor>();
        bar = std::make_unique<ui::PresetBar> (processor->presets);
        bar->setSize (290, 26);
        bar->onChange = [this] { ++changes; };
        bar->openFolder = [this] (const juce::File& f, std::function<void (bool)> finished) {
            opened.push_back (f);
            finished (openerSucceeds);
        };
    }

    qv::presets::Manager& manager() { return processor->presets; }
    int indexOf (const juce::String& name)
    {
        for (int i = 0; i < manager().getNumPresets(); ++i)
            if (manager().getPresetName (i) == name)
                return i;
        return -1;
    }

    /** Opens the save dialog and answers it with a name and category. */
    void saveThroughDialog (const juce::String& name, int categoryItem = -1)
    {
        bar->showSaveDialog();
        auto* dialog = dynamic_cast<ui::SaveDialog*> (juce::Component::getCurrentlyModalComponent());
        ASSERT_NE (dialog, nullptr);
        dialog->getTextEditor ("name")->setText (name);
        if (categoryItem >= 0)
            dialog->getCategoryBox()->setSelectedItemIndex (categoryItem);
        answer (ui::SaveDialog::saveResult);
    }

    static void dismissAll()
    {
        for (int guard = 0; guard < 8 && juce::Component::getCurrentlyModalComponent() != nullptr; ++guard)
            answer (0);
    }

    uirig::ThemeScope theme;
    std::unique_ptr<OrvoProcessor> processor;
    std::unique_ptr<ui::PresetBar> bar;
    int changes = 0;
    bool openerSucceeds = true;
    std::vector<juce::File> opened;
};
/** The same under the theme of the test's parameter, the desktop's windows
    (the dialog, the questions) styled as an open editor styles them, and
    `panel` to stand for the editor's panel. */
class ThemedBarFixture : public BarFixture, public ::testing::WithParamInterface<ui::ThemeName>
{
protected:
    void SetUp() override
    {
        BarFixture::SetUp();
        if (GetParam() == ui::ThemeName::Vintage)
            OrvoEditor::installVintageCharacter();
        ui::setTheme (GetParam());
        theme.look.applyPalette();
        editorsLook->lookAndFeel.applyPalette();
        ui::setVintageCharacter (nullptr);
        label = ui::themeSettingText (GetParam());
    }

    void TearDown() override
    {
        panel.setLookAndFeel (nullptr);
        panel.removeAllChildren();
        BarFixture::TearDown();
    }

    /** The bar in the panel's header at the panel's width, the browser on top. */
    void placeInPanel (int width = 1280, int height = 560)
    {
        panel.setLookAndFeel (&theme.look);
        panel.setSize (width, height);
        panel.addAndMakeVisible (*bar);
        bar->setBounds (386, 15, 290, 26);
        auto& browser = bar->getBrowser();
        panel.addChildComponent (browser);
        browser.setBounds (panel.getLocalBounds());
        browser.setCard ({ 386, 52, 660, 440 });
    }

    juce::SharedResourcePointer<ui::DefaultLookAndFeel> editorsLook;
    juce::Component panel;
    juce::String label; ///< the theme's name, for messages and images
};
} // namespace presetbarrig
