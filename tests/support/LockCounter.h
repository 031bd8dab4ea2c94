#pragma once

#include <cstddef>

namespace testsupport
{
/** Counts the locks this thread waits on while it is alive: pthread mutexes
    (std::mutex, juce::CriticalSection and the FFTW planner's lock among
    them). The test executable
    replaces the pthread entry points outside the sanitizer builds, whose
    runtimes own them; there it counts nothing. */
class LockCounter
{
public:
    LockCounter();
    ~LockCounter();

    std::size_t locks() const noexcept;

private:
    std::size_t locksAtStart;
    bool wasCounting;
};
} // namespace testsupport
