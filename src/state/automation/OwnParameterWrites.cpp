/*
 * thread_local gives each thread its own flag, false until raised.
 */
#include "state/automation/OwnParameterWrites.h"

namespace qv
{
bool& settingOwnParameter() noexcept
{
    thread_local bool flag = false;
    return flag;
}
} // namespace qv
