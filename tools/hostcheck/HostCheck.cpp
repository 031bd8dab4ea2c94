// Loads a built plug-in bundle the way a JUCE-based host does and prints what
// the host sees: name, buses, MIDI input and parameter count. Exits non-zero
// when the bundle does not load.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <iostream>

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
    return 0;
}
