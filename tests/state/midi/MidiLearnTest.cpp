/*
 * Exercises MIDI learn against the small tree from the rig: reading the mappings file, learning a
 * controller through a parameter gesture, applying mapped controllers, saving, restoring state and
 * running on the audio thread. Each test starts from an empty application-data folder and may
 * write a mappings file. It then constructs MidiLearn, which reads that file. A fake clock lets
 * status times be checked exactly, and the message loop is pumped by hand so the learn timer can
 * fire inside a test.
 */
#include <gtest/gtest.h>

#include "state/midi/MidiLearnRig.h"
#include "support/AllocationCounter.h"
#include "support/HostThread.h"

#include <chrono>
#include <thread>

namespace midi_learn_test
{

using midilearntest::controller;
using midilearntest::mappingsFile;
using Mapping = qv::MidiLearn::Mapping;

namespace
{
/** A fresh application-data folder around each test, with an optional
    mappings file written before MIDI learn starts. */
class MidiLearnTest : public ::testing::Test
{
protected:
    // Deleting the folder first means each test starts with no mappings file unless it writes one.
    void SetUp() override { mappingsFile().getParentDirectory().deleteRecursively(); }
    void TearDown() override
    {
        // Resetting first ends the MidiLearn object before its folder is removed.
        learn.reset();
        mappingsFile().getParentDirectory().deleteRecursively();
    }

    void writeFile (const juce::String& text)
    {
        ASSERT_TRUE (mappingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (mappingsFile().replaceWithText (text));
    }

    qv::MidiLearn& start (bool refuse = true)
    {
        // A new instance reads whatever file exists at this moment; the clock returns the
        // fixture's now so status times are predictable.
        learn = std::make_unique<qv::MidiLearn> (owner, owner.tree, "Orvo PL-7");
        learn->setClock ([this] { return now; });
        if (refuse)
            learn->setRefusedIds ({ "limiter", "live" });
        return *learn;
    }

    bool send (int channel, int cc, int value)
    {
        const auto message = controller (channel, cc, value);
        // Returns handleController's verdict: true when the controller was captured for learning
        // or changed a parameter, false when it was unmapped or left the value as it was.
        return learn->handleController (message.data(), 3);
    }

    float exactValue (const juce::String& id) { return owner.tree.getRawParameterValue (id)->load(); }

    // Lets the 50 ms learn timer run on the message loop, until the
    // condition holds (a loaded machine may delay a tick for long).
    static void pumpTimerUntil (std::function<bool()> condition)
    {
        // Stops at the deadline even if the condition never holds, so a stalled timer fails the
        // expectations that follow instead of hanging the test.
        const auto deadline = std::chrono::steady_clock::now() + testsupport::messageThreadComesWithin;
        do
            juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        while (! condition() && std::chrono::steady_clock::now() < deadline);
    }

    // 120 ms spans more than two 50 ms timer periods, for checks where nothing observable signals
    // the tick.
    static void pumpTimer() { juce::MessageManager::getInstance()->runDispatchLoopUntil (120); }

    MidiLearnTree owner;
    std::unique_ptr<qv::MidiLearn> learn;
    // Fake time returned by the injected clock; tests set it before the actions whose status time
    // they check.
    juce::uint32 now = 1000;
};

juce::String mappingXml (const juce::String& attributes)
{
    return "<MAPPING " + attributes + "/>";
}

/** Counts the parameter changes a host would hear about. */
struct HostListener : juce::AudioProcessorListener
{
    // Records only the parameter index, one entry per notification, so tests can count writes.
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { changes.push_back (index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::vector<int> changes;
};
} // namespace

TEST_F (MidiLearnTest, MappingsFileEntriesAreCheckedOneByOne)
{
    struct Case
    {
        const char* what;
        const char* attributes;
        bool accepted;
        int channel, cc;
    };
    // Each entry is written as the only mapping in a fresh file; channel and controller are
    // compared only for accepted cases.
    const Case cases[] = {
        { "channel 3, controller 7", R"(channel="3" cc="7" param="cutoff")", true, 3, 7 },
        { "lowest channel and controller", R"(channel="1" cc="0" param="pan")", true, 1, 0 },
        { "highest channel and controller", R"(channel="16" cc="127" param="mode")", true, 16, 127 },
        { "missing channel means channel 1", R"(cc="9" param="hold")", true, 1, 9 },
        { "channel 0", R"(channel="0" cc="10" param="cutoff")", false, 0, 0 },
        { "channel 17", R"(channel="17" cc="11" param="cutoff")", false, 0, 0 },
        { "controller 128", R"(channel="2" cc="128" param="cutoff")", false, 0, 0 },
        { "controller -1", R"(channel="2" cc="-1" param="cutoff")", false, 0, 0 },
        { "missing controller", R"(channel="2" param="cutoff")", false, 0, 0 },
        { "refused limiter", R"(channel="4" cc="1" param="limiter")", false, 0, 0 },
        { "refused live", R"(channel="4" cc="2" param="live")", false, 0, 0 },
        { "no parameter id", R"(channel="4" cc="3")", false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        writeFile ("<MIDI_MAPPINGS>" + mappingXml (c.attributes) + "</MIDI_MAPPINGS>");
        auto& midi = start();
        const auto mappings = midi.getMappings();
        if (c.accepted)
        {
            ASSERT_EQ (mappings.size(), 1u);
            EXPECT_EQ (mappings[0].channel, c.channel);
            EXPECT_EQ (mappings[0].cc, c.cc);
            // An accepted entry must also resolve through its lookup key to the parameter's index.
            EXPECT_EQ (midi.mappedParameter (qv::MidiLearn::keyOf (c.channel, c.cc)),
                       owner.indexOf (mappings[0].param));
        }
        else
        {
            EXPECT_TRUE (mappings.empty());
        }
        // Reset so the next case's start reads the next file.
        learn.reset();
    }
    // Fits a key of (channel − 1) × 128 + cc: (3 − 1) × 128 + 7 = 263.
    EXPECT_EQ (qv::MidiLearn::keyOf (3, 7), 263);
}

TEST_F (MidiLearnTest, LaterDuplicateWinsAndUnknownIdsStayInert)
{
    // The declaration, the CRLF line end, an arbitrary root name and an OTHER element show that
    // only MAPPING children are read, whatever surrounds them.
    writeFile ("<?xml version=\"1.0\"?>\r\n<ANY_ROOT>"
               + mappingXml (R"(channel="1" cc="20" param="cutoff")")
               + "<OTHER channel=\"1\" cc=\"21\" param=\"pan\"/>"
               + mappingXml (R"(channel="1" cc="20" param="pan")")
               + mappingXml (R"(channel="2" cc="5" param="fromANewerVersion")")
               + "</ANY_ROOT>");
    auto& midi = start();

    // The second (1, 20) entry replaces the first, and the unknown id is kept as an entry that has
    // no parameter.
    const std::vector<Mapping> expected { { 1, 20, "pan" }, { 2, 5, "fromANewerVersion" } };
    EXPECT_EQ (midi.getMappings(), expected);
    EXPECT_EQ (midi.mappedParameter (qv::MidiLearn::keyOf (1, 20)), owner.indexOf ("pan"));
    // -1 marks a key with no live parameter; a controller on it changes nothing, so send returns
    // false.
    EXPECT_EQ (midi.mappedParameter (qv::MidiLearn::keyOf (2, 5)), -1);
    EXPECT_FALSE (send (2, 5, 100));

    // The unknown entry rides along in the state and in the next file written.
    const auto child = owner.tree.state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_EQ (child.getNumChildren(), 2);
    EXPECT_EQ (child.getChild (1).getProperty ("param").toString(), "fromANewerVersion");
    // Removing a mapping writes the file, which still carries the unknown entry.
    midi.removeMapping (1, 20);
    EXPECT_TRUE (mappingsFile().loadFileAsString().contains ("fromANewerVersion"));
    // describe falls back to the raw id when the tree has no such parameter.
    EXPECT_EQ (qv::MidiLearn::describe ({ 2, 5, "fromANewerVersion" }, owner.tree),
               juce::String (juce::CharPointer_UTF8 ("CC 5 (ch 2) \xe2\x86\x92 fromANewerVersion")));
}

TEST_F (MidiLearnTest, DamagedFileLoadsNothingAndSaysSo)
{
    // The root element is never closed, so the document fails to parse.
    writeFile ("<MIDI_MAPPINGS><MAPPING channel=\"1\" cc=\"3\" param=\"cutoff\"/>");
    testing::internal::CaptureStderr();
    auto& midi = start();
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_TRUE (midi.getMappings().empty());
    // Exactly one error line reaches stderr, carrying the fixed prefix and the file's name.
    EXPECT_NE (errors.find ("Quorvane: "), std::string::npos);
    EXPECT_NE (errors.find ("MIDI Mappings.xml"), std::string::npos);
    EXPECT_EQ (std::count (errors.begin(), errors.end(), '\n'), 1);
    EXPECT_TRUE (midi.getLearnStatus().contains ("couldn't be read"));

    // A missing file is no fault and says nothing.
    learn.reset();
    // deleteFile leaves the folder in place, so only the absence of the file is tested.
    mappingsFile().deleteFile();
    testing::internal::CaptureStderr();
    start();
    EXPECT_TRUE (testing::internal::GetCapturedStderr().empty());
    EXPECT_TRUE (learn->getLearnStatus().isEmpty());
}

TEST_F (MidiLearnTest, RefusedMappingsInTheFileAreDroppedAfterStartUp)
{
    writeFile ("<MIDI_MAPPINGS>" + mappingXml (R"(channel="1" cc="1" param="limiter")")
               + mappingXml (R"(channel="1" cc="2" param="cutoff")") + "</MIDI_MAPPINGS>");
    // Refusal is left off at start so that both entries load, showing that setRefusedIds later
    // prunes the table itself.
    auto& midi = start (false);
    EXPECT_EQ (midi.getMappings().size(), 2u);

    midi.setRefusedIds ({ "limiter", "live" });
    EXPECT_EQ (midi.getMappings(), (std::vector<Mapping> { { 1, 2, "cutoff" } }));
    EXPECT_EQ (midi.mappedParameter (qv::MidiLearn::keyOf (1, 1)), -1);
    EXPECT_FALSE (send (1, 1, 0));
    // The limiter keeps its true default because the dropped controller no longer reaches it.
    EXPECT_GT (exactValue ("limiter"), 0.5f);
    // The file keeps the entry until its next write.
    EXPECT_TRUE (mappingsFile().loadFileAsString().contains ("limiter"));
}

TEST_F (MidiLearnTest, LearningThroughTheTimerMapsTheLastController)
{
    auto& midi = start();
    midi.setLearnArmed (true);
    // The status time checked below should read 5000, set before the learn completes.
    now = 5000;

    const int cutoff = owner.indexOf ("cutoff");
    const float before = exactValue ("cutoff");
    // A begin and end gesture pair while armed makes cutoff the pending target, and it stays
    // pending after the gesture ends.
    owner.tree.getParameter ("cutoff")->beginChangeGesture();
    owner.tree.getParameter ("cutoff")->endChangeGesture();
    EXPECT_EQ (midi.getPendingParameter(), cutoff);

    // While a target waits, controllers are captured, not applied, and end sub-blocks.
    const auto first = controller (1, 2, 90);
    // While a target is pending, endsSubBlock also returns true for a controller that has no
    // mapping yet.
    EXPECT_TRUE (midi.endsSubBlock (first.data(), 3));
    EXPECT_TRUE (send (1, 2, 90));
    EXPECT_TRUE (send (3, 7, 100));
    // Neither captured controller reached cutoff; when the timer fires, only the last one, (3, 7),
    // is learned.
    EXPECT_EQ (exactValue ("cutoff"), before);

    pumpTimerUntil ([&] { return ! midi.getMappings().empty(); });
    EXPECT_EQ (midi.getMappings(), (std::vector<Mapping> { { 3, 7, "cutoff" } }));
    EXPECT_EQ (midi.getPendingParameter(), -1);
    EXPECT_TRUE (midi.isLearnArmed());
    EXPECT_EQ (midi.getLearnStatus(), juce::String (juce::CharPointer_UTF8 ("Mapped CC 7 (ch 3) \xe2\x86\x92 Filter Cutoff")));
    // The status time is the clock value at completion, not the 1000 set at construction.
    EXPECT_EQ (midi.getLearnStatusTime(), 5000u);

    // The file and the state both hold it, in the file's written format.
    const auto text = mappingsFile().loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml"));
    EXPECT_TRUE (text.contains ("\r\n"));
    EXPECT_TRUE (text.contains (R"(<MAPPING channel="3" cc="7" param="cutoff"/>)"));
    const auto child = owner.tree.state.getChildWithName ("MIDI_MAPPINGS");
    ASSERT_TRUE (child.isValid());
    // The state child matches a fresh writeTo, so the host's saved state and the file agree.
    EXPECT_TRUE (child.isEquivalentTo (midi.writeTo()));

    // Armed without a target again: the controller now plays.
    EXPECT_TRUE (send (3, 7, 127));
    // Value 127 drives cutoff to the top of its 20–20000 range.
    EXPECT_EQ (exactValue ("cutoff"), 20000.0f);

    // Disarmed, a capture left over is dropped at the tick.
    owner.tree.getParameter ("pan")->beginChangeGesture();
    // pan became the pending target at beginChangeGesture, so this controller is captured and send
    // still returns true.
    EXPECT_TRUE (send (1, 1, 3));
    midi.setLearnArmed (false);
    pumpTimer();
    EXPECT_EQ (midi.getMappings().size(), 1u);
    // After the tick, the capture made before disarming has left no mapping, and the earlier
    // status is gone.
    EXPECT_TRUE (midi.getLearnStatus().isEmpty());
    owner.tree.getParameter ("pan")->endChangeGesture();
}

TEST_F (MidiLearnTest, RelearningMovesTheParameterOrRetargetsTheController)
{
    auto& midi = start();
    // completePendingLearn finishes the learn at once instead of waiting for the timer.
    const auto learnNow = [&] (const char* id, int channel, int cc)
    {
        owner.tree.getParameter (id)->beginChangeGesture();
        owner.tree.getParameter (id)->endChangeGesture();
        send (channel, cc, 64);
        midi.completePendingLearn();
    };

    midi.setLearnArmed (true);
    learnNow ("cutoff", 1, 2);
    // A parameter learned again moves to the new controller, and its old (1, 2) mapping is
    // removed.
    learnNow ("cutoff", 1, 1);
    EXPECT_EQ (midi.getMappings(), (std::vector<Mapping> { { 1, 1, "cutoff" } }));

    // A controller learned again moves to the new parameter, so cutoff loses (1, 1) and the table
    // keeps one entry.
    learnNow ("pan", 1, 1);
    EXPECT_EQ (midi.getMappings(), (std::vector<Mapping> { { 1, 1, "pan" } }));
    EXPECT_EQ (midi.mappedParameter (qv::MidiLearn::keyOf (1, 2)), -1);

    // Gestures while not armed pick nothing.
    midi.setLearnArmed (false);
    owner.tree.getParameter ("mode")->beginChangeGesture();
    EXPECT_EQ (midi.getPendingParameter(), -1);
    owner.tree.getParameter ("mode")->endChangeGesture();
}

TEST_F (MidiLearnTest, RefusedParameterTouchedWhileLearningMapsNothing)
{
    auto& midi = start();
    midi.setLearnArmed (true);
    // 777 is later checked as the time of the refusal status.
    now = 777;
    owner.tree.getParameter ("pan")->beginChangeGesture();
    owner.tree.getParameter ("live")->beginChangeGesture();
    // Touching the refused parameter clears pan, which was pending from the first gesture, and
    // reports why.
    EXPECT_EQ (midi.getPendingParameter(), -1);
    EXPECT_EQ (midi.getLearnStatus(),
               juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9cLive Mode\xe2\x80\x9d can\xe2\x80\x99t be assigned to a controller")));
    EXPECT_EQ (midi.getLearnStatusTime(), 777u);
    // With no pending target, the controller is neither captured nor mapped.
    EXPECT_FALSE (send (1, 4, 10));
    midi.completePendingLearn();
    EXPECT_TRUE (midi.getMappings().empty());

    // Names are cut to 40 characters in every text.
    owner.tree.getParameter ("long")->beginChangeGesture();
    send (1, 4, 10);
    midi.completePendingLearn();
    // The long parameter's name appears cut to its first 40 characters.
    EXPECT_EQ (midi.getLearnStatus(),
               "Mapped CC 4 (ch 1) " + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92 "))
                   + juce::String ("A Parameter With A Name Far Longer Than Forty Characters").substring (0, 40));
    // The begun gestures are ended so the tree is left balanced.
    for (const auto* id : { "pan", "live", "long" })
        owner.tree.getParameter (id)->endChangeGesture();
}

TEST_F (MidiLearnTest, ControllerWritesOnlyWhenTheValueChanges)
{
    writeFile ("<MIDI_MAPPINGS>" + mappingXml (R"(channel="1" cc="1" param="cutoff")")
               + mappingXml (R"(channel="1" cc="2" param="hold")")
               + mappingXml (R"(channel="1" cc="3" param="mode")")
               + mappingXml (R"(channel="1" cc="4" param="plain")")
               + mappingXml (R"(channel="1" cc="5" param="count")") + "</MIDI_MAPPINGS>");
    auto& midi = start();
    HostListener host;
    // Each write must cause exactly one host notification, and each skipped write none.
    owner.addListener (&host);

    struct Step
    {
        const char* what;
        int cc, value;
        bool writes;
    };
    // Each step follows the previous one on the same controller, so whether it writes depends on
    // the order. Toggles flip at 64. Choices and integers fit scaling value/127 over the range and
    // rounding: 64/127 × 2 ≈ 1.01 gives choice 1, and 32/127 × 8 ≈ 2.02 rounds to the current 2.
    const Step steps[] = {
        { "cutoff to its top", 1, 127, true },
        { "cutoff at its top again", 1, 127, false },
        { "cutoff down", 1, 0, true },
        { "toggle stays below half", 2, 63, false },
        { "toggle crosses half", 2, 64, true },
        { "toggle stays above half", 2, 127, false },
        { "toggle back below", 2, 10, true },
        { "choice index 0 stays", 3, 20, false },
        { "choice to index 1", 3, 64, true },
        { "choice still rounds to 1", 3, 70, false },
        { "plain float moves", 4, 127, true },
        { "plain float unchanged", 4, 127, false },
        { "integer unchanged at 2", 5, 32, false },
        { "integer to 8", 5, 127, true },
    };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        host.changes.clear();
        EXPECT_EQ (send (1, step.cc, step.value), step.writes);
        EXPECT_EQ (host.changes.size(), step.writes ? 1u : 0u);
    }
    // cutoff was left at value 0 by the "cutoff down" step, which is its lowest value, 20.
    EXPECT_EQ (exactValue ("cutoff"), 20.0f);
    EXPECT_EQ (exactValue ("mode"), 1.0f);
    EXPECT_EQ (exactValue ("count"), 8.0f);

    // Other channels, other controllers and other messages do nothing.
    host.changes.clear();
    // Channel 2 has no mapping for controller 1.
    EXPECT_FALSE (send (2, 1, 127));
    const auto noteOn = juce::MidiMessage::noteOn (1, 1, (juce::uint8) 100);
    // The MidiMessage overloads behave like the raw-byte ones: a note-on is not handled and does
    // not split a block.
    EXPECT_FALSE (midi.handleController (noteOn));
    EXPECT_FALSE (midi.endsSubBlock (noteOn));
    // With nothing pending, only a mapped controller ends a sub-block.
    EXPECT_TRUE (midi.endsSubBlock (juce::MidiMessage::controllerEvent (1, 3, 0)));
    EXPECT_FALSE (midi.endsSubBlock (juce::MidiMessage::controllerEvent (1, 9, 0)));
    EXPECT_TRUE (host.changes.empty());
    owner.removeListener (&host);
}

TEST_F (MidiLearnTest, AudioThreadNeitherAllocatesNorLocks)
{
    writeFile ("<MIDI_MAPPINGS>" + mappingXml (R"(channel="1" cc="1" param="cutoff")") + "</MIDI_MAPPINGS>");
    auto& midi = start();

    // Another thread holds the mappings lock throughout: the audio thread's
    // calls still return.
    juce::WaitableEvent locked, release;
    // The holder takes the lock and keeps it until released, or for at most 5 s; locked.wait makes
    // the loop run only while the lock is held.
    std::thread holder ([&]
    {
        const juce::ScopedLock lock (midi.getMappingsLock());
        locked.signal();
        release.wait (5000);
    });
    locked.wait();

    // If the audio-thread calls waited on that lock, this loop would block instead of finishing.
    testsupport::AllocationCounter counter;
    for (int value = 0; value < 128; ++value)
    {
        const auto message = controller (1, 1, value);
        midi.endsSubBlock (message.data(), 3);
        midi.handleController (message.data(), 3);
    }
    EXPECT_EQ (counter.allocations(), 0u);
    // The last value, 127, set cutoff to 20000, so controllers were applied while the lock was
    // held.
    EXPECT_EQ (exactValue ("cutoff"), 20000.0f);
    release.signal();
    holder.join();
}

TEST_F (MidiLearnTest, StateRestoreReplacesOrKeepsTheMappings)
{
    auto& midi = start();
    juce::ValueTree restored ("MIDI_MAPPINGS");
    restored.appendChild (juce::ValueTree ("MAPPING", { { "channel", 2 }, { "cc", 11 }, { "param", "pan" } }), nullptr);
    restored.appendChild (juce::ValueTree ("MAPPING", { { "channel", 2 }, { "cc", 12 }, { "param", "live" } }), nullptr);

    juce::ValueTree earlier ("MIDI_MAPPINGS");
    earlier.appendChild (juce::ValueTree ("MAPPING", { { "channel", 1 }, { "cc", 1 }, { "param", "cutoff" } }), nullptr);
    // readFrom followed by mappingsChanged(false) installs the mappings without writing the
    // mappings file.
    midi.readFrom (earlier);
    midi.mappingsChanged (false);
    EXPECT_FALSE (mappingsFile().exists());

    // A state without mappings keeps the current ones.
    midi.restoreFrom ({});
    EXPECT_EQ (midi.getMappings(), (std::vector<Mapping> { { 1, 1, "cutoff" } }));

    // A state with mappings replaces them; refused ids are not taken.
    midi.restoreFrom (restored);
    EXPECT_EQ (midi.getMappings(), (std::vector<Mapping> { { 2, 11, "pan" } }));
    EXPECT_EQ (midi.mappedParameter (qv::MidiLearn::keyOf (1, 1)), -1);
    EXPECT_EQ (midi.mappedParameter (qv::MidiLearn::keyOf (2, 11)), owner.indexOf ("pan"));
    // The tree state ends with exactly one MIDI_MAPPINGS child, equal to writeTo, and restoring
    // never wrote the file.
    EXPECT_TRUE (owner.tree.state.getChildWithName ("MIDI_MAPPINGS").isEquivalentTo (midi.writeTo()));
    int children = 0;
    for (const auto& child : owner.tree.state)
        children += child.hasType ("MIDI_MAPPINGS") ? 1 : 0;
    EXPECT_EQ (children, 1);
    EXPECT_FALSE (mappingsFile().exists());
}

TEST_F (MidiLearnTest, FailedWriteIsReportedAndTheMappingStillPlays)
{
    auto& midi = start();
    // A file where the mappings folder should be: the folder can't be made.
    const auto folder = mappingsFile().getParentDirectory();
    // Creating the grandparent first lets a plain file take the folder's own path.
    ASSERT_TRUE (folder.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    midi.setLearnArmed (true);
    owner.tree.getParameter ("pan")->beginChangeGesture();
    send (1, 10, 64);
    testing::internal::CaptureStderr();
    // The learn completes here and its save fails; stderr is captured around just this call.
    midi.completePendingLearn();
    const auto errors = testing::internal::GetCapturedStderr();
    owner.tree.getParameter ("pan")->endChangeGesture();

    EXPECT_NE (errors.find ("Quorvane: "), std::string::npos);
    EXPECT_TRUE (midi.getLearnStatus().startsWith ("Couldn't save the MIDI mappings"));
    EXPECT_EQ (midi.getMappings(), (std::vector<Mapping> { { 1, 10, "pan" } }));
    // Despite the failed save the mapping plays: 127 drives pan to 1.0, its maximum.
    EXPECT_TRUE (send (1, 10, 127));
    EXPECT_EQ (exactValue ("pan"), 1.0f);
    // Removes the blocking file so the folder path is free again for TearDown.
    folder.deleteFile();
}

TEST_F (MidiLearnTest, MappingsChangeConcurrentlyWithTheAudioThread)
{
    auto& midi = start();
    std::atomic<bool> stop { false };
    // Plays controllers 1 to 3 with changing values, as fast as possible, until stop is set.
    std::thread audio ([&]
    {
        int value = 0;
        while (! stop.load())
        {
            const auto message = controller (1, 1 + value % 3, value % 128);
            midi.endsSubBlock (message.data(), 3);
            midi.handleController (message.data(), 3);
            ++value;
        }
    });

    // The message thread learns, removes and restores while controllers play.
    for (int round = 0; round < 50; ++round)
    {
        // Each round learns pan onto controller 1 + round % 3, moving any earlier mapping of pan.
        // Every fifth round clears all mappings, and every seventh restores the current state into
        // itself.
        midi.setLearnArmed (true);
        owner.tree.getParameter ("pan")->beginChangeGesture();
        send (1, 1 + round % 3, 64);
        midi.completePendingLearn();
        owner.tree.getParameter ("pan")->endChangeGesture();
        midi.setLearnArmed (false);
        if (round % 5 == 0)
            midi.removeAllMappings();
        if (round % 7 == 0)
            midi.restoreFrom (midi.writeTo());
    }
    stop.store (true);
    audio.join();
    // pan is the only parameter ever learned and relearning moves it, so at most one mapping can
    // remain.
    EXPECT_LE (midi.getMappings().size(), 1u);
}

} // namespace midi_learn_test
