#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace qv::matrix
{
/** One row of the matrix. Saved pins name the row by `id`; the editor shows
    `name` and colours the row by `group` (0 instrument, 1 audio,
    2 envelopes, 3 followers, 4 performance). */
struct Source
{
    juce::String id;
    juce::String name;
    std::int32_t group = 0;
};
} // namespace qv::matrix
