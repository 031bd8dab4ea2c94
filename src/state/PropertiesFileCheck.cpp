#include "state/PropertiesFileCheck.h"

#include "state/Base64Block.h"
#include "state/XmlReading.h"

#include <cstdio>
#include <iostream>

namespace qv::propertiesfile
{
namespace
{
/** Why a value of the file must not reach the framework, or empty. */
juce::String whyValueRefused (const juce::XmlElement& entry, const juce::StringArray& blockKeys)
{
    const auto name = entry.getStringAttribute ("name");
    const auto value = entry.getStringAttribute ("val");
    if (value.trimStart().startsWithChar ('<'))
    {
        juce::String whyNot;
        if (xmlreading::parse (value, &whyNot) == nullptr)
            return "its value \"" + name + "\" holds markup that is not read: " + whyNot;
    }
    if (blockKeys.contains (name) && ! base64block::fits (value))
        return "its value \"" + name + "\" declares more bytes than it holds";
    return {};
}

/** Moves `file` aside, or failing that deletes it; what became of it. */
juce::String setAside (const juce::File& file, bool& gone)
{
    const auto aside = setAsideName (file);
    const auto from = file.getFullPathName(), to = aside.getFullPathName();
    // The rename moves a link, a pipe or a folder as it is; the framework's
    // own move would fall back to copying, which reads the pipe.
    std::remove (to.toRawUTF8());
    gone = std::rename (from.toRawUTF8(), to.toRawUTF8()) == 0;
    if (gone)
        return "it is now " + to;
    gone = std::remove (from.toRawUTF8()) == 0;
    return gone ? "it could not be renamed and was deleted" : "it could be neither renamed nor deleted";
}
} // namespace

juce::String whyRefused (const juce::File& file, const juce::StringArray& blockKeys)
{
    // No file (or a link to nothing): the framework reads nothing either.
    if (! file.exists())
        return {};

    juce::String whyNot;
    const auto root = xmlreading::parseFile (file, &whyNot);
    if (root == nullptr)
        return whyNot;
    if (! root->hasTagName ("PROPERTIES"))
        return "its root is not PROPERTIES";
    for (auto* entry : root->getChildWithTagNameIterator ("VALUE"))
        if (const auto why = whyValueRefused (*entry, blockKeys); why.isNotEmpty())
            return why;
    return {};
}

bool checkOrSetAside (const juce::File& file, const char* maker, const juce::StringArray& blockKeys)
{
    const auto why = whyRefused (file, blockKeys);
    if (why.isEmpty())
        return true;

    bool gone = false;
    const auto fate = setAside (file, gone);
    std::cerr << maker << ": the settings file " << file.getFullPathName() << " was not read (" << why << "); "
              << fate << (gone ? ", and the defaults are used" : "") << std::endl;
    return gone;
}

juce::File setAsideName (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".refused");
}
} // namespace qv::propertiesfile
