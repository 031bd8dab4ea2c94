/*
 * Runs the whole suite in a temporary home, with the framework's GUI set up before the first test
 * and torn down after the last.
 */
#include <gtest/gtest.h>

#include "JuceIncludes.h"
#include "ui/XScreen.h"

#include <cstdlib>

namespace
{
// Every test runs with HOME and the XDG folders inside a fresh temporary
// folder, so nothing a test saves can reach the real user's files.
class IsolatedHome
{
public:
    IsolatedHome()
    {
        // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array.
        char pattern[] = "/tmp/orvo-test-home-XXXXXX";
        const char* made = ::mkdtemp (pattern);
        // Aborting here stops tests from ever running against the real user's home.
        if (made == nullptr)
            std::abort();
        root = made;
        ::setenv ("HOME", root.c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", (root + "/.config").c_str(), 1);
        ::setenv ("XDG_DATA_HOME", (root + "/.local/share").c_str(), 1);
        ::setenv ("XDG_CACHE_HOME", (root + "/.cache").c_str(), 1);
        ::setenv ("XDG_STATE_HOME", (root + "/.local/state").c_str(), 1);
    }

    ~IsolatedHome()
    {
        // This runs only when main returns; a process ended by _Exit leaves its folder behind.
        juce::File (root).deleteRecursively();
    }

private:
    std::string root;
};

class JuceEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        xscreen::tolerateXErrors();
    }
    void TearDown() override { gui.reset(); }

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
};
} // namespace

int main (int argc, char** argv)
{
    xscreen::endAtOnceWhenAConnectionBreaks();
    IsolatedHome home;
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new JuceEnvironment());
    // The home outlives the environment's TearDown, so the framework shuts down while HOME still
    // points at the temporary folder.
    return RUN_ALL_TESTS();
}
