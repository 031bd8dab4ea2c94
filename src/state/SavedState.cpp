#include "state/SavedState.h"

#include "Product.h"
#include "params/ExactValues.h"
#include "params/NumberText.h"
#include "state/Complaints.h"
#include "state/PinDepths.h"
#include "state/PlainTree.h"
#include "state/SavedNames.h"
#include "state/StateBlock.h"
#include "state/XmlDocumentRead.h"
#include "state/XmlReading.h"
#include "state/midi/MidiLearn.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <unordered_set>
#include <vector>

namespace qv::savedstate
{
namespace
{
const juce::Identifier& parameterType = qv::saved::parameterTag;
const juce::Identifier& idProperty = qv::saved::idAttribute;
const juce::Identifier& valueProperty = qv::saved::valueAttribute;
const juce::Identifier& hostProperty = qv::saved::hostAttribute;
const juce::Identifier stateVersionProperty { "stateVersion" };
const juce::Identifier& fxOrderProperty = qv::saved::fxOrderProperty;
const juce::Identifier projectSeedProperty { "projectSeed" };
const juce::Identifier& presetNameProperty = qv::saved::presetNameProperty;
const juce::Identifier& mappingsType = qv::saved::midiMappingsTag;
const juce::Identifier& mappingType = qv::saved::midiMappingTag;

/** Holds the owners' mappings lock, when they have one, for its lifetime. */
class MappingsLocked
{
public:
    explicit MappingsLocked (const Owners& owners) : lock (owners.mappingsLock)
    {
        if (lock != nullptr)
            lock->enter();
    }
    ~MappingsLocked()
    {
        if (lock != nullptr)
            lock->exit();
    }

private:
    juce::CriticalSection* lock;
    JUCE_DECLARE_NON_COPYABLE (MappingsLocked)
};

juce::String fixed9 (double value)
{
    return params::nineDecimals (value);
}

std::vector<juce::RangedAudioParameter*> parametersInOrder (juce::AudioProcessorValueTreeState& tree)
{
    std::vector<juce::RangedAudioParameter*> result;
    for (auto* p : tree.processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (tree.getParameter (ranged->paramID) == ranged)
                result.push_back (ranged);
    return result;
}

//==============================================================================
/*  What the save keeps that the instrument does not know (a newer version's
    attributes and elements, say, from a restored state): each unknown
    element goes on one line, and all of it is kept only while the saved
    text stays within maxSavedTextBytes (state/StateBlock.h): a state saved
    past the read bound would be refused on the next reopen, losing every
    setting with it. */
using stateblock::maxSavedTextBytes;

juce::String largerThanSaved()
{
    return "the state would be larger than " + juce::String ((int) (maxSavedTextBytes / (1024 * 1024))) + " MB";
}

/*  The save adds names of its own that a restored state may lack (the view
    fields, the mappings, the pins, the gesture), so a state just inside the
    reader's limit of distinct names came out past it and the next restore
    refused it whole. The document written with unknown content is walked as
    the reader walks it, and kept only if the reader takes it. Returns why
    not, or nothing when the text is fine. */
juce::String writeKeepingUnknown (const plaintree::Element& document, juce::MemoryOutputStream& text)
{
    if (! plaintree::writeDocument (document, text, maxSavedTextBytes))
        return largerThanSaved();
    const auto shape = xmlreading::checkShape (juce::String::fromUTF8 (static_cast<const char*> (text.getData()),
                                                                       (int) text.getDataSize()));
    if (shape != xmlreading::Shape::fine)
        return "the state would not read back: " + xmlreading::describe (shape);
    return {};
}

enum class Unknown
{
    kept,
    leftOut
};

/** The id of the parameter a child of the state holds, or empty. */
juce::String parameterIdOf (juce::AudioProcessorValueTreeState& tree, const plaintree::Element& child)
{
    const auto* id = child.find (idProperty.toString());
    return id != nullptr && tree.getParameter (id->toString()) != nullptr ? id->toString() : juce::String();
}

/** The saved document: the properties in a fixed order, one "PARAM" per
    parameter in the tree's order, the other children as they are (the
    foreign ones first), then "MATRIX" and (with a take) "JOYSTICK_MOTION". */
plaintree::Element buildSavedDocument (const Owners& owners, const plaintree::Element& live,
                                       const ForeignElements* foreign, Unknown unknown)
{
    auto& tree = owners.parameters;
    const bool keep = unknown == Unknown::kept;
    plaintree::Element saved;
    saved.type = live.type;

    // The owners write their properties into a tree; it holds a handful.
    juce::ValueTree own (live.type);
    own.setProperty (stateVersionProperty, 1, nullptr);
    if (owners.saveView != nullptr)
        owners.saveView (own);
    if (owners.effectOrder != nullptr)
        own.setProperty (fxOrderProperty, owners.effectOrder(), nullptr);
    own.setProperty (projectSeedProperty, (juce::int64) owners.projectSeed.load(), nullptr);
    saved.attributes = plaintree::fromValueTree (own).attributes;

    std::set<juce::String> written;
    for (const auto& attribute : saved.attributes)
        written.insert (attribute.first);
    for (const auto& attribute : live.attributes)
        if ((keep || attribute.first == presetNameProperty.toString()) && written.count (attribute.first) == 0)
            saved.attributes.push_back (attribute);

    // A parameter's value lives in its "PARAM" child. A copy of an id under
    // another tag is not saved: the restore took its value for the
    // parameter, and the "PARAM" child now holds what plays.
    std::map<juce::String, const plaintree::Element*> parameterChildren;
    std::vector<const plaintree::Element*> others;
    const plaintree::Element* mappings = nullptr;
    for (const auto& child : live.children)
    {
        if (child.type == matrix::PinState::treeType.toString() || child.type == JoystickRecorder::treeType.toString())
            continue;
        if (const auto id = parameterIdOf (tree, child); id.isNotEmpty())
        {
            if (child.type == parameterType.toString())
                parameterChildren.emplace (id, &child);
            continue;
        }
        if (child.type == mappingsType.toString())
        {
            // MIDI learn appends its own after removing the first; an older
            // one left before it is not ours.
            if (mappings != nullptr)
                others.push_back (mappings);
            mappings = &child;
            continue;
        }
        others.push_back (&child);
    }

    for (auto* parameter : parametersInOrder (tree))
    {
        plaintree::Element child;
        child.type = parameterType.toString();
        if (const auto found = parameterChildren.find (parameter->paramID); keep && found != parameterChildren.end())
        {
            child = *found->second;
            for (auto& inside : child.children)
                inside.oneLine = true;
            if (foreign != nullptr)
                for (auto& inside : foreign->insideParameter (parameter->paramID))
                    child.children.push_back (std::move (inside));
        }
        child.set (idProperty.toString(), parameter->paramID);
        const auto* raw = tree.getRawParameterValue (parameter->paramID);
        const auto real = raw != nullptr ? raw->load() : parameter->convertFrom0to1 (parameter->getValue());
        child.set (valueProperty.toString(), numbertext::fromFloat (real));
        child.set (hostProperty.toString(), numbertext::fromFloat (parameter->getValue()));
        saved.children.push_back (std::move (child));
    }

    if (keep && foreign != nullptr)
        for (const auto child : foreign->children)
            saved.children.push_back (foreign->toPlain (child));
    for (const auto* child : others)
    {
        if (! keep)
            break;
        saved.children.push_back (*child);
        saved.children.back().oneLine = true;
    }
    if (mappings != nullptr)
        saved.children.push_back (*mappings);

    saved.children.push_back (plaintree::fromValueTree (owners.pins.toValueTree()));
    if (auto motion = owners.recorder.toValueTree(); motion.isValid())
        saved.children.push_back (plaintree::fromValueTree (motion));
    return saved;
}

//==============================================================================
std::uint32_t restoredSeed (const juce::ValueTree& state, const void* data, int sizeInBytes)
{
    std::uint32_t seed = 0;
    bool fromState = false;
    if (state.hasProperty (projectSeedProperty))
    {
        const auto& value = state[projectSeedProperty];
        const auto whole = numbertext::wholeNumber (value);
        if (numbertext::finiteNumber (value).has_value() && whole.has_value())
        {
            seed = (std::uint32_t) (std::uint64_t) *whole;
            fromState = true;
        }
        else
        {
            report ("the saved projectSeed (" + value.toString() + ") is not a finite number; the block's hash is used");
        }
    }
    if (! fromState)
        seed = stateblock::fnv1a (data, (size_t) sizeInBytes);
    return seed > 1 ? seed : 1u;
}

/** A saved text as a complaint quotes it: a value can be megabytes long. */
juce::String shortened (const juce::String& text)
{
    constexpr int longest = 40;
    return text.length() <= longest ? text : text.substring (0, longest) + "...";
}

/** A saved parameter value as a float, or nothing when it is not a finite
    number ("nan", "inf", text holding no number). A number too large for a
    float, even for a double, is held at the largest float of its sign: the
    parameter cannot hold it, and takes it from the side it lies on. */
std::optional<float> savedReal (const juce::var& value)
{
    const auto number = numbertext::heldNumber (value);
    if (! number.has_value() || ! std::isfinite (*number))
        return std::nullopt;
    constexpr auto largest = (double) std::numeric_limits<float>::max();
    return (float) juce::jlimit (-largest, largest, *number);
}

/** The saved values in document order, from every child with an "id" and a
    "value". A value or 0..1 value that is not a finite float counts as
    missing and is reported. */
std::vector<SavedValue> collectSavedValues (const xmlreading::Document& document, Complaints& complain)
{
    std::vector<SavedValue> values;
    for (auto child = 1; child < document.end (0); child = document.end (child))
    {
        if (! document.hasAttribute (child, idProperty) || ! document.hasAttribute (child, valueProperty))
            continue;

        SavedValue saved;
        saved.id = document.attribute (child, idProperty);
        const juce::var value (document.attribute (child, valueProperty));
        const auto real = savedReal (value);
        if (! real.has_value())
        {
            complain ("a saved value of " + saved.id + " (" + shortened (value.toString())
                      + ") is not a finite number; it counts as missing");
            continue;
        }
        saved.real = *real;
        if (document.hasAttribute (child, hostProperty))
        {
            const juce::var hostValue (document.attribute (child, hostProperty));
            if (const auto host = savedReal (hostValue))
            {
                saved.host = *host;
                saved.hasHost = true;
            }
            else
            {
                complain ("a saved 0..1 value of " + saved.id + " (" + shortened (hostValue.toString())
                          + ") is not a finite number; it counts as missing");
            }
        }
        values.push_back (saved);
    }
    return values;
}

/** A restored document split in two: the tree the parameter tree takes
    (the root's properties, each parameter's first "PARAM" without what is
    inside it, and the first of each child an owner reads), and what this
    version does not know, kept aside as it came. Nothing that only gives a
    value becomes either: the restore reads values from the document itself.
    A block can name a hundred thousand unknown ids or hold a million small
    unknown elements, and a value tree for each, only for it to be swapped
    in, searched past and destroyed, took most of such a restore. */
struct Split
{
    juce::ValueTree state;
    std::shared_ptr<const ForeignElements> foreign; ///< null when there is nothing foreign
};

/** An owner's element of items, each item with its attributes and nothing
    inside it: the items of one type (every child, without one), at most as
    many as the owner can hold. A list longer than that is not one the
    instrument wrote; the rest is left out, with one line that begins with
    `what` ("... holds"). */
juce::ValueTree itemsOf (const xmlreading::Document& document, int element, const juce::Identifier* itemType,
                         int most, const juce::String& what)
{
    auto tree = document.toValueTree (element, 0);
    int count = 0, leftOut = 0;
    for (auto child = element + 1; child < document.end (element); child = document.end (child))
    {
        if (itemType != nullptr && ! document.hasTagName (child, *itemType))
            continue;
        if (count == most)
        {
            ++leftOut;
            continue;
        }
        tree.appendChild (document.toValueTree (child, 0), nullptr);
        ++count;
    }
    if (leftOut > 0)
        report (what + " " + juce::String (count + leftOut) + " items, more than the " + juce::String (most)
                + " it can hold; the " + juce::String (leftOut) + " after the first " + juce::String (most) + " are ignored");
    return tree;
}

/** The pins' element with the first of each set, as the pins read it. */
juce::ValueTree pinSetsOf (const xmlreading::Document& document, int element, int cells)
{
    auto tree = document.toValueTree (element, 0);
    for (const auto* set : { &matrix::PinState::setAType, &matrix::PinState::setBType })
    {
        for (auto child = element + 1; child < document.end (element); child = document.end (child))
        {
            if (document.hasTagName (child, *set))
            {
                tree.appendChild (itemsOf (document, child, nullptr, cells, "the saved pin set " + set->toString() + " holds"),
                                  nullptr);
                break;
            }
        }
    }
    return tree;
}

Split splitDocument (const Owners& owners, std::shared_ptr<const xmlreading::Document> document)
{
    auto& tree = owners.parameters;
    juce::ValueTree state (tree.state.getType());
    document->copyAttributes (0, state);
    auto foreign = std::make_shared<ForeignElements>();
    std::unordered_set<juce::String> parametersSeen;
    std::set<juce::String> ownersSeen;
    // An owner's element goes to the owner as far as it reads it: the
    // gesture its attributes, MIDI learn each mapping's, the pins each pin's
    // in the first set A and B. The save writes each afresh, so what lies
    // further in was never kept.
    const auto keepFirst = [&] (int child, const juce::Identifier& type)
    {
        if (! ownersSeen.insert (type.toString()).second)
            return;
        if (type == JoystickRecorder::treeType)
            state.appendChild (document->toValueTree (child, 0), nullptr);
        else if (type == mappingsType)
            state.appendChild (itemsOf (*document, child, &mappingType, MidiLearn::numKeys, "the saved MIDI mappings hold"),
                               nullptr);
        else
            state.appendChild (pinSetsOf (*document, child, owners.pins.getLayout().numCells()), nullptr);
    };

    for (auto child = 1; child < document->end (0); child = document->end (child))
    {
        // The pins and the gesture are read from their first element.
        if (document->hasTagName (child, matrix::PinState::treeType))
        {
            keepFirst (child, matrix::PinState::treeType);
            continue;
        }
        if (document->hasTagName (child, JoystickRecorder::treeType))
        {
            keepFirst (child, JoystickRecorder::treeType);
            continue;
        }

        if (document->hasAttribute (child, idProperty))
        {
            const auto id = document->attribute (child, idProperty);
            if (tree.getParameter (id) != nullptr)
            {
                // A parameter's value lives in its first "PARAM"; a later copy,
                // or its id under another tag, only gives a value.
                if (document->hasTagName (child, parameterType) && parametersSeen.insert (id).second)
                {
                    juce::ValueTree parameterChild (parameterType);
                    document->copyAttributes (child, parameterChild);
                    state.appendChild (parameterChild, nullptr);
                    if (document->end (child) > child + 1)
                        foreign->insideParameters.emplace (id, child);
                }
                continue;
            }
            if (document->hasTagName (child, parameterType) || document->hasAttribute (child, valueProperty))
                continue;
        }

        // MIDI learn reads the first mappings and the save writes its own. A
        // later list is never read; kept, it was saved before ours, and the
        // next restore read it in place of what had played.
        if (document->hasTagName (child, mappingsType))
        {
            keepFirst (child, mappingsType);
            continue;
        }
        foreign->children.push_back (child);
    }

    if (foreign->isEmpty())
        return { state, nullptr };
    foreign->document = std::move (document);
    return { state, std::move (foreign) };
}

/** Makes the restored tree one the parameter tree can take as it is: children
    naming no parameter go, a missing or unreadable value becomes the default
    (the tree itself would keep the current value of a parameter it finds no
    child for), and the saved pins and gesture, already read, go. Returns the
    ids that are now at their default and want it written exactly. */
juce::StringArray prepareForSwap (juce::AudioProcessorValueTreeState& tree, juce::ValueTree& state)
{
    juce::StringArray atDefault;
    std::set<juce::String> present;

    // The children to keep are gathered and put back in one go: removing
    // each unwanted child in place would move every child after it, again
    // and again, in a block that names thousands of unknown ids.
    std::vector<juce::ValueTree> kept;
    kept.reserve ((size_t) state.getNumChildren());
    for (auto child : state)
    {
        if (child.hasType (matrix::PinState::treeType) || child.hasType (JoystickRecorder::treeType))
            continue;
        if (! child.hasProperty (idProperty))
        {
            kept.push_back (child);
            continue;
        }

        const auto id = child[idProperty].toString();
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr)
        {
            if (! child.hasType (parameterType) && ! child.hasProperty (valueProperty))
                kept.push_back (child);
            continue;
        }
        // A parameter's id under another tag goes: its value, if it has one,
        // is already collected and applied, and the parameter tree would
        // otherwise tie the parameter to this child rather than to its
        // "PARAM", so the state would save the parameter twice over.
        if (! child.hasType (parameterType))
            continue;
        kept.push_back (child);

        present.insert (id);
        // The tree reads each value with the framework's own number parser,
        // which is undefined on some texts: it is handed the number read here.
        if (const auto real = savedReal (child[valueProperty]))
        {
            child.setProperty (valueProperty, *real, nullptr);
        }
        else
        {
            child.setProperty (valueProperty, qv::params::defaultRealValue (*parameter), nullptr);
            atDefault.addIfNotAlreadyThere (id);
        }
        if (child.hasProperty (hostProperty) && ! savedReal (child[hostProperty]).has_value())
            child.removeProperty (hostProperty, nullptr);
    }
    if ((int) kept.size() != state.getNumChildren())
    {
        state.removeAllChildren (nullptr);
        for (auto& child : kept)
            state.appendChild (child, nullptr);
    }

    for (auto* parameter : parametersInOrder (tree))
    {
        if (present.count (parameter->paramID) != 0)
            continue;
        juce::ValueTree child (parameterType);
        child.setProperty (idProperty, parameter->paramID, nullptr);
        child.setProperty (valueProperty, qv::params::defaultRealValue (*parameter), nullptr);
        state.appendChild (child, nullptr);
        atDefault.add (parameter->paramID);
    }
    return atDefault;
}

void restoreDefaultExactly (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    if (auto* parameter = tree.getParameter (id))
    {
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        qv::params::restoreExactValue (tree, id, qv::params::defaultRealValue (*parameter));
    }
}

/** The ids whose checks failed, each once, in order of first failure. The
    seen ids are kept in a hashed set: a block can name a hundred thousand
    ids, and a list searched for each one made such a restore take a minute
    (an ordered set still took a tenth of the restore). */
class FailedIds
{
public:
    /** True when the id is new to the list. */
    bool add (const juce::String& id)
    {
        if (! seen.insert (id).second)
            return false;
        inOrder.add (id);
        return true;
    }

    const juce::StringArray& ids() const noexcept { return inOrder; }

private:
    juce::StringArray inOrder;
    std::unordered_set<juce::String> seen;
};

/** Step by step: each saved 0..1 value checked against its real value, then
    the real value written exactly. Returns the failed ids. */
juce::StringArray applySavedValues (juce::AudioProcessorValueTreeState& tree, const std::vector<SavedValue>& values,
                                    Complaints& complain)
{
    FailedIds failed;
    for (const auto& saved : values)
    {
        auto* parameter = tree.getParameter (saved.id);
        if (parameter == nullptr)
        {
            if (failed.add (saved.id))
                complain ("a saved value of " + saved.id + " names no parameter; it is ignored");
            continue;
        }

        if (! saved.hasHost)
        {
            // The 0..1 value follows the real value, as the host's view of
            // what plays: a second value for an id, without one, would
            // otherwise leave it at the first.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (saved.real));
        }
        else
        {
            const auto h = saved.host;
            if (params::hostValueAgrees (*parameter, saved.real, h))
            {
                parameter->setValueNotifyingHost (h);
            }
            else
            {
                // The real value plays, so the host is shown it: an id named
                // twice would otherwise keep the first one's 0..1 value.
                parameter->setValueNotifyingHost (parameter->convertTo0to1 (saved.real));
                failed.add (saved.id);
                complain ("a saved 0..1 value of " + saved.id + " (" + fixed9 (h) + ") disagrees with its real value ("
                          + fixed9 (saved.real) + "); the real value is used");
            }
        }

        if (! qv::params::restoreExactValue (tree, saved.id, saved.real))
        {
            failed.add (saved.id);
            const auto* raw = tree.getRawParameterValue (saved.id);
            complain ("a saved value of " + saved.id + " (" + fixed9 (saved.real)
                      + ") is one the parameter cannot hold; it reads " + fixed9 (raw != nullptr ? raw->load() : 0.0f));
        }
    }
    return failed.ids();
}

/** The effect order and preset name of a restored state, read before the
    state goes live. */
struct Extras
{
    std::optional<juce::String> effectOrder;
    juce::var presetName;
};

Extras readExtras (const juce::ValueTree& state)
{
    Extras extras;
    if (state.hasProperty (fxOrderProperty))
        extras.effectOrder = state[fxOrderProperty].toString();
    extras.presetName = state.getProperty (presetNameProperty);
    return extras;
}
} // namespace

//==============================================================================
void report (const juce::String& line)
{
    std::fputs ((juce::String (product::maker) + ": " + line + "\n").toRawUTF8(), stderr);
    std::fflush (stderr);
}

void save (const Owners& owners, juce::MemoryBlock& destination)
{
    juce::ValueTree live;
    std::shared_ptr<const ForeignElements> foreign;
    {
        const MappingsLocked locked (owners);
        live = owners.parameters.copyState();
        foreign = owners.foreign.get();
    }

    const auto copy = plaintree::fromValueTree (live);
    juce::MemoryOutputStream text;
    // A million unknown elements cannot fit: they are not built to find that out.
    const auto cannotFit = foreign != nullptr && foreign->leastWrittenBytes() > maxSavedTextBytes;
    if (const auto whyNot = cannotFit ? largerThanSaved()
                                      : writeKeepingUnknown (buildSavedDocument (owners, copy, foreign.get(), Unknown::kept), text);
        whyNot.isNotEmpty())
    {
        report ("what this version does not know of the state was left out of the save: with it " + whyNot);
        text.reset();
        plaintree::writeDocument (buildSavedDocument (owners, copy, nullptr, Unknown::leftOut), text,
                                  std::numeric_limits<size_t>::max());
    }
    stateblock::write (text.getData(), text.getDataSize(), destination);
}

namespace
{
/** Why a block that is not a state of ours, or holds no document at all, is
    refused: said to the player who picked it, never on standard error, as
    a host hands such blocks round as a matter of course. */
constexpr const char* notAState = "it is not a saved state";

juce::String restoreChecked (const Owners& owners, const void* data, int sizeInBytes)
{
    auto& tree = owners.parameters;
    juce::String whyNot;
    const std::shared_ptr<const xmlreading::Document> document = stateblock::read (data, sizeInBytes, &whyNot);
    if (document == nullptr)
    {
        if (whyNot.isEmpty())
            return notAState;
        report ("a saved state was not restored: " + whyNot);
        return whyNot;
    }

    if (! document->tagName (0).equalsIgnoreCase (tree.state.getType().toString()))
        return notAState;
    auto [state, foreign] = splitDocument (owners, document);

    const auto seed = restoredSeed (state, data, sizeInBytes);
    owners.projectSeed.store (seed);
    owners.projectSeedChanges.fetch_add (1, std::memory_order_acq_rel);

    owners.pins.fromValueTree (pindepths::read (state.getChildWithName (matrix::PinState::treeType)));
    owners.recorder.fromValueTree (state.getChildWithName (JoystickRecorder::treeType));

    // One document's complaints about its items, bounded as one.
    Complaints complain (report);
    const auto savedValues = collectSavedValues (*document, complain);
    const auto extras = readExtras (state);
    const auto atDefault = prepareForSwap (tree, state);
    const auto savedMappings = state.getChildWithName (mappingsType).createCopy();

    {
        const MappingsLocked locked (owners);
        tree.replaceState (state);
        foreign = owners.foreign.exchange (std::move (foreign));
    }
    foreign.reset(); // what the last restore kept aside, released outside the lock
    for (const auto& id : atDefault)
        restoreDefaultExactly (tree, id);

    const auto failed = applySavedValues (tree, savedValues, complain);
    complain.finish();
    if (owners.setProblemIds != nullptr)
        owners.setProblemIds (failed);

    if (owners.restoreMappings != nullptr)
    {
        const MappingsLocked locked (owners);
        owners.restoreMappings (savedMappings);
    }

    if (owners.restoreView != nullptr)
        owners.restoreView (state);

    if (extras.effectOrder.has_value() && owners.setEffectOrder != nullptr)
        owners.setEffectOrder (*extras.effectOrder);

    if (owners.restoreCurrentPreset != nullptr)
        owners.restoreCurrentPreset (extras.presetName);
    return {};
}
} // namespace

juce::String restore (const Owners& owners, const void* data, int sizeInBytes)
{
    // The last line of defence. The guard refuses every document known to
    // make the framework throw; should anything else throw here (memory
    // running out, say), it would otherwise take down the host that is
    // opening the project.
    try
    {
        return restoreChecked (owners, data, sizeInBytes);
    }
    catch (const std::exception& e)
    {
        report ("a saved state was not restored completely: " + juce::String (e.what()));
    }
    catch (...)
    {
        report ("a saved state was not restored completely");
    }
    return "it was not restored completely";
}
} // namespace qv::savedstate
