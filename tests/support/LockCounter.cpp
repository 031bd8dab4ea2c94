/*
 * Counts this thread's pthread_mutex_lock calls by defining that symbol in the test executable and
 * passing each call on to the next definition, found once through dlsym. A LockCounter turns
 * counting on and restores the earlier flag, so counters nest; under ASan or TSan nothing is
 * counted.
 */
#include "support/LockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define QV_COUNT_LOCKS 0
#else
 #define QV_COUNT_LOCKS 1
#endif

namespace
{
thread_local bool counting = false;
thread_local std::size_t lockCount = 0;
} // namespace

#if QV_COUNT_LOCKS
extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    using Lock = int (*) (pthread_mutex_t*);
    static const auto next = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++lockCount;
    return next (mutex);
}
#endif

namespace testsupport
{
LockCounter::LockCounter() : locksAtStart (lockCount), wasCounting (counting)
{
    counting = QV_COUNT_LOCKS;
}

LockCounter::~LockCounter()
{
    counting = wasCounting;
}

// lockCount is never reset, so the count is taken as a difference from its value at construction.
std::size_t LockCounter::locks() const noexcept { return lockCount - locksAtStart; }
} // namespace testsupport
