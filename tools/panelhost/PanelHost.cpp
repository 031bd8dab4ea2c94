// A host in miniature for looking at the editor and for weighing what it
// costs. It owns the processor as a plug-in host does (not as the standalone
// wrapper: so the editor takes its hosted size, without the on-screen
// keyboard), shows the editor alone in a window named "Orvo PL-7 hosted",
// and renders audio blocks in real time on a thread of its own, as a host's
// audio thread would, with no audio device.
//
//   orvo_panelhost [--perform] [--tab N] [--notes N] [--seconds S] [--standalone-size]
//
//   --perform          open on Perform (the view is the processor's, as a
//                      restored project would have it)
//   --tab N            open on lower tab N (0 MATRIX .. 4 EFFECTS)
//   --notes N          play N notes (from E2 up, a semitone apart), struck again every half second
//   --seconds S        after S seconds print the CPU time the message thread
//                      (the editor's painting and timers), the audio thread and
//                      the whole process took in the last S - 5 seconds, as a
//                      share of one core, and quit; the first 5 s are left out
//                      (the window opening, the first paints)
//   --standalone-size  build the processor as the standalone wrapper does
//                      (the editor with its on-screen keyboard)
//
// Without --seconds it runs until the window is closed or the process killed.

#include "plugin/OrvoProcessor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

namespace
{
/** CPU seconds (user + system) of one thread of this process, or of the whole
    process for tid 0, as /proc counts them. */
double cpuSeconds (long tid)
{
    const std::string path = tid == 0 ? "/proc/self/stat" : "/proc/self/task/" + std::to_string (tid) + "/stat";
    std::ifstream in (path);
    std::string line;
    std::getline (in, line);
    // The name in parentheses may hold spaces: count fields after its closing one.
    const auto close = line.rfind (')');
    if (close == std::string::npos)
        return 0.0;
    std::istringstream fields (line.substr (close + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
    {
        if (i == 14)
            user = std::stoull (field);
        if (i == 15)
            system = std::stoull (field);
    }
    return (double) (user + system) / (double) sysconf (_SC_CLK_TCK);
}

long currentThreadId() { return (long) syscall (SYS_gettid); }

/** The clocks running in a component tree, as "<count> x <period> ms" by
    period (those of components that are timers publicly; the panel's own
    clock rides the display's refresh, no timer). */
juce::String runningClocks (juce::Component& root)
{
    std::map<int, int> byPeriod;
    std::function<void (juce::Component&)> visit = [&] (juce::Component& c) {
        if (auto* t = dynamic_cast<juce::Timer*> (&c); t != nullptr && t->isTimerRunning())
            ++byPeriod[t->getTimerInterval()];
        for (auto* child : c.getChildren())
            visit (*child);
    };
    visit (root);
    juce::StringArray parts;
    for (auto [period, count] : byPeriod)
        parts.add (juce::String (count) + " x " + juce::String (period) + " ms");
    return parts.isEmpty() ? juce::String ("none") : parts.joinIntoString (", ");
}

/** The id of this process's thread with the given name, 0 if there is none. */
long threadNamed (const juce::String& name)
{
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
        if (task.getChildFile ("comm").loadFileAsString().trim() == name)
            return task.getFileName().getLargeIntValue();
    return 0;
}

struct Options
{
    bool perform = false, standaloneSize = false;
    int tab = -1, notes = 0;
    double seconds = 0.0;
};

/** Renders 256-sample blocks at 48 kHz, each at its time, holding the notes. */
class AudioThread
{
public:
    AudioThread (OrvoProcessor& p, int heldNotes) : processor (p), notes (heldNotes)
    {
        // The buses stay as the processor made them (input and side-chain too), as a host leaves them.
        processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
        processor.prepareToPlay (sampleRate, blockSize);
        thread = std::thread ([this] { run(); });
    }
    ~AudioThread()
    {
        running = false;
        thread.join();
        processor.releaseResources();
    }

    std::atomic<long> tid { 0 };

private:
    void run()
    {
        tid = currentThreadId();
        juce::AudioBuffer<float> buffer (juce::jmax (2, processor.getTotalNumInputChannels(),
                                                     processor.getTotalNumOutputChannels()),
                                         blockSize);
        juce::MidiBuffer midi;
        const auto period = std::chrono::microseconds ((long long) (1.0e6 * blockSize / sampleRate));
        auto next = std::chrono::steady_clock::now();
        // Struck again every half second, so that all of them keep sounding.
        const int blocksPerStrike = (int) (0.5 * sampleRate / blockSize);
        for (int block = 0; running; ++block)
        {
            buffer.clear();
            midi.clear();
            if (block % blocksPerStrike == 0)
                for (int n = 0; n < notes; ++n)
                {
                    if (block > 0)
                        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + n), 0);
                    midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n, (juce::uint8) 100), 1);
                }
            processor.processBlock (buffer, midi);
            next += period;
            std::this_thread::sleep_until (next);
        }
    }

    static constexpr double sampleRate = 48000.0;
    static constexpr int blockSize = 256;
    OrvoProcessor& processor;
    const int notes;
    std::atomic<bool> running { true };
    std::thread thread;
};

class HostWindow : public juce::DocumentWindow
{
public:
    HostWindow (juce::AudioProcessorEditor* editor)
        : juce::DocumentWindow ("Orvo PL-7 hosted", juce::Colours::black, 0)
    {
        // No title bar of our own: the window is the editor, as a host's plug-in window is.
        setUsingNativeTitleBar (true);
        setContentOwned (editor, true);
        setResizable (false, false);
        setTopLeftPosition (0, 0);
        setVisible (true);
    }
    ~HostWindow() override
    {
        // A host tells the processor before it deletes the editor.
        if (auto* editor = dynamic_cast<juce::AudioProcessorEditor*> (getContentComponent()))
            editor->processor.editorBeingDeleted (editor);
        clearContentComponent();
    }
    void closeButtonPressed() override { juce::JUCEApplication::quit(); }
};

class PanelHost : public juce::JUCEApplication, private juce::Timer
{
public:
    const juce::String getApplicationName() override { return "Orvo PL-7 hosted"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        const auto args = juce::StringArray::fromTokens (commandLine, true);
        for (int i = 0; i < args.size(); ++i)
        {
            const auto next = [&] { return i + 1 < args.size() ? args[++i] : juce::String(); };
            if (args[i] == "--perform")
                options.perform = true;
            else if (args[i] == "--standalone-size")
                options.standaloneSize = true;
            else if (args[i] == "--tab")
                options.tab = next().getIntValue();
            else if (args[i] == "--notes")
                options.notes = juce::jlimit (0, 88, next().getIntValue());
            else if (args[i] == "--seconds")
                options.seconds = next().getDoubleValue();
            else
                std::cerr << "orvo_panelhost: unknown argument " << args[i] << " skipped\n";
        }

        if (options.standaloneSize)
            juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Standalone);
        processor = std::make_unique<OrvoProcessor>();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
        processor->view.perform = options.perform;
        if (options.tab >= 0)
            processor->view.lowerTab = options.tab;

        audio = std::make_unique<AudioThread> (*processor, options.notes);
        window = std::make_unique<HostWindow> (processor->createEditorIfNeeded());

        messageThread = currentThreadId();
        if (options.seconds > 0.0)
            startTimer (juce::jmax (1, (int) (1000.0 * juce::jmin (5.0, options.seconds / 2))));
    }

    void shutdown() override
    {
        window = nullptr;
        audio = nullptr;
        processor = nullptr;
    }

private:
    // First call: the window has settled, start counting; second: report and quit.
    void timerCallback() override
    {
        const double now = juce::Time::getMillisecondCounterHiRes() / 1000.0;
        const long timerThread = threadNamed ("JUCE Timer");
        const double message = cpuSeconds (messageThread), audioCpu = cpuSeconds (audio->tid), whole = cpuSeconds (0),
                     timers = timerThread != 0 ? cpuSeconds (timerThread) : 0.0;
        if (! counting)
        {
            counting = true;
            start = { now, message, audioCpu, whole, timers };
            startTimer ((int) (1000.0 * (options.seconds - juce::jmin (5.0, options.seconds / 2))));
            return;
        }
        stopTimer();
        const double wall = now - start.wall;
        auto share = [wall] (double cpu) { return 100.0 * cpu / wall; };
        std::printf ("over %.1f s, %d notes played, %d voices sounding, %s: message thread %.2f %%, "
                     "framework timer thread %.2f %%, audio thread %.2f %%, whole process %.2f %% of one core\n",
                     wall, options.notes, processor->published.activeVoiceCount.load(),
                     processor->view.perform ? "Perform" : "lower tab shown", share (message - start.message),
                     share (timers - start.timers), share (audioCpu - start.audio), share (whole - start.whole));
        if (auto* content = window->getContentComponent())
            std::printf ("clocks running in the editor's components: %s\n", runningClocks (*content).toRawUTF8());
        std::fflush (stdout);
        quit();
    }

    struct Sample
    {
        double wall = 0, message = 0, audio = 0, whole = 0, timers = 0;
    };

    Options options;
    std::unique_ptr<OrvoProcessor> processor;
    std::unique_ptr<AudioThread> audio;
    std::unique_ptr<HostWindow> window;
    long messageThread = 0;
    bool counting = false;
    Sample start;
};
} // namespace

// The plug-in's shared code is built for a plug-in, where the framework's
// application macro refuses to compile: start the application by hand.
int main (int argc, char* argv[])
{
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return new PanelHost(); };
    return juce::JUCEApplicationBase::main (argc, (const char**) argv);
}
