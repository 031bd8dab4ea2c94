#include "fuzz/Targets.h"

#include "fuzz/Instruments.h"
#include "plugin/OrvoProcessor.h"
#include "state/SavedStateRig.h"
#include "state/presets/UserPresetFile.h"

/*  A user preset from outside: an input is the file's bytes, put in the
    user preset folder. The listing reads its head, the preset manager loads
    it as the player does; a preset that loads is saved under another name
    and loaded by a fresh instance, which must hold the same parameters bit
    for bit and, saved once more, write the very same file (pins, gesture
    and effect order are in it). */

namespace qv::fuzz
{
namespace user_preset_target
{
namespace
{
constexpr const char* name = "user_preset";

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

juce::File saveAs (OrvoProcessor& processor, const juce::String& presetName)
{
    const auto result = processor.presets.saveUserPreset (presetName, "pads");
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
    // The player starts from a fresh instance's state; the instance that
    // loads the saved preset needs no such start, as the load sets all that
    // a preset holds, and nothing here touches the rest.
    staterig::restore (in.player, in.fresh);

    const auto folder = in.player.presets.getUserPresetFolder();
    folder.deleteRecursively();
    folder.createDirectory();
    const auto outside = folder.getChildFile ("Outside.orvo");
    outside.replaceWithData (data, size);

    qv::presets::userfile::readCategory (outside);
    in.player.presets.refreshUserPresets();
    if (! in.player.presets.loadPreset (indexOf (in.player, outside)))
        return;

    const auto saved = saveAs (in.player, "Saved");
    in.reopened.presets.refreshUserPresets();
    if (! in.reopened.presets.loadPreset (indexOf (in.reopened, saved)))
        broken (name, "the preset saved after a load does not load: " + in.reopened.presets.getLoadFailure());
    if (staterig::parameterBits (in.reopened) != staterig::parameterBits (in.player))
        broken (name, "the saved preset, loaded, holds other parameter values: " + parameterDifference (in.player, in.reopened));
    if (in.reopened.fxChain.orderToString() != in.player.fxChain.orderToString())
        broken (name, "the saved preset, loaded, holds another effect order");

    juce::MemoryBlock first, again;
    saved.loadFileAsData (first);
    saveAs (in.reopened, "Again").loadFileAsData (again);
    if (first != again)
        broken (name, "the saved preset, loaded and saved again, writes another file");
}
} // namespace qv::fuzz
