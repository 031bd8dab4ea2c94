/*
 * Computes the latency as the chain's own plus the output stage's look-ahead whenever LIVE is not
 * applied, and reports it under a recursive lock that gives up after a bound; enter and leave pair
 * up, and report leaves only when it entered.
 */
#include "plugin/LatencyReport.h"

#include "Product.h"

#include <iostream>

void LatencyReport::takeOutputStage (int limiterLookAhead, bool live) noexcept
{
    lookAhead.store (limiterLookAhead);
    liveApplied.store (live);
}

int LatencyReport::current() const noexcept
{
    // For example, a chain latency of 64 with a look-ahead of 48 gives 112 with LIVE off, and 64
    // with LIVE on.
    return chain.getLatencySamples() + (liveApplied.load() ? 0 : lookAhead.load());
}

void LatencyReport::report (std::chrono::milliseconds bound)
{
    const bool held = enter (bound);
    if (! held)
        std::cerr << product::maker << ": another report of the latency held its lock past the bound "
                                       "(waiting in the host?); this one goes on without it"
                  << std::endl;
    const juce::ScopeGuard release { [&] { if (held) leave(); } };
    processor.setLatencySamples (current());
}

bool LatencyReport::enter (std::chrono::milliseconds bound)
{
    std::unique_lock<std::mutex> lock (guard);
    const auto self = std::this_thread::get_id();
    if (depth > 0 && holder == self)
    {
        ++depth;
        return true;
    }
    // The predicate re-checks depth after each wake-up, so a spurious wake-up cannot take a held
    // lock.
    if (! freed.wait_for (lock, bound, [this] { return depth == 0; }))
        return false;
    holder = self;
    depth = 1;
    return true;
}

void LatencyReport::leave()
{
    {
        const std::lock_guard<std::mutex> lock (guard);
        if (--depth > 0)
            return;
        holder = {};
    }
    // One waiter is woken, since only one can take the freed lock.
    freed.notify_one();
}
