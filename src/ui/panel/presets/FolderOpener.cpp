/*
 * Opens a folder in the desktop's browser and reports the outcome through a callback. On Linux and
 * BSD it starts an xdg-open child process and hands it to a self-deleting OpenerWatch timer.
 * Elsewhere it uses the framework's reveal and reports success at once.
 */
#include "ui/panel/presets/FolderOpener.h"

namespace ui
{
namespace
{
/** Watches one opener process until it exits, then reports and deletes
    itself; the message thread is never held up by a slow opener. */
class OpenerWatch : private juce::Timer
{
public:
    OpenerWatch (std::unique_ptr<juce::ChildProcess> p, std::function<void (bool)> f)
        : process (std::move (p)), finished (std::move (f))
    {
        startTimer (100);
    }

private:
    void timerCallback() override
    {
        const bool running = process->isRunning();
        // 300 ticks of 100 ms is 30 s; an opener still running then counts as opened.
        if (running && ++ticks < 300)
            return;
        stopTimer();
        const bool opened = running || process->getExitCode() == 0;
        // Moved out first, because delete this destroys the member before the report runs.
        auto report = std::move (finished);
        delete this;
        if (report)
            report (opened);
    }

    std::unique_ptr<juce::ChildProcess> process;
    std::function<void (bool)> finished;
    int ticks = 0;
};
} // namespace

void openFolderOnDesktop (const juce::File& folder, std::function<void (bool opened)> finished)
{
    if (! folder.isDirectory())
    {
        if (finished)
            finished (false);
        return;
    }
   #if JUCE_LINUX || JUCE_BSD
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (juce::StringArray { "xdg-open", folder.getFullPathName() }, 0))
    {
        if (finished)
            finished (false);
        return;
    }
    new OpenerWatch (std::move (process), std::move (finished));
   #else
    folder.revealToUser();
    if (finished)
        finished (true);
   #endif
}
} // namespace ui
