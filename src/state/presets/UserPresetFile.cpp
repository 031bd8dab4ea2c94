#include "state/presets/UserPresetFile.h"

#include "Product.h"
#include "params/NumberText.h"
#include "state/SavedNames.h"
#include "state/XmlReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <iostream>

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
    const auto folder = file.getParentDirectory();
    if (const auto made = folder.createDirectory(); made.failed())
        return made;

    // Written beside the file, then moved over it, so a failed write never
    // leaves half a preset. The temporary's path is built by hand: JUCE names
    // it after the preset and resolves it with getChildFile, which takes a
    // name starting with "~" for a path under a home folder.
    const juce::File temporaryFile (folder.getFullPathName() + juce::File::getSeparatorString() + ".saving-"
                                    + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()) + ".tmp");
    juce::TemporaryFile temporary (file, temporaryFile);
    {
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return juce::Result::fail ("could not write " + file.getFullPathName());
        document.writeTo (out, {});
        out.flush();
        if (out.getStatus().failed())
            return juce::Result::fail ("could not write " + file.getFullPathName());
    }
    if (! temporary.overwriteTargetFileWithTemporary())
        return juce::Result::fail ("could not write " + file.getFullPathName());
    return juce::Result::ok();
}

bool read (const juce::File& file, const Config& config, Contents& contents, juce::String* whyNot)
{
    auto root = xmlreading::parseFile (file, whyNot);
    if (root == nullptr)
        return false;
    if (! root->getTagName().equalsIgnoreCase (config.rootTag))
    {
        if (whyNot != nullptr)
            *whyNot = "its root is <" + root->getTagName() + ">";
        return false;
    }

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
    // Only the head of the file is read and only its outer element parsed,
    // so a listing costs one short read per file however long the file is.
    // The head is decoded and checked as loading checks the whole file.
    try
    {
        auto root = xmlreading::parseOuterElementOfFile (file, listingBytes);
        return root != nullptr ? root->getStringAttribute (categoryAttribute) : juce::String();
    }
    catch (...)
    {
        // Whatever throws while a listing reads one file lists that file
        // without a category, as a file that does not read.
        std::cerr << product::maker << ": the preset file " << file.getFullPathName()
                  << " could not be read for its category" << std::endl;
        return {};
    }
}

} // namespace qv::presets::userfile
