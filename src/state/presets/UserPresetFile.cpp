#include "state/presets/UserPresetFile.h"

#include "Product.h"
#include "params/NumberText.h"
#include "state/SavedNames.h"
#include "state/XmlReading.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <limits>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#include <unistd.h>
#endif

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

/** Why the folder took no new file, as the player can act on it: the
    framework keeps only the system's words for what went wrong. */
juce::String whyFolderNotWritten (const juce::File& folder, const juce::String& systemMessage)
{
    const auto said = [&systemMessage] (int code) { return systemMessage == juce::String (std::strerror (code)); };
    if (folder.exists() && ! folder.isDirectory())
        return "A file stands where the folder should be.";
    if (! folder.exists())
        return "The folder couldn't be made (" + systemMessage.toLowerCase() + ").";
    if (said (EACCES) || said (EPERM))
        return "The folder is write-protected.";
    if (said (EROFS))
        return "The folder is on a disk that can only be read.";
    return "The folder can't be written to (" + systemMessage.toLowerCase() + ").";
}

juce::Result folderNotWritten (const juce::File& folder, const juce::String& systemMessage)
{
    return juce::Result::fail ("The preset couldn't be written to:\n" + folder.getFullPathName() + "\n"
                               + whyFolderNotWritten (folder, systemMessage));
}

juce::Result fileNotWritten (const juce::File& file, const juce::String& reason)
{
    const auto why = reason.substring (0, 1).toLowerCase() + reason.substring (1);
    return juce::Result::fail ("The preset file couldn't be written (" + why + "):\n" + file.getFullPathName());
}

/** A preset's number as a float: a number past the float's range reads as
    the infinity of its sign, which the manager takes as a value the
    parameter cannot hold (it clamps it from that side and says so); text
    holding no number reads 0, as it always has. */
float presetNumber (const juce::String& text)
{
    const auto number = numbertext::read (text);
    if (! number.has_value())
        return 0.0f;
    if (std::abs (number->value) > (double) std::numeric_limits<float>::max())
        return number->value > 0.0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    return (float) number->value;
}

#if JUCE_WINDOWS
bool isWriteProtected (const juce::File& file)
{
    return file.existsAsFile() && ! file.hasWriteAccess();
}
#else
/** The mode of an existing file, or -1. */
int modeOf (const juce::File& file)
{
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}

/*  The owner's write bit is read as well as this user's access: the
    replacing rename needs only the folder to be writable, and a process
    running as root may write any file, yet a user who took the bit away
    meant the preset to stay as it is. */
bool isWriteProtected (const juce::File& file)
{
    const auto mode = modeOf (file);
    return mode >= 0 && ((mode & S_IWUSR) == 0 || ::access (file.getFullPathName().toRawUTF8(), W_OK) != 0);
}
#endif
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
        return folderNotWritten (folder, made.getErrorMessage());
    if (isWriteProtected (file))
        return juce::Result::fail ("The preset file is write-protected, so it was left as it was:\n" + file.getFullPathName());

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
            return folderNotWritten (folder, out.getStatus().getErrorMessage()); // the folder takes no new file
        document.writeTo (out, {});
        out.flush();
        if (out.getStatus().failed())
            return fileNotWritten (file, out.getStatus().getErrorMessage());
    }

#if JUCE_WINDOWS
    if (! temporary.overwriteTargetFileWithTemporary())
        return fileNotWritten (file, "it could not be replaced");
#else
    // The rename gives the preset the temporary's mode: a file the user
    // made readable to others, or to nobody else, stays so.
    if (const auto mode = modeOf (file); mode >= 0)
        ::chmod (temporary.getFile().getFullPathName().toRawUTF8(), (mode_t) mode);
    if (std::rename (temporary.getFile().getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
        return fileNotWritten (file, std::strerror (errno));
#endif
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
            contents.values.emplace_back (id, presetNumber (child->getStringAttribute (valueAttribute)));
            if (child->hasAttribute (hostAttribute))
                contents.hosts[id] = presetNumber (child->getStringAttribute (hostAttribute));
        }
        else if (extras == nullptr && child->getTagName().equalsIgnoreCase (extrasTag))
        {
            extras = child;
        }
    }

    contents.version = root->hasAttribute (versionAttribute)
                           ? (int) juce::jlimit<std::int64_t> (std::numeric_limits<int>::min(), std::numeric_limits<int>::max(),
                                                                 numbertext::wholeNumber (root->getStringAttribute (versionAttribute)).value_or (0))
                           : 1;
    contents.extras = xmlreading::toValueTree (extras != nullptr ? *extras : *root);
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
