#pragma once

#include <juce_core/juce_core.h>

#include <functional>

/*  What one document's reader says about the document's items (an unknown
    id, a value clamped, two values that disagree). A document from outside
    can hold a hundred thousand such items, and a line for each buried
    everything else on standard error for minutes: the first few are said,
    one line each, and the rest are counted and said as one line when the
    reader is done ("... and 133992 more").

    One reader, one thread: an instance lives for one read of one document. */

namespace qv
{
class Complaints
{
public:
    /** Lines said one by one before the rest is only counted. */
    static constexpr int shownInFull = 8;

    /** say writes one line (the caller's own prefix and line end). */
    explicit Complaints (std::function<void (const juce::String&)> say);

    /** Says the line, or counts it once shownInFull lines have been said. */
    void operator() (const juce::String& line);

    /** Says how many lines were only counted, if any; the count starts again. */
    void finish();

    int total() const noexcept { return said + counted; }

private:
    std::function<void (const juce::String&)> sayLine;
    int said = 0;
    int counted = 0;
};
} // namespace qv
