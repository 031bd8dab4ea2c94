#include "fuzz/ValueTables.h"

#include "fuzz/Seeds.h"
#include "fuzz/Targets.h"
#include "fx/ChainOrder.h"
#include "params/NumberText.h"
#include "plugin/EditorView.h"
#include "plugin/HostileChunks.h"
#include "plugin/OrvoProcessor.h"
#include "state/PropertiesFileCheck.h"
#include "state/SavedNames.h"
#include "state/StateBlock.h"
#include "state/presets/PresetFileName.h"

#include <cmath>
#include <limits>
#include <map>
#include <set>

namespace qv::fuzz::values
{
namespace tables
{
namespace
{
using Values = juce::StringArray;

juce::String number (double v)
{
    return numbertext::fromDouble (v);
}

/** The edges every value is tried with: white space before and after (as
    the framework's writer escapes a tab or a line end), and nothing. */
void addEdges (Values& values, const juce::String& typical)
{
    values.add (" " + typical);
    values.add (typical + " ");
    values.add ("\t" + typical);
    values.add (typical + "\n");
    values.add ({});
}

/** A range's values, most telling first (the seeds of a large document
    stop at a rank): each end and one past it (one step), the default, the
    edges, whole numbers, halves, the next float past each end, then every
    whole number of a short range. */
Values rangeValues (double lowest, double highest, double step, double fallback)
{
    Values values;
    const auto add = [&] (double v)
    {
        if (std::isfinite (v))
            values.addIfNotAlreadyThere (number (v));
    };
    const auto past = step > 0 ? step : 1.0;
    add (lowest);
    add (highest);
    add (lowest - past);
    add (highest + past);
    add (fallback);
    addEdges (values, number (fallback));
    const auto first = std::ceil (lowest), last = std::floor (highest);
    for (auto w : { first, first + 1, 0.0, 1.0, -1.0, 2.0, std::round ((lowest + highest) / 2), last - 1, last })
        if (w >= lowest && w <= highest)
            add (w);
    for (auto h : { 0.5, -0.5, lowest + 0.5, highest - 0.5, 1.5 })
        if (h >= lowest - past && h <= highest + past)
            add (h);
    add (std::nextafter ((double) (float) highest, std::numeric_limits<double>::infinity()));
    add (std::nextafter ((double) (float) lowest, -std::numeric_limits<double>::infinity()));
    add ((lowest + highest) / 2);
    if (last - first <= 40)
        for (auto w = first; w <= last; ++w)
            add (w);
    return values;
}

/** A text at its longest: `longest` bytes (or characters) of `typical`
    made longer, one fewer and one more, and two with a character of several
    bytes at the bound: one ending on it and one across it (its first byte
    within, the rest past; counted in characters, the text at its longest
    with its last character of three bytes). A reader that keeps a text in
    room of its longest length, or cuts one by bytes, meets these nowhere
    else: no document of ours holds a text that long. */
Values boundValues (const juce::String& typical, int longest, TextUnit unit)
{
    const auto lengthOf = [unit] (const juce::String& text)
    { return unit == TextUnit::bytes ? (int) text.getNumBytesAsUTF8() : text.length(); };
    const auto ascii = [&] (int length)
    {
        auto text = typical.substring (0, length);
        while (lengthOf (text) > length)
            text = text.dropLastCharacters (1);
        return text + juce::String::repeatedString ("x", length - lengthOf (text));
    };
    const juce::String twoBytes (juce::CharPointer_UTF8 ("\xc3\xa9")), threeBytes (juce::CharPointer_UTF8 ("\xe2\x82\xac"));
    Values values { ascii (longest), ascii (longest - 1), ascii (longest + 1) };
    if (unit == TextUnit::bytes)
    {
        values.add (ascii (longest - 2) + twoBytes);
        values.add (ascii (longest - 1) + twoBytes);
    }
    else
    {
        values.add (ascii (longest - 1) + threeBytes);
        values.add (ascii (longest) + threeBytes);
    }
    return values;
}

/** A closed set of texts: the edges, one in capitals, one of none, the
    texts at their longest (the longest member's length, or the readers'
    bound where they keep one), then every member. */
Values closedSet (const juce::StringArray& members, const juce::String& unknown, int longest = 0,
                  TextUnit unit = TextUnit::bytes)
{
    Values values;
    addEdges (values, members[0]);
    values.add (members[members.size() - 1].toUpperCase());
    values.add (unknown);
    auto longestMember = members[0];
    for (const auto& member : members)
        if (member.getNumBytesAsUTF8() > longestMember.getNumBytesAsUTF8())
            longestMember = member;
    for (const auto& value : boundValues (longestMember, longest > 0 ? longest : (int) longestMember.getNumBytesAsUTF8(), unit))
        values.addIfNotAlreadyThere (value);
    for (const auto& member : members)
        values.addIfNotAlreadyThere (member);
    return values;
}

Values flagValues()
{
    Values values { "0", "1", "true", "false", "2", "-1", "0.5" };
    addEdges (values, "1");
    return values;
}

Values unitValues()
{
    Values values { "0", "1", "0.25", "0.5", "0.75", "-0.0", "1.0000001", "-1e-09", "2", "-1", "nan", "inf", "1e400" };
    addEdges (values, "0.5");
    return values;
}

void add (std::vector<Slot>& slots, const juce::String& tag, const juce::String& attribute, Values values,
          const juce::String& keyName = {}, const juce::String& keyValue = {})
{
    slots.push_back ({ tag, keyName, keyValue, attribute, std::move (values) });
}

/** A list's values around its length: the whole list, one item more (its
    first again), one fewer, its first item twice at every distance (in
    place of the next item, of the one after, ...), and no item at all;
    then every other item twice at every distance, last, where only the
    mutator reaches. A reader that keeps a list in room of its own length
    meets the one item more nowhere else: no document of ours, and seldom a
    byte mutation, holds a list longer than the instrument writes; and one
    that looks for a repeat only beside an item meets it apart nowhere
    else. */
Values listValues (const juce::StringArray& items, const juce::String& separator)
{
    const auto twice = [&] (int first, int second)
    {
        auto repeated = items;
        repeated.set (second, items[first]);
        return repeated.joinIntoString (separator);
    };
    Values values;
    values.add (items.joinIntoString (separator));
    auto more = items;
    more.add (items[0]);
    values.add (more.joinIntoString (separator));
    auto fewer = items;
    fewer.remove (fewer.size() - 1);
    values.add (fewer.joinIntoString (separator));
    for (int second = 1; second < items.size(); ++second)
        values.addIfNotAlreadyThere (twice (0, second));
    values.add ({});
    for (int first = 1; first < items.size(); ++first)
        for (int second = first + 1; second < items.size(); ++second)
            values.addIfNotAlreadyThere (twice (first, second));
    return values;
}

/** Every order the chain takes starts from each effect once; the order as a
    list (one effect more, one fewer, the first twice at every distance,
    none); then one more of no effect, one more left empty, the list twice
    over, one in capitals, one with spaces, the edges; and last each other
    effect twice at every distance. */
Values orderValues()
{
    juce::StringArray tokens;
    for (int e = 0; e < fx::ChainOrder::slotCount; ++e)
        tokens.add (fx::ChainOrder::tokenOf (e));
    Values values;
    for (int r = 0; r < tokens.size(); ++r)
    {
        juce::StringArray rotated;
        for (int i = 0; i < tokens.size(); ++i)
            rotated.add (tokens[(r + i) % tokens.size()]);
        values.add (rotated.joinIntoString (","));
    }
    const auto list = listValues (tokens, ",");
    const auto firstTwiceEnd = list.indexOf ({}) + 1;
    for (int i = 0; i < firstTwiceEnd; ++i)
        values.addIfNotAlreadyThere (list[i]);
    const auto whole = tokens.joinIntoString (",");
    values.add (tokens.joinIntoString (",", 1));
    values.add (whole + ",xx");
    values.add (whole + ",");
    values.add (whole + "," + whole);
    values.add (whole.toUpperCase());
    values.add (tokens.joinIntoString (", "));
    addEdges (values, whole);
    for (int i = firstTwiceEnd; i < list.size(); ++i)
        values.addIfNotAlreadyThere (list[i]);
    return values;
}

/** A recorded gesture's points as its "data" holds them (the framework's
    base64 of three floats a point): `count` points a tenth of a second
    apart, or with the first point again in place of the one at
    `firstAgainAt`. */
juce::String gestureData (int count, int firstAgainAt = 0)
{
    juce::MemoryOutputStream bytes;
    for (int i = 0; i < count; ++i)
    {
        const auto at = firstAgainAt > 0 && i == firstAgainAt ? 0 : i;
        bytes.writeFloat (0.1f * (float) at);
        bytes.writeFloat (at % 2 == 0 ? 0.5f : -0.5f);
        bytes.writeFloat (at % 3 == 0 ? -1.0f : 1.0f);
    }
    return bytes.getMemoryBlock().toBase64Encoding();
}

/** The gesture's points as a list: at the fewest a recording holds (two), one
    more, one fewer, the first twice side by side and one apart, none; and a
    long one. */
Values gestureDataValues()
{
    Values data { gestureData (2), gestureData (3), gestureData (1), gestureData (2, 1), gestureData (3, 2), gestureData (0),
                  gestureData (400) };
    data.addArray ({ "A", "AAAA", "AAAAAAAA", "!!!!", "AAA=" });
    addEdges (data, gestureData (2));
    return data;
}

/** A channel mask, one digit a channel: stereo as a list, and at the
    longest the settings check takes. */
Values channelMasks()
{
    Values masks = listValues ({ "1", "1" }, {});
    masks.addArray ({ "0", "11", "10", "01", "1101", "2", "-1", "1111111111111111111111111111111111" });
    const auto longest = juce::String::repeatedString ("1", propertiesfile::maxChannelDigits);
    for (const auto& value : listValues ({ longest.dropLastCharacters (1), "1" }, {}))
        masks.addIfNotAlreadyThere (value);
    masks.add (longest + "1");
    addEdges (masks, "11");
    return masks;
}

juce::StringArray parameterIds (OrvoProcessor& processor)
{
    juce::StringArray ids;
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            ids.add (ranged->paramID);
    return ids;
}

/** A PARAM of each parameter: its range's values and 0..1 values; its id. */
void addParameters (std::vector<Slot>& slots, OrvoProcessor& processor)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto& range = ranged->getNormalisableRange();
            const auto fallback = range.convertFrom0to1 (ranged->getDefaultValue());
            add (slots, "PARAM", "value", rangeValues (range.start, range.end, range.interval, fallback), "id", ranged->paramID);
            auto hosts = unitValues();
            hosts.add (number (ranged->getDefaultValue()));
            add (slots, "PARAM", "host", hosts, "id", ranged->paramID);
        }
    add (slots, "PARAM", "id", closedSet (parameterIds (processor), "noSuchParameter"));
}

void addMappings (std::vector<Slot>& slots, OrvoProcessor& processor)
{
    juce::StringArray channels;
    for (int c = 1; c <= 16; ++c)
        channels.add (juce::String (c));
    auto channelValues = closedSet (channels, "1.5");
    channelValues.addArray ({ "0", "17", "-1", "4294967297" });
    add (slots, "MAPPING", "channel", channelValues);
    auto ccs = rangeValues (0, 127, 1, 64);
    ccs.add ("4294967296");
    add (slots, "MAPPING", "cc", ccs);
    add (slots, "MAPPING", "param", closedSet (parameterIds (processor), "noSuchParameter"));
}

void addPinsAndGesture (std::vector<Slot>& slots, OrvoProcessor& processor)
{
    const auto& layout = processor.pins.getLayout();
    juce::StringArray sources, destinations;
    for (const auto& s : layout.sources)
        sources.add (s.id);
    for (const auto& d : layout.destinations)
        destinations.add (d.id);
    add (slots, "PIN", "src", closedSet (sources, "noSuchSource"));
    add (slots, "PIN", "dst", closedSet (destinations, "noSuchDestination"));
    add (slots, "PIN", "value", rangeValues (-1, 1, 0, 0.5));
    add (slots, "JOYSTICK_MOTION", "length", rangeValues (0, 64, 0, 2));
    add (slots, "JOYSTICK_MOTION", "beats", rangeValues (0, 64, 1, 4));
    add (slots, "JOYSTICK_MOTION", "bpm", rangeValues (20, 300, 0, 120));
    add (slots, "JOYSTICK_MOTION", "synced", flagValues());
    add (slots, "JOYSTICK_MOTION", "playing", flagValues());
    add (slots, "JOYSTICK_MOTION", "data", gestureDataValues());
}

/** Which of the instrument's own parts a format's documents hold, each
    with elements of its own kind. */
struct Parts
{
    bool parameters = false;
    bool mappings = false;
    bool pinsAndGesture = false;
};

/** The format's own slots, then those of the parts it holds, in that order. */
std::vector<Slot> withInstrumentParts (std::vector<Slot> slots, OrvoProcessor& processor, Parts parts)
{
    if (parts.parameters)
        addParameters (slots, processor);
    if (parts.mappings)
        addMappings (slots, processor);
    if (parts.pinsAndGesture)
        addPinsAndGesture (slots, processor);
    return slots;
}

std::vector<Slot> hostState()
{
    OrvoProcessor processor;
    std::vector<Slot> slots;
    const juce::String root ("OrvoPL7");
    for (const auto& key : EditorView::keys)
    {
        if (key.kind == EditorView::Key::wholeNumber)
            add (slots, root, key.name, rangeValues (key.lowest, key.highest, 1, key.defaultValue));
        else if (key.kind == EditorView::Key::flag)
            add (slots, root, key.name, flagValues());
        else
        {
            auto scales = rangeValues (0.5, 2, 0.25, key.defaultValue);
            scales.addArray ({ "0", "-1", "nan", "inf", "1e400", "3.5" });
            add (slots, root, key.name, scales);
        }
    }
    add (slots, root, "fxOrder", orderValues());
    auto seeds = rangeValues (0, 4294967295.0, 1, 1);
    seeds.addArray ({ "2147483648", "-2147483649", "9223372036854775807", "18446744073709551616" });
    add (slots, root, "projectSeed", seeds);
    juce::StringArray names;
    for (int i = 0; i < processor.presets.getNumFactoryPresets(); ++i)
        names.add (processor.presets.getPresetName (i));
    add (slots, root, "presetName", closedSet (names, "No Such Preset", presets::filename::maxBytes));
    add (slots, root, "stateVersion", rangeValues (0, 2, 1, 1));
    return withInstrumentParts (std::move (slots), processor, { true, true, true });
}

std::vector<Slot> userPreset()
{
    OrvoProcessor processor;
    std::vector<Slot> slots;
    const auto& config = processor.presets.getConfig();
    const auto root = config.rootTag;
    add (slots, root, "version", rangeValues (0, config.version + 1, 1, config.version));
    juce::StringArray categories;
    for (const auto& c : config.categories)
        categories.add (c.id);
    add (slots, root, "category", closedSet (categories, "noSuchCategory"));
    add (slots, root, "fxOrder", orderValues());
    return withInstrumentParts (std::move (slots), processor, { true, false, true });
}

std::vector<Slot> mappingsFile()
{
    OrvoProcessor processor;
    return withInstrumentParts ({}, processor, { false, true, false });
}

void addSettingsNames (std::vector<Slot>& slots, const propertiesfile::Layout& layout)
{
    juce::StringArray names;
    for (const auto& key : layout)
        names.add (key.name);
    add (slots, "VALUE", "name", closedSet (names, "noSuchKey"));
}

std::vector<Slot> editorSettings()
{
    std::vector<Slot> slots;
    const auto shortText = propertiesfile::maxShortTextLength;
    add (slots, "VALUE", "val", closedSet ({ "night", "panel", "vintage" }, "daylight", shortText, TextUnit::characters), "name",
         "theme");
    add (slots, "VALUE", "val", closedSet ({ "on", "off" }, "yes", shortText, TextUnit::characters), "name", "help");
    addSettingsNames (slots, propertiesfile::editorSettings());
    return slots;
}

void addDeviceSetup (std::vector<Slot>& slots)
{
    const juce::String setup ("DEVICESETUP");
    add (slots, setup, "deviceType", closedSet ({ "ALSA", "JACK" }, "CoreAudio"));
    for (const auto* name : { "audioDeviceName", "audioOutputDeviceName", "audioInputDeviceName", "defaultMidiOutput",
                              "defaultMidiOutputDevice" })
        add (slots, setup, name,
             closedSet ({ "default", "hw:0", "hw:1,0,0", "Keys \"A\" & <B>", juce::String (juce::CharPointer_UTF8 ("caf\xc3\xa9")) }, "none",
                        longestDeviceName));
    auto rates = rangeValues (8000, 384000, 0, 48000);
    rates.addArray ({ "44100", "48000.0", "0", "-1", "1e400", "nan" });
    add (slots, setup, "audioDeviceRate", rates);
    auto sizes = rangeValues (1, 8192, 1, 256);
    sizes.addArray ({ "0", "-1", "2147483648" });
    add (slots, setup, "audioDeviceBufferSize", sizes);
    for (const auto* name : { "audioDeviceInChans", "audioDeviceOutChans" })
        add (slots, setup, name, channelMasks());
    add (slots, "MIDIINPUT", "name", closedSet ({ "Keys", "Pads", "Keys \"A\" & <B>" }, "none", longestDeviceName));
    add (slots, "MIDIINPUT", "identifier", closedSet ({ "hw:1,0,0", "hw:2,0,0", "default" }, "none", longestDeviceName));
}

std::vector<Slot> standaloneSettings()
{
    std::vector<Slot> slots;
    const auto value = [&] (const char* key, Values values) { add (slots, "VALUE", "val", std::move (values), "name", key); };
    for (const auto* key : { "windowX", "windowY" })
    {
        auto positions = rangeValues (-2147483648.0, 2147483647.0, 1, 120);
        positions.addArray ({ "-100", "4294967296", "1e3", "0x10" });
        value (key, positions);
    }
    value ("shouldMuteInput", flagValues());
    Values paths { "/", "/home/player/Sets/Strings.orvo", "/home/player/Sets/", "relative/Strings.orvo", "//x", "/a/../b" };
    addEdges (paths, "/home/player/Sets/Strings.orvo");
    paths.addArray (boundValues ("/home/player/Sets/Strings.orvo", propertiesfile::maxPathLength, TextUnit::characters));
    value ("lastStateFile", paths);
    // A block at its longest (maxStateBlockBytes) is far past what the
    // fuzzer's inputs and the seeds hold; the settings check's own tests
    // hold it.
    Values blocks { "0.", "1.A", "-1.AAAA", "4.AAAA" };
    addEdges (blocks, "4.AAAA");
    value ("filterState", blocks);
    addSettingsNames (slots, propertiesfile::standaloneSettings());
    addDeviceSetup (slots);
    return slots;
}

std::vector<Slot> audioSetup()
{
    std::vector<Slot> slots;
    addDeviceSetup (slots);
    return slots;
}

void collect (juce::XmlElement& element, const Slot& slot, juce::Array<juce::XmlElement*>& found)
{
    if (element.isTextElement())
        return;
    if (element.hasTagName (slot.tag) && (slot.keyName.isEmpty() || element.getStringAttribute (slot.keyName) == slot.keyValue))
        found.add (&element);
    for (auto* child : element.getChildIterator())
        collect (*child, slot, found);
}

/** The elements of the document a document holds several of (a mapping, a
    pin, a MIDI input), by tag, with one of each to copy. */
std::map<juce::String, juce::XmlElement*> repeatedElements (juce::XmlElement& root)
{
    std::map<juce::String, juce::XmlElement*> repeated;
    std::map<juce::String, int> count;
    std::function<void (juce::XmlElement&)> walk = [&] (juce::XmlElement& element)
    {
        for (auto* child : element.getChildIterator())
            if (! child->isTextElement())
            {
                if (++count[child->getTagName()] == 2)
                    repeated[child->getTagName()] = child;
                walk (*child);
            }
    };
    walk (root);
    return repeated;
}

/** An element's place among its parent's children, text included. */
int indexIn (juce::XmlElement& parent, const juce::XmlElement& child)
{
    int index = 0;
    for (auto* at : parent.getChildIterator())
    {
        if (at == &child)
            return index;
        ++index;
    }
    return -1;
}

/** Where an element lies: its place in each element on the way down from the root. */
std::vector<int> pathOf (juce::XmlElement& root, const juce::XmlElement& element)
{
    std::vector<int> path;
    for (const auto* at = &element; at != &root;)
    {
        auto* parent = root.findParentElementOf (at);
        if (parent == nullptr)
            return {};
        path.insert (path.begin(), indexIn (*parent, *at));
        at = parent;
    }
    return path;
}

juce::XmlElement* atPath (juce::XmlElement& root, const std::vector<int>& path)
{
    auto* at = &root;
    for (const auto index : path)
        if (at = at->getChildElement (index); at == nullptr)
            return nullptr;
    return path.empty() ? nullptr : at;
}

juce::MemoryBlock bytesOf (const juce::XmlElement& document)
{
    const auto text = textOf (document);
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}
} // namespace
} // namespace tables

const std::vector<Slot>& slotsOf (const juce::String& format)
{
    static std::map<juce::String, std::vector<Slot>> made;
    if (const auto found = made.find (format); found != made.end())
        return found->second;
    std::vector<Slot> slots;
    if (format == "host_state")
        slots = tables::hostState();
    else if (format == "user_preset")
        slots = tables::userPreset();
    else if (format == "midi_mappings")
        slots = tables::mappingsFile();
    else if (format == "editor_settings")
        slots = tables::editorSettings();
    else if (format == "standalone_settings")
        slots = tables::standaloneSettings();
    else if (format == "audio_setup")
        slots = tables::audioSetup();
    return made[format] = std::move (slots);
}

juce::Array<juce::XmlElement*> elementsOf (juce::XmlElement& root, const Slot& slot)
{
    juce::Array<juce::XmlElement*> found;
    tables::collect (root, slot, found);
    return found;
}

juce::String textOf (const juce::XmlElement& document)
{
    auto format = juce::XmlElement::TextFormat();
    format.newLineChars = "\n";
    return document.toString (format);
}

std::vector<std::pair<juce::String, juce::MemoryBlock>> valueDocuments (const juce::String& format)
{
    std::vector<std::pair<juce::String, juce::MemoryBlock>> made;
    if (format == "vst3_chunk")
    {
        // The host's state as the VST3 plug-in saves it: its block and the wrapper's trailer.
        for (auto& [name, text] : valueDocuments ("host_state"))
        {
            juce::MemoryBlock block;
            qv::stateblock::write (text.getData(), text.getSize(), block);
            auto chunk = hostilechunks::asSaved (block, false);
            if (chunk.getSize() <= maxSeedBytes)
                made.emplace_back (name, std::move (chunk));
        }
        return made;
    }
    const auto& slots = slotsOf (format);
    const auto documents = instrumentSeeds (format);
    if (slots.empty() || documents.empty())
        return made;
    const auto original = juce::parseXML (documents.back().bytes.toString());
    if (original == nullptr)
        return made;

    // A rank of values: every slot at its n-th value, in one document. A
    // slot whose element the document lacks (a key it does not hold) is
    // skipped. A slot of no key sets its first element, or, where no slot
    // picks an element of its tag by key, its values are spread over the
    // elements of that tag (the n-th, the n+ranks-th, ... value), so that a
    // few documents hold a large closed set. The mutator reaches what the
    // ranks leave out.
    // A state or a preset takes a tenth of a second a target to replay.
    // The slot of an attribute that keys other slots (a PARAM's id, a
    // VALUE's name) sets it on a copy of the element, added beside it: set
    // on the element itself, it would take that element from its own slots,
    // whose values the document then holds where no reader looks for them.
    const int ranks = documents.back().bytes.getSize() > 16 * 1024 ? 24 : 48;
    std::set<juce::String> keyedTags, keys;
    for (const auto& slot : slots)
        if (slot.keyName.isNotEmpty())
        {
            keyedTags.insert (slot.tag);
            keys.insert (slot.tag + " " + slot.keyName);
        }
    for (int rank = 0; rank < ranks; ++rank)
    {
        auto document = std::make_unique<juce::XmlElement> (*original);
        bool any = false;
        for (const auto& slot : slots)
        {
            const auto elements = elementsOf (*document, slot);
            const auto spread = slot.keyName.isEmpty() && keyedTags.count (slot.tag) == 0 ? elements.size() : 1;
            for (int e = 0; e < std::min (spread, elements.size()); ++e)
                if (const auto v = rank + e * ranks; v < slot.values.size())
                {
                    auto* element = elements[e];
                    auto* parent = document->findParentElementOf (element);
                    if (keys.count (slot.tag + " " + slot.attribute) > 0 && parent != nullptr)
                        parent->insertChildElement (element = new juce::XmlElement (*element), tables::indexIn (*parent, *elements[e]) + 1);
                    element->setAttribute (slot.attribute, slot.values[v]);
                    any = true;
                }
        }
        auto bytes = tables::bytesOf (*document);
        if (any && bytes.getSize() <= maxSeedBytes)
            made.emplace_back ("values-rank-" + juce::String (rank), std::move (bytes));
    }
    // Each list of elements as a list: one more (an element twice, so also
    // a repeated item), one fewer, none. The lists a reader keeps in room of
    // a fixed size (a controller table, a cell a pin) are longer than an
    // input the fuzzer takes; these and the mutator's changes of lists
    // reach what a list's length does short of that.
    for (const auto& repeated : tables::repeatedElements (*original))
    {
        const auto& tag = repeated.first;
        const auto path = tables::pathOf (*original, *repeated.second);
        const auto lists = { "one-more", "one-fewer", "none" };
        for (const juce::String list : lists)
        {
            auto document = std::make_unique<juce::XmlElement> (*original);
            auto* element = tables::atPath (*document, path);
            auto* parent = element != nullptr ? document->findParentElementOf (element) : nullptr;
            if (parent == nullptr)
                continue;
            if (list == "one-more")
                parent->insertChildElement (new juce::XmlElement (*element), tables::indexIn (*parent, *element) + 1);
            else if (list == "one-fewer")
                parent->removeChildElement (element, true);
            else
                parent->deleteAllChildElementsWithTagName (tag);
            auto bytes = tables::bytesOf (*document);
            if (bytes.getSize() <= maxSeedBytes)
                made.emplace_back ("values-" + tag.toLowerCase() + "-list-" + list, std::move (bytes));
        }
    }
    if (format != "midi_mappings" && format != "audio_setup")
        return made;

    // Two values of one element together: for an element a document holds
    // any number of, each pair of values of two of its keyless attributes as
    // one more copy, as many to a document as the seeds' bound takes. Only
    // where the document is small and quick to read: a state or a preset
    // would need dozens of documents of a second each.
    for (const auto& repeated : tables::repeatedElements (*original))
    {
        const auto& tag = repeated.first;
        const auto* model = repeated.second;
        std::vector<const Slot*> ofTag;
        for (const auto& slot : slots)
            if (slot.tag == tag && slot.keyName.isEmpty())
                ofTag.push_back (&slot);
        if (ofTag.size() < 2)
            continue;
        auto document = std::make_unique<juce::XmlElement> (*original);
        auto* parent = elementsOf (*document, *ofTag.front())[0];
        parent = parent != nullptr ? document->findParentElementOf (parent) : nullptr;
        if (parent == nullptr)
            continue;
        const auto empty = std::make_unique<juce::XmlElement> (*document);
        int part = 0, added = 0;
        const auto flush = [&]
        {
            if (added > 0)
                made.emplace_back ("values-" + tag.toLowerCase() + "-pairs-" + juce::String (part++), tables::bytesOf (*document));
            document = std::make_unique<juce::XmlElement> (*empty);
            parent = document->findParentElementOf (elementsOf (*document, *ofTag.front())[0]);
            added = 0;
        };
        // An element's text is about a tenth of a kilobyte at most here.
        const auto roomy = (int) (maxSeedBytes - empty->toString().getNumBytesAsUTF8()) / 120;
        for (size_t a = 0; a < ofTag.size(); ++a)
            for (size_t b = a + 1; b < ofTag.size(); ++b)
                for (const auto& first : ofTag[a]->values)
                    for (const auto& second : ofTag[b]->values)
                    {
                        auto* copy = new juce::XmlElement (*model);
                        copy->setAttribute (ofTag[a]->attribute, first);
                        copy->setAttribute (ofTag[b]->attribute, second);
                        parent->addChildElement (copy);
                        if (++added >= roomy)
                            flush();
                    }
        flush();
    }
    return made;
}
} // namespace qv::fuzz::values
