#pragma once

#include "plugin/OrvoProcessor.h"
#include "engine/global/JoystickMotionTree.h"
#include "params/ExactValues.h"
#include "state/UserFolders.h"

#include <gtest/gtest.h>

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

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
    p.fxChain.orderFromString ("rv,dl,fl,ch,tr,ht");
}

/** Counts what the processor tells its host. */
struct HostDisplay : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        programChanges += details.programChanged ? 1 : 0;
        stateChanges += details.nonParameterStateChanged ? 1 : 0;
    }
    int programChanges = 0;
    int stateChanges = 0;
};

constexpr int factoryCount = 28;

/** While it lives, the calling thread meets file modes as their owner
    does, as an ordinary user meets a folder of theirs they made
    read-only: root's leave to write and search past them is taken from the
    thread's effective capabilities (these tests may run as root) and given
    back after. The tests' files are root's, so their owner's bits apply. */
class ModesApply
{
public:
    ModesApply()
    {
        if (::syscall (SYS_capget, &header, held) != 0)
            return;
        __user_cap_data_struct lowered[2] = { held[0], held[1] };
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        dropped = ::syscall (SYS_capset, &header, lowered) == 0;
    }
    ~ModesApply()
    {
        if (dropped)
            ::syscall (SYS_capset, &header, held);
    }
    ModesApply (const ModesApply&) = delete;
    ModesApply& operator= (const ModesApply&) = delete;

private:
    __user_cap_header_struct header { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct held[2] {};
    bool dropped = false;
};

/** A processor over an empty user preset folder, removed again afterwards. */
class UserPresetFolder : public ::testing::Test
{
protected:
    void SetUp() override { folder().deleteRecursively(); }
    void TearDown() override { folder().deleteRecursively(); }

    juce::File folder() const { return qv::userfolders::presetsFolder ("Quorvane", "Orvo PL-7"); }

    juce::File writeFile (const juce::String& fileName, const juce::String& text)
    {
        folder().createDirectory();
        auto file = folder().getChildFile (fileName);
        file.replaceWithText (text);
        return file;
    }

    juce::File writePreset (const juce::String& name, const juce::String& category, const juce::String& body = {})
    {
        return writeFile (name + ".orvo", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<OrvoPreset version=\"1\""
                                              + (category.isEmpty() ? juce::String() : " category=\"" + category + "\"")
                                              + ">" + body + "</OrvoPreset>\n");
    }

    std::vector<juce::String> userNames (OrvoProcessor& p) const
    {
        std::vector<juce::String> names;
        for (int i = factoryCount; i < p.presets.getNumPresets(); ++i)
            names.push_back (p.presets.getPresetName (i));
        return names;
    }
};
} // namespace presetrig
