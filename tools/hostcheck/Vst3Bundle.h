#pragma once

#include <pluginterfaces/base/ipluginbase.h>

#include <string>

/*  The library of a built .vst3 bundle, loaded as a host loads it: its entry
    called, its factory taken and its audio component's class found. The bare
    host (Vst3Host) and the host-call fuzz target load it the same way. Only
    files built with the SDK's include path include this header. */

namespace hostcheck
{
struct Vst3Factory
{
    void* library = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    /** The class of the first audio component the factory lists. */
    Steinberg::TUID componentClass {};
};

/** Loads the library of the bundle at `bundlePath`; throws std::runtime_error
    saying what failed. The library stays loaded for good: a plug-in's
    message thread may still be winding down after its last instance. */
Vst3Factory loadVst3Factory (const std::string& bundlePath);
} // namespace hostcheck
