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
#include <lv2/urid/urid.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <stdexcept>
#include <tuple>

namespace hostcheck
{
struct Lv2Host::Objects
{
    void* library = nullptr;
    const LV2_Descriptor* descriptor = nullptr;
    LV2_Handle instance = nullptr;
    std::string uri;
    int audioInputs = 0, audioOutputs = 0;

    std::map<std::string, LV2_URID> uris;
    LV2_URID_Map map { this, [] (LV2_URID_Map_Handle handle, const char* text) -> LV2_URID
    {
        auto& known = static_cast<Objects*> (handle)->uris;
        const auto [at, added] = known.emplace (text, (LV2_URID) known.size() + 1);
        return at->second;
    } };
    int32_t maximumBlockLength = 0;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature { LV2_URID__map, &map };
    LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    LV2_Feature optionsFeature { LV2_OPTIONS__options, nullptr };
    const LV2_Feature* features[4] { &mapFeature, &boundedFeature, &optionsFeature, nullptr };

    std::vector<std::vector<float>> inputs, spareOutputs;
    std::vector<std::uint64_t> inputSequence, outputSequence;
    float latency = 0.0f, freeWheeling = 0.0f, enabledPort = 1.0f;
    std::vector<std::tuple<int, size_t, size_t>> order;
    LV2_Atom_Forge forge {};

    std::string stateText;

    LV2_URID urid (const std::string& text) { return map.map (map.handle, text.c_str()); }
};

Lv2Host::Lv2Host (const std::string& bundlePath, const std::string& uri, double sampleRate, int maximumBlockLength,
                  int audioInputs, int audioOutputs)
    : objects (std::make_unique<Objects>())
{
    auto& o = *objects;
    o.uri = uri;
    o.audioInputs = audioInputs;
    o.audioOutputs = audioOutputs;
    const auto bundle = juce::File (bundlePath);
    // The bundle's manifest names its library; JUCE's is the one .so in the folder.
    const auto libraries = bundle.findChildFiles (juce::File::findFiles, false, "*.so");
    const auto library = libraries.isEmpty() ? bundle.getChildFile ("missing.so") : libraries.getFirst();
    o.library = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (o.library == nullptr)
        throw std::runtime_error ("cannot load " + library.getFullPathName().toStdString() + ": " + dlerror());
    auto descriptorAt = reinterpret_cast<LV2_Descriptor_Function> (dlsym (o.library, "lv2_descriptor"));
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

    o.maximumBlockLength = maximumBlockLength;
    o.options = { { LV2_OPTIONS_INSTANCE, 0, o.urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t),
                    o.urid (LV2_ATOM__Int), &o.maximumBlockLength },
                  { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    o.optionsFeature.data = o.options.data();
    o.instance = o.descriptor->instantiate (o.descriptor, sampleRate, bundle.getFullPathName().toRawUTF8(), o.features);
    if (o.instance == nullptr)
        throw std::runtime_error ("instantiation refused");

    lv2_atom_forge_init (&o.forge, &o.map);
    o.inputs.assign ((size_t) audioInputs, std::vector<float> ((size_t) maximumBlockLength, 0.0f));
    o.spareOutputs.assign ((size_t) audioOutputs, std::vector<float> ((size_t) maximumBlockLength, 0.0f));
    o.inputSequence.assign (1 << 16, 0);
    o.outputSequence.assign (1 << 16, 0);
    o.order.reserve (1 << 14);
    for (int i = 0; i < audioInputs; ++i)
        o.descriptor->connect_port (o.instance, (uint32_t) i, o.inputs[(size_t) i].data());
    const auto controls = (uint32_t) (audioInputs + audioOutputs);
    o.descriptor->connect_port (o.instance, controls + 0, o.inputSequence.data());
    o.descriptor->connect_port (o.instance, controls + 1, o.outputSequence.data());
    o.descriptor->connect_port (o.instance, controls + 2, &o.latency);
    o.descriptor->connect_port (o.instance, controls + 3, &o.freeWheeling);
    o.descriptor->connect_port (o.instance, controls + 4, &o.enabledPort);
    if (o.descriptor->activate != nullptr)
        o.descriptor->activate (o.instance);
    // Every URID a block uses is mapped now, not while the plug-in runs.
    for (const char* name : { LV2_ATOM__Sequence, LV2_ATOM__Chunk, LV2_ATOM__Object, LV2_ATOM__URID, LV2_ATOM__Float,
                              LV2_PATCH__Set, LV2_PATCH__property, LV2_PATCH__value, LV2_MIDI__MidiEvent })
        o.urid (name);
}

Lv2Host::~Lv2Host()
{
    auto& o = *objects;
    if (o.instance != nullptr)
    {
        if (o.descriptor->deactivate != nullptr)
            o.descriptor->deactivate (o.instance);
        o.descriptor->cleanup (o.instance);
    }
    // The library stays loaded: its message thread may still be winding down.
}

bool Lv2Host::restoreState (const void* data, size_t size)
{
    return restoreStateString (juce::MemoryBlock (data, size).toBase64Encoding().toStdString());
}

bool Lv2Host::restoreStateString (const std::string& text)
{
    auto& o = *objects;
    auto* state = static_cast<const LV2_State_Interface*> (o.descriptor->extension_data (LV2_STATE__interface));
    if (state == nullptr)
        return false;
    o.stateText = text;
    o.urid (o.uri + ":StateString");
    o.urid (o.uri + ":Program");
    const auto status = state->restore (o.instance, [] (LV2_State_Handle handle, uint32_t key, size_t* valueSize,
                                                         uint32_t* type, uint32_t* flags) -> const void*
    {
        auto& self = *static_cast<Objects*> (handle);
        if (key != self.urid (self.uri + ":StateString"))
            return nullptr;
        *valueSize = self.stateText.size() + 1;
        *type = self.urid (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return self.stateText.c_str();
    }, &o, 0, o.features);
    return status == LV2_STATE_SUCCESS;
}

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
    std::stable_sort (o.order.begin(), o.order.end(),
                      [] (const auto& a, const auto& b) { return std::get<0> (a) < std::get<0> (b); });

    auto* forge = &o.forge;
    lv2_atom_forge_set_buffer (forge, reinterpret_cast<uint8_t*> (o.inputSequence.data()),
                               o.inputSequence.size() * sizeof (std::uint64_t));
    LV2_Atom_Forge_Frame sequence;
    lv2_atom_forge_sequence_head (forge, &sequence, 0);
    const auto midiEvent = o.urid (LV2_MIDI__MidiEvent);
    for (const int pitch : notes)
    {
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
    out->atom.type = o.urid (LV2_ATOM__Chunk);
    out->atom.size = (uint32_t) (o.outputSequence.size() * sizeof (std::uint64_t) - sizeof (LV2_Atom));

    const auto outputs = (uint32_t) o.audioInputs;
    for (int c = 0; c < o.audioOutputs; ++c)
    {
        float* target = c == 0 ? left : c == 1 && right != nullptr ? right : o.spareOutputs[(size_t) c].data();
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
        lv2_atom_object_get (object, property, &named, 0);
        if (named == nullptr || named->type != o.urid (LV2_ATOM__URID))
            continue;
        for (const auto& queue : queues)
            if (reinterpret_cast<const LV2_Atom_URID*> (named)->body == o.urid (o.uri + ":" + queue.parameterId))
                ++echoed;
    }
    return echoed;
}
} // namespace hostcheck
