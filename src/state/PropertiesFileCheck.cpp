#include "state/PropertiesFileCheck.h"

#include "state/Base64Block.h"
#include "state/PlainTree.h"
#include "state/XmlReading.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <set>
#include <string>

#if ! JUCE_WINDOWS
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace qv::propertiesfile
{
namespace
{
/** UTF-8 as RFC 3629 has it: no overlong forms, no surrogates, nothing past
    U+10FFFF, and no zero byte (the framework's strings end there). The
    framework's iterator steps over whatever a lead byte announces, so any
    other byte could hide markup from one reader and not the other. */
bool isStrictUtf8 (const juce::uint8* bytes, size_t size) noexcept
{
    size_t i = 0;
    while (i < size)
    {
        const auto b = bytes[i];
        if (b == 0)
            return false;
        if (b < 0x80)
        {
            ++i;
            continue;
        }
        size_t extra = 0;
        juce::uint32 low = 0x80, high = 0xBF; // the range of the first continuation byte
        if (b >= 0xC2 && b <= 0xDF)
            extra = 1;
        else if (b >= 0xE0 && b <= 0xEF)
        {
            extra = 2;
            low = b == 0xE0 ? 0xA0 : 0x80;
            high = b == 0xED ? 0x9F : 0xBF;
        }
        else if (b >= 0xF0 && b <= 0xF4)
        {
            extra = 3;
            low = b == 0xF0 ? 0x90 : 0x80;
            high = b == 0xF4 ? 0x8F : 0xBF;
        }
        else
            return false;
        if (size - i <= extra)
            return false;
        for (size_t k = 1; k <= extra; ++k)
        {
            const auto c = bytes[i + k];
            if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF))
                return false;
        }
        i += extra + 1;
    }
    return true;
}

/** Text the framework keeps as a plain value and writes back as one: no
    control characters (written back as references the next read may not
    take) and nothing its save would parse as markup. */
juce::String whyNotPlain (const juce::String& value, int maxLength)
{
    if (value.trimStart().startsWithChar ('<'))
        return "holds markup";
    if (value.length() > maxLength)
        return "is longer than " + juce::String (maxLength) + " characters";
    for (auto p = value.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c < 0x20 || c == 0x7F || c == 0xFFFE || c == 0xFFFF)
            return "holds a control character";
    }
    return {};
}

bool isInteger (const juce::String& value)
{
    const auto digits = value.startsWithChar ('-') ? value.substring (1) : value;
    if (digits.isEmpty() || digits.length() > 10 || ! digits.containsOnly ("0123456789"))
        return false;
    const auto number = value.getLargeIntValue();
    return number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max();
}

/** The framework's base64 form: the count, a dot, then exactly the
    characters that many bytes take, from its table. It allocates what the
    count says before decoding, and a negative count throws. */
juce::String whyNotStateBlock (const juce::String& value)
{
    if (value.isEmpty())
        return {};
    // The rule every reader of this form shares comes first; the settings
    // file, written only by the framework, must also match its count exactly.
    const int dot = value.indexOfChar ('.');
    if (dot < 1 || ! base64block::fits (value))
        return "declares more bytes than it holds";
    const auto bytes = value.substring (0, dot).getLargeIntValue();
    const auto characters = (juce::int64) value.length() - dot - 1;
    if (characters != (bytes * 8 + 5) / 6)
        return "declares more bytes than it holds";
    if ((size_t) bytes > maxStateBlockBytes)
        return "is larger than a saved state can be";
    if (! value.substring (dot + 1).containsOnly ("+ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789."))
        return "declares more bytes than it holds";
    return {};
}

/** The audio device manager's setup, rebuilt from the attributes and
    children it reads, each bounded; anything else is left out. */
struct DeviceSetup
{
    std::unique_ptr<juce::XmlElement> element;
    juce::String whyNot;
};

DeviceSetup rebuildDeviceSetup (const juce::XmlElement& read)
{
    static const char* const names[] = { "deviceType",           "audioDeviceName",   "audioOutputDeviceName",
                                         "audioInputDeviceName", "defaultMidiOutput", "defaultMidiOutputDevice" };
    static const char* const masks[] = { "audioDeviceInChans", "audioDeviceOutChans" };

    DeviceSetup result;
    if (! read.hasTagName ("DEVICESETUP"))
    {
        result.whyNot = "is not a device setup";
        return result;
    }
    auto setup = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    for (int i = 0; i < read.getNumAttributes(); ++i)
    {
        const auto name = read.getAttributeName (i);
        const auto value = read.getAttributeValue (i);
        juce::String why;
        const auto named = [&name] (const char* n) { return name == n; };
        if (std::any_of (std::begin (names), std::end (names), named))
            why = whyNotPlain (value, maxNameLength);
        else if (std::any_of (std::begin (masks), std::end (masks), named))
            why = value.length() > maxChannelDigits ? "holds a channel mask of more than "
                                                          + juce::String (maxChannelDigits) + " digits"
                  : value.containsOnly ("01") ? juce::String() : "holds a channel mask that is not binary";
        else if (name == "audioDeviceBufferSize")
            why = isInteger (value) ? juce::String() : "holds a buffer size that is not a number";
        else if (name == "audioDeviceRate")
            why = value.length() <= 32 && value.containsOnly ("0123456789.eE+-") && std::isfinite (value.getDoubleValue())
                      ? juce::String()
                      : "holds a sample rate that is not a number";
        else
            continue;
        if (why.isNotEmpty())
        {
            result.whyNot = why;
            return result;
        }
        setup->setAttribute (name, value);
    }

    int inputs = 0;
    for (auto* input : read.getChildWithTagNameIterator ("MIDIINPUT"))
    {
        if (++inputs > maxMidiInputs)
        {
            result.whyNot = "names more than " + juce::String (maxMidiInputs) + " MIDI inputs";
            return result;
        }
        auto* kept = setup->createNewChildElement ("MIDIINPUT");
        for (const char* attribute : { "name", "identifier" })
        {
            if (! input->hasAttribute (attribute))
                continue;
            const auto value = input->getStringAttribute (attribute);
            if (const auto why = whyNotPlain (value, maxNameLength); why.isNotEmpty())
            {
                result.whyNot = "names a MIDI input that " + why;
                return result;
            }
            kept->setAttribute (attribute, value);
        }
    }
    result.element = std::move (setup);
    return result;
}

/** One value of the file, held as the framework would hold it. */
struct Value
{
    juce::String text;                       ///< as the framework's getValue gives it
    std::unique_ptr<juce::XmlElement> child; ///< written as an element rather than in "val"
    juce::String whyNot;
};

Value readValue (const juce::XmlElement& entry, ValueShape shape)
{
    Value result;
    const bool held = entry.getFirstChildElement() != nullptr;
    const auto val = entry.getStringAttribute ("val");

    if (shape == ValueShape::deviceSetup)
    {
        const juce::XmlElement* read = nullptr;
        std::unique_ptr<juce::XmlElement> parsed;
        if (held)
        {
            auto* only = entry.getFirstChildElement();
            if (only->isTextElement() || only->getNextElement() != nullptr)
            {
                result.whyNot = "is not one device setup";
                return result;
            }
            read = only;
        }
        else if (val.isEmpty())
        {
            return result;
        }
        else
        {
            juce::String whyNot;
            parsed = xmlreading::parse (val, &whyNot);
            if (parsed == nullptr)
            {
                result.whyNot = "holds markup that is not read: " + (whyNot.isNotEmpty() ? whyNot : "not well-formed");
                return result;
            }
            read = parsed.get();
        }
        auto setup = rebuildDeviceSetup (*read);
        if (setup.element == nullptr)
        {
            result.whyNot = setup.whyNot;
            return result;
        }
        // Nothing in it is text, so the framework's one-line writer (which
        // fails on an element after text) writes it whole.
        result.text = setup.element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
        result.child = std::move (setup.element);
        return result;
    }

    // The framework takes an element's first child, text or not, before "val".
    if (held)
    {
        result.whyNot = "is not held in val";
        return result;
    }
    result.text = val;
    switch (shape)
    {
        case ValueShape::shortText: result.whyNot = whyNotPlain (val, maxShortTextLength); break;
        case ValueShape::path: result.whyNot = whyNotPlain (val, maxPathLength); break;
        case ValueShape::integer:
            if (! isInteger (val))
                result.whyNot = "is not a whole number";
            break;
        case ValueShape::stateBlock:
            result.whyNot = whyNotStateBlock (val);
            break;
        case ValueShape::deviceSetup: break;
    }
    return result;
}

plaintree::Element treeOf (const juce::XmlElement& element)
{
    plaintree::Element tree;
    tree.type = element.getTagName();
    for (int i = 0; i < element.getNumAttributes(); ++i)
        tree.attributes.emplace_back (element.getAttributeName (i), juce::var (element.getAttributeValue (i)));
    for (auto* child : element.getChildIterator())
        tree.children.push_back (treeOf (*child));
    return tree;
}

const Key* find (const Layout& layout, const juce::String& name)
{
    for (const auto& key : layout)
        if (name == key.name)
            return &key;
    return nullptr;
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

juce::File linkTarget (const juce::File& file)
{
#if JUCE_WINDOWS
    return file;
#else
    if (! file.isSymbolicLink())
        return file;
    char* resolved = ::realpath (file.getFullPathName().toRawUTF8(), nullptr);
    if (resolved == nullptr)
        return file;
    const juce::File target (juce::String::fromUTF8 (resolved));
    std::free (resolved);
    return target;
#endif
}

namespace
{

/** Writes the bytes to a sibling of the file, then renames it over the
    file, keeping the file's permissions: a reader never sees half a file.
    Empty when it worked, else why not. */
juce::String replaceAtomically (const juce::File& file, const juce::MemoryBlock& bytes)
{
    const auto target = linkTarget (file);
#if JUCE_WINDOWS
    return target.replaceWithData (bytes.getData(), bytes.getSize()) ? juce::String() : "it could not be written";
#else
    const auto temporary = target.getSiblingFile ("." + target.getFileName() + ".new");
    const auto path = temporary.getFullPathName();
    struct stat info {};
    const auto mode = ::stat (target.getFullPathName().toRawUTF8(), &info) == 0 ? (info.st_mode & 07777) : 0600;
    ::unlink (path.toRawUTF8());
    const int fd = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return "its folder cannot be written";
    (void) ::fchmod (fd, (mode_t) mode);
    bool written = true;
    for (size_t done = 0; written && done < bytes.getSize();)
    {
        const auto n = ::write (fd, static_cast<const char*> (bytes.getData()) + done, bytes.getSize() - done);
        if (n <= 0)
            written = false;
        else
            done += (size_t) n;
    }
    written = ::fsync (fd) == 0 && written;
    written = ::close (fd) == 0 && written;
    if (written && std::rename (path.toRawUTF8(), target.getFullPathName().toRawUTF8()) == 0)
        return {};
    ::unlink (path.toRawUTF8());
    return "it could not be written back";
#endif
}

/** Whether this complaint about the file as it stands now was already
    made: an editor reads the file for each key, and a file that cannot be
    moved is met at every read. */
std::set<std::string>& complaintsSaid()
{
    static std::set<std::string> said;
    return said;
}

bool alreadySaid (const juce::File& file, const juce::String& what)
{
    auto& said = complaintsSaid();
    std::string identity = (file.getFullPathName() + "\n" + what).toStdString();
#if ! JUCE_WINDOWS
    struct stat info {};
    const auto at = file.getFullPathName().toRawUTF8();
    if (::stat (at, &info) == 0 || ::lstat (at, &info) == 0)
        identity += "\n" + std::to_string (info.st_dev) + ":" + std::to_string (info.st_ino) + ":"
                    + std::to_string (info.st_size) + ":" + std::to_string (info.st_mtim.tv_sec) + "."
                    + std::to_string (info.st_mtim.tv_nsec);
#endif
    // A process meets a handful of files; a long run that meets thousands
    // (a fuzzer) starts over rather than grow.
    if (said.size() >= 1024)
        said.clear();
    return ! said.insert (identity).second;
}
} // namespace

void forgetComplaintsSaid()
{
    complaintsSaid().clear();
}

const Layout& editorSettings()
{
    static const Layout layout { { "theme", ValueShape::shortText }, { "help", ValueShape::shortText } };
    return layout;
}

const Layout& standaloneSettings()
{
    static const Layout layout {
        { "windowX", ValueShape::integer },        { "windowY", ValueShape::integer },
        { "shouldMuteInput", ValueShape::integer }, { "lastStateFile", ValueShape::path },
        { "filterState", ValueShape::stateBlock },  { "audioSetup", ValueShape::deviceSetup },
    };
    return layout;
}

Reading read (const juce::File& file, const Layout& layout)
{
    Reading reading;
    // No file (or a link to nothing): the framework reads nothing either.
    if (! file.exists())
        return reading;
    reading.present = true;

    if (! xmlreading::readFile (file, reading.bytes, &reading.whyRefused))
        return reading;
    auto* bytes = static_cast<const juce::uint8*> (reading.bytes.getData());
    auto size = reading.bytes.getSize();
    if (size >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        bytes += 3;
        size -= 3;
    }
    juce::String whyNot;
    if (! isStrictUtf8 (bytes, size))
    {
        // Said as what it is when it is not even a document in any encoding
        // (the framework's binary formats, noise).
        reading.whyRefused = xmlreading::parse (reading.bytes.getData(), reading.bytes.getSize(), &whyNot) == nullptr
                                 ? (whyNot.isNotEmpty() ? whyNot : "it is not well-formed")
                                 : "it is not UTF-8 text";
        return reading;
    }

    const auto root = xmlreading::parse (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size), &whyNot);
    if (root == nullptr)
    {
        reading.whyRefused = whyNot.isNotEmpty() ? whyNot : "it is not well-formed";
        return reading;
    }
    if (! root->hasTagName ("PROPERTIES"))
    {
        reading.whyRefused = "its root is not PROPERTIES";
        return reading;
    }

    std::vector<std::pair<juce::String, Value>> kept;
    for (auto* entry : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = entry->getStringAttribute ("name");
        const auto* key = find (layout, name);
        if (key == nullptr)
            continue;
        auto value = readValue (*entry, key->shape);
        if (value.whyNot.isNotEmpty())
        {
            reading.whyRefused = "its value \"" + name + "\" " + value.whyNot;
            return reading;
        }
        // A key met again replaces the first, where the first stood, as the
        // framework's own reading does.
        auto same = std::find_if (kept.begin(), kept.end(), [&] (const auto& k) { return k.first == name; });
        if (same != kept.end())
            same->second = std::move (value);
        else
            kept.emplace_back (name, std::move (value));
    }

    plaintree::Element document;
    document.type = "PROPERTIES";
    for (const auto& [name, value] : kept)
    {
        reading.values.set (name, value.text);
        plaintree::Element entry;
        entry.type = "VALUE";
        entry.attributes.emplace_back ("name", juce::var (name));
        if (value.child != nullptr)
            entry.children.push_back (treeOf (*value.child));
        else
            entry.attributes.emplace_back ("val", juce::var (value.text));
        document.children.push_back (std::move (entry));
    }
    juce::MemoryOutputStream out (reading.canonical, false);
    if (! plaintree::writeDocument (document, out, xmlreading::maxDocumentBytes))
        reading.whyRefused = xmlreading::describeTooLarge();
    out.flush();
    return reading;
}

juce::String whyRefused (const juce::File& file, const Layout& layout)
{
    return read (file, layout).whyRefused;
}

bool checkOrSetAside (const juce::File& file, const char* maker, const Layout& layout, juce::StringPairArray* kept)
{
    auto reading = read (file, layout);
    if (kept != nullptr)
        *kept = reading.values;
    if (! reading.present)
        return true;

    if (reading.whyRefused.isNotEmpty())
    {
        const bool quiet = alreadySaid (file, reading.whyRefused);
        bool gone = false;
        const auto fate = setAside (file, gone);
        if (! quiet)
            std::cerr << maker << ": the settings file " << file.getFullPathName() << " was not read ("
                      << reading.whyRefused << "); " << fate << ", and the defaults are used" << std::endl;
        return gone;
    }

    if (reading.canonical == reading.bytes)
        return true;
    const auto whyNotWritten = replaceAtomically (file, reading.canonical);
    if (whyNotWritten.isEmpty())
        return true;
    if (! alreadySaid (file, whyNotWritten))
        std::cerr << maker << ": the settings file " << file.getFullPathName() << " is read but not used in place ("
                  << whyNotWritten << "); its settings last until the program ends" << std::endl;
    return false;
}

std::unique_ptr<juce::PropertiesFile> withoutFile (const juce::PropertiesFile::Options& options,
                                                   const juce::StringPairArray& values)
{
    auto withoutSaving = options;
    withoutSaving.doNotSave = true;
    withoutSaving.millisecondsBeforeSaving = -1;
    auto properties = std::make_unique<juce::PropertiesFile> (juce::File(), withoutSaving);
    for (int i = 0; i < values.size(); ++i)
        properties->setValue (values.getAllKeys()[i], values.getAllValues()[i]);
    properties->setNeedsToBeSaved (false);
    return properties;
}

juce::File setAsideName (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".refused");
}
} // namespace qv::propertiesfile
