/*
 * Loads an LV2 plug-in's shared library from its bundle, picks the descriptor by URI and
 * instantiates it with a chosen feature list and block-length option, then drives it through
 * host-owned port buffers. All state lives in `Objects`, whose address is the handle given to the
 * URID map and the state callbacks. `run` forges parameter changes and notes into the input
 * sequence. `writeSequence` lays raw events out by hand and copies them to the end of a guarded
 * mapping, and `runWritten` plays them. The state methods save and restore through the plug-in's
 * state interface. Several methods call the plug-in with degenerate inputs: null instance, null
 * callbacks, a broken or missing map.
 */
#include "Lv2Host.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/time/time.h>
#include <lv2/urid/urid.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>
#include <map>
#include <new>
#include <stdexcept>
#include <tuple>

namespace hostcheck
{
namespace
{
// Deleter that frees with `std::free`, matching the calloc in `zeroSamples`.
struct ReleaseSamples
{
    void operator() (float* samples) const noexcept { std::free (samples); }
};

/** A port's samples, zero from the start; taken with calloc, so a long
    buffer costs only the pages a run touches. */
using PortSamples = std::unique_ptr<float[], ReleaseSamples>;
} // namespace

// Held behind a unique_ptr, so its address stays fixed while the plug-in holds pointers into it:
// the map handle, option values and port buffers.
struct Lv2Host::Objects
{
    // Never closed; the destructor leaves the library loaded.
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    std::string uri;
    int audioInputs = 0, audioOutputs = 0;

    std::map<std::string, LV2_URID> uris;
    // Numbers are handed out in order of first request, starting at 1, so 0 is never used;
    // `emplace` leaves an existing entry alone, so asking for "a" then "b" then "a" yields 1, 2,
    // 1.
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle handle, const char* text) -> LV2_URID
    {
        auto& known = static_cast<Objects*> (handle)->uris;
        const auto [at, added] = known.emplace (text, (LV2_URID) known.size() + 1);
        return at->second;
    } };
    std::string bundle;
    // The block length in each width an option can carry; the option entry points at one of these,
    // so they must outlive the instance.
    int32_t blockLengthInt = 0;
    int64_t blockLengthLong = 0;
    double blockLengthDouble = 0.0;
    std::vector<LV2_Options_Option> options;
    // Has a null handle and a null function; it is given under the map URI for the
    // `mapWithoutFunction` setup.
    LV2_URID_Map brokenMap { nullptr, nullptr };
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature brokenMapFeature { LV2_URID__map, &brokenMap };
    // A feature with a null URI, placed first in the `unnamedFirst` list.
    LV2_Feature unnamedFeature { nullptr, nullptr };
    // Only its presence matters; it carries no data.
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    // Null-terminated; handed both to `instantiate` and to every state call.
    std::vector<const LV2_Feature*> featureList;

    std::vector<PortSamples> inputs, spareOutputs;
    // Stored as 64-bit words so the atoms written into them start 8-byte aligned.
    std::vector<std::uint64_t> inputSequence, outputSequence;
    float latency = 0.0f, freeWheeling = 0.0f, enabledPort = 1.0f;
    // Each entry holds a point's sample, its queue index and its index in that queue; capacity is
    // reserved up front so `run` reuses it.
    std::vector<std::tuple<int, size_t, size_t>> order;
    LV2_Atom_Forge forge {};

    // Kept here so the pointer given to restore stays valid until the plug-in has read it;
    // `program` does the same for `restoreProgram`.
    std::string stateText;
    int32_t program = 0;
    // The guarded mapping made by `writeSequence`: `guardedBytes` readable bytes followed by one
    // inaccessible page.
    void* guarded = nullptr;
    size_t guardedBytes = 0;

    /** The one property a restore hands the plug-in: a key, its type and its bytes. */
    struct Property
    {
        LV2_URID key = 0, type = 0;
        const void* value = nullptr;
        size_t size = 0;
    } restoredProperty;

    /** What a restore of a whole saved state hands over, by key. */
    std::vector<Property> restoredProperties;
    std::vector<Lv2StateProperty> savedProperties;

    LV2_URID urid (const std::string& text) { return map.map (map.handle, text.c_str()); }

    // Null when the plug-in offers no state interface.
    const LV2_State_Interface* stateInterface() const
    {
        return static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface));
    }

    /** Restores a state that holds one property alone, as a plain value;
        false without a state interface or where the plug-in fails the restore. */
    bool restoreOnly (const Property& property)
    {
        auto* state = stateInterface();
        if (state == nullptr)
            return false;
        // The retrieve callback answers only this key and returns null for any other, so the
        // plug-in sees every other property as absent.
        restoredProperty = property;
        const auto status = state->restore (instance, [] (LV2_State_Handle handle, uint32_t key, size_t* valueSize,
                                                          uint32_t* type, uint32_t* flags) -> const void*
        {
            const auto& held = static_cast<Objects*> (handle)->restoredProperty;
            if (key != held.key)
                return nullptr;
            *valueSize = held.size;
            *type = held.type;
            *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
            return held.value;
        }, this, 0, featureList.data());
        return status == LV2_STATE_SUCCESS;
    }
};

namespace
{
/** Room the host's own buffers have: runs up to the longest the plug-in
    plays (its ports are read and written for the whole run, whatever the
    block length declared), and sequences of this many 64-bit words. */
constexpr size_t hostSamples = 1 << 20, sequenceWords = 1 << 18;

PortSamples zeroSamples()
{
    PortSamples samples (static_cast<float*> (std::calloc (hostSamples, sizeof (float))));
    // Turns a failed calloc into `std::bad_alloc` rather than handing the plug-in a null port.
    if (samples == nullptr)
        throw std::bad_alloc();
    return samples;
}
} // namespace

// The setup is built by an immediately invoked lambda for the delegated constructor. Unlike that
// constructor, this one throws when the plug-in refuses to instantiate. The destructor still runs
// then, and with a null instance it only unmaps.
Lv2Host::Lv2Host (const std::string& bundlePath, const std::string& uri, double sampleRate, int maximumBlockLength,
                  int audioInputs, int audioOutputs)
    : Lv2Host (bundlePath, uri, [&]
      {
          Lv2Setup setup;
          setup.sampleRate = sampleRate;
          setup.blockLength = maximumBlockLength;
          setup.audioInputs = audioInputs;
          setup.audioOutputs = audioOutputs;
          return setup;
      }())
{
    if (! instantiated())
        throw std::runtime_error ("instantiation refused");
}

// Order: load the library, find the descriptor, allocate port buffers, map URIDs, set up the
// forge, and only then instantiate.
Lv2Host::Lv2Host (const std::string& bundlePath, const std::string& uri, const Lv2Setup& setup)
    : objects (std::make_unique<Objects>())
{
    auto& o = *objects;
    o.uri = uri;
    o.bundle = bundlePath;
    o.audioInputs = setup.audioInputs;
    o.audioOutputs = setup.audioOutputs;
    const auto bundle = juce::File (bundlePath);
    // The bundle's manifest names its library; JUCE's is the one .so in the folder.
    const auto libraries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
    // Without a .so, a path that cannot exist makes dlopen fail, and the error names the bundle
    // folder.
    const auto library = libraries.isEmpty() ? bundle.getChildFile ("missing.so") : libraries.getFirst();
    // RTLD_NOW resolves every symbol here, so a missing one fails the load instead of a later
    // call; RTLD_LOCAL keeps the library's symbols from other libraries.
    o.library = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (o.library == nullptr)
        throw std::runtime_error ("cannot load " + library.getFullPathName().toStdString() + ": " + dlerror());
    auto descriptorAt = reinterpret_cast<LV2_Descriptor_Function> (dlsym (o.library, "lv2_descriptor"));
    // Asks for index 0, 1, 2 and so on until the descriptor function returns null or a URI
    // matches; without the symbol the loop never runs and the constructor throws.
    for (uint32_t i = 0; descriptorAt != nullptr && o.descriptor == nullptr; ++i)
    {
        auto* d = descriptorAt (i);
        if (d == nullptr)
            break;
        if (uri == d->URI)
            o.descriptor = d;
    }
    if (o.descriptor == nullptr)
        throw std::runtime_error ("the library holds no plug-in " + uri);

    for (int i = 0; i < setup.audioInputs; ++i)
        o.inputs.push_back (zeroSamples());
    for (int i = 0; i < setup.audioOutputs; ++i)
        o.spareOutputs.push_back (zeroSamples());
    o.inputSequence.assign (sequenceWords, 0);
    o.outputSequence.assign (sequenceWords, 0);
    o.order.reserve (1 << 14);
    // Every URID a block uses is mapped now, not while the plug-in runs.
    for (const char* name : { LV2_ATOM__Sequence, LV2_ATOM__Chunk, LV2_ATOM__Object, LV2_ATOM__URID, LV2_ATOM__Float,
                              LV2_ATOM__Double, LV2_ATOM__Long, LV2_ATOM__Int, LV2_ATOM__String, LV2_PATCH__Set,
                              LV2_PATCH__property, LV2_PATCH__value, LV2_MIDI__MidiEvent, LV2_TIME__Position,
                              LV2_TIME__beatsPerMinute, LV2_TIME__beat, LV2_TIME__speed, LV2_TIME__frame,
                              LV2_TIME__beatsPerBar, LV2_TIME__beatUnit })
        o.urid (name);
    // The forge takes its type numbers from this map, so what it writes matches the numbers the
    // plug-in is given.
    lv2_atom_forge_init (&o.forge, &o.map);

    instantiate (setup);
}

void Lv2Host::instantiate (const Lv2Setup& setup)
{
    auto& o = *objects;
    using Type = Lv2Setup::BlockLengthType;
    // Clamped before the cast, since converting an out-of-range double to an integer is undefined:
    // a length of 1e10 becomes 2147483647.
    o.blockLengthInt = (int32_t) std::clamp (setup.blockLength, -2147483648.0, 2147483647.0);
    o.blockLengthLong = (int64_t) std::clamp (setup.blockLength, -9.0e18, 9.0e18);
    o.blockLengthDouble = setup.blockLength;
    const auto key = o.urid (LV2_BUF_SIZE__maxBlockLength);
    switch (setup.blockLengthType)
    {
        case Type::int32: o.options = { { LV2_OPTIONS_INSTANCE, 0, key, sizeof (int32_t), o.urid (LV2_ATOM__Int), &o.blockLengthInt } }; break;
        case Type::int64: o.options = { { LV2_OPTIONS_INSTANCE, 0, key, sizeof (int64_t), o.urid (LV2_ATOM__Long), &o.blockLengthLong } }; break;
        case Type::float64: o.options = { { LV2_OPTIONS_INSTANCE, 0, key, sizeof (double), o.urid (LV2_ATOM__Double), &o.blockLengthDouble } }; break;
        // The string variant always hands over "512" and its terminating zero, 4 bytes, whatever
        // the setup's length.
        case Type::string: o.options = { { LV2_OPTIONS_INSTANCE, 0, key, 4, o.urid (LV2_ATOM__String), "512" } }; break;
        case Type::absent: o.options.clear(); break;
    }
    // A zero key and null value end the options array.
    o.options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });
    // Set only after the last push_back, which may move the vector's storage.
    o.optionsFeature.data = o.options.data();

    using Features = Lv2Setup::Features;
    o.featureList.clear();
    switch (setup.features)
    {
        case Features::all: o.featureList = { &o.mapFeature, &o.boundedFeature, &o.optionsFeature }; break;
        // `nullList` and `empty` both keep only the terminator; `nullList` then passes a null
        // pointer instead of the array.
        case Features::nullList: break;
        case Features::empty: break;
        case Features::unnamedFirst: o.featureList = { &o.unnamedFeature, &o.mapFeature, &o.boundedFeature, &o.optionsFeature }; break;
        case Features::withoutMap: o.featureList = { &o.boundedFeature, &o.optionsFeature }; break;
        case Features::mapWithoutFunction: o.featureList = { &o.brokenMapFeature, &o.boundedFeature, &o.optionsFeature }; break;
        case Features::withoutBoundedBlockLength: o.featureList = { &o.mapFeature, &o.optionsFeature }; break;
        case Features::withoutOptions: o.featureList = { &o.mapFeature, &o.boundedFeature }; break;
    }
    o.featureList.push_back (nullptr);
    const auto* const* features = setup.features == Features::nullList ? nullptr : o.featureList.data();

    o.instance = o.descriptor->instantiate (o.descriptor, setup.sampleRate, juce::File (o.bundle).getFullPathName().toRawUTF8(), features);
    // A refused instance, or a setup that asks for neither connection nor activation, is left as
    // it is.
    if (o.instance == nullptr || ! setup.connectAndActivate)
        return;
    // Ports are connected before activate, so the plug-in never runs unconnected.
    connectAll();
    if (o.descriptor->activate != nullptr)
        o.descriptor->activate (o.instance);
}

bool Lv2Host::instantiated() const
{
    return objects->instance != nullptr;
}

std::uint32_t Lv2Host::portIndex (Port port) const
{
    // Audio inputs come first, then audio outputs, then the other ports in Port order: with two
    // inputs and two outputs, a Port whose value is 1 gets index 5.
    return (std::uint32_t) (objects->audioInputs + objects->audioOutputs + (int) port);
}

void Lv2Host::connectPort (std::uint32_t index, void* data)
{
    objects->descriptor->connect_port (objects->instance, index, data);
}

void Lv2Host::connectAll()
{
    auto& o = *objects;
    for (int i = 0; i < o.audioInputs; ++i)
        connectPort ((uint32_t) i, o.inputs[(size_t) i].get());
    for (int i = 0; i < o.audioOutputs; ++i)
        connectPort ((uint32_t) (o.audioInputs + i), o.spareOutputs[(size_t) i].get());
    connectPort (portIndex (Port::sequenceIn), o.inputSequence.data());
    connectPort (portIndex (Port::sequenceOut), o.outputSequence.data());
    connectPort (portIndex (Port::latency), &o.latency);
    connectPort (portIndex (Port::freeWheeling), &o.freeWheeling);
    connectPort (portIndex (Port::enabled), &o.enabledPort);
}

void Lv2Host::runRaw (std::uint32_t numSamples)
{
    // Runs with whatever ports are connected now; nothing is reconnected.
    objects->descriptor->run (objects->instance, numSamples);
}

Lv2Host::~Lv2Host()
{
    auto& o = *objects;
    if (o.instance != nullptr)
    {
        // Deactivate comes before cleanup; either runs only for an instance that was created.
        if (o.descriptor->deactivate != nullptr)
            o.descriptor->deactivate (o.instance);
        o.descriptor->cleanup (o.instance);
    }
    if (o.guarded != nullptr && o.guarded != MAP_FAILED)
        munmap (o.guarded, o.guardedBytes + (size_t) sysconf (_SC_PAGESIZE));
    // The library stays loaded: its message thread may still be winding down.
}

bool Lv2Host::restoreState (const void* data, size_t size)
{
    // The raw bytes travel as JUCE's base64 text through the string restore.
    return restoreStateString (juce::MemoryBlock (data, size).toBase64Encoding().toStdString());
}

bool Lv2Host::restoreStateString (const std::string& text)
{
    auto& o = *objects;
    o.stateText = text;
    const auto key = o.urid (o.uri + ":StateString");
    o.urid (o.uri + ":Program");
    // The size counts the terminating zero that `c_str` provides.
    return o.restoreOnly ({ key, o.urid (LV2_ATOM__String), o.stateText.c_str(), o.stateText.size() + 1 });
}

// Builds the input sequence, runs one block, then counts output patch:Set events that name a
// queued parameter. Matching is by queue, so two queues for one parameter count a single echo
// twice.
int Lv2Host::run (int numSamples, const std::vector<HostQueue>& queues, const std::vector<int>& notes,
                  float* left, float* right, bool enabled)
{
    auto& o = *objects;
    o.enabledPort = enabled ? 1.0f : 0.0f;

    // The points of all queues in frame order, each queue's own order kept.
    o.order.clear();
    for (size_t q = 0; q < queues.size(); ++q)
        for (size_t p = 0; p < queues[q].points.size(); ++p)
            o.order.emplace_back (queues[q].points[p].sample, q, p);
    // Stable, so points on the same frame keep queue order and their order within a queue: queue 0
    // at frame 10 and queue 1 at frame 5 give (5,1,0) then (10,0,0).
    std::stable_sort (o.order.begin(), o.order.end(),
                      [] (const auto& a, const auto& b) { return std::get<0> (a) < std::get<0> (b); });

    // Points the sequence port back at the vector, since `writeSequence` may have left it on the
    // guarded copy.
    connectPort (portIndex (Port::sequenceIn), o.inputSequence.data());
    auto* forge = &o.forge;
    lv2_atom_forge_set_buffer (forge, reinterpret_cast<uint8_t*> (o.inputSequence.data()),
                               o.inputSequence.size() * sizeof (std::uint64_t));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (forge, &sequence, 0);
    const auto midiEvent = o.urid (LV2_MIDI__MidiEvent);
    for (const int pitch : notes)
    {
        // Note-on, MIDI channel 1, velocity 110; every note goes at frame 0, ahead of any queued
        // point on that frame.
        const uint8_t noteOn[3] { 0x90, (uint8_t) pitch, 110 };
        lv2_atom_forge_frame_time (forge, 0);
        lv2_atom_forge_atom (forge, 3, midiEvent);
        lv2_atom_forge_write (forge, noteOn, 3);
    }
    for (const auto& [frame, q, p] : o.order)
    {
        lv2_atom_forge_frame_time (forge, frame);
        LV2_Atom_Forge_Frame object;
        lv2_atom_forge_object (forge, &object, 0, o.urid (LV2_PATCH__Set));
        lv2_atom_forge_key (forge, o.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (forge, o.urid (o.uri + ":" + queues[q].parameterId));
        lv2_atom_forge_key (forge, o.urid (LV2_PATCH__value));
        lv2_atom_forge_float (forge, (float) queues[q].points[p].value);
        lv2_atom_forge_pop (forge, &object);
    }
    lv2_atom_forge_pop (forge, &sequence);

    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (o.outputSequence.data());
    // A Chunk sized to the whole buffer tells the plug-in how much room it may write.
    out->atom.type = o.urid (LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (o.outputSequence.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));

    const auto outputs = (uint32_t) o.audioInputs;
    for (int c = 0; c < o.audioOutputs; ++c)
    {
        // Channel 0 goes to `left`, channel 1 to `right` when given, and every other channel to
        // its spare buffer.
        float* target = c == 0 ? left : c == 1 && right != nullptr ? right : o.spareOutputs[(size_t) c].get();
        o.descriptor->connect_port (o.instance, outputs + (uint32_t) c, target);
    }
    o.descriptor->run (o.instance, (uint32_t) numSamples);

    int echoed = 0;
    const auto set = o.urid (LV2_PATCH__Set), property = o.urid (LV2_PATCH__property);
    LV2_ATOM_SEQUENCE_FOREACH (out, event)
    {
        if (event->body.type != o.urid (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != set)
            continue;
        const LV2_Atom* named = nullptr;
        // Reads the patch:property value, if any; the trailing 0 ends the key list.
        lv2_atom_object_get (object, property, &named, 0);
        if (named == nullptr || named->type != o.urid (LV2_ATOM__URID))
            continue;
        for (const auto& queue : queues)
            if (reinterpret_cast<const LV2_Atom_URID*> (named)->body == o.urid (o.uri + ":" + queue.parameterId))
                ++echoed;
    }
    return echoed;
}

void Lv2Host::runEvents (int numSamples, const std::vector<Lv2Event>& events, float* left, float* right)
{
    writeSequence (events);
    runWritten (numSamples, left, right);
}

// Lays events out by hand rather than with the forge, so an event can claim more bytes than it
// carries.
void Lv2Host::writeSequence (const std::vector<Lv2Event>& events)
{
    auto& o = *objects;
    auto* bytes = reinterpret_cast<uint8_t*> (o.inputSequence.data());
    const auto room = o.inputSequence.size() * sizeof (std::uint64_t);
    size_t at = sizeof (LV2_Atom_Sequence);
    for (const auto& event : events)
    {
        // Bodies are padded to 8 bytes with zeros: a 3-byte MIDI body takes 8, so with its 16-byte
        // header the event takes 24.
        const auto padded = (event.body.size() + 7) & ~(size_t) 7;
        if (at + sizeof (LV2_Atom_Event) + padded > room)
            throw std::runtime_error ("the events do not fit the host's sequence buffer");
        LV2_Atom_Event header {};
        header.time.frames = event.frame;
        // A `claimedSize` above the real size makes the header promise bytes that were never
        // written.
        header.body.size = std::max (event.claimedSize, (uint32_t) event.body.size());
        header.body.type = o.urid (event.type);
        std::memcpy (bytes + at, &header, sizeof (header));
        std::memset (bytes + at + sizeof (header), 0, padded);
        if (! event.body.empty())
            std::memcpy (bytes + at + sizeof (header), event.body.data(), event.body.size());
        at += sizeof (header) + padded;
    }
    auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (bytes);
    sequence->atom.type = o.urid (LV2_ATOM__Sequence);
    // An atom's size excludes its own 8-byte header.
    sequence->atom.size = (uint32_t) (at - sizeof (LV2_Atom));
    sequence->body.unit = 0;
    sequence->body.pad = 0;

    // The sequence is handed over from the end of a region followed by a page
    // that cannot be read, so any read past its end stops the process, with
    // or without a sanitizer.
    if (o.guarded == nullptr)
    {
        const auto page = (size_t) sysconf (_SC_PAGESIZE);
        // Rounds the buffer's size up to whole pages; 2 MiB is already a multiple of 4096, so it
        // stays 2097152.
        o.guardedBytes = (room + page - 1) / page * page;
        o.guarded = mmap (nullptr, o.guardedBytes + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (o.guarded == MAP_FAILED || mprotect (static_cast<uint8_t*> (o.guarded) + o.guardedBytes, page, PROT_NONE) != 0)
            throw std::runtime_error ("cannot map the host's guarded sequence buffer");
    }
    // The sequence is copied so its last byte sits right before the guard page.
    auto* start = static_cast<uint8_t*> (o.guarded) + o.guardedBytes - at;
    std::memcpy (start, bytes, at);
    connectPort (portIndex (Port::sequenceIn), start);
}

void Lv2Host::runWritten (int numSamples, float* left, float* right, bool enabled)
{
    // Plays whatever the sequence port points at, which is the guarded copy after `writeSequence`.
    objects->enabledPort = enabled ? 1.0f : 0.0f;
    connectOutputs (left, right);
    runRaw ((uint32_t) numSamples);
}

Lv2Event Lv2Host::midi (std::int64_t frame, std::vector<std::uint8_t> bytes)
{
    // A claimed size of 0 lets the body's own length stand.
    return { frame, LV2_MIDI__MidiEvent, std::move (bytes), 0 };
}

namespace
{
/** The body (after its atom header) of an object of a type whose properties
    `writeProperties` writes into a forge, each a key and its value. */
template <typename WriteProperties>
std::vector<std::uint8_t> objectBody (LV2_URID_Map& map, LV2_URID type, WriteProperties&& writeProperties)
{
    // A 4096-byte scratch buffer; the object is forged into it, and the bytes after its atom
    // header, `atom->size` of them, are returned.
    std::vector<std::uint64_t> buffer (512, 0);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init (&forge, &map);
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (buffer.data()), buffer.size() * sizeof (std::uint64_t));
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_object (&forge, &object, 0, type);
    writeProperties (&forge);
    lv2_atom_forge_pop (&forge, &object);
    const auto* atom = reinterpret_cast<const LV2_Atom*> (buffer.data());
    const auto* body = reinterpret_cast<const std::uint8_t*> (atom + 1);
    return { body, body + atom->size };
}
} // namespace

Lv2Event Lv2Host::patchSet (std::int64_t frame, const std::string& parameterId, float value)
{
    auto& o = *objects;
    // The property is named by the plug-in's URI, a colon and the parameter id.
    const auto parameter = o.urid (o.uri + ":" + parameterId);
    return { frame, LV2_ATOM__Object, objectBody (o.map, o.urid (LV2_PATCH__Set), [&] (LV2_Atom_Forge* forge)
    {
        lv2_atom_forge_key (forge, o.urid (LV2_PATCH__property));
        lv2_atom_forge_urid (forge, parameter);
        lv2_atom_forge_key (forge, o.urid (LV2_PATCH__value));
        lv2_atom_forge_float (forge, value);
    }), 0 };
}

Lv2Event Lv2Host::position (std::int64_t frame, float beatsPerMinute, double beat, float speed,
                            std::optional<std::int64_t> timeFrame, std::optional<float> beatsPerBar)
{
    auto& o = *objects;
    return { frame, LV2_ATOM__Object, objectBody (o.map, o.urid (LV2_TIME__Position), [&] (LV2_Atom_Forge* forge)
    {
        lv2_atom_forge_key (forge, o.urid (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (forge, beatsPerMinute);
        lv2_atom_forge_key (forge, o.urid (LV2_TIME__beat));
        lv2_atom_forge_double (forge, beat);
        lv2_atom_forge_key (forge, o.urid (LV2_TIME__speed));
        lv2_atom_forge_float (forge, speed);
        // The frame and the bar length are written only when given; a bar length brings a beat
        // unit of 4.
        if (timeFrame.has_value())
        {
            lv2_atom_forge_key (forge, o.urid (LV2_TIME__frame));
            lv2_atom_forge_long (forge, *timeFrame);
        }
        if (beatsPerBar.has_value())
        {
            lv2_atom_forge_key (forge, o.urid (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (forge, *beatsPerBar);
            lv2_atom_forge_key (forge, o.urid (LV2_TIME__beatUnit));
            lv2_atom_forge_int (forge, 4);
        }
    }), 0 };
}

Lv2Event Lv2Host::positionWithDouble (std::int64_t frame, const std::string& timeKey, double value)
{
    auto& o = *objects;
    // Fixed tempo 120, beat 0 and speed 1, then the chosen time key written as a double whatever
    // its usual type; a beat unit first gets a bar length of 4.
    return { frame, LV2_ATOM__Object, objectBody (o.map, o.urid (LV2_TIME__Position), [&] (LV2_Atom_Forge* forge)
    {
        lv2_atom_forge_key (forge, o.urid (LV2_TIME__beatsPerMinute));
        lv2_atom_forge_float (forge, 120.0f);
        lv2_atom_forge_key (forge, o.urid (LV2_TIME__beat));
        lv2_atom_forge_double (forge, 0.0);
        lv2_atom_forge_key (forge, o.urid (LV2_TIME__speed));
        lv2_atom_forge_float (forge, 1.0f);
        const auto key = std::string (LV2_TIME_PREFIX) + timeKey;
        if (key == LV2_TIME__beatUnit)
        {
            lv2_atom_forge_key (forge, o.urid (LV2_TIME__beatsPerBar));
            lv2_atom_forge_float (forge, 4.0f);
        }
        lv2_atom_forge_key (forge, o.urid (key.c_str()));
        lv2_atom_forge_double (forge, value);
    }), 0 };
}

// Empty when there is no state interface or the save fails.
std::vector<Lv2StateProperty> Lv2Host::saveState()
{
    auto& o = *objects;
    auto* state = o.stateInterface();
    o.savedProperties.clear();
    if (state == nullptr)
        return {};
    const auto status = state->save (o.instance, [] (LV2_State_Handle handle, uint32_t key, const void* value, size_t size,
                                                     uint32_t type, uint32_t flags) -> LV2_State_Status
    {
        auto& host = *static_cast<Objects*> (handle);
        // Turns a number back into its URI by a linear search; an unknown number yields an empty
        // string.
        const auto uriOf = [&host] (uint32_t urid)
        {
            for (const auto& [text, number] : host.uris)
                if (number == urid)
                    return text;
            return std::string();
        };
        const auto* bytes = static_cast<const std::uint8_t*> (value);
        // Copies the bytes, since the plug-in's pointer is only good during the callback.
        host.savedProperties.push_back ({ uriOf (key), uriOf (type), std::vector<std::uint8_t> (bytes, bytes + size), flags });
        return LV2_STATE_SUCCESS;
    }, &o, 0, o.featureList.data());
    if (status != LV2_STATE_SUCCESS)
        return {};
    return o.savedProperties;
}

bool Lv2Host::restoreSaved (const std::vector<Lv2StateProperty>& saved)
{
    auto& o = *objects;
    auto* state = o.stateInterface();
    if (state == nullptr)
        return false;
    o.restoredProperties.clear();
    for (const auto& property : saved)
        o.restoredProperties.push_back ({ o.urid (property.key), o.urid (property.type), property.value.data(), property.value.size() });
    const auto status = state->restore (o.instance, [] (LV2_State_Handle handle, uint32_t key, size_t* valueSize,
                                                        uint32_t* type, uint32_t* flags) -> const void*
    {
        // The first entry with a matching key answers, so a duplicate later key is never seen.
        for (const auto& held : static_cast<Objects*> (handle)->restoredProperties)
            if (held.key == key)
            {
                *valueSize = held.size;
                *type = held.type;
                *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
                return held.value;
            }
        return nullptr;
    }, &o, 0, o.featureList.data());
    return status == LV2_STATE_SUCCESS;
}

bool Lv2Host::restoreProgram (std::int32_t program)
{
    auto& o = *objects;
    o.program = program;
    return o.restoreOnly ({ o.urid (o.uri + ":Program"), o.urid (LV2_ATOM__Int), &o.program, sizeof (o.program) });
}

bool Lv2Host::stateCallsWithoutFunctions()
{
    auto& o = *objects;
    auto* state = o.stateInterface();
    if (state == nullptr)
        return false;
    // Both state calls get null callbacks; the result is true only when both fail and extension
    // data for a null URI is null.
    const auto restored = state->restore (o.instance, nullptr, &o, 0, o.featureList.data());
    const auto saved = state->save (o.instance, nullptr, &o, 0, o.featureList.data());
    const auto* unnamed = o.descriptor->extension_data (nullptr);
    return restored != LV2_STATE_SUCCESS && saved != LV2_STATE_SUCCESS && unnamed == nullptr;
}

void Lv2Host::callsOnNullInstance()
{
    auto& o = *objects;
    // Every entry point gets a null instance; activate and deactivate are optional, so they are
    // called only when present.
    o.descriptor->connect_port (nullptr, 0, o.inputSequence.data());
    if (o.descriptor->activate != nullptr)
        o.descriptor->activate (nullptr);
    o.descriptor->run (nullptr, 64);
    if (o.descriptor->deactivate != nullptr)
        o.descriptor->deactivate (nullptr);
    o.descriptor->cleanup (nullptr);
}

void Lv2Host::connectOutputs (float* left, float* right)
{
    auto& o = *objects;
    auto* out = reinterpret_cast<LV2_Atom_Sequence*> (o.outputSequence.data());
    // Same output setup as in `run`: a Chunk announcing the full buffer, then each channel's
    // target.
    out->atom.type = o.urid (LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (o.outputSequence.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));
    for (int c = 0; c < o.audioOutputs; ++c)
    {
        float* target = c == 0 ? left : c == 1 && right != nullptr ? right : o.spareOutputs[(size_t) c].get();
        connectPort ((uint32_t) (o.audioInputs + c), target);
    }
}
} // namespace hostcheck
