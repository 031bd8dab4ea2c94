/*
 * Opens a .vst3 bundle's Linux x86-64 library, runs its ModuleEntry when it exports one, takes the
 * factory from GetPluginFactory and returns the id of the first class whose category is the audio
 * effect class. Each failure throws std::runtime_error, and the library handle is never closed.
 */
#include "Vst3Bundle.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <juce_core/juce_core.h>

#include <cstring>
#include <dlfcn.h>
#include <stdexcept>

namespace hostcheck
{
using namespace Steinberg;

Vst3Factory loadVst3Factory (const std::string& bundlePath)
{
    Vst3Factory made;
    const auto name = juce::File (bundlePath).getFileNameWithoutExtension();
    // For a bundle Gain.vst3 the library is Gain.vst3/Contents/x86_64-linux/Gain.so.
    const auto library = juce::File (bundlePath).getChildFile ("Contents/x86_64-linux").getChildFile (name + ".so");
    made.library = dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (made.library == nullptr)
        throw std::runtime_error ("cannot load " + library.getFullPathName().toStdString() + ": " + dlerror());

    using ModuleEntry = bool (*) (void*);
    // ModuleEntry is optional here, and its boolean result is not checked.
    if (auto entry = reinterpret_cast<ModuleEntry> (dlsym (made.library, "ModuleEntry")))
        entry (made.library);
    using GetFactory = IPluginFactory* (PLUGIN_API*) ();
    auto getFactory = reinterpret_cast<GetFactory> (dlsym (made.library, "GetPluginFactory"));
    made.factory = getFactory != nullptr ? getFactory() : nullptr;
    if (made.factory == nullptr)
        throw std::runtime_error ("no plug-in factory");

    for (int32 i = 0; i < made.factory->countClasses(); ++i)
    {
        PClassInfo info {};
        if (made.factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (made.componentClass, info.cid, sizeof (TUID));
            return made;
        }
    }
    throw std::runtime_error ("the factory lists no audio component");
}
} // namespace hostcheck
