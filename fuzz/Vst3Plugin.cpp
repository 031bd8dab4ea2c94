#include "fuzz/Vst3Plugin.h"

#include "fuzz/Targets.h"
#include "fuzz/Vst3HostObjects.h"
#include "plugin/HostileChunks.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>

namespace qv::fuzz::vst3plugin
{
namespace
{
template <typename Interface>
Interface* query (FUnknown* object, const TUID iid)
{
    void* result = nullptr;
    if (object == nullptr || object->queryInterface (iid, &result) != kResultOk)
        return nullptr;
    return static_cast<Interface*> (result);
}
} // namespace

Instance::Instance (IPluginFactory& factory, const TUID componentClass, const char* target)
{
    if (factory.createInstance (componentClass, Vst::IComponent_iid, reinterpret_cast<void**> (&component)) != kResultOk
        || component == nullptr || component->initialize (nullptr) != kResultOk)
        broken (target, "the bundle made no component");
    processor = query<Vst::IAudioProcessor> (component, Vst::IAudioProcessor_iid);
    TUID controllerClass {};
    if (processor == nullptr || component->getControllerClassId (controllerClass) != kResultOk
        || factory.createInstance (controllerClass, Vst::IEditController_iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr || controller->initialize (nullptr) != kResultOk)
        broken (target, "the bundle made no edit controller");
    componentPoint = query<Vst::IConnectionPoint> (component, Vst::IConnectionPoint_iid);
    controllerPoint = query<Vst::IConnectionPoint> (controller, Vst::IConnectionPoint_iid);
    midiMapping = query<Vst::IMidiMapping> (controller, Vst::IMidiMapping_iid);
    infoListener = query<Vst::ChannelContext::IInfoListener> (controller, Vst::ChannelContext::IInfoListener_iid);
    unitInfo = query<Vst::IUnitInfo> (controller, Vst::IUnitInfo_iid);
    if (componentPoint == nullptr || controllerPoint == nullptr)
        broken (target, "the plug-in has no connection point");
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
}

Instance::~Instance()
{
    processor->setProcessing (false);
    component->setActive (false);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    for (FUnknown* object : { static_cast<FUnknown*> (unitInfo), static_cast<FUnknown*> (infoListener),
                              static_cast<FUnknown*> (midiMapping), static_cast<FUnknown*> (controllerPoint),
                              static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (processor) })
        if (object != nullptr)
            object->release();
    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
}

Library& library (const char* target)
{
    static auto* kept = [target]
    {
        auto* made = new Library();
        const auto bundle = hostilechunks::builtBundle();
        if (! bundle.isDirectory())
            broken (target, "no built VST3 bundle beside the program");
        const auto file = bundle.getChildFile ("Contents/x86_64-linux").getChildFile (bundle.getFileNameWithoutExtension() + ".so");
        auto* handle = dlopen (file.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr)
            broken (target, juce::String ("the bundle's library did not load: ") + juce::String (dlerror()));
        using ModuleEntry = bool (*) (void*);
        if (auto entry = reinterpret_cast<ModuleEntry> (dlsym (handle, "ModuleEntry")))
            entry (handle);
        using GetFactory = IPluginFactory* (PLUGIN_API*) ();
        auto getFactory = reinterpret_cast<GetFactory> (dlsym (handle, "GetPluginFactory"));
        made->factory = getFactory != nullptr ? getFactory() : nullptr;
        if (made->factory == nullptr)
            broken (target, "the bundle has no plug-in factory");
        bool found = false;
        for (int32 i = 0; i < made->factory->countClasses() && ! found; ++i)
        {
            PClassInfo info {};
            if (made->factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                std::memcpy (made->componentClass, info.cid, sizeof (TUID));
                found = true;
            }
        }
        if (! found)
            broken (target, "the bundle's factory lists no audio component");

        Instance first (*made->factory, made->componentClass, target);
        for (int32 i = 0; i < first.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (first.controller->getParameterInfo (i, info) != kResultOk)
                continue;
            made->listed.push_back (info.id);
            const juce::String title (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
            (title.startsWith ("MIDI CC ") ? made->controllers : made->own).push_back (info.id);
        }
        if (made->own.empty() || made->controllers.empty())
            broken (target, "the controller lists no parameters");
        std::sort (made->listed.begin(), made->listed.end());
        const auto [low, high] = std::minmax_element (made->controllers.begin(), made->controllers.end());
        made->edges = { 0u, *low - 1, *high + 1, 0x7fffffffu, 0x80000000u, 0xffffffffu };
        hostobjects::Stream saved (nullptr, 0, false, 0);
        if (first.component->getState (&saved) != kResultOk || saved.written.empty())
            broken (target, "a fresh instance saved no state");
        made->fresh = std::move (saved.written);
        return made;
    }();
    return *kept;
}
} // namespace qv::fuzz::vst3plugin
