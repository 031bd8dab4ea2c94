#pragma once

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

namespace testsupport
{
/** A path the build wrote for the suite into "orvo_tests.paths" beside its
    executable, one "name=path" a line: the source tree ("source"), the
    programs the window tests start ("standalone", "panelhost",
    "swap-after-close") and the folder they leave screenshots in
    ("screenshots"). A name the list lacks fails the test that asks (a
    build's own list names all it runs) and is empty. Compiled in, these
    absolute paths would keep each file using them out of the batches the
    suite compiles in, and a fresh clone from reusing the compiler's cache. */
inline juce::String buildPath (const juce::String& name)
{
    const auto list = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("orvo_tests.paths");
    juce::StringArray lines;
    lines.addLines (list.loadFileAsString());
    for (const auto& line : lines)
        if (line.upToFirstOccurrenceOf ("=", false, false) == name)
            return line.fromFirstOccurrenceOf ("=", false, false);
    ADD_FAILURE() << list.getFullPathName() << " names no " << name;
    return {};
}
} // namespace testsupport
