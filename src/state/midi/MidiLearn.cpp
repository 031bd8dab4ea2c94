/*
 * Controller mappings live in an ordered map keyed by channel and controller and guarded by
 * mappingsLock. After each change they are copied into an array of atomic parameter indices, the
 * parameter tree's state and a file. The audio thread reads only that array and the learn atomics,
 * so handleController and endsSubBlock never lock. A learn crosses three threads: a gesture start
 * stores the picked index, the audio thread stores the captured key, and the timer's
 * completePendingLearn turns the pair into a mapping under the lock.
 */
#include "state/midi/MidiLearn.h"

#include "Product.h"
#include "params/ExactFloat.h"
#include "params/HostedId.h"
#include "params/NumberText.h"
#include "state/SavedNames.h"
#include "state/UserFolders.h"
#include "state/XmlReading.h"
#include "state/automation/OwnParameterWrites.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace qv
{
namespace
{
const juce::Identifier& mappingsType = saved::midiMappingsTag;
const juce::Identifier& mappingType = saved::midiMappingTag;
const juce::Identifier channelProperty { "channel" };
const juce::Identifier ccProperty { "cc" };
const juce::Identifier paramProperty { "param" };

constexpr int nameLength = 40;

// A control change needs three bytes with status 0xB0..0xBF; refusing null or shorter data means
// keyOfMessage and the value byte read only bytes that exist.
bool isControllerMessage (const std::uint8_t* data, int numBytes) noexcept
{
    return data != nullptr && numBytes >= 3 && (data[0] & 0xF0) == 0xB0;
}

// Status 0xB2 with controller 7 gives 2 * 128 + 7 = 263, the same key as keyOf (3, 7); the masks
// keep every key below numKeys.
int keyOfMessage (const std::uint8_t* data) noexcept
{
    return (data[0] & 0x0F) * 128 + (data[1] & 0x7F);
}

// Rounds to the nearest integer, ties to even, as the choice and integer
// parameters' own rounding does under the default floating-point mode.
float nearestEven (float value) noexcept
{
    // Under that mode 2.5 becomes 2 and 3.5 becomes 4.
    return std::nearbyint (value);
}
} // namespace

MidiLearn::MidiLearn (juce::AudioProcessor& processorToUse,
                      juce::AudioProcessorValueTreeState& treeToUse,
                      const juce::String& productFolderName)
    : processor (processorToUse),
      productFolder (productFolderName),
      tree (treeToUse),
      clock ([] { return juce::Time::getMillisecondCounter(); })
{
    // Every key starts unmapped; mappingsChanged at the end of the constructor fills in the mapped
    // ones.
    for (auto& entry : controllerTable)
        entry.store (-1);

    for (auto* parameter : processor.getParameters())
    {
        // parameterGestureChanged and the controller table use this position as the parameter's
        // index.
        const int index = (int) parameters.size();
        parameter->addListener (this);
        parameters.push_back (parameter);

        // A parameter without a hosted id gets no raw value and no id entry, so no mapping can
        // name it, and valueIsCurrent reads an exact or floating value from the parameter itself.
        const auto id = params::hostedIdOf (*parameter);
        rawValues.push_back (id.isNotEmpty() ? tree.getRawParameterValue (id) : nullptr);
        if (id.isNotEmpty())
            indexById.emplace (id, index);

        // The first cast that matches decides the kind; a parameter matching none stays
        // Kind::other, which valueIsCurrent never counts as current, so its controller always
        // writes.
        Kind kind = Kind::other;
        if (dynamic_cast<params::ExactFloat*> (parameter) != nullptr)
            kind = Kind::exact;
        else if (dynamic_cast<juce::AudioParameterFloat*> (parameter) != nullptr)
            kind = Kind::floating;
        else if (dynamic_cast<juce::AudioParameterChoice*> (parameter) != nullptr)
            kind = Kind::choice;
        else if (dynamic_cast<juce::AudioParameterInt*> (parameter) != nullptr)
            kind = Kind::integer;
        else if (dynamic_cast<juce::AudioParameterBool*> (parameter) != nullptr)
            kind = Kind::toggle;
        kinds.push_back (kind);
    }

    const auto file = defaultsFile();
    if (file.existsAsFile())
    {
        // Read when every instance is built: a hostile file (one that would
        // overflow the parser's stack, hang it or expand without end) is
        // refused, not parsed.
        juce::String whyNot;
        std::unique_ptr<juce::XmlElement> xml;
        try
        {
            // The last line of defence: whatever throws here (memory running
            // out, say) would take down every instance of the plug-in at
            // start, and the standalone application until the file goes.
            xml = xmlreading::parseFile (file, &whyNot);
            if (xml != nullptr)
                readFrom (xmlreading::toValueTree (*xml));
        }
        catch (const std::exception& e)
        {
            // A read cut short by an exception may have added some entries; clearing them leaves
            // no mappings, and the reset sends it through the report below.
            xml.reset();
            mappings.clear();
            whyNot = "reading it failed: " + juce::String (e.what());
        }
        catch (...)
        {
            xml.reset();
            mappings.clear();
            whyNot = "reading it failed";
        }
        if (xml == nullptr)
        {
            // A damaged file is left alone for the player to inspect; the next
            // learned mapping replaces it.
            std::cerr << product::maker << ": the MIDI mappings file " << file.getFullPathName()
                      << " could not be read (" << whyNot << "); no controller mappings were loaded" << std::endl;
            setStatus ("The MIDI mappings file couldn't be read");
        }
    }
    // Builds the table and the state's child from what was read without rewriting the file, so an
    // unreadable file survives the start.
    mappingsChanged (false);
}

MidiLearn::~MidiLearn()
{
    // The timer stops first, so no learn completes while the listeners are being removed.
    stopTimer();
    for (auto* parameter : parameters)
        parameter->removeListener (this);
}

//==============================================================================
juce::File MidiLearn::defaultsFile() const
{
    return userfolders::applicationDataFolder (product::maker, productFolder).getChildFile ("MIDI Mappings.xml");
}

int MidiLearn::findParameter (const juce::String& id) const
{
    // An id no parameter has gives -1, which mappingsChanged stores as an unmapped key.
    const auto found = indexById.find (id);
    return found != indexById.end() ? found->second : -1;
}

bool MidiLearn::isRefused (const juce::String& id) const
{
    return refusedIds.contains (id);
}

void MidiLearn::readFrom (const juce::ValueTree& source)
{
    const juce::ScopedLock lock (mappingsLock);
    for (const auto& child : source)
    {
        if (! child.hasType (mappingType))
            continue;

        // Text that holds no number reads 0, as it always did.
        const auto channel = child.hasProperty (channelProperty) ? numbertext::wholeNumber (child[channelProperty]).value_or (0) : 1;
        const auto cc = child.hasProperty (ccProperty) ? numbertext::wholeNumber (child[ccProperty]).value_or (0) : -1;
        const auto param = child.getProperty (paramProperty).toString();
        if (cc < 0 || cc > 127 || channel < 1 || channel > 16)
            continue;
        // An id this build does not know (a newer version's, say) is kept,
        // inert, so the player's file loses nothing; a refused one is not.
        if (param.isEmpty() || isRefused (param))
            continue;
        // A later entry for the same key overwrites an earlier one.
        mappings[keyOf ((int) channel, (int) cc)] = param;
    }
}

juce::ValueTree MidiLearn::writeTo() const
{
    const juce::ScopedLock lock (mappingsLock);
    juce::ValueTree result (mappingsType);
    for (const auto& [key, param] : mappings)
    {
        juce::ValueTree mapping (mappingType);
        // Key 263 is written as channel 263 / 128 + 1 = 3 and controller 263 % 128 = 7.
        mapping.setProperty (channelProperty, key / 128 + 1, nullptr);
        mapping.setProperty (ccProperty, key % 128, nullptr);
        mapping.setProperty (paramProperty, param, nullptr);
        result.appendChild (mapping, nullptr);
    }
    return result;
}

bool MidiLearn::mappingsChanged (bool shouldWriteFile)
{
    const juce::ScopedLock lock (mappingsLock);

    // The table is built locally first; each stored entry is a whole index, though during the loop
    // the audio thread can see some keys already new and others still old.
    std::array<int, numKeys> table;
    table.fill (-1);
    for (const auto& [key, param] : mappings)
        table[(size_t) key] = findParameter (param);
    for (size_t key = 0; key < table.size(); ++key)
        controllerTable[key].store (table[key]);

    auto child = writeTo();
    auto& state = tree.state;
    if (state.isValid())
    {
        // The old child goes before the new one is appended, so the state holds one mappings
        // child.
        state.removeChild (state.getChildWithName (mappingsType), nullptr);
        state.appendChild (child, nullptr);
    }

    return shouldWriteFile ? writeFile (child) : true;
}

bool MidiLearn::writeFile (const juce::ValueTree& mappingsTree)
{
    const auto file = defaultsFile();
    // createDirectory also succeeds when the folder exists; a failure skips the write and is
    // reported below.
    bool written = file.getParentDirectory().createDirectory().wasOk();
    if (written)
        if (auto xml = mappingsTree.createXml())
            written = xml->writeTo (file);

    if (! written)
    {
        // The mappings stay in effect; only their copy for the next session is missing.
        std::cerr << product::maker << ": the MIDI mappings could not be written to "
                  << file.getFullPathName() << std::endl;
        setStatus ("Couldn't save the MIDI mappings to " + file.getFullPathName());
    }
    return written;
}

void MidiLearn::restoreFrom (const juce::ValueTree& mappingsTreeOrInvalid)
{
    const juce::ScopedLock lock (mappingsLock);
    // readFrom and mappingsChanged take the same lock again, which juce::CriticalSection allows
    // from the holding thread, so clearing, reading and rebuilding form one step.
    if (mappingsTreeOrInvalid.isValid())
    {
        mappings.clear();
        readFrom (mappingsTreeOrInvalid);
    }
    mappingsChanged (false);
}

std::vector<MidiLearn::Mapping> MidiLearn::getMappings() const
{
    const juce::ScopedLock lock (mappingsLock);
    std::vector<Mapping> result;
    result.reserve (mappings.size());
    for (const auto& [key, param] : mappings)
        result.push_back ({ key / 128 + 1, key % 128, param });
    return result;
}

void MidiLearn::removeMapping (int channel, int cc)
{
    const juce::ScopedLock lock (mappingsLock);
    // Nothing is rewritten when no mapping had that key.
    if (mappings.erase (keyOf (channel, cc)) > 0)
        mappingsChanged (true);
}

void MidiLearn::removeAllMappings()
{
    const juce::ScopedLock lock (mappingsLock);
    mappings.clear();
    mappingsChanged (true);
}

void MidiLearn::setRefusedIds (const juce::StringArray& ids)
{
    const juce::ScopedLock lock (mappingsLock);
    refusedIds = ids;
    // Removed mappings leave the file as it is: mappingsChanged is told not to write it.
    for (auto it = mappings.begin(); it != mappings.end();)
        it = isRefused (it->second) ? mappings.erase (it) : std::next (it);
    mappingsChanged (false);
}

juce::StringArray MidiLearn::getRefusedIds() const
{
    const juce::ScopedLock lock (mappingsLock);
    return refusedIds;
}

juce::String MidiLearn::describe (const Mapping& mapping, const juce::AudioProcessorValueTreeState& tree)
{
    juce::String name = mapping.param;
    if (auto* parameter = tree.getParameter (mapping.param))
        name = parameter->getName (nameLength);
    return "CC " + juce::String (mapping.cc) + " (ch " + juce::String (mapping.channel) + ") "
           + juce::String (juce::CharPointer_UTF8 ("\xe2\x86\x92")) + " " + name;
}

//==============================================================================
void MidiLearn::setLearnArmed (bool shouldBeArmed)
{
    // Clearing both picks means a gesture or controller from before this call cannot complete a
    // learn.
    learnArmed.store (shouldBeArmed);
    pendingParameter.store (-1);
    pendingController.store (-1);
    // Only an armed learn has anything to complete: unarmed, the clock rests.
    if (shouldBeArmed)
        startTimer (50);
    else
        stopTimer();
    const juce::ScopedLock lock (mappingsLock);
    learnStatus.clear();
}

juce::String MidiLearn::getLearnStatus() const
{
    const juce::ScopedLock lock (mappingsLock);
    return learnStatus;
}

void MidiLearn::setStatus (const juce::String& text)
{
    const juce::ScopedLock lock (mappingsLock);
    learnStatus = text;
    learnStatusTime.store (clock());
}

void MidiLearn::setClock (std::function<juce::uint32()> millisecondClock)
{
    const juce::ScopedLock lock (mappingsLock);
    clock = std::move (millisecondClock);
}

void MidiLearn::parameterValueChanged (int, float) {}

void MidiLearn::parameterGestureChanged (int parameterIndex, bool gestureIsStarting)
{
    // Only a gesture start while armed picks a parameter; an index outside the list is ignored.
    if (! gestureIsStarting || ! learnArmed.load())
        return;
    if (parameterIndex < 0 || parameterIndex >= (int) parameters.size())
        return;

    auto* parameter = parameters[(size_t) parameterIndex];
    if (isRefused (params::hostedIdOf (*parameter)))
    {
        setStatus (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9c")) + parameter->getName (nameLength)
                   + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x9d can\xe2\x80\x99t be assigned to a controller")));
        pendingParameter.store (-1);
    }
    else
    {
        pendingParameter.store (parameterIndex);
    }
    // A controller captured before this pick is forgotten, so it is never paired with the newly
    // touched control.
    pendingController.store (-1);
}

void MidiLearn::timerCallback()
{
    completePendingLearn();
}

void MidiLearn::completePendingLearn()
{
    // The exchange takes a captured key once; when no parameter is picked or learning was disarmed
    // that key is dropped, while a pick without a key keeps waiting for the next tick.
    const int key = pendingController.exchange (-1);
    const int picked = pendingParameter.load();
    if (key < 0 || picked < 0 || ! learnArmed.load())
        return;

    if (picked < (int) parameters.size())
    {
        const juce::ScopedLock lock (mappingsLock);
        const auto id = params::hostedIdOf (*parameters[(size_t) picked]);
        if (id.isEmpty())
        {
            // Without an id the mapping could be neither saved nor found again.
            pendingParameter.store (-1);
            return;
        }
        // Removing the id's other mappings and then assigning the key leaves each parameter at
        // most one controller; a controller already mapped elsewhere is taken over.
        for (auto it = mappings.begin(); it != mappings.end();)
            it = it->second == id ? mappings.erase (it) : std::next (it);
        mappings[key] = id;
        // A failed write leaves its own status; the mapping still plays.
        if (mappingsChanged (true))
            setStatus ("Mapped " + describe ({ key / 128 + 1, key % 128, id }, tree));
    }
    // Learning stays armed, but the next mapping needs a new gesture.
    pendingParameter.store (-1);
}

//==============================================================================
bool MidiLearn::valueIsCurrent (int index, float normalised) const noexcept
{
    // Answers whether writing normalised would leave the engine value unchanged, so
    // handleController skips writes that change nothing.
    auto* parameter = parameters[(size_t) index];
    auto* raw = rawValues[(size_t) index];
    switch (kinds[(size_t) index])
    {
        case Kind::exact:
        {
            auto* exact = static_cast<params::ExactFloat*> (parameter);
            // Float kinds compare the converted value exactly with the tree's raw value, or with
            // the parameter's own when there is none.
            const float current = raw != nullptr ? raw->load (std::memory_order_relaxed) : exact->getExactValue();
            return exact->convertFrom0to1 (normalised) == current;
        }
        case Kind::floating:
        {
            auto* floating = static_cast<juce::AudioParameterFloat*> (parameter);
            const float current = raw != nullptr ? raw->load (std::memory_order_relaxed) : floating->get();
            return floating->convertFrom0to1 (normalised) == current;
        }
        case Kind::choice:
        {
            auto* choice = static_cast<juce::AudioParameterChoice*> (parameter);
            // Choice and integer kinds compare rounded positions, so a value that rounds to the
            // current index or step counts as current.
            return nearestEven (choice->convertFrom0to1 (normalised)) == nearestEven ((float) choice->getIndex());
        }
        case Kind::integer:
        {
            auto* integer = static_cast<juce::AudioParameterInt*> (parameter);
            return nearestEven (integer->convertFrom0to1 (normalised)) == nearestEven ((float) integer->get());
        }
        case Kind::toggle:
            // A toggle compares sides of 0.5: controller value 64 gives 64 / 127 ≈ 0.504, on; 63
            // gives about 0.496, off.
            return (parameter->getValue() >= 0.5f) == (normalised >= 0.5f);
        case Kind::other:
            break;
    }
    return false;
}

bool MidiLearn::handleController (const std::uint8_t* data, int numBytes) noexcept
{
    if (! isControllerMessage (data, numBytes))
        return false;

    const int key = keyOfMessage (data);
    // While a pick waits, every controller message is captured, mapped or not, and none is
    // applied.
    if (learnArmed.load() && pendingParameter.load() >= 0)
    {
        pendingController.store (key);
        return true;
    }

    // The relaxed load reads one whole index; a key whose entry is -1 or outside the list writes
    // nothing.
    const int index = controllerTable[(size_t) key].load (std::memory_order_relaxed);
    if (index < 0 || index >= (int) parameters.size())
        return false;

    // Controller value 0 gives 0, 127 gives 1 and 64 gives about 0.504.
    const float normalised = (float) (data[2] & 0x7F) / 127.0f;
    if (valueIsCurrent (index, normalised))
        return false;

    // The scope marks the write as the audio thread's own for the host automation listener, which
    // then flags an engine change without re-seeding the line.
    const ScopedOwnParameterWrite ownWrite;
    parameters[(size_t) index]->setValueNotifyingHost (normalised);
    return true;
}

bool MidiLearn::endsSubBlock (const std::uint8_t* data, int numBytes) const noexcept
{
    if (! isControllerMessage (data, numBytes))
        return false;
    // These conditions mirror handleController's, except that a value already current still ends
    // the sub-block.
    if (learnArmed.load() && pendingParameter.load() >= 0)
        return true;
    return controllerTable[(size_t) keyOfMessage (data)].load (std::memory_order_relaxed) >= 0;
}
} // namespace qv
