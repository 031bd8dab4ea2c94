/*
 * Drives one VST3 plug-in as a bare host for checks: it loads the bundle, makes the component and
 * its edit controller, and joins them either directly or through a pair of relays. The private
 * Objects record holds every interface taken from the plug-in, together with the buffers,
 * parameter queues and event lists handed to process. The destructor gives these back in the
 * opposite order to setup. Calls follow a set order: construct, optionally set state, then either
 * start or the single steps (setupProcessing, activateBus, setActive, setProcessing), and only
 * then process or processBlock. processBlock splits into prepareBlock, processPrepared and
 * preparedOutputs, which share the prepared block in Objects. Guard samples and guard units
 * written past the host's buffers show whether the plug-in wrote beyond what it was given.
 */
#include "Vst3Host.h"

#include "Vst3Bundle.h"
#include "Vst3HostObjects.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstattributes.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstring>
#include <limits>
#include <map>
#include <stdexcept>

using namespace Steinberg;

namespace hostcheck
{
namespace
{
using vst3objects::Changes;
using vst3objects::Events;
using vst3objects::query;
using vst3objects::sameIid;

/** A stream over a state's bytes, or one that takes what the plug-in saves. */
using StateStream = vst3objects::Stream;

/** A host's attribute list holding one number and one track name, each under any id asked for. */
class Attributes final : public Vst::IAttributeList
{
public:
    HOSTCHECK_VST3_OBJECT (Vst::IAttributeList)

    tresult PLUGIN_API setInt (AttrID id, int64 v) override
    {
        // The id is copied into numberName and numberId points at the copy, so getInt can still
        // match after the plug-in's id string is gone. A second setInt replaces the first number
        // and its id.
        numberName = id != nullptr ? id : "";
        numberId = numberName.c_str();
        hasNumber = true;
        number = v;
        return kResultOk;
    }
    tresult PLUGIN_API getInt (AttrID id, int64& v) override
    {
        // Only the id of the last setInt, or a numberId set directly as notifyComponent does,
        // matches; a null id never does.
        if (! hasNumber || id == nullptr || std::strcmp (id, numberId) != 0)
            return kResultFalse;
        v = number;
        return kResultOk;
    }
    // Floats, strings and binary data are not kept: their setters refuse and their getters find
    // nothing.
    tresult PLUGIN_API setFloat (AttrID, double) override { return kResultFalse; }
    tresult PLUGIN_API getFloat (AttrID, double&) override { return kResultFalse; }
    tresult PLUGIN_API setString (AttrID, const Vst::TChar*) override { return kResultFalse; }
    tresult PLUGIN_API getString (AttrID, Vst::TChar* string, uint32 sizeInBytes) override
    {
        if (! hasName)
            return kResultFalse;
        // Copies as many characters as fit; an end mark only where one fits after the name.
        const auto room = (size_t) sizeInBytes / sizeof (Vst::TChar);
        // With room for 128 units and a 130-unit name, 128 are copied and no end mark follows;
        // with a 5-unit name, six units are written.
        const auto count = std::min (room, name.size());
        std::copy (name.begin(), name.begin() + (std::ptrdiff_t) count, string);
        if (count < room)
            string[count] = 0;
        return kResultTrue;
    }
    tresult PLUGIN_API setBinary (AttrID, const void*, uint32) override { return kResultFalse; }
    tresult PLUGIN_API getBinary (AttrID, const void*&, uint32&) override { return kResultFalse; }

    // numberName owns the text numberId points at after setInt; notifyComponent points numberId at
    // a literal instead.
    std::string numberName;
    const char* numberId = "";
    bool hasNumber = false, hasName = false;
    int64 number = 0;
    std::u16string name;
};

// A message the host builds on the stack: its id pointer and attribute list are borrowed, not
// owned, so both must outlive every use the plug-in makes of them.
class HostMessage final : public Vst::IMessage
{
public:
    HOSTCHECK_VST3_OBJECT (Vst::IMessage)

    FIDString PLUGIN_API getMessageID() override { return id; }
    // The pointer is stored as given, so the text it points at must stay alive as long as the
    // message.
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return attributes; }

    FIDString id = "";
    Vst::IAttributeList* attributes = nullptr;
};

/** A message the plug-in asked the host for: it owns its attributes and goes when released. */
class MadeMessage final : public Vst::IMessage
{
public:
    // Answers only IMessage and FUnknown, each time with a new reference, so every query is
    // balanced by a release.
    tresult PLUGIN_API queryInterface (const TUID wanted, void** obj) override
    {
        if (sameIid (wanted, Vst::IMessage_iid) || sameIid (wanted, FUnknown_iid))
        {
            addRef();
            *obj = this;
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32 PLUGIN_API addRef() override { return (uint32) ++count; }
    // count starts at 1 for the reference createInstance hands out; the release that brings it to
    // 0 deletes the message together with its attributes.
    uint32 PLUGIN_API release() override
    {
        const auto left = --count;
        if (left == 0)
            delete this;
        return (uint32) left;
    }

    FIDString PLUGIN_API getMessageID() override { return id.c_str(); }
    // A null id is stored as empty text, and the string keeps its own copy, unlike HostMessage.
    void PLUGIN_API setMessageID (FIDString newId) override { id = newId != nullptr ? newId : ""; }
    Vst::IAttributeList* PLUGIN_API getAttributes() override { return &attributes; }

private:
    std::atomic<int> count { 1 };
    std::string id;
    Attributes attributes;
};

/** The host application a relayed controller is given: it makes messages. */
class HostApplication final : public Vst::IHostApplication
{
public:
    HOSTCHECK_VST3_OBJECT (Vst::IHostApplication)

    tresult PLUGIN_API getName (Vst::String128 name) override
    {
        // The ten units copied include the closing zero, well inside the 128 of String128.
        const char16_t text[] = u"hostcheck";
        std::copy (std::begin (text), std::end (text), name);
        return kResultOk;
    }
    tresult PLUGIN_API createInstance (TUID cid, TUID wanted, void** obj) override
    {
        // Only a message asked for as an IMessage is made, and the caller gets the one reference
        // it starts with. Any other class or interface gets a null object and kResultFalse.
        if (sameIid (cid, Vst::IMessage_iid) && sameIid (wanted, Vst::IMessage_iid))
        {
            *obj = static_cast<Vst::IMessage*> (new MadeMessage());
            return kResultOk;
        }
        *obj = nullptr;
        return kResultFalse;
    }
};

/** Stands between the component and its controller, as a host that keeps
    them apart does: what one half sends reaches the other by notify, and
    neither can query the other through it. */
class Relay final : public Vst::IConnectionPoint
{
public:
    HOSTCHECK_VST3_OBJECT (Vst::IConnectionPoint)

    tresult PLUGIN_API connect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API disconnect (IConnectionPoint*) override { return kResultOk; }
    tresult PLUGIN_API notify (Vst::IMessage* message) override
    {
        // Until to is set, a message sent through the relay is refused.
        return to != nullptr ? to->notify (message) : kResultFalse;
    }

    Vst::IConnectionPoint* to = nullptr;
};

} // namespace

// Everything the host holds for one plug-in; each interface pointer carries a reference that the
// destructor releases.
struct Vst3Host::Objects
{
    IPluginFactory* factory = nullptr;
    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    // Cache of named parameter ids that parameterTag has already found in the controller.
    std::map<std::string, Vst::ParamID> tags;
    // Id of the controller's bypass parameter, 0 until findBypass sees one flagged; if several are
    // flagged, the last one listed wins.
    Vst::ParamID bypass = 0;
    // connected says the halves were joined and relayed says it went through the relays; the
    // destructor disconnects using the same targets.
    bool connected = false, relayed = false;
    // These are handed to the plug-in by address, so they live exactly as long as this record.
    HostApplication application;
    Relay toComponent, toController;

    Changes input { 256, 16385 }, output { 512, 16384 };
    Events notes { 128 };

    // Copied into ProcessContext::sampleRate by prepareBlock.
    double rate = 48000.0; // as processing was set up
    // The block processBlock makes: every bus, each channel the block's length
    // and guard samples after it.
    struct Prepared
    {
        size_t length = 0;
        std::vector<std::vector<float>> channels;
        // Indexed by bus direction, with Vst::kInput being 0 and Vst::kOutput 1. There is one
        // pointer list per bus, and that bus's AudioBusBuffers points into it.
        std::vector<std::vector<float*>> pointers[2];
        std::vector<Vst::AudioBusBuffers> buses[2];
        // Starts empty and is remade by prepareBlock at the size each block needs.
        std::unique_ptr<Events> events = std::make_unique<Events> (0);
        Vst::ProcessContext context {};
        Vst::ProcessData data {};
    } prepared;
    // Buffers that start makes for process: each input channel is maximumBlockLength zeros, never
    // written by the host afterwards.
    std::vector<std::vector<float>> inputChannels;
    std::vector<Vst::AudioBusBuffers> inputBuses;
    std::vector<std::vector<float*>> inputPointers;
    // Receives the right channel when process is given no right buffer, so the plug-in always sees
    // two outputs.
    std::vector<float> spareRight;
    Vst::AudioBusBuffers outputBus {};
    float* outputPointers[2] {};
    // Result of the last guard check in processPrepared, read by blockStayedInside.
    bool guardsIntact = true;
};

namespace
{
/** What the host writes past its buffers before a call, to see a write there. */
constexpr float guardSample = 1234.5f;
// Guard value for parameter text units, as guardSample is for audio.
constexpr char16_t guardUnit = 0xbeef;
} // namespace

// When no link is given, the halves are joined directly.
Vst3Host::Vst3Host (const std::string& bundlePath) : Vst3Host (bundlePath, Link::direct) {}

Vst3Host::Vst3Host (const std::string& bundlePath, Link link) : objects (std::make_unique<Objects>())
{
    auto& o = *objects;
    // The factory comes with a reference the destructor releases, while the library itself stays
    // loaded.
    const auto loaded = loadVst3Factory (bundlePath);
    o.factory = loaded.factory;
    // createInstance's result is not looked at; a null component is what makes this throw.
    o.factory->createInstance (loaded.componentClass, Vst::IComponent_iid, reinterpret_cast<void**> (&o.component));
    if (o.component == nullptr || o.component->initialize (nullptr) != kResultOk)
        throw std::runtime_error ("no component");
    o.processor = query<Vst::IAudioProcessor> (o.component, Vst::IAudioProcessor_iid);

    TUID controllerId {};
    // The controller gets the host application as its context only when relayed, so only then can
    // it ask the host for messages.
    if (o.component->getControllerClassId (controllerId) != kResultOk
        || o.factory->createInstance (controllerId, Vst::IEditController_iid, reinterpret_cast<void**> (&o.controller)) != kResultOk
        || o.controller->initialize (link == Link::relayed ? static_cast<FUnknown*> (&o.application) : nullptr) != kResultOk)
        throw std::runtime_error ("no edit controller");
    o.componentPoint = query<Vst::IConnectionPoint> (o.component, Vst::IConnectionPoint_iid);
    o.controllerPoint = query<Vst::IConnectionPoint> (o.controller, Vst::IConnectionPoint_iid);
    if (o.processor == nullptr || o.componentPoint == nullptr || o.controllerPoint == nullptr)
        throw std::runtime_error ("the component lacks an interface");
    // A direct link gives each half the other's point. With any link other than direct or relayed,
    // the halves stay apart and the bypass id stays 0 until connect() is called.
    if (link == Link::direct)
        connect();
    if (link == Link::relayed)
    {
        // Each relay forwards to the half on the far side: the component sends into toController,
        // which notifies the controller's point, and the same holds the other way round.
        o.toComponent.to = o.componentPoint;
        o.toController.to = o.controllerPoint;
        o.componentPoint->connect (&o.toController);
        o.controllerPoint->connect (&o.toComponent);
        o.relayed = o.connected = true;
        // findBypass runs once the halves are connected, as it does in connect().
        findBypass();
    }
}

Vst3Host::~Vst3Host()
{
    auto& o = *objects;
    // Shutdown runs in the opposite order to start: stop processing, deactivate, then disconnect
    // the same points that were connected.
    if (o.processor != nullptr)
        o.processor->setProcessing (false);
    if (o.component != nullptr)
        o.component->setActive (false);
    if (o.connected)
    {
        o.componentPoint->disconnect (o.relayed ? &o.toController : o.controllerPoint);
        o.controllerPoint->disconnect (o.relayed ? &o.toComponent : o.componentPoint);
    }
    // The three queried interfaces are released before terminate, so the last references dropped
    // are the ones from createInstance.
    for (FUnknown* object : { static_cast<FUnknown*> (o.componentPoint), static_cast<FUnknown*> (o.controllerPoint),
                              static_cast<FUnknown*> (o.processor) })
        if (object != nullptr)
            object->release();
    if (o.controller != nullptr)
    {
        o.controller->terminate();
        o.controller->release();
    }
    if (o.component != nullptr)
    {
        o.component->terminate();
        o.component->release();
    }
    if (o.factory != nullptr)
        o.factory->release();
    // The library stays loaded: its message thread may still be winding down.
}

// The shape picks the stream's last two arguments: unsized turns the flag off, and only
// sizedInPieces passes pieceBytes, while the other shapes pass int32's maximum.
bool Vst3Host::setState (const void* data, size_t size, Stream shape, int pieceBytes)
{
    StateStream stream (data, size, shape != Stream::unsized,
                        shape == Stream::sizedInPieces ? (int32) pieceBytes : std::numeric_limits<int32>::max());
    return objects->component->setState (&stream) == kResultOk;
}

std::vector<char> Vst3Host::getState()
{
    // A stream with no bytes to read, whose written buffer collects what the plug-in saves. A
    // refusal gives an empty vector.
    StateStream stream (nullptr, 0);
    if (objects->component->getState (&stream) != kResultOk)
        return {};
    return std::move (stream.written);
}

// Processing is set up first; the bus and channel counts read afterwards size the input buffers.
void Vst3Host::start (double sampleRate, int maximumBlockLength)
{
    auto& o = *objects;
    objects->rate = sampleRate;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlockLength, sampleRate };
    if (o.processor->setupProcessing (setup) != kResultOk)
        throw std::runtime_error ("setupProcessing refused");

    const auto inputs = o.component->getBusCount (Vst::kAudio, Vst::kInput);
    o.inputBuses.assign ((size_t) inputs, {});
    o.inputPointers.assign ((size_t) inputs, {});
    for (int32 b = 0; b < inputs; ++b)
    {
        Vst::BusInfo info {};
        o.component->getBusInfo (Vst::kAudio, Vst::kInput, b, info);
        for (int32 c = 0; c < info.channelCount; ++c)
        {
            o.inputChannels.emplace_back ((size_t) maximumBlockLength, 0.0f);
            o.inputPointers[(size_t) b].push_back (o.inputChannels.back().data());
        }
    }
    // Pointers go into AudioBusBuffers only after every push_back, since adding a pointer can move
    // the list. Each channel's data pointer survives later emplace_back calls, because moving a
    // vector keeps its buffer.
    for (int32 b = 0; b < inputs; ++b)
    {
        o.inputBuses[(size_t) b].numChannels = (int32) o.inputPointers[(size_t) b].size();
        o.inputBuses[(size_t) b].channelBuffers32 = o.inputPointers[(size_t) b].data();
    }
    o.spareRight.assign ((size_t) maximumBlockLength, 0.0f);

    // Buses are activated while the component is still inactive, then setActive and setProcessing
    // follow; if either refuses, start throws.
    activateBuses();

    if (o.component->setActive (true) != kResultOk || o.processor->setProcessing (true) != kResultOk)
        throw std::runtime_error ("activation refused");
}

// numSamples must be at most the maximumBlockLength given to start, and left (and right when
// given) must hold numSamples floats, since the input channels are that long.
int Vst3Host::process (int numSamples, const std::vector<HostQueue>& queues, const std::vector<int>& notes,
                       float* left, float* right, bool flush)
{
    auto& o = *objects;
    // The queues and note list are reused on each call and emptied first.
    o.input.clear();
    o.output.clear();
    o.notes.events.clear();

    for (const auto& queue : queues)
    {
        int32 index = 0;
        // An empty parameterId uses the queue's raw tag, "bypass" uses the id findBypass found (0
        // without one), and any other name uses the tag from parameterTag, which throws for an
        // unknown name.
        const auto tag = queue.parameterId.empty() ? (Vst::ParamID) queue.tag
                       : queue.parameterId == "bypass"  ? o.bypass
                                                        : parameterTag (queue.parameterId);
        auto* q = o.input.addParameterData (tag, index);
        for (const auto& point : queue.points)
            q->addPoint (point.sample, point.value, index);
    }
    for (const int pitch : notes)
    {
        // Every note is a note-on on channel 0 at sample 0, with velocity 110/127 (about 0.866)
        // and no note id.
        Vst::Event e {};
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.channel = 0;
        e.noteOn.pitch = (int16) pitch;
        e.noteOn.velocity = 110.0f / 127.0f;
        e.noteOn.noteId = -1;
        o.notes.addEvent (e);
    }

    o.outputPointers[0] = left;
    o.outputPointers[1] = right != nullptr ? right : o.spareRight.data();
    o.outputBus.numChannels = 2;
    o.outputBus.channelBuffers32 = o.outputPointers;

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    // A flush passes no audio and no samples but still delivers the parameter changes and notes.
    data.numSamples = flush ? 0 : numSamples;
    data.numInputs = flush ? 0 : (int32) o.inputBuses.size();
    data.numOutputs = flush ? 0 : 1;
    data.inputs = flush ? nullptr : o.inputBuses.data();
    data.outputs = flush ? nullptr : &o.outputBus;
    data.inputParameterChanges = &o.input;
    data.outputParameterChanges = &o.output;
    data.inputEvents = &o.notes;
    // The process result is not checked; the return value only reports echoed points.
    o.processor->process (data);

    // Counts the points the plug-in wrote back for parameters this call named. If an output queue
    // for a named parameter holds 3 points, echoed gains 3; a name listed twice counts them twice.
    int echoed = 0;
    for (int32 i = 0; i < o.output.used; ++i)
        for (const auto& queue : queues)
            if (! queue.parameterId.empty() && queue.parameterId != "bypass"
                && o.output.queues[(size_t) i].id == parameterTag (queue.parameterId))
                echoed += (int) o.output.queues[(size_t) i].points.size();
    return echoed;
}

std::uint32_t Vst3Host::parameterTag (const std::string& parameterId) const
{
    // Names found once are cached in tags, so the controller is searched only on a first lookup.
    if (const auto known = objects->tags.find (parameterId); known != objects->tags.end())
        return known->second;
    // JUCE names a parameter in VST3 by the hash of its id, its top bit cleared.
    const auto tag = (Vst::ParamID) juce::String (parameterId).hashCode() & 0x7fffffffu;
    Vst::ParameterInfo info {};
    // The tag is kept only if the controller lists a parameter with it; otherwise the name is
    // refused with an exception.
    for (int32 i = 0; i < objects->controller->getParameterCount(); ++i)
        if (objects->controller->getParameterInfo (i, info) == kResultOk && info.id == tag)
            return objects->tags[parameterId] = tag;
    throw std::runtime_error ("the controller lists no parameter " + parameterId);
}

std::uint32_t Vst3Host::bypassTag() const { return objects->bypass; }

int Vst3Host::controllerParameterCount() const { return (int) objects->controller->getParameterCount(); }

// A second call is ignored. Each point is given the other directly, then the bypass id is looked
// up.
void Vst3Host::connect()
{
    auto& o = *objects;
    if (o.connected)
        return;
    o.componentPoint->connect (o.controllerPoint);
    o.controllerPoint->connect (o.componentPoint);
    o.connected = true;
    findBypass();
}

void Vst3Host::findBypass()
{
    auto& o = *objects;
    // Every listed parameter is checked, and one whose info cannot be read is skipped.
    for (int32 i = 0; i < o.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (o.controller->getParameterInfo (i, info) != kResultOk)
            continue;
        if ((info.flags & Vst::ParameterInfo::kIsBypass) != 0)
            o.bypass = info.id;
    }
}

// Unlike start, a refusal is returned rather than thrown, and no buffers are made; rate changes
// even when the plug-in refuses.
bool Vst3Host::setupProcessing (double sampleRate, int maximumBlockLength)
{
    objects->rate = sampleRate;
    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, maximumBlockLength, sampleRate };
    return objects->processor->setupProcessing (setup) == kResultOk;
}

void Vst3Host::activateBuses()
{
    // A host activates the buses it connects: every audio bus, and the notes.
    auto& o = *objects;
    for (int32 b = 0; b < o.component->getBusCount (Vst::kAudio, Vst::kInput); ++b)
        o.component->activateBus (Vst::kAudio, Vst::kInput, b, true);
    // Of the outputs, only bus 0 is turned on, matching the single output bus process passes. No
    // activateBus result is checked.
    o.component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
    o.component->activateBus (Vst::kEvent, Vst::kInput, 0, true);
}

// Passes the numbers straight through as SDK types, so a caller can name buses or media types the
// plug-in lacks; the result says whether the plug-in accepted.
bool Vst3Host::activateBus (int mediaType, int direction, int index, bool on)
{
    return objects->component->activateBus ((Vst::MediaType) mediaType, (Vst::BusDirection) direction, (int32) index, on) == kResultOk;
}

bool Vst3Host::setActive (bool active) { return objects->component->setActive (active) == kResultOk; }

bool Vst3Host::setProcessing (bool processing) { return objects->processor->setProcessing (processing) == kResultOk; }

// fill is written into every output sample beforehand, so any sample the plug-in leaves alone
// still holds it.
bool Vst3Host::processBlock (const Block& block, std::vector<float>& left, std::vector<float>& right, float fill)
{
    prepareBlock (block, fill);
    const auto result = processPrepared();
    preparedOutputs (left, right);
    return result;
}

void Vst3Host::prepareBlock (const Block& block, float fill)
{
    auto& o = *objects;
    auto& p = o.prepared;
    // Resetting to {} drops the last block's buffers, events and context, so ProcessData starts
    // zeroed: no parameter changes, and no context unless one is set below.
    p = {};
    p.length = (size_t) std::max (0, block.numSamples);

    // Every bus of the plug-in, each channel the block's length, then guard samples
    // a refusal or a wrong sample size would write into.
    auto& channels = p.channels;
    auto& pointers = p.pointers;
    auto& buses = p.buses;
    for (const auto direction : { Vst::kInput, Vst::kOutput })
    {
        const auto count = o.component->getBusCount (Vst::kAudio, direction);
        pointers[direction].resize ((size_t) count);
        buses[direction].resize ((size_t) count);
        for (int32 b = 0; b < count; ++b)
        {
            Vst::BusInfo info {};
            o.component->getBusInfo (Vst::kAudio, direction, b, info);
            for (int32 c = 0; c < info.channelCount; ++c)
            {
                // Each channel holds 2 × length + 64 floats, all guard at first. For a 512-sample
                // block that is 1088 floats, of which the 576 after the block stay guard.
                auto& channel = channels.emplace_back (2 * p.length + 64, guardSample);
                // Only the block's own samples are overwritten: inputs with silence, outputs with
                // fill.
                std::fill (channel.begin(), channel.begin() + (std::ptrdiff_t) p.length, direction == Vst::kOutput ? fill : 0.0f);
                pointers[direction][(size_t) b].push_back (channel.data());
            }
            buses[direction][(size_t) b].numChannels = info.channelCount;
            buses[direction][(size_t) b].channelBuffers32 = pointers[direction][(size_t) b].data();
        }
    }

    // Sized for exactly this block's data and note events.
    p.events = std::make_unique<Events> (block.data.size() + block.notes.size());
    auto& notes = *p.events;
    for (const auto& data : block.data)
    {
        Vst::Event e {};
        e.type = Vst::Event::kDataEvent;
        e.data.type = Vst::DataEvent::kMidiSysEx;
        // The bytes are pointed at, not copied, so the block's data must outlive processPrepared.
        // Data events all sit at sample offset 0.
        e.data.bytes = data.bytes;
        e.data.size = data.size;
        notes.addEvent (e);
    }
    for (const auto& note : block.notes)
    {
        Vst::Event e {};
        e.sampleOffset = note.sample;
        if (note.on)
        {
            e.type = Vst::Event::kNoteOnEvent;
            e.noteOn.pitch = (int16) note.pitch;
            e.noteOn.velocity = 110.0f / 127.0f;
            e.noteOn.noteId = -1;
        }
        else
        {
            e.type = Vst::Event::kNoteOffEvent;
            e.noteOff.pitch = (int16) note.pitch;
            e.noteOff.noteId = -1;
        }
        notes.addEvent (e);
    }

    auto& data = p.data;
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = block.claimsDoubles ? Vst::kSample64 : Vst::kSample32;
    data.numSamples = block.numSamples;
    // A negative count means every bus the plug-in has; any other number is passed as given, even
    // one that does not match the buffers.
    data.numInputs = block.numInputs < 0 ? (int32) buses[Vst::kInput].size() : block.numInputs;
    data.numOutputs = block.numOutputs < 0 ? (int32) buses[Vst::kOutput].size() : block.numOutputs;
    data.inputs = block.nullInputs ? nullptr : buses[Vst::kInput].data();
    data.outputs = block.nullOutputs ? nullptr : buses[Vst::kOutput].data();
    data.inputEvents = &notes;

    // Transport is reported only when playingFrom is set: playing at 120 BPM, with project and
    // continuous time both at that sample.
    if (block.playingFrom.has_value())
    {
        auto& context = p.context;
        context.state = Vst::ProcessContext::kPlaying | Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kProjectTimeMusicValid
                        | Vst::ProcessContext::kContTimeValid;
        context.sampleRate = o.rate;
        context.tempo = 120.0;
        context.projectTimeSamples = *block.playingFrom;
        context.continousTimeSamples = *block.playingFrom;
        data.processContext = &context;
    }
}

bool Vst3Host::processPrepared()
{
    auto& o = *objects;
    auto& p = o.prepared;
    const auto result = o.processor->process (p.data);
    const auto length = p.length;
    // Every sample after the block's length, in every input and output channel, must still be the
    // guard, whatever process returned.
    o.guardsIntact = std::all_of (p.channels.begin(), p.channels.end(), [length] (const std::vector<float>& channel) {
        return std::all_of (channel.begin() + (std::ptrdiff_t) length, channel.end(), [] (float x) { return x == guardSample; });
    });
    return result == kResultOk;
}

void Vst3Host::preparedOutputs (std::vector<float>& left, std::vector<float>& right) const
{
    const auto& p = objects->prepared;
    // Only the first output bus is read: channel 0 goes into left and channel 1 into right, each
    // length samples long. A missing channel gives an empty vector.
    const auto& main = p.pointers[Vst::kOutput].empty() ? std::vector<float*> {} : p.pointers[Vst::kOutput][0];
    left.assign (main.size() > 0 ? main[0] : nullptr, main.size() > 0 ? main[0] + p.length : nullptr);
    right.assign (main.size() > 1 ? main[1] : nullptr, main.size() > 1 ? main[1] + p.length : nullptr);
}

// Returns the id at a list index, and throws when the controller has no entry there.
std::uint32_t Vst3Host::parameterIdAt (int index) const
{
    Vst::ParameterInfo info {};
    if (objects->controller->getParameterInfo (index, info) != kResultOk)
        throw std::runtime_error ("the controller lists no parameter at " + std::to_string (index));
    return info.id;
}

// Reports only whether the controller can describe the index; the info itself is dropped.
bool Vst3Host::parameterInfo (int index)
{
    Vst::ParameterInfo info {};
    return objects->controller->getParameterInfo (index, info) == kResultOk;
}

bool Vst3Host::setParamNormalized (std::uint32_t tag, double value)
{
    return objects->controller->setParamNormalized (tag, value) == kResultOk;
}

double Vst3Host::getParamNormalized (std::uint32_t tag) const { return objects->controller->getParamNormalized (tag); }

bool Vst3Host::getParamValueByString (std::uint32_t tag, const std::u16string& text, double& value)
{
    // The controller gets its own zero-terminated copy of the text.
    std::vector<Vst::TChar> terminated (text.begin(), text.end());
    terminated.push_back (0);
    return objects->controller->getParamValueByString (tag, terminated.data(), value) == kResultOk;
}

bool Vst3Host::blockStayedInside() const { return objects->guardsIntact; }

Vst3Host::ParameterText Vst3Host::parameterText (std::uint32_t tag, double value)
{
    constexpr size_t room = 128;
    // Vst::String128 gives the plug-in 128 units; the extra 4096 guard units show any write beyond
    // them.
    std::vector<Vst::TChar> units (room + 4096, (Vst::TChar) guardUnit);
    ParameterText answer;
    answer.accepted = objects->controller->getParamStringByValue (tag, value, units.data()) == kResultOk;
    // ended says a zero came within the first 128 units; text holds the units before it, or all
    // 128 when none did.
    const auto end = std::find (units.begin(), units.begin() + room, 0);
    answer.ended = end != units.begin() + room;
    answer.text.assign (units.begin(), end);
    // guardIntact is true only if every unit past the first 128 is unchanged.
    answer.guardIntact = std::all_of (units.begin() + room, units.end(), [] (Vst::TChar u) { return u == (Vst::TChar) guardUnit; });
    return answer;
}

bool Vst3Host::midiControllerAssignment (int bus, int channel, int controller, std::uint32_t& tag)
{
    // The queried interface is released before returning, and a controller without it throws
    // rather than returning false.
    auto* mapping = query<Vst::IMidiMapping> (objects->controller, Vst::IMidiMapping_iid);
    if (mapping == nullptr)
        throw std::runtime_error ("the controller maps no MIDI controllers");
    Vst::ParamID id = 0;
    const auto result = mapping->getMidiControllerAssignment ((int32) bus, (int16) channel, (Vst::CtrlNumber) controller, id);
    mapping->release();
    // tag receives whatever id the plug-in left, 0 if it wrote none, even when the call failed.
    tag = id;
    return result == kResultOk;
}

bool Vst3Host::notifyComponent (Message kind, std::int64_t number)
{
    // The number sits under the same id the message carries. Both objects live on the stack, so
    // they are valid only during notify, and the message goes straight to the component's point,
    // not through a relay.
    Attributes attributes;
    attributes.numberId = "JuceVST3EditController";
    attributes.hasNumber = true;
    attributes.number = number;
    HostMessage message;
    message.id = "JuceVST3EditController";
    // noAttributes sends a message whose getAttributes returns null.
    message.attributes = kind == Message::noAttributes ? nullptr : &attributes;
    return objects->componentPoint->notify (&message) == kResultOk;
}

bool Vst3Host::setTrackName (const std::u16string& name, bool terminated)
{
    // The interface is released after the call, and a controller without it throws.
    auto* listener = query<Vst::ChannelContext::IInfoListener> (objects->controller, Vst::ChannelContext::IInfoListener_iid);
    if (listener == nullptr)
        throw std::runtime_error ("the controller takes no track information");
    Attributes attributes;
    attributes.hasName = true;
    attributes.name = name;
    // When unterminated, the name is padded with 'A' to at least 128 units, so "Mix" becomes Mix
    // followed by 125 A's. getString then writes no end mark when its room is 128 units or fewer;
    // a longer name is kept as it is.
    if (! terminated)
        attributes.name.resize (std::max<size_t> (name.size(), 128), u'A');
    const auto result = listener->setChannelContextInfos (&attributes);
    listener->release();
    return result == kResultOk;
}
} // namespace hostcheck
