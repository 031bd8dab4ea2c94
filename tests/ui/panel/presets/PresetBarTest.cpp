// The preset bar on the real preset manager: stepping with wrap, the poll
// that brings outside changes to the plate, the browser's source, the
// folder button.

#include "ui/panel/presets/PresetBarRig.h"

namespace preset_bar_test
{

using namespace presetbarrig;
using presetrig::factoryCount;

using PresetBarSteps = BarFixture;
using PresetBarSync = BarFixture;
using PresetBarSource = BarFixture;

// Each case loads a preset, or selects a name no preset has, then presses one arrow through its
// onClick. It checks that the index wraps at both ends, that the plate shows the preset landed on,
// and that the panel hears of the press exactly once.
TEST_F (PresetBarSteps, PreviousAndNextWrapOverThirtyPresetsAndStepFromTheFirstWithNoneCurrent)
{
    writePreset ("Alpha", "pads");
    writePreset ("Beta", "");
    build();
    // The two user presets and the factory list must come to thirty here, so 29 is the last index
    // the wrap cases aim at.
    ASSERT_EQ (manager().getNumPresets(), 30);

    struct Case
    {
        int from; // -1: no preset current
        int direction;
        int expected;
    };
    // With none current the arrows step as if from the first preset. So { -1, 1 } lands on 1, as {
    // 0, 1 } does, and { -1, -1 } lands on 29, as { 0, -1 } does.
    const Case cases[] = { { 0, -1, 29 }, { 0, 1, 1 }, { 29, 1, 0 }, { 29, -1, 28 }, { -1, 1, 1 }, { -1, -1, 29 } };
    for (const auto& c : cases)
    {
        if (c.from < 0)
            manager().selectByName ("A name no preset has");
        else
            manager().loadPreset (c.from);
        // Checked before the press, so a case whose load or select did not take hold fails here
        // and not as a wrong landing.
        ASSERT_EQ (manager().getCurrentIndex(), c.from);
        const auto before = changes;

        (c.direction < 0 ? bar->previousButton : bar->nextButton).onClick();
        EXPECT_EQ (manager().getCurrentIndex(), c.expected) << c.from << " " << c.direction;
        EXPECT_EQ (bar->namePlate.shownName, manager().getPresetName (c.expected));
        EXPECT_EQ (changes, before + 1);
    }
}

// Each case rebuilds the folder and the processor from scratch, so one spoiled folder cannot leak
// into the next case's list.
TEST_F (PresetBarSteps, TheArrowsStepPastPresetsThatCannotBeRead)
{
    // Alpha and Charlie are presets; what stands between them, or what
    // became of the folder since the list was read, cannot be loaded.
    enum class Spoil { notXml, bravoDeleted, folderReplaced };
    struct Case
    {
        Spoil spoil;
        juce::String from;
        int direction;
        juce::String landsOn; // empty: the last factory preset
    };
    // When the folder is replaced by a file, all three user presets fail. From Alpha the next
    // press wraps to Init, and from Init the previous press skips back over all three to the last
    // factory preset.
    const Case cases[] = {
        { Spoil::notXml, "Alpha", 1, "Charlie" },
        { Spoil::notXml, "Charlie", -1, "Alpha" },
        { Spoil::bravoDeleted, "Alpha", 1, "Charlie" },
        { Spoil::bravoDeleted, "Charlie", -1, "Alpha" },
        { Spoil::folderReplaced, "Alpha", 1, "Init" }, // on round to the first
        { Spoil::folderReplaced, "Init", -1, "" },     // back past all three
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.spoil) + " from " + c.from);
        folder().deleteRecursively();
        folder().deleteFile();
        writePreset ("Alpha", "pads");
        if (c.spoil == Spoil::notXml)
            writeFile ("Bravo.orvo", "this is not a preset");
        else
            writePreset ("Bravo", "pads");
        writePreset ("Charlie", "pads");
        // The bar goes before the processor because the bar was built on the processor's preset
        // manager.
        bar.reset();
        processor.reset();
        build();
        // Loading succeeds here because Bravo is spoiled only after this point in two of the
        // cases; in the notXml case the start is Alpha or Charlie, never Bravo.
        ASSERT_TRUE (manager().loadPreset (indexOf (c.from)));
        if (c.spoil == Spoil::bravoDeleted)
        {
            ASSERT_TRUE (folder().getChildFile ("Bravo.orvo").deleteFile());
        }
        if (c.spoil == Spoil::folderReplaced)
        {
            ASSERT_TRUE (folder().deleteRecursively());
            ASSERT_TRUE (folder().replaceWithText ("a file where the folder was"));
        }
        const auto n = manager().getNumPresets();
        // With n presets the second press must land one step further from the first landing.
        // Adding n before the modulo keeps it non-negative: landing 0 with direction -1 gives (0 -
        // 1 + n) % n = n - 1.
        const auto landing = c.landsOn.isEmpty() ? factoryCount - 1 : indexOf (c.landsOn);
        const auto before = changes;

        // The failed loads write diagnostics to stderr. They are captured here and then thrown
        // away, so they do not clutter the test output.
        testing::internal::CaptureStderr();
        // Never stuck: a second press goes on from where the first landed.
        for (const auto expected : { landing, (landing + c.direction + n) % n })
        {
            (c.direction < 0 ? bar->previousButton : bar->nextButton).onClick();
            EXPECT_EQ (manager().getCurrentIndex(), expected);
            EXPECT_EQ (bar->namePlate.shownName, manager().getPresetName (expected));
        }
        testing::internal::GetCapturedStderr();
        // The count rises by one per press, not per preset tried, even though each press skipped
        // unreadable files.
        EXPECT_EQ (changes, before + 2) << "the panel hears of each press once";
    }
}

// After the current file is deleted and the list rescanned, nothing is current, but the plate
// keeps the gone name. The arrows then step from the place that name held in the sorted list. For
// example, Zulu gone steps back to Pad 10, or on and round to Init.
TEST_F (PresetBarSteps, FromAPresetWhoseFileIsGoneTheArrowsStepFromWhereItStood)
{
    // Listed as Alpha, Pad 2, pad 2, Pad 10, Zulu: natural order, and names
    // alike but for case in the order of their characters.
    const juce::StringArray names { "Zulu", "Pad 10", "pad 2", "Alpha", "Pad 2" };
    struct Case
    {
        juce::String gone;
        int direction;
        juce::String landsOn; // empty: the last factory preset
    };
    const Case cases[] = {
        { "Pad 2", 1, "pad 2" },  { "Pad 2", -1, "Alpha" }, { "pad 2", 1, "Pad 10" }, { "pad 2", -1, "Pad 2" },
        { "Alpha", 1, "Pad 2" },  { "Alpha", -1, "" },      { "Zulu", 1, "Init" },    { "Zulu", -1, "Pad 10" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gone + (c.direction < 0 ? " back" : " on"));
        folder().deleteRecursively();
        for (const auto& name : names)
            writePreset (name, "pads");
        bar.reset();
        processor.reset();
        build();
        // This pins the natural order the cases rely on: Pad 2 sorts before Pad 10, and Pad 2
        // comes before pad 2.
        ASSERT_EQ (userNames (*processor), (std::vector<juce::String> { "Alpha", "Pad 2", "pad 2", "Pad 10", "Zulu" }));
        bar->load (indexOf (c.gone));
        ASSERT_TRUE (folder().getChildFile (c.gone + ".orvo").deleteFile());
        // The rescan drops the deleted file, so the current index falls to -1 while the plate's
        // name stays.
        bar->rescan();
        ASSERT_EQ (manager().getCurrentIndex(), -1);
        ASSERT_EQ (bar->namePlate.shownName, c.gone);

        (c.direction < 0 ? bar->previousButton : bar->nextButton).onClick();
        const auto expected = c.landsOn.isEmpty() ? factoryCount - 1 : indexOf (c.landsOn);
        EXPECT_EQ (manager().getCurrentIndex(), expected);
        EXPECT_EQ (bar->namePlate.shownName, manager().getPresetName (expected));
    }
}

// The bar's load is given an index past the end, so the manager keeps preset 3. The panel is still
// told of a change. The earlier direct loadPreset bypassed the bar, so it does not count.
TEST_F (PresetBarSteps, ALoadOutsideTheListStillSyncsAndTellsThePanel)
{
    build();
    manager().loadPreset (3);
    bar->load (99);
    EXPECT_EQ (manager().getCurrentIndex(), 3);
    EXPECT_EQ (changes, 1);
    bar->load (3); // already current: still a change for the host
    EXPECT_EQ (changes, 2);
    EXPECT_EQ (bar->namePlate.shownName, "Concert Harp");
}

// The bar polls the manager every 250 ms. The test calls timerCallback itself to stand in for a
// tick, so the plate changes only when the test says so.
TEST_F (PresetBarSync, ThePollBringsOutsideChangesOfIndexOrNameToThePlate)
{
    build();
    EXPECT_EQ (bar->namePlate.shownName, "Init") << "the constructor syncs at once";
    EXPECT_TRUE (bar->isTimerRunning());
    EXPECT_EQ (bar->getTimerInterval(), 250);

    manager().loadPreset (5); // a host program change
    EXPECT_EQ (bar->namePlate.shownName, "Init");
    bar->timerCallback();
    EXPECT_EQ (bar->namePlate.shownName, "Koto");

    // The index stays at -1 while the name changes. The poll therefore has to compare the name
    // too, not just the index, or the second restore would never reach the plate.
    manager().selectByName ("Restored One"); // a restored state: index -1
    bar->timerCallback();
    EXPECT_EQ (bar->namePlate.shownName, "Restored One");
    manager().selectByName ("Restored Two"); // the index stays -1, the name moves
    bar->timerCallback();
    EXPECT_EQ (bar->namePlate.shownName, "Restored Two");
}

// A host load while the browser is open must move the browser's selection on the next poll, even
// with a category group collapsed.
TEST_F (PresetBarSync, AnOpenBrowserFollowsThePresetTheHostChose)
{
    build();
    auto& browser = bar->getBrowser();
    bar->openBrowser();
    ASSERT_TRUE (browser.isVisible());
    browser.collapsed.insert ("pads");

    manager().loadPreset (1); // Nylon, from the host
    bar->timerCallback();
    const auto selected = browser.factoryList->getListBox().getSelectedRow();
    ASSERT_GE (selected, 0) << "refresh selects the current row";
    // The selected row is mapped back through getRows to a preset index, because row numbers and
    // preset indices differ once there are group headers and collapsed groups.
    EXPECT_EQ (browser.factoryList->getRows()[(size_t) selected].index, 1);
}

// The browser's source answers for indices outside the list with an empty name and category, and
// says not-factory. The boundary between factory and user presets falls at factoryCount.
TEST_F (PresetBarSource, TheBrowserSeesTheManagersListAndCategories)
{
    writePreset ("Mine", "plucks");
    writePreset ("Stray", "bells");
    build();
    const auto& s = bar->getBrowser().source;

    EXPECT_EQ (s.count(), factoryCount + 2);
    EXPECT_EQ (s.name (1), "Nylon");
    EXPECT_EQ (s.name (factoryCount), "Mine");
    EXPECT_EQ (s.name (-1), "");
    EXPECT_TRUE (s.isFactory (factoryCount - 1));
    EXPECT_FALSE (s.isFactory (factoryCount));
    EXPECT_FALSE (s.isFactory (-1));
    EXPECT_EQ (s.category (1), "strings");
    EXPECT_EQ (s.category (factoryCount + 1), "bells");
    EXPECT_EQ (s.category (-3), "");
    ASSERT_EQ (s.categories().size(), 8u);
    EXPECT_EQ (s.categories()[5].key, "pads");
    EXPECT_EQ (s.categories()[5].label, "Pads");

    // A user preset of an unknown category opens Other.
    bar->getBrowser().collapsed = { "#other", "plucks" };
    // Stray's category, bells, is not among the eight, so it belongs under #other. Opening the
    // browser on it uncollapses only #other and leaves plucks collapsed.
    manager().loadPreset (factoryCount + 1);
    bar->openBrowser();
    EXPECT_EQ (bar->getBrowser().collapsed, (std::set<juce::String> { "plucks" }));

    // A file added behind the bar's back shows after a rescan.
    writePreset ("Later", "");
    // Later sorts before Stray, which pushes Stray from factoryCount + 1 to factoryCount + 2. The
    // current name must still be Stray after the rescan.
    s.rescan();
    EXPECT_EQ (s.count(), factoryCount + 3);
    EXPECT_EQ (manager().getCurrentName(), "Stray") << "the current preset follows its file";
}

// The unreadable file sits at factoryCount, the first user slot. Clicking it must leave Init
// current, from the constructor, so the browser's save stays disabled.
TEST_F (PresetBarSource, AnUnreadableFileNeverBecomesCurrentSoSaveStaysOff)
{
    writeFile ("Broken.orvo", "this is not a preset");
    build();
    auto& browser = bar->getBrowser();
    bar->openBrowser();

    browser.presetClicked (factoryCount, false);
    EXPECT_EQ (manager().getCurrentIndex(), 0);
    EXPECT_EQ (bar->namePlate.shownName, "Init");
    EXPECT_FALSE (browser.saveButton.isEnabled());
}

TEST_F (PresetBarSource, AnUnreadablePresetPickedInTheBrowserSaysWhichFileAndWhyThere)
{
    struct Case
    {
        juce::String fileName, text, reason;
    };
    const std::vector<Case> cases {
        { "Broken.orvo", "this is not a preset", "it is not well-formed XML" },
        { "Foreign.orvo", "<?xml version=\"1.0\"?>\n<Foreign category=\"pads\"/>", "its root is <Foreign>" },
    };
    for (const auto& c : cases)
        writeFile (c.fileName, c.text);
    writePreset ("Good", "pads");
    build();
    auto& browser = bar->getBrowser();
    browser.setBounds (0, 0, 1280, 560); // as the panel places it
    browser.setCard ({ 386, 52, 660, 440 });
    bar->openBrowser();
    ASSERT_TRUE (browser.getProblem().isEmpty());

    // Each unreadable file is tried with a single click and with a double-click. Even the
    // double-click, which would close the browser on success, must leave it open on the reason.
    for (const auto& c : cases)
    {
        const auto index = indexOf (c.fileName.upToLastOccurrenceOf (".", false, false));
        ASSERT_GE (index, factoryCount);
        for (const bool close : { false, true }) // a click, then a double-click
        {
            testing::internal::CaptureStderr();
            browser.presetClicked (index, close);
            const auto diagnostic = juce::String (testing::internal::GetCapturedStderr());

            EXPECT_EQ (browser.getProblem(),
                       "Couldn't load \"" + c.fileName + "\": " + c.reason + ". Nothing was loaded.");
            EXPECT_TRUE (browser.isVisible()) << c.fileName << ": the browser stays open on the reason";
            EXPECT_TRUE (diagnostic.contains (folder().getChildFile (c.fileName).getFullPathName())
                         && diagnostic.contains (c.reason))
                << "the diagnostic line is kept: " << diagnostic;
            EXPECT_EQ (bar->namePlate.shownName, "Init");
        }

        // Drawn where the player looks: a line of the card, above the buttons.
        const auto area = browser.getProblemArea();
        ASSERT_FALSE (area.isEmpty());
        EXPECT_TRUE (browser.getCard().contains (area));
        EXPECT_LE (area.getBottom(), browser.saveButton.getY());
        // The problem line takes its room from the user list, so the list's bottom moves up above
        // it.
        EXPECT_LE (browser.userList->getBottom(), area.getY()) << "the lists make room for it";
        const auto image = uirig::render (browser, ui::palette().background);
        // The test requires more than 60 pixels near the palette's orange inside the problem area,
        // which shows the line is actually drawn and not just laid out.
        EXPECT_GT (uirig::countNear (image, ui::palette().orange, 40, area), 60) << c.fileName;
    }

    // A load that works clears it, and the lists take their room back.
    browser.presetClicked (indexOf ("Good"), false);
    EXPECT_TRUE (browser.getProblem().isEmpty());
    EXPECT_TRUE (browser.getProblemArea().isEmpty());
    EXPECT_EQ (manager().getCurrentName(), "Good");
    // With the problem cleared, the user list runs back down to its usual 12 px above the save
    // button.
    EXPECT_EQ (browser.userList->getBottom() + 12, browser.saveButton.getY());

    // Closing and opening again keep the reason, until a load works.
    browser.presetClicked (indexOf ("Broken"), false);
    const auto reason = browser.getProblem();
    ASSERT_FALSE (reason.isEmpty());
    browser.setVisible (false);
    bar->openBrowser();
    EXPECT_EQ (browser.getProblem(), reason);
    // The bar raises no notice while the open browser already shows the reason.
    EXPECT_TRUE (bar->getNotice().isEmpty()) << "said in the open browser, not again behind it";
    browser.presetClicked (indexOf ("Good"), false);
    EXPECT_TRUE (browser.getProblem().isEmpty());
}

// The list reads Alpha, Bravo, Bravo 2, Charlie, with the middle two unreadable.
TEST_F (PresetBarSource, WithTheBrowserClosedAFailedLoadIsSaidForAFewSecondsAndKeptForTheBrowser)
{
    writePreset ("Alpha", "pads");
    writeFile ("Bravo.orvo", "this is not a preset");
    writeFile ("Bravo 2.orvo", "<?xml version=\"1.0\"?>\n<Foreign/>");
    writePreset ("Charlie", "pads");
    build();
    int noticeChanges = 0;
    bar->onNoticeChange = [&] { ++noticeChanges; };
    auto& browser = bar->getBrowser();
    testing::internal::CaptureStderr();

    // What a step past unreadable presets says, by how many it skipped.
    struct Case
    {
        juce::String from;
        int direction;
        juce::String notice;
    };
    // From Bravo the next press skips only Bravo 2 and lands on Charlie. From Alpha it skips both
    // and names the first skipped, Bravo, adding "1 more". Going back from Charlie names Bravo 2,
    // met first, and adds "1 more".
    const Case cases[] = {
        { "Bravo", 1, "Skipped \"Bravo 2.orvo\": its root is <Foreign>." },
        { "Alpha", 1, "Skipped \"Bravo.orvo\": it is not well-formed XML. 1 more couldn't be read either." },
        { "Charlie", -1, "Skipped \"Bravo 2.orvo\": its root is <Foreign>. 1 more couldn't be read either." },
    };
    for (const auto& c : cases)
    {
        manager().selectByName (c.from); // as a restored state leaves it: nothing loaded
        noticeChanges = 0;
        (c.direction < 0 ? bar->previousButton : bar->nextButton).onClick();
        EXPECT_EQ (bar->getNotice().text(), c.notice) << c.from;
        EXPECT_EQ (noticeChanges, 1);
        EXPECT_TRUE (browser.getProblem().isEmpty()) << "a load worked: nothing for the browser to keep";

        // Said for a few seconds of the bar's poll, then gone.
        for (int tick = 1; tick < ui::PresetBar::noticeTicks; ++tick)
            bar->timerCallback();
        EXPECT_EQ (bar->getNotice().text(), c.notice);
        // The notice is still up after noticeTicks - 1 ticks and goes on the noticeTicks-th. That
        // is its second notice change, after the one that set it.
        bar->timerCallback();
        EXPECT_TRUE (bar->getNotice().isEmpty());
        EXPECT_EQ (noticeChanges, 2);
    }

    // A load that fails outright, the browser closed: said now, and the
    // browser, opened later, still says it until a load works.
    bar->load (indexOf ("Bravo"));
    const juce::String failure ("Couldn't load \"Bravo.orvo\": it is not well-formed XML. Nothing was loaded.");
    EXPECT_EQ (bar->getNotice().text(), failure);
    bar->openBrowser();
    EXPECT_EQ (browser.getProblem(), failure);
    // Selecting by name loads nothing, so the poll must keep the browser's problem.
    manager().selectByName ("Restored"); // a restored state loads nothing
    bar->timerCallback();
    EXPECT_EQ (browser.getProblem(), failure);
    ASSERT_TRUE (manager().loadPreset (indexOf ("Alpha"))); // a host's program change
    // A successful host load seen by the poll clears the problem, just as a load through the bar
    // does.
    bar->timerCallback();
    EXPECT_TRUE (browser.getProblem().isEmpty()) << "a load that worked, wherever it came from";

    bar->load (indexOf ("Bravo"));
    // The failed Bravo load left Alpha current, so stepping back lands on the last factory preset.
    // That load works and clears both the notice and the problem at once.
    bar->previousButton.onClick(); // from Alpha to the last factory preset
    EXPECT_TRUE (browser.getProblem().isEmpty());
    EXPECT_TRUE (bar->getNotice().isEmpty()) << "a load that works ends the notice at once";
    testing::internal::GetCapturedStderr();
}

TEST_F (PresetBarSource, ASaveThatWritesTheFileAComplaintIsAboutEndsTheComplaint)
{
    writePreset ("Pad", "pads");
    build();
    auto& browser = bar->getBrowser();
    browser.setBounds (0, 0, 1280, 560);
    browser.setCard ({ 386, 52, 660, 440 });
    const auto pad = folder().getChildFile ("Pad.orvo");

    // Pad's file goes after Pad was loaded; loading it again fails, in the
    // open browser or, with the browser closed, from the bar. Then a save.
    struct Case
    {
        bool browserOpen;
        juce::String typed; // empty: the browser's Save, in place
        bool ends;          // whether the save wrote Pad.orvo
    };
    // A save ends the complaint only when it writes Pad.orvo itself. The test expects the typed
    // name "..Pad" to write that file as well. A save as Elsewhere leaves the complaint, and it
    // leaves the notice too when the browser is closed.
    const Case cases[] = {
        { true, {}, true },          { true, "Pad", true },         { true, "..Pad", true },
        { false, "Pad", true },      { true, "Elsewhere", false },  { false, "Elsewhere", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.browserOpen ? "open, " : "closed, ") + (c.typed.isEmpty() ? "Save" : c.typed));
        // Removing Elsewhere.orvo means a save under that name finds no file in its way, so no
        // question should appear.
        folder().getChildFile ("Elsewhere.orvo").deleteFile();
        // Pad.orvo is written again because the previous case deleted it, or saved it back.
        writePreset ("Pad", "pads");
        bar->rescan();
        bar->load (indexOf ("Pad"));
        ASSERT_EQ (manager().getCurrentName(), "Pad");
        if (c.browserOpen)
            bar->openBrowser();
        else
            browser.setVisible (false);
        ASSERT_TRUE (pad.deleteFile());

        testing::internal::CaptureStderr();
        if (c.browserOpen)
            browser.presetClicked (indexOf ("Pad"), false);
        else
            bar->load (indexOf ("Pad"));
        testing::internal::GetCapturedStderr();
        const auto complaint = browser.getProblem();
        ASSERT_TRUE (complaint.startsWith ("Couldn't load \"Pad.orvo\"")) << complaint;
        // With the browser open the complaint is shown only there. With it closed the bar's notice
        // carries the same text.
        ASSERT_EQ (bar->getNotice().text(), c.browserOpen ? juce::String() : complaint);

        if (c.typed.isEmpty())
            browser.saveButton.onClick();
        else
            saveThroughDialog (c.typed);
        EXPECT_EQ (topWindow(), nullptr) << "nothing to ask or refuse";
        EXPECT_EQ (pad.existsAsFile(), c.ends);

        EXPECT_EQ (browser.getProblem(), c.ends ? juce::String() : complaint);
        EXPECT_EQ (browser.getProblemArea().isEmpty(), c.ends) << "the lists take their room back";
        EXPECT_EQ (bar->getNotice().text(), c.ends || c.browserOpen ? juce::String() : complaint);
        // Any window a failed expectation left open is cleared before the next case builds on the
        // bar.
        dismissAll();
    }
}

// The fixture's openFolder records each request and reports openerSucceeds. So the first call must
// create the folder before handing it over, and the second, failing call must raise an alert.
TEST_F (PresetBarSource, ShowFolderMakesTheFolderOpensItAndSaysSoWhenItCannot)
{
    build();
    bar->getBrowser().source.showFolder();
    ASSERT_EQ (opened.size(), 1u);
    EXPECT_EQ (opened[0], folder());
    EXPECT_TRUE (folder().isDirectory());
    // Pumping lets any alert queued by the call appear, so finding no window really means nothing
    // was reported.
    pump();
    EXPECT_EQ (topWindow(), nullptr) << "nothing to report";

    openerSucceeds = false;
    bar->getBrowser().showFolderButton.onClick();
    auto* window = topWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Couldn't Show the Preset Folder");
    EXPECT_EQ (messageOf (*window), "The preset folder couldn't be opened:\n" + ui::failurebox::unbroken (folder().getFullPathName()));
    // The alert is answered so its callback runs before the checks that follow and before
    // TearDown.
    answer (0);

   #if ! JUCE_MAC
    EXPECT_EQ (bar->getBrowser().showFolderButton.getTooltip(), "Show the preset folder");
   #endif
}

// The layout goes right to left: save 56, a 6 px gap, two 18 px arrows, a 4 px gap, then the
// plate. The plate gets width - 102, so 290 gives 188.
TEST_F (PresetBarSource, TheBarLaysOutFromTheRightAndNeverNegative)
{
    build();
    EXPECT_EQ (bar->namePlate.getBounds(), juce::Rectangle<int> (0, 0, 188, 26));
    EXPECT_EQ (bar->previousButton.getBounds(), juce::Rectangle<int> (192, 6, 18, 14));
    EXPECT_EQ (bar->nextButton.getBounds(), juce::Rectangle<int> (210, 6, 18, 14));
    EXPECT_EQ (bar->saveButton.getBounds(), juce::Rectangle<int> (234, 2, 56, 22));

    // At 60 px, 60 - 102 would go negative, so the plate and arrows clamp to zero width while save
    // keeps its 56.
    bar->setSize (60, 26);
    EXPECT_EQ (bar->saveButton.getWidth(), 56);
    EXPECT_EQ (bar->namePlate.getWidth(), 0);
    EXPECT_EQ (bar->previousButton.getWidth(), 0);
    // At 103 px the plate has 103 - 102 = 1 px, the first width that leaves it any room.
    bar->setSize (103, 26);
    EXPECT_GT (bar->namePlate.getWidth(), 0);
}

} // namespace preset_bar_test
