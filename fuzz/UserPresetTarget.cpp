#include "fuzz/Targets.h"

#include "fuzz/Instruments.h"
#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"
#include "state/presets/InstrumentConfig.h"
#include "state/presets/UserPresetFile.h"

#include <cstring>
#include <map>

/*  A user preset from outside: an input is the file's bytes, put in the
    user preset folder. The listing reads its head, the preset manager loads
    it as the player does; a preset that loads is saved under another name
    and loaded by a fresh instance, which must hold the same parameters bit
    for bit and, saved once more, write the very same file (pins, gesture
    and effect order are in it). The saved file, read by the preset reader
    itself, must hold what was written: every value and 0..1 value bit for
    bit, the category and the effect order (a reader that misread one of
    them the same way every time would pass the reload unseen). */

namespace qv::fuzz
{
namespace user_preset_target
{
namespace
{
constexpr const char* name = "user_preset";
/** The category every preset saved here is filed under. */
constexpr const char* savedCategory = "pads";

Instruments& instruments()
{
    static auto* kept = new Instruments();
    return *kept;
}

int indexOf (OrvoProcessor& processor, const juce::File& file)
{
    for (int i = processor.presets.getNumFactoryPresets(); i < processor.presets.getNumPresets(); ++i)
        if (processor.presets.getPresetFile (i) == file)
            return i;
    return -1;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

/** What the player wrote, as the preset reader reads it back. */
void readAsWritten (OrvoProcessor& player, const juce::File& file, const juce::String& category)
{
    const auto config = strings::presetConfig ({ player.pins, player.recorder, player.fxChain.getOrder(), {} });
    qv::presets::userfile::Contents contents;
    juce::String whyNot;
    if (! qv::presets::userfile::read (file, config, contents, &whyNot))
        broken (name, "the preset saved after a load is not read: " + whyNot);
    const std::map<juce::String, float> values (contents.values.begin(), contents.values.end());
    const auto number = [] (float v) { return juce::String (v, 9); };
    for (auto* p : player.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || ! strings::presetHoldsParameter (parameter->paramID))
            continue;
        const auto& id = parameter->paramID;
        const auto real = player.parameters.getRawParameterValue (id)->load();
        const auto value = values.find (id);
        if (value == values.end() || ! sameBits (value->second, real))
            broken (name,
                    "the saved preset reads another value: " + id + " written " + number (real) + ", read "
                        + (value == values.end() ? juce::String ("none") : number (value->second)),
                    id);
        const auto host = contents.hosts.find (id);
        if (host == contents.hosts.end() || ! sameBits (host->second, parameter->getValue()))
            broken (name,
                    "the saved preset reads another 0..1 value: " + id + " written " + number (parameter->getValue())
                        + ", read " + (host == contents.hosts.end() ? juce::String ("none") : number (host->second)),
                    id);
    }
    if (contents.version != config.version)
        broken (name, "the saved preset reads another version: " + juce::String (contents.version));
    if (contents.extras[qv::presets::categoryAttribute].toString() != category)
        broken (name, "the saved preset reads another category: " + contents.extras[qv::presets::categoryAttribute].toString());
    if (contents.extras[qv::presets::fxOrderProperty].toString() != player.fxChain.orderToString())
        broken (name, "the saved preset reads another effect order: " + contents.extras[qv::presets::fxOrderProperty].toString());
}

/** Puts the player back to the fresh state when it leaves scope, unless
    the load is known to have changed nothing. */
struct PutBackAfterALoad
{
    Instruments& in;
    bool loaded = true;

    ~PutBackAfterALoad()
    {
        if (loaded)
            staterig::restore (in.player, in.fresh);
    }
};

juce::File saveAs (OrvoProcessor& processor, const juce::String& presetName)
{
    const auto result = processor.presets.saveUserPreset (presetName, savedCategory);
    if (result.failed())
        broken (name, "a preset that loaded could not be saved: " + result.getErrorMessage());
    return processor.presets.fileForName (presetName);
}
} // namespace
} // namespace user_preset_target

void userPreset (const std::uint8_t* data, std::size_t size)
{
    using namespace user_preset_target;
    auto& in = instruments();
    // The player starts from a fresh instance's state, put back after every
    // input that loaded (see BackToFresh); the instance that loads the saved
    // preset needs no such start, as the load sets all that a preset holds,
    // and nothing here touches the rest.

    const auto folder = in.player.presets.getUserPresetFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    const auto outside = folder.getChildFile ("Outside.orvo");
    outside.replaceWithData (data, size);

    qv::presets::userfile::readCategory (outside);
    in.player.presets.refreshUserPresets();
    PutBackAfterALoad putBack { in };
    if (! in.player.presets.loadPreset (indexOf (in.player, outside)))
    {
        // Refused by the reader, a file changes nothing; one whose reading
        // threw may have been applied in part.
        putBack.loaded = in.player.presets.getLoadFailure().startsWith ("reading it failed");
        return;
    }

    const auto saved = saveAs (in.player, "Saved");
    readAsWritten (in.player, saved, savedCategory);
    in.reopened.presets.refreshUserPresets();
    if (! in.reopened.presets.loadPreset (indexOf (in.reopened, saved)))
        broken (name, "the preset saved after a load does not load: " + in.reopened.presets.getLoadFailure());
    if (staterig::parameterBits (in.reopened) != staterig::parameterBits (in.player))
    {
        const auto difference = parameterDifference (in.player, in.reopened);
        broken (name, "the saved preset, loaded, holds other parameter values: " + difference.text, difference.id);
    }
    if (in.reopened.fxChain.orderToString() != in.player.fxChain.orderToString())
        broken (name, "the saved preset, loaded, holds another effect order");

    juce::MemoryBlock first, again;
    saved.loadFileAsData (first);
    saveAs (in.reopened, "Again").loadFileAsData (again);
    if (first != again)
        broken (name, "the saved preset, loaded and saved again, writes another file");
}
} // namespace qv::fuzz
