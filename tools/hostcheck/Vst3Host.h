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
#include <optional>
#include <string>
#include <vector>

namespace hostcheck
{
struct HostPoint
{
    int sample = 0;
    double value = 0.0;
};

/** Every point for one parameter in one block, the parameter named by its id,
    or (an empty id, VST3 only) by its VST3 id, as the wrapper's MIDI
    controller parameters are. */
struct HostQueue
{
    std::string parameterId;
    std::vector<HostPoint> points;
    std::uint32_t tag = 0;
};

class Vst3Host
{
public:
    /** Loads the library of a .vst3 bundle and creates, connects and initialises the plug-in; throws on failure. */
    explicit Vst3Host (const std::string& bundlePath);
    /** How the component and its controller are linked at construction: to each
        other, not at all (connect() links them later), or each to a relay
        that passes the messages on, as a host that keeps the plug-in's halves
        apart does; the controller then has a host application that makes
        messages. */
    enum class Link
    {
        direct,
        none,
        relayed
    };
    Vst3Host (const std::string& bundlePath, Link link);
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

    //==============================================================================
    // Single host calls, made as a host may make them, in or out of contract.
    // Each returns true where the plug-in answered kResultOk (kResultTrue).

    /** Connects the component and its controller, as the constructor does by default. */
    void connect();
    /** Activates every audio bus and the note input, as start() does. */
    void activateBuses();
    bool setupProcessing (double sampleRate, int maximumBlockLength);
    /** IComponent::activateBus with the SDK's numbers as given: media type, direction, index. */
    bool activateBus (int mediaType, int direction, int index, bool on);
    bool setActive (bool active);
    bool setProcessing (bool processing);

    struct Note
    {
        int sample = 0;
        int pitch = 60;
        bool on = true;
    };

    /** One block as a host describes it; negative bus counts mean "all the plug-in's buses". */
    struct Block
    {
        int numSamples = 512;
        int numInputs = -1;
        int numOutputs = -1;
        bool nullInputs = false;  ///< the inputs array is null, whatever its count
        bool nullOutputs = false; ///< the outputs array is null, whatever its count
        std::vector<Note> notes;
        /** Data (system exclusive) events at sample 0, listed before the notes, with
            their bytes pointer and size as given, a null pointer included. */
        struct Data
        {
            const std::uint8_t* bytes = nullptr;
            std::uint32_t size = 0;
        };
        std::vector<Data> data;
        /** The block says its samples are 64-bit, though its buffers hold floats of its length. */
        bool claimsDoubles = false;
        /** Where given, the transport plays at 120 bpm and the block starts at
            this sample of the project (and of the continuous time). */
        std::optional<std::int64_t> playingFrom;
    };

    /** Processes one block with buffers of exactly its length made for it, the
        outputs filled with `fill` first; the main outputs end in left and right
        (resized to the block). Each buffer is followed by a guard as long as
        itself and 64 samples more, which the plug-in must leave as it was
        (blockStayedInside). */
    bool processBlock (const Block& block, std::vector<float>& left, std::vector<float>& right, float fill = 0.0f);
    /** Whether the last processBlock left every guard behind its buffers untouched. */
    bool blockStayedInside() const;

    /** processBlock in steps: the block's buffers and events made, then the
        plug-in's process call alone (for watching what the plug-in does while
        it processes), then the main outputs copied into left and right. */
    void prepareBlock (const Block& block, float fill = 0.0f);
    bool processPrepared();
    void preparedOutputs (std::vector<float>& left, std::vector<float>& right) const;

    /** The VST3 id of the controller's parameter at an index of its list. */
    std::uint32_t parameterIdAt (int index) const;
    /** IEditController::getParameterInfo at any index, the list's own or not. */
    bool parameterInfo (int index);
    bool setParamNormalized (std::uint32_t tag, double value);
    double getParamNormalized (std::uint32_t tag) const;
    bool getParamValueByString (std::uint32_t tag, const std::u16string& text, double& value);

    /** IEditController::getParamStringByValue into the host's 128 units, which a
        guard of 4,096 more follows. */
    struct ParameterText
    {
        bool accepted = false;
        bool ended = false;       ///< an end came within the 128 units
        bool guardIntact = false; ///< nothing was written past the 128 units
        std::u16string text;      ///< up to the end, or the 128 units
    };
    ParameterText parameterText (std::uint32_t tag, double value);
    /** IMidiMapping::getMidiControllerAssignment. */
    bool midiControllerAssignment (int bus, int channel, int controller, std::uint32_t& tag);

    /** What IConnectionPoint::notify hands the component: a message without an
        attribute list, or one whose controller attribute holds `number`. */
    enum class Message
    {
        noAttributes,
        number
    };
    bool notifyComponent (Message message, std::int64_t number = 0);

    /** IInfoListener::setChannelContextInfos with a track name; unterminated,
        the name fills the plug-in's whole array with no end mark. */
    bool setTrackName (const std::u16string& name, bool terminated);

    struct Objects;

private:
    void findBypass();

    std::unique_ptr<Objects> objects;
};
} // namespace hostcheck
