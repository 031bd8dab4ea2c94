/*
 * Renders the instrument beside an identical twin from the control-render rig. Host points are
 * queued on one of them through hostParameterPoints, and the sample where the left channels first
 * part shows when the automation takes hold. A third test queues a two-point line on nearly every
 * parameter. It checks that processBlock then makes no heap allocation and that each ExactFloat
 * parameter ends exactly on its last point.
 */
#include <gtest/gtest.h>

#include "params/ExactFloat.h"
#include "state/automation/ControlRenderRig.h"
#include "support/AllocationCounter.h"

namespace automation_render_test
{

using namespace controlrender;
using Point = qv::hostautomation::TimedPoint;

TEST (AutomationRender, StepInCutoffChangesTheSoundAtItsSample)
{
    OrvoProcessor automated, reference;
    for (auto* p : { &automated, &reference })
    {
        setParameter (*p, "f1type", 1.0f);
        prepare (*p);
        playNote (*p);
    }

    auto& cutoff = *automated.parameters.getParameter ("f1cutoff");
    const float now = cutoff.getValue();
    // The first point repeats the current value, so nothing is written up to 199. The one-sample
    // segment 199..200 then lands 0.1 at sample 200, the first sample that may differ.
    const Point step[] = { { 199, now }, { 200, 0.1f } };
    automated.hostParameterPoints (cutoff, step, 2);

    const auto a = render (automated), b = render (reference);
    EXPECT_EQ (firstDifference (a, b), 200);
    EXPECT_EQ (cutoff.getValue(), 0.1f);
}

TEST (AutomationRender, AutomatedBrightnessReachesASoundingStringAtOnce)
{
    // The string redesigns its loop every 16 samples; a change of its
    // settings makes it redesign at the sub-block where the change lands.
    OrvoProcessor automated, reference;
    for (auto* p : { &automated, &reference })
    {
        prepare (*p);
        playNote (*p);
    }

    auto& brightness = *automated.parameters.getParameter ("brightness");
    const Point point { 3, 0.05f };
    automated.hostParameterPoints (brightness, &point, 1);

    const auto a = render (automated), b = render (reference);
    const int first = firstDifference (a, b);
    // A result of -1 means the renders never part, and ASSERT_GE stops the test before the bound
    // below is checked.
    ASSERT_GE (first, 0);
    EXPECT_LT (first, 8);
}

TEST (AutomationRender, AutomatingEveryParameterNeitherAllocatesNorLosesTheEnd)
{
    OrvoProcessor processor;
    prepare (processor);
    playNote (processor);

    // Every parameter but the output switches ramps across the block.
    std::vector<std::pair<juce::AudioProcessorParameter*, std::array<Point, 2>>> ramps;
    for (auto* parameter : processor.getParameters())
    {
        const auto id = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter)->getParameterID();
        if (id == "live" || id == "limiter")
            continue;
        const float from = parameter->getValue();
        // A quarter step toward the middle keeps the value within 0..1: 0.8 goes to 0.55 and 0.2
        // goes to 0.45.
        const float to = from < 0.5f ? from + 0.25f : from - 0.25f;
        ramps.push_back ({ parameter, { Point { 255, (from + to) / 2.0f }, Point { blockSize - 1, to } } });
    }

    testsupport::AllocationCounter counter;
    for (auto& [parameter, points] : ramps)
        processor.hostParameterPoints (*parameter, points.data(), 2);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // Counting starts after the points are queued, so only the block itself must not allocate.
    const auto before = counter.allocations();
    processor.processBlock (buffer, midi);
    EXPECT_EQ (counter.allocations() - before, 0u);

    // Continuous parameters end on the last point exactly; steps snap.
    for (auto& [parameter, points] : ramps)
    {
        if (dynamic_cast<qv::params::ExactFloat*> (parameter) != nullptr)
        {
            EXPECT_EQ (parameter->getValue(), points[1].value) << parameter->getName (40);
        }
    }
}

} // namespace automation_render_test
