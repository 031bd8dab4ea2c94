/*
 * Passes each line to the caller's writer until shownInFull lines are said, then only counts;
 * finish reports that count in one line.
 */
#include "state/Complaints.h"

#include <utility>

namespace qv
{
Complaints::Complaints (std::function<void (const juce::String&)> say) : sayLine (std::move (say)) {}

void Complaints::operator() (const juce::String& line)
{
    if (said < shownInFull)
    {
        ++said;
        sayLine (line);
    }
    else
    {
        ++counted;
    }
}

void Complaints::finish()
{
    if (counted > 0)
        sayLine ("... and " + juce::String (counted) + " more");
    // Both counters restart here, so total() reads zero afterwards.
    said = 0;
    counted = 0;
}
} // namespace qv
