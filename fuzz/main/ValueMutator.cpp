#include "JuceIncludes.h"

#include "fuzz/Targets.h"
#include "fuzz/ValueTables.h"
#include "fuzz/main/DocumentMutation.h"
#include "state/Base64Block.h"
#include "state/StateBlock.h"
#include "state/XmlReading.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>

/*  The value-aware mutations of a target whose input is one of the
    instrument's XML formats (linked into those targets alone; ORVO_FUZZ_TARGET
    names the format). Half are libFuzzer's own, on the bytes. The other half
    read the input as a document and, on one element of a kind the format's
    readers take, set one attribute to a value of its table
    (fuzz/ValueTables.h), or two attributes of that one element together, or
    mutate one value in place, or drop it. A fault behind one value of one
    attribute is then met within a few thousand inputs, one behind two
    values of one element within some hundred thousand; byte mutations with
    a dictionary had to keep every other byte sound and land a whole value
    at once, and missed both for ten minutes. The standalone's settings also
    carry a whole state in base64: a third of their mutations are of the
    state inside, with the state's table; so does the VST3 plug-in's chunk,
    whose value mutations are all of the state it starts with. Now and then
    a mutation changes a list of elements rather than a value: an element
    twice, one left out, none of its kind. */

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed);

namespace value_mutator
{
namespace
{
using documentmutation::Random;
using qv::fuzz::values::Slot;

/** A format's slots by the tag of their element, so that each kind of
    element is picked as often as another, however many slots it has. */
struct Table
{
    const std::vector<Slot>* slots = nullptr;
    std::vector<std::vector<const Slot*>> byTag;
};

const Table& tableOf (const juce::String& format)
{
    static std::map<juce::String, Table> made;
    auto& table = made[format];
    if (table.slots == nullptr)
    {
        table.slots = &qv::fuzz::values::slotsOf (format);
        std::map<juce::String, size_t> tags;
        for (const auto& slot : *table.slots)
        {
            const auto [place, added] = tags.emplace (slot.tag, table.byTag.size());
            if (added)
                table.byTag.emplace_back();
            table.byTag[place->second].push_back (&slot);
        }
    }
    return table;
}

/** A value's text mutated by libFuzzer, within a few hundred bytes. */
juce::String mutated (const juce::String& text)
{
    return documentmutation::mutatedValue (text, [] { return (std::uint8_t) '0'; });
}

void setOne (juce::XmlElement& element, const Slot& slot, Random& random)
{
    switch (random() % 16)
    {
        case 0: element.removeAttribute (slot.attribute); return;
        case 1:
        case 2: element.setAttribute (slot.attribute, mutated (element.getStringAttribute (slot.attribute))); return;
        default: element.setAttribute (slot.attribute, slot.values[(int) (random() % (unsigned) slot.values.size())]);
    }
}

/** Whether the slot names this element too (a keyed slot names only the
    elements of its key). */
bool alsoNames (const Slot& slot, const juce::XmlElement& element)
{
    return slot.keyName.isEmpty() || element.getStringAttribute (slot.keyName) == slot.keyValue;
}

/** One element of a kind the readers take changed as an item of its list:
    twice (one more, and a repeated item), left out (one fewer), or every
    element of its tag beside it left out (none). */
bool changeList (juce::XmlElement& document, const Table& table, Random& random)
{
    const auto& ofTag = table.byTag[random() % table.byTag.size()];
    const auto elements = qv::fuzz::values::elementsOf (document, *ofTag[random() % ofTag.size()]);
    if (elements.isEmpty())
        return false;
    auto* element = elements[(int) (random() % (unsigned) elements.size())];
    auto* parent = document.findParentElementOf (element);
    if (parent == nullptr)
        return false;
    switch (random() % 3)
    {
        case 0:
        {
            int index = 0;
            for (auto* child : parent->getChildIterator())
            {
                ++index;
                if (child == element)
                    break;
            }
            parent->insertChildElement (new juce::XmlElement (*element), index);
            return true;
        }
        case 1: parent->removeChildElement (element, true); return true;
        default: parent->deleteAllChildElementsWithTagName (element->getTagName()); return true;
    }
}

/** One value, or two of one element, set, or now and then a list of
    elements changed; false when the document holds no element a slot names. */
bool change (juce::XmlElement& document, const Table& table, Random& random)
{
    if (table.byTag.empty())
        return false;
    if (random() % 8 == 0 && changeList (document, table, random))
        return true;
    for (int attempt = 0; attempt < 8; ++attempt)
    {
        const auto& ofTag = table.byTag[random() % table.byTag.size()];
        const auto& first = *ofTag[random() % ofTag.size()];
        const auto elements = qv::fuzz::values::elementsOf (document, first);
        if (elements.isEmpty())
            continue;
        auto& element = *elements[(int) (random() % (unsigned) elements.size())];
        if (random() % 2 == 0)
        {
            std::vector<const Slot*> others;
            for (const auto* slot : ofTag)
                if (slot->attribute != first.attribute && alsoNames (*slot, element))
                    others.push_back (slot);
            if (! others.empty())
                setOne (element, *others[random() % others.size()], random);
        }
        setOne (element, first, random);
        return true;
    }
    return false;
}

/** The state a standalone settings file carries, changed as a state is. */
bool changeInnerState (juce::XmlElement& settings, Random& random)
{
    const Slot filterState { "VALUE", "name", "filterState", "val", {} };
    auto* entry = qv::fuzz::values::elementsOf (settings, filterState)[0];
    // The value may be one of the table's own hostile counts ("-1."), which
    // the framework's decoder would take as the size of the block to make.
    juce::MemoryBlock block;
    if (entry == nullptr || ! qv::base64block::fits (entry->getStringAttribute ("val"))
        || ! block.fromBase64Encoding (entry->getStringAttribute ("val")) || block.getSize() < 9)
        return false;
    auto state = qv::xmlreading::parse (static_cast<const char*> (block.getData()) + 8, block.getSize() - 9);
    if (state == nullptr || state->isTextElement() || ! change (*state, tableOf ("host_state"), random))
        return false;
    const auto text = state->toString (juce::XmlElement::TextFormat().singleLine());
    qv::stateblock::write (text.toRawUTF8(), text.getNumBytesAsUTF8(), block);
    entry->setAttribute ("val", block.toBase64Encoding());
    return true;
}

/** The VST3 plug-in's chunk: the instrument's state block (a magic number,
    the text's length, the text, a zero byte) and the wrapper's trailer after
    it. Its state changed as a host's state is, the trailer kept as it was;
    false where the chunk does not start with a whole block. */
std::size_t changeChunk (std::uint8_t* data, std::size_t size, std::size_t maxSize, Random& random)
{
    if (size < 9 || data[0] != 0x56 || data[1] != 0x43 || data[2] != 0x32 || data[3] != 0x21)
        return 0;
    const auto length = (std::size_t) data[4] | ((std::size_t) data[5] << 8) | ((std::size_t) data[6] << 16) | ((std::size_t) data[7] << 24);
    if (length > size - 9)
        return 0;
    auto state = qv::xmlreading::parse (data + 8, length);
    if (state == nullptr || state->isTextElement() || ! change (*state, tableOf ("host_state"), random))
        return 0;
    const auto text = state->toString (juce::XmlElement::TextFormat().singleLine());
    juce::MemoryBlock block;
    qv::stateblock::write (text.toRawUTF8(), text.getNumBytesAsUTF8(), block);
    block.append (data + 8 + length + 1, size - (8 + length + 1));
    if (block.getSize() > maxSize)
        return 0;
    std::memcpy (data, block.getData(), block.getSize());
    return block.getSize();
}
} // namespace
} // namespace value_mutator

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    using namespace value_mutator;
    static const auto format = qv::fuzz::formatOf (ORVO_FUZZ_TARGET);
    if (format == "vst3_chunk")
    {
        documentmutation::Random random (seed);
        if (random() % 2 == 0)
            if (const auto changed = changeChunk (data, size, maxSize, random); changed > 0)
                return changed;
        return LLVMFuzzerMutate (data, size, maxSize);
    }
    const auto changeValues = [] (juce::XmlElement& document, Random& random)
    {
        return format == "standalone_settings" && random() % 3 == 0 ? changeInnerState (document, random)
                                                                     : change (document, tableOf (format), random);
    };
    return documentmutation::mutate (data, size, maxSize, seed, changeValues, qv::fuzz::values::textOf);
}
