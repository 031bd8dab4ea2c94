#include "fuzz/Targets.h"

#include "plugin/OrvoProcessor.h"
#include "state/XmlReading.h"
#include "state/presets/InstrumentConfig.h"
#include "state/presets/UserPresetFile.h"

/*  A user preset's reader alone, hundreds of inputs a second: an input is
    the file's bytes, read as a load reads it and as the listing reads its
    category. A file the load reads, the listing reads the same category
    from (the player would otherwise see it filed under one category and
    load another). Nothing is applied to a processor: the end-to-end target
    loads, saves and reloads. */

namespace qv::fuzz
{
namespace user_preset_reader_target
{
namespace
{
constexpr const char* name = "user_preset_reader";

const qv::presets::Config& config()
{
    // The instrument's own configuration, over the extras of one processor
    // built once (reading calls none of the extras' callbacks).
    static auto* processor = new OrvoProcessor();
    static const auto kept = strings::presetConfig ({ processor->pins, processor->recorder, processor->fxChain.getOrder(), {} });
    return kept;
}
} // namespace
} // namespace user_preset_reader_target

void userPresetReader (const std::uint8_t* data, std::size_t size)
{
    using namespace user_preset_reader_target;
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Outside.orvo");
    putFile (file, data, size);

    const auto category = qv::presets::userfile::readCategory (file);
    qv::presets::userfile::Contents contents;
    if (! qv::presets::userfile::read (file, config(), contents))
        return;
    const auto root = qv::xmlreading::parseFile (file);
    if (root == nullptr)
        broken (name, "a file the load reads does not parse");
    if (category != root->getStringAttribute ("category"))
        broken (name, "the listing reads another category than the load: \"" + category + "\" against \""
                          + root->getStringAttribute ("category") + "\"");
}
} // namespace qv::fuzz
