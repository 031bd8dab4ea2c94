#include <gtest/gtest.h>

#include "fuzz/Seeds.h"
#include "fuzz/ValueTables.h"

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
} // namespace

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
