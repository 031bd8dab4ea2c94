// A processor that makes silence and an editor that draws one plain fill, at
// the size of the instrument's standalone editor (the panel and its two
// cheeks, with the on-screen keyboard): what is left when the standalone
// wrapper holds an editor that costs nothing of its own.
#include <juce_audio_utils/juce_audio_utils.h>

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

class FloorProcessor : public juce::AudioProcessor
{
public:
    FloorProcessor()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
    }

    const juce::String getName() const override { return "Orvo Floor"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { buffer.clear(); }
    juce::AudioProcessorEditor* createEditor() override { return new FloorEditor (*this); }
    bool hasEditor() const override { return true; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new FloorProcessor(); }
