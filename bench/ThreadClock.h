#pragma once

#include <ctime>

namespace bench
{
/** This thread's CPU time in seconds: on a machine other work shares, the
    time a measured call took counts less of the others' load than the wall
    clock would. */
inline double threadSeconds() noexcept
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}
} // namespace bench
