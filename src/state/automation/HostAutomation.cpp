#include "state/automation/HostAutomation.h"

#include "params/ExactFloat.h"
#include "params/HostedId.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv
{
namespace
{
constexpr int gridStep = 8;
constexpr int minimumPositions = 8192;

int gridRemainder (std::int64_t position) noexcept
{
    return (int) (((position % gridStep) + gridStep) % gridStep);
}
} // namespace

HostAutomation::~HostAutomation()
{
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

void HostAutomation::attach (const juce::Array<juce::AudioProcessorParameter*>& toWatch,
                             juce::AudioProcessorValueTreeState& tree)
{
    const auto n = (size_t) toWatch.size();
    segments.reserve ((size_t) segmentRoom);
    groups.reserve (n);
    lastQueued.assign (n, 0.0f);
    lastApplied.assign (n, 0.0f);
    lastQueuedAt.assign (n, -1);
    seeded.assign (n, 0);
    changedByOthers = std::make_unique<std::atomic<bool>[]> (n);
    changed = std::make_unique<std::atomic<bool>[]> (n);
    for (size_t i = 0; i < n; ++i)
    {
        changedByOthers[i].store (false);
        changed[i].store (false);
    }
    anyChanged.store (false);

    parameters.assign (toWatch.begin(), toWatch.end());
    rawValues.assign (n, nullptr);
    engineValues.assign (n, 0.0f);
    for (size_t i = 0; i < n; ++i)
    {
        const auto id = params::hostedIdOf (*parameters[i]);
        if (id.isNotEmpty())
            rawValues[i] = tree.getRawParameterValue (id);
        engineValues[i] = rawValues[i] != nullptr ? rawValues[i]->load() : engineNumber (*parameters[i]);
    }
    for (auto* parameter : parameters)
        parameter->addListener (this);

    prepare (0);
}

void HostAutomation::prepare (int maximumBlockLength)
{
    sampleCount = 0;
    hostBlockStart = 0;
    std::fill (lastQueuedAt.begin(), lastQueuedAt.end(), -1);
    keepPastBlock = false;
    jumps.reserve ((size_t) std::max (minimumPositions, maximumBlockLength));
}

float HostAutomation::engineNumber (const juce::AudioProcessorParameter& parameter)
{
    if (const auto* exact = dynamic_cast<const params::ExactFloat*> (&parameter))
        return exact->getExactValue();
    if (const auto* floating = dynamic_cast<const juce::AudioParameterFloat*> (&parameter))
        return floating->get();
    if (const auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return std::nearbyint ((float) choice->getIndex());
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return parameter.getValue() >= 0.5f ? 1.0f : 0.0f;
    if (const auto* integer = dynamic_cast<const juce::AudioParameterInt*> (&parameter))
        return std::nearbyint ((float) integer->get());
    return parameter.getValue();
}

//==============================================================================
bool HostAutomation::add (juce::AudioProcessorParameter& parameter,
                          const hostautomation::TimedPoint* points, int count, hostautomation::Joining joining)
{
    const int i = parameter.getParameterIndex();
    if (points == nullptr || count <= 0 || i < 0 || i >= (int) parameters.size()
        || parameters[(size_t) i] != &parameter)
        return false;
    if ((size_t) count + segments.size() > (size_t) segmentRoom)
        return false;

    const bool reseed = changedByOthers[(size_t) i].exchange (false, std::memory_order_acq_rel) || seeded[(size_t) i] == 0;
    if (reseed)
    {
        lastQueued[(size_t) i] = lastApplied[(size_t) i] = parameter.getValue();
        seeded[(size_t) i] = 1;
    }

    // A span after the first of a host's block goes on from that block's
    // last point before it (or from the block's start); a block of its own,
    // or a line someone else moved, starts at the block's start.
    int previousEnd = -1;
    if (! reseed && sampleCount > hostBlockStart)
        previousEnd = (int) (std::max (lastQueuedAt[(size_t) i], hostBlockStart - 1) - sampleCount);

    Group group;
    group.parameter = &parameter;
    group.index = i;
    group.first = segments.size();
    double previousValue = lastQueued[(size_t) i];
    for (int p = 0; p < count; ++p)
    {
        // A point that is not a number says nothing about the line.
        if (! std::isfinite (points[p].value))
            continue;
        const double value = juce::jlimit (0.0f, 1.0f, points[p].value);
        // A host may place a point anywhere an int reaches; one past about six
        // hours at 48 kHz ramps no differently from one there, and a segment's
        // ends then stay far enough from the int's limit for the sums below.
        const int sample = std::min (points[p].sample, farthestPoint);
        if (joining == hostautomation::Joining::steps)
        {
            // A step is a segment of one sample, so nothing moves before it.
            const int at = std::max ({ sample, previousEnd, 0 });
            if (at == previousEnd && group.count > 0)
                segments.back().toValue = value;
            else
            {
                segments.push_back ({ at - 1, at, previousValue, value });
                ++group.count;
            }
            previousEnd = at;
            previousValue = value;
            continue;
        }
        const int to = std::max (sample, previousEnd + 1);
        segments.push_back ({ previousEnd, to, previousValue, value });
        ++group.count;
        previousEnd = to;
        previousValue = value;
    }
    // Points that are none of them numbers leave the parameter alone.
    if (group.count == 0)
        return true;

    lastQueued[(size_t) i] = (float) previousValue;
    lastQueuedAt[(size_t) i] = sampleCount + previousEnd;
    group.scannedTo = 0;
    group.scannedAgainst = lastApplied[(size_t) i];
    groups.push_back (group);
    return true;
}

void HostAutomation::parameterValueChanged (int parameterIndex, float)
{
    if (parameterIndex < 0 || parameterIndex >= (int) parameters.size())
        return;
    // Release stores: every parameter write in a ramp comes through here.
    changed[(size_t) parameterIndex].store (true, std::memory_order_release);
    anyChanged.store (true, std::memory_order_release);
    if (! settingOwnParameter())
        changedByOthers[(size_t) parameterIndex].store (true, std::memory_order_release);
}

//==============================================================================
void HostAutomation::beginBlock (const std::int64_t* positions, int length, bool followsHost) noexcept
{
    hostPositions = positions;
    blockLength = length;
    useHostPositions = followsHost && length > 0 && positions != nullptr;
    blockStart = sampleCount;

    jumps.clear();
    if (useHostPositions)
        for (int k = 1; k < length && jumps.size() < jumps.capacity(); ++k)
            if (positions[k] != positions[k - 1] + 1)
                jumps.push_back (k);
}

std::int64_t HostAutomation::positionOf (int sample) const noexcept
{
    if (! useHostPositions)
        return blockStart + sample;
    if (sample < 0)
        return hostPositions[0] + sample;
    if (sample < blockLength)
        return hostPositions[sample];
    return hostPositions[blockLength - 1] + (sample - (blockLength - 1));
}

bool HostAutomation::onGrid (int sample) const noexcept
{
    return gridRemainder (positionOf (sample)) == 0;
}

int HostAutomation::nextGridAfter (int sample) const noexcept
{
    for (;;)
    {
        const int candidate = sample + gridStep - gridRemainder (positionOf (sample));
        if (! useHostPositions)
            return candidate;

        // The candidate holds unless the timeline jumps before it; from a
        // jump the positions run on afresh.
        const auto jump = std::upper_bound (jumps.begin(), jumps.end(), sample);
        if (jump == jumps.end() || candidate < *jump)
            return candidate;
        if (onGrid (*jump))
            return *jump;
        sample = *jump;
    }
}

bool HostAutomation::isUpdatePoint (const Segment& segment, int sample) const noexcept
{
    return sample == segment.to || sample == segment.from + 1 || onGrid (sample);
}

float HostAutomation::valueDue (const Segment& segment, int sample) const noexcept
{
    if (sample == segment.to)
        return (float) segment.toValue;

    // The value at the middle of the samples this write will hold: up to the
    // next grid step or the segment's end.
    const int until = std::min (nextGridAfter (sample), segment.to);
    const double middle = (double) (sample - segment.from) + (double) (until - 1 - sample) / 2.0;
    const double length = (double) (segment.to - segment.from);
    if (middle >= length)
        return (float) segment.toValue;
    return (float) (segment.fromValue + middle * (segment.toValue - segment.fromValue) / length);
}

void HostAutomation::applyDue (int start) noexcept
{
    for (auto& group : groups)
    {
        while (group.current < group.count && segments[group.first + group.current].to < start)
            ++group.current;
        if (group.current >= group.count)
            continue;

        const auto& segment = segments[group.first + group.current];
        if (start <= segment.from || ! isUpdatePoint (segment, start))
            continue;

        const float value = valueDue (segment, start);
        auto& applied = lastApplied[(size_t) group.index];
        if (value == applied)
            continue;

        applied = value;
        const ScopedOwnParameterWrite ownWrite;
        group.parameter->setValueNotifyingHost (value);
    }
}

int HostAutomation::scanForChange (Group& group, int from, int end) noexcept
{
    const float applied = lastApplied[(size_t) group.index];
    size_t k = group.current;
    int t = from;
    while (t < end && k < group.count)
    {
        const auto& segment = segments[group.first + k];
        if (t > segment.to)
        {
            ++k;
            continue;
        }
        t = std::max (t, segment.from + 1);
        ++scanSteps;
        if (isUpdatePoint (segment, t) && valueDue (segment, t) != applied)
            return t;
        t = t == segment.to ? t + 1 : std::min (nextGridAfter (t), segment.to);
    }
    return -1;
}

int HostAutomation::nextChange (int start, int end) noexcept
{
    for (auto& group : groups)
    {
        const int lastTo = segments[group.first + group.count - 1].to;
        if (start + 1 >= end || start >= lastTo)
            continue;

        // What the scan found holds while the applied value it compared with
        // stands and the change still lies ahead.
        const float applied = lastApplied[(size_t) group.index];
        if (applied != group.scannedAgainst || group.scannedTo <= start
            || (group.changeAt >= 0 && group.changeAt <= start))
        {
            group.scannedAgainst = applied;
            group.scannedTo = start + 1;
            group.changeAt = -1;
        }

        if (group.changeAt < 0 && group.scannedTo < end)
        {
            group.changeAt = scanForChange (group, group.scannedTo, end);
            group.scannedTo = group.changeAt >= 0 ? group.changeAt + 1 : end;
        }

        if (group.changeAt >= 0 && group.changeAt < end)
            end = group.changeAt;
    }
    return end;
}

bool HostAutomation::takeEngineChanges() noexcept
{
    if (! anyChanged.load (std::memory_order_relaxed) || ! anyChanged.exchange (false, std::memory_order_acq_rel))
        return false;

    bool moved = false;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        // A plain load first: most flags are clear, and an exchange costs a locked instruction.
        if (! changed[i].load (std::memory_order_relaxed) || ! changed[i].exchange (false, std::memory_order_acq_rel))
            continue;
        const float value = rawValues[i] != nullptr ? rawValues[i]->load (std::memory_order_relaxed)
                                                    : engineNumber (*parameters[i]);
        if (value != engineValues[i])
        {
            engineValues[i] = value;
            moved = true;
        }
    }
    return moved;
}

void HostAutomation::endBlock (int length) noexcept
{
    sampleCount += length;
    if (! std::exchange (keepPastBlock, false) || length <= 0)
    {
        hostBlockStart = sampleCount;
        groups.clear();
        segments.clear();
        return;
    }

    // The segments that end inside the block are done; the others move to
    // the next block's sample numbers, their lines unchanged, so the spans
    // of one host block sound as that block would whole. Kept in place:
    // each lands at or before where it stood.
    size_t keptSegments = 0, keptGroups = 0;
    for (const auto& group : groups)
    {
        Group kept = group;
        kept.first = keptSegments;
        kept.count = 0;
        for (size_t k = 0; k < group.count; ++k)
        {
            auto segment = segments[group.first + k];
            if (segment.to < length)
                continue;
            segment.from -= length;
            segment.to -= length;
            segments[keptSegments++] = segment;
            ++kept.count;
        }
        if (kept.count == 0)
            continue;
        kept.current = 0;
        kept.scannedTo = 0;
        kept.changeAt = -1;
        kept.scannedAgainst = lastApplied[(size_t) group.index];
        groups[keptGroups++] = kept;
    }
    segments.resize (keptSegments);
    groups.resize (keptGroups);
}
} // namespace qv
