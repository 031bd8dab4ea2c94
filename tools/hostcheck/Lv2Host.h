#pragma once

// A bare LV2 host for checking what the wrapper does with a host's timed
// parameter messages: it loads the bundle's library, instantiates the plug-in
// with the features it asks for, and runs blocks whose input sequence holds
// patch:Set messages at their frames and note-ons at frame 0, counting the
// patch:Set messages the plug-in writes back for the parameters it was sent.
// Everything a block needs is reserved before it.

#include "Vst3Host.h"

#include <memory>
#include <string>
#include <vector>

namespace hostcheck
{
class Lv2Host
{
public:
    /** Loads the library in an .lv2 bundle folder and instantiates the plug-in named by
        its URI with the given audio port counts; throws on failure. */
    Lv2Host (const std::string& bundlePath, const std::string& uri, double sampleRate, int maximumBlockLength,
             int audioInputs, int audioOutputs);
    ~Lv2Host();

    /** Restores a saved state given as the processor's state bytes, as a host loading a session does. */
    bool restoreState (const void* data, size_t size);

    /** Restores a session's StateString as it stands (the framework's base64 form of the state). */
    bool restoreStateString (const std::string& text);

    /** Runs one block: a patch:Set per point (the values in the parameter's own units),
        note-ons at frame 0, the main outputs into left and right; enabled false runs it
        bypassed through the lv2:enabled port. Returns the number of patch:Set messages
        the plug-in wrote back for the parameters named in the queues. */
    int run (int numSamples, const std::vector<HostQueue>& queues, const std::vector<int>& notes,
             float* left, float* right, bool enabled = true);

    struct Objects;

private:
    std::unique_ptr<Objects> objects;
};
} // namespace hostcheck
