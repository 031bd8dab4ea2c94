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

/** The browser over the whole panel, its card where the panel puts it. */
inline void placeBrowser (juce::Component& panel, ui::PresetBrowser& browser)
{
    panel.addChildComponent (browser);
    browser.setBounds (panel.getLocalBounds());
    browser.setCard ({ 386, 52, 660, 440 });
}

/** The bar in the panel's header, its browser on top. */
inline void placeBar (juce::Component& panel, ui::PresetBar& bar)
{
    panel.addAndMakeVisible (bar);
    bar.setBounds (386, 15, 290, 26);
    placeBrowser (panel, bar.getBrowser());
}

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

/** An alert drawn on its own ground, and the band its text lies in: inside
    the box's 1 px outline and its corners, above its buttons. */
struct DrawnAlert
{
    juce::Image image;
    juce::Colour ground;
    juce::Rectangle<int> textBand;

    /** The band's last 10 columns, where a text too wide for the box is cut off. */
    juce::Rectangle<int> edge() const
    {
        auto band = textBand;
        return band.removeFromRight (10);
    }

    /** The band short of that edge. */
    juce::Rectangle<int> withinEdge() const
    {
        auto band = textBand;
        band.removeFromRight (10);
        return band;
    }

    /** Columns of a band of the image with ink (away from the ground) in them. */
    int inkedColumns (juce::Rectangle<int> band) const
    {
        int columns = 0;
        for (int x = band.getX(); x < band.getRight(); ++x)
        {
            bool inked = false;
            for (int y = band.getY(); y < band.getBottom() && ! inked; ++y)
                inked = uirig::contrastRatio (image.getPixelAt (x, y), ground) > 1.5;
            columns += inked ? 1 : 0;
        }
        return columns;
    }
};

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
        placeBar (panel, *bar);
    }

    /** Whether an alert stands within the editor (the panel). */
    void expectWithinEditor (juce::AlertWindow& box) const
    {
        const auto bounds = box.getScreenBounds();
        EXPECT_TRUE (panel.getScreenBounds().contains (bounds))
            << label << ": the box " << bounds.toString() << " in the editor " << panel.getScreenBounds().toString();
    }

    /** An alert drawn as it shows, saved to /tmp/<imageName> to look at. */
    DrawnAlert draw (juce::AlertWindow& box, const juce::String& imageName) const
    {
        const auto ground = box.findColour (juce::AlertWindow::backgroundColourId);
        const auto image = uirig::render (box, ground);
        uirig::savePng (image, imageName);
        return { image, ground, { 3, 4, image.getWidth() - 6, image.getHeight() - 64 } };
    }

    juce::SharedResourcePointer<ui::DefaultLookAndFeel> editorsLook;
    juce::Component panel;
    juce::String label; ///< the theme's name, for messages and images
};
} // namespace presetbarrig
