#include "fuzz/Targets.h"

#include "state/PropertiesFileCheck.h"

/*  The settings files' reader alone, hundreds of inputs a second: an input
    is the file's bytes, read by the check as each program reads its file
    (changing nothing: no file is set aside or written back). What the check
    kept, in our own form, reads again to the same values and the same
    form, and the framework reads exactly those values from it. No
    processor, no device manager: the end-to-end targets play what the
    programs then do with the values. */

namespace qv::fuzz
{
namespace settings_reader_targets
{
namespace
{
void run (const char* name, const qv::propertiesfile::Layout& layout, const std::uint8_t* data, std::size_t size)
{
    // In the home the caller made for the process (the fuzzer's entry, the suite's main).
    const auto file = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile (juce::String (name) + ".settings");
    putFile (file, data, size);
    const auto reading = qv::propertiesfile::read (file, layout);
    if (! reading.present || reading.whyRefused.isNotEmpty())
        return;

    putFile (file, reading.canonical.getData(), reading.canonical.getSize());
    const auto again = qv::propertiesfile::read (file, layout);
    if (again.whyRefused.isNotEmpty())
        broken (name, "the values kept, in our own form, are refused: " + again.whyRefused);
    if (again.values != reading.values)
        broken (name, "the values kept, in our own form, read as other values");
    if (again.canonical != reading.canonical)
        broken (name, "the values kept, in our own form, are written in another form the second time");

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile framework (file, options);
    if (framework.getAllProperties() != reading.values)
        broken (name, "the framework reads other values from our own form than the check kept");
}
} // namespace
} // namespace settings_reader_targets

void editorSettingsReader (const std::uint8_t* data, std::size_t size)
{
    settings_reader_targets::run ("editor_settings_reader", qv::propertiesfile::editorSettings(), data, size);
}

void standaloneSettingsReader (const std::uint8_t* data, std::size_t size)
{
    settings_reader_targets::run ("standalone_settings_reader", qv::propertiesfile::standaloneSettings(), data, size);
}
} // namespace qv::fuzz
