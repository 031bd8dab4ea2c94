#include <gtest/gtest.h>

#include "state/HostileDocuments.h"
#include "state/HostileSettings.h"
#include "state/PropertiesFileCheck.h"

#include <algorithm>
#include <string>

namespace properties_file_check_test
{

/*  The settings files the framework's PropertiesFile reads pass the guarded
    reader first: a refused one is moved aside with one line on standard
    error, so the framework reads nothing (the defaults) and the next check
    finds no file; a fine one, as the framework writes it, is left as it is. */

namespace
{
using qv::propertiesfile::checkOrSetAside;
using qv::propertiesfile::setAsideName;
using qv::propertiesfile::whyRefused;

const juce::StringArray blockKeys { "filterState" };

struct Folder
{
    Folder() { folder.createDirectory(); }
    ~Folder() { folder.deleteRecursively(); }
    juce::File folder { juce::File::createTempFile ("settings-check") };
    juce::File file = folder.getChildFile ("Orvo PL-7.settings");
};

int linesIn (const std::string& text)
{
    return (int) std::count (text.begin(), text.end(), '\n');
}

/** What the framework makes of the file: its values, read as it reads them. */
juce::StringPairArray readByTheFramework (const juce::File& file)
{
    juce::PropertiesFile properties (file, {});
    return properties.getAllProperties();
}
} // namespace

TEST (PropertiesFileCheck, EachHostileSettingsFileIsSetAsideWithOneLineAndTheNextCheckIsClean)
{
    for (const auto& c : hostilesettings::cases())
    {
        SCOPED_TRACE (c.name);
        const Folder at;
        ASSERT_TRUE (c.place (at.file));
        juce::MemoryBlock placed;
        if (c.regularFile)
        {
            ASSERT_TRUE (at.file.loadFileAsData (placed));
        }
        // An older file set aside is replaced.
        ASSERT_TRUE (setAsideName (at.file).replaceWithText ("older"));

        testing::internal::CaptureStderr();
        const bool readable = checkOrSetAside (at.file, "Quorvane", blockKeys);
        const auto said = testing::internal::GetCapturedStderr();

        EXPECT_TRUE (readable);
        EXPECT_FALSE (at.file.exists()) << "the file is still in its place";
        EXPECT_EQ (linesIn (said), 1) << said;
        EXPECT_EQ (said.rfind ("Quorvane: ", 0), 0u) << said;
        EXPECT_NE (said.find (c.reason), std::string::npos) << said;
        EXPECT_NE (said.find (setAsideName (at.file).getFullPathName().toStdString()), std::string::npos) << said;

        // Moved as it was: a pipe stays a pipe, a link a link, bytes the same bytes.
        const auto aside = setAsideName (at.file);
        if (c.regularFile)
        {
            juce::MemoryBlock kept;
            ASSERT_TRUE (aside.loadFileAsData (kept));
            EXPECT_TRUE (kept == placed) << "the file set aside is not the file refused";
        }
        else
        {
            EXPECT_TRUE (aside.exists() || aside.isSymbolicLink());
        }

        // The framework now reads nothing, and the next check says nothing.
        EXPECT_EQ (readByTheFramework (at.file).size(), 0);
        testing::internal::CaptureStderr();
        EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", blockKeys));
        EXPECT_EQ (testing::internal::GetCapturedStderr(), "");
    }
}

TEST (PropertiesFileCheck, AStateBlockIsCheckedOnlyWhereTheFileKeepsOne)
{
    // The editor's file keeps no block of bytes: "-1." is just text there.
    for (const auto& c : hostilesettings::cases())
    {
        if (! c.stateBlockOnly)
            continue;
        SCOPED_TRACE (c.name);
        const Folder at;
        ASSERT_TRUE (c.place (at.file));
        EXPECT_EQ (whyRefused (at.file), "");
        EXPECT_NE (whyRefused (at.file, blockKeys), "");
    }
}

TEST (PropertiesFileCheck, EveryHostileDocumentAsASettingsFileIsRefusedAndEveryOtherRead)
{
    const hostiledocuments::Reader settingsReader { "PROPERTIES", "<VALUE name=\"theme\" val=\"night\"/>" };
    for (const auto& c : hostiledocuments::hostileCases())
    {
        SCOPED_TRACE (c.name);
        const Folder at;
        const auto bytes = c.make (settingsReader);
        ASSERT_TRUE (at.file.replaceWithData (bytes.getData(), bytes.getSize()));
        const auto why = whyRefused (at.file, blockKeys);
        if (c.outcome == hostiledocuments::Outcome::refused)
        {
            EXPECT_TRUE (why.contains (c.reason)) << why;
        }
        else
        {
            // Handed to the framework, which reads what it can: it finds no
            // root in its first 8 KB of a start tag longer than that, and
            // reads bytes as UTF-8 only (both the defaults, and harmless).
            EXPECT_EQ (why, "");
            const auto values = readByTheFramework (at.file);
            if (values.size() > 0)
            {
                EXPECT_EQ (values["theme"], "night");
            }
        }
    }
}

TEST (PropertiesFileCheck, WhatTheFrameworkWritesIsLeftAsItIs)
{
    const Folder at;
    {
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsXML;
        juce::PropertiesFile properties (at.file, options);
        juce::XmlElement setup ("DEVICESETUP");
        setup.setAttribute ("deviceType", "ALSA");
        setup.setAttribute ("audioDeviceRate", 48000.0);
        properties.setValue ("audioSetup", &setup);
        properties.setValue ("shouldMuteInput", true);
        const char state[] = "VC2!\x05\0\0\0<x/>";
        properties.setValue ("filterState", juce::MemoryBlock (state, sizeof (state)).toBase64Encoding());
        properties.setValue ("lastStateFile", "/home/someone/<odd> & \"named\".xml");
        properties.setValue ("markup", "<VALUE name=\"a\"/>");
        properties.setValue ("windowX", 120);
        ASSERT_TRUE (properties.save());
    }
    juce::MemoryBlock before;
    ASSERT_TRUE (at.file.loadFileAsData (before));

    testing::internal::CaptureStderr();
    EXPECT_TRUE (checkOrSetAside (at.file, "Quorvane", blockKeys));
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    juce::MemoryBlock after;
    ASSERT_TRUE (at.file.loadFileAsData (after));
    EXPECT_TRUE (after == before);
    EXPECT_FALSE (setAsideName (at.file).exists());
    const auto values = readByTheFramework (at.file);
    EXPECT_EQ (values["windowX"], "120");
    EXPECT_EQ (values["lastStateFile"], "/home/someone/<odd> & \"named\".xml");
}

} // namespace properties_file_check_test
