/*
 * Captures what an OrvoProcessor instance holds as a ValueTree and compares two such trees.
 * valuesOf takes a bitmask of parts and builds a HELD tree holding some or all of these: parameter
 * values, non-default matrix pins, the gesture take, the effect order, the MIDI mappings, the seed
 * with the editor fields, and the current preset. replacePart swaps one part of such a tree in
 * place. firstDifference walks a written tree and a read tree in step and names the first type,
 * property or child that differs as a slash path, or returns an empty string when they agree.
 */
#include "fuzz/HeldValues.h"

#include "params/NumberText.h"
#include "plugin/OrvoProcessor.h"

namespace qv::fuzz::held
{
namespace
{
// Each ranged parameter becomes a property keyed by its ID, holding its real value followed by its
// normalised value in brackets. The real value comes from the tree's raw atomic when there is one;
// otherwise the normalised value is converted.
juce::ValueTree parameterValues (OrvoProcessor& instance)
{
    juce::ValueTree values ("PARAMETERS");
    for (auto* p : instance.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto* raw = instance.parameters.getRawParameterValue (ranged->paramID);
            const auto real = raw != nullptr ? raw->load() : ranged->convertFrom0to1 (ranged->getValue());
            values.setProperty (ranged->paramID,
                                numbertext::fromFloat (real) + " (0..1 " + numbertext::fromFloat (ranged->getValue()) + ")", nullptr);
        }
    return values;
}

/** Each set's pins keyed by source and destination, as the pin state holds
    them (not as its writer writes them): a pin read into another cell, or
    not at all, is named by its cell rather than by its place in a list. */
juce::ValueTree pinValues (OrvoProcessor& instance)
{
    juce::ValueTree values ("PINS");
    const auto& layout = instance.pins.getLayout();
    for (const bool setB : { false, true })
    {
        juce::ValueTree cells (setB ? "B" : "A");
        // Only pins whose depth differs from the layout's default are kept, as
        // "source>destination" properties, so a matrix at its defaults gives empty A and B
        // children.
        for (int s = 0; s < layout.numSources(); ++s)
            for (int d = 0; d < layout.numDestinations(); ++d)
                if (const auto depth = instance.pins.getPin (setB, s, d); depth != layout.defaultDepthOf (s, d))
                    cells.setProperty (layout.sources[(size_t) s].id + ">" + layout.destinations[(size_t) d].id,
                                       numbertext::fromFloat (depth), nullptr);
        values.appendChild (cells, nullptr);
    }
    return values;
}

/** The editor's fields as the instance holds them (not as the state's
    writer writes them). */
void viewValues (OrvoProcessor& instance, juce::ValueTree& values)
{
    const auto& view = instance.view;
    values.setProperty ("uiScale", numbertext::fromFloat (view.scale.load()), nullptr);
    values.setProperty ("uiMatrixPage", view.matrixPage.load(), nullptr);
    values.setProperty ("uiMatrixEditB", view.matrixEditB.load(), nullptr);
    values.setProperty ("uiLowerTab", view.lowerTab.load(), nullptr);
    values.setProperty ("uiPerform", view.perform.load(), nullptr);
}

juce::String shown (const juce::var& value)
{
    const auto text = value.toString();
    // Text over 80 characters is cut to its first 60 plus its length, so a 200-character base64
    // block shows as 60 characters, then "... (200 characters)".
    return text.length() > 80 ? text.substring (0, 60) + "... (" + juce::String (text.length()) + " characters)" : text;
}

juce::String named (const juce::String& path, const juce::ValueTree& tree)
{
    return path.isEmpty() ? tree.getType().toString() : path + "/" + tree.getType().toString();
}
} // namespace

juce::ValueTree valuesOf (OrvoProcessor& instance, int parts)
{
    juce::ValueTree values ("HELD");
    // Parts are appended in this fixed order, so two trees built with the same mask line up child
    // by child for differenceUnder's comparison by index.
    if ((parts & parameters) != 0)
        values.appendChild (parameterValues (instance), nullptr);
    if ((parts & pins) != 0)
        values.appendChild (pinValues (instance), nullptr);
    if ((parts & gesture) != 0)
    {
        juce::ValueTree take ("GESTURE");
        // The GESTURE child is appended even when the recorder has no valid take, so an empty take
        // still takes part in the comparison.
        if (const auto recorded = instance.recorder.toValueTree(); recorded.isValid())
            take.copyPropertiesFrom (recorded, nullptr);
        values.appendChild (take, nullptr);
    }
    if ((parts & effectOrder) != 0)
        values.setProperty ("effectOrder", instance.fxChain.orderToString(), nullptr);
    if ((parts & mappings) != 0)
        values.appendChild (mappingValues (instance.midiLearn.getMappings()), nullptr);
    if ((parts & seedAndView) != 0)
    {
        values.setProperty ("projectSeed", (juce::int64) instance.projectSeed.load(), nullptr);
        viewValues (instance, values);
    }
    if ((parts & currentPreset) != 0)
    {
        values.setProperty ("presetName", instance.presets.getCurrentName(), nullptr);
        values.setProperty ("presetCategory", instance.presets.getCurrentCategory(), nullptr);
    }
    return values;
}

juce::ValueTree mappingValues (const std::vector<qv::MidiLearn::Mapping>& mappings)
{
    juce::ValueTree values ("MAPPINGS");
    // Two mappings with the same channel and controller share a key, so the later one's parameter
    // replaces the earlier one's.
    for (const auto& m : mappings)
        values.setProperty ("channel " + juce::String (m.channel) + " cc " + juce::String (m.cc), m.param, nullptr);
    return values;
}

void replacePart (juce::ValueTree& held, const juce::ValueTree& part)
{
    // Only the first child of the part's type is replaced, at its old index, so the order still
    // matches for the comparison by index. When there is no such child, indexOf gives -1 and
    // addChild appends the part.
    const auto old = held.getChildWithName (part.getType());
    const auto index = held.indexOf (old);
    held.removeChild (old, nullptr);
    held.addChild (part, index, nullptr);
}

juce::ValueTree valuesOf (const juce::StringPairArray& settings)
{
    juce::ValueTree values ("SETTINGS");
    for (const auto& key : settings.getAllKeys())
        values.setProperty (key, settings[key], nullptr);
    return values;
}

namespace
{
juce::String differenceUnder (const juce::String& path, const juce::ValueTree& written, const juce::ValueTree& read)
{
    const auto here = named (path, written);
    if (written.getType() != read.getType())
        return here + ": read as " + read.getType().toString();
    for (int i = 0; i < written.getNumProperties(); ++i)
    {
        const auto key = written.getPropertyName (i);
        if (! read.hasProperty (key))
            return here + " " + key.toString() + ": written " + shown (written[key]) + ", read none";
        // Values are compared as text, so a value that reads back as another var type but prints
        // the same counts as equal.
        if (read[key].toString() != written[key].toString())
            return here + " " + key.toString() + ": written " + shown (written[key]) + ", read " + shown (read[key]);
    }
    for (int i = 0; i < read.getNumProperties(); ++i)
        if (const auto key = read.getPropertyName (i); ! written.hasProperty (key))
            return here + " " + key.toString() + ": written none, read " + shown (read[key]);
    // Children are matched by position, not by type, so a reordered child shows up as a type
    // mismatch at the first child that moved.
    for (int i = 0; i < written.getNumChildren(); ++i)
    {
        const auto child = written.getChild (i);
        if (i >= read.getNumChildren())
            return named (here, child) + ": written, not read";
        if (const auto difference = differenceUnder (here, child, read.getChild (i)); difference.isNotEmpty())
            return difference;
    }
    if (read.getNumChildren() > written.getNumChildren())
        return named (here, read.getChild (written.getNumChildren())) + ": read, not written";
    return {};
}
} // namespace

juce::String firstDifference (const juce::ValueTree& written, const juce::ValueTree& read)
{
    // The path starts empty, so the root is named by its type alone and nested paths read like
    // "HELD/PINS/A".
    return differenceUnder ({}, written, read);
}
} // namespace qv::fuzz::held
