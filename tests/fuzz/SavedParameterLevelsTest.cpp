#include <gtest/gtest.h>

#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"
#include "state/presets/InstrumentConfig.h"

#include <cstdint>
#include <cstring>
#include <map>

namespace saved_parameter_levels_test
{

/*  Every parameter saved at chosen values and opened again, through each way
    the instrument keeps a sound (the host's state, a user preset), held to
    what was set through the processor before saving: each parameter at 0,
    0.25, 0.5, 0.75 and 1 of its range and at its default, all of them at
    once in one document a level. The fuzz targets only save what a hostile
    document left behind, and the instrument's own documents hold one
    factory sound, so a parameter saved wrongly at one exact value could go
    unseen by both. */

namespace
{
/** The values a parameter was left at: its raw value and its 0..1 value, bit for bit. */
struct Held
{
    std::uint32_t raw = 0, host = 0;
    juce::String text;
};

std::uint32_t bits (float value)
{
    std::uint32_t b;
    std::memcpy (&b, &value, sizeof (b));
    return b;
}

constexpr float atDefault = -1.0f;

/** Every parameter the path keeps set to `level` (its default at atDefault)
    through the host's path, and what the processor then holds of each. */
std::map<juce::String, Held> setEvery (OrvoProcessor& processor, float level, bool presetOnly)
{
    std::map<juce::String, Held> held;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            if (presetOnly && ! strings::presetHoldsParameter (ranged->paramID))
                continue;
            ranged->setValueNotifyingHost (level == atDefault ? ranged->getDefaultValue() : level);
        }
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (! presetOnly || strings::presetHoldsParameter (ranged->paramID))
            {
                const auto raw = processor.parameters.getRawParameterValue (ranged->paramID)->load();
                held[ranged->paramID] = { bits (raw), bits (ranged->getValue()),
                                          juce::String (raw, 9) + " (0..1 " + juce::String (ranged->getValue(), 9) + ")" };
            }
    return held;
}

/** The first parameter the reopened instance holds otherwise than was set. */
juce::String firstDifference (const std::map<juce::String, Held>& set, OrvoProcessor& reopened)
{
    for (const auto& [id, was] : set)
    {
        auto* parameter = reopened.parameters.getParameter (id);
        const auto raw = reopened.parameters.getRawParameterValue (id)->load();
        if (bits (raw) != was.raw || bits (parameter->getValue()) != was.host)
            return id + ": set " + was.text + ", reopened " + juce::String (raw, 9) + " (0..1 "
                   + juce::String (parameter->getValue(), 9) + ")";
    }
    return {};
}

enum class Path
{
    hostState,
    userPreset
};

/** Saves what the player holds and opens it in the other instance the way the path does. */
void saveAndReopen (Path path, OrvoProcessor& player, OrvoProcessor& reopened)
{
    if (path == Path::hostState)
    {
        staterig::restore (reopened, staterig::saveOf (player));
        return;
    }
    ASSERT_TRUE (player.presets.saveUserPreset ("Levels", "init").wasOk());
    const auto file = player.presets.fileForName ("Levels");
    reopened.presets.refreshUserPresets();
    int index = -1;
    for (int i = reopened.presets.getNumFactoryPresets(); i < reopened.presets.getNumPresets(); ++i)
        if (reopened.presets.getPresetFile (i) == file)
            index = i;
    ASSERT_TRUE (reopened.presets.loadPreset (index)) << reopened.presets.getLoadFailure();
    file.deleteFile();
}

class SavedParameterLevels : public ::testing::TestWithParam<Path>
{
};
} // namespace

TEST_P (SavedParameterLevels, EveryParameterReopensAsSetAtEachLevelAndAtItsDefault)
{
    OrvoProcessor player, reopened;
    const bool preset = GetParam() == Path::userPreset;
    for (const float level : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f, atDefault })
    {
        const auto set = setEvery (player, level, preset);
        ASSERT_GT (set.size(), 200u);
        saveAndReopen (GetParam(), player, reopened);
        EXPECT_EQ (firstDifference (set, reopened), "")
            << "every parameter at " << (level == atDefault ? juce::String ("its default") : juce::String (level));
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, SavedParameterLevels, ::testing::Values (Path::hostState, Path::userPreset),
                          [] (const ::testing::TestParamInfo<Path>& path)
                          { return path.param == Path::hostState ? std::string ("HostState") : std::string ("UserPreset"); });

} // namespace saved_parameter_levels_test
