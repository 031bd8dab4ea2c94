/*
 * Checks how a joystick recorder's take is saved to a value tree and loaded back: the properties
 * and their order, the point data as base64 text of little-endian float triples, and the clamping
 * and defaults applied on reading. Trees are passed through XML text as a host would store them,
 * and test data is built byte by byte here rather than by the recorder. Damaged data must leave
 * the recorder empty, stopped and with no pending command after exactly one diagnostic line, while
 * a missing or foreign tree clears it silently. Loading never starts playback itself; the next
 * processed block does.
 */
#include <gtest/gtest.h>

#include "engine/global/JoystickRecorder.h"
#include "engine/global/JoystickRecorderRig.h"

#include <cstring>
#include <limits>

namespace joystick_motion_tree_test
{

using testrig::JoystickRig;

namespace
{
/** What a host stores and gives back: the tree as XML text and parsed again. */
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    // Serialising and parsing again drops anything that would not survive a host's storage, such
    // as the types of property values.
    const auto text = tree.toXmlString();
    return juce::ValueTree::fromXml (text);
}

/** Little-endian point records, written independently of the recorder. */
juce::String dataOf (std::initializer_list<std::array<float, 3>> points, int extraBytes = 0)
{
    // Each point is written as time, x and y, 12 bytes, so a count that is not a multiple of 12
    // can be made with extraBytes.
    juce::MemoryOutputStream out;
    for (const auto& p : points)
        for (float v : p)
            out.writeFloat (v); // JUCE streams write little-endian
    for (int i = 0; i < extraBytes; ++i)
        out.writeByte (0);
    // The text starts with the byte count and a dot, the form the save test expects from the
    // recorder ("5040." for 420 points).
    return out.getMemoryBlock().toBase64Encoding();
}

juce::ValueTree motionTree (const juce::String& data)
{
    // The length is set because the reader is given one; the cases that test its absence remove
    // it.
    juce::ValueTree tree (qv::JoystickRecorder::treeType);
    tree.setProperty ("length", 1.0, nullptr);
    tree.setProperty ("data", data, nullptr);
    return tree;
}

/** A recorder holding a playing take, as before a load replaces it. */
void recordSomething (JoystickRig& rig)
{
    // 24000 samples in 240-sample sub-blocks gives a 100-point take; the 480 samples after it at
    // the resting position let the loop begin.
    const int last = rig.recordGesture (24000, 240);
    rig.run (480, JoystickRig::gestureX (last), JoystickRig::gestureY (last));
    ASSERT_TRUE (rig.recorder.playing.load());
}

int countLines (const std::string& text)
{
    // Every diagnostic line ends in a newline, so this counts lines.
    return (int) std::count (text.begin(), text.end(), '\n');
}
} // namespace

TEST (JoystickMotionTree, SavedTakeLoadsBackBitForBit)
{
    for (const bool wasPlaying : { true, false })
    {
        SCOPED_TRACE (wasPlaying);
        JoystickRig source;
        // A tempo with a long binary fraction shows whether bpm survives the trip through text
        // exactly.
        source.tempo = 133.33333333333334;
        // 100800 samples at 240 per point make 420 points, 420 × 12 = 5040 bytes, the count the
        // data text must begin with.
        const int last = source.recordGesture (100800, 240);
        source.recorder.synced.store (true);
        if (! wasPlaying)
            source.recorder.command.store (0);
        source.run (480, JoystickRig::gestureX (last), JoystickRig::gestureY (last));

        const auto saved = source.recorder.toValueTree();
        ASSERT_TRUE (saved.isValid());
        ASSERT_TRUE (saved.hasType ("JOYSTICK_MOTION"));
        // The save must write exactly these six properties in this order, so that re-saving a
        // loaded take gives identical text.
        const char* order[] = { "length", "beats", "bpm", "synced", "playing", "data" };
        ASSERT_EQ (saved.getNumProperties(), 6);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ (saved.getPropertyName (i).toString(), order[i]);
        EXPECT_TRUE (saved["data"].toString().startsWith ("5040.")) << "420 points of 12 bytes";

        JoystickRig loaded;
        loaded.recorder.fromValueTree (throughXml (saved));
        auto& a = source.recorder;
        auto& b = loaded.recorder;
        ASSERT_EQ (b.pointCount.load(), a.pointCount.load());
        // Points are compared as raw bytes, so times and positions must round-trip with no
        // rounding at all.
        EXPECT_EQ (std::memcmp (a.points.data(), b.points.data(), (size_t) a.pointCount.load() * 12), 0);
        EXPECT_EQ (b.length.load(), a.length.load());
        EXPECT_EQ (b.beats.load(), a.beats.load());
        EXPECT_EQ (b.bpm.load(), a.bpm.load());
        EXPECT_TRUE (b.synced.load());
        // A fresh recorder loading once reports a single change.
        EXPECT_EQ (b.changeCount.load(), 1);
        EXPECT_FALSE (b.playing.load()) << "loading leaves playback to the audio thread";

        // Running one block carries out the loaded play or stop request.
        loaded.run (480, 0.0f, 0.0f);
        EXPECT_EQ (b.playing.load(), wasPlaying);

        // Saved again, the tree is the same text.
        EXPECT_EQ (b.toValueTree().toXmlString(), saved.toXmlString());
    }
}

TEST (JoystickMotionTree, DataIsLittleEndianPointRecords)
{
    JoystickRig rig;
    const int last = rig.recordGesture (4800, 240);
    rig.run (480, JoystickRig::gestureX (last), JoystickRig::gestureY (last));
    const auto tree = rig.recorder.toValueTree();

    juce::MemoryBlock bytes;
    ASSERT_TRUE (bytes.fromBase64Encoding (tree["data"].toString())); // our own output: safe
    ASSERT_EQ (bytes.getSize(), 20u * 12u);
    juce::MemoryInputStream in (bytes, false);
    for (int k = 0; k < 20; ++k)
    {
        // Point k was taken at the start of sub-block k: 240 samples at 48 kHz is 0.005 s each, so
        // k = 3 is at 0.015 s.
        EXPECT_EQ (in.readFloat(), (float) (k * 0.005));
        EXPECT_EQ (in.readFloat(), JoystickRig::gestureX (k));
        EXPECT_EQ (in.readFloat(), JoystickRig::gestureY (k));
    }
}

TEST (JoystickMotionTree, NoTreeWithoutATake)
{
    JoystickRig rig;
    EXPECT_FALSE (rig.recorder.toValueTree().isValid());

    rig.recorder.armed.store (true);
    rig.run (480, 0.0f, 0.0f);
    // The 240-sample block size matters here: the stick moves while armed, so a take is in
    // progress but not finished.
    rig.run (240, 0.5f, 0.0f, 240);
    EXPECT_FALSE (rig.recorder.toValueTree().isValid()) << "a take in progress is not saved";
}

TEST (JoystickMotionTree, ReadingClampsAndDefaults)
{
    struct Case
    {
        const char* name;
        std::function<void (juce::ValueTree&)> edit;
        double length, beats, bpm;
        bool synced;
        int command;
    };
    // Base data: (0, 1.5, -3), (0.25, 0.5, 0), (0.5, -0.5, -1.5); where length is missing or not a
    // number, the expected 0.5 is the last point's time.
    const Case cases[] = {
        { "only data", [] (juce::ValueTree& t) { t.removeProperty ("length", nullptr); }, 0.5, 1.0, 120.0, false, 1 },
        { "too long and fast",
          [] (juce::ValueTree& t)
          {
              t.setProperty ("length", 75.0, nullptr);
              t.setProperty ("bpm", 1000.0, nullptr);
              t.setProperty ("beats", 0.25, nullptr);
          },
          60.0, 1.0, 400.0, false, 1 },
        { "too short and slow",
          [] (juce::ValueTree& t)
          {
              t.setProperty ("length", 0.001, nullptr);
              t.setProperty ("bpm", 5.0, nullptr);
              t.setProperty ("synced", true, nullptr);
              t.setProperty ("playing", false, nullptr);
          },
          (double) 0.01f, 1.0, 20.0, true, 0 },
        { "length not a number", [] (juce::ValueTree& t) { t.setProperty ("length", "nan", nullptr); }, 0.5, 1.0, 120.0, false, 1 },
        { "float precision", [] (juce::ValueTree& t) { t.setProperty ("length", 0.1, nullptr); }, (double) 0.1f, 1.0, 120.0, false, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto tree = motionTree (dataOf ({ { 0.0f, 1.5f, -3.0f }, { 0.25f, 0.5f, 0.0f }, { 0.5f, -0.5f, -1.5f } }));
        c.edit (tree);
        qv::JoystickRecorder recorder;
        recorder.fromValueTree (throughXml (tree));
        ASSERT_EQ (recorder.pointCount.load(), 3);
        EXPECT_EQ (recorder.length.load(), c.length);
        EXPECT_EQ (recorder.beats.load(), c.beats);
        EXPECT_EQ (recorder.bpm.load(), c.bpm);
        EXPECT_EQ (recorder.synced.load(), c.synced);
        EXPECT_EQ (recorder.command.load(), c.command);
        // The first point's x of 1.5 is clamped to 1, its y of -3 to -1, and the third point's
        // -1.5 to -1.
        EXPECT_EQ (recorder.points[0].x, 1.0f) << "positions are clamped to the pad";
        EXPECT_EQ (recorder.points[0].y, -1.0f);
        EXPECT_EQ (recorder.points[2].y, -1.0f);
        EXPECT_EQ (recorder.points[1].t, 0.25f);
    }
}

TEST (JoystickMotionTree, DamagedOrHostileDataLoadsAsNoRecording)
{
    const auto sound = dataOf ({ { 0.0f, 0.1f, 0.2f }, { 0.005f, 0.3f, 0.4f }, { 0.01f, 0.5f, 0.6f } });
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    struct Case
    {
        const char* name;
        juce::String data;
    };
    // Each case is the sound data with one defect, or data that breaks a rule of its own; the last
    // block of this test shows the sound data loading without complaint.
    const Case cases[] = {
        { "negative count", "-24." + sound.fromFirstOccurrenceOf (".", false, false) },
        { "huge count", "2147483647.AAAA" },
        { "count beyond any integer", "99999999999999999999999999." + sound.fromFirstOccurrenceOf (".", false, false) },
        { "count one point beyond the longest take", "144012." + juce::String::repeatedString ("A", 192016) },
        { "truncated text", sound.dropLastCharacters (5) },
        { "text longer than its count", sound + "ABCD" },
        { "character outside the alphabet", sound.substring (0, 10) + "!" + sound.substring (11) },
        { "no count", sound.fromFirstOccurrenceOf (".", false, false) },
        { "empty", "" },
        { "NaN time", dataOf ({ { 0.0f, 0.0f, 0.0f }, { nan, 0.1f, 0.1f } }) },
        { "infinite position", dataOf ({ { 0.0f, 0.0f, 0.0f }, { 0.005f, inf, 0.1f } }) },
        { "decreasing times", dataOf ({ { 0.0f, 0.0f, 0.0f }, { 0.01f, 0.1f, 0.1f }, { 0.005f, 0.2f, 0.2f } }) },
        { "23 bytes", dataOf ({ { 0.0f, 0.1f, 0.2f } }, 11) },
        { "25 bytes", dataOf ({ { 0.0f, 0.1f, 0.2f }, { 0.005f, 0.3f, 0.4f } }, 1) },
        { "one point", dataOf ({ { 0.0f, 0.1f, 0.2f } }) },
        { "no points", "0." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        JoystickRig rig;
        // Loading over a playing take shows that a bad load also stops and clears what was there.
        recordSomething (rig);
        const int changesBefore = rig.recorder.changeCount.load();

        testing::internal::CaptureStderr();
        EXPECT_NO_THROW (rig.recorder.fromValueTree (throughXml (motionTree (c.data))));
        const auto diagnostics = testing::internal::GetCapturedStderr();

        EXPECT_EQ (countLines (diagnostics), 1) << diagnostics;
        // The single line must begin with the program's prefix, checked at position 0.
        EXPECT_EQ (diagnostics.rfind ("Quorvane: ", 0), 0u) << diagnostics;
        EXPECT_EQ (rig.recorder.pointCount.load(), 0);
        EXPECT_FALSE (rig.recorder.playing.load());
        EXPECT_EQ (rig.recorder.command.load(), -1);
        // The change count rising lets readers of the recorder see that the take is gone.
        EXPECT_GT (rig.recorder.changeCount.load(), changesBefore);
        EXPECT_FALSE (rig.recorder.toValueTree().isValid());

        rig.run (480, 0.3f, 0.0f);
        // With no take, the output follows the live stick position given to run.
        EXPECT_EQ (rig.outX.back(), 0.3f) << "the live stick plays";
    }

    {
        SCOPED_TRACE ("missing data");
        JoystickRig rig;
        recordSomething (rig);
        juce::ValueTree tree (qv::JoystickRecorder::treeType);
        tree.setProperty ("length", 1.0, nullptr);
        testing::internal::CaptureStderr();
        // The tree skips the XML trip here, since it holds no data to mangle.
        rig.recorder.fromValueTree (tree);
        EXPECT_EQ (countLines (testing::internal::GetCapturedStderr()), 1);
        EXPECT_EQ (rig.recorder.pointCount.load(), 0);
    }
    {
        SCOPED_TRACE ("the same data, sound, still loads");
        qv::JoystickRecorder recorder;
        testing::internal::CaptureStderr();
        recorder.fromValueTree (throughXml (motionTree (sound)));
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ (recorder.pointCount.load(), 3);
    }
}

TEST (JoystickMotionTree, NoTreeOrAnotherTreeClearsQuietly)
{
    // A type differing only in case counts as another tree, so the type match is case-sensitive;
    // none of these print a diagnostic.
    for (const auto& tree : { juce::ValueTree(), juce::ValueTree ("joystick_motion"), juce::ValueTree ("MATRIX") })
    {
        SCOPED_TRACE (tree.getType().toString());
        JoystickRig rig;
        recordSomething (rig);
        testing::internal::CaptureStderr();
        rig.recorder.fromValueTree (tree);
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ (rig.recorder.pointCount.load(), 0);
        EXPECT_FALSE (rig.recorder.playing.load());
        EXPECT_EQ (rig.recorder.command.load(), -1);
    }
}

TEST (JoystickMotionTree, ATakeLoadedWhileNoAudioRunsIsSavedAsPlaying)
{
    JoystickRig source;
    const int last = source.recordGesture (24000, 240);
    source.run (480, JoystickRig::gestureX (last), JoystickRig::gestureY (last));
    const auto saved = source.recorder.toValueTree();
    // The source has played a block, so its saved "playing" reflects real playback.
    ASSERT_TRUE ((bool) saved["playing"]);

    qv::JoystickRecorder loaded;
    loaded.fromValueTree (throughXml (saved));
    // The loaded recorder has not run a block and its playing flag is still false, yet the save
    // reads the pending play command instead.
    EXPECT_TRUE ((bool) loaded.toValueTree()["playing"]) << "the pending play request is kept";
}

} // namespace joystick_motion_tree_test
