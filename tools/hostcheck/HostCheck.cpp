// Loads a built plug-in bundle the way a JUCE-based host does and prints what
// the host sees: name, buses, MIDI input and parameter count. Then it plays
// one note (A4) for a second and prints the output's peak and pitch. Exits
// non-zero when the bundle does not load, or the note is silent, not finite
// or louder than the limiter's ceiling.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <cmath>
#include <vector>
#include <iostream>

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
    return playOneNote (*instance) ? 0 : 1;
}
