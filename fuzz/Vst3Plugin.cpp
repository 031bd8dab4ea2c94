/*
 * Builds the plug-in instances the vst3_host_calls target plays, and loads the bundle they come
 * from. An Instance asks the factory for the component, initialises it, gets its controller class,
 * then creates and initialises that controller, queries the optional interfaces and connects the
 * two connection points to each other; its destructor undoes this. The library function loads the
 * factory once per process. It then uses one short-lived instance to record the parameter ids, ids
 * just outside them, and the state a fresh component saves.
 */
#include "fuzz/Vst3Plugin.h"

#include "fuzz/Targets.h"
#include "fuzz/Vst3HostObjects.h"
#include "plugin/HostileChunks.h"
#include "tools/hostcheck/Vst3Bundle.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace qv::fuzz::vst3plugin
{
using hostcheck::vst3objects::query;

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
    // Connecting both ways lets messages sent by either side reach the other.
    componentPoint->connect (controllerPoint);
    controllerPoint->connect (componentPoint);
}

Instance::~Instance()
{
    // Processing goes off before the component is made inactive, the reverse of the order in which
    // a host starts them.
    processor->setProcessing (false);
    component->setActive (false);
    componentPoint->disconnect (controllerPoint);
    controllerPoint->disconnect (componentPoint);
    // Each interface taken by query is released once; a null one, which the plug-in lacks, is
    // skipped.
    for (FUnknown* object : { static_cast<FUnknown*> (unitInfo), static_cast<FUnknown*> (infoListener),
                              static_cast<FUnknown*> (midiMapping), static_cast<FUnknown*> (controllerPoint),
                              static_cast<FUnknown*> (componentPoint), static_cast<FUnknown*> (processor) })
        if (object != nullptr)
            object->release();
    // The controller and the component are terminated only after every interface queried from them
    // has been released.
    controller->terminate();
    controller->release();
    component->terminate();
    component->release();
}

Library& library (const char* target)
{
    // The lambda runs only on the first call, with that call's target. The Library is never freed,
    // so the reference stays valid until exit.
    static auto* kept = [target]
    {
        auto* made = new Library();
        const auto bundle = hostilechunks::builtBundle();
        if (! bundle.isDirectory())
            broken (target, "no built VST3 bundle beside the program");
        try
        {
            const auto loaded = hostcheck::loadVst3Factory (bundle.getFullPathName().toStdString());
            made->factory = loaded.factory;
            // TUID is an array, so it is copied with memcpy rather than assigned.
            std::memcpy (made->componentClass, loaded.componentClass, sizeof (TUID));
        }
        catch (const std::exception& e)
        {
            broken (target, juce::String ("the bundle did not load: ") + e.what());
        }

        // This instance ends when the lambda returns, and its destructor shuts it down as a host
        // would.
        Instance first (*made->factory, made->componentClass, target);
        for (int32 i = 0; i < first.controller->getParameterCount(); ++i)
        {
            Vst::ParameterInfo info {};
            if (first.controller->getParameterInfo (i, info) != kResultOk)
                continue;
            made->listed.push_back (info.id);
            // A title starting with "MIDI CC " puts the id in controllers, and any other title
            // puts it in own. An id whose info can't be read goes into neither.
            const juce::String title (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (info.title)));
            (title.startsWith ("MIDI CC ") ? made->controllers : made->own).push_back (info.id);
        }
        if (made->own.empty() || made->controllers.empty())
            broken (target, "the controller lists no parameters");
        std::sort (made->listed.begin(), made->listed.end());
        const auto [low, high] = std::minmax_element (made->controllers.begin(), made->controllers.end());
        // For example, controllers spanning 1000..1127 give 0, 999, 1128 and the three fixed ids.
        // A lowest id of 0 wraps to 0xffffffff.
        made->edges = { 0u, *low - 1, *high + 1, 0x7fffffffu, 0x80000000u, 0xffffffffu };
        // The stream starts empty and collects in written what getState writes.
        hostobjects::Stream saved (nullptr, 0, false, 0);
        if (first.component->getState (&saved) != kResultOk || saved.written.empty())
            broken (target, "a fresh instance saved no state");
        made->fresh = std::move (saved.written);
        return made;
    }();
    return *kept;
}
} // namespace qv::fuzz::vst3plugin
