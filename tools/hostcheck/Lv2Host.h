#pragma once

// A bare LV2 host for checking what the wrapper does with a host's calls: it
// loads the bundle's library, instantiates the plug-in with the features it
// asks for (or, for the checks of a misbehaving host, with a setup that breaks
// the contract), and runs blocks whose input sequence holds patch:Set
// messages at their frames and note-ons at frame 0, or any events given as
// their type and bytes, counting the patch:Set messages the plug-in writes
// back for the parameters it was sent. Everything a block needs is reserved
// before it.

#include "Vst3Host.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace hostcheck
{
/** How a host instantiates the plug-in: the rate, the maxBlockLength option
    (its atom type and value, or left out) and which features it hands over. */
struct Lv2Setup
{
    double sampleRate = 48000.0;
    int audioInputs = 0, audioOutputs = 0;

    enum class BlockLengthType
    {
        int32,
        int64,
        float64,
        string,    // a type the option cannot have
        absent     // the option is left out (it is optional)
    };
    BlockLengthType blockLengthType = BlockLengthType::int32;
    double blockLength = 512.0;

    enum class Features
    {
        all,
        nullList,          // a null pointer in place of the list
        empty,             // a list holding nothing
        unnamedFirst,      // a feature with a null URI before the others
        withoutMap,
        mapWithoutFunction,
        withoutBoundedBlockLength,
        withoutOptions
    };
    Features features = Features::all;

    /** Connect every port (audio, sequences, controls) and activate after instantiating. */
    bool connectAndActivate = true;
};

/** One event of a block's input sequence: its frame, its body's type URI and
    bytes; a claimedSize above the bytes' size is written as the body's size
    (a host that counts wrong). */
struct Lv2Event
{
    std::int64_t frame = 0;
    std::string type;
    std::vector<std::uint8_t> body;
    std::uint32_t claimedSize = 0;
};

/** One property of a saved state as a host keeps it with a session: its key's
    and its type's URIs (the numbers a map gives them belong to one host) and its bytes. */
struct Lv2StateProperty
{
    std::string key, type;
    std::vector<std::uint8_t> value;
    std::uint32_t flags = 0;
};

class Lv2Host
{
public:
    /** Loads the library in an .lv2 bundle folder and instantiates the plug-in named by
        its URI with the given audio port counts; throws on failure. */
    Lv2Host (const std::string& bundlePath, const std::string& uri, double sampleRate, int maximumBlockLength,
             int audioInputs, int audioOutputs);

    /** The same with a setup of its own; throws only when the library cannot be loaded.
        A refused instantiation leaves instantiated() false. */
    Lv2Host (const std::string& bundlePath, const std::string& uri, const Lv2Setup& setup);
    ~Lv2Host();

    bool instantiated() const;

    /** Restores a saved state given as the processor's state bytes, as a host loading a session does. */
    bool restoreState (const void* data, size_t size);

    /** Restores a session's StateString as it stands (the framework's base64 form of the state). */
    bool restoreStateString (const std::string& text);

    /** What the plug-in's state interface saves, as a host saving a session stores it;
        empty without a state interface or where the plug-in fails the save. */
    std::vector<Lv2StateProperty> saveState();

    /** Restores what saveState gave, maybe of another instance, as a host loading the session does. */
    bool restoreSaved (const std::vector<Lv2StateProperty>& saved);

    /** Restores a state whose Program property is an Int of this value. */
    bool restoreProgram (std::int32_t program);

    /** Calls the state interface's restore and save with a null function, and
        extension_data with a null URI; true when none of them claimed success. */
    bool stateCallsWithoutFunctions();

    /** Calls connect_port, activate, run, deactivate and cleanup on a null instance. */
    void callsOnNullInstance();

    /** The index of the wrapper's ports after the audio ones. */
    enum class Port
    {
        sequenceIn,
        sequenceOut,
        latency,
        freeWheeling,
        enabled
    };
    std::uint32_t portIndex (Port port) const;

    /** connect_port as it stands, any index and pointer. */
    void connectPort (std::uint32_t index, void* data);
    /** Connects every port as the constructor does. */
    void connectAll();

    /** run as it stands, with whatever is connected. */
    void runRaw (std::uint32_t numSamples);

    /** Runs one block: a patch:Set per point (the values in the parameter's own units),
        note-ons at frame 0, the main outputs into left and right; enabled false runs it
        bypassed through the lv2:enabled port. Returns the number of patch:Set messages
        the plug-in wrote back for the parameters named in the queues. */
    int run (int numSamples, const std::vector<HostQueue>& queues, const std::vector<int>& notes,
             float* left, float* right, bool enabled = true);

    /** Runs one block whose input sequence holds these events in this order, the main
        outputs into left and right (which, like the inputs, hold numSamples). The
        sequence ends where a page that cannot be read begins, so a read past it
        stops the process. */
    void runEvents (int numSamples, const std::vector<Lv2Event>& events, float* left, float* right);

    /** runEvents in two steps: the input sequence written once, then any number of
        blocks run over it (the plug-in only reads it), for timing the blocks alone.
        enabled false runs them bypassed through the lv2:enabled port. */
    void writeSequence (const std::vector<Lv2Event>& events);
    void runWritten (int numSamples, float* left, float* right, bool enabled = true);

    /** A MIDI event. */
    static Lv2Event midi (std::int64_t frame, std::vector<std::uint8_t> bytes);
    /** A patch:Set of one of the plug-in's parameters, by its id, to a float value. */
    Lv2Event patchSet (std::int64_t frame, const std::string& parameterId, float value);
    /** A time:Position with a tempo, a beat and a speed; where given, also a
        time:frame (a Long) and a time:beatsPerBar (a Float, over a time:beatUnit of 4). */
    Lv2Event position (std::int64_t frame, float beatsPerMinute, double beat, float speed,
                       std::optional<std::int64_t> timeFrame = {}, std::optional<float> beatsPerBar = {});
    /** A time:Position as position() gives with neither, and one more key
        (a name in time:, "frame" say) whose value is a Double, as some hosts
        send every number; "beatUnit" comes with a time:beatsPerBar of 4. */
    Lv2Event positionWithDouble (std::int64_t frame, const std::string& timeKey, double value);

    /** What runWritten does before its run (the output sequence's room made whole again,
        the main outputs connected to left and right), without the run: a runRaw after it
        is the plug-in's work alone, for watching what the plug-in does while it runs. */
    void connectOutputs (float* left, float* right);

    struct Objects;

private:
    void instantiate (const Lv2Setup& setup);

    std::unique_ptr<Objects> objects;
};
} // namespace hostcheck
