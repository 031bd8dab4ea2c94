/*
 * Builds the plugin inside the standalone holder over an in-memory property set, changes a
 * parameter, the recorded gesture and the lower tab, and lets the holder store the processor's
 * state in the settings. A second holder over the same settings must come back with a state whose
 * save equals the first byte for byte.
 */
#include <gtest/gtest.h>

#include "state/SavedStateRig.h"

// The standalone app's own holder: the settings file and the Options menu's
// state files go through the processor's two state functions.
#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

namespace standalone_state_test
{

using namespace staterig;

TEST (StandaloneState, TheAppsSettingsFileKeepsTheWholeInstrument)
{
    juce::PropertySet settings;
    juce::MemoryBlock first;
    {
        // The first holder is scoped so it is destroyed before the second is built over the same
        // settings.
        juce::StandalonePluginHolder holder (&settings, false);
        auto& processor = dynamic_cast<OrvoProcessor&> (*holder.processor);
        EXPECT_TRUE (processor.isStandalone);
        processor.parameters.getParameter ("level")->setValueNotifyingHost (0.3f);
        processor.recorder.fromValueTree (gestureTree (50));
        processor.view.lowerTab = 3;
        first = saveOf (processor);
        // The holder writes the processor's state into the settings under the key checked below.
        holder.savePluginState();
    }
    EXPECT_TRUE (settings.getValue ("filterState").isNotEmpty());

    juce::StandalonePluginHolder holder (&settings, false);
    auto& processor = dynamic_cast<OrvoProcessor&> (*holder.processor);
    EXPECT_TRUE (saveOf (processor) == first);
    EXPECT_EQ (processor.view.lowerTab.load(), 3);
    EXPECT_EQ (processor.recorder.pointCount.load(), 50);
}

} // namespace standalone_state_test
