/*
 * Checks where qv::userfolders puts presets, settings and application data. It uses the
 * XDG_DATA_HOME and XDG_CONFIG_HOME variables when they hold absolute paths, and falls back to
 * folders under HOME otherwise. ScopedEnv sets or clears a variable for one block and puts the old
 * value back when the block ends. A last test checks that the README's section on what the
 * instrument does not do names those folders and variables.
 */
#include <gtest/gtest.h>

#include "support/BuildPaths.h"
#include "state/UserFolders.h"

namespace user_folders_test
{

namespace
{
// An unset variable reads as the empty string.
juce::String env (const char* name) { return juce::SystemStats::getEnvironmentVariable (name, {}); }

class ScopedEnv
{
public:
    ScopedEnv (const char* n, const char* value) : name (n), old (env (n))
    {
        if (value == nullptr)
            ::unsetenv (name);
        else
            ::setenv (name, value, 1);
    }
    // The destructor always sets the variable back, to the value read when the object was made.
    ~ScopedEnv() { ::setenv (name, old.toRawUTF8(), 1); }

private:
    // Not copied, so the name must outlive the object; every caller here passes a string literal.
    const char* name;
    juce::String old;
};
} // namespace

TEST (UserFolders, TestsRunInsideATemporaryHome)
{
    // The tests run under a temporary home, so files made under HOME never touch the user's own.
    EXPECT_TRUE (env ("HOME").startsWith ("/tmp/orvo-test-home-"));
}

TEST (UserFolders, FollowXdgVariablesOrTheirDefaults)
{
    const juce::File home (env ("HOME"));
    {
        ScopedEnv data ("XDG_DATA_HOME", "/tmp/xdg-data");
        ScopedEnv config ("XDG_CONFIG_HOME", "/tmp/xdg-config");
        EXPECT_EQ (qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7").getFullPathName(), "/tmp/xdg-data/Quorvane/Orvo PL-7");
        EXPECT_EQ (qv::userfolders::settingsFolder ("Quorvane", "Orvo PL-7").getFullPathName(), "/tmp/xdg-config/Quorvane/Orvo PL-7");
        // Application data shares the settings folder under XDG_CONFIG_HOME.
        EXPECT_EQ (qv::userfolders::applicationDataFolder ("Quorvane", "Orvo PL-7").getFullPathName(), "/tmp/xdg-config/Quorvane/Orvo PL-7");
    }
    {
        ScopedEnv data ("XDG_DATA_HOME", nullptr);
        // A relative value is ignored, so settings fall back to ~/.config under HOME.
        ScopedEnv config ("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ (qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7"), home.getChildFile (".local/share/Quorvane/Orvo PL-7"));
        EXPECT_EQ (qv::userfolders::settingsFolder ("Quorvane", "Orvo PL-7"), home.getChildFile (".config/Quorvane/Orvo PL-7"));
    }
}

TEST (UserFolders, TheReadmeNamesTheFoldersLinuxUsesInsteadOfTheMacOnes)
{
    // What a player on Linux looks for: the folders themselves, written as
    // below the home folder, beside the variables that move them.
    const auto readme = juce::File (testsupport::buildPath ("source")).getChildFile ("README.md").loadFileAsString();
    const auto start = readme.indexOf ("## What it does not do");
    ASSERT_GE (start, 0);
    // Joins lines wrapped with a two-space indent, so a path broken across lines still matches.
    const auto section = readme.substring (start).replace ("\n  ", " ");

    const juce::File home (env ("HOME"));
    ScopedEnv data ("XDG_DATA_HOME", nullptr);
    ScopedEnv config ("XDG_CONFIG_HOME", nullptr);
    // Writes a folder as "~/" plus its path relative to HOME, the way the README spells it.
    const auto belowHome = [&home] (const juce::File& f) { return "~/" + f.getRelativePathFrom (home); };
    const auto presets = qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7");
    const auto mappings = qv::userfolders::applicationDataFolder ("Quorvane", "Orvo PL-7");
    for (const auto& expected : { belowHome (presets), belowHome (mappings), juce::String ("$XDG_DATA_HOME/Quorvane/Orvo PL-7"),
                                  juce::String ("$XDG_CONFIG_HOME/Quorvane/Orvo PL-7"), juce::String ("MIDI Mappings.xml"),
                                  juce::String ("~/Library/Audio/Presets") })
        EXPECT_TRUE (section.contains (expected)) << expected;
}

} // namespace user_folders_test
