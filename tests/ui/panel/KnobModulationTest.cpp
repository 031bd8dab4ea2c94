#include "ui/panel/pinmatrix/MatrixPanelRig.h"

#include "matrix/ModulationDisplay.h"
#include "matrix/RouteList.h"
#include "matrix/Router.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/panel/KnobModulation.h"

namespace knob_modulation_test
{

namespace
{
using qv::matrix::KnobDisplay;

/** The audio thread's side, block by block: routes, a global and a voice
    router and the published display, as the processor drives them. */
struct Publisher
{
    explicit Publisher (matrixrig::Matrix& m) : rig (m), display (*m.layout)
    {
        routes.prepare (*rig.layout);
        global.prepare (*rig.layout);
        voice.prepare (*rig.layout);
    }

    /** One block in which the mod wheel takes the given values; no voice sounds. */
    void block (std::initializer_list<float> wheelValues)
    {
        routes.rebuild (rig.pins);
        const bool runGlobal = display.beginBlock (routes, global, nullptr);
        for (const float v : wheelValues)
        {
            sources[(size_t) rig.layout->findSource ("wheel")] = v;
            if (runGlobal)
                global.evaluate (routes, sources.data(), 0.0f);
        }
        display.endBlock (routes, 0.0f, nullptr);
    }

    matrixrig::Matrix& rig;
    qv::matrix::RouteList routes;
    qv::matrix::Router global, voice;
    qv::matrix::ModulationDisplay display;
    std::vector<float> sources = std::vector<float> ((size_t) rig.layout->numSources(), 0.0f);
};

/** A root with the pan knob in a sub-component, a knob no destination names
    and the decay knob. */
struct Knobs
{
    explicit Knobs (juce::AudioProcessorValueTreeState& tree)
        : pan (tree, "pan", "Pan", "help"), amount (tree, "amount", "Amount", "help"), decay (tree, "decay", "Decay", "help")
    {
        root.addAndMakeVisible (section);
        section.addAndMakeVisible (pan);
        root.addAndMakeVisible (amount);
        root.addAndMakeVisible (decay);
    }

    juce::Component root, section;
    ui::LabelledKnob pan, amount, decay;
};
} // namespace

TEST (KnobModulation, ConnectsOnlyTheKnobsADestinationNames)
{
    matrixrig::Matrix rig;
    Publisher audio (rig);
    Knobs knobs (rig.tree);
    ui::MatrixModulationDisplay display (audio.display, knobs.root, rig.tree);

    std::vector<juce::String> ids;
    for (const auto& c : display.getConnections())
        ids.push_back (c.parameterId);
    // Depth first in child order: the pan knob inside its section, then decay.
    ASSERT_EQ (ids.size(), 2u) << "pan and decay; not amount";
    EXPECT_EQ (ids[0], "pan");
    EXPECT_EQ (ids[1], "decay");
    EXPECT_EQ (display.getConnections()[1].knob, &knobs.decay.knob);
    EXPECT_EQ (display.getConnections()[1].mode, KnobDisplay::octaves);
    EXPECT_EQ (display.getConnections()[1].scale, 4.0f);
}

TEST (KnobModulation, ValueModesPlaceTheKnobWithinItsRange)
{
    matrixrig::Matrix rig;
    Publisher audio (rig);
    Knobs knobs (rig.tree);
    ui::MatrixModulationDisplay display (audio.display, knobs.root, rig.tree);
    auto connection = display.getConnections()[1]; // decay: 0..10 at 4
    ASSERT_EQ (connection.parameterId, "decay");

    struct Case
    {
        KnobDisplay mode;
        float scale, m, position;
    };
    const Case cases[] = {
        { KnobDisplay::octaves, 4.0f, 0.25f, 0.8f },       // twice the time
        { KnobDisplay::octaves, 4.0f, -0.25f, 0.2f },      // half
        { KnobDisplay::octaves, 4.0f, 1.0f, 1.0f },        // clamped
        { KnobDisplay::add, 2.0f, 1.5f, 0.7f },
        { KnobDisplay::multiply, 1.0f, 0.5f, 0.2f },
        { KnobDisplay::proportional, 0.5f, 1.0f, 0.6f },
        { KnobDisplay::decibels, 1.0f, 0.0f, 0.0f },       // 200 dB down, clamped to the start
        { KnobDisplay::decibels, 1.0f, 1.0f, 0.4f },
        { (KnobDisplay) 9, 1.0f, 0.7f, 0.4f },             // unknown: the value itself
    };
    for (const auto& c : cases)
    {
        connection.mode = c.mode;
        connection.scale = c.scale;
        EXPECT_NEAR (display.valueFor (connection, c.m), c.position, 1.0e-5f) << (int) c.mode << " m " << c.m;
    }
}

TEST (KnobModulation, RingShowsWhileADestinationIsRoutedAndClearsWhenItGoes)
{
    matrixrig::Matrix rig;
    Publisher audio (rig);
    Knobs knobs (rig.tree);
    ui::MatrixModulationDisplay display (audio.display, knobs.root, rig.tree);
    auto& tracker = knobs.pan.knob.tracker;
    int repaints = 0;
    tracker.onChange = [&] { ++repaints; };

    const int wheel = rig.layout->findSource ("wheel"), pan = rig.layout->findDestination ("pan");
    audio.block ({ 0.5f });
    display.timerCallback();
    EXPECT_FALSE (tracker.reading.has_value()) << "nothing routed into pan";

    rig.pins.setPin (false, wheel, pan, 0.5f);
    audio.block ({ 0.2f, 0.6f });
    display.timerCallback();
    ASSERT_TRUE (tracker.reading.has_value());
    // Pan -1..1 at 0: the wheel moved it by 0.1 .. 0.3, ending at 0.3.
    EXPECT_NEAR (*tracker.reading, 0.65f, 1.0e-4f);
    EXPECT_NEAR (tracker.minimum, 0.55f, 1.0e-4f);
    EXPECT_NEAR (tracker.maximum, 0.65f, 1.0e-4f);
    EXPECT_GT (repaints, 0);
    EXPECT_FALSE (knobs.decay.knob.tracker.reading.has_value());

    // A hidden knob keeps its ring while the destination stays routed ...
    knobs.section.setVisible (false);
    audio.block ({ 1.0f });
    display.timerCallback();
    EXPECT_NEAR (*tracker.reading, 0.65f, 1.0e-4f) << "not fed while hidden";

    // ... and loses it when the pin goes, hidden or not.
    rig.pins.setPin (false, wheel, pan, 0.0f);
    audio.block ({ 1.0f });
    display.timerCallback();
    EXPECT_FALSE (tracker.reading.has_value());

    knobs.section.setVisible (true);
    rig.pins.setPin (false, wheel, pan, -1.0f);
    audio.block ({ 0.5f });
    display.timerCallback();
    ASSERT_TRUE (tracker.reading.has_value());
    EXPECT_NEAR (*tracker.reading, 0.25f, 1.0e-4f);
}

TEST (KnobModulation, ANewGenerationRestartsTheWindowAndEachPollAsksForANewOne)
{
    matrixrig::Matrix rig;
    Publisher audio (rig);
    Knobs knobs (rig.tree);
    ui::MatrixModulationDisplay display (audio.display, knobs.root, rig.tree);
    auto& tracker = knobs.pan.knob.tracker;
    const int wheel = rig.layout->findSource ("wheel"), pan = rig.layout->findDestination ("pan");

    rig.pins.setPin (false, wheel, pan, 1.0f);
    audio.block ({ 0.0f, 1.0f });
    display.timerCallback();
    EXPECT_NEAR (tracker.minimum, 0.5f, 1.0e-4f);
    EXPECT_NEAR (tracker.maximum, 1.0f, 1.0e-4f);

    // The poll asked for a new window: this block's range alone reaches the
    // slot, while the tracker keeps the sweep of its last readings.
    audio.block ({ 0.5f });
    EXPECT_NEAR (audio.display.slot (pan).minimum.load(), 0.5f, 1.0e-4f);
    display.timerCallback();
    EXPECT_NEAR (tracker.minimum, 0.5f, 1.0e-4f);

    // New routes: a new generation, and the tracker's window starts again.
    rig.pins.setPin (false, rig.layout->findSource ("macro1"), rig.layout->findDestination ("decay"), 0.5f);
    audio.block ({ 0.75f });
    display.timerCallback();
    EXPECT_NEAR (*tracker.reading, 0.875f, 1.0e-4f);
    EXPECT_NEAR (tracker.minimum, 0.875f, 1.0e-4f) << "the earlier sweep is forgotten";
}

} // namespace knob_modulation_test
