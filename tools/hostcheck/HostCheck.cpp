// Loads a built plug-in bundle the way a JUCE-based host does and prints what
// the host sees: name, buses, MIDI input and parameter count. Then it plays
// one note (A4) for a second and prints the output's peak and pitch. Then it
// plays five seconds the way a busy session does, on an audio thread of its
// own in real time: four parameters moved every block through the host's
// parameter API, and notes, controllers, pitch bend and pressure every block,
// while it records every heap call made on the audio thread; a call whose
// stack passes through the plug-in's own library is the plug-in's, and its
// stack is printed. Exits non-zero when the bundle does not load, the note is
// silent, not finite or louder than the limiter's ceiling, or the plug-in
// touches the heap while it plays.

#include "AllocationWatch.h"
#include "../../tests/support/BusyMidi.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <iostream>
#include <map>
#include <thread>
#include <vector>

namespace
{
/** Renders one second of A4 at 48 kHz and reports whether it sounded sanely. */
bool playOneNote (juce::AudioPluginInstance& instance)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    instance.setPlayConfigDetails (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(),
                                   sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> buffer (std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels()),
                                     blockSize);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    bool finite = true;
    std::vector<float> recorded;
    const int blocks = (int) sampleRate / blockSize;
    recorded.reserve ((size_t) (blocks * blockSize));
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        midi.clear();
        if (b == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 69, (juce::uint8) 100), 0);
        instance.processBlock (buffer, midi);
        const float* left = buffer.getReadPointer (0);
        for (int i = 0; i < blockSize; ++i)
        {
            finite = finite && std::isfinite (left[i]);
            peak = std::max (peak, std::abs (left[i]));
            recorded.push_back (left[i]);
        }
    }
    instance.releaseResources();

    // The strongest autocorrelation lag between 100 Hz and 2 kHz, in the
    // second half of the second, well after the burst.
    const int start = (int) recorded.size() / 2, window = 8192;
    int bestLag = 0;
    double best = 0.0;
    for (int lag = 24; lag <= 480; ++lag)
    {
        double sum = 0.0;
        for (int i = start; i < start + window; ++i)
            sum += (double) recorded[(size_t) i] * recorded[(size_t) (i + lag)];
        if (sum > best)
        {
            best = sum;
            bestLag = lag;
        }
    }
    const double pitch = bestLag > 0 ? sampleRate / bestLag : 0.0;
    std::cout << "A4 for one second: peak " << juce::Decibels::gainToDecibels (peak) << " dBFS, pitch about "
              << juce::String (pitch, 1) << " Hz" << (finite ? "" : ", NOT FINITE") << "\n";
    const float ceiling = juce::Decibels::decibelsToGain (-0.3f) + 1.0e-4f;
    return finite && peak > 1.0e-4f && peak <= ceiling && std::abs (pitch - 440.0) < 5.0;
}

/** Four automatable, continuous parameters of the plug-in's own, spread over its list. */
std::vector<juce::AudioProcessorParameter*> pickMovedParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> candidates;
    for (auto* parameter : instance.getParameters())
    {
        const auto name = parameter->getName (64);
        // The wrapper's stand-ins for MIDI controllers, its bypass and its
        // program switch are not the plug-in's parameters.
        if (parameter->isAutomatable() && ! parameter->isDiscrete() && ! parameter->isBoolean()
            && ! name.startsWith ("MIDI CC") && name != "Bypass" && name != "Program")
            candidates.push_back (parameter);
    }
    std::vector<juce::AudioProcessorParameter*> picked;
    for (int k = 0; k < 4 && ! candidates.empty(); ++k)
        picked.push_back (candidates[candidates.size() * (size_t) (2 * k + 1) / 8]);
    return picked;
}

/** Plays five seconds of moving parameters and busy MIDI; true when the plug-in never touched the heap. */
bool playBusySession (juce::AudioPluginInstance& instance)
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int firstBlocks = 8;
    const int blocks = (int) std::ceil (5.0 * sampleRate / blockSize);

    const auto moved = pickMovedParameters (instance);
    std::cout << "moved every block:";
    for (auto* parameter : moved)
        std::cout << " \"" << parameter->getName (64) << "\"";
    std::cout << "\n";

    auto modules = hostcheck::findLoadedModules (".vst3/");
    for (auto& module : hostcheck::findLoadedModules (".lv2/"))
        modules.push_back (module);
    if (modules.empty())
    {
        std::cerr << "the plug-in's library is not among the loaded modules\n";
        return false;
    }

    instance.setPlayConfigDetails (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels(),
                                   sampleRate, blockSize);
    instance.prepareToPlay (sampleRate, blockSize);
    hostcheck::prepareAllocationWatch();
    hostcheck::takeWatchedRecords();

    std::atomic<bool> finished { false };
    bool finite = true;
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (std::max (instance.getTotalNumInputChannels(),
                                                   instance.getTotalNumOutputChannels()), blockSize);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const auto blockTime = std::chrono::duration<double> (blockSize / sampleRate);
        const auto start = std::chrono::steady_clock::now();
        for (int b = 0; b < blocks; ++b)
        {
            buffer.clear();
            midi.clear();
            testsupport::fillBusyMidi (midi, b, blockSize);
            for (size_t k = 0; k < moved.size(); ++k)
                moved[k]->setValue (0.5f + 0.45f * std::sin ((float) b * 0.05f + (float) k));
            hostcheck::beginWatch (b);
            instance.processBlock (buffer, midi);
            hostcheck::endWatch();
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                for (int i = 0; i < blockSize; ++i)
                    finite = finite && std::isfinite (buffer.getSample (channel, i));
            std::this_thread::sleep_until (start + (b + 1) * blockTime);
        }
        finished = true;
    });
    // The message thread runs as in a real host: the hosting code and the
    // plug-in pass parameter changes through it.
    while (! finished)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    audio.join();
    instance.releaseResources();

    const auto records = hostcheck::takeWatchedRecords();
    // The dynamic loader sets up a library's thread-local storage on the
    // heap the first time a thread touches it: once per audio thread, not
    // the plug-in's doing.
    const auto loader = hostcheck::findLoadedModules ("ld-linux");
    int hostCalls = 0, threadStorage = 0, firstBlocksCalls = 0, allocations = 0, releases = 0;
    std::map<std::vector<void*>, int> stacks;
    for (const auto& record : records)
    {
        if (! hostcheck::inAnyModule (record, modules))
        {
            ++hostCalls;
            continue;
        }
        if (hostcheck::inAnyModule (record, loader))
        {
            ++threadStorage;
            continue;
        }
        if (record.block < firstBlocks)
            ++firstBlocksCalls;
        else
            (record.call == hostcheck::HeapCall::allocation ? allocations : releases)++;
        ++stacks[std::vector<void*> (record.frames, record.frames + record.frameCount)];
    }

    std::cout << "busy session, " << blocks << " blocks of " << blockSize << " at " << sampleRate / 1000.0
              << " kHz: the plug-in made " << firstBlocksCalls << " heap calls in the first " << firstBlocks
              << " blocks, then " << allocations << " allocations and " << releases << " frees in "
              << blocks - firstBlocks << " blocks (the loader " << threadStorage
              << " for thread storage, the hosting code " << hostCalls << ")"
              << (finite ? "" : "; output NOT FINITE") << (hostcheck::watchOverflowed() ? "; records overflowed" : "")
              << "\n";

    std::vector<std::pair<int, std::vector<void*>>> byCount;
    for (const auto& [frames, count] : stacks)
        byCount.emplace_back (count, frames);
    std::sort (byCount.begin(), byCount.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    constexpr size_t shownStacks = 8;
    for (size_t i = 0; i < std::min (shownStacks, byCount.size()); ++i)
    {
        hostcheck::HeapRecord record;
        record.frameCount = (int) byCount[i].second.size();
        std::copy (byCount[i].second.begin(), byCount[i].second.end(), record.frames);
        std::cout << "  " << byCount[i].first << " heap calls from:\n";
        for (const auto& line : hostcheck::describeStack (record))
            std::cout << "    " << line << "\n";
    }
    if (byCount.size() > shownStacks)
        std::cout << "  and " << byCount.size() - shownStacks << " more call stacks\n";
    return finite && stacks.empty() && ! hostcheck::watchOverflowed();
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: orvo_hostcheck VST3|LV2 <bundle path or URI>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();

    const juce::String formatName (argv[1]);
    const juce::String identifier (argv[2]);
    juce::AudioPluginFormat* format = nullptr;
    for (auto* f : formats.getFormats())
        if (f->getName() == formatName)
            format = f;
    if (format == nullptr)
    {
        std::cerr << "no such format: " << formatName << "\n";
        return 2;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, identifier);
    if (found.isEmpty())
    {
        std::cerr << "no plug-in found in " << identifier << "\n";
        return 1;
    }

    juce::String error;
    auto instance = formats.createPluginInstance (*found[0], 48000.0, 512, error);
    if (instance == nullptr)
    {
        std::cerr << "could not instantiate: " << error << "\n";
        return 1;
    }

    std::cout << "name: " << instance->getName() << "\n"
              << "accepts MIDI: " << (instance->acceptsMidi() ? "yes" : "no") << "\n"
              << "parameters: " << instance->getParameters().size() << "\n";
    for (bool isInput : { true, false })
        for (int i = 0; i < instance->getBusCount (isInput); ++i)
        {
            const auto* bus = instance->getBus (isInput, i);
            std::cout << (isInput ? "input bus: " : "output bus: ") << bus->getName()
                      << " (" << bus->getDefaultLayout().getDescription() << ")\n";
        }
    const bool noteSounds = playOneNote (*instance);
    const bool busySessionClean = playBusySession (*instance);
    return noteSounds && busySessionClean ? 0 : 1;
}
