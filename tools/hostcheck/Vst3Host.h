#pragma once

// A bare VST3 host for checking what the wrapper does with a host's timed
// parameter points: it loads the bundle's library, builds the component and
// its edit controller and connects them, as a host does, then processes
// blocks with any number of points per parameter queue, notes at sample 0
// and an output parameter list that counts what the plug-in reports back.
// Everything a block needs is reserved before it, so the host itself makes
// no heap call while the plug-in processes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace hostcheck
{
struct HostPoint
{
    int sample = 0;
    double value = 0.0;
};

/** Every point for one parameter in one block, the parameter named by its id. */
struct HostQueue
{
    std::string parameterId;
    std::vector<HostPoint> points;
};

class Vst3Host
{
public:
    /** Loads the library of a .vst3 bundle and creates, connects and initialises the plug-in; throws on failure. */
    explicit Vst3Host (const std::string& bundlePath);
    ~Vst3Host();

    /** How a host's stream hands over a saved state: without a size (the plug-in
        reads until it runs dry), with its size, or with its size but in pieces
        of at most pieceBytes a read, as some hosts' streams do. */
    enum class Stream
    {
        unsized,
        sized,
        sizedInPieces
    };

    /** Hands the component a saved state, as a host restoring a project does. */
    bool setState (const void* data, size_t size, Stream stream = Stream::unsized, int pieceBytes = 4096);

    /** What the component saves, as a host saving a project stores it. */
    std::vector<char> getState();

    /** Sets up processing at the rate and maximum block length, activates it and starts processing. */
    void start (double sampleRate, int maximumBlockLength);

    /** Processes one block: the queues (all their points), note-ons at sample 0, the
        outputs of the main bus into left and right. A block of 0 samples with no
        buses is a flush call. Returns the number of points the plug-in wrote back
        into the output parameter list for the parameters named in the queues. */
    int process (int numSamples, const std::vector<HostQueue>& queues, const std::vector<int>& notes,
                 float* left, float* right, bool flush = false);

    /** The VST3 id of a parameter of the processor, by its parameter id; fails when the controller does not list it. */
    std::uint32_t parameterTag (const std::string& parameterId) const;
    /** The VST3 id of the wrapper's own bypass parameter. */
    std::uint32_t bypassTag() const;
    /** The number of parameters the controller lists: non-zero once it is connected to the component. */
    int controllerParameterCount() const;

    struct Objects;

private:
    std::unique_ptr<Objects> objects;
};
} // namespace hostcheck
