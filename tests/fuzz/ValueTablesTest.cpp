#include <gtest/gtest.h>

#include "fuzz/Seeds.h"
#include "fuzz/ValueTables.h"
#include "fx/ChainOrder.h"
#include "plugin/OrvoProcessor.h"
#include "state/PropertiesFileCheck.h"
#include "state/presets/PresetFileName.h"

#include <functional>
#include <map>

namespace value_tables_test
{

/*  The value tables make the fuzzer's value mutations and the value seeds
    the corpus replay runs. An attribute of the instrument's own documents
    that no slot names is never set to the values that matter, by either:
    the tables must follow the formats as they change. */

namespace
{
namespace values = qv::fuzz::values;

/** Whether a slot names this attribute of this element: a slot of its key
    where the element's tag has keyed slots, any slot of its tag otherwise. */
bool named (const std::vector<values::Slot>& slots, const juce::XmlElement& element, const juce::String& attribute)
{
    for (const auto& slot : slots)
        if (element.hasTagName (slot.tag) && slot.attribute == attribute
            && (slot.keyName.isEmpty() || element.getStringAttribute (slot.keyName) == slot.keyValue))
            return true;
    return false;
}

void collectUnnamed (const std::vector<values::Slot>& slots, const juce::XmlElement& element, juce::StringArray& unnamed)
{
    if (element.isTextElement())
        return;
    for (int i = 0; i < element.getNumAttributes(); ++i)
        if (! named (slots, element, element.getAttributeName (i)))
            unnamed.addIfNotAlreadyThere (element.getTagName() + " " + element.getAttributeName (i));
    for (auto* child : element.getChildIterator())
        collectUnnamed (slots, *child, unnamed);
}

class ValueTables : public ::testing::TestWithParam<const char*>
{
};

using values::TextUnit;

/** The slot of this attribute of the element of this key. */
const values::Slot* slotOf (const juce::String& format, const juce::String& tag, const juce::String& keyValue,
                            const juce::String& attribute)
{
    for (const auto& slot : values::slotsOf (format))
        if (slot.tag == tag && slot.keyValue == keyValue && slot.attribute == attribute)
            return &slot;
    return nullptr;
}

/** Every value the format's value seeds give the slot's attribute. */
juce::StringArray seeded (const juce::String& format, const values::Slot& slot)
{
    // A format's seeds take seconds to make: once a format for the file.
    static std::map<juce::String, std::vector<std::pair<juce::String, juce::MemoryBlock>>> made;
    if (made.count (format) == 0)
        made[format] = values::valueDocuments (format);
    juce::StringArray seen;
    for (const auto& [name, bytes] : made[format])
        if (const auto root = juce::parseXML (bytes.toString()))
            for (auto* element : values::elementsOf (*root, slot))
                seen.addIfNotAlreadyThere (element->getStringAttribute (slot.attribute));
    return seen;
}

int lengthOf (const juce::String& text, TextUnit unit)
{
    return unit == TextUnit::bytes ? (int) text.getNumBytesAsUTF8() : text.length();
}

bool isAscii (const juce::String& text)
{
    return (int) text.getNumBytesAsUTF8() == text.length();
}

/** The texts a reader that keeps or cuts a text at its longest must meet:
    at it, one fewer and one more (of the unit), and one whose character of
    several bytes lies across the bound (counted in bytes, its first byte at
    the bound, the rest past it; in characters, the bound's character). */
std::vector<std::pair<const char*, std::function<bool (const juce::String&)>>> boundCases (int longest, TextUnit unit)
{
    const auto ascii = [unit] (int length) { return [=] (const juce::String& v) { return isAscii (v) && lengthOf (v, unit) == length; }; };
    const auto across = [=] (const juce::String& v)
    {
        const auto utf8 = v.toStdString();
        if (unit == TextUnit::bytes)
            return (int) utf8.size() > longest && (utf8[(size_t) longest] & 0xC0) == 0x80;
        return v.length() == longest && ! isAscii (v.getLastCharacters (1));
    };
    return { { "at its longest", ascii (longest) },
             { "one fewer", ascii (longest - 1) },
             { "one more", ascii (longest + 1) },
             { "with a character of several bytes across the bound", across } };
}

int longestOf (const juce::StringArray& texts)
{
    int longest = 0;
    for (const auto& text : texts)
        longest = std::max (longest, (int) text.getNumBytesAsUTF8());
    return longest;
}
} // namespace

TEST (ValueTables, HoldEveryTextAtItsLongestAndPastIt)
{
    juce::StringArray ids;
    {
        OrvoProcessor processor;
        for (auto* p : processor.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                ids.add (ranged->paramID);
    }
    struct Text
    {
        const char* format;
        const char* tag;
        const char* key;
        const char* attribute;
        int longest;
        TextUnit unit;
    };
    const Text texts[] = {
        { "host_state", "OrvoPL7", "", "presetName", qv::presets::filename::maxBytes, TextUnit::bytes },
        { "host_state", "PARAM", "", "id", longestOf (ids), TextUnit::bytes },
        { "midi_mappings", "MAPPING", "", "param", longestOf (ids), TextUnit::bytes },
        { "editor_settings", "VALUE", "theme", "val", qv::propertiesfile::maxShortTextLength, TextUnit::characters },
        { "editor_settings", "VALUE", "help", "val", qv::propertiesfile::maxShortTextLength, TextUnit::characters },
        { "standalone_settings", "VALUE", "lastStateFile", "val", qv::propertiesfile::maxPathLength, TextUnit::characters },
        { "audio_setup", "DEVICESETUP", "", "audioDeviceName", values::longestDeviceName, TextUnit::bytes },
        { "audio_setup", "MIDIINPUT", "", "identifier", values::longestDeviceName, TextUnit::bytes },
    };
    for (const auto& text : texts)
    {
        const auto* slot = slotOf (text.format, text.tag, text.key, text.attribute);
        ASSERT_NE (slot, nullptr) << text.format << " " << text.tag << " " << text.key << " " << text.attribute;
        const auto inSeeds = seeded (text.format, *slot);
        for (const auto& [what, is] : boundCases (text.longest, text.unit))
        {
            const auto held = [&is = is] (const juce::StringArray& candidates)
            { return std::any_of (candidates.begin(), candidates.end(), [&] (const juce::String& v) { return is (v); }); };
            EXPECT_TRUE (held (slot->values)) << text.format << " " << text.tag << " " << text.key << " " << text.attribute
                                              << " has no text " << what << " (" << text.longest << ")";
            EXPECT_TRUE (held (inSeeds)) << text.format << " " << text.tag << " " << text.key << " " << text.attribute
                                         << ": no value seed holds a text " << what;
        }
    }
}

TEST (ValueTables, HoldTheEffectOrderWithAnEffectTwiceAtEveryDistance)
{
    juce::StringArray tokens;
    for (int e = 0; e < qv::fx::ChainOrder::slotCount; ++e)
        tokens.add (qv::fx::ChainOrder::tokenOf (e));
    // The distance between the two places of the one effect named twice in
    // an order of known effects of the chain's length; 0 for any other.
    const auto repeatApart = [&] (const juce::String& order)
    {
        const auto items = juce::StringArray::fromTokens (order, ",", {});
        if (items.size() != tokens.size())
            return 0;
        int distance = 0;
        for (int i = 0; i < items.size(); ++i)
        {
            if (! tokens.contains (items[i]))
                return 0;
            for (int j = i + 1; j < items.size(); ++j)
                if (items[i] == items[j])
                {
                    if (distance != 0)
                        return 0;
                    distance = j - i;
                }
        }
        return distance;
    };
    for (const auto& [format, root] : { std::pair ("host_state", "OrvoPL7"), std::pair ("user_preset", "OrvoPreset") })
    {
        const auto* slot = slotOf (format, root, "", "fxOrder");
        ASSERT_NE (slot, nullptr) << format;
        const auto inSeeds = seeded (format, *slot);
        for (int distance = 1; distance < tokens.size(); ++distance)
        {
            const auto held = [&] (const juce::StringArray& orders)
            { return std::any_of (orders.begin(), orders.end(), [&] (const juce::String& v) { return repeatApart (v) == distance; }); };
            EXPECT_TRUE (held (slot->values)) << format << ": no effect order names an effect twice " << distance << " apart";
            EXPECT_TRUE (held (inSeeds)) << format << ": no value seed names an effect twice " << distance << " apart";
        }
    }
}

TEST_P (ValueTables, NameEveryAttributeOfTheInstrumentsOwnDocuments)
{
    const auto& slots = values::slotsOf (GetParam());
    ASSERT_FALSE (slots.empty());
    for (const auto& slot : slots)
        EXPECT_GE (slot.values.size(), 3) << slot.tag << " " << slot.attribute << " has almost no values";
    const auto documents = qv::fuzz::instrumentSeeds (GetParam());
    ASSERT_FALSE (documents.empty());
    for (const auto& document : documents)
    {
        const auto root = juce::parseXML (document.bytes.toString());
        ASSERT_NE (root, nullptr) << document.name;
        juce::StringArray unnamed;
        collectUnnamed (slots, *root, unnamed);
        EXPECT_TRUE (unnamed.isEmpty()) << document.name << ": no values for " << unnamed.joinIntoString (", ");
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, ValueTables,
                          ::testing::Values ("host_state", "user_preset", "midi_mappings", "editor_settings",
                                             "standalone_settings", "audio_setup"),
                          [] (const ::testing::TestParamInfo<const char*>& format) { return std::string (format.param); });

} // namespace value_tables_test
