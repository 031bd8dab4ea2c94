/*
 * Exercises the editor's per-user settings file on disk. readThemeSetting and readHelpSetting
 * accept only exact strings, falling back to Vintage and to off. writeSetting saves at once as
 * framework XML in the maker's folder and reports failure on standard error. Opening also copes
 * with hostile files, unwritable folders, a file swapped in after the check, and a settings file
 * that is a symbolic link. Each test works on the real settings path of an app name used only here
 * and deletes what it made, so the tests do not depend on each other's leftovers.
 */
#include "ui/UiRig.h"

#include "state/HostileSettings.h"
#include "state/PropertiesFileCheck.h"
#include "state/UserFolders.h"
#include "ui/foundation/UserSettings.h"

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

namespace user_settings_test
{

namespace
{
// An app name only these tests use, so the files they create and delete are their own.
const juce::String app = "Orvo PL-7 settings test";

// The path readers and writers use: the maker's settings folder for this app, holding a file named
// after the app with a .settings suffix.
juce::File settingsFile()
{
    return qv::userfolders::settingsFolder ("Quorvane", app).getChildFile (app + ".settings");
}

// Writes through openSettings rather than writeSetting, so values the readers must reject can be
// stored. A failing ASSERT here returns only from this helper, not from the test.
void writeRaw (const juce::String& key, const juce::String& value)
{
    auto settings = ui::openSettings (app);
    settings->setValue (key, value);
    ASSERT_TRUE (settings->saveIfNeeded());
}
} // namespace

TEST (UserSettings, ThemeIsReadExactlyAndDefaultsToVintage)
{
    // Deleted first so the first read sees no file at all.
    settingsFile().deleteFile();
    EXPECT_EQ (ui::readThemeSetting (app), ui::ThemeName::Vintage) << "no file";

    struct Case
    {
        const char* text;
        ui::ThemeName theme;
    };
    // Only the three lowercase names match. Other cases, a leading space, an empty string or a
    // number all fall back to Vintage.
    const Case cases[] = {
        { "night", ui::ThemeName::Night },     { "panel", ui::ThemeName::Panel },   { "vintage", ui::ThemeName::Vintage },
        { "Night", ui::ThemeName::Vintage },   { "PANEL", ui::ThemeName::Vintage }, { "", ui::ThemeName::Vintage },
        { " panel", ui::ThemeName::Vintage },  { "2", ui::ThemeName::Vintage },
    };
    for (const auto& c : cases)
    {
        writeRaw ("theme", c.text);
        EXPECT_EQ (ui::readThemeSetting (app), c.theme) << '"' << c.text << '"';
    }
    settingsFile().deleteFile();
}

TEST (UserSettings, HelpIsShownOnlyForOn)
{
    settingsFile().deleteFile();
    EXPECT_FALSE (ui::readHelpSetting (app)) << "no file";
    // Only the exact lowercase "on" turns help on; "On" and "yes" do not.
    const std::pair<const char*, bool> cases[] = { { "on", true }, { "off", false }, { "yes", false }, { "On", false }, { "", false } };
    for (const auto& [text, shown] : cases)
    {
        writeRaw ("help", text);
        EXPECT_EQ (ui::readHelpSetting (app), shown) << '"' << text << '"';
    }
    settingsFile().deleteFile();
}

TEST (UserSettings, AWriteReachesTheDiskAtOnceAsXmlInTheMakersFolder)
{
    settingsFile().deleteFile();
    // writeSetting returns true only after the file is on disk, so no later flush is needed for
    // the checks below.
    ASSERT_TRUE (ui::writeSetting (app, "theme", "panel"));
    ASSERT_TRUE (settingsFile().existsAsFile());
    EXPECT_TRUE (settingsFile().getFullPathName().contains ("Quorvane"));
    const auto xml = juce::XmlDocument::parse (settingsFile());
    ASSERT_NE (xml, nullptr);
    // PROPERTIES is the root tag of the framework's XML properties format.
    EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
    EXPECT_EQ (ui::readThemeSetting (app), ui::ThemeName::Panel);
    settingsFile().deleteFile();
}

TEST (UserSettings, AFailedWriteIsReportedOnStandardError)
{
    // A plain file where the settings folder should be: nothing can be saved.
    const auto folder = qv::userfolders::settingsFolder ("Quorvane", app + " blocked");
    folder.getParentDirectory().createDirectory();
    folder.deleteRecursively();
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    testing::internal::CaptureStderr();
    const bool saved = ui::writeSetting (app + " blocked", "theme", "night");
    const auto errors = testing::internal::GetCapturedStderr();

    EXPECT_FALSE (saved);
    // The error line starts with the maker's name and a colon and names the key that failed.
    EXPECT_NE (errors.find ("Quorvane: "), std::string::npos) << errors;
    EXPECT_NE (errors.find ("theme"), std::string::npos) << errors;
    EXPECT_EQ (ui::readThemeSetting (app + " blocked"), ui::ThemeName::Vintage);
    // deleteFile removes the plain file that stood in for the folder.
    folder.deleteFile();
}

TEST (UserSettings, AHostileFileOpensAtTheDefaultsIsSetAsideAndTheNextWriteSaves)
{
    for (const auto& c : hostilesettings::cases())
    {
        // Cases that concern only the state block are skipped here.
        if (c.stateBlockOnly)
            continue;
        SCOPED_TRACE (c.name);
        settingsFile().getParentDirectory().createDirectory();
        settingsFile().deleteFile();
        ASSERT_TRUE (c.place (settingsFile()));

        // An editor being made reads both keys: the first read sets the file
        // aside (or writes it back without the value), with one line, and
        // the second finds nothing to say.
        testing::internal::CaptureStderr();
        EXPECT_FALSE (ui::readHelpSetting (app));
        EXPECT_EQ (ui::readThemeSetting (app), ui::ThemeName::Vintage);
        const auto said = testing::internal::GetCapturedStderr();
        // Two reads produce exactly one newline between them: the first read reports the file, the
        // second finds it already dealt with.
        EXPECT_EQ (std::count (said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE (said.find (c.reason), std::string::npos) << said;
        const auto aside = qv::propertiesfile::setAsideName (settingsFile());
        // Single-value cases are rewritten in place rather than set aside. isSymbolicLink also
        // counts a set-aside link whose target does not resolve.
        EXPECT_EQ (aside.exists() || aside.isSymbolicLink(), ! c.oneValue);

        // After setting aside, a normal write succeeds and reads back.
        ASSERT_TRUE (ui::writeSetting (app, "theme", "panel"));
        EXPECT_EQ (ui::readThemeSetting (app), ui::ThemeName::Panel);
        settingsFile().deleteFile();
        aside.deleteFile();
    }
}

TEST (UserSettings, AFileThatCanBeNeitherMovedNorWrittenIsSpokenOfOnceAndItsThemeStillHolds)
{
    // An ordinary user whose settings folder is not theirs to write: the
    // editor reads the file for help and for the theme, and hears of it once.
    struct Case
    {
        const char* name;
        juce::String text;
        ui::ThemeName theme;
    };
    const Case cases[] = {
        { "a refused file", hostilesettings::properties ("<?x?>y"), ui::ThemeName::Vintage },
        { "a file not in the framework's form",
          hostilesettings::properties (hostilesettings::valueElement ("theme", "night") + hostilesettings::valueElement ("x", "y")),
          ui::ThemeName::Night },
    };
    const auto file = settingsFile();
    const auto folder = file.getParentDirectory();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        folder.createDirectory();
        ASSERT_TRUE (hostilesettings::writeText (file, c.text));
        // The bytes are kept so the test can show the reads left the file untouched.
        const auto placed = file.loadFileAsString();
        // Every folder on the way may be searched by anyone; the last one is
        // not written by the user.
        for (auto f = folder; f.getFullPathName() != "/"; f = f.getParentDirectory())
            if (f.getFullPathName().startsWith (juce::File::getSpecialLocation (juce::File::userHomeDirectory).getFullPathName()))
                ::chmod (f.getFullPathName().toRawUTF8(), 0755);
        ::chmod (file.getFullPathName().toRawUTF8(), 0644);
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0555), 0);

        // Both start at values neither case expects, so the checks see what the reads returned.
        bool help = true;
        auto theme = ui::ThemeName::Panel;
        testing::internal::CaptureStderr();
        std::thread user ([&] {
            // When run as root, only this thread's filesystem ids change, to an id other than
            // root, so the permission checks bite; the main thread stays root to restore the
            // folder.
            if (::geteuid() == 0)
            {
                ::syscall (SYS_setfsgid, 65534);
                ::syscall (SYS_setfsuid, 65534);
            }
            help = ui::readHelpSetting (app);
            theme = ui::readThemeSetting (app);
        });
        user.join();
        const auto said = testing::internal::GetCapturedStderr();
        // Write access comes back before any expectation, so cleanup can delete the file even if a
        // check fails.
        ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

        EXPECT_FALSE (help);
        // The second case still yields Night despite its extra key.
        EXPECT_EQ (theme, c.theme);
        EXPECT_EQ (std::count (said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_EQ (file.loadFileAsString(), placed);
        file.deleteFile();
    }
}

TEST (UserSettings, AFileSwappedInAfterTheCheckIsNeverReadAndTheNextSaveReplacesIt)
{
    // Another program renames a document that hangs the framework's reader
    // into place the moment the check has read the file.
    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    ASSERT_TRUE (ui::writeSetting (app, "theme", "panel"));
    const auto swapped = file.getSiblingFile ("swapped");
    int swaps = 0;
    // The hook runs after each read the check makes. On the first read only, it atomically renames
    // a hostile document over the file just read.
    qv::propertiesfile::afterEachReadForTests ([&] (const juce::File& read) {
        if (swaps++ == 0)
        {
            ASSERT_TRUE (hostilesettings::writeText (swapped, hostilesettings::properties ("<?x?>y"))
                         && std::rename (swapped.getFullPathName().toRawUTF8(), read.getFullPathName().toRawUTF8()) == 0);
        }
    });
    auto settings = ui::openSettings (app);
    // The hook is cleared so later reads are not affected.
    qv::propertiesfile::afterEachReadForTests ({});
    ASSERT_EQ (swaps, 1);

    // What the check read is what the editor sees; the bytes in the file
    // now were read by nobody.
    EXPECT_EQ (settings->getValue ("theme"), "panel");
    // The file on disk now holds the swapped-in document, which the editor never parsed.
    EXPECT_EQ (file.loadFileAsString(), hostilesettings::properties ("<?x?>y"));
    settings->setValue ("help", "on");
    testing::internal::CaptureStderr();
    // Saving must succeed silently and replace the swapped file. The reset destroys the settings
    // before capture ends, so anything printed on teardown would also be caught.
    EXPECT_TRUE (settings->saveIfNeeded());
    settings.reset();
    EXPECT_EQ (testing::internal::GetCapturedStderr(), "");

    // Nothing is set aside, because the swapped bytes were never checked.
    EXPECT_FALSE (qv::propertiesfile::setAsideName (file).exists());
    EXPECT_EQ (ui::readThemeSetting (app), ui::ThemeName::Panel);
    EXPECT_TRUE (ui::readHelpSetting (app));
    const auto reading = qv::propertiesfile::read (file, qv::propertiesfile::editorSettings());
    // After the save, the file is already in canonical form.
    EXPECT_TRUE (reading.bytes == reading.canonical);
    file.deleteFile();
}

TEST (UserSettings, ASettingsFileThatIsALinkStaysOneWhenASettingIsSaved)
{
    // Kept in a version-controlled folder, linked from where the editor looks.
    const auto file = settingsFile();
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    // A dotfiles folder beside the settings folder holds the real file.
    const auto kept = file.getParentDirectory().getSiblingFile ("dotfiles").getChildFile ("editor.settings");
    ASSERT_TRUE (kept.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (hostilesettings::writeText (kept, hostilesettings::properties (hostilesettings::valueElement ("theme", "night"))));
    // Makes the settings path a link pointing at the kept file, replacing anything already there.
    ASSERT_TRUE (kept.createSymbolicLink (file, true));

    EXPECT_EQ (ui::readThemeSetting (app), ui::ThemeName::Night);
    ASSERT_TRUE (ui::writeSetting (app, "theme", "panel"));
    // The save writes through the link instead of replacing it with a plain file.
    EXPECT_TRUE (file.isSymbolicLink());
    EXPECT_EQ (ui::readThemeSetting (app), ui::ThemeName::Panel);
    EXPECT_TRUE (kept.loadFileAsString().contains ("panel"));
    // Only the kept file may remain in its folder: no temporary or backup file beside it.
    EXPECT_EQ (kept.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "a file was left beside it";
    file.deleteFile();
    kept.getParentDirectory().deleteRecursively();
}

} // namespace user_settings_test
