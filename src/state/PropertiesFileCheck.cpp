#include "state/PropertiesFileCheck.h"

#include "state/AtomicFile.h"
#include "state/StateBlock.h"
#include "state/Base64Block.h"
#include "state/PlainTree.h"
#include "state/XmlReading.h"

#include <algorithm>
#include <cerrno>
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

/** Text the program keeps only as one of a few words of its own: no control
    characters and no markup. */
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
    children it reads; anything else is left out, and so is an attribute
    out of its shape (the manager then takes its default for it). Names and
    identifiers are whatever the system called the devices. */
struct DeviceSetup
{
    std::unique_ptr<juce::XmlElement> element;
    juce::String whyNot;   ///< the whole setup is left out
    juce::StringArray partsLeftOut;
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
            why = {};
        else if (std::any_of (std::begin (masks), std::end (masks), named))
            why = value.length() > maxChannelDigits ? "a channel mask of more than " + juce::String (maxChannelDigits) + " digits"
                  : value.containsOnly ("01") ? juce::String() : "a channel mask that is not binary";
        else if (name == "audioDeviceBufferSize")
            why = isInteger (value) ? juce::String() : "a buffer size that is not a number";
        else if (name == "audioDeviceRate")
            why = value.length() <= 32 && value.containsOnly ("0123456789.eE+-") && std::isfinite (value.getDoubleValue())
                      ? juce::String()
                      : "a sample rate that is not a number";
        else
            continue;
        if (why.isNotEmpty())
            result.partsLeftOut.add (why);
        else
            setup->setAttribute (name, value);
    }

    for (auto* input : read.getChildWithTagNameIterator ("MIDIINPUT"))
    {
        auto* kept = setup->createNewChildElement ("MIDIINPUT");
        for (const char* attribute : { "name", "identifier" })
            if (input->hasAttribute (attribute))
                kept->setAttribute (attribute, input->getStringAttribute (attribute));
    }
    result.element = std::move (setup);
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

/** One value of the file, held as the framework would hold it. */
struct Value
{
    juce::String text;                       ///< as the framework's getValue gives it
    std::unique_ptr<juce::XmlElement> child; ///< written as an element rather than in "val"
    juce::String whyNot;                     ///< the value is left out
    juce::StringArray partsLeftOut;          ///< the value is kept without these
};

/** One VALUE of a document: in "val", or an element. */
plaintree::Element entryOf (const juce::String& name, const Value& value)
{
    plaintree::Element entry;
    entry.type = "VALUE";
    entry.attributes.emplace_back ("name", juce::var (name));
    if (value.child != nullptr)
        entry.children.push_back (treeOf (*value.child));
    else
        entry.attributes.emplace_back ("val", juce::var (value.text));
    return entry;
}

void takeDeviceSetup (Value& result, const juce::XmlElement& read)
{
    auto setup = rebuildDeviceSetup (read);
    if (setup.element == nullptr)
    {
        result.whyNot = setup.whyNot;
        return;
    }
    result.partsLeftOut = setup.partsLeftOut;
    result.child = std::move (setup.element);

    // Bounded as written, so that the whole file stays within the reader's bound.
    plaintree::Element alone;
    alone.type = "PROPERTIES";
    alone.children.push_back (entryOf ("audioSetup", result));
    juce::MemoryOutputStream written;
    if (! plaintree::writeDocument (alone, written, maxDeviceSetupBytes))
    {
        result.child.reset();
        result.partsLeftOut.clear();
        result.whyNot = "is larger than " + juce::String (maxDeviceSetupBytes / (1024 * 1024)) + " MB";
        return;
    }
    // Nothing in it is text, so the framework's one-line writer (which
    // fails on an element after text) writes it whole.
    result.text = result.child->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** A value as the framework holds it (the text of "val", or of the element
    it wrote). */
Value valueOf (const juce::String& text, ValueShape shape)
{
    Value result;
    result.text = text;
    switch (shape)
    {
        case ValueShape::shortText: result.whyNot = whyNotPlain (text, maxShortTextLength); break;
        case ValueShape::path:
            // Any name the system gives a file: our writer writes every
            // character the framework's reader and ours read back. But the
            // framework makes a file of it with no folder to start from, so
            // it is the whole path the framework writes, or nothing.
            if (! text.startsWithChar ('/'))
                result.whyNot = "is not an absolute path";
            else if (text.length() > maxPathLength)
                result.whyNot = "is longer than " + juce::String (maxPathLength) + " characters";
            break;
        case ValueShape::integer:
            if (! isInteger (text))
                result.whyNot = "is not a whole number";
            break;
        case ValueShape::stateBlock: result.whyNot = whyNotStateBlock (text); break;
        case ValueShape::deviceSetup:
        {
            if (text.isEmpty())
                break;
            juce::String whyNot;
            const auto parsed = xmlreading::parse (text, &whyNot);
            if (parsed == nullptr)
                result.whyNot = "holds markup that is not read: " + (whyNot.isNotEmpty() ? whyNot : "not well-formed");
            else
                takeDeviceSetup (result, *parsed);
            break;
        }
    }
    return result;
}

/** A VALUE element of a file, read as the framework reads it. */
Value valueOf (const juce::XmlElement& entry, ValueShape shape)
{
    // The framework takes an element's first child, text or not, before "val".
    auto* only = entry.getFirstChildElement();
    if (only == nullptr)
        return valueOf (entry.getStringAttribute ("val"), shape);

    Value result;
    if (shape != ValueShape::deviceSetup)
        result.whyNot = "is not held in val";
    else if (only->isTextElement() || only->getNextElement() != nullptr)
        result.whyNot = "is not one device setup";
    else
        takeDeviceSetup (result, *only);
    return result;
}

const Key* find (const Layout& layout, const juce::String& name)
{
    for (const auto& key : layout)
        if (name == key.name)
            return &key;
    return nullptr;
}

/** What a value left out (or kept in part) is said as. */
juce::String leftOutLine (const juce::String& name, const Value& value)
{
    const auto what = "its value \"" + name + "\" ";
    if (value.whyNot.isNotEmpty())
        return what + value.whyNot + "; it is left out";
    if (! value.partsLeftOut.isEmpty())
        return what + "holds " + value.partsLeftOut.joinIntoString (" and ") + "; "
               + (value.partsLeftOut.size() > 1 ? "those parts are" : "that part is") + " left out";
    return {};
}

/** The values of the layout's keys, in order of first appearance; a key met
    again replaces the first where it stood, as the framework's own reading
    does, and one left out leaves no earlier value behind. */
class Kept
{
public:
    void take (const juce::String& name, Value value)
    {
        auto same = std::find_if (values.begin(), values.end(), [&] (const auto& k) { return k.first == name; });
        if (same == values.end())
            same = values.emplace (values.end(), name, Value {});
        same->second = std::move (value);
    }

    juce::MemoryBlock write (juce::StringPairArray* kept, juce::StringArray* leftOut, bool& fits) const
    {
        plaintree::Element document;
        document.type = "PROPERTIES";
        for (const auto& [name, value] : values)
        {
            if (const auto line = leftOutLine (name, value); line.isNotEmpty() && leftOut != nullptr)
                leftOut->add (line);
            if (value.whyNot.isNotEmpty())
                continue;
            if (kept != nullptr)
                kept->set (name, value.text);
            document.children.push_back (entryOf (name, value));
        }
        juce::MemoryBlock bytes;
        juce::MemoryOutputStream out (bytes, false);
        fits = plaintree::writeDocument (document, out, xmlreading::maxDocumentBytes);
        out.flush();
        return bytes;
    }

private:
    std::vector<std::pair<juce::String, Value>> values;
};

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

/** Our writer's replacement of the file (a sibling renamed over it), with
    the settings folder made first: a first start has none. Empty when it
    worked, else why not. */
juce::String replaceAtomically (const juce::File& file, const juce::MemoryBlock& bytes)
{
    if (! atomicfile::linkTarget (file).getParentDirectory().createDirectory().wasOk())
        return "its folder cannot be made";
    return atomicfile::replace (file, bytes);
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

void sayOnce (const char* maker, const juce::File& file, const juce::String& what)
{
    if (! alreadySaid (file, what))
        std::cerr << maker << ": the settings file " << file.getFullPathName() << ' ' << what << std::endl;
}

std::function<void (const juce::File&)>& afterEachRead()
{
    static std::function<void (const juce::File&)> hook;
    return hook;
}
} // namespace

const size_t maxStateBlockBytes = stateblock::maxSavedBytes;

juce::File linkTarget (const juce::File& file)
{
    return atomicfile::linkTarget (file);
}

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
    // No file (or a link to nothing): nothing to read.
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

    Kept kept;
    for (auto* entry : root->getChildWithTagNameIterator ("VALUE"))
    {
        const auto name = entry->getStringAttribute ("name");
        if (const auto* key = find (layout, name))
            kept.take (name, valueOf (*entry, key->shape));
    }
    bool fits = false;
    reading.canonical = kept.write (&reading.values, &reading.leftOut, fits);
    if (! fits)
        reading.whyRefused = xmlreading::describeTooLarge();
    return reading;
}

juce::String whyRefused (const juce::File& file, const Layout& layout)
{
    return read (file, layout).whyRefused;
}

juce::MemoryBlock document (const juce::StringPairArray& values, const Layout& layout, juce::StringArray* leftOut)
{
    Kept kept;
    for (int i = 0; i < values.size(); ++i)
    {
        const auto& name = values.getAllKeys()[i];
        if (const auto* key = find (layout, name))
            kept.take (name, valueOf (values.getAllValues()[i], key->shape));
    }
    bool fits = false;
    return kept.write (nullptr, leftOut, fits);
}

bool checkOrSetAside (const juce::File& file, const char* maker, const Layout& layout, juce::StringPairArray* kept)
{
    auto reading = read (file, layout);
    if (const auto& hook = afterEachRead())
        hook (file);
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

    for (const auto& line : reading.leftOut)
        sayOnce (maker, file, "was read, but " + line);
    if (reading.canonical == reading.bytes)
        return true;
    const auto whyNotWritten = atomicfile::replace (file, reading.canonical);
    if (whyNotWritten.isEmpty())
        return true;
    sayOnce (maker, file, "is read but not used in place (" + whyNotWritten + "); its settings last until the program ends");
    return false;
}

Settings::Settings (const juce::File& saveTo, const char* makerName, const Layout& keys, const Options& given,
                    const juce::StringPairArray& values)
    : juce::PropertiesFile (juce::File(), [given] {
          // The framework's own reading and saving find no file, and would
          // write none.
          auto none = given;
          none.doNotSave = true;
          none.millisecondsBeforeSaving = -1;
          return none;
      }()),
      settingsFile (saveTo),
      maker (makerName),
      layout (keys),
      savingOptions (given)
{
    // Taken as they are, as a reading is: nothing to save yet.
    getAllProperties() = values;
}

Settings::~Settings()
{
    delayedSave.stopTimer();
    saveIfNeeded();
}

bool Settings::save()
{
    const juce::ScopedLock held (getLock());
    delayedSave.stopTimer();
    if (savingOptions.doNotSave || settingsFile == juce::File())
        return false;

    juce::StringArray leftOut;
    const auto bytes = document (getAllProperties(), layout, &leftOut);
    for (const auto& line : leftOut)
        sayOnce (maker, settingsFile, "is saved, but " + line);
    if (const auto why = replaceAtomically (settingsFile, bytes); why.isNotEmpty())
    {
        sayOnce (maker, settingsFile, "could not be saved (" + why + ")");
        return false;
    }
    setNeedsToBeSaved (false);
    return true;
}

bool Settings::saveIfNeeded()
{
    const juce::ScopedLock held (getLock());
    return ! needsToBeSaved() || save();
}

void Settings::propertyChanged()
{
    sendChangeMessage();
    setNeedsToBeSaved (true);
    if (savingOptions.millisecondsBeforeSaving > 0)
        delayedSave.startTimer (savingOptions.millisecondsBeforeSaving);
    else if (savingOptions.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

std::unique_ptr<Settings> open (const juce::File& file, const char* maker, const Layout& layout,
                                const juce::PropertiesFile::Options& options)
{
    juce::StringPairArray kept;
    const bool ours = checkOrSetAside (file, maker, layout, &kept);
    return std::make_unique<Settings> (ours ? file : juce::File(), maker, layout, options, kept);
}

std::unique_ptr<juce::PropertiesFile> withoutFile (const juce::PropertiesFile::Options& options,
                                                   const juce::StringPairArray& values)
{
    return std::make_unique<Settings> (juce::File(), "", Layout {}, options, values);
}

juce::File setAsideName (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + ".refused");
}

void afterEachReadForTests (std::function<void (const juce::File&)> hook)
{
    afterEachRead() = std::move (hook);
}
} // namespace qv::propertiesfile
