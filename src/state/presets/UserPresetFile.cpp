#include "state/presets/UserPresetFile.h"

#include "params/NumberText.h"
#include "state/SavedNames.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace qv::presets::userfile
{
namespace
{
const juce::Identifier& paramTag = qv::saved::parameterTag;
const juce::String extrasTag { "EXTRAS" };
const juce::Identifier& idAttribute = qv::saved::idAttribute;
const juce::Identifier& valueAttribute = qv::saved::valueAttribute;
const juce::Identifier& hostAttribute = qv::saved::hostAttribute;
const juce::Identifier versionAttribute { "version" };

bool admits (const Config& config, const juce::String& id)
{
    return ! config.includeParameter || config.includeParameter (id);
}
} // namespace

std::unique_ptr<juce::XmlElement> makeDocument (juce::AudioProcessorValueTreeState& tree,
                                                const Config& config, const juce::String& category)
{
    auto root = std::make_unique<juce::XmlElement> (config.rootTag);
    root->setAttribute (versionAttribute, config.version);
    if (category.isNotEmpty())
        root->setAttribute (categoryAttribute, category);

    for (auto* p : tree.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || ! admits (config, parameter->paramID))
            continue;
        const auto host = parameter->getValue();
        const auto* raw = tree.getRawParameterValue (parameter->paramID);
        const auto value = raw != nullptr ? raw->load() : parameter->convertFrom0to1 (host);

        auto* child = root->createNewChildElement (paramTag);
        child->setAttribute (idAttribute, parameter->paramID);
        child->setAttribute (valueAttribute, numbertext::fromDouble ((double) value));
        child->setAttribute (hostAttribute, numbertext::fromDouble ((double) host));
    }

    if (config.writeExtras)
    {
        const auto extras = config.writeExtras();
        for (int i = 0; i < extras.getNumProperties(); ++i)
        {
            const auto name = extras.getPropertyName (i);
            root->setAttribute (name, extras.getProperty (name).toString());
        }
        for (const auto& child : extras)
            if (auto xml = child.createXml())
                root->addChildElement (xml.release());
    }
    return root;
}

juce::Result write (const juce::XmlElement& document, const juce::File& file)
{
    if (const auto made = file.getParentDirectory().createDirectory(); made.failed())
        return made;
    if (! document.writeTo (file, {}))
        return juce::Result::fail ("could not write " + file.getFullPathName());
    return juce::Result::ok();
}

bool read (const juce::File& file, const Config& config, Contents& contents)
{
    auto root = juce::XmlDocument::parse (file);
    if (root == nullptr || ! root->getTagName().equalsIgnoreCase (config.rootTag))
        return false;

    contents = {};
    juce::XmlElement* extras = nullptr;
    for (auto* child : root->getChildIterator())
    {
        if (child->getTagName().equalsIgnoreCase (paramTag))
        {
            const auto id = child->getStringAttribute (idAttribute);
            contents.values.emplace_back (id, (float) child->getDoubleAttribute (valueAttribute));
            if (child->hasAttribute (hostAttribute))
                contents.hosts[id] = (float) child->getDoubleAttribute (hostAttribute);
        }
        else if (extras == nullptr && child->getTagName().equalsIgnoreCase (extrasTag))
        {
            extras = child;
        }
    }

    contents.version = root->hasAttribute (versionAttribute) ? root->getStringAttribute (versionAttribute).getIntValue() : 1;
    contents.extras = juce::ValueTree::fromXml (extras != nullptr ? *extras : *root);
    return true;
}

juce::String readCategory (const juce::File& file)
{
    // Reading only the outer element reads only the head of the file, so a
    // listing costs one short read per file however many parameters follow.
    // A root whose attributes run past that head is read whole.
    auto root = juce::XmlDocument (file).getDocumentElement (true);
    if (root == nullptr)
        root = juce::XmlDocument (file.loadFileAsString()).getDocumentElement (true);
    return root != nullptr ? root->getStringAttribute (categoryAttribute) : juce::String();
}

} // namespace qv::presets::userfile
