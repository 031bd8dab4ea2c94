// Starts the real standalone application as a new user would who was sent
// hostile files: every hostile document as a preset in the preset folder
// (with a link to /dev/zero, a pipe, a folder and a sparse 256 MB file named
// like presets), a mappings file whose attribute the framework would decode
// and throw on, and the document the parser once looped on for ever as the
// state the application restores at start. The window must open and draw the
// instrument.

#include "UiRig.h"
#include "WindowShots.h"

#include "state/HostileDocuments.h"
#include "state/UserFolders.h"
#include "ui/XScreen.h"
#include "ui/kit/OwnScreen.h"

#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace standalone_hostile_files_test
{

#ifndef ORVO_STANDALONE_PATH
 #define ORVO_STANDALONE_PATH ""
#endif

namespace
{
using uirig::toImage;
using uirig::waitFor;
using namespace hostiledocuments;

constexpr int editorWidth = 1368, editorHeight = 1020;

/** The instrument's state block around a document. */
juce::MemoryBlock stateBlockOf (const juce::MemoryBlock& text)
{
    juce::MemoryOutputStream block;
    block.writeInt (0x21324356);
    block.writeInt ((int) text.getSize());
    block.write (text.getData(), text.getSize());
    block.writeByte (0);
    return block.getMemoryBlock();
}
} // namespace

TEST (StandaloneHostileFiles, TheApplicationOpensAndDrawsWithHostileFilesInItsFolders)
{
    const juce::File app (juce::String (ORVO_STANDALONE_PATH));
    uirig::OwnScreen screen;
    if (const auto why = uirig::whyNotRunnable (app, screen); why.isNotEmpty())
        GTEST_SKIP() << why;

    const auto presets = qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7");
    const auto settings = qv::userfolders::applicationDataFolder ("Quorvane", "Orvo PL-7");
    const auto ownSettings = juce::File ("~/.config").getChildFile ("Orvo PL-7.settings");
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

    // The 31-byte mappings file that made the framework throw at every
    // start, and the document the parser looped on as the state the
    // application restores from its own settings at start.
    const auto& looping = cases.front();
    const auto mappings = bytesOf ("<MIDI_MAPPINGS base64:x=\"-1.\"/>");
    ASSERT_TRUE (settings.getChildFile ("MIDI Mappings.xml").replaceWithData (mappings.getData(), mappings.getSize()));
    juce::XmlElement properties ("PROPERTIES");
    auto* value = properties.createNewChildElement ("VALUE");
    value->setAttribute ("name", "filterState");
    value->setAttribute ("val", stateBlockOf (looping.make (stateReader)).toBase64Encoding());
    ASSERT_TRUE (properties.writeTo (ownSettings));

    juce::ChildProcess standalone;
    ASSERT_TRUE (standalone.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + screen.name, app.getFullPathName() }, 0));

    const auto opened = screen.connect();
    ASSERT_NE (opened, nullptr) << "the screen " << screen.name << " refused the connection";
    auto& display = *opened;
    xscreen::WindowArea window;
    const bool shown = waitFor ([&] { return display.findWindow ("Orvo PL-7", window) && window.width >= editorWidth
                                             && window.height >= editorHeight; },
                                60000);
    EXPECT_TRUE (shown) << "the window did not open";

    // The instrument drawn: walnut down both cheeks.
    int brown = 0, samples = 0;
    if (shown)
    {
        const int border = (window.width - editorWidth) / 2;
        const int left = border, top = window.height - border - editorHeight;
        EXPECT_TRUE (waitFor ([&] {
            const windowshots::CheekSamples cheeks (toImage (display.grab (window)), left, top, editorWidth, editorHeight);
            brown = cheeks.walnut;
            samples = cheeks.samples;
            return cheeks.mostlyWalnut();
        }, 30000)) << brown << " of " << samples << " cheek samples are walnut";
    }
    EXPECT_TRUE (standalone.isRunning());

    standalone.kill();
    waitFor ([&] { return ! standalone.isRunning(); }, 5000);
    presets.deleteRecursively();
    settings.deleteRecursively();
    ownSettings.deleteFile();
}

} // namespace standalone_hostile_files_test
