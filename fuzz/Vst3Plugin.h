#pragma once

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstchannelcontextinfo.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivstmessage.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <vector>

/*  The built VST3 bundle as the vst3_host_calls fuzz target plays it: its
    library, loaded once a process with what every instance lists and saves
    alike, and an instance made, connected and ended as a host does it. A
    fresh instance for each input costs more than one kept, but an input
    then plays the same way whatever ran before it, so a find reproduces
    from its input alone. Only files built with the SDK's include path
    include this header. */

namespace qv::fuzz::vst3plugin
{
using namespace Steinberg;

/** One plug-in as a host makes it: the component and its audio processor, the
    edit controller, both initialised and connected both ways, and the
    controller's other interfaces (null where it lacks one). A failure to make
    it is a broken promise of the target named. */
struct Instance
{
    Instance (IPluginFactory& factory, const TUID componentClass, const char* target);
    /** As a host ends a plug-in: processing off, inactive, disconnected, terminated and released. */
    ~Instance();

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    Vst::IEditController* controller = nullptr;
    Vst::IConnectionPoint* componentPoint = nullptr;
    Vst::IConnectionPoint* controllerPoint = nullptr;
    Vst::IMidiMapping* midiMapping = nullptr;
    Vst::ChannelContext::IInfoListener* infoListener = nullptr;
    Vst::IUnitInfo* unitInfo = nullptr;
};

struct Library
{
    IPluginFactory* factory = nullptr;
    TUID componentClass {};
    /** The parameters the controller lists: ours with the wrapper's own
        (bypass, program), and the wrapper's MIDI controller parameters; all
        of them, sorted; and ids just outside those lists. */
    std::vector<Vst::ParamID> own, controllers, listed, edges;
    /** What a fresh instance saves. */
    std::vector<char> fresh;
};

/** The bundle beside the program, loaded the first time; a failure to load it
    is a broken promise of the target named. Message thread. */
Library& library (const char* target);
} // namespace qv::fuzz::vst3plugin
