#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

namespace qv
{
/** MIDI learn: ties a hardware controller (a MIDI channel and controller
    number) to a parameter, and moves that parameter from the audio thread,
    sample-accurately, whenever the controller moves.

    The mappings live in one ordered map from key to parameter id, the only
    source of truth, guarded by a lock the audio thread never takes. Every
    change of the map is followed by mappingsChanged(), which rebuilds a
    table of 2048 atomic parameter indices (one per channel and controller)
    that is all the audio thread reads, and rewrites the "MIDI_MAPPINGS" child
    of the parameter tree's state, so the saved state carries the mappings.
    The same tree is kept in "MIDI Mappings.xml" in the user's application
    data folder, so mappings follow the player from project to project.

    Learning: the editor arms it, the player touches a control (a gesture
    start picks the parameter) and moves a controller (the audio thread
    captures its key instead of applying it); the 50 ms timer, which runs
    only while learning is armed, then completes the mapping on the message
    thread. Learning stays armed for the next control until the editor
    disarms it. */
class MidiLearn : public juce::AudioProcessorParameter::Listener,
                  private juce::Timer
{
public:
    /** One controller mapping: channel 1..16, controller 0..127, parameter id. */
    struct Mapping
    {
        int channel = 1;
        int cc = 0;
        juce::String param;

        bool operator== (const Mapping& other) const
        {
            return channel == other.channel && cc == other.cc && param == other.param;
        }
    };

    static constexpr int numKeys = 16 * 128;

    /** The table key of a channel (1..16) and controller (0..127). */
    static constexpr int keyOf (int channel, int cc) noexcept { return (channel - 1) * 128 + cc; }

    /** Registers with every parameter, reads the mappings file and starts the
        learn timer. The product name names the folder of the mappings file. */
    MidiLearn (juce::AudioProcessor& processor,
               juce::AudioProcessorValueTreeState& tree,
               const juce::String& productFolderName);
    ~MidiLearn() override;

    //==============================================================================
    // Mappings (message thread, or a state save or restore on the host's thread).

    /** "MIDI Mappings.xml" in the maker's and product's application data folder. */
    juce::File defaultsFile() const;

    /** Adds the acceptable "MAPPING" children of a "MIDI_MAPPINGS" tree
        (any root type is read); the current mappings are not emptied first,
        and a later entry for the same controller wins. Entries with a channel
        outside 1..16, a controller outside 0..127, an empty or a refused
        parameter id are skipped. An id no parameter has is kept but does
        nothing: it stays in the file and the state for a build that knows it. Call mappingsChanged() afterwards. */
    void readFrom (const juce::ValueTree& tree);

    /** A "MIDI_MAPPINGS" tree of the current mappings in key order, built
        under the mappings lock: what a state save stores. */
    juce::ValueTree writeTo() const;

    /** Rebuilds the audio thread's controller table and the state's
        "MIDI_MAPPINGS" child from the mappings, and writes the mappings file
        when asked. Returns false only when the file was asked for and could
        not be written; that failure is also reported on standard error and in
        the status text. */
    bool mappingsChanged (bool writeFile);

    /** What a state restore does, as one step under the mappings lock: with
        a valid "MIDI_MAPPINGS" tree the mappings become its acceptable
        entries, with an invalid tree the current mappings stay; either way
        the table and the state's child are rebuilt. The file is not written. */
    void restoreFrom (const juce::ValueTree& mappingsTreeOrInvalid);

    /** The mappings in key order (channel first, then controller). */
    std::vector<Mapping> getMappings() const;

    /** Removes one mapping, or all of them, and writes the file. */
    void removeMapping (int channel, int cc);
    void removeAllMappings();

    /** Sets the parameter ids that may not be mapped, removes the mappings
        that target them (the file keeps them until its next write) and
        rebuilds the table. */
    void setRefusedIds (const juce::StringArray& ids);
    juce::StringArray getRefusedIds() const;

    /** The lock around the mappings and the state's "MIDI_MAPPINGS" child.
        A state save or restore on another thread holds it while it copies
        or replaces the parameter tree's state, so it never meets a child
        that is being rewritten. Never taken on the audio thread. */
    juce::CriticalSection& getMappingsLock() const noexcept { return mappingsLock; }

    /** "CC 7 (ch 3) → Volume": the parameter's name cut to 40 characters, or
        the id itself when no parameter has it. */
    static juce::String describe (const Mapping& mapping, const juce::AudioProcessorValueTreeState& tree);

    //==============================================================================
    // Learning (editor, message thread).

    /** Arms or disarms learning; either way forgets the picked parameter and
        controller and empties the status text. */
    void setLearnArmed (bool shouldBeArmed);
    bool isLearnArmed() const noexcept { return learnArmed.load(); }
    /** Whether the clock that completes learns runs (only while armed). */
    bool isWaitingToComplete() const { return isTimerRunning(); }

    /** Index of the parameter a gesture picked while armed, or -1. */
    int getPendingParameter() const noexcept { return pendingParameter.load(); }

    /** The status line for the editor and the clock reading when learning
        last set it (the editor shows it while it is young). */
    juce::String getLearnStatus() const;
    juce::uint32 getLearnStatusTime() const noexcept { return learnStatusTime.load(); }

    /** Completes a learn: maps the controller the audio thread captured to
        the parameter a gesture picked. Run by the 50 ms timer. */
    void completePendingLearn();

    /** Replaces the millisecond clock that stamps the status text (tests). */
    void setClock (std::function<juce::uint32()> millisecondClock);

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;

    //==============================================================================
    // Audio thread: no lock, no allocation.

    /** Handles one controller message (other messages are ignored): while
        learning with a picked parameter the controller is captured instead;
        otherwise a mapped controller writes its parameter when the value
        differs from the parameter's current value. Returns true when the
        message was captured or written. */
    bool handleController (const std::uint8_t* data, int numBytes) noexcept;
    bool handleController (const juce::MidiMessage& message) noexcept
    {
        return handleController (message.getRawData(), message.getRawDataSize());
    }

    /** Whether a sub-block must end at this message so that it is handled
        at the start of the next one: a mapped controller, or any controller
        while learning waits for one. */
    bool endsSubBlock (const std::uint8_t* data, int numBytes) const noexcept;
    bool endsSubBlock (const juce::MidiMessage& message) const noexcept
    {
        return endsSubBlock (message.getRawData(), message.getRawDataSize());
    }

    /** The parameter index the audio thread uses for a key, or -1. */
    int mappedParameter (int key) const noexcept
    {
        return (key >= 0 && key < numKeys) ? controllerTable[(size_t) key].load (std::memory_order_relaxed) : -1;
    }

private:
    enum class Kind : std::uint8_t
    {
        exact,
        floating,
        choice,
        integer,
        toggle,
        other
    };

    void timerCallback() override;
    int findParameter (const juce::String& id) const;
    bool isRefused (const juce::String& id) const;
    void setStatus (const juce::String& text);
    bool writeFile (const juce::ValueTree& tree);
    bool valueIsCurrent (int index, float normalised) const noexcept;

    juce::AudioProcessor& processor;
    const juce::String productFolder;
    juce::AudioProcessorValueTreeState& tree;
    std::vector<juce::AudioProcessorParameter*> parameters;
    std::vector<std::atomic<float>*> rawValues;
    std::vector<Kind> kinds;
    std::unordered_map<juce::String, int> indexById;

    std::map<int, juce::String> mappings;
    std::array<std::atomic<int>, numKeys> controllerTable;

    std::atomic<bool> learnArmed { false };
    std::atomic<int> pendingParameter { -1 };
    std::atomic<int> pendingController { -1 };

    juce::String learnStatus;
    juce::StringArray refusedIds;
    std::atomic<juce::uint32> learnStatusTime { 0 };
    std::function<juce::uint32()> clock;

    mutable juce::CriticalSection mappingsLock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiLearn)
};
} // namespace qv
