/*
 * Builds the instrument panel and drives it from one clock. The constructor binds each control to
 * its parameter, sets drawing and Tab order, wires the switches, restores the lower tab and
 * Perform choice from the processor's atomics, then stops the children's own timers so they follow
 * the panel. displayRefreshed thins display refreshes down to ticks. Each tick mirrors MIDI learn,
 * follows a restored view state, reads the audio thread's published values and repaints only what
 * changed, then ticks the displays at divided rates. selectTab and showPerform write both the
 * stored atomics and the shown fields that followViewState compares.
 */
#include "ui/panel/OrvoPanel.h"

#include "BuildInfo.h"
#include "plugin/EditorView.h"
#include "plugin/OrvoProcessor.h"
#include "ui/foundation/ComponentProperties.h"
#include "ui/foundation/Palette.h"
#include "ui/foundation/UserSettings.h"
#include "ui/pages/FamilyPage.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/PanelPainting.h"

namespace
{
// Returns the option names of a choice parameter. It returns an empty list when the id is unknown
// or names a parameter of another kind, because the dynamic_cast then yields null.
juce::StringArray choicesOf (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (tree.getParameter (id)))
        return choice->choices;
    return {};
}

// juce::var has no colour type, so the darkened colour travels as its ARGB. It is widened to int64
// so an opaque colour, whose top byte is 0xFF, stays positive instead of wrapping to a negative
// int.
juce::var skirt (juce::Colour c, float darkening) { return (juce::int64) c.darker (darkening).getARGB(); }

// The lower tab as the saved state allows it: one tab for each whole number
// of the view's range.
constexpr auto lowerTabKey = EditorView::keys[EditorView::lowerTabField];
// For example, a saved range of five values matches the five tabs. Adding a tab without widening
// the view's key stops the build here.
static_assert (lowerTabKey.highest - lowerTabKey.lowest + 1 == std::tuple_size<decltype (OrvoPanel::tabs)>::value,
               "one lower tab for each value the saved view allows");

// Clamps into the view's range. For a range of 0 to 4, a stored 7 becomes 4 and a stored -1
// becomes 0. Every tab index that reaches selectTab from a stored value passes through here.
int heldTab (int stored) { return juce::jlimit (lowerTabKey.lowest, lowerTabKey.highest, stored); }

// Tooltip texts for the LIMIT and LIVE switches, and the help line handed to the inputs page.
constexpr const char* limitHelp =
    "Output limiter at -0.3 dBFS (lights red while it's reducing), transparent below that. In LIVE an exact ceiling "
    "that rounds peaks over softly; out of LIVE a look-ahead brick wall. A setup choice, so presets leave it alone";
constexpr const char* liveHelp =
    "LIVE: no added delay when you play (the effects and the limiter don't look ahead). Switch it off for the "
    "look-ahead versions: the flanger's Through-zero, the harmonic tremolo's linear-phase Crossover and Scan, and the "
    "limiter that sees peaks coming, at about 9 ms of latency (which a host makes up for on playback). A setup choice, "
    "saved with the project: presets leave it alone";
constexpr const char* inputsHelp =
    "Followers turn the loudness of incoming audio into control signals for the matrix (Follower 1-3 rows). Ext In is "
    "the input itself: a matrix source at audio rate, and the external exciter (Ext Blend). Neither is heard directly. "
    "Standalone: choose the audio input under Options and un-mute it. In a DAW: route a track to the side-chain.";

// Printed as the envelopes page's help line, further down; voiceHelp goes to the voice page.
constexpr const char* envelopesHelp =
    "The string rings and dies away by itself. These four envelopes move whatever you pin them to on the MATRIX page. "
    "Drag the points to change a shape.";
constexpr const char* voiceHelp =
    "Poly: each note has its own string (up to 23). Re-striking a note that still rings either plucks the same string "
    "again (Re-excite) or takes a new one while the old one rings out (New Voice). Mono: one string, plucked by every "
    "note, gliding to it. Legato: a note played while another key is held only moves the string's pitch (a hammer-on); "
    "Glide sets how long that takes. Unison plays each note on several detuned strings.";
} // namespace

// Members are built in the order the header declares them, not in this list's order. processor
// comes first, so tree() is usable by every initializer after it. The two stored references point
// into the processor's view state, which is what lets the tab and Perform choice survive this
// panel. The layout depends on isStandalone because only the application shell shows the keyboard.
OrvoPanel::OrvoPanel (OrvoProcessor& owner, std::shared_ptr<ui::PresetBrowserMemory> presetBrowserMemory)
    : processor (owner),
      storedLowerTab (owner.view.lowerTab),
      storedPerform (owner.view.perform),
      layout (PanelLayout::make (owner.isStandalone)),
      length (tree(), "burstLength", "Length", "How long the noise burst lasts (the pluck)"),
      colour (tree(), "burstColour", "Colour", "The burst's tone: dark (low-pass) below the centre, bright (high-pass) above"),
      velBright (tree(), "velocityBrightness", "Vel Bright", "How much softer notes darken the burst (harder plucks are brighter)"),
      exciterLevel (tree(), "exciterLevel", "Level", "How hard the string is plucked (Velocity scales it through the matrix)"),
      pickPos (tree(), "pickPosition", "Pick Pos",
               "Where along the string it's plucked: towards the middle removes more harmonics (Off = no comb)"),
      extBlend (tree(), "blend", "Ext Blend", "Noise burst (0%) or the external input (100%) as the exciter"),
      extMode (tree(), "extMode", choicesOf (tree(), "extMode"),
               "External exciter: Gated = shaped like the burst at each pluck; Continuous = feeds the string while the key is held"),
      scope ([&owner] (float* out, int) { return owner.published.scopeBuffer.read (out); }),
      decay (tree(), "decay", "Decay",
             "How long the string rings: the fundamental's T60 (time to fall 60 dB), the same across the keyboard"),
      brightness (tree(), "brightness", "Brightness",
                  "How long the high partials ring (their T60 at 4 kHz: 3 ms at 0%, 0.3 s at 50%, 30 s at 100%, never longer than Decay)"),
      release (tree(), "release", "Release", "How long the string rings after the key is let go (T60; never longer than Decay)"),
      filterSection (tree()),
      outputLevel (tree(), "level", "Level", "Output level"),
      pan (tree(), "pan", "Pan", "Stereo position"),
      joystick (tree(), "joyX", "joyY"),
      performPage (tree(), [&owner] (float* out, int) { return owner.published.scopeBuffer.read (out); }, "STRING",
                   "delay line, newest note", "joyX", "joyY",
                   { "morph", "Morph", "Morph between pin sets A and B", "MACROS & MORPH" }),
      matrixPage (owner.pins, { owner.view.matrixPage, owner.view.matrixEditB }, tree(), "morph"),
      envelopesPage (tree(), owner.published.telemetry,
                     [&owner] { return (double) owner.published.engineBpm.load (std::memory_order_relaxed); }),
      inputsPage (tree(), owner.published.followers, owner.published.inputPeak, inputsHelp),
      voicePage (tree(), voiceHelp),
      effectsPage (tree(), owner.fxChain.getOrder(), [this] { refreshHostDisplay(); }),
      limit (tree(), "limiter", "LIMIT", ui::palette().orange.darker (0.2f), limitHelp),
      live (tree(), "live", "LIVE", ui::palette().orange.darker (0.2f), liveHelp),
      presetBar (owner.presets, std::move (presetBrowserMemory)),
      learn (owner.midiLearn, owner, owner.parameters),
      keyboard (owner.keyboardState, juce::MidiKeyboardComponent::horizontalKeyboard)
{
    // The palette is read once here; a theme change builds a new panel rather than restyling this
    // one.
    const auto& p = ui::palette();

    // Exciter knobs get a rose skirt darkened by 0.35, string knobs an orange one darkened by
    // 0.45.
    for (auto* knob : { &length, &colour, &velBright, &exciterLevel, &pickPos, &extBlend })
        knob->knob.getProperties().set (ui::skirtColourProperty, skirt (p.rose, 0.35f));
    for (auto* knob : { &decay, &brightness, &release })
        knob->knob.getProperties().set (ui::skirtColourProperty, skirt (p.orange, 0.45f));

    // Drawing order, back to front.
    for (auto* c : std::initializer_list<juce::Component*> {
             &length, &colour, &velBright, &exciterLevel, &pickPos, &extBlend, &extMode, &scope, &decay, &brightness,
             &release, &filterSection, &outputLevel, &pan, &joystick, &matrixPage, &envelopesPage, &inputsPage, &voicePage,
             &effectsPage, &meter, &themeButton, &performButton, &limit, &live, &presetBar, &learn.learnButton,
             &learn.mappingsArrow })
        addAndMakeVisible (c);
    // Gives the LIVE switch an id by which it can be found among the panel's children.
    live.setComponentID ("liveKey");
    // Tab goes along the title strip from left to right: the framework
    // orders by top edge first, and the level and pan knobs stand higher
    // than the keys and the mappings arrow lower, so Tab went from the
    // theme key back to the arrow.
    int order = 0;
    // Explicit orders 1 to 9 override the framework's top-edge ordering for these nine controls.
    for (auto* c : std::initializer_list<juce::Component*> { &presetBar, &learn.learnButton, &learn.mappingsArrow,
                                                             &outputLevel, &pan, &live, &limit, &performButton,
                                                             &themeButton })
        c->setExplicitFocusOrder (++order);
    // Added after every visible child, so when shown it sits in front of the sections it replaces;
    // it starts hidden until showPerform.
    addChildComponent (performPage);
    // Both joysticks share the published recorder, so the header's and the Perform page's joystick
    // follow the same take.
    joystick.setRecorder (owner.published.recorder);
    performPage.joystick.setRecorder (owner.published.recorder);
    // The Perform page's tempo sits at the right end of its strip, as wide as
    // the header's own readout of the theme: the period cabinet's seven-segment
    // window with its tag, or the line of text.
    if (p.ruled)
        performPage.tempoPainter = [this, width = layout.vintageTempo.getWidth()] (juce::Graphics& g, juce::Rectangle<int> area) {
            // The painter keeps the right-hand slice, capped at the area. A captured width of 90
            // in an area 60 wide takes all 60.
            paintVintageTempo (g, area.removeFromRight (juce::jmin (width, area.getWidth())));
        };
    else
        performPage.tempoPainter = [this, width = layout.tempoLine.getWidth()] (juce::Graphics& g, juce::Rectangle<int> area) {
            paintTempoLine (g, area.removeFromRight (juce::jmin (width, area.getWidth())));
        };
    // The period cabinet's Morph knob wears the plain ring, not the page's orange one.
    if (p.ruled)
        performPage.fifthKnob.knob.getProperties().remove (ui::skirtColourProperty);
    // The painter and the knob's properties changed after the page was built, so it is laid out
    // and drawn again.
    performPage.resized();
    performPage.repaint();

    // The header knobs are too small for a value box; their popup shows the value.
    for (auto* knob : { &outputLevel, &pan })
    {
        knob->showValueBox = false;
        // With no box, the 80 by 14 size is unused; resized then lays the knob out without its
        // value box.
        knob->knob.setTextBoxStyle (juce::Slider::NoTextBox, false, 80, 14);
        knob->resized();
    }

    performButton.setButtonText ("PERFORM");
    performButton.setClickingTogglesState (true);
    performButton.setTooltip ("The Perform page: scope, joystick, macros and Morph");
    // Runs after the click has flipped the toggle, so getToggleState is the new choice.
    performButton.onClick = [this] { showPerform (performButton.getToggleState()); };
    performButton.getProperties().set (ui::accentKeyProperty, true);

    // Names are in the same order as getPages, so a tab's index is also its page's index.
    static const char* const tabNames[] = { "MATRIX", "ENVELOPES", "INPUTS", "VOICE", "EFFECTS" };
    for (int i = 0; i < (int) tabs.size(); ++i)
    {
        auto& tab = tabs[(size_t) i];
        tab.setButtonText (tabNames[i]);
        tab.setClickingTogglesState (true);
        tab.setRadioGroupId (tabRadioGroup);
        // Only the tab switched on acts; the one the radio group switches off does not select
        // anything.
        tab.onClick = [this, i] {
            if (tabs[(size_t) i].getToggleState())
                selectTab (i);
        };
        addAndMakeVisible (tab);
    }

    helpButton.setButtonText ("HELP");
    helpButton.setClickingTogglesState (true);
    // dontSendNotification keeps helpClicked from rewriting the saved setting during construction.
    helpButton.setToggleState (ui::helpIsShown, juce::dontSendNotification);
    helpButton.setTooltip ("Show or hide the instructions printed on the panel");
    helpButton.onClick = [this] { helpClicked(); };
    // Starts hidden; showPerform shows it only where the palette asks for help on request and
    // Perform is off.
    addChildComponent (helpButton);

    meter.setTooltip ("Output level");
    const auto themeText = ui::EditorShell::themeKeyText();
    themeButton.setButtonText (themeText.text);
    themeButton.setTooltip (themeText.tooltip);
    // cycleTheme is an empty std::function until something assigns it, hence the check.
    themeButton.onClick = [this] {
        if (cycleTheme)
            cycleTheme();
    };

    // Stage times would crowd the envelope displays where the palette says so
    // (the period cabinet's small screens).
    if (! ui::palette().envelopeStageTimes)
        for (auto& column : envelopesPage.columns)
            column->display.setShowTimes (false);

    ui::styleHelp (envelopesPage.help, envelopesHelp);
    envelopesPage.help.setJustificationType (juce::Justification::centredLeft);
    envelopesPage.addChildComponent (envelopesPage.help);
    // Visible only when there is text and the help line is switched on; resized then places it.
    envelopesPage.help.setVisible (envelopesPage.help.getText().isNotEmpty() && ui::helpLineShown());
    envelopesPage.resized();

    // Pin and effect-order changes carry no parameter, so the host is told about them separately.
    matrixPage.onChange = [this] { refreshHostDisplay(); };
    matrixPage.pageHints = ui::MatrixPanel::defaultPageHints();
    matrixPage.updateHints();

    // Hosted, the keyboard is made but never shown: its clock would run for nothing.
    keyboard.followOwnersClock();
    // Hosted, the keyboard is never added. Standalone it covers keys 21 to 108 with key 60 named
    // C4, and starts at the lowest key.
    if (processor.isStandalone)
    {
        keyboard.setOctaveForMiddleC (4);
        keyboard.setAvailableRange (21, 108);
        keyboard.setLowestVisibleKey (21);
        keyboard.setKeyWidth (24.0f);
        addAndMakeVisible (keyboard);
    }

    // The browser covers the whole panel, above every other child.
    addChildComponent (presetBar.getBrowser());
    presetBar.onChange = [this] { refreshHostDisplay(); };
    // The preset notice is painted in the title area, so only that strip is redrawn.
    presetBar.onNoticeChange = [this] { repaint (layout.title); };
    presetBar.setAboutText (product::build::aboutText());

    // A stored tab out of range (an older or foreign state) is clamped and kept.
    const int tab = heldTab (storedLowerTab.load());
    // The clamped value is written back so the processor's state holds a valid tab even if it was
    // loaded out of range.
    storedLowerTab.store (tab);
    // selectTab runs first, while shownPerform is still false; showPerform then either hides the
    // pages again or reselects the same tab.
    selectTab (tab);
    showPerform (storedPerform.load());

    // Width is fixed; height comes from the layout and so includes the keyboard strip only
    // standalone. setSize triggers resized.
    setSize (panelWidth, layout.height);

    // Made after every knob it overlays exists; the destructor releases it first.
    modulation = std::make_unique<ui::MatrixModulationDisplay> (processor.published.modulationDisplay, *this, tree());

    // One clock for the whole panel: every child that ticks follows it.
    for (auto* display : { static_cast<juce::Timer*> (&scope), static_cast<juce::Timer*> (&joystick),
                           static_cast<juce::Timer*> (&performPage.scope), static_cast<juce::Timer*> (&performPage.joystick),
                           static_cast<juce::Timer*> (&matrixPage.matrix), static_cast<juce::Timer*> (&presetBar) })
        display->stopTimer();
    // These children keep their own rates through the tick count that tickChildren passes on,
    // rather than timers.
    filterSection.followPanelClock();
    for (ui::FamilyPage* page : { static_cast<ui::FamilyPage*> (&envelopesPage), static_cast<ui::FamilyPage*> (&inputsPage),
                                  static_cast<ui::FamilyPage*> (&voicePage), static_cast<ui::FamilyPage*> (&effectsPage) })
        page->followPanelClock();
    modulation->followPanelClock();
}

OrvoPanel::~OrvoPanel()
{
    // Detaching the refresh callback first means no tick can start while the body and members are
    // torn down. The modulation display is then released before the knobs it refers to.
    displayClock = {};
    modulation.reset();
}

void OrvoPanel::displayRefreshed (double nowMs)
{
    // The gate lets a refresh through at 26 ms or more after the last tick. At 60 Hz, 16.7 ms is
    // too early and 33.3 ms passes. At 144 Hz, 6.9, 13.9 and 20.8 ms fail and 27.8 ms passes. The
    // initial lastTickMs of -1e9 makes the first refresh pass.
    if (nowMs - lastTickMs < tickMs - tickSlackMs)
        return;
    // Set to this refresh's time, not to the last tick plus tickMs. After a stall the panel ticks
    // once and does not fire a burst to catch up.
    lastTickMs = nowMs;
    timerCallback();
}

void OrvoPanel::refreshHostDisplay()
{
    // Flags a non-parameter state change so the host refreshes what it shows without a parameter
    // having moved.
    processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withNonParameterStateChanged (true));
}

juce::AudioProcessorValueTreeState& OrvoPanel::tree() noexcept { return processor.parameters; }

std::array<juce::Component*, 5> OrvoPanel::getPages() noexcept
{
    // Same order as the tab buttons and tabNames; selectTab relies on this.
    return { &matrixPage, &envelopesPage, &inputsPage, &voicePage, &effectsPage };
}

std::vector<juce::Component*> OrvoPanel::getSectionControls() noexcept
{
    // Only these sections and the tabs give way to Perform; the header's knobs, switches and
    // preset bar stay.
    std::vector<juce::Component*> controls { &length, &colour, &velBright, &exciterLevel, &pickPos, &extBlend, &extMode,
                                             &scope, &decay, &brightness, &release, &filterSection, &joystick };
    for (auto& tab : tabs)
        controls.push_back (&tab);
    return controls;
}

void OrvoPanel::selectTab (int index)
{
    // The index must be a valid tab: callers pass a heldTab result or a button's loop index. It is
    // stored in the processor before anything is shown.
    storedLowerTab.store (index);
    shownTab = index;
    tabs[(size_t) index].setToggleState (true, juce::dontSendNotification);
    const auto pages = getPages();
    for (int i = 0; i < (int) pages.size(); ++i)
        pages[(size_t) i]->setVisible (i == index && ! shownPerform);
}

void OrvoPanel::showPerform (bool on)
{
    // The choice goes to the processor first, so a rebuilt panel or saved state gets it.
    storedPerform.store (on);
    shownPerform = on;
    performButton.setToggleState (on, juce::dontSendNotification);
    performPage.setVisible (on);
    for (auto* c : getSectionControls())
        c->setVisible (! on);
    helpButton.setVisible (ui::palette().helpOnRequest && ! on);

    if (on)
        for (auto* page : getPages())
            page->setVisible (false);
    else
        selectTab (heldTab (storedLowerTab.load()));
    // The whole panel repaints because paint draws a different surface for Perform.
    repaint();
}

void OrvoPanel::helpClicked()
{
    ui::helpIsShown = helpButton.getToggleState();
    // Saved as "on" or "off" under the app's name, the same setting the editor reads at start-up.
    ui::writeSetting (OrvoEditor::appName, "help", ui::helpIsShown ? "on" : "off");
    repaint();
    // The matrix page draws help of its own, so it is repainted too.
    matrixPage.repaint();
}

void OrvoPanel::followViewState()
{
    // A restored state (a host reloading its project, the standalone's
    // "Load a saved state...") moves these under an open editor: follow them
    // as a whole, so the frames and the controls never disagree.
    const bool perform = storedPerform.load();
    // Perform is followed first. Leaving Perform calls selectTab with the stored tab, so the tab
    // check below then usually finds nothing to do.
    if (perform != shownPerform)
        showPerform (perform);

    const int stored = storedLowerTab.load();
    const int tab = heldTab (stored);
    // Writes a clamped value back when a restored state held an out-of-range tab.
    if (tab != stored)
        storedLowerTab.store (tab);
    if (tab != shownTab)
        selectTab (tab);
}

ui::HeaderReading OrvoPanel::takeReading()
{
    ui::HeaderReading r;
    // Relaxed loads: each value is read on its own, and no ordering between them is needed.
    r.peakLeft = processor.published.outputPeak[0].load (std::memory_order_relaxed);
    r.peakRight = processor.published.outputPeak[1].load (std::memory_order_relaxed);
    // Exchange takes the published gain and leaves 1.0, a gain that changes nothing. Each tick
    // therefore sees only what the audio thread wrote since the last one.
    r.limiterGain = processor.published.limiterGain.exchange (1.0f);
    r.bpm = processor.published.engineBpm.load (std::memory_order_relaxed);
    r.tempoSource = processor.published.tempoSource.load (std::memory_order_relaxed);
    r.voices = processor.published.activeVoiceCount.load (std::memory_order_relaxed);
    return r;
}

void OrvoPanel::timerCallback()
{
    // The status line is painted in the title strip, so only that area is redrawn.
    if (learn.tick())
        repaint (layout.title);

    followViewState();

    // Compares this reading with the last one and reports which parts changed; the meter levels
    // are copied across every tick.
    const auto changes = readouts.take (takeReading());
    meter.left = readouts.meterLeft;
    meter.right = readouts.meterRight;
    if (changes.meter)
        meter.repaint();
    if (changes.limiterLight)
        limit.setColour (juce::TextButton::buttonOnColourId,
                         readouts.limiterLit ? ui::palette().red : ui::palette().orange.darker (0.2f));
    if (changes.tempo)
    {
        if (! shownPerform) // the Perform page covers the header's readout
            repaint (ui::palette().ruled ? layout.vintageTempo : layout.tempoLine);
        // The Perform page's own tempo area is repainted whether or not it shows.
        performPage.repaint (performPage.tempoArea);
    }
    // The voice count is painted in the tab row.
    if (changes.voices)
        repaint (layout.tabRow);

    tickChildren();
}

void OrvoPanel::tickChildren()
{
    // Counts ticks for the divided rates below: every third is about 100 ms and every eighth about
    // 264 ms at 33 ms a tick.
    ++ticks;
    // The scopes take frames only while they show; the joysticks follow
    // the recorder's take even while hidden, as they did on clocks of their own.
    scope.timerCallback();
    performPage.scope.timerCallback();
    joystick.timerCallback();
    performPage.joystick.timerCallback();
    // With Perform on, the filter section, matrix and pages are hidden, so none of them is ticked.
    if (! shownPerform)
    {
        if (ticks % 3 == 0) // its 100 ms
            filterSection.timerCallback();
        if (matrixPage.isVisible())
            matrixPage.matrix.timerCallback();
        // Each page gets the tick count and takes its own share of it.
        for (ui::FamilyPage* page : { static_cast<ui::FamilyPage*> (&envelopesPage), static_cast<ui::FamilyPage*> (&inputsPage),
                                      static_cast<ui::FamilyPage*> (&voicePage), static_cast<ui::FamilyPage*> (&effectsPage) })
            page->panelTick (ticks);
    }
    // Null once the destructor has released it.
    if (modulation != nullptr)
        modulation->timerCallback();
    // Visible only in the standalone shell.
    if (keyboard.isVisible())
        keyboard.followKeys();
    if (ticks % 8 == 0) // its 250 ms
        presetBar.timerCallback();
}

void OrvoPanel::resized()
{
    const auto& l = layout;
    // Every rectangle comes from the layout computed once in the constructor; resized only copies
    // them.
    meter.setBounds (l.meter);
    themeButton.setBounds (l.themeButton);
    performButton.setBounds (l.perform);
    limit.setBounds (l.limit);
    live.setBounds (l.live);
    pan.setBounds (l.pan);
    outputLevel.setBounds (l.outputLevel);
    presetBar.setBounds (l.presetBar);
    presetBar.getBrowser().setBounds (l.browser);
    // The browser is given the whole-panel bounds plus the card it draws inside them.
    presetBar.getBrowser().setCard (l.browserCard);
    learn.learnButton.setBounds (l.midiLearn);
    learn.mappingsArrow.setBounds (l.mappingsArrow);
    performPage.setBounds (l.performPage);

    // The array's order matches the layout's exciterKnobs slots, index for index.
    const std::array<ui::LabelledKnob*, 6> exciterKnobs { &length, &colour, &velBright, &exciterLevel, &pickPos, &extBlend };
    for (size_t i = 0; i < exciterKnobs.size(); ++i)
        exciterKnobs[i]->setBounds (l.exciterKnobs[i]);
    extMode.setBounds (l.modeChoice);
    scope.setBounds (l.scope);
    decay.setBounds (l.decay);
    brightness.setBounds (l.brightness);
    release.setBounds (l.release);
    filterSection.setBounds (l.filterSection);
    joystick.setBounds (l.joystick);

    helpButton.setBounds (l.help);
    for (size_t i = 0; i < tabs.size(); ++i)
        tabs[i].setBounds (l.tabs[i]);
    // All pages share one rectangle; visibility from selectTab decides which one shows.
    for (auto* page : getPages())
        page->setBounds (l.pages);
    // Set even when hosted, where the keyboard is never added.
    keyboard.setBounds (l.keyboard);
}

void OrvoPanel::paintVintageTempo (juce::Graphics& g, juce::Rectangle<int> area) const
{
    // Reads the processor's atomics at paint time, not the tick's reading, so a repaint for any
    // reason shows the current tempo.
    ui::paintVintageTempo (g, area, processor.published.engineBpm.load (std::memory_order_relaxed),
                           processor.published.tempoSource.load (std::memory_order_relaxed));
}

void OrvoPanel::paintTempoLine (juce::Graphics& g, juce::Rectangle<int> area) const
{
    ui::paintTempoLine (g, area, processor.published.engineBpm.load (std::memory_order_relaxed),
                        processor.published.tempoSource.load (std::memory_order_relaxed));
}

void OrvoPanel::paintOverChildren (juce::Graphics& g)
{
    // Drawn over the children so the ring is not hidden by the control it surrounds.
    focusMark.paint (g);
}

void OrvoPanel::paint (juce::Graphics& g)
{
    panelpainting::SurfaceState s;
    // A snapshot of what the surface depends on. A non-empty learn status replaces the subtitle,
    // and the voice count is the one last taken by the readouts.
    s.perform = shownPerform;
    s.withKeyboard = processor.isStandalone;
    s.learnStatus = learn.statusText();
    s.presetNotice = presetBar.getNotice();
    s.voices = readouts.shownVoices;
    s.paintVintageTempo = [this] (juce::Graphics& gc, juce::Rectangle<int> area) { paintVintageTempo (gc, area); };
    s.paintTempoLine = [this] (juce::Graphics& gc, juce::Rectangle<int> area) { paintTempoLine (gc, area); };
    panelpainting::paintSurface (g, layout, s);
}
