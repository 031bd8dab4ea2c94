/*
 * Starts from one real saved text and damages it three ways: single attributes or substrings
 * edited in the XML, the whole block cut at many lengths, and ten megabytes of seeded random bytes
 * behind an eight-byte header. Each damaged block goes through restore or setStateInformation.
 * Whatever the restore prints to stderr is captured and thrown away. expectHarmless then checks
 * the parameters, view scale, seed and a short rendered note.
 */
#include <gtest/gtest.h>

#include "state/SavedStateRig.h"

namespace saved_state_hostile_test
{

using namespace staterig;

/*  Damaged and hostile blocks: whatever they hold, a restore never crashes,
    leaves every parameter finite, and the instrument still plays finite
    audio afterwards. */

namespace
{
// Builds the text every damage case edits. It holds a 40-point gesture and one pin from "vel" to
// "exclevel" of depth 0.5 in the set chosen by false, so the text carries motion data and a pin
// value that the cases below can find.
juce::String savedText()
{
    OrvoProcessor source;
    source.recorder.fromValueTree (gestureTree (40));
    source.pins.setPin (false, source.pins.getLayout().findSource ("vel"),
                        source.pins.getLayout().findDestination ("exclevel"), 0.5f);
    return textOf (saveOf (source));
}

// The seed must be at least 1, and note 64, played for three 256-sample blocks, must come out with
// no NaN or infinity in either channel; name labels the failing case.
void expectHarmless (OrvoProcessor& processor, const juce::String& name)
{
    EXPECT_TRUE (everyParameterFinite (processor)) << name;
    EXPECT_TRUE (std::isfinite (processor.view.scale.load())) << name;
    EXPECT_GE (processor.projectSeed.load(), 1u) << name;
    EXPECT_TRUE (allFinite (renderNote (processor, 64, 3))) << name;
}
} // namespace

TEST (SavedStateHostile, DamagedValuesLoadWhatTheyCanAndNeverHarmTheInstrument)
{
    const auto text = savedText();
    // Reparses the saved text on every call, so each case differs from it in one attribute only.
    // An empty id edits the root element; any other id edits the first child whose id attribute
    // matches.
    auto withAttribute = [&] (const char* id, const char* attribute, const char* value)
    {
        const auto xml = juce::parseXML (text);
        auto* element = juce::String (id).isEmpty() ? xml.get() : xml->getChildByAttribute ("id", id);
        element->setAttribute (attribute, value);
        return xml->toString();
    };

    struct Case
    {
        const char* name;
        juce::String text;
    };
    // The pin cases rewrite every value="0.5" in the text, the pin depth among them. "motion
    // length nan" turns length="L" into length="nan" x="L", keeping the old number in a stray
    // attribute. "huge page" is far beyond int range. "nested junk" adds a PARAM inside a PARAM
    // and an unknown element before the closing root tag.
    const Case cases[] = {
        { "NaN value", withAttribute ("decay", "value", "nan") },
        { "inf value", withAttribute ("level", "value", "inf") },
        { "-inf value", withAttribute ("pan", "value", "-inf") },
        { "1e30 value", withAttribute ("brightness", "value", "1e30") },
        { "-1e30 value", withAttribute ("brightness", "value", "-1e30") },
        { "1e300 value", withAttribute ("level", "value", "1e300") },
        { "text value", withAttribute ("level", "value", "loud") },
        { "NaN host", withAttribute ("level", "host", "NaN") },
        { "1e30 host", withAttribute ("level", "host", "1e30") },
        { "NaN scale", withAttribute ("", "uiScale", "nan") },
        { "1e300 scale", withAttribute ("", "uiScale", "1e300") },
        { "NaN seed", withAttribute ("", "projectSeed", "nan") },
        { "huge page", withAttribute ("", "uiMatrixPage", "99999999999999") },
        { "pin depth nan", text.replace ("value=\"0.5\"", "value=\"nan\"") },
        { "pin depth inf", text.replace ("value=\"0.5\"", "value=\"-inf\"") },
        { "motion data cut", text.replace ("data=\"", "data=\"1") },
        { "motion data negative count", text.replace ("data=\"", "data=\"-5.") },
        { "motion length nan", text.replace ("length=\"", "length=\"nan\" x=\"") },
        { "motion of another case", text.replace ("JOYSTICK_MOTION", "joystick_motion") },
        { "nested junk", text.replace ("</OrvoPL7>", "<PARAM><PARAM id=\"level\" value=\"nan\"/></PARAM><X/></OrvoPL7>") },
        { "PARAM without id", text.replace ("</OrvoPL7>", "<PARAM value=\"3\"/></OrvoPL7>") },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case keeps one case's damage from reaching the next.
        OrvoProcessor processor;
        // Restores report problems on stderr; the text is captured and dropped, because only
        // harmlessness is checked here.
        testing::internal::CaptureStderr();
        restore (processor, blockOf (c.text));
        testing::internal::GetCapturedStderr();
        expectHarmless (processor, c.name);
    }
}

TEST (SavedStateHostile, ABlockCutShortAnywhereNeverHarmsTheInstrument)
{
    const auto whole = blockOf (savedText());
    OrvoProcessor processor;
    // Lengths run 0, 997, 1994 and on to just below the block size, from no bytes at all to nearly
    // the whole block. One processor receives every cut in turn, so each restore starts from
    // whatever the previous cut left. ASSERT stops at the first length that leaves a non-finite
    // parameter and prints that length.
    for (size_t length = 0; length < whole.getSize(); length += 997)
    {
        testing::internal::CaptureStderr();
        processor.setStateInformation (whole.getData(), (int) length);
        testing::internal::GetCapturedStderr();
        ASSERT_TRUE (everyParameterFinite (processor)) << length;
    }
    // After all the cuts, the same processor must still pass the full check, rendering included.
    expectHarmless (processor, "cut blocks");
}

TEST (SavedStateHostile, TenMegabytesOfRandomBytesBehindAValidHeader)
{
    // The fixed seed 42 gives the same bytes on every run, so a failure repeats.
    juce::MemoryBlock block (10 * 1024 * 1024);
    juce::Random random (42);
    random.fillBitsRandomly (block.getData(), block.getSize());
    const std::uint8_t header[8] = { 0x56, 0x43, 0x32, 0x21, 0xF7, 0xFF, 0x9F, 0x00 };
    // Only the first eight bytes are replaced; everything after them stays random.
    std::memcpy (block.getData(), header, sizeof (header));

    OrvoProcessor processor;
    // The bytes after the header are not a document, so the restore must change nothing: the save
    // afterwards must equal this one byte for byte.
    const auto before = saveOf (processor);
    testing::internal::CaptureStderr();
    restore (processor, block);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE (saveOf (processor) == before);

    // Random bytes after a root tag that does parse as ours.
    const juce::String start = "<?xml version=\"1.0\"?><OrvoPL7 ";
    // Overwrites from offset 8, where textOf says the text begins, with an XML declaration and an
    // open root tag. The text now starts like a saved one and turns to random bytes after the root
    // name. The state may change this time, so only harmlessness is checked.
    std::memcpy (static_cast<char*> (block.getData()) + 8, start.toRawUTF8(), (size_t) start.length());
    testing::internal::CaptureStderr();
    restore (processor, block);
    testing::internal::GetCapturedStderr();
    expectHarmless (processor, "random bytes");
}

} // namespace saved_state_hostile_test
