#pragma once

#include "matrix/Destination.h"
#include "matrix/Source.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/*  The rows and columns every instrument of the family shares: the audio,
    envelope, follower and performance sources, and the filter, amp,
    envelope, follower, performance and effect destinations. An instrument
    puts its own rows and columns in front of these; family code finds its
    own by offsets from the layout's first family row and column. */

namespace qv::matrix::family
{
/** The family's 20 sources, noise to slide. Built on first call. */
const std::vector<Source>& sources();

/** The family's 71 destinations, filters to reverb. Built on first call. */
const std::vector<Destination>& destinations();

/** "FILTERS & AMP", "MODULATORS", "FX & PERFORM". */
const juce::StringArray& familyPageNames();

/** Whether a family row (by family index) carries one value shared by all
    notes: Ext In, the followers, the joystick, the mod wheel, the macros.
    Negative indices (an instrument's own rows) are never global. */
constexpr bool isGlobalSource (int familyIndex) noexcept
{
    constexpr std::uint32_t globalMask = 0x797C2;
    return familyIndex >= 0 && familyIndex <= 18 && ((globalMask >> familyIndex) & 1u) != 0;
}
} // namespace qv::matrix::family
