#include <gtest/gtest.h>

#include "plugin/HostileChunks.h"
#include "tools/hostcheck/Vst3Host.h"
#include "ui/XScreen.h"
#include "ui/kit/OwnScreen.h"
#include "ui/kit/Pump.h"

#include <cstdlib>
#include <memory>

namespace x_connection_loss_test
{

/*  A process of the suite whose X connection breaks ends at once, with one
    line naming the display and a status of its own (the suite's main), for
    each connection a test's process holds: the one the VST3 bundle's copy of
    the framework opens on its message thread as the bundle loads, and the
    suite's own framework's. Xlib's default would print its line and call
    exit() from the thread that met the break, and the exit handlers would
    then tear down what the test still used: status 1, and a sanitizer's
    report of the teardown instead of the cause.

    The test runs itself as a child on an X server of its own, waits until
    the child holds its connection, ends the server under it and reads how
    the child ended. */

namespace
{
// In the child's environment: the file it writes once it holds its
// connection, naming its home folder, which its sudden end leaves behind.
constexpr const char* readyVariable = "ORVO_X_CONNECTION_READY";

class XConnectionLoss : public ::testing::TestWithParam<std::string>
{
};

std::string nameOfHolder (const ::testing::TestParamInfo<std::string>& holder)
{
    return holder.param;
}

// The child: opens the connection, says so, and waits for its end.
void holdTheConnectionUntilItBreaks (const std::string& holder, const juce::File& ready)
{
    std::unique_ptr<hostcheck::Vst3Host> plugin;
    if (holder == "Bundle")
    {
        const auto bundle = hostilechunks::builtBundle();
        ASSERT_TRUE (bundle.isDirectory()) << "no built VST3 bundle beside the test program";
        // The wrapper's message thread has opened the display once the plug-in is made.
        plugin = std::make_unique<hostcheck::Vst3Host> (bundle.getFullPathName().toStdString());
    }
    else
    {
        ASSERT_FALSE (juce::Desktop::getInstance().getDisplays().displays.isEmpty());
    }
    ASSERT_TRUE (ready.replaceWithText (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()));

    // The bundle's message thread hears the break by itself, the suite's
    // framework as its message loop runs.
    for (int waited = 0; waited < 20000; waited += 50)
        uirig::pump (50);
    ADD_FAILURE() << "the broken connection went unheard for 20 s";
}
} // namespace

TEST_P (XConnectionLoss, EndsTheProcessAtOnceWithALineNamingTheDisplay)
{
    if (const char* ready = std::getenv (readyVariable))
        return holdTheConnectionUntilItBreaks (GetParam(), juce::File (ready));

    auto screen = std::make_unique<uirig::OwnScreen>();
    if (! screen->started)
        GTEST_SKIP() << "no Xvfb";
    const auto display = screen->name;
    const auto ready = juce::File::createTempFile ("x-connection-ready");
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);

    juce::ChildProcess child;
    ASSERT_TRUE (child.start (juce::StringArray { "/usr/bin/env", "DISPLAY=" + display,
                                                  juce::String (readyVariable) + "=" + ready.getFullPathName(),
                                                  self.getFullPathName(),
                                                  juce::String ("--gtest_filter=") + test->test_suite_name() + "." + test->name() }));
    const bool held = uirig::waitFor ([&] { return ready.existsAsFile() || ! child.isRunning(); }, 120000) && ready.existsAsFile();
    screen.reset();
    const bool ended = child.waitForProcessToFinish (20000);
    if (! ended)
        child.kill();
    const auto output = child.readAllProcessOutput();

    const auto home = juce::File (ready.loadFileAsString().trim());
    if (home.getFileName().startsWith ("orvo-test-home-"))
        home.deleteRecursively();
    ready.deleteFile();

    ASSERT_TRUE (held) << "the child held no connection:\n" << output;
    ASSERT_TRUE (ended) << "the child lived on past its connection:\n" << output;
    EXPECT_EQ (child.getExitCode(), (juce::uint32) xscreen::lostConnectionStatus) << output;
    const auto line = "the X connection to \"" + display + "\" broke";
    EXPECT_TRUE (output.contains (line)) << output;
    EXPECT_EQ (output.indexOf (line), output.lastIndexOf (line)) << output;
}

INSTANTIATE_TEST_SUITE_P (Holders, XConnectionLoss, ::testing::Values ("Bundle", "Framework"), nameOfHolder);

} // namespace x_connection_loss_test
