#include "ui/kit/ChildProgram.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern char** environ;

namespace uirig
{
namespace
{
// Calls `visit` with the id of each segment that `pid` created.
template <typename Visit>
void forEachSegmentOf (pid_t pid, Visit visit)
{
    if (pid <= 0)
        return;
    struct shm_info info {};
    const int highest = ::shmctl (0, SHM_INFO, reinterpret_cast<struct shmid_ds*> (&info));
    for (int index = 0; index <= highest; ++index)
    {
        struct shmid_ds segment {};
        // SHM_STAT takes an index into the kernel's table and gives the id.
        const int id = ::shmctl (index, SHM_STAT, &segment);
        if (id >= 0 && segment.shm_cpid == pid)
            visit (id);
    }
}
} // namespace

int segmentsCreatedBy (pid_t pid)
{
    int count = 0;
    forEachSegmentOf (pid, [&] (int) { ++count; });
    return count;
}

int removeSegmentsLeftBy (pid_t pid)
{
    int removed = 0;
    forEachSegmentOf (pid, [&] (int id) { removed += ::shmctl (id, IPC_RMID, nullptr) == 0 ? 1 : 0; });
    return removed;
}

ChildProgram::~ChildProgram()
{
    kill();
}

bool ChildProgram::start (const juce::StringArray& command)
{
    kill();
    if (command.isEmpty())
        return false;
    std::vector<char*> arguments;
    for (const auto& argument : command)
        arguments.push_back (const_cast<char*> (argument.toRawUTF8()));
    arguments.push_back (nullptr);

    // Spawned, not forked by hand: the test process runs the framework's threads.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init (&actions);
    ::posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t started = 0;
    const bool ok = ::posix_spawnp (&started, arguments[0], &actions, nullptr, arguments.data(), environ) == 0;
    ::posix_spawn_file_actions_destroy (&actions);
    if (! ok)
        return false;
    child = started;
    ended = false;
    code = -1;
    return true;
}

bool ChildProgram::isRunning()
{
    if (ended)
        return false;
    siginfo_t info {};
    // WNOWAIT leaves the child unreaped, its pid still its own, while its segments are removed.
    int asked = 0;
    do
        asked = ::waitid (P_PID, (id_t) child, &info, WEXITED | WNOHANG | WNOWAIT);
    while (asked != 0 && errno == EINTR);
    if (asked != 0)
    {
        ended = true; // not ours to wait for (it was reaped elsewhere)
        return false;
    }
    if (info.si_pid != child)
        return true;

    removeSegmentsLeftBy (child);
    int status = 0;
    ::waitpid (child, &status, 0);
    code = WIFEXITED (status) ? WEXITSTATUS (status) : WIFSIGNALED (status) ? 128 + WTERMSIG (status) : -1;
    ended = true;
    return false;
}

bool ChildProgram::waitForEnd (int milliseconds)
{
    for (int waited = 0; isRunning(); waited += 10)
    {
        if (waited >= milliseconds)
            return false;
        juce::Thread::sleep (10);
    }
    return true;
}

void ChildProgram::signal (int signalNumber)
{
    if (isRunning())
        ::kill (child, signalNumber);
}

bool ChildProgram::kill()
{
    signal (SIGKILL);
    // A killed program ends at once unless the kernel holds it in a system call.
    return waitForEnd (10000);
}
} // namespace uirig
