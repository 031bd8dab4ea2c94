#pragma once

#include "engine/OrvoProcessor.h"
#include "engine/JoystickMotionTree.h"
#include "params/ExactValues.h"

#include <cstring>
#include <vector>

namespace presetrig
{
inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

inline juce::RangedAudioParameter& parameter (OrvoProcessor& p, const juce::String& id)
{
    auto* found = p.parameters.getParameter (id);
    jassert (found != nullptr);
    return *found;
}

inline float raw (OrvoProcessor& p, const juce::String& id) { return p.parameters.getRawParameterValue (id)->load(); }

inline bool heldByPresets (const juce::String& id)
{
    return id != "limiter" && id != "live" && id != "mpe" && id != "mpeBendRange";
}

/** Every ranged parameter, in the tree's order. */
inline std::vector<juce::RangedAudioParameter*> allParameters (OrvoProcessor& p)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* q : p.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (q))
            result.push_back (ranged);
    return result;
}

/** A two-point gesture as the recorder stores it. */
inline juce::ValueTree gesture (float endX = 0.5f)
{
    juce::ValueTree tree (qv::JoystickRecorder::treeType);
    const qv::joystickmotion::Point points[] { { 0.0f, 0.0f, 0.0f }, { 0.5f, endX, -0.25f }, { 1.0f, 0.1f, 0.2f } };
    qv::joystickmotion::Description description;
    description.length = 1.0;
    qv::joystickmotion::write (tree, description, points, 3);
    return tree;
}

/** Moves every parameter, the pins and the gesture away from their defaults,
    so that a load must put each one where it belongs. */
inline void disturb (OrvoProcessor& p)
{
    for (auto* q : allParameters (p))
    {
        const auto target = std::abs (q->getDefaultValue() - 0.37f) > 0.05f ? 0.37f : 0.81f;
        q->setValueNotifyingHost (target);
    }
    const auto& layout = p.pins.getLayout();
    for (int s = 0; s < layout.numSources(); ++s)
        for (int d = 0; d < layout.numDestinations(); d += 7)
        {
            p.pins.setPin (false, s, d, 0.25f);
            p.pins.setPin (true, s, d, -0.5f);
        }
    p.recorder.fromValueTree (gesture());
}
} // namespace presetrig
