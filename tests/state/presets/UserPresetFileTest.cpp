/*
 * Tests that user presets are written to files and read back. A save goes through saveUserPreset
 * or saveCurrentUserPreset into the fixture's folder, and a load goes through loadPreset with an
 * index counted from factoryCount. User presets are listed after the factory ones and sorted by
 * name, so the names a test writes decide their indices. Each test builds a fresh processor, sets
 * up state or writes files by hand, then checks the file text, the listed names, the current
 * preset and what was printed to stderr. Snapshot records what a preset must restore, so a save
 * and a later load can be compared exactly.
 */
#include <gtest/gtest.h>

#include "state/presets/PresetRig.h"
#include "state/presets/UserPresetFile.h"

#include <sys/stat.h>

namespace user_preset_file_test
{

using namespace presetrig;

using UserPresetFiles = UserPresetFolder;

namespace
{
// Returns the file's permission bits, setuid, setgid and sticky bits included, or -1 when stat
// fails; a file given chmod 0640 returns 0640.
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

/** Odd positions that no default or step happens to hit. */
void setOddValues (OrvoProcessor& p)
{
    // n gives each parameter its own position: n=0 gives 0.1234567, n=1 gives 0.4417666, n=2 gives
    // 0.7600765, and at n=3 the sum 1.0783864 wraps through fmod to 0.0783864.
    int n = 0;
    for (auto* q : allParameters (p))
        q->setValueNotifyingHost (std::fmod (0.1234567f + 0.318309886f * (float) n++, 1.0f));
}

// Records what a preset is expected to restore at the moment it is built, so a state before a save
// can be compared with the state after a load.
struct Snapshot
{
    std::vector<std::pair<float, float>> values; // raw, 0..1 of every held parameter
    // One entry per layout cell, in cell order, for each of the two pin sets.
    std::vector<float> pinsA, pinsB;
    std::vector<qv::joystickmotion::Point> gesture;
    juce::String order;

    explicit Snapshot (OrvoProcessor& p)
    {
        // Only parameters that heldByPresets accepts are taken, so a parameter that presets leave
        // alone can differ between two snapshots without failing the comparison.
        for (auto* q : allParameters (p))
            if (heldByPresets (q->paramID))
                values.emplace_back (raw (p, q->paramID), q->getValue());
        for (int c = 0; c < p.pins.getLayout().numCells(); ++c)
        {
            pinsA.push_back (p.pins.getPinA (c));
            pinsB.push_back (p.pins.getPinB (c));
        }
        order = p.fxChain.orderToString();
        // The recorder's lock is held while the count is read and the points are copied, so both
        // come from one state of the recording; only the first pointCount entries are taken.
        const juce::SpinLock::ScopedLockType hold (p.recorder.lock);
        gesture.assign (p.recorder.points.begin(), p.recorder.points.begin() + p.recorder.pointCount.load());
    }

    bool operator== (const Snapshot& other) const
    {
        // The sizes are compared first because this three-iterator std::equal reads as many of
        // other's points as this one holds.
        const auto samePoints = gesture.size() == other.gesture.size()
                                && std::equal (gesture.begin(), gesture.end(), other.gesture.begin(), [] (const auto& a, const auto& b)
                                               { return sameBits (a.t, b.t) && sameBits (a.x, b.x) && sameBits (a.y, b.y); });
        // The four-iterator form returns false when the lists differ in length; each float is
        // compared through sameBits, not ==.
        const auto sameValues = std::equal (values.begin(), values.end(), other.values.begin(), other.values.end(), [] (const auto& a, const auto& b)
                                            { return sameBits (a.first, b.first) && sameBits (a.second, b.second); });
        return sameValues && pinsA == other.pinsA && pinsB == other.pinsB && samePoints && order == other.order;
    }
};
} // namespace

TEST_F (UserPresetFiles, APresetWrittenAndReadBackIsBitIdentical)
{
    OrvoProcessor processor;
    setOddValues (processor);
    const auto& layout = processor.pins.getLayout();
    // One pin in each set: a depth with nine significant digits and a negative depth show that the
    // file keeps full float precision and the sign.
    processor.pins.setPin (false, layout.findSource ("env1"), layout.findDestination ("f1cutoff"), 0.123456789f);
    processor.pins.setPin (true, layout.findSource ("vel"), layout.findDestination ("pickpos"), -0.7f);
    // gesture(0.3f) gives the recorder three points, as the assertion after the snapshot confirms.
    processor.recorder.fromValueTree (gesture (0.3f));
    // This order is not the default one, which appears in the next test's file, so getting it back
    // shows that the saved order was read.
    ASSERT_TRUE (processor.fxChain.orderFromString ("dl,ht,rv,tr,ch,fl"));
    const Snapshot saved (processor);
    ASSERT_EQ (saved.gesture.size(), 3u);

    // Stderr is captured across both the save and the load, and it must stay empty: a clean round
    // trip reports nothing.
    testing::internal::CaptureStderr();
    ASSERT_TRUE (processor.presets.saveUserPreset ("Round Trip", "leads").wasOk());
    // disturb and program 10 move the processor away from the saved state, and the ASSERT_FALSE
    // proves it moved, so the later equality can only come from the load.
    disturb (processor);
    processor.setCurrentProgram (10);
    ASSERT_FALSE (Snapshot (processor) == saved);
    // The fixture folder starts out empty, so the saved file is the only user preset, in the first
    // slot after the factory ones.
    ASSERT_TRUE (processor.presets.loadPreset (factoryCount));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    EXPECT_TRUE (Snapshot (processor) == saved);
    EXPECT_TRUE (processor.presets.getProblemIds().isEmpty());
    EXPECT_EQ (processor.presets.getCurrentName(), "Round Trip");
    EXPECT_EQ (processor.presets.getCurrentCategory(), "leads");
}

TEST_F (UserPresetFiles, TheDocumentHoldsEveryHeldParameterThenThePinsThenTheGesture)
{
    OrvoProcessor processor;
    // Program 1 sets the parameters and fromValueTree gives the recorder a gesture, so the
    // document carries both trailing elements.
    processor.setCurrentProgram (1);
    processor.recorder.fromValueTree (gesture());
    ASSERT_TRUE (processor.presets.saveUserPreset ("Layout", "strings").wasOk());

    const auto text = folder().getChildFile ("Layout.orvo").loadFileAsString();
    // The XML header must end with CR LF; if it doesn't, the first 60 characters are streamed into
    // the failure message.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n")) << text.substring (0, 60);
    // The root attributes come in a fixed order: version, then category, then fxOrder.
    EXPECT_TRUE (text.contains ("<OrvoPreset version=\"1\" category=\"strings\" fxOrder=\"ht,tr,ch,fl,dl,rv\">"));
    // The real value is written with enough digits to read back the same float; the open quote
    // after host leaves the host value itself unchecked.
    EXPECT_TRUE (text.contains ("<PARAM id=\"brightness\" value=\"0.41999998688697815\" host=\""));

    const auto root = juce::XmlDocument::parse (text);
    ASSERT_NE (root, nullptr);
    std::vector<juce::String> ids;
    for (auto* q : allParameters (processor))
        if (heldByPresets (q->paramID))
            ids.push_back (q->paramID);
    // Two more children than parameters: exactly one MATRIX and one JOYSTICK_MOTION, and nothing
    // else.
    ASSERT_EQ (root->getNumChildElements(), (int) ids.size() + 2);
    // Child i must be the i-th held parameter, so the document follows the processor's parameter
    // order.
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const auto* child = root->getChildElement ((int) i);
        EXPECT_EQ (child->getTagName(), "PARAM");
        EXPECT_EQ (child->getStringAttribute ("id"), ids[i]);
    }
    EXPECT_EQ (root->getChildElement ((int) ids.size())->getTagName(), "MATRIX");
    EXPECT_EQ (root->getChildElement ((int) ids.size() + 1)->getTagName(), "JOYSTICK_MOTION");

    // Without a gesture the document ends with the pins; without a category it has none.
    processor.setCurrentProgram (0);
    ASSERT_TRUE (processor.presets.saveUserPreset ("Bare", "").wasOk());
    const auto bare = juce::XmlDocument::parse (folder().getChildFile ("Bare.orvo"));
    EXPECT_FALSE (bare->hasAttribute ("category"));
    EXPECT_EQ (bare->getChildElement (bare->getNumChildElements() - 1)->getTagName(), "MATRIX");
}

TEST_F (UserPresetFiles, SavingTrimsTheNameMakesItCurrentAndReplacesTheSameFile)
{
    // These two files exist before the processor is built, so the new name is listed between them.
    writePreset ("Alpha", "");
    writePreset ("Zulu", "");
    OrvoProcessor processor;
    HostDisplay host;
    processor.addListener (&host);

    // Blanks at both ends are trimmed before the file name is made, so both the file and the
    // current name are "Warm Pad".
    ASSERT_TRUE (processor.presets.saveUserPreset ("  Warm Pad ", "pads").wasOk());
    EXPECT_TRUE (folder().getChildFile ("Warm Pad.orvo").existsAsFile());
    EXPECT_EQ (userNames (processor), (std::vector<juce::String> { "Alpha", "Warm Pad", "Zulu" }));
    // In the sorted list Alpha is at factoryCount, Warm Pad at factoryCount + 1 and Zulu after it;
    // the processor's current program agrees with the preset manager's index.
    EXPECT_EQ (processor.presets.getCurrentIndex(), factoryCount + 1);
    EXPECT_EQ (processor.getCurrentProgram(), factoryCount + 1);
    EXPECT_EQ (processor.presets.getCurrentName(), "Warm Pad");
    EXPECT_EQ (processor.presets.getCurrentCategory(), "pads");
    EXPECT_EQ (processor.presets.getPresetCategory (factoryCount + 1), "pads");
    // The name is also stored as a property of the parameter state.
    EXPECT_EQ (processor.parameters.state.getProperty ("presetName").toString(), "Warm Pad");
    // The host listener has been told about the program change at least once.
    EXPECT_GE (host.programChanges, 1);

    parameter (processor, "decay").setValueNotifyingHost (0.8f);
    ASSERT_TRUE (processor.presets.saveUserPreset ("Warm Pad", "leads").wasOk());
    // There are still three files: the same name reaches the same file, which is replaced, and no
    // second file appears next to it.
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), 3);
    EXPECT_EQ (processor.presets.getCurrentIndex(), factoryCount + 1);
    EXPECT_EQ (processor.presets.getPresetCategory (factoryCount + 1), "leads");

    // Letter case makes another file where the file system tells case apart.
    ASSERT_TRUE (juce::File::areFileNamesCaseSensitive());
    ASSERT_TRUE (processor.presets.saveUserPreset ("warm pad", "pads").wasOk());
    EXPECT_EQ (userNames (processor).size(), 4u);
    // The lower-case save becomes the current preset under its own spelling and its own file.
    EXPECT_EQ (processor.presets.getPresetName (processor.presets.getCurrentIndex()), "warm pad");
    EXPECT_EQ (processor.presets.getPresetFile (processor.presets.getCurrentIndex()), folder().getChildFile ("warm pad.orvo"));
    // host is destroyed before processor, so it is removed first to keep the processor from
    // holding a pointer to it.
    processor.removeListener (&host);
}

TEST_F (UserPresetFiles, NamesThatMakeNoVisibleFileAreRefusedWithTheirReason)
{
    OrvoProcessor processor;
    processor.setCurrentProgram (4);
    struct Case
    {
        const char* name;
        const char* message;
    };
    // Blank names, and names made only of characters a file name can't hold, are refused. The
    // message quotes the name trimmed, as " .?. " shows.
    const Case cases[] {
        { "", "A preset needs a name to be saved." },
        { "   ", "A preset needs a name to be saved." },
        { "\t\n", "A preset needs a name to be saved." },
        { "???", "\"???\" leaves nothing to name a file with.\nUse letters or digits in the name." },
        { "...", "\"...\" leaves nothing to name a file with.\nUse letters or digits in the name." },
        { " .?. ", "\".?.\" leaves nothing to name a file with.\nUse letters or digits in the name." },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto result = processor.presets.saveUserPreset (c.name, "pads");
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), c.message);
        // The folder doesn't exist yet and no refused save creates it, so the name is checked
        // before anything is made on disk.
        EXPECT_FALSE (folder().exists());
        // A refused save leaves program 4 current, under its own name.
        EXPECT_EQ (processor.presets.getCurrentIndex(), 4);
        EXPECT_EQ (processor.presets.getCurrentName(), "Harpsichord");
    }
}

// A dot at the start would hide the file, so leading dots go as the
// characters no file name holds go; blanks among them go with them.
TEST_F (UserPresetFiles, LeadingDotsAreDroppedFromTheFileName)
{
    OrvoProcessor processor;
    struct Case
    {
        const char* name;
        const char* stem;
    };
    // "?.Harp" loses the "?" and then the dot that becomes leading; "Pad 2.5" keeps a dot that
    // isn't leading; "Bass #1" loses only the "#".
    const Case cases[] {
        { "..Pad", "Pad" }, { ".hidden", "hidden" }, { " .x ", "x" }, { ". . Bell", "Bell" },
        { "?.Harp", "Harp" }, { "Pad 2.5", "Pad 2.5" }, { "Bass #1", "Bass 1" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (processor.presets.saveUserPreset (c.name, "pads").wasOk());
        EXPECT_TRUE (folder().getChildFile (juce::String (c.stem) + ".orvo").existsAsFile());
        EXPECT_EQ (processor.presets.getCurrentName(), c.stem);
        EXPECT_EQ (processor.presets.getPresetName (processor.presets.getCurrentIndex()), c.stem);
    }
    // After every case, no file in the folder starts with a dot.
    for (const auto& file : folder().findChildFiles (juce::File::findFiles, false))
        EXPECT_FALSE (file.getFileName().startsWithChar ('.')) << file.getFileName();
}

// The blanks at either end go after the characters no file name holds:
// "# Pad" is "Pad", not a " Pad" listed beside it, and the same file is the
// one every spelling of the name reaches.
TEST_F (UserPresetFiles, AFileNameNeverStartsOrEndsWithABlankWhateverWasTakenOut)
{
    OrvoProcessor processor;
    processor.setCurrentProgram (4);
    struct Case
    {
        const char* name;
        const char* stem; // empty: refused, nothing is written
    };
    // "a / b" becomes "a  b": the slash goes and the blanks on both sides stay, because only the
    // ends are trimmed. "Pad ." keeps its trailing dot. An empty stem means the name is refused.
    const Case cases[] {
        { "# Pad", "Pad" },      { "Pad #", "Pad" },    { " Pad", "Pad" },       { "..Pad", "Pad" },
        { "#.Pad", "Pad" },      { "# . Pad", "Pad" },  { "?\t?Pad", "Pad" },   { "@ Pad @ ", "Pad" },
        { "Pad .", "Pad ." },    { "a/ b", "a b" },     { "a / b", "a  b" },     { "#Bass 1#", "Bass 1" },
        { "#", "" },             { "# ", "" },          { " # . ", "" },         { "? ? ?", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ("\"") + c.name + "\"");
        const juce::String stem (c.stem);
        const auto result = processor.presets.saveUserPreset (c.name, "pads");
        // For a refused name, the static checkName fails as well, so the same check can be made
        // without a processor.
        if (stem.isEmpty())
        {
            EXPECT_TRUE (result.failed());
            EXPECT_TRUE (qv::presets::Manager::checkName (c.name).failed());
            continue;
        }
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        // fileForName, given the raw name, returns the file the save wrote.
        EXPECT_EQ (processor.presets.fileForName (c.name), folder().getChildFile (stem + ".orvo"));
        EXPECT_TRUE (folder().getChildFile (stem + ".orvo").existsAsFile());
        EXPECT_EQ (processor.presets.getCurrentName(), stem);
        EXPECT_EQ (processor.presets.getPresetName (processor.presets.getCurrentIndex()), stem);
    }

    // Every spelling of a name reached one file: one listed name each.
    EXPECT_EQ (userNames (processor), (std::vector<juce::String> { "a  b", "a b", "Bass 1", "Pad", "Pad ." }));
    // The twelve saved spellings made five files. The listing is not in plain byte order, where
    // "Bass 1" would come before "a b". No listed name has a blank at either end.
    for (const auto& name : userNames (processor))
        EXPECT_EQ (name, name.trim()) << "\"" << name << "\"";
}

// Linux and macOS take 255 bytes of UTF-8 per file name. A name is cut to
// what fits with the extension, between whole characters: never inside a
// letter's bytes, never between a letter and the accent or the joiner that
// carries on from it.
TEST_F (UserPresetFiles, ALongNameIsShortenedToWhatTheFileSystemTakes)
{
    const auto times = [] (const juce::String& s, int n)
    {
        juce::String result;
        for (int i = 0; i < n; ++i)
            result << s;
        return result;
    };
    const juce::String cjk (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"));          // three bytes
    const juce::String emoji (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\xb8"));   // four bytes
    const juce::String accented (juce::CharPointer_UTF8 ("\xc3\xa9"));         // two bytes
    const auto decomposed = "e" + juce::String::charToString (0x0301);            // three bytes, two characters
    const auto family = emoji + juce::String::charToString (0x200d) + emoji;     // eleven bytes, three characters

    struct Case
    {
        const char* what;
        juce::String name;
        juce::String stem;
    };
    // A stem gets 250 bytes: 255 less the five of ".orvo". So 85 three-byte characters (255 bytes)
    // are cut to 83 (249), because 84 would make 252. 64 four-byte emoji are cut to 62 (248). 125
    // two-byte letters make exactly 250 and fit. 249 "a" plus a two-byte letter make 251, so the
    // letter goes.
    const Case cases[] {
        { "85 CJK characters", times (cjk, 85), times (cjk, 83) },
        { "64 emoji", times (emoji, 64), times (emoji, 62) },
        { "125 accented letters fit exactly", times (accented, 125), times (accented, 125) },
        { "130 accented letters", times (accented, 130), times (accented, 125) },
        { "a last letter one byte too long", times ("a", 249) + accented, times ("a", 249) },
        { "accents typed apart stay on their letters", times (decomposed, 84), times (decomposed, 83) },
        { "a joined emoji stays whole", times ("a", 240) + family, times ("a", 240) },
        { "blanks before the cut go", times ("a", 247) + "  " + times (cjk, 10), times ("a", 247) },
        { "a short name stays whole", "Warm Pad", "Warm Pad" },
    };

    // 84 decomposed letters make 252 bytes and are cut to 83 (249), not at 250 between a letter
    // and its accent. 240 "a" plus the eleven-byte family make 251; a cut after the first emoji
    // (244 bytes) would fit but splits the joined sequence, so the whole family goes. 247 "a" and
    // two blanks reach 249 with no room left for a three-byte character, and the trailing blanks
    // are then trimmed to 247.
    OrvoProcessor processor;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // fileForName works out the file without writing anything, so the length limit is checked
        // before the save.
        const auto file = processor.presets.fileForName (c.name);
        EXPECT_EQ (file.getFileNameWithoutExtension(), c.stem);
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), (size_t) 255);

        const auto result = processor.presets.saveUserPreset (c.name, "pads");
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        ASSERT_TRUE (file.existsAsFile());
        EXPECT_EQ (processor.presets.getCurrentName(), c.stem);

        // Listed and loaded under the name the file carries.
        processor.presets.refreshUserPresets();
        const auto index = processor.presets.getCurrentIndex();
        ASSERT_GE (index, factoryCount);
        EXPECT_EQ (processor.presets.getPresetName (index), c.stem);
        EXPECT_EQ (processor.presets.getPresetCategory (index), "pads");
        // Program 3 is loaded first, so loading the index back must really read the file.
        processor.setCurrentProgram (3);
        EXPECT_TRUE (processor.presets.loadPreset (index));
        EXPECT_EQ (processor.presets.getCurrentName(), c.stem);
    }

    // Two long names alike up to the cut share a file: the dialog asks
    // before one replaces the other.
    EXPECT_EQ (processor.presets.fileForName (times (cjk, 90) + "A"), processor.presets.fileForName (times (cjk, 90) + "B"));
}

TEST_F (UserPresetFiles, AFolderOrFileThatCannotBeWrittenFailsAndChangesNothing)
{
    OrvoProcessor processor;
    processor.setCurrentProgram (4);

    // The folder cannot be made: a plain file stands where it belongs.
    folder().getParentDirectory().createDirectory();
    folder().replaceWithText ("in the way");
    auto result = processor.presets.saveUserPreset ("Blocked", "pads");
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "The preset couldn't be written to:\n" + folder().getFullPathName()
                                             + "\nA file stands where the folder should be.");
    // The blocking file is removed so the next step can create the folder.
    folder().deleteFile();

    // The folder takes no new file: the player made it read-only. Once this
    // said only that the preset couldn't be written, not why.
    ASSERT_TRUE (folder().createDirectory().wasOk());
    // 0555 leaves the folder readable and searchable but not writable.
    ASSERT_EQ (::chmod (folder().getFullPathName().toRawUTF8(), 0555), 0);
    {
        // The save runs only while this ModesApply object is alive. The mode is set back to 0755
        // right afterwards, before any check, so later steps can write into the folder and delete
        // it.
        const ModesApply asTheirOwner;
        result = processor.presets.saveUserPreset ("Blocked", "pads");
    }
    ASSERT_EQ (::chmod (folder().getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "The preset couldn't be written to:\n" + folder().getFullPathName()
                                             + "\nThe folder is write-protected.");
    EXPECT_EQ (folder().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << "no temporary file left behind";

    // A folder that cannot be made: the one it belongs in is read-only.
    ASSERT_TRUE (folder().deleteRecursively());
    // With the folder gone and its parent read-only, the save has to create the folder and cannot.
    ASSERT_EQ (::chmod (folder().getParentDirectory().getFullPathName().toRawUTF8(), 0555), 0);
    {
        const ModesApply asTheirOwner;
        result = processor.presets.saveUserPreset ("Blocked", "pads");
    }
    ASSERT_EQ (::chmod (folder().getParentDirectory().getFullPathName().toRawUTF8(), 0755), 0);
    EXPECT_EQ (result.getErrorMessage(), "The preset couldn't be written to:\n" + folder().getFullPathName()
                                             + "\nThe folder couldn't be made (permission denied).");

    // The file cannot be written: a folder that is not empty stands where it belongs.
    writePreset ("Kept", "");
    // create() on a child makes Blocked.orvo a directory that holds a file, so the preset file
    // can't take its place.
    folder().getChildFile ("Blocked.orvo").getChildFile ("inside").create();
    // The list is refreshed so that before includes Kept.
    processor.presets.refreshUserPresets();
    const auto before = userNames (processor);
    result = processor.presets.saveUserPreset ("Blocked", "pads");
    EXPECT_TRUE (result.failed());
    // The folder is fine: the message names the file and what is wrong.
    EXPECT_EQ (result.getErrorMessage(), "The preset file couldn't be written (is a directory):\n"
                                             + folder().getChildFile ("Blocked.orvo").getFullPathName());
    // The failed save leaves the list, the current preset, its category and the stored name as
    // they were.
    EXPECT_EQ (userNames (processor), before);
    EXPECT_EQ (processor.presets.getCurrentIndex(), 4);
    EXPECT_EQ (processor.presets.getCurrentName(), "Harpsichord");
    EXPECT_EQ (processor.presets.getCurrentCategory(), "strings");
    EXPECT_EQ (processor.parameters.state.getProperty ("presetName").toString(), "Harpsichord");
}

// A preset the user protected (owner write bit off, as an ordinary user
// meets it; these tests may run as root, who could write it anyway) is
// refused by every save, and a replaced preset keeps its file's mode.
TEST_F (UserPresetFiles, AWriteProtectedPresetIsNeverReplacedAndAReplacedOneKeepsItsMode)
{
    const auto guarded = writePreset ("Guarded", "pads", "<PARAM id=\"decay\" value=\"2.5\"/>");
    const auto shared = writePreset ("Shared", "leads");
    // Guarded gets no write bit for anyone; Shared gets an unusual mode, so the test can see
    // whether a replacement keeps it.
    ASSERT_EQ (::chmod (guarded.getFullPathName().toRawUTF8(), 0444), 0);
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0640), 0);
    const auto guardedText = guarded.loadFileAsString();

    OrvoProcessor processor;
    auto& presets = processor.presets;
    ASSERT_EQ (userNames (processor), (std::vector<juce::String> { "Guarded", "Shared" }));
    // factoryCount is Guarded, the first of the two sorted names; disturb then changes the state,
    // so a save in place would have something new to write.
    ASSERT_TRUE (presets.loadPreset (factoryCount));
    disturb (processor);

    struct Save
    {
        const char* what;
        std::function<juce::Result()> run;
    };
    const Save saves[] {
        { "in place", [&] { return presets.saveCurrentUserPreset(); } },
        { "by name", [&] { return presets.saveUserPreset ("Guarded", "leads"); } },
        { "by a name that maps to it", [&] { return presets.saveUserPreset (" Guarded?", "leads"); } },
    };
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.what);
        const auto result = save.run();
        EXPECT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(),
                   "The preset file is write-protected, so it was left as it was:\n" + guarded.getFullPathName());
        EXPECT_EQ (guarded.loadFileAsString(), guardedText);
        EXPECT_EQ (modeOf (guarded), 0444);
        // The current preset and its category stay Guarded's "pads", even though two of the saves
        // asked for "leads".
        EXPECT_EQ (presets.getCurrentIndex(), factoryCount);
        EXPECT_EQ (presets.getCurrentCategory(), "pads");
    }
    // Only the two original files remain.
    EXPECT_EQ (folder().findChildFiles (juce::File::findFiles, false).size(), 2) << "no temporary file left behind";

    // Replaced by name, then in place: the new file keeps the old one's mode.
    ASSERT_TRUE (presets.saveUserPreset ("Shared", "basses").wasOk());
    EXPECT_EQ (modeOf (shared), 0640);
    EXPECT_EQ (juce::XmlDocument::parse (shared)->getStringAttribute ("category"), "basses");
    // The mode is changed before the in-place save, so the test can see that the save keeps
    // whatever mode the file has at that moment.
    ASSERT_EQ (::chmod (shared.getFullPathName().toRawUTF8(), 0604), 0);
    ASSERT_TRUE (presets.saveCurrentUserPreset().wasOk());
    EXPECT_EQ (modeOf (shared), 0604);
}

TEST_F (UserPresetFiles, ReadingAcceptsOtherLetterCaseAndFallsBackToDefaults)
{
    // Tags in any letter case are read: a lower-case root and param, a mixed-case Param, and a
    // lower-case extras element carrying fxOrder. decay has a host value that doesn't match 2.5,
    // brightness has no host value, and release is absent.
    writeFile ("lower.orvo", "<orvopreset version=\"1\"><param id=\"decay\" value=\"2.5\" host=\"0.2\"/>"
                             "<Param id=\"brightness\" value=\"0.75\"/><extras fxOrder=\"rv,dl,fl,ch,tr,ht\"/></orvopreset>");
    OrvoProcessor processor;
    disturb (processor);

    testing::internal::CaptureStderr();
    // This file is the only user preset, so it sits at factoryCount.
    ASSERT_TRUE (processor.presets.loadPreset (factoryCount));
    const auto messages = juce::String (testing::internal::GetCapturedStderr());

    EXPECT_EQ (raw (processor, "decay"), 2.5f);
    EXPECT_EQ (raw (processor, "brightness"), 0.75f);
    // release is missing from the file, so it takes the parameter's default real value.
    EXPECT_TRUE (sameBits (raw (processor, "release"), qv::params::defaultRealValue (parameter (processor, "release"))));
    // No "MATRIX": both pin sets at their defaults; no gesture: the recording is cleared.
    const auto& layout = processor.pins.getLayout();
    for (int s = 0; s < layout.numSources(); ++s)
        for (int d = 0; d < layout.numDestinations(); ++d)
            ASSERT_EQ (processor.pins.getPin (true, s, d), layout.defaultDepthOf (s, d));
    EXPECT_EQ (processor.recorder.pointCount.load(), 0);
    EXPECT_EQ (processor.fxChain.orderToString(), "rv,dl,fl,ch,tr,ht"); // from the "EXTRAS" element
    // The 0..1 value of decay disagrees with its real value.
    EXPECT_EQ (processor.presets.getProblemIds(), juce::StringArray ("decay"));
    EXPECT_EQ (messages, "Quorvane: a preset's 0..1 value of decay disagrees with its real value; the real value is used\n");
    // The 0..1 value is derived from the real value 2.5; the host attribute is not used.
    EXPECT_TRUE (sameBits (parameter (processor, "decay").getValue(), parameter (processor, "decay").convertTo0to1 (2.5f)));

    // A valid preset afterwards leaves no problem behind.
    processor.setCurrentProgram (3);
    // Loading factory program 3 clears the problem list.
    EXPECT_TRUE (processor.presets.getProblemIds().isEmpty());
}

TEST_F (UserPresetFiles, ValuesAreCheckedAndReportedOneLineEach)
{
    struct Case
    {
        const char* name;
        const char* body;
        const char* version;     // null: no attribute
        const char* messages;
        juce::StringArray problems;
    };
    // A version other than 1 doesn't compare the host value, so a mismatch goes unreported; a file
    // with no version is read as version 1. A refused value is printed with nine decimals, and a
    // missing id shows as an empty name and an empty problem id.
    const Case cases[] {
        { "another version trusts the real value alone", "<PARAM id=\"decay\" value=\"2.5\" host=\"0.9\"/>", "2", "", {} },
        { "no version is version 1", "<PARAM id=\"decay\" value=\"2.5\" host=\"0.9\"/>", nullptr,
          "Quorvane: a preset's 0..1 value of decay disagrees with its real value; the real value is used\n", { "decay" } },
        { "a host outside 0..1", "<PARAM id=\"decay\" value=\"2.5\" host=\"1.5\"/>", "1",
          "Quorvane: a preset's 0..1 value of decay disagrees with its real value; the real value is used\n", { "decay" } },
        { "an unknown id", "<PARAM id=\"nonsense\" value=\"1\"/>", "1",
          "Quorvane: a preset's value of nonsense (1.000000000) is one the parameter cannot hold\n", { "nonsense" } },
        { "a missing id", "<PARAM value=\"1\"/>", "1",
          "Quorvane: a preset's value of  (1.000000000) is one the parameter cannot hold\n", { "" } },
        { "a value out of range", "<PARAM id=\"decay\" value=\"1e9\"/>", "1",
          "Quorvane: a preset's value of decay (1000000000.000000000) is one the parameter cannot hold\n", { "decay" } },
        { "a value that is not a number", "<PARAM id=\"decay\" value=\"nan\"/>", "1",
          "Quorvane: a preset's value of decay (nan) is one the parameter cannot hold\n", { "decay" } },
        { "a parameter presets leave alone", "<PARAM id=\"live\" value=\"0\" host=\"0.5\"/>", "1", "", {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets an empty folder and a new processor, so case.orvo is the only user file,
        // at factoryCount.
        folder().deleteRecursively();
        // A null version writes no version attribute at all.
        const juce::String version = c.version != nullptr ? juce::String (" version=\"") + c.version + "\"" : juce::String();
        writeFile ("case.orvo", "<OrvoPreset" + version + ">" + c.body + "</OrvoPreset>");
        OrvoProcessor processor;
        const auto liveBefore = raw (processor, "live");

        testing::internal::CaptureStderr();
        ASSERT_TRUE (processor.presets.loadPreset (factoryCount));
        EXPECT_EQ (juce::String (testing::internal::GetCapturedStderr()), c.messages);
        EXPECT_EQ (processor.presets.getProblemIds(), c.problems);
        // "live" keeps its value even though the file gives it one.
        EXPECT_EQ (raw (processor, "live"), liveBefore);
        const auto decay = raw (processor, "decay");
        // Whatever the case, decay ends up finite and no higher than the end of its range.
        EXPECT_TRUE (std::isfinite (decay));
        EXPECT_LE (decay, parameter (processor, "decay").getNormalisableRange().end);
    }
}

TEST_F (UserPresetFiles, AMissingEffectOrderIsTheDefaultAndAnInvalidOneLeavesTheOrder)
{
    writeFile ("invalid.orvo", "<OrvoPreset version=\"1\" fxOrder=\"ht,tr,ch,fl,dl,dl\"/>");
    writeFile ("missing.orvo", "<OrvoPreset version=\"1\"/>");
    writeFile ("other case.orvo", "<OrvoPreset version=\"1\" FXORDER=\"rv,dl,fl,ch,tr,ht\"/>");
    OrvoProcessor processor;
    // Sorted, the three files are at factoryCount, factoryCount + 1 and factoryCount + 2.
    ASSERT_EQ (userNames (processor), (std::vector<juce::String> { "invalid", "missing", "other case" }));

    // A non-default order is set first, so any change made by the load is visible.
    ASSERT_TRUE (processor.fxChain.orderFromString ("tr,ht,ch,fl,dl,rv"));
    ASSERT_TRUE (processor.presets.loadPreset (factoryCount));
    // The order in the file names dl twice and is refused, so the order set before the load stays.
    EXPECT_EQ (processor.fxChain.orderToString(), "tr,ht,ch,fl,dl,rv");
    ASSERT_TRUE (processor.presets.loadPreset (factoryCount + 1));
    // A file with no fxOrder gives the default order.
    EXPECT_EQ (processor.fxChain.orderToString(), "ht,tr,ch,fl,dl,rv");
    ASSERT_TRUE (processor.fxChain.orderFromString ("tr,ht,ch,fl,dl,rv"));
    ASSERT_TRUE (processor.presets.loadPreset (factoryCount + 2)); // names match exactly: no order given
    EXPECT_EQ (processor.fxChain.orderToString(), "ht,tr,ch,fl,dl,rv");
}

} // namespace user_preset_file_test
