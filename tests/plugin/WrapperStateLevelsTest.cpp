#include <gtest/gtest.h>

#include "plugin/HostileChunks.h"
#include "plugin/OrvoProcessor.h"
#include "tools/hostcheck/Lv2Host.h"
#include "tools/hostcheck/Vst3Host.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace wrapper_state_levels_test
{

/*  Every parameter set through a plug-in wrapper's own parameter path (the
    VST3 component's parameter changes, the LV2 plug-in's patch:Set), saved
    through that wrapper's state, reopened in a fresh instance of the built
    bundle and held to what was set: every index of every choice and switch,
    and each continuous parameter at its lowest, its highest, its default
    and three levels between. All parameters are set at once, one
    combination a save: combination k puts a choice at its index k (modulo
    its count) and a continuous parameter at its level k (modulo the
    levels), so the largest choice's count of combinations covers them all.
    A wrapper that misread one index of one choice on every restore passed
    the state's own round trip (restore, save, restore the save, compare)
    and the tests of the instrument's reader alone.

    What was set is told by a processor of the test's own, given the same
    0..1 value; what the reopened instance holds is read from the state it
    saves, by the framework's XML parser, never by the instrument's reader. */

namespace
{
using hostcheck::HostPoint;
using hostcheck::HostQueue;

constexpr int blockSize = 64;
constexpr double sampleRate = 48000.0;
// The bare VST3 host takes 64 parameters a block.
constexpr size_t parametersPerBlock = 64;

std::uint32_t bits (float value)
{
    std::uint32_t b;
    std::memcpy (&b, &value, sizeof (b));
    return b;
}

juce::File bundleNamed (const juce::String& extension)
{
    const auto artefacts = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("OrvoPL7_artefacts");
    for (const auto& found : artefacts.findChildFiles (juce::File::findDirectories, true, juce::String (product::name) + extension))
        return found;
    return {};
}

/** How many values a parameter takes in this test: every one of a choice, a
    switch or a short whole-number range; the levels of any other. */
int countOf (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.size();
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return 2;
    if (auto* whole = dynamic_cast<const juce::AudioParameterInt*> (&parameter); whole != nullptr && whole->getRange().getLength() < 16)
        return whole->getRange().getLength() + 1;
    return 0;
}

constexpr float betweenLevels[] = { 0.25f, 0.5f, 0.75f };
constexpr int levelCount = 6;

/** The 0..1 value a parameter takes in combination k. */
float valueIn (const juce::RangedAudioParameter& parameter, int k)
{
    if (const auto count = countOf (parameter); count > 0)
        return parameter.convertTo0to1 (parameter.getNormalisableRange().start + (float) (k % count));
    switch (k % levelCount)
    {
        case 0: return 0.0f;
        case 1: return 1.0f;
        case 2: return parameter.getDefaultValue();
        default: return betweenLevels[k % levelCount - 3];
    }
}

/** What a parameter holds: its raw value and its 0..1 value, bit for bit. */
struct Held
{
    std::uint32_t raw = 0, host = 0;
    float rawValue = 0.0f;
};

/** How a wrapper is handed a parameter's value: VST3 its 0..1 value, LV2 its real value. */
enum class Wrapper
{
    vst3,
    lv2
};

std::string nameOf (Wrapper wrapper)
{
    return wrapper == Wrapper::vst3 ? "Vst3" : "Lv2";
}

/** One combination: what each parameter is sent, and what a processor given it holds. */
struct Combination
{
    std::vector<HostQueue> sent;
    std::map<juce::String, Held> expected;
};

Combination combination (OrvoProcessor& reference, Wrapper wrapper, int k)
{
    Combination made;
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            auto value = valueIn (*ranged, k);
            // LV2 hands over the real value, which the wrapper takes back to 0..1.
            const auto real = ranged->convertFrom0to1 (value);
            if (wrapper == Wrapper::lv2)
                value = ranged->convertTo0to1 (real);
            made.sent.push_back ({ ranged->paramID.toStdString(), { HostPoint { 0, wrapper == Wrapper::vst3 ? (double) value : (double) real } } });
            ranged->setValueNotifyingHost (value);
        }
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto raw = reference.parameters.getRawParameterValue (ranged->paramID)->load();
            made.expected[ranged->paramID] = { bits (raw), bits (ranged->getValue()), raw };
        }
    return made;
}

/** The document inside the instrument's state block: the magic number, the text's length, the text. */
std::unique_ptr<juce::XmlElement> documentOf (const void* data, size_t size)
{
    if (size < 9)
        return {};
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    const auto length = (size_t) bytes[4] | ((size_t) bytes[5] << 8) | ((size_t) bytes[6] << 16) | ((size_t) bytes[7] << 24);
    return juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) std::min (length, size - 8)));
}

/** Each parameter the reopened instance holds otherwise than was set, a line each. */
juce::String differences (const Combination& set, const juce::XmlElement* saved)
{
    if (saved == nullptr)
        return "the reopened instance saved no document";
    juce::StringArray lines;
    std::map<juce::String, const juce::XmlElement*> byId;
    for (auto* param : saved->getChildWithTagNameIterator ("PARAM"))
        byId[param->getStringAttribute ("id")] = param;
    for (const auto& [id, was] : set.expected)
    {
        const auto found = byId.find (id);
        if (found == byId.end())
        {
            lines.add (id + ": not saved");
            continue;
        }
        const auto raw = (float) found->second->getDoubleAttribute ("value");
        const auto host = (float) found->second->getDoubleAttribute ("host");
        if (bits (raw) != was.raw || bits (host) != was.host)
            lines.add (id + ": set " + juce::String (was.rawValue, 9) + ", reopened " + juce::String (raw, 9));
    }
    return lines.joinIntoString ("\n");
}

/** A plug-in in a bare host: set every parameter, save, and open a save in a fresh instance. */
class Instance
{
public:
    virtual ~Instance() = default;
    virtual void set (const std::vector<HostQueue>& queues) = 0;
    /** Saves this instance, reopens the save in a fresh one and gives the document that one saves. */
    virtual std::unique_ptr<juce::XmlElement> reopenedSave() = 0;
};

class Vst3Instance final : public Instance
{
public:
    explicit Vst3Instance (const std::string& path) : bundle (path), host (open()) {}

    void set (const std::vector<HostQueue>& queues) override
    {
        for (size_t first = 0; first < queues.size(); first += parametersPerBlock)
        {
            const std::vector<HostQueue> some (queues.begin() + (long) first,
                                               queues.begin() + (long) std::min (queues.size(), first + parametersPerBlock));
            host->process (blockSize, some, {}, left.data(), right.data());
        }
    }

    std::unique_ptr<juce::XmlElement> reopenedSave() override
    {
        const auto saved = host->getState();
        const auto reopened = open();
        if (! reopened->setState (saved.data(), saved.size(), hostcheck::Vst3Host::Stream::sized))
            return {};
        const auto again = reopened->getState();
        return documentOf (again.data(), again.size());
    }

private:
    std::unique_ptr<hostcheck::Vst3Host> open() const
    {
        auto made = std::make_unique<hostcheck::Vst3Host> (bundle);
        made->start (sampleRate, blockSize);
        return made;
    }

    std::string bundle;
    std::unique_ptr<hostcheck::Vst3Host> host;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

class Lv2Instance final : public Instance
{
public:
    explicit Lv2Instance (const std::string& path) : bundle (path), host (open()) {}

    void set (const std::vector<HostQueue>& queues) override
    {
        host->run (blockSize, queues, {}, left.data(), right.data());
    }

    std::unique_ptr<juce::XmlElement> reopenedSave() override
    {
        const auto saved = host->saveState();
        const auto reopened = open();
        if (saved.empty() || ! reopened->restoreSaved (saved))
            return {};
        for (const auto& property : reopened->saveState())
            if (juce::String (property.key).endsWith (":StateString"))
            {
                juce::MemoryBlock block;
                // An atom string: its bytes end with a null.
                const auto* chars = reinterpret_cast<const char*> (property.value.data());
                const auto text = juce::String::fromUTF8 (chars, (int) strnlen (chars, property.value.size()));
                if (! block.fromBase64Encoding (text))
                    return {};
                return documentOf (block.getData(), block.getSize());
            }
        return {};
    }

private:
    std::unique_ptr<hostcheck::Lv2Host> open() const
    {
        static const auto channels = []
        {
            OrvoProcessor probe;
            probe.enableAllBuses();
            return std::make_pair (probe.getTotalNumInputChannels(), probe.getTotalNumOutputChannels());
        }();
        return std::make_unique<hostcheck::Lv2Host> (bundle, JucePlugin_LV2URI, sampleRate, blockSize, channels.first, channels.second);
    }

    std::string bundle;
    std::unique_ptr<hostcheck::Lv2Host> host;
    std::vector<float> left = std::vector<float> (blockSize), right = std::vector<float> (blockSize);
};

class WrapperStateLevels : public ::testing::TestWithParam<Wrapper>
{
};
} // namespace

TEST_P (WrapperStateLevels, EveryChoiceIndexAndEveryLevelSetThroughTheWrapperReopensAsSet)
{
    const auto bundle = bundleNamed (GetParam() == Wrapper::vst3 ? ".vst3" : ".lv2");
    ASSERT_TRUE (bundle.isDirectory()) << "no built bundle beside the test program";
    std::unique_ptr<Instance> player;
    if (GetParam() == Wrapper::vst3)
        player = std::make_unique<Vst3Instance> (bundle.getFullPathName().toStdString());
    else
        player = std::make_unique<Lv2Instance> (bundle.getFullPathName().toStdString());

    OrvoProcessor reference;
    int combinations = levelCount;
    for (auto* p : reference.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            combinations = std::max (combinations, countOf (*ranged));

    for (int k = 0; k < combinations; ++k)
    {
        const auto set = combination (reference, GetParam(), k);
        ASSERT_GT (set.expected.size(), 200u);
        player->set (set.sent);
        const auto saved = player->reopenedSave();
        EXPECT_EQ (differences (set, saved.get()).toStdString(), "") << "combination " << k;
    }
}

INSTANTIATE_TEST_SUITE_P (Wrappers, WrapperStateLevels, ::testing::Values (Wrapper::vst3, Wrapper::lv2),
                          [] (const ::testing::TestParamInfo<Wrapper>& wrapper) { return nameOf (wrapper.param); });

} // namespace wrapper_state_levels_test
