#pragma once

#include "ui/foundation/FocusMark.h"
#include "ui/foundation/InstrumentPanel.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/Keyboard.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/foundation/controls/StepEditor.h"
#include "ui/pages/EffectsPage.h"
#include "ui/pages/EnvelopesPage.h"
#include "ui/pages/InputsPage.h"
#include "ui/pages/PerformPage.h"
#include "ui/pages/VoicePage.h"
#include "ui/pages/displays/FilterSection.h"
#include "ui/pages/displays/Joystick.h"
#include "ui/pages/displays/PhosphorScope.h"
#include "ui/panel/KnobModulation.h"
#include "ui/panel/LearnControls.h"
#include "ui/panel/PanelLayout.h"
#include "ui/panel/PanelReadouts.h"
#include "ui/panel/pinmatrix/MatrixPanel.h"
#include "ui/panel/presets/PresetBar.h"

#include <array>
#include <atomic>
#include <memory>

class OrvoProcessor;

/** The instrument's panel: the header with the preset bar and the main
    switches, the EXCITER, STRING, FILTERS and JOYSTICK sections, the lower
    tabs with their pages, the Perform page and, in the application shell,
    the keyboard. Built once per theme (everything theme-dependent is
    decided here); the view state that must survive a rebuild or a restore
    (lower tab, Perform) lives in the processor.

    Message thread only. A tick about every 33 ms is the panel's one clock:
    it mirrors MIDI learn, polls the values the audio thread publishes
    (atomic loads, no lock) and repaints only what changed, follows the view
    state when a restored state moved it, then ticks the displays, the page
    on show, the knob modulation, the keyboard and the preset bar, in that
    order. They run timers of their own only when built alone: the
    framework's timer thread wakes once for every timer due, so ten clocks
    of 33 ms cost ten times one. A hidden page is not ticked at all.

    The clock rides the display's refresh rather than a timer: the framework
    wakes for every refresh anyway (to paint what was repainted), so the
    panel ticks on the first refresh at least `tickMs` less a little slack
    after its last tick (every third at 100 Hz, every second at 60 Hz) and
    costs no wake of its own. What a tick repaints is drawn on that same
    refresh. Without a window (tests) nothing ticks but a direct call. */
class OrvoPanel : public ui::InstrumentPanel
{
public:
    static constexpr int panelWidth = PanelLayout::width;
    static constexpr int hostedHeight = PanelLayout::hostedHeight;
    static constexpr int standaloneHeight = PanelLayout::standaloneHeight;
    static constexpr int tabRadioGroup = 1451;

    /** `presetBrowserMemory` is what the preset browser showed in the panel
        this one replaces (the editor keeps it); none for a first panel. */
    explicit OrvoPanel (OrvoProcessor&, std::shared_ptr<ui::PresetBrowserMemory> presetBrowserMemory = {});
    ~OrvoPanel() override;

    void paint (juce::Graphics&) override;
    /** The ring round the control that Tab gave the keyboard focus to. */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

    /** Shows the Perform page in place of the sections, tabs and pages (or
        back) and stores the choice. */
    void showPerform (bool on);

    /** The header's tempo readouts, drawn from the processor's tempo. */
    void paintVintageTempo (juce::Graphics&, juce::Rectangle<int> area) const;
    void paintTempoLine (juce::Graphics&, juce::Rectangle<int> area) const;

    const PanelLayout& getLayout() const noexcept { return layout; }
    /** The pages under the tabs, MATRIX to EFFECTS. */
    std::array<juce::Component*, 5> getPages() noexcept;
    /** The controls the Perform page replaces. */
    std::vector<juce::Component*> getSectionControls() noexcept;

    /** The panel's tick, callable directly (tests drive it this way). */
    void timerCallback();
    /** Each refresh of the display the panel shows on, at `nowMs` on the
        high-resolution millisecond clock: ticks when the last tick is old enough. */
    void displayRefreshed (double nowMs);
    /** Ticks so far. */
    unsigned int getTicks() const noexcept { return ticks; }

    /** The clock's period and the refresh jitter it tolerates. */
    static constexpr double tickMs = 33.0, tickSlackMs = 7.0;

private:
    juce::AudioProcessorValueTreeState& tree() noexcept;
    void selectTab (int index);
    void helpClicked();
    ui::HeaderReading takeReading();
    void followViewState();
    void tickChildren();
    /** Asks the host to refresh what it shows of the instrument after a
        change no parameter carries (pins, effect order, a loaded preset). */
    void refreshHostDisplay();

public:
    OrvoProcessor& processor;

private:
    std::atomic<int>& storedLowerTab;
    std::atomic<bool>& storedPerform;
    const PanelLayout layout;

public:
    ui::LabelledKnob length, colour, velBright, exciterLevel, pickPos, extBlend;
    ui::AttachedChoice extMode;
    ui::PhosphorScope scope;
    ui::LabelledKnob decay, brightness, release;
    ui::FilterSection filterSection;
    ui::LabelledKnob outputLevel, pan;
    ui::Joystick joystick;
    juce::TextButton performButton;
    ui::PerformPage performPage;
    std::array<juce::TextButton, 5> tabs;
    ui::MatrixPanel matrixPage;
    ui::EnvelopesPage envelopesPage;
    ui::InputsPage inputsPage;
    ui::VoicePage voicePage;
    ui::EffectsPage effectsPage;
    ui::PeakMeter meter;
    juce::TextButton themeButton;
    ui::AttachedToggle limit, live;
    ui::PresetBar presetBar;
    LearnControls learn;
    juce::TextButton helpButton { "Help" };
    ui::HeaderReadouts readouts;
    ui::Keyboard keyboard;

private:
    bool shownPerform = false;
    int shownTab = -1;
    unsigned int ticks = 0;
    // Built last, over every knob above; destroyed first.
    std::unique_ptr<ui::MatrixModulationDisplay> modulation;

public:
    ui::MatrixModulationDisplay* getModulationDisplay() noexcept { return modulation.get(); }
    ui::FocusMark& getFocusMark() noexcept { return focusMark; }

private:
    // The panel's ground round its controls; the browser rings its own.
    ui::FocusMark focusMark { *this, [] { return ui::palette().background; }, ui::FocusMark::Rings::keyMovedFocus };
    double lastTickMs = -1.0e9; // the first refresh ticks
    // Declared last: no refresh reaches a panel whose members are going.
    juce::VBlankAttachment displayClock { this, [this] { displayRefreshed (juce::Time::getMillisecondCounterHiRes()); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OrvoPanel)
};
