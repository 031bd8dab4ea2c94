#include "state/presets/Manager.h"

#include "Product.h"
#include "params/ExactValues.h"
#include "state/Complaints.h"
#include "state/UserFolders.h"
#include "state/XmlReading.h"
#include "state/presets/PresetFileName.h"
#include "state/presets/UserPresetFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <set>
#include <utility>

namespace qv::presets
{
namespace
{
const juce::Identifier& presetNameProperty = saved::presetNameProperty;

void report (const juce::String& line)
{
    std::cerr << product::maker << ": " << line << std::endl;
}

/** The user files' order, by the names they are listed under: natural
    order with letter case ignored, and names equal that way in the order of
    their characters, so that where a name stands (or stood) is never left
    to chance. */
bool listedBefore (const juce::String& a, const juce::String& b)
{
    const auto natural = a.compareNatural (b, false);
    return natural != 0 ? natural < 0 : a.compare (b) < 0;
}
} // namespace

Manager::Manager (juce::AudioProcessorValueTreeState& t, Config c, const std::vector<Preset>& factory)
    : tree (t), config (std::move (c)), factoryPresets (factory)
{
    // The declared defaults rather than the raw values: the tree fills its
    // raw values through an unsnapped 0..1 trip that can sit one float off,
    // and the processor only puts the exact defaults back after its members
    // are built.
    for (auto* p : tree.processor.getParameters())
        if (auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p))
            if (tree.getRawParameterValue (parameter->paramID) != nullptr)
                defaultValues[parameter->paramID] = params::defaultRealValue (*parameter);

    if (! factoryPresets.empty())
        setCurrentNames (factoryPresets.front().name, factoryPresets.front().category);
}

//==============================================================================
juce::String Manager::getPresetName (int index) const
{
    if (isFactoryPreset (index))
        return factoryPresets[(size_t) index].name;
    const auto j = index - getNumFactoryPresets();
    const auto& list = userList();
    return index >= 0 && j >= 0 && j < list.names.size() ? list.names[j] : juce::String();
}

juce::String Manager::getPresetCategory (int index) const
{
    if (isFactoryPreset (index))
        return factoryPresets[(size_t) index].category;
    const auto j = index - getNumFactoryPresets();
    const auto& list = userList();
    if (index < 0 || j < 0 || j >= list.files.size())
        return {};

    const std::lock_guard<std::mutex> locked (listingLock);
    auto& category = users.categories[(size_t) j];
    if (! category.read)
    {
        const auto& file = users.files.getReference (j);
        category.readAtNs = nowNs();
        category.stamp = stampOf (file);
        category.text = userfile::readCategory (file);
        category.read = true;
    }
    return category.text;
}

juce::File Manager::getPresetFile (int index) const
{
    const auto j = index - getNumFactoryPresets();
    const auto& list = userList();
    if (index >= 0 && j >= 0 && j < list.files.size())
        return list.files[j];
    return {};
}

juce::File Manager::getUserPresetFolder() const
{
    return userfolders::presetsFolder (product::maker, config.folderName);
}

juce::File Manager::fileForName (const juce::String& name) const
{
    const auto fileName = filename::stemFor (name, config.extension) + config.extension;
    const auto folder = getUserPresetFolder();
    if (! juce::File::areFileNamesCaseSensitive())
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*" + config.extension))
            if (file.getFileName().equalsIgnoreCase (fileName))
                return file;
    // Never getChildFile: it takes a name starting with "~" for a path under
    // a home folder, and "~Ambient" would be written somewhere else.
    return juce::File (folder.getFullPathName() + juce::File::getSeparatorString() + fileName);
}

void Manager::refreshUserPresets()
{
    bool changed = false;
    {
        const std::lock_guard<std::mutex> locked (listingLock);
        // A list nobody has seen yet changes nothing for the host.
        const auto wasListed = listed.load();
        const auto before = users.files;
        listUserFiles();
        changed = wasListed && users.files != before;
    }
    findCurrentFileAgain();
    if (changed)
        tellHostProgramsChanged();
}

const Manager::UserList& Manager::userList() const
{
    if (! listed.load (std::memory_order_acquire))
    {
        const std::lock_guard<std::mutex> locked (listingLock);
        if (! listed.load (std::memory_order_relaxed))
            listUserFiles();
    }
    return users;
}

void Manager::listUserFiles() const
{
    // Only regular files are presets: a device, a pipe or a socket named like
    // one (or a link to it) would hang or flood whoever reads it.
    const auto found = regularFilesIn (getUserPresetFolder(), config.extension);

    // Each name is made once: the sort compares each file many times.
    juce::StringArray names;
    names.ensureStorageAllocated ((int) found.size());
    for (const auto& file : found)
        names.add (file.getFileNameWithoutExtension());
    std::vector<int> order ((size_t) found.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (int) i;
    std::sort (order.begin(), order.end(), [&names] (int a, int b) { return listedBefore (names[a], names[b]); });

    UserList list;
    list.files.ensureStorageAllocated ((int) order.size());
    list.names.ensureStorageAllocated ((int) order.size());
    for (const auto i : order)
    {
        list.files.add (found[(size_t) i]);
        list.names.add (names[i]);
    }
    list.categories.resize (order.size());

    // Both lists are in list order, so one walk pairs the files listed in
    // both; a file keeps the category read before when it shows the stamp
    // it had then.
    if (listed.load())
    {
        const auto& before = users;
        int i = 0, j = 0;
        while (i < before.names.size() && j < list.names.size())
        {
            if (listedBefore (before.names[i], list.names[j]))
                ++i;
            else if (listedBefore (list.names[j], before.names[i]))
                ++j;
            else
            {
                const auto& known = before.categories[(size_t) i];
                if (known.read && before.files[i] == list.files[j] && settledWhenRead (known.stamp, known.readAtNs)
                    && stampOf (list.files[j]) == known.stamp)
                    list.categories[(size_t) j] = known;
                ++i, ++j;
            }
        }
    }
    users = std::move (list);
    listed.store (true, std::memory_order_release);
}

bool Manager::mayBeListed (const juce::String& name) const
{
    // The file named by the extension alone is listed under that name too.
    const auto inFolder = [folder = getUserPresetFolder().getFullPathName()] (const juce::String& fileName)
    { return juce::File (folder + juce::File::getSeparatorString() + fileName); };
    return xmlreading::isRegularFile (inFolder (name + config.extension))
           || (name == config.extension && xmlreading::isRegularFile (inFolder (name)));
}

void Manager::findCurrentFileAgain()
{
    if (currentFile == juce::File())
        return;
    const auto j = userList().files.indexOf (currentFile);
    currentIndex = j >= 0 ? getNumFactoryPresets() + j : -1;
}

int Manager::neighbourOfCurrent (int direction) const
{
    const auto n = getNumPresets();
    if (n <= 0)
        return -1;
    const auto current = currentIndex.load();
    const auto back = direction < 0;
    if (current >= 0 || currentFile == juce::File())
    {
        const auto from = juce::jmax (current, 0);
        return back ? (from + n - 1) % n : (from + 1) % n;
    }

    // The current preset's file is gone: it stood between the user files
    // listed before its name and those listed after it.
    const auto name = currentFile.getFileNameWithoutExtension();
    const auto& names = userList().names;
    const auto ahead = (int) std::count_if (names.begin(), names.end(), [&name] (const juce::String& other)
                                            { return listedBefore (other, name); });
    const auto nextIndex = getNumFactoryPresets() + ahead;
    return back ? (nextIndex + n - 1) % n : nextIndex % n;
}

//==============================================================================
bool Manager::loadPreset (int index)
{
    {
        const juce::SpinLock::ScopedLockType locked (currentLock);
        loadFailure = {};
    }
    // A factory preset needs no listing of the user folder.
    if (index < 0 || (! isFactoryPreset (index) && index >= getNumPresets()))
        return false;

    if (isFactoryPreset (index))
    {
        const auto& preset = factoryPresets[(size_t) index];
        if (config.readExtras)
            config.readExtras (preset.extras);
        applyValues (preset.values, -1, nullptr);
        makeCurrent (index, preset.name, preset.category, {});
    }
    else
    {
        const auto file = getPresetFile (index);
        juce::String whyNot;
        if (! applyUserFile (file, whyNot))
        {
            report ("the preset file " + file.getFullPathName() + " does not read as a preset"
                    + (whyNot.isNotEmpty() ? " (" + whyNot + ")" : juce::String()) + "; nothing was loaded");
            const juce::SpinLock::ScopedLockType locked (currentLock);
            loadFailure = whyNot.isNotEmpty() ? whyNot : juce::String ("it does not read as a preset");
            return false;
        }
        makeCurrent (index, getPresetName (index), getPresetCategory (index), file);
    }

    tellHostProgramsChanged();
    return true;
}

bool Manager::applyUserFile (const juce::File& file, juce::String& whyNot)
{
    // The last line of defence: the reader refuses every file known to make
    // the framework throw, and anything else that throws (memory running
    // out, say) fails this load rather than the host or the application.
    try
    {
        userfile::Contents contents;
        if (! userfile::read (file, config, contents, &whyNot))
            return false;

        if (config.readExtras)
            config.readExtras (contents.extras);
        applyValues (std::move (contents.values), contents.version,
                     contents.version == config.version ? &contents.hosts : nullptr);
        return true;
    }
    catch (const std::exception& e)
    {
        whyNot = "reading it failed: " + juce::String (e.what());
    }
    catch (...)
    {
        whyNot = "reading it failed";
    }
    return false;
}

void Manager::applyValues (Values values, int version, const HostValues* hosts)
{
    if (version >= 0 && config.migrateValues)
        config.migrateValues (values, version);

    // The ids are looked up in a set: a file can name tens of thousands of
    // unknown ids, and searching the list for each one made such a load
    // take many seconds.
    problemIds.clearQuick();
    std::set<juce::String> seenProblems;
    Complaints complain (report);
    const auto addProblem = [this, &seenProblems] (const juce::String& id)
    {
        if (seenProblems.insert (id).second)
            problemIds.add (id);
    };

    for (auto* p : tree.processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (p);
        if (parameter == nullptr || ! includes (parameter->paramID))
            continue;
        parameter->setValueNotifyingHost (parameter->getDefaultValue());
        const auto known = defaultValues.find (parameter->paramID);
        if (auto* raw = tree.getRawParameterValue (parameter->paramID); raw != nullptr && known != defaultValues.end())
            raw->store (known->second);
    }

    for (const auto& [id, real] : values)
    {
        auto* parameter = tree.getParameter (id);
        if (parameter == nullptr || ! includes (id) || std::isnan (real))
            continue;

        const auto fromReal = parameter->convertTo0to1 (real);
        const auto entry = hosts != nullptr ? hosts->find (id) : HostValues::const_iterator();
        if (hosts == nullptr || entry == hosts->end())
        {
            parameter->setValueNotifyingHost (fromReal);
            continue;
        }

        const auto h = entry->second;
        if (params::hostValueAgrees (*parameter, real, h))
        {
            parameter->setValueNotifyingHost (h);
        }
        else
        {
            parameter->setValueNotifyingHost (fromReal);
            complain ("a preset's 0..1 value of " + id + " disagrees with its real value; the real value is used");
            addProblem (id);
        }
    }

    for (const auto& [id, real] : values)
    {
        if (! includes (id))
            continue;
        if (! params::restoreExactValue (tree, id, real))
        {
            complain ("a preset's value of " + id + " (" + params::nineDecimals ((double) real) + ") is one the parameter cannot hold");
            addProblem (id);
        }
    }
    complain.finish();
}

//==============================================================================
juce::Result Manager::saveUserPreset (const juce::String& name, const juce::String& categoryId)
{
    if (const auto named = checkName (name); named.failed())
        return named;

    const auto file = fileForName (name);
    const auto document = userfile::makeDocument (tree, config, categoryId);
    if (const auto written = userfile::write (*document, file); written.failed())
        return written;

    refreshUserPresets();
    const auto position = userList().files.indexOf (file);
    makeCurrent (position >= 0 ? getNumFactoryPresets() + position : -1,
                 file.getFileNameWithoutExtension(), categoryId, file);
    tellHostProgramsChanged();
    return juce::Result::ok();
}

juce::Result Manager::checkName (const juce::String& name)
{
    // "???" or "..." would otherwise write the hidden ".orvo", which no
    // listing shows.
    const auto trimmed = name.trim();
    if (trimmed.isEmpty())
        return juce::Result::fail ("A preset needs a name to be saved.");
    if (filename::stemFor (trimmed, {}).isEmpty())
        return juce::Result::fail ("\"" + trimmed + "\" leaves nothing to name a file with.\nUse letters or digits in the name.");
    return juce::Result::ok();
}

juce::Result Manager::saveCurrentUserPreset()
{
    if (currentIndex < 0 || isFactoryPreset (currentIndex) || currentFile == juce::File())
        return juce::Result::fail ("No user preset is current, so there is no file to save it in.");

    const auto document = userfile::makeDocument (tree, config, currentCategory);
    if (const auto written = userfile::write (*document, currentFile); written.failed())
        return written;

    // The file keeps its place by identity, so the index follows it.
    refreshUserPresets();
    writePresetName();
    return juce::Result::ok();
}

//==============================================================================
void Manager::selectByName (const juce::String& name)
{
    const auto select = [this, &name] (int index, const juce::String& category, const juce::File& file)
    {
        setCurrentNames (name, category);
        currentIndex = index;
        currentFile = file;
    };
    for (int i = 0; i < getNumFactoryPresets(); ++i)
        if (factoryPresets[(size_t) i].name == name)
            return select (i, factoryPresets[(size_t) i].category, {});

    // A restored state names its preset: the folder is listed for the
    // preset's place only when a file of that name is there to be listed.
    if (listed.load() || mayBeListed (name))
    {
        if (const auto j = userList().names.indexOf (name); j >= 0)
        {
            const auto index = getNumFactoryPresets() + j;
            return select (index, getPresetCategory (index), getPresetFile (index));
        }
    }
    select (-1, {}, {});
}

juce::String Manager::getCurrentName() const
{
    const juce::SpinLock::ScopedLockType locked (currentLock);
    return currentName;
}

juce::String Manager::getCurrentCategory() const
{
    const juce::SpinLock::ScopedLockType locked (currentLock);
    return currentCategory;
}

juce::String Manager::getLoadFailure() const
{
    const juce::SpinLock::ScopedLockType locked (currentLock);
    return loadFailure;
}

void Manager::setCurrentNames (const juce::String& name, const juce::String& category)
{
    const juce::SpinLock::ScopedLockType locked (currentLock);
    currentName = name;
    currentCategory = category;
}

void Manager::makeCurrent (int index, const juce::String& name, const juce::String& category, const juce::File& file)
{
    setCurrentNames (name, category);
    currentIndex = index;
    currentFile = file;
    writePresetName();
}

void Manager::writePresetName()
{
    const auto name = getCurrentName();
    // A host may copy the state for its project on another thread at this
    // moment; a write it meets half done corrupts the tree.
    if (config.stateLock == nullptr)
    {
        tree.state.setProperty (presetNameProperty, name, nullptr);
        return;
    }
    const juce::ScopedLock locked (*config.stateLock);
    tree.state.setProperty (presetNameProperty, name, nullptr);
}

bool Manager::includes (const juce::String& id) const
{
    return ! config.includeParameter || config.includeParameter (id);
}

void Manager::tellHostProgramsChanged()
{
    tree.processor.updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
}
} // namespace qv::presets
