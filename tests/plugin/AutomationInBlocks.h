#pragma once

#include "tools/hostcheck/Vst3Host.h"

#include <string>
#include <vector>

/*  A host's automation for a stretch of its timeline, cut into the blocks it
    plays it in, as a host sends it: each block gets the points that fall in
    it, at the block's sample numbers, and where a line between two points
    runs on past the block's end, a point on that line at the block's last
    sample. One block holding the whole stretch gets the points as they are;
    blocks of 512 get the same lines in pieces. */

namespace automationinblocks
{
/** One parameter's points on the timeline: samples from the stretch's start, values 0..1. */
using Lane = hostcheck::HostQueue;

inline std::vector<hostcheck::HostQueue> inBlock (const std::vector<Lane>& lanes, int start, int length)
{
    std::vector<hostcheck::HostQueue> queues;
    const int last = start + length - 1;
    for (const auto& lane : lanes)
    {
        hostcheck::HostQueue queue { lane.parameterId, {} };
        for (size_t p = 0; p < lane.points.size(); ++p)
        {
            const auto& point = lane.points[p];
            if (point.sample >= start && point.sample <= last)
                queue.points.push_back ({ point.sample - start, point.value });

            const auto* next = p + 1 < lane.points.size() ? &lane.points[p + 1] : nullptr;
            if (next != nullptr && point.sample < last && next->sample > last && next->value != point.value)
            {
                const double along = (double) (last - point.sample) / (double) (next->sample - point.sample);
                queue.points.push_back ({ length - 1, point.value + along * (next->value - point.value) });
            }
        }
        if (! queue.points.empty())
            queues.push_back (queue);
    }
    return queues;
}
} // namespace automationinblocks
