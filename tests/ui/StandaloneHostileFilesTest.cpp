// Starts the real standalone application as a new user would who was sent
// hostile files: every hostile document as a preset in the preset folder
// (with a link to /dev/zero, a pipe, a folder and a sparse 256 MB file named
// like presets), the document the parser once looped on for ever as the MIDI
// mappings file, and as the state the application restores at start; then
// hostile contents in place of the two settings files the framework reads
// (the application's own and the editor's), and a mappings file with an
// attribute the framework decodes as base64. The window must open and draw
// the instrument, and open again on what the first start left behind.

#include "support/BuildPaths.h"
#include "UiRig.h"
#include "WindowShots.h"

#include "state/HostileDocuments.h"
#include "state/HostileSettings.h"
#include "state/PropertiesFileCheck.h"
#include "state/SavedStateRig.h"
#include "state/UserFolders.h"
#include "ui/XScreen.h"
#include "ui/kit/ChildProgram.h"
#include "ui/kit/OwnScreen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <limits>

#include <memory>
#include <utility>

namespace standalone_hostile_files_test
{

namespace
{
using uirig::waitFor;
using namespace hostiledocuments;

constexpr int editorHeight = 1020;

juce::File ownSettingsFile()
{
    return juce::File ("~/.config").getChildFile ("Orvo PL-7.settings");
}

juce::File editorSettingsFile()
{
    return qv::userfolders::settingsFolder ("Quorvane", "Orvo PL-7").getChildFile ("Orvo PL-7.settings");
}

/** A home of an ordinary user (uid and gid 65534), who owns it but cannot
    write its settings folder: what is placed there (by root) can be neither
    renamed, deleted nor written back. */
class OrdinaryUserHome
{
public:
    OrdinaryUserHome()
    {
        char pattern[] = "/tmp/orvo-user-XXXXXX";
        if (const char* made = ::mkdtemp (pattern))
            home = juce::File (made);
        ::chmod (home.getFullPathName().toRawUTF8(), 0755);
        ok = ::chown (home.getFullPathName().toRawUTF8(), 65534, 65534) == 0;
        for (const auto& folder : { config(), editorFolder() })
            ok = folder.createDirectory().wasOk() && ::chmod (folder.getFullPathName().toRawUTF8(), 0755) == 0 && ok;
    }
    ~OrdinaryUserHome() { home.deleteRecursively(); }

    juce::File config() const { return home.getChildFile (".config"); }
    juce::File editorFolder() const { return config().getChildFile ("Quorvane").getChildFile ("Orvo PL-7"); }
    juce::File ownSettings() const { return config().getChildFile ("Orvo PL-7.settings"); }
    juce::File editorSettings() const { return editorFolder().getChildFile ("Orvo PL-7.settings"); }

    /** Runs the program as that user, in that home. */
    juce::StringArray launcher() const
    {
        const auto at = home.getFullPathName();
        return { "/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/usr/bin/env",
                 "HOME=" + at, "XDG_CONFIG_HOME=" + at + "/.config", "XDG_DATA_HOME=" + at + "/.local/share",
                 "XDG_CACHE_HOME=" + at + "/.cache", "XDG_STATE_HOME=" + at + "/.local/state" };
    }

    bool ok = false;

private:
    juce::File home;
};

const hostilesettings::Case& settingsCase (const char* name)
{
    static const auto cases = hostilesettings::cases();
    for (const auto& c : cases)
        if (juce::String (c.name) == name)
            return c;
    ADD_FAILURE() << "no settings case " << name;
    return cases.front();
}

/** Starts the application with `environment` set, and once its window is up
    asks it to quit as a terminal's interrupt asks: the application saves its
    settings as it ends. Empty when it ended well, else what went wrong. */
juce::String whyNotQuitWell (const uirig::OwnScreen& screen, const juce::File& app, const juce::StringArray& environment = {})
{
    juce::StringArray command { "/usr/bin/env", "DISPLAY=" + screen.name };
    command.addArray (environment);
    command.add (app.getFullPathName());
    uirig::ChildProgram process;
    if (! process.start (command))
        return "it did not start";
    // At most a minute for the window and ten seconds to end, then it is
    // ended, so that one that hangs never outlives the test.
    if (const auto display = screen.connect())
    {
        xscreen::WindowArea window;
        waitFor ([&] { return display->findWindow ("Orvo PL-7", window) || ! process.isRunning(); }, 60000);
    }
    process.signal (SIGINT);
    if (! process.waitForEnd (10000))
    {
        process.kill();
        return "it did not end when asked";
    }
    const auto code = process.exitCode();
    return code == 0 ? juce::String() : "it ended with " + juce::String (code);
}

/** A saved state of the instrument with its level at `decibels`. */
juce::MemoryBlock stateAtLevel (float decibels)
{
    OrvoProcessor processor;
    auto* level = processor.parameters.getParameter ("level");
    level->setValueNotifyingHost (level->convertTo0to1 (decibels));
    return staterig::saveOf (processor);
}

/** The level a saved state plays at, or NaN when there is none. */
float levelOf (const juce::String& base64)
{
    juce::MemoryBlock state;
    if (! state.fromBase64Encoding (base64) || state.getSize() == 0)
        return std::numeric_limits<float>::quiet_NaN();
    OrvoProcessor processor;
    staterig::restore (processor, state);
    return processor.parameters.getRawParameterValue ("level")->load();
}

/** The application's own file as the framework's save writes it. */
bool writeOwnSettings (const juce::StringPairArray& values)
{
    const auto bytes = qv::propertiesfile::document (values, qv::propertiesfile::standaloneSettings());
    ownSettingsFile().getParentDirectory().createDirectory();
    return ownSettingsFile().replaceWithData (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (StandaloneHostileFiles, TheApplicationOpensAndDrawsWithHostileFilesInItsFolders)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto presets = qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7");
    const auto settings = qv::userfolders::applicationDataFolder ("Quorvane", "Orvo PL-7");
    const auto ownSettings = ownSettingsFile();
    presets.deleteRecursively();
    ASSERT_TRUE (presets.createDirectory().wasOk());
    ASSERT_TRUE (settings.createDirectory().wasOk());

    const auto cases = hostileCases();
    int number = 0;
    for (const auto& c : cases)
    {
        const auto bytes = c.make (presetReader);
        ASSERT_TRUE (presets.getChildFile ("Hostile " + juce::String (++number) + ".orvo").replaceWithData (bytes.getData(), bytes.getSize()));
    }
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (presets.getChildFile ("Zero.orvo"), true));
    ASSERT_EQ (::mkfifo (presets.getChildFile ("Pipe.orvo").getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_TRUE (presets.getChildFile ("Folder.orvo").createDirectory().wasOk());
    const auto huge = presets.getChildFile ("Huge.orvo");
    ASSERT_TRUE (huge.replaceWithText (document (presetReader, {})));
    ASSERT_EQ (::truncate (huge.getFullPathName().toRawUTF8(), 256 << 20), 0);

    // The document the parser looped on: as the mappings file, and as the
    // state the application restores from its own settings at start.
    const auto& looping = cases.front();
    const auto mappings = looping.make (mappingsReader);
    ASSERT_TRUE (settings.getChildFile ("MIDI Mappings.xml").replaceWithData (mappings.getData(), mappings.getSize()));
    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", staterig::blockOf (looping.make (stateReader)).toBase64Encoding());
    ASSERT_TRUE (properties.writeTo (ownSettings));

    // The instrument drawn: walnut down both cheeks.
    EXPECT_EQ (windowshots::whyNotOpened (screen, app, "Orvo PL-7", editorHeight), "");
    presets.deleteRecursively();
    settings.deleteRecursively();
    ownSettings.deleteFile();
}

TEST (StandaloneHostileFiles, TheApplicationOpensWithHostileSettingsFilesAndAgainOnWhatItLeft)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Each start puts one content in place of the application's own settings
    // file and one in place of the editor's: those that hung, crashed or
    // swelled the first start, then the framework's state block and audio
    // setup read from hostile values.
    struct Start
    {
        const char* own;
        const char* editor;
    };
    const Start starts[] = {
        { "<PROPERTIES> holding <?x?>y", "a document type whose entity names itself" },
        { "a document type whose entity names itself", "<PROPERTIES> holding <?x?>y" },
        { "<PROPERTIES> then a million <a>", "a named pipe" },
        { "a named pipe", "<PROPERTIES> then a million <a>" },
        { "the framework's compressed binary format holding a 16 MB value", "a value holding <?x?>y" },
        { "a state block of -1 bytes", "the framework's compressed binary format holding a 16 MB value" },
        { "a value whose entity names itself", "a link to /dev/zero" },
    };
    for (const auto& start : starts)
    {
        SCOPED_TRACE (juce::String (start.own) + " / " + start.editor);
        for (const auto& [file, name] : { std::pair { ownSettingsFile(), start.own }, std::pair { editorSettingsFile(), start.editor } })
        {
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            ASSERT_TRUE (settingsCase (name).place (file));
        }
        EXPECT_EQ (windowshots::whyNotOpened (screen, app, "Orvo PL-7", editorHeight), "");
        for (const auto& [file, name] : { std::pair { ownSettingsFile(), start.own }, std::pair { editorSettingsFile(), start.editor } })
        {
            // Refused whole, or only its value left out.
            const auto aside = qv::propertiesfile::setAsideName (file);
            EXPECT_EQ (aside.exists() || aside.isSymbolicLink(), ! settingsCase (name).oneValue) << file.getFullPathName();
            aside.deleteFile();
        }
    }

    // The next start finds whatever the last one wrote in their place.
    SCOPED_TRACE ("a start on what the last one left");
    EXPECT_EQ (windowshots::whyNotOpened (screen, app, "Orvo PL-7", editorHeight), "");
    for (const auto& file : { ownSettingsFile(), editorSettingsFile() })
    {
        file.deleteFile();
        qv::propertiesfile::setAsideName (file).deleteFile();
    }
}

TEST (StandaloneHostileFiles, TheApplicationOpensTwiceWithEachFileTheFrameworkReadsOtherwise)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Each content in place of both settings files: refused where the file
    // uses its key (and set aside), left out where not (and written back).
    for (const auto& c : hostilesettings::disagreements())
    {
        SCOPED_TRACE (c.name);
        for (const auto& file : { ownSettingsFile(), editorSettingsFile() })
        {
            file.getParentDirectory().createDirectory();
            file.deleteFile();
            qv::propertiesfile::setAsideName (file).deleteFile();
            ASSERT_TRUE (c.place (file));
        }
        EXPECT_EQ (windowshots::whyNotOpened (screen, app, "Orvo PL-7", editorHeight), "");
        for (const auto& [file, refused] : { std::pair { ownSettingsFile(), c.ownFile }, std::pair { editorSettingsFile(), c.editorFile } })
        {
            EXPECT_EQ (qv::propertiesfile::setAsideName (file).exists(), refused && ! c.oneValue) << file.getFullPathName();
            EXPECT_EQ (qv::propertiesfile::whyRefused (file, file == ownSettingsFile() ? qv::propertiesfile::standaloneSettings()
                                                                                       : qv::propertiesfile::editorSettings()),
                       "")
                << file.getFullPathName();
        }
        SCOPED_TRACE ("a second start");
        EXPECT_EQ (windowshots::whyNotOpened (screen, app, "Orvo PL-7", editorHeight), "");
    }
    for (const auto& file : { ownSettingsFile(), editorSettingsFile() })
    {
        file.deleteFile();
        qv::propertiesfile::setAsideName (file).deleteFile();
    }
}

TEST (StandaloneHostileFiles, AnOrdinaryUserWhoCannotWriteTheSettingsFolderOpensTheApplicationTwiceWithEachHostileFile)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;
    if (::geteuid() != 0 || ! juce::File ("/usr/bin/setpriv").existsAsFile())
        GTEST_SKIP() << "another user can be taken on only by root, with setpriv";

    // Nothing placed can be moved aside or written back, so the application
    // must not hand any of it to the framework's reader.
    struct Content
    {
        juce::String name;
        std::function<bool (const juce::File&)> place;
    };
    std::vector<Content> contents;
    for (const auto& c : hostilesettings::cases())
        contents.push_back ({ c.name, c.place });
    for (const auto& c : hostilesettings::disagreements())
        contents.push_back ({ c.name, c.place });

    for (const auto& content : contents)
    {
        SCOPED_TRACE (content.name);
        const OrdinaryUserHome user;
        ASSERT_TRUE (user.ok);
        for (const auto& file : { user.ownSettings(), user.editorSettings() })
        {
            ASSERT_TRUE (content.place (file));
            ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        }
        for (const char* start : { "first start", "second start" })
        {
            SCOPED_TRACE (start);
            EXPECT_EQ (windowshots::whyNotOpened (screen, app, "Orvo PL-7", editorHeight, user.launcher()), "");
        }
        EXPECT_TRUE (user.ownSettings().exists() || user.ownSettings().isSymbolicLink()) << "the file was moved after all";
    }
}

TEST (StandaloneHostileFiles, WhatTheApplicationSavesAtQuitItReadsBackWithTheSameValues)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    // Markup in "val" of a key the application does not use passed once, and
    // the framework's save at quit wrote it back as an element that crashed
    // every later start.
    // The file is a link into a folder the user keeps under version control,
    // and stays one.
    const auto own = ownSettingsFile();
    own.getParentDirectory().createDirectory();
    const auto kept = own.getParentDirectory().getSiblingFile ("dotfiles").getChildFile ("Orvo PL-7.settings");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory().wasOk());
    own.deleteFile();
    ASSERT_TRUE (kept.createSymbolicLink (own, true));
    const juce::String path ("/home/someone/a & <b> \"c\".xml");
    ASSERT_TRUE (hostilesettings::writeText (
        kept, hostilesettings::properties (hostilesettings::valueElement ("theme", "<a>t<b><c/></b></a>")
                                          + hostilesettings::valueElement ("lastStateFile", path)
                                          + hostilesettings::valueElement ("windowX", "40") + hostilesettings::valueElement ("windowY", "50"))));

    // Started, and once its window is up, asked to quit as a terminal's
    // interrupt asks: the application saves its settings as it ends.
    juce::MemoryBlock afterFirst;
    for (const char* start : { "first start", "second start" })
    {
        SCOPED_TRACE (start);
        EXPECT_EQ (whyNotQuitWell (screen, app), "");

        EXPECT_TRUE (own.isSymbolicLink()) << "the link was replaced by a file";
        const auto reading = qv::propertiesfile::read (own, qv::propertiesfile::standaloneSettings());
        EXPECT_EQ (reading.whyRefused, "");
        EXPECT_EQ (reading.values["lastStateFile"], path);
        EXPECT_FALSE (reading.values.containsKey ("theme"));
        EXPECT_TRUE (reading.bytes == reading.canonical) << "what the framework saved is not as we write it";
        if (afterFirst.isEmpty())
            afterFirst = reading.bytes;
        else
            EXPECT_TRUE (reading.bytes == afterFirst) << "the second start saved something else";
    }
    own.deleteFile();
    kept.getParentDirectory().deleteRecursively();
}

TEST (StandaloneHostileFiles, AStateLoadedFromAFileWhoseNameHoldsATabSurvivesAQuitWithTheWindowAndAudioSetup)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    // What the framework records after Options > "Load a saved state..." of
    // a file whose name holds a TAB (its file chooser cannot be clicked
    // here): the file's name, and the state loaded, saved at quit with the
    // window's place and the audio setup.
    const auto states = juce::File::createTempFile ("states");
    ASSERT_TRUE (states.createDirectory().wasOk());
    const auto stateFile = states.getChildFile ("level\t-7.state");
    const auto state = stateAtLevel (-7.0f);
    ASSERT_TRUE (stateFile.replaceWithData (state.getData(), state.getSize()));
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    setup.setAttribute ("audioOutputDeviceName", "Studio\tMonitor");
    setup.setAttribute ("audioInputDeviceName", "");
    auto* midi = setup.createNewChildElement ("MIDIINPUT");
    midi->setAttribute ("name", "Keys\tA");
    midi->setAttribute ("identifier", "200-0");
    juce::StringPairArray values;
    values.set ("lastStateFile", stateFile.getFullPathName());
    values.set ("filterState", state.toBase64Encoding());
    values.set ("windowX", "40");
    values.set ("windowY", "50");
    values.set ("audioSetup", setup.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()));
    const auto own = ownSettingsFile();
    qv::propertiesfile::setAsideName (own).deleteFile();
    ASSERT_TRUE (writeOwnSettings (values));

    juce::StringPairArray first;
    for (const char* start : { "first start", "second start" })
    {
        SCOPED_TRACE (start);
        EXPECT_EQ (whyNotQuitWell (screen, app), "");
        EXPECT_FALSE (qv::propertiesfile::setAsideName (own).exists()) << "the file was refused";
        const auto reading = qv::propertiesfile::read (own, qv::propertiesfile::standaloneSettings());
        EXPECT_EQ (reading.whyRefused, "");
        EXPECT_TRUE (reading.leftOut.isEmpty()) << reading.leftOut.joinIntoString ("\n");
        EXPECT_TRUE (reading.bytes == reading.canonical);
        EXPECT_EQ (reading.values["lastStateFile"], stateFile.getFullPathName());
        EXPECT_EQ (levelOf (reading.values["filterState"]), -7.0f);
        EXPECT_EQ (reading.values["windowX"], "40");
        EXPECT_EQ (reading.values["windowY"], "50");
        const auto audio = juce::parseXML (reading.values["audioSetup"]);
        ASSERT_NE (audio, nullptr) << reading.values["audioSetup"];
        EXPECT_EQ (audio->getStringAttribute ("audioOutputDeviceName"), "Studio\tMonitor");
        ASSERT_NE (audio->getChildByName ("MIDIINPUT"), nullptr);
        EXPECT_EQ (audio->getChildByName ("MIDIINPUT")->getStringAttribute ("name"), "Keys\tA");
        if (first.size() == 0)
            first = reading.values;
        else
            EXPECT_EQ (reading.values, first) << "the second start saved something else";
    }
    own.deleteFile();
    states.deleteRecursively();
}

TEST (StandaloneHostileFiles, ASettingsFileSwappedInAfterItsCheckIsNeverReadAndTheSaveAtQuitReplacesIt)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;
    const juce::File swapper (testsupport::buildPath ("swap-after-close"));
    if (! swapper.existsAsFile())
        GTEST_SKIP() << "no library to swap the file";

    // The file as the framework saves it, then, the moment the check has
    // closed it, a document in its place that hangs the framework's reader.
    juce::StringPairArray values;
    values.set ("windowX", "40");
    values.set ("windowY", "50");
    values.set ("filterState", stateAtLevel (-7.0f).toBase64Encoding());
    const auto own = ownSettingsFile();
    qv::propertiesfile::setAsideName (own).deleteFile();
    ASSERT_TRUE (writeOwnSettings (values));
    const auto swapped = own.getSiblingFile ("swapped.settings");
    ASSERT_TRUE (hostilesettings::writeText (swapped, hostilesettings::properties ("<?x?>y")));
    // Named as the system names an open file.
    char* resolved = ::realpath (own.getParentDirectory().getFullPathName().toRawUTF8(), nullptr);
    ASSERT_NE (resolved, nullptr);
    const auto watched = juce::File (juce::String::fromUTF8 (resolved)).getChildFile (own.getFileName());
    std::free (resolved);

    EXPECT_EQ (whyNotQuitWell (screen, app,
                               { "LD_PRELOAD=" + swapper.getFullPathName(),
                                 "ORVO_SWAP_AFTER_CLOSE=" + watched.getFullPathName() + "\n" + swapped.getFullPathName() }),
               "");
    EXPECT_FALSE (swapped.exists()) << "the file was not swapped";
    EXPECT_FALSE (qv::propertiesfile::setAsideName (own).exists()) << "the swapped-in file was read";
    const auto reading = qv::propertiesfile::read (own, qv::propertiesfile::standaloneSettings());
    EXPECT_EQ (reading.whyRefused, "");
    EXPECT_TRUE (reading.bytes == reading.canonical);
    EXPECT_EQ (reading.values["windowX"], "40");
    EXPECT_EQ (reading.values["windowY"], "50");
    EXPECT_EQ (levelOf (reading.values["filterState"]), -7.0f);
    own.deleteFile();
}

TEST (StandaloneHostileFiles, TheApplicationOpensTwiceWithABase64AttributeInTheMappingsFile)
{
    const juce::File app (testsupport::buildPath ("standalone"));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    // The framework's tree reading decodes an attribute named base64:... and
    // trusts the count in it: -1 threw out of every start.
    const auto settings = qv::userfolders::applicationDataFolder ("Quorvane", "Orvo PL-7");
    ASSERT_TRUE (settings.createDirectory().wasOk());
    ASSERT_TRUE (settings.getChildFile ("MIDI Mappings.xml").replaceWithText ("<MIDI_MAPPINGS base64:x=\"-1.\"/>"));
    for (const char* start : { "first start", "second start" })
    {
        SCOPED_TRACE (start);
        EXPECT_EQ (windowshots::whyNotOpened (screen, app, "Orvo PL-7", editorHeight), "");
    }
    settings.deleteRecursively();
    ownSettingsFile().deleteFile();
}

} // namespace standalone_hostile_files_test
