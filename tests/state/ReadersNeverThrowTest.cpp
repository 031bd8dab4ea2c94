#include <gtest/gtest.h>

#include "plugin/SavedStateOwners.h"
#include "state/SavedState.h"
#include "state/SavedStateRig.h"
#include "state/presets/PresetRig.h"

#include <stdexcept>

namespace readers_never_throw_test
{

/*  The last line of defence: whatever throws inside a reader (the guard
    refuses every document known to make the framework throw, but memory
    can run out) ends that read with one line on standard error, and never
    reaches the host or the application. */

namespace
{
int linesIn (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

using ReadersNeverThrow = presetrig::UserPresetFolder;
} // namespace

TEST (ReadersNeverThrowState, ARestoreThatThrowsReturnsWithOneLine)
{
    OrvoProcessor processor;
    auto owners = savedStateOwners (processor);
    owners.restoreView = [] (const juce::ValueTree&) { throw std::bad_alloc(); };
    const auto block = staterig::saveOf (processor);

    testing::internal::CaptureStderr();
    EXPECT_NO_THROW (qv::savedstate::restore (owners, block.getData(), (int) block.getSize()));
    const auto errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ (linesIn (errors), 1) << errors;
    EXPECT_NE (errors.find ("not restored completely"), std::string::npos) << errors;
}

TEST_F (ReadersNeverThrow, APresetLoadThatThrowsFailsWithOneLine)
{
    writePreset ("Throws", "pads", "<PARAM id=\"level\" value=\"-7.5\"/>");
    OrvoProcessor processor;
    auto config = processor.presets.getConfig();
    config.readExtras = [] (const juce::ValueTree&) { throw std::runtime_error ("out of memory"); };
    qv::presets::Manager manager (processor.parameters, config, {});
    ASSERT_EQ (manager.getNumPresets(), 1);

    bool loaded = true;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW (loaded = manager.loadPreset (0));
    const auto errors = testing::internal::GetCapturedStderr();
    EXPECT_FALSE (loaded);
    EXPECT_EQ (linesIn (errors), 1) << errors;
    EXPECT_NE (errors.find ("out of memory"), std::string::npos) << errors;
    EXPECT_TRUE (manager.getLoadFailure().contains ("reading it failed")) << manager.getLoadFailure();
}

} // namespace readers_never_throw_test
