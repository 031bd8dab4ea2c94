#pragma once

#include "JuceIncludes.h"
#include "Product.h"

#include <stdexcept>
#include <string>

namespace bench
{
/** The plug-in bundle of a format (".vst3", ".lv2") the build made beside
    the benchmark executable, which the events benchmarks play in the bare
    hosts. Without one there is nothing to measure: it throws, naming the
    format. */
inline juce::File builtBundle (const juce::String& formatSuffix)
{
    const auto artefacts = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("OrvoPL7_artefacts");
    for (const auto& found : artefacts.findChildFiles (juce::File::findDirectories, true, juce::String (product::name) + formatSuffix))
        return found;
    throw std::runtime_error ("no built " + formatSuffix.toStdString() + " bundle beside the benchmark");
}
} // namespace bench
