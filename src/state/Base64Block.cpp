/*
 * Checks a base64 block's declared count against the length of its text.
 */
#include "state/Base64Block.h"

namespace qv::base64block
{
bool fits (const juce::String& value)
{
    const int dot = value.indexOfChar ('.');
    if (dot < 0)
        return true;
    const auto count = value.substring (0, dot);
    if (count.isEmpty() || count.length() > 10 || ! count.containsOnly ("0123456789"))
        return false;
    // Ten characters after the dot carry 60 bits, which floors to 7 bytes, so a count of 7 fits
    // and 8 does not.
    const auto carried = (juce::int64) (value.length() - dot - 1) * 6 / 8;
    return count.getLargeIntValue() <= carried;
}
} // namespace qv::base64block
