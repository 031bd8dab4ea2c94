// A processor that makes silence and an editor that draws one plain fill, at
// the size of the instrument's standalone editor (the panel and its two
// cheeks, with the on-screen keyboard): what is left when the standalone
// wrapper holds an editor that costs nothing of its own. The processor is the
// tests' bare one, which needs nothing but the framework.
#include <juce_audio_utils/juce_audio_utils.h>

#include "../../../tests/support/BareProcessor.h"

namespace
{
class FloorEditor : public juce::AudioProcessorEditor
{
public:
    explicit FloorEditor (juce::AudioProcessor& p) : juce::AudioProcessorEditor (p)
    {
        setOpaque (true);
        setSize (1280 + 2 * 44, 1020);
    }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF1B1B1B)); }
};

class FloorProcessor : public testsupport::BareProcessor
{
public:
    FloorProcessor()
        : testsupport::BareProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Orvo Floor"; }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    juce::AudioProcessorEditor* createEditor() override { return new FloorEditor (*this); }
    bool hasEditor() const override { return true; }
    bool acceptsMidi() const override { return true; }
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new FloorProcessor(); }
