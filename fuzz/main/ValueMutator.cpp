#include "JuceIncludes.h"

#include "fuzz/Targets.h"
#include "fuzz/ValueTables.h"
#include "fuzz/main/DocumentMutation.h"
#include "state/Base64Block.h"
#include "state/StateBlock.h"
#include "state/XmlReading.h"

#include <cstddef>
#include <cstdint>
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
    state inside, with the state's table. */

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

/** One value, or two of one element, set; false when the document holds
    no element a slot names. */
bool change (juce::XmlElement& document, const Table& table, Random& random)
{
    if (table.byTag.empty())
        return false;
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
} // namespace
} // namespace value_mutator

extern "C" std::size_t LLVMFuzzerCustomMutator (std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    using namespace value_mutator;
    static const auto format = qv::fuzz::formatOf (ORVO_FUZZ_TARGET);
    const auto changeValues = [] (juce::XmlElement& document, Random& random)
    {
        return format == "standalone_settings" && random() % 3 == 0 ? changeInnerState (document, random)
                                                                     : change (document, tableOf (format), random);
    };
    return documentmutation::mutate (data, size, maxSize, seed, changeValues, qv::fuzz::values::textOf);
}
