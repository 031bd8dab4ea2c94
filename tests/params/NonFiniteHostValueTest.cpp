#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"

#include <cmath>
#include <limits>

namespace non_finite_host_value_test
{

namespace
{
// A misbehaving host or LV2 port can hand any float to a parameter. The VST3
// and LV2 wrappers set the value, then tell the listeners; the engine reads
// the raw atomics those listeners keep. A non-finite value must leave every
// parameter, continuous, choice or on/off, and so every raw value the engine
// reads, as it was.
TEST (ParameterValues, NonFiniteValuesFromAHostLeaveEveryParameterUnchanged)
{
    OrvoProcessor processor;
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity() };

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        ASSERT_NE (ranged, nullptr);
        auto* raw = processor.parameters.getRawParameterValue (ranged->paramID);
        ASSERT_NE (raw, nullptr) << ranged->paramID;

        // Somewhere inside the range, so that a clamp to either end would show.
        parameter->setValueNotifyingHost (0.37f);
        const auto before0to1 = parameter->getValue();
        const auto beforeRaw = raw->load();

        for (auto value : hostile)
        {
            parameter->setValue (value);
            parameter->sendValueChangedMessageToListeners (value);
            EXPECT_EQ (parameter->getValue(), before0to1) << ranged->paramID << " given " << value;
            EXPECT_EQ (raw->load(), beforeRaw) << ranged->paramID << " given " << value;
        }
    }
}
} // namespace

} // namespace non_finite_host_value_test
