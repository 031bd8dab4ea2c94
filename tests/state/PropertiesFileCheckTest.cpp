/*
 * Tests the guard that a settings file passes through before JUCE's PropertiesFile reads it.
 * checkOrSetAside either leaves a file alone, rewrites it without values it will not accept, or
 * moves it to setAsideName with one line on standard error. read and whyRefused expose the same
 * verdict without acting on it. A Layout, either the application's own keys or the editor's,
 * decides which keys are checked and in what shape. Each test builds a file in a fresh Folder,
 * runs the check, and compares the bytes on disk, the set-aside file, the captured messages and
 * what readByTheFramework then sees.
 */
#include <gtest/gtest.h>

#include "state/HostileDocuments.h"
#include "state/HostileSettings.h"
#include "state/PropertiesFileCheck.h"
#include "state/XmlReading.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace properties_file_check_test
{

/*  The settings files the framework's PropertiesFile reads pass the guarded
    reader first: a refused one is moved aside with one line on standard
    error, so the framework reads nothing (the defaults) and the next check
    finds no file; a fine one, as the framework writes it, is left as it is. */

namespace
{
using qv::propertiesfile::checkOrSetAside;
using qv::propertiesfile::setAsideName;
using qv::propertiesfile::whyRefused;

// blockKeys is the layout of the application's own file, which keeps a state block, and editorKeys
// is the editor's. Whichever one is passed decides which keys are checked.
const auto& blockKeys = qv::propertiesfile::standaloneSettings();
const auto& editorKeys = qv::propertiesfile::editorSettings();

// A temporary folder created on construction and removed with its contents on destruction. file is
// only a path inside it, so each test decides what, if anything, is placed there.
struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    juce::File folder { juce::File::createTempFile ("settings-check") };
    juce::File file = folder.getChildFile ("Orvo PL-7.settings");
};

// Counts newline characters, so one message ending in '\n' counts as 1.
int linesIn (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

/** What the framework makes of the file: its values, read as it reads them. */
juce::StringPairArray readByTheFramework (const juce::File& file)
{
    // Default options, so the file is read as the framework reads any file it opens.
    juce::PropertiesFile properties (file, {});
    return properties.getAllProperties();
}

/** The framework reads the file and saves it again, as the standalone does
    at quit after setting what it holds. */
void readAndSaveByTheFramework (const juce::File& file, const juce::StringPairArray& set = {})
{
    juce::PropertiesFile::Options options;
    // Saves in the XML form that the guard reads.
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile properties (file, options);
    for (int i = 0; i < set.size(); ++i)
        properties.setValue (set.getAllKeys()[i], set.getAllValues()[i]);
    // Forces a save even when nothing was set, so the file is rewritten entirely by the framework.
    properties.setNeedsToBeSaved (true);
    ASSERT_TRUE (properties.save());
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

/** Runs `work` as an ordinary user (uid and gid 65534) would meet the
    files: on a thread whose file system identity is that user's, which also
    drops the capabilities that let root write where the modes forbid. */
template <typename Work>
void asOrdinaryUser (Work&& work)
{
    // The raw syscalls change only the calling thread's file-system ids, so the test's own thread
    // keeps its identity once this thread ends. When not running as root nothing is changed, and
    // the ordinary permissions already apply.
    std::thread thread ([&] {
        if (::geteuid() == 0)
        {
            ::syscall (SYS_setfsgid, 65534);
            ::syscall (SYS_setfsuid, 65534);
        }
        work();
    });
    // Joined before returning, so the references work captured are still alive and its effects are
    // complete.
    thread.join();
}

/** The framework's device setup as it saves one, with MIDI inputs. */
juce::XmlElement deviceSetup (int midiInputs, const juce::String& name)
{
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", name);
    setup.setAttribute ("audioInputDeviceName", name);
    setup.setAttribute ("audioDeviceRate", 48000.0);
    setup.setAttribute ("audioDeviceBufferSize", 256);
    // An input mask of exactly maxChannelDigits ones, the largest the layout accepts.
    setup.setAttribute ("audioDeviceInChans", juce::String::repeatedString ("1", qv::propertiesfile::maxChannelDigits));
    setup.setAttribute ("audioDeviceOutChans", "11");
    for (int i = 0; i < midiInputs; ++i)
    {
        auto* input = setup.createNewChildElement ("MIDIINPUT");
        input->setAttribute ("name", name);
        input->setAttribute ("identifier", name);
    }
    return setup;
}
} // namespace

// For every hostile case, the check reports the file readable, prints one line that starts with
// the prefix and contains the reason, and either moves the file aside untouched or, for oneValue
// cases, rewrites it without the one value.
TEST (PropertiesFileCheck, EachHostileSettingsFileIsSetAsideWithOneLineAndTheNextCheckIsClean)
{
    for (const auto& c : hostilesettings::cases())
    {
        SCOPED_TRACE (c.name);
        const Folder at;
        ASSERT_TRUE (c.place (at.file));
        juce::MemoryBlock placed;
        if (c.regularFile)
        {
            ASSERT_TRUE (at.file.loadFileAsData (placed));
        }
        // An older file set aside is replaced.
        ASSERT_TRUE (setAsideName (at.file).replaceWithText ("older"));

        testing::internal::CaptureStderr();
        // The check returns true even when it refuses, because nothing harmful is left in place
        // for the framework.
        const bool readable = checkOrSetAside (at.file, "Quorvane", blockKeys);
        const auto said = testing::internal::GetCapturedStderr();

        EXPECT_TRUE (readable);
        EXPECT_EQ (linesIn (said), 1) << said;
        EXPECT_EQ (said.rfind ("Quorvane: ", 0), 0u) << said;
        EXPECT_NE (said.find (c.reason), std::string::npos) << said;
        // oneValue cases drop a single value, so the older set-aside file stays as it was.
        if (c.oneValue)
        {
            // The value alone is left out: the file stays, written back without it.
            EXPECT_TRUE (at.file.existsAsFile());
            EXPECT_EQ (setAsideName (at.file).loadFileAsString(), "older");
            const auto reading = qv::propertiesfile::read (at.file, blockKeys);
            // The file on disk is now exactly what the guard's writer would produce, so reading it
            // again leaves nothing out.
            EXPECT_TRUE (reading.bytes == reading.canonical);
            EXPECT_TRUE (reading.leftOut.isEmpty()) << reading.leftOut.joinIntoString ("\n");
            EXPECT_FALSE (reading.values.containsKey ("filterState") || reading.values.containsKey ("audioSetup"));
            EXPECT_EQ (readByTheFramework (at.file), reading.values);
            continue;
        }
        EXPECT_FALSE (at.file.exists()) << "the file is still in its place";
        // The message names the full path the file was moved to.
        EXPECT_NE (said.find (setAsideName (at.file).getFullPathName().toStdString()), std::string::npos) << said;

        // Moved as it was: a pipe stays a pipe, a link a link, bytes the same bytes.
        const auto aside = setAsideName (at.file);
        if (c.regularFile)
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside.loadFileAsData (kept));
            EXPECT_TRUE (kept == placed) << "the file set aside is not the file refused";
        }
        else
        {
            // The exists check follows links, so a moved link that dangles is accepted through
            // isSymbolicLink.
            EXPECT_TRUE (aside.exists() || aside.isSymbolicLink());
        }

        // The framework now reads nothing, and the next check says nothing.
        EXPECT_EQ (readByTheFramework (at.file).size(), 0);
        testing::internal::CaptureStderr();
        // With no file in place the second check is silent and still returns true.
        EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", blockKeys));
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    }
}

// Cases flagged stateBlockOnly are a problem only for a layout that keeps a state block: the
// editor layout leaves nothing out, the block layout exactly one value.
TEST (PropertiesFileCheck, AStateBlockIsCheckedOnlyWhereTheFileKeepsOne)
{
    // The editor's file keeps no block of bytes: "-1." is no value of its.
    for (const auto& c : hostilesettings::cases())
    {
        if (! c.stateBlockOnly)
            continue;
        SCOPED_TRACE (c.name);
        const Folder at;
        ASSERT_TRUE (c.place (at.file));
        EXPECT_EQ (qv::propertiesfile::read (at.file, editorKeys).leftOut.size(), 0);
        EXPECT_EQ (qv::propertiesfile::read (at.file, blockKeys).leftOut.size(), 1);
    }
}

TEST (PropertiesFileCheck, EveryHostileDocumentAsASettingsFileIsRefusedAndEveryOtherRead)
{
    // Every hostile document is built around a PROPERTIES root holding one theme value.
    const hostiledocuments::Reader settingsReader { "PROPERTIES", "<VALUE name=\"theme\" val=\"night\"/>" };
    for (const auto& c : hostiledocuments::hostileCases())
    {
        SCOPED_TRACE (c.name);
        const Folder at;
        const auto bytes = c.make (settingsReader);
        ASSERT_TRUE (at.file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto why = whyRefused (at.file, blockKeys);
        // Refused cases must give their reason, non-UTF-8 encodings must give the encoding reason,
        // and every other case passes through to the framework.
        if (c.outcome == hostiledocuments::Outcome::refused)
        {
            EXPECT_TRUE (why.contains (c.reason)) << why;
        }
        else if (juce::String (c.name).contains ("UTF-16") || juce::String (c.name).contains ("Latin-1"))
        {
            // The framework reads a settings file as UTF-8 only: any other
            // encoding is refused rather than guessed.
            EXPECT_EQ (why, "it is not UTF-8 text");
        }
        else
        {
            // Handed to the framework, which reads what it can: it finds no
            // root in its first 8 KB of a start tag longer than that, and
            // reads bytes as UTF-8 only (both the defaults, and harmless).
            EXPECT_EQ (why, "");
            const auto values = readByTheFramework (at.file);
            // The framework may find nothing at all. When it finds values, theme must be read
            // intact.
            if (values.size() > 0)
            {
                EXPECT_EQ (values["theme"], "night");
            }
        }
    }
}

// A file the framework wrote itself, holding awkward values, must pass with no message, unchanged
// bytes and no set-aside file.
TEST (PropertiesFileCheck, WhatTheFrameworkWritesIsLeftAsItIs)
{
    const Folder at;
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (at.file, options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        properties.setValue ("audioSetup", &setup);
        properties.setValue ("shouldMuteInput", true);
        // sizeof counts the trailing NUL, so the block is 13 bytes including its embedded zeros.
        const char state[] = "VC2!\x05\0\0\0<x/>";
        properties.setValue ("filterState", juce::MemoryBlock (state, sizeof (state)).toBase64Encoding());
        properties.setValue ("lastStateFile", "/home/someone/<odd> & \"named\".xml");
        properties.setValue ("windowX", 120);
        ASSERT_TRUE (properties.save());
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (at.file.loadFileAsData (before));

    testing::internal::CaptureStderr();
    EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", blockKeys));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    juce::MemoryBlock after;
    ASSERT_TRUE (at.file.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    EXPECT_FALSE (setAsideName (at.file).exists());
    const auto values = readByTheFramework (at.file);
    EXPECT_EQ (values["windowX"], "120");
    EXPECT_EQ (values["lastStateFile"], "/home/someone/<odd> & \"named\".xml");
}

// Disagreements are documents the framework reads differently from the guard. Each is tried under
// both layouts, and refused says whether that layout uses the affected key.
TEST (PropertiesFileCheck, WhatTheFrameworkReadsOtherwiseIsRefusedWhereTheKeyIsUsedAndLeftOutWhereNot)
{
    struct File
    {
        const char* what;
        const qv::propertiesfile::Layout& layout;
        bool hostile;
    };
    for (const auto& c : hostilesettings::disagreements())
    {
        // The editor's file and the application's own file can disagree about the same document,
        // so the expected outcome is taken per layout.
        for (const auto& [what, layout, refused] : { File { "the editor's file", editorKeys, c.editorFile },
                                                     File { "the application's own file", blockKeys, c.ownFile } })
        {
            SCOPED_TRACE (juce::String (c.name) + " in " + what);
            const Folder at;
            ASSERT_TRUE (c.place (at.file));
            const auto placed = bytesOf (at.file);

            testing::internal::CaptureStderr();
            EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", layout));
            const auto said = testing::internal::GetCapturedStderr();

            if (refused)
            {
                EXPECT_EQ (linesIn (said), 1) << said;
                EXPECT_NE (said.find (c.reason), std::string::npos) << said;
            }
            // A refusal that is not a single value moves the whole file aside with its bytes
            // unchanged.
            if (refused && ! c.oneValue)
            {
                EXPECT_FALSE (at.file.exists());
                EXPECT_TRUE (bytesOf (setAsideName (at.file)) == placed) << "the file set aside is not the file refused";
                continue;
            }
            // What the file holds for this program is written back (the rest
            // left out), and what the program then saves reads back the same.
            if (! refused)
            {
                EXPECT_EQ (said, "");
            }
            EXPECT_FALSE (setAsideName (at.file).exists());
            const auto reading = qv::propertiesfile::read (at.file, layout);
            EXPECT_TRUE (reading.bytes == reading.canonical);
            EXPECT_EQ (readByTheFramework (at.file), reading.values);
            {
                // Settings is handed the values just read and marked dirty. The check after this
                // block expects its destruction to leave the file with the same bytes.
                qv::propertiesfile::Settings settings (at.file, "Quorvane", layout, {}, reading.values);
                settings.setNeedsToBeSaved (true);
            }
            EXPECT_TRUE (bytesOf (at.file) == reading.bytes);
            testing::internal::CaptureStderr();
            // After that save, a further check must say nothing.
            EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", layout));
            EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
        }
    }
}

// Only keys in the layout are kept: unknown, the windowY written under an OTHER tag, and the
// setup's extra attribute and child are all dropped.
TEST (PropertiesFileCheck, OnlyTheKeysUsedAreKeptInTheirShapeAndWhatTheFrameworkSavesReadsBackTheSame)
{
    const Folder at;
    const auto setup = deviceSetup (2, juce::CharPointer_UTF8 ("hw:0 \"Studio\" & <Monitor> caf\xc3\xa9"));
    juce::XmlElement padded (setup);
    padded.setAttribute ("notTheManagers", "dropped");
    padded.createNewChildElement ("OTHER")->setAttribute ("x", "1");
    // The length is given explicitly because the literal contains zero bytes. It is the same 13
    // bytes as in the earlier test.
    const juce::String state = juce::MemoryBlock ("VC2!\x05\0\0\0<x/>", 13).toBase64Encoding();
    ASSERT_TRUE (hostilesettings::writeText (
        at.file, "<PROPERTIES>" + hostilesettings::valueElement ("windowX", "-120")
                     + hostilesettings::valueElement ("unknown", "anything at all")
                     + "<VALUE name=\"audioSetup\">" + padded.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader())
                     + "</VALUE>" + hostilesettings::valueElement ("filterState", state)
                     + hostilesettings::valueElement ("lastStateFile", juce::CharPointer_UTF8 ("/home/j\xc3\xa9r\xc3\xb4me/a & b.xml"))
                     + "<OTHER name=\"windowY\" val=\"7\"/></PROPERTIES>"));

    testing::internal::CaptureStderr();
    EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", blockKeys));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    const auto values = readByTheFramework (at.file);
    // Keys keep their order in the file.
    EXPECT_EQ (values.getAllKeys(), (juce::StringArray { "windowX", "audioSetup", "filterState", "lastStateFile" }));
    EXPECT_EQ (values["windowX"], "-120");
    EXPECT_EQ (values["filterState"], state);
    EXPECT_EQ (values["lastStateFile"], juce::String (juce::CharPointer_UTF8 ("/home/j\xc3\xa9r\xc3\xb4me/a & b.xml")));
    const auto readSetup = juce::parseXML (values["audioSetup"]);
    ASSERT_NE (readSetup, nullptr);
    // Compared with setup, not padded, so the attribute and child added to padded must be gone.
    EXPECT_TRUE (readSetup->isEquivalentTo (&setup, false)) << values["audioSetup"];

    // The framework's save of what it was handed is left as it is, byte for
    // byte, and holds the same values.
    readAndSaveByTheFramework (at.file);
    const auto saved = bytesOf (at.file);
    testing::internal::CaptureStderr();
    EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", blockKeys));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE (bytesOf (at.file) == saved);
    EXPECT_EQ (readByTheFramework (at.file), values);
}

// Each case replaces one good value with the text under test. It is then kept whole, left out, or
// kept without one attribute, with one message line unless kept whole.
TEST (PropertiesFileCheck, AValueOutOfItsShapeIsLeftOutAloneWithOneLineAndEveryOtherValueKept)
{
    const auto oneLine = juce::XmlElement::TextFormat().singleLine().withoutHeader();
    const juce::String state = juce::MemoryBlock ("VC2!\x05\0\0\0<x/>", 13).toBase64Encoding();
    const auto goodSetup = deviceSetup (2, "hw:0");
    const std::pair<const char*, juce::String> good[] = {
        { "windowX", "-120" },
        { "windowY", "7" },
        { "shouldMuteInput", "1" },
        { "lastStateFile", "/home/someone/a\tb.xml" },
        { "filterState", state },
        { "audioSetup", goodSetup.toString (oneLine) },
    };
    const auto setupWith = [&] (const char* attribute, const juce::String& value) {
        auto setup = deviceSetup (2, "hw:0");
        setup.setAttribute (attribute, value);
        return setup.toString (oneLine);
    };
    // As ALSA names ports: "client-port", and a name of at most 63 bytes.
    const auto manyInputs = [&] (int count) {
        auto setup = deviceSetup (0, "hw:0");
        for (int i = 0; i < count; ++i)
        {
            auto* input = setup.createNewChildElement ("MIDIINPUT");
            input->setAttribute ("name", "USB MIDI Interface MIDI 1, port " + juce::String (i % 16));
            input->setAttribute ("identifier", juce::String (24 + i / 16) + "-" + juce::String (i % 16));
        }
        return setup.toString (oneLine);
    };
    const auto maxDigits = qv::propertiesfile::maxChannelDigits;
    enum class Kept
    {
        whole,
        none,
        inPart // without the attribute named in `part`
    };
    struct Case
    {
        const char* name;
        const char* key;
        juce::String value;
        Kept kept;
        const char* reason = "";
        const char* part = "";
    };
    // Limits pinned here include 2147483648 (one past INT_MAX) being refused while -2147483648 is
    // kept, and a 4096-character path kept while 4097 characters are refused.
    const Case cases[] = {
        { "a window position that is not a number", "windowX", "12px", Kept::none, "not a whole number" },
        { "a window position past an int", "windowY", "2147483648", Kept::none, "not a whole number" },
        { "the lowest int", "windowY", "-2147483648", Kept::whole },
        { "a TAB and other control characters in a path", "lastStateFile", "/tmp/a\tb\x01\x0b\x1f\x7f\r\nc.xml", Kept::whole },
        { "markup in a path", "lastStateFile", "/tmp/<r><?x?>y</r> & \"q\".xml", Kept::whole },
        { "a path of 4096 characters", "lastStateFile", "/" + juce::String::repeatedString ("\t", 4095), Kept::whole },
        { "a path of 4097 characters", "lastStateFile", "/" + juce::String::repeatedString ("a", 4096), Kept::none, "longer than 4096" },
        // The framework would make a file of each against whatever folder it runs in.
        { "a path from no folder", "lastStateFile", "Sets/strings.xml", Kept::none, "not an absolute path" },
        { "a path from the folder it runs in", "lastStateFile", "../strings.xml", Kept::none, "not an absolute path" },
        { "markup for a path", "lastStateFile", "<a><?x?>y</a>", Kept::none, "not an absolute path" },
        { "an empty path", "lastStateFile", "", Kept::none, "not an absolute path" },
        { "a block whose count is short of its text", "filterState", "2.AAAAAAAA", Kept::none, "declares more bytes" },
        { "a block of characters outside the table", "filterState", "3.A!AA", Kept::none, "declares more bytes" },
        { "a block larger than a saved state", "filterState",
          juce::MemoryBlock (qv::propertiesfile::maxStateBlockBytes + 1, true).toBase64Encoding(), Kept::none, "larger than a saved state" },
        { "a block as large as a saved state", "filterState",
          juce::MemoryBlock (qv::propertiesfile::maxStateBlockBytes, true).toBase64Encoding(), Kept::whole },
        { "a channel mask at its bound", "audioSetup", setupWith ("audioDeviceOutChans", juce::String::repeatedString ("1", maxDigits)), Kept::whole },
        { "a channel mask past its bound", "audioSetup", setupWith ("audioDeviceOutChans", juce::String::repeatedString ("1", maxDigits + 1)),
          Kept::inPart, "channel mask", "audioDeviceOutChans" },
        { "a channel mask that is not binary", "audioSetup", setupWith ("audioDeviceInChans", "12"), Kept::inPart, "channel mask",
          "audioDeviceInChans" },
        { "a buffer size of 10^12", "audioSetup", setupWith ("audioDeviceBufferSize", "1000000000000"), Kept::inPart, "buffer size",
          "audioDeviceBufferSize" },
        { "a sample rate that is not a number", "audioSetup", setupWith ("audioDeviceRate", "fast"), Kept::inPart, "sample rate",
          "audioDeviceRate" },
        { "a device name of 1,000 characters with a TAB", "audioSetup",
          setupWith ("audioOutputDeviceName", "\t" + juce::String::repeatedString ("n", 999)), Kept::whole },
        { "65 MIDI inputs", "audioSetup", manyInputs (65), Kept::whole },
        // Far past any limit the framework's own writer meets. Not ten thousand:
        // the framework's parser copies an attribute's text again at every
        // escaped character, so a megabyte of escaped inputs costs minutes
        // under the address sanitizer.
        { "1,000 MIDI inputs", "audioSetup", manyInputs (1000), Kept::whole },
        { "a setup past a megabyte", "audioSetup", setupWith ("audioOutputDeviceName", juce::String::repeatedString ("a", 1024 * 1024)),
          Kept::none, "larger than 1 MB" },
        { "an audio setup of another element", "audioSetup", "<OTHER/>", Kept::none, "not a device setup" },
        { "an audio setup that is not read", "audioSetup", "<DEVICESETUP><?x?>y</DEVICESETUP>", Kept::none, "holds markup" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Folder at;
        juce::String inside;
        for (const auto& [key, value] : good)
            inside += hostilesettings::valueElement (key, juce::String (key) == c.key ? c.value : value);
        ASSERT_TRUE (hostilesettings::writeText (at.file, hostilesettings::properties (inside)));

        testing::internal::CaptureStderr();
        EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", blockKeys));
        const auto said = testing::internal::GetCapturedStderr();
        // A case kept whole must print nothing. Its reason is empty, so the find check that
        // follows passes trivially.
        EXPECT_EQ (linesIn (said), c.kept == Kept::whole ? 0 : 1) << said;
        EXPECT_NE (said.find (c.reason), std::string::npos) << said;
        EXPECT_FALSE (setAsideName (at.file).exists());

        // Every other value survives, as it was; the file now holds what was
        // kept, as our writer writes it, and the framework's reader agrees.
        const auto reading = qv::propertiesfile::read (at.file, blockKeys);
        EXPECT_EQ (reading.whyRefused, "");
        EXPECT_TRUE (reading.leftOut.isEmpty());
        EXPECT_TRUE (reading.bytes == reading.canonical);
        EXPECT_EQ (readByTheFramework (at.file), reading.values);
        for (const auto& [key, value] : good)
        {
            if (juce::String (key) != c.key)
            {
                // Every value other than the one under test survives unchanged.
                EXPECT_TRUE (reading.values[key] == value) << key;
            }
        }
        switch (c.kept)
        {
            case Kept::whole: EXPECT_TRUE (reading.values[c.key] == c.value); break;
            case Kept::none: EXPECT_FALSE (reading.values.containsKey (c.key)); break;
            case Kept::inPart:
            {
                const auto setup = juce::parseXML (reading.values[c.key]);
                ASSERT_NE (setup, nullptr);
                // inPart expects the original setup with only the named attribute removed.
                auto expected = deviceSetup (2, "hw:0");
                expected.removeAttribute (c.part);
                EXPECT_TRUE (setup->isEquivalentTo (&expected, false)) << reading.values[c.key];
                break;
            }
        }
    }
}

// Saves the largest value of every key at once, and requires the file to stay within the reader's
// document bound and read back exactly.
TEST (PropertiesFileCheck, WhatTheProgramSavesStaysWithinTheReadBoundAndReadsBackByteForByte)
{
    // The largest of every value: a state block as large as a saved state
    // can be, the longest path in characters our writer writes longest, and
    // the largest audio setup, with names of the same characters.
    const Folder at;
    // A four-byte UTF-8 character, the widest form, used so that each name and path costs the most
    // bytes per character.
    const juce::String widest (juce::CharPointer_UTF8 ("\xf4\x8f\xbf\xbf"));
    const auto name = juce::String::repeatedString (widest, 64);
    // As many MIDI inputs as the audio setup's bound holds.
    int inputs = 0;
    // Builds the input count from high bits to low: each step is added if the document is still
    // accepted with it. If at most 300 inputs fit, the steps add 256, 32, 8 and 4. The result can
    // reach 8191 at most.
    for (int step = 4096; step > 0; step /= 2)
    {
        juce::StringPairArray setup;
        setup.set ("audioSetup", deviceSetup (inputs + step, name).toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
        juce::StringArray leftOut;
        qv::propertiesfile::document (setup, blockKeys, &leftOut);
        if (leftOut.isEmpty())
            inputs += step;
    }
    ASSERT_GT (inputs, 100);
    juce::StringPairArray values;
    values.set ("windowX", "-2147483648");
    values.set ("windowY", "-2147483648");
    // The minimum int is used as a whole-number value for every such key.
    values.set ("shouldMuteInput", "-2147483648");
    values.set ("lastStateFile", "/" + juce::String::repeatedString (widest, qv::propertiesfile::maxPathLength - 1));
    values.set ("filterState", juce::MemoryBlock (qv::propertiesfile::maxStateBlockBytes, true).toBase64Encoding());
    values.set ("audioSetup", deviceSetup (inputs, name).toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));

    testing::internal::CaptureStderr();
    {
        // Empty defaults and no initial values, so the file holds exactly what is set below.
        qv::propertiesfile::Settings settings (at.file, "Quorvane", blockKeys, {}, {});
        for (int i = 0; i < values.size(); ++i)
            settings.setValue (values.getAllKeys()[i], values.getAllValues()[i]);
        EXPECT_TRUE (settings.save());
    }
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    // The saved file must stay within the bound the reader accepts.
    EXPECT_LE (at.file.getSize(), (juce::int64) qv::xmlreading::maxDocumentBytes);

    const auto reading = qv::propertiesfile::read (at.file, blockKeys);
    EXPECT_EQ (reading.whyRefused, "");
    EXPECT_TRUE (reading.bytes == reading.canonical);
    EXPECT_EQ (reading.values.size(), values.size());
    for (int i = 0; i < values.size(); ++i)
    {
        EXPECT_TRUE (reading.values[values.getAllKeys()[i]] == values.getAllValues()[i]) << values.getAllKeys()[i];
    }
}

TEST (PropertiesFileCheck, ALinkStaysALinkAndItsTargetIsWrittenBack)
{
    const Folder at;
    const auto target = at.folder.getChildFile ("kept in a repository").getChildFile ("settings.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (hostilesettings::writeText (
        target, hostilesettings::properties (hostilesettings::valueElement ("theme", "night") + hostilesettings::valueElement ("unknown", "x"))));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    // A relative link target is resolved against the link's own folder, so it reaches target.
    ASSERT_EQ (::symlink ("kept in a repository/settings.xml", at.file.getFullPathName().toRawUTF8()), 0);

    EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", editorKeys));
    EXPECT_TRUE (at.file.isSymbolicLink());
    // The target is rewritten without the unknown key, and it is still reachable through the link.
    EXPECT_EQ (readByTheFramework (target).getAllKeys(), juce::StringArray { "theme" });
    EXPECT_EQ (readByTheFramework (at.file)["theme"], "night");
    struct stat info {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 07777, 0640u);
    // Exactly one entry remains, so no temporary file was left behind.
    EXPECT_EQ (target.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*").size(), 1)
        << "a temporary file was left";
}

TEST (PropertiesFileCheck, TheProgramIsHandedWhatWasReadAndItsSavesReplaceTheFileAtomicallyKeepingModeAndLink)
{
    // Kept in a version-controlled folder, linked from where the program
    // looks, and swapped for a document that hangs the framework's reader
    // right after the check read it.
    const Folder at;
    const auto target = at.folder.getChildFile ("dotfiles").getChildFile ("settings.xml");
    ASSERT_TRUE (target.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (hostilesettings::writeText (target, hostilesettings::properties (hostilesettings::valueElement ("windowX", "40")
                                                                                  + hostilesettings::valueElement ("lastStateFile", "/tmp/a\tb"))));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0640), 0);
    ASSERT_EQ (::symlink ("dotfiles/settings.xml", at.file.getFullPathName().toRawUTF8()), 0);
    const auto swapped = at.folder.getChildFile ("swapped");
    int swaps = 0;
    // The hook runs after each read of the file. On the first read it renames a hostile document
    // over the target, so open passes only if it hands over what was read rather than reading
    // again.
    qv::propertiesfile::afterEachReadForTests ([&] (const juce::File&) {
        if (swaps++ == 0)
        {
            ASSERT_TRUE (hostilesettings::writeText (swapped, hostilesettings::properties ("<?x?>y"))
                         && ::chmod (swapped.getFullPathName().toRawUTF8(), 0640) == 0
                         && std::rename (swapped.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0);
        }
    });
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = 0; // saved at every change
    auto settings = qv::propertiesfile::open (at.file, "Quorvane", blockKeys, options);
    // Cleared so the hook does not fire for later reads in this test.
    qv::propertiesfile::afterEachReadForTests ({});
    ASSERT_EQ (swaps, 1);
    EXPECT_EQ (settings->getValue ("windowX"), "40");
    EXPECT_EQ (settings->getValue ("lastStateFile"), "/tmp/a\tb");

    struct stat before {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &before), 0);
    testing::internal::CaptureStderr();
    settings->setValue ("windowY", 50);
    // With a zero delay, setValue saves at once and leaves nothing pending.
    EXPECT_FALSE (settings->needsToBeSaved());
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    // A file renamed into place (the old one is never written in place), of
    // the same mode, through the link, and nothing left beside it.
    EXPECT_TRUE (at.file.isSymbolicLink());
    struct stat after {};
    ASSERT_EQ (::stat (target.getFullPathName().toRawUTF8(), &after), 0);
    // A different inode means a new file was renamed into place instead of being written in place.
    EXPECT_NE (after.st_ino, before.st_ino);
    EXPECT_EQ (after.st_mode & 07777, 0640u);
    EXPECT_EQ (target.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (setAsideName (at.file).exists());
    const auto reading = qv::propertiesfile::read (at.file, blockKeys);
    EXPECT_TRUE (reading.bytes == reading.canonical);
    // Existing keys keep their order and the new key is appended after them.
    EXPECT_EQ (reading.values.getAllKeys(), (juce::StringArray { "windowX", "lastStateFile", "windowY" }));
    EXPECT_EQ (reading.values["lastStateFile"], "/tmp/a\tb");
    EXPECT_EQ (readByTheFramework (at.file), reading.values);

    // A first save makes the file as the framework would, under the umask.
    const Folder fresh;
    {
        auto first = qv::propertiesfile::open (fresh.file, "Quorvane", editorKeys, {});
        first->setValue ("theme", "night");
    }
    // umask can only be read by setting it, so it is set and then restored.
    const auto mask = ::umask (0);
    ::umask (mask);
    struct stat made {};
    ASSERT_EQ (::stat (fresh.file.getFullPathName().toRawUTF8(), &made), 0);
    // A new file gets 0644 less the umask: a mask of 022 leaves 0644, and 077 leaves 0600.
    EXPECT_EQ (made.st_mode & 07777, 0644u & ~mask);
    EXPECT_EQ (readByTheFramework (fresh.file)["theme"], "night");
}

// The folder is set to 0555, so an ordinary user can neither move the file aside nor replace it.
// Two checks in a row must both refuse, with only one message line between them.
TEST (PropertiesFileCheck, AFileThatCanBeNeitherMovedNorWrittenIsNotGivenToTheFrameworkAndIsSpokenOfOnce)
{
    // An ordinary user's settings folder that the user cannot write.
    struct Case
    {
        const char* name;
        juce::String text;
        bool refused;
    };
    const Case cases[] = {
        { "a refused file", hostilesettings::properties ("<?x?>y"), true },
        { "a file not in the framework's form", hostilesettings::properties (hostilesettings::valueElement ("theme", "night")), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Folder at;
        ASSERT_TRUE (hostilesettings::writeText (at.file, c.text));
        ASSERT_EQ (::chmod (at.file.getFullPathName().toRawUTF8(), 0644), 0);
        ASSERT_EQ (::chmod (at.folder.getFullPathName().toRawUTF8(), 0555), 0);
        const auto placed = bytesOf (at.file);

        bool mayRead[2] {};
        juce::StringPairArray kept;
        testing::internal::CaptureStderr();
        asOrdinaryUser ([&] {
            // The second call meets the same unmovable file and must stay silent.
            for (auto& may : mayRead)
                may = checkOrSetAside (at.file, "Quorvane", editorKeys, &kept);
        });
        const auto said = testing::internal::GetCapturedStderr();
        // Write access to the folder is restored so Folder's destructor can remove it.
        ASSERT_EQ (::chmod (at.folder.getFullPathName().toRawUTF8(), 0755), 0);

        EXPECT_FALSE (mayRead[0]);
        EXPECT_FALSE (mayRead[1]);
        EXPECT_EQ (linesIn (said), 1) << said;
        EXPECT_TRUE (bytesOf (at.file) == placed);
        // The kept values are filled only for a file that was not refused.
        EXPECT_EQ (kept["theme"], c.refused ? "" : "night");

        // Handed over without a file, the values read and save nothing.
        const auto handed = qv::propertiesfile::withoutFile ({}, kept);
        EXPECT_EQ (handed->getAllProperties(), kept);
        EXPECT_FALSE (handed->save());
    }
}

TEST (PropertiesFileCheck, OnlyStrictUtf8IsRead)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
        bool read;
        const char* why = "it is not UTF-8 text";
    };
    const Case cases[] = {
        { "two bytes", { 0xC3, 0xA9 }, true },
        { "four bytes at the top of the range", { 0xF4, 0x8F, 0xBF, 0xBF }, true },
        { "an overlong two-byte form", { 0xC1, 0xBF }, false },
        { "an overlong three-byte form", { 0xE0, 0x9F, 0xBF }, false },
        { "a surrogate", { 0xED, 0xA0, 0x80 }, false },
        { "past U+10FFFF", { 0xF4, 0x90, 0x80, 0x80 }, false },
        { "a lone continuation byte", { 0x80 }, false },
        { "a lead byte cut short", { 0xE2, 0x82 }, false },
        { "a zero byte", { 0x00 }, false, "it is not well-formed XML" }, // nor in any other encoding
        { "0xFF", { 0xFF }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const Folder at;
        // One '@' per byte of the case, written into the value text. withBytes is given both the
        // text and the bytes.
        std::string raw (c.bytes.size(), '@');
        ASSERT_TRUE (hostilesettings::writeBytes (
            at.file, hostilesettings::withBytes ("<PROPERTIES><VALUE name=\"theme\" val=\"" + raw + "\"/></PROPERTIES>", c.bytes)));
        EXPECT_EQ (whyRefused (at.file, editorKeys), c.read ? "" : c.why);
    }
}

} // namespace properties_file_check_test
