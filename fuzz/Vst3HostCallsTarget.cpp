#include "fuzz/Targets.h"

#include "fuzz/HostCallScript.h"
#include "fuzz/Vst3HostBlock.h"
#include "fuzz/Vst3HostObjects.h"
#include "fuzz/Vst3Plugin.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <iterator>
#include <memory>
#include <string>

/*  A host's calls, as many and in any order, on the built VST3 bundle: an
    input is a script (fuzz/HostCallScript.h) of set-ups at any rate and
    block, activations, blocks with notes, controllers, parameter points and
    buffers of any shape, controller calls with any id and text, messages,
    channel contexts, states and bus arrangements, run on a fresh component
    and edit controller made and connected as a host makes them. The bundle
    is loaded once a process; the instances are not kept, so an input plays
    the same way whatever ran before it.

    What an input must not break, beyond crashing, hanging or leaking:
    - no C++ exception leaves a call into the plug-in;
    - a parameter reads back from the controller within 0..1, and a text
      the controller takes becomes a value within 0..1;
    - the controller assigns a MIDI controller only to a parameter it lists;
    - a block the plug-in accepts leaves a finite sample in every channel of
      every output bus the host activated and handed over (the host fills
      them with NaN first, so a channel left unwritten is seen);
    - and, at the end, a host that sets the plug-in up again as it should
      (stereo buses, 48 kHz, blocks of 512, activated) hears a finite note;
      put back to a fresh instance's state, the note sounds, and stays
      within the output ceiling. After arbitrary parameters no level can be
      promised (the level may be at its floor, the limiter off), only a
      finite one; from a fresh instance's state the instrument plays its
      default sound through its soft clip, so silence or a peak above the
      ceiling there is the set-up's fault, left by the calls before it. */

namespace qv::fuzz
{
namespace vst3_host_calls_target
{
namespace
{
using namespace Steinberg;
using namespace hostcalls;
namespace ho = hostobjects;
using vst3block::Blocks;
using vst3plugin::Instance;
using vst3plugin::Library;

constexpr const char* name = "vst3_host_calls";

// The script's tables name the SDK's values by number (its header sees no SDK).
static_assert (mediaTypes[0] == Vst::kAudio && mediaTypes[1] == Vst::kEvent && directions[0] == Vst::kInput
               && directions[1] == Vst::kOutput && sampleSizes[0] == Vst::kSample32 && sampleSizes[1] == Vst::kSample64
               && processModes[0] == Vst::kRealtime && processModes[2] == Vst::kOffline && arrangements[0] == Vst::SpeakerArr::kStereo
               && arrangements[2] == Vst::SpeakerArr::kMono);

constexpr int goodBlock = 512;
constexpr double goodRate = 48000.0;
/** The soft clip's ceiling, -0.3 dBFS, which the default sound never passes. */
constexpr float ceiling = 0.96605f;
/** Quieter than this, over the closing blocks, a note of the default sound is taken for silence. */
constexpr float audible = 0.01f;
constexpr int closingBlocks = 8;

juce::String textOf (const std::u16string& text)
{
    juce::String shown;
    for (const auto unit : text.substr (0, 16))
        shown << (unit >= 0x20 && unit < 0x7f ? juce::String::charToString ((juce::juce_wchar) unit)
                                             : "\\u" + juce::String::toHexString ((int) unit).paddedLeft ('0', 4));
    return shown + (text.size() > 16 ? "..." : "");
}

/** Runs one script on one instance, keeping what a host knows of it. */
class Host
{
public:
    Host (Library& l, Instance& i, Blocks& b, const std::uint8_t* data, std::size_t size)
        : lib (l), plugin (i), blocks (b), in (data, size)
    {
    }

    void run()
    {
        while (! in.atEnd())
        {
            const auto call = (Call) (in.byte() % (std::uint8_t) Call::count);
            try
            {
                step (call);
            }
            // Only the standard's exceptions: a broken promise of ours passes through to the fuzzer's entry.
            catch (const std::exception& e)
            {
                broken (name, juce::String ("an exception left a call into the plug-in: ") + nameOf (call) + ", " + e.what());
            }
        }
        try
        {
            closingNote();
        }
        catch (const std::exception& e)
        {
            broken (name, juce::String ("an exception left a call into the plug-in: the closing set-up, ") + e.what());
        }
    }

private:
    static const char* nameOf (Call call)
    {
        static constexpr const char* names[] = { "setupProcessing", "setActive", "setProcessing", "process", "setParamNormalized",
                                                 "getParamNormalized", "getParamStringByValue", "getParamValueByString",
                                                 "getMidiControllerAssignment", "notify", "setChannelContextInfos", "setState",
                                                 "getState", "the controller's state", "setBusArrangements", "activateBus", "a question",
                                                 "connect or disconnect" };
        static_assert (std::size (names) == (size_t) Call::count);
        return names[(size_t) call];
    }

    void step (Call call)
    {
        switch (call)
        {
            case Call::setupProcessing: return setupProcessing();
            case Call::setActive: plugin.component->setActive (in.byte() & 1); return;
            case Call::setProcessing: plugin.processor->setProcessing (in.byte() & 1); return;
            case Call::process: return process();
            case Call::setParameter:
            {
                const auto id = parameterId();
                plugin.controller->setParamNormalized (id, in.pick (normalised));
                moved = true;
                return;
            }
            case Call::getParameter: return readBack (parameterId(), "getParamNormalized");
            case Call::valueToText:
            {
                Vst::String128 text {};
                const auto id = parameterId();
                plugin.controller->getParamStringByValue (id, in.pick (normalised), text);
                return;
            }
            case Call::textToValue: return textToValue();
            case Call::midiAssignment: return midiAssignment();
            case Call::notify: return notify();
            case Call::channelContext: return channelContext();
            case Call::setState:
            {
                auto stream = streamOfInput();
                plugin.component->setState (stream.get());
                moved = true;
                return;
            }
            case Call::getState:
            {
                ho::Stream saved (nullptr, 0, false, 0);
                plugin.component->getState (&saved);
                return;
            }
            case Call::controllerState: return controllerState();
            case Call::busArrangements: return busArrangements();
            case Call::activateBus: return activateBus();
            case Call::query: return question();
            case Call::connection: return connection();
            case Call::count: break;
        }
    }

    void setupProcessing()
    {
        Vst::ProcessSetup setup {};
        setup.sampleRate = in.pick (sampleRates);
        setup.maxSamplesPerBlock = in.pick (blockLengths);
        setup.processMode = in.choose (processModes);
        setup.symbolicSampleSize = in.choose (sampleSizes);
        if (plugin.processor->setupProcessing (setup) == kResultOk)
            declared = setup.maxSamplesPerBlock;
    }

    Vst::ParamID parameterId()
    {
        switch ((IdKind) (in.byte() % (std::uint8_t) IdKind::count))
        {
            case IdKind::own: return lib.own[in.raw<std::uint16_t>() % lib.own.size()];
            case IdKind::controller: return lib.controllers[in.raw<std::uint16_t>() % lib.controllers.size()];
            case IdKind::edge: return lib.edges[in.byte() % lib.edges.size()];
            case IdKind::raw:
            case IdKind::count: break;
        }
        return in.raw<std::uint32_t>();
    }

    void readBack (Vst::ParamID id, const char* call)
    {
        const auto value = plugin.controller->getParamNormalized (id);
        if (! (value >= 0.0 && value <= 1.0))
            broken (name, juce::String ("a parameter reads back outside 0..1: ") + call + " of " + juce::String (id) + " is "
                              + juce::String (value),
                    juce::String (id));
    }

    void textToValue()
    {
        const auto id = parameterId();
        const auto typed = in.text();
        Vst::ParamValue value = 0.25;
        // The controller takes an end: a text without one would be the host's fault.
        std::u16string ended = typed;
        if (plugin.controller->getParamValueByString (id, reinterpret_cast<Vst::TChar*> (ended.data()), value) == kResultOk
            && ! (value >= 0.0 && value <= 1.0))
            broken (name, "a text becomes a value outside 0..1: \"" + textOf (typed) + "\" for " + juce::String (id) + " is "
                              + juce::String (value),
                    juce::String (id));
    }

    void midiAssignment()
    {
        if (plugin.midiMapping == nullptr)
            return;
        const auto bus = in.pick (indices);
        const auto channel = in.pick (channels);
        const auto number = in.pick (controllerNumbers);
        Vst::ParamID id = 0xdeadbeef;
        if (plugin.midiMapping->getMidiControllerAssignment (bus, channel, number, id) == kResultOk
            && ! std::binary_search (lib.listed.begin(), lib.listed.end(), id))
            broken (name, "a MIDI controller is assigned to a parameter the controller does not list: bus "
                              + juce::String (bus) + ", channel " + juce::String (channel) + ", controller " + juce::String (number)
                              + " to " + juce::String (id));
    }

    void notify()
    {
        const bool toController = (in.byte() & 1) != 0;
        auto* point = toController ? plugin.controllerPoint : plugin.componentPoint;
        ho::Message message;
        switch ((MessageKind) (in.byte() % (std::uint8_t) MessageKind::count))
        {
            case MessageKind::none: point->notify (nullptr); return;
            case MessageKind::noAttributes:
                message.id = "JuceVST3EditController";
                message.withAttributes = false;
                break;
            case MessageKind::controllerValue:
                message.id = "JuceVST3EditController";
                message.attributes.hasInteger = true;
                message.attributes.integerId = message.id;
                message.attributes.integer = in.pick (messageIntegers);
                break;
            case MessageKind::text:
                message.id = "TextMessage";
                message.attributes.hasText = true;
                message.attributes.textId = "Text";
                message.attributes.terminated = (in.byte() & 1) != 0;
                message.attributes.text = in.text();
                break;
            case MessageKind::anyId:
            case MessageKind::count:
            {
                for (int n = in.byte() % 64; n > 0; --n)
                    message.id.push_back ((char) std::max<std::uint8_t> (1, in.byte()));
                message.attributes.hasInteger = true;
                message.attributes.integerId = "JuceVST3EditController";
                message.attributes.integer = in.pick (messageIntegers);
                break;
            }
        }
        point->notify (&message);
    }

    void channelContext()
    {
        if (plugin.infoListener == nullptr)
            return;
        const auto shape = in.byte();
        if ((shape & 1) != 0)
        {
            plugin.infoListener->setChannelContextInfos (nullptr);
            return;
        }
        ho::Attributes list;
        list.hasText = (shape & 2) != 0;
        list.textId = Vst::ChannelContext::kChannelNameKey;
        list.terminated = (shape & 4) == 0;
        list.text = in.text();
        list.hasInteger = (shape & 8) != 0;
        list.integerId = Vst::ChannelContext::kChannelColorKey;
        list.integer = in.pick (messageIntegers);
        plugin.infoListener->setChannelContextInfos (&list);
    }

    std::unique_ptr<ho::Stream> streamOfInput()
    {
        const auto shape = (Stream) (in.byte() % (std::uint8_t) Stream::count);
        const auto piece = in.pick (pieceBytes);
        std::size_t got = 0;
        const auto* bytes = in.take (in.raw<std::uint16_t>(), got);
        return std::make_unique<ho::Stream> (bytes, got, shape != Stream::unsized, shape == Stream::sizedInPieces ? piece : 0x7fffffff);
    }

    void controllerState()
    {
        const auto which = (ControllerCall) (in.byte() % (std::uint8_t) ControllerCall::count);
        if (which == ControllerCall::getState)
        {
            ho::Stream saved (nullptr, 0, false, 0);
            plugin.controller->getState (&saved);
            return;
        }
        auto stream = streamOfInput();
        if (which == ControllerCall::setComponentState)
            plugin.controller->setComponentState (stream.get());
        else
            plugin.controller->setState (stream.get());
        moved = true;
    }

    void busArrangements()
    {
        const auto ins = in.choose (arrangementCounts);
        Vst::SpeakerArrangement inputs[Blocks::busesAtMost] {}, outputs[Blocks::busesAtMost] {};
        for (int i = 0; i < ins; ++i)
            inputs[i] = in.pick (arrangements);
        const auto outs = in.choose (arrangementCounts);
        for (int i = 0; i < outs; ++i)
            outputs[i] = in.pick (arrangements);
        plugin.processor->setBusArrangements (ins > 0 ? inputs : nullptr, ins, outs > 0 ? outputs : nullptr, outs);
    }

    void activateBus()
    {
        const auto type = in.choose (mediaTypes);
        const auto direction = in.choose (directions);
        const auto index = in.pick (indices);
        const bool on = (in.byte() & 1) != 0;
        if (plugin.component->activateBus (type, direction, index, on) == kResultOk && type == Vst::kAudio && direction == Vst::kOutput
            && index >= 0 && index < Blocks::busesAtMost)
            outputActive[index] = on;
    }

    void question()
    {
        switch ((Question) (in.byte() % (std::uint8_t) Question::count))
        {
            case Question::busCount:
            {
                const auto type = in.choose (mediaTypes);
                plugin.component->getBusCount (type, in.choose (directions));
                return;
            }
            case Question::busInfo:
            {
                Vst::BusInfo info {};
                const auto type = in.choose (mediaTypes);
                const auto direction = in.choose (directions);
                plugin.component->getBusInfo (type, direction, in.pick (indices), info);
                return;
            }
            case Question::busArrangement:
            {
                Vst::SpeakerArrangement arrangement = 0;
                const auto direction = in.choose (directions);
                plugin.processor->getBusArrangement (direction, in.pick (indices), arrangement);
                return;
            }
            case Question::latency: plugin.processor->getLatencySamples(); return;
            case Question::tail: plugin.processor->getTailSamples(); return;
            case Question::sampleSize: plugin.processor->canProcessSampleSize (in.pick (indices)); return;
            case Question::parameterInfo:
            {
                Vst::ParameterInfo info {};
                plugin.controller->getParameterInfo (in.pick (indices), info);
                return;
            }
            case Question::unitInfo:
            {
                if (plugin.unitInfo == nullptr)
                    return;
                Vst::UnitInfo info {};
                plugin.unitInfo->getUnitCount();
                plugin.unitInfo->getUnitInfo (in.pick (indices), info);
                return;
            }
            case Question::programList:
            {
                if (plugin.unitInfo == nullptr)
                    return;
                Vst::ProgramListInfo info {};
                plugin.unitInfo->getProgramListCount();
                plugin.unitInfo->getProgramListInfo (in.pick (indices), info);
                return;
            }
            case Question::programName:
            {
                if (plugin.unitInfo == nullptr)
                    return;
                Vst::String128 text {};
                const auto list = in.pick (indices);
                plugin.unitInfo->getProgramName (list, in.pick (indices), text);
                return;
            }
            case Question::plainValue:
            {
                const auto id = parameterId();
                plugin.controller->normalizedParamToPlain (id, in.pick (normalised));
                return;
            }
            case Question::normalisedValue:
            {
                const auto id = parameterId();
                plugin.controller->plainParamToNormalized (id, in.pick (normalised));
                return;
            }
            case Question::routing:
            {
                Vst::RoutingInfo from {}, to {};
                from.mediaType = in.choose (mediaTypes);
                from.busIndex = in.pick (indices);
                from.channel = in.pick (indices);
                plugin.component->getRoutingInfo (from, to);
                return;
            }
            case Question::ioMode: plugin.component->setIoMode (in.pick (indices)); return;
            case Question::count: return;
        }
    }

    void connection()
    {
        reconnect = true;
        switch ((Connection) (in.byte() % (std::uint8_t) Connection::count))
        {
            case Connection::componentLetsGo: plugin.componentPoint->disconnect (plugin.controllerPoint); return;
            case Connection::controllerLetsGo: plugin.controllerPoint->disconnect (plugin.componentPoint); return;
            case Connection::connectAgain:
                plugin.componentPoint->connect (plugin.controllerPoint);
                plugin.controllerPoint->connect (plugin.componentPoint);
                return;
            case Connection::connectToNothing:
                plugin.componentPoint->connect (nullptr);
                plugin.controllerPoint->connect (nullptr);
                return;
            case Connection::count: return;
        }
    }

    void process()
    {
        auto& data = blocks.read (in, declared, [this] { return parameterId(); });
        moved = moved || blocks.movesSound();
        if (plugin.processor->process (data) != kResultOk)
            return;
        const auto left = blocks.unwritten (data, plugin.component->getBusCount (Vst::kAudio, Vst::kOutput), outputActive);
        if (left.isNotEmpty())
            broken (name, "a block the plug-in accepted left an output sample not finite: " + left);
    }

    //==============================================================================
    void require (bool done, const char* what)
    {
        if (! done)
            broken (name, juce::String ("a good set-up after the calls was refused: ") + what);
    }

    /** The loudest sample of a note played from the first of a few blocks; infinity when one is not finite. */
    float closingPeak()
    {
        float peak = 0.0f;
        for (int block = 0; block < closingBlocks; ++block)
        {
            require (plugin.processor->process (blocks.plain (goodBlock, block == 0)) == kResultOk, "process");
            peak = std::max (peak, blocks.peak (goodBlock));
        }
        return peak;
    }

    void setUpAgain()
    {
        plugin.processor->setProcessing (false);
        plugin.component->setActive (false);
        Vst::SpeakerArrangement inputs[] = { Vst::SpeakerArr::kStereo, Vst::SpeakerArr::kStereo }, outputs[] = { Vst::SpeakerArr::kStereo };
        require (plugin.processor->setBusArrangements (inputs, 2, outputs, 1) == kResultOk, "setBusArrangements of stereo buses");
        for (int32 b = 0; b < 2; ++b)
            require (plugin.component->activateBus (Vst::kAudio, Vst::kInput, b, true) == kResultOk, "activateBus of an input");
        require (plugin.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true) == kResultOk, "activateBus of the output");
        require (plugin.component->activateBus (Vst::kEvent, Vst::kInput, 0, true) == kResultOk, "activateBus of the notes");
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, goodBlock, goodRate };
        require (plugin.processor->setupProcessing (setup) == kResultOk, "setupProcessing at 48 kHz, blocks of 512");
        require (plugin.component->setActive (true) == kResultOk, "setActive");
        require (plugin.processor->setProcessing (true) == kResultOk, "setProcessing");
    }

    void closingNote()
    {
        if (reconnect)
        {
            plugin.componentPoint->disconnect (plugin.controllerPoint);
            plugin.controllerPoint->disconnect (plugin.componentPoint);
            plugin.componentPoint->connect (plugin.controllerPoint);
            plugin.controllerPoint->connect (plugin.componentPoint);
        }
        setUpAgain();
        auto peak = closingPeak();
        if (! std::isfinite (peak))
            broken (name, "the note after a good set-up is not finite");
        if (moved)
        {
            // As a host loads a project while it plays: no second activation, which would cost as much as the rest.
            ho::Stream state (lib.fresh.data(), lib.fresh.size(), true, 0x7fffffff);
            require (plugin.component->setState (&state) == kResultOk, "setState of a fresh instance's state");
            peak = closingPeak();
        }
        if (! (peak >= audible && peak <= ceiling))
            broken (name, "the note from a fresh state after a good set-up is silent or past the ceiling: peak "
                              + juce::String (peak, 6));
    }

    Library& lib;
    Instance& plugin;
    Blocks& blocks;
    Reader in;
    int32 declared = 0;
    bool moved = false;     // the sound may differ from the default: parameters, a state, notes or controllers were sent
    bool reconnect = false; // the connection was touched
    bool outputActive[Blocks::busesAtMost] {};
};
} // namespace
} // namespace vst3_host_calls_target

void vst3HostCalls (const std::uint8_t* data, std::size_t size)
{
    using namespace vst3_host_calls_target;
    auto& lib = vst3plugin::library (name);
    // The host's buffers and lists are reserved once, before any block.
    static auto* blocks = new Blocks();
    Instance plugin (*lib.factory, lib.componentClass, name);
    Host (lib, plugin, *blocks, data, size).run();
}
} // namespace qv::fuzz
