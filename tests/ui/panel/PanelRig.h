#pragma once

#include "ui/EditorKit.h"
#include "ui/kit/Pump.h"

#include "plugin/OrvoProcessor.h"
#include "ui/foundation/DefaultLookAndFeel.h"
#include "ui/foundation/UserSettings.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/OrvoPanel.h"

#include <memory>

namespace panelrig
{
/** The whole instrument's processor and its panel under one theme, styled
    as an open editor styles it. `standalone` builds the processor as the
    application shell would, so the panel carries its keyboard. The theme
    and the Vintage character are put back as they were found. */
class PanelRig
{
public:
    explicit PanelRig (ui::ThemeName theme = ui::ThemeName::Night, bool standalone = false)
    {
        OrvoEditor::installVintageCharacter();
        ui::vintageKnob = true;
        ui::setTheme (theme);
        look->lookAndFeel.applyPalette();

        juce::AudioProcessor::setTypeOfNextNewPlugin (standalone ? juce::AudioProcessor::wrapperType_Standalone
                                                                 : juce::AudioProcessor::wrapperType_Undefined);
        processor = std::make_unique<OrvoProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    }

    ~PanelRig()
    {
        panel.reset();
        processor.reset();
        ui::setTheme (ui::ThemeName::Night);
        ui::setVintageCharacter (nullptr);
        ui::vintageKnob = false;
        ui::helpIsShown = false;
    }

    /** Builds (or rebuilds) the panel from the processor's current state. */
    OrvoPanel& open()
    {
        panel.reset();
        panel = std::make_unique<OrvoPanel> (*processor);
        panel->setVisible (true);
        return *panel;
    }

    juce::Image render() { return uirig::render (*panel); }

    /** The panel's own paint, without its children (pages drawn over it hide it). */
    juce::Image renderSurface()
    {
        juce::Image image (juce::Image::RGB, panel->getWidth(), panel->getHeight(), true);
        juce::Graphics g (image);
        panel->paint (g);
        return image;
    }

    juce::SharedResourcePointer<ui::DefaultLookAndFeel> look;
    std::unique_ptr<OrvoProcessor> processor;
    std::unique_ptr<OrvoPanel> panel;
};

/** Whether a component and every parent up to (not including) `top` is visible. */
inline bool showing (const juce::Component& c, const juce::Component& top)
{
    for (auto* p = &c; p != nullptr && p != &top; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
    return true;
}
} // namespace panelrig
