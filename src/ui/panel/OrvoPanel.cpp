#include "ui/panel/OrvoPanel.h"

#include "plugin/OrvoProcessor.h"
#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/PanelLookAndFeel.h"

namespace
{
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id)))
        return choice->choices;
    return {};
}

constexpr int keyboardHeight = 80;
} // namespace

OrvoPanel::OrvoPanel (OrvoProcessor& owner) : processor (owner)
{
    auto& tree = processor.parameters;
    const auto& p = ui::palette();

    struct KnobSpec
    {
        const char* id;
        const char* caption;
        const char* help;
        juce::Colour skirt;
    };
    const KnobSpec specs[] = {
        { "decay", "Decay", "How long the string rings", p.orange },
        { "brightness", "Brightness", "Tone of the string loop", p.orange },
        { "pickPosition", "Pick", "Where the string is plucked", p.orange },
        { "f1cutoff", "Cutoff", "Filter 1 cutoff", p.blue },
        { "f1res", "Resonance", "Filter 1 resonance", p.blue },
        { "pan", "Pan", "Stereo position", p.rose },
        { "level", "Level", "Output level", p.rose },
    };
    for (const auto& spec : specs)
    {
        auto knob = std::make_unique<ui::LabelledKnob> (tree, spec.id, spec.caption, spec.help);
        knob->knob.getProperties().set (ui::skirtColourProperty, (juce::int64) spec.skirt.darker (0.3f).getARGB());
        addAndMakeVisible (*knob);
        knobs.push_back (std::move (knob));
    }

    filterType = std::make_unique<ui::AttachedChoice> (tree, "f1type", choicesOf (tree, "f1type"), "Filter 1 type");
    voiceMode = std::make_unique<ui::AttachedChoice> (tree, "voiceMode", choicesOf (tree, "voiceMode"), "Voice mode");
    harmonicTremolo = std::make_unique<ui::AttachedToggle> (tree, "htOn", "Harm Trem", p.rose, "Harmonic tremolo on or off");
    limiter = std::make_unique<ui::AttachedToggle> (tree, "limiter", "Limiter", p.green, "Output limiter");
    for (auto* c : std::initializer_list<juce::Component*> { filterType.get(), voiceMode.get(), harmonicTremolo.get(),
                                                              limiter.get(), &momentary, &themeButton, &meter })
        addAndMakeVisible (c);

    themeButton.setTooltip ("Cycle the theme: Night, Panel, Vintage");
    themeButton.onClick = [this] {
        if (cycleTheme)
            cycleTheme();
    };
    meter.setTooltip ("Output level");

    std::vector<juce::AudioProcessorParameter*> stepParameters;
    for (int n = 1; n <= 16; ++n)
        if (auto* step = tree.getParameter ("trStep" + juce::String (n)))
            stepParameters.push_back (step);
    steps = std::make_unique<ui::StepEditor> (std::move (stepParameters), p.rose);
    steps->setTooltip ("Tremolo steps: draw their levels");
    addAndMakeVisible (*steps);

    if (processor.isStandalone)
    {
        keyboard = std::make_unique<ui::Keyboard> (processor.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard);
        addAndMakeVisible (*keyboard);
    }

    setSize (panelWidth, processor.isStandalone ? standaloneHeight : hostedHeight);
    startTimer (33);
}

OrvoPanel::~OrvoPanel() { stopTimer(); }

void OrvoPanel::timerCallback()
{
    const float l = juce::jlimit (0.0f, 1.0f, processor.published.outputPeak[0].load (std::memory_order_relaxed));
    const float r = juce::jlimit (0.0f, 1.0f, processor.published.outputPeak[1].load (std::memory_order_relaxed));
    if (l != meter.left || r != meter.right)
    {
        meter.left = l;
        meter.right = r;
        meter.repaint();
    }
}

void OrvoPanel::resized()
{
    themeButton.setBounds (1160, 24, 90, 26);
    momentary.setBounds (1060, 24, 80, 26);
    meter.setBounds (1020, 18, 24, 40);

    int x = 60;
    for (auto& knob : knobs)
    {
        knob->setBounds (x, 170, 96, 120);
        x += 112;
    }

    filterType->setBounds (60, 350, 160, 26);
    voiceMode->setBounds (240, 350, 120, 26);
    harmonicTremolo->setBounds (380, 350, 110, 26);
    limiter->setBounds (510, 350, 110, 26);
    steps->setBounds (60, 440, 560, 120);

    if (keyboard != nullptr)
    {
        // All 75 white keys of the MIDI range across the panel.
        keyboard->setScrollButtonsVisible (false);
        keyboard->setKeyWidth ((float) getWidth() / 75.0f);
        keyboard->setBounds (0, getHeight() - keyboardHeight, getWidth(), keyboardHeight);
    }
}

void OrvoPanel::paint (juce::Graphics& g)
{
    const auto& p = ui::palette();
    g.fillAll (p.background);

    g.setColour (p.text);
    g.setFont (ui::fonts::engraved (30.0f, true));
    g.drawText ("ORVO PL-7", 40, 16, 400, 40, juce::Justification::centredLeft);
    g.setColour (p.textDim);
    g.setFont (ui::fonts::legend (15.0f, false));
    g.drawText (juce::String (juce::CharPointer_UTF8 ("Polyphonic string synthesizer \xe2\x80\x94 Quorvane")), 40, 56, 600, 20,
                juce::Justification::centredLeft);

    ui::paintColumn (g, { 40, 120, 800, 200 });
    ui::drawHeaderPlate (g, { 50.0f, 128.0f, 320.0f, 22.0f }, "Exciter", p.orange);
    ui::drawSectionHeader (g, { 500.0f, 128.0f, 320.0f, 22.0f }, "Output", p.rose);

    ui::paintColumn (g, { 40, 330, 800, 250 });
    ui::drawRuledName (g, "Tremolo steps", { 60.0f, 400.0f, 300.0f, 28.0f });

    const auto glass = ui::drawLcd (g, { 880.0f, 130.0f, 340.0f, 40.0f }, false);
    ui::drawLcdText (g, juce::String (juce::CharPointer_UTF8 ("A4 440.0 Hz \xe2\x86\x92 20\xc2\xb0")), glass.reduced (8.0f, 0.0f),
                     ui::fonts::readout (18.0f, true), juce::Justification::centredLeft, 0.8f, 1.0f, false);
    const auto litGlass = ui::drawLcd (g, { 880.0f, 190.0f, 340.0f, 40.0f }, true);
    ui::drawLcdText (g, "120.0 BPM  HOST", litGlass.reduced (8.0f, 0.0f), ui::fonts::readout (18.0f, true),
                     juce::Justification::centredLeft, 0.8f, 1.0f, true);
    ui::drawScreen (g, { 880.0f, 260.0f, 340.0f, 180.0f }, 4.0f);

    g.setColour (p.textDim);
    g.setFont (ui::fonts::legend (14.0f, false));
    g.drawFittedText ("Stand-in panel: the sections and pages arrive with the instrument panel.",
                      { 880, 460, 340, 60 }, juce::Justification::topLeft, 3);
}
