#include <gtest/gtest.h>

#include "state/UserFolders.h"

namespace
{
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
    ~ScopedEnv() { ::setenv (name, old.toRawUTF8(), 1); }

private:
    const char* name;
    juce::String old;
};
} // namespace

TEST (UserFolders, TestsRunInsideATemporaryHome)
{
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
        EXPECT_EQ (qv::userfolders::applicationDataFolder ("Quorvane", "Orvo PL-7").getFullPathName(), "/tmp/xdg-config/Quorvane/Orvo PL-7");
    }
    {
        ScopedEnv data ("XDG_DATA_HOME", nullptr);
        ScopedEnv config ("XDG_CONFIG_HOME", "relative/ignored");
        EXPECT_EQ (qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7"), home.getChildFile (".local/share/Quorvane/Orvo PL-7"));
        EXPECT_EQ (qv::userfolders::settingsFolder ("Quorvane", "Orvo PL-7"), home.getChildFile (".config/Quorvane/Orvo PL-7"));
    }
}
