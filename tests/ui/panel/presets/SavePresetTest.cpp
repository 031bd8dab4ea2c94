// Saving from the editor: the save dialog answered headless through the
// modal window, the replace question, the refusals, saving in place, and a
// written preset coming back bit for bit.

#include "ui/panel/presets/PresetBarRig.h"

#include <sys/stat.h>

namespace save_preset_test
{

using namespace presetbarrig;
using presetrig::factoryCount;

namespace
{
// Takes each parameter's raw value as its 32-bit pattern, in allParameters order, so two snapshots
// compare exactly and index i of one matches index i of the other.
std::vector<juce::uint32> rawBits (OrvoProcessor& p)
{
    std::vector<juce::uint32> bits;
    for (auto* q : presetrig::allParameters (p))
    {
        const auto v = presetrig::raw (p, q->paramID);
        juce::uint32 b;
        std::memcpy (&b, &v, sizeof (b));
        bits.push_back (b);
    }
    return bits;
}

// A file that can't be read gives an empty block, so a size check on the result also catches a
// missing file.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock block;
    file.loadFileAsData (block);
    return block;
}
} // namespace

using SavePreset = BarFixture;

// Index 1 is a factory preset, so the dialog proposes its name with " copy" appended and keeps its
// category. The saved file becomes the first user preset.
TEST_F (SavePreset, AFactoryPresetProposesItsCopyAndTheSavedFileBecomesCurrent)
{
    build();
    manager().loadPreset (1); // Nylon, a string
    bar->showSaveDialog();
    auto* dialog = dynamic_cast<ui::SaveDialog*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog, bar->getSaveDialog());
    EXPECT_EQ (dialog->getName(), "Save Preset");
    EXPECT_EQ (dialog->getTypedName(), "Nylon copy");
    EXPECT_EQ (dialog->getCategoryKey(), "strings");
    EXPECT_EQ (dialog->getCategoryBox()->getNumItems(), 8);

    // The surrounding spaces are trimmed from the file name, the current name and the state alike.
    dialog->getTextEditor ("name")->setText ("  Warm Pad  ");
    dialog->getCategoryBox()->setSelectedItemIndex (5); // Pads
    answer (ui::SaveDialog::saveResult);

    const auto file = folder().getChildFile ("Warm Pad.orvo");
    ASSERT_TRUE (file.existsAsFile());
    // User presets are listed after the factory ones, so the only user preset sits at index
    // factoryCount.
    EXPECT_EQ (manager().getCurrentIndex(), factoryCount);
    EXPECT_EQ (manager().getCurrentName(), "Warm Pad");
    EXPECT_EQ (manager().getCurrentCategory(), "pads");
    EXPECT_EQ (processor->parameters.state.getProperty ("presetName").toString(), "Warm Pad");
    EXPECT_EQ (bar->namePlate.shownName, "Warm Pad");
    EXPECT_EQ (juce::XmlDocument::parse (file)->getStringAttribute ("category"), "pads");
    // The dialog is hidden rather than deleted, and the same object is handed out again by
    // getSaveDialog.
    EXPECT_FALSE (dialog->isVisible()) << "hidden, kept until the next dialog";
    EXPECT_EQ (bar->getSaveDialog(), dialog);
    EXPECT_EQ (changes, 0) << "a save is no load";
    EXPECT_EQ (topWindow(), nullptr);

    // A user preset proposes its own name and category.
    bar->showSaveDialog();
    auto* again = dynamic_cast<ui::SaveDialog*> (juce::Component::getCurrentlyModalComponent());
    ASSERT_NE (again, nullptr);
    EXPECT_EQ (again->getTypedName(), "Warm Pad");
    EXPECT_EQ (again->getCategoryKey(), "pads");
    answer (ui::SaveDialog::cancelResult);
    EXPECT_EQ (manager().getNumUserPresets(), 1);
}

// Cancel must leave an existing file untouched and load nothing. Replace writes the file and makes
// it current, and the question is asked even when the typed name is the current preset's own.
TEST_F (SavePreset, ReplacingAnyExistingFileIsAskedTheCurrentPresetsOwnIncluded)
{
    const auto other = writePreset ("Other", "pads");
    const auto original = other.loadFileAsString();
    build();

    saveThroughDialog ("Other");
    auto* question = topWindow();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getName(), "Replace Preset?");
    EXPECT_EQ (messageOf (*question), "A preset called \"Other\" already exists. Replace it?");
    answer (0); // Cancel
    EXPECT_EQ (other.loadFileAsString(), original);
    // Nothing was saved, so the current preset is still the Init that build left loaded.
    EXPECT_EQ (manager().getCurrentName(), "Init");

    saveThroughDialog ("Other", 2);
    ASSERT_NE (topWindow(), nullptr);
    answer (1); // Replace
    EXPECT_NE (other.loadFileAsString(), original);
    EXPECT_EQ (manager().getCurrentName(), "Other");
    EXPECT_EQ (manager().getCurrentCategory(), "plucks");

    // Now it is the current preset's own file, the name the dialog proposes:
    // still asked, and Cancel leaves the file as it was.
    presetrig::parameter (*processor, "decay").setValueNotifyingHost (0.9f);
    // The decay change above exists only in memory, so this is still the text that Replace wrote.
    const auto before = other.loadFileAsString();
    saveThroughDialog ("Other");
    question = topWindow();
    ASSERT_NE (question, nullptr) << "the current preset's own file replaced without asking";
    EXPECT_EQ (question->getName(), "Replace Preset?");
    answer (0);
    EXPECT_EQ (other.loadFileAsString(), before);

    saveThroughDialog ("Other");
    ASSERT_NE (topWindow(), nullptr);
    answer (1);
    EXPECT_NE (other.loadFileAsString(), before);
    // The replace rewrote the single user file rather than adding one, so the index stays at
    // factoryCount.
    EXPECT_EQ (manager().getCurrentIndex(), factoryCount);
}

// Typed names that differ from an existing file's name but reduce to the same file name must be
// asked about, and the question must quote the existing file's own name, not the typed one.
TEST_F (SavePreset, TheReplaceQuestionNamesThePresetWhoseFileWouldBeReplaced)
{
    // Each typed name maps to a file another name is listed under.
    const auto pad = writePreset ("Pad", "pads");
    const auto bass = writePreset ("Bass 1", "basses");
    build();
    struct Case
    {
        juce::String typed;
        juce::File replaced;
    };
    // Leading dots, blanks, stray symbols and surrounding spaces fall away, so for example "..Pad"
    // and "# Pad" both reach Pad.orvo.
    const Case cases[] = { { "..Pad", pad },  { ". . Pad?", pad }, { "  Pad  ", pad },   { "# Pad", pad },
                           { "Pad #", pad },  { "#. Pad", pad },   { "Bass #1", bass }, { "Bass 1", bass },
                           { "@Bass 1", bass } };
    for (const auto& c : cases)
    {
        const auto before = c.replaced.loadFileAsString();
        saveThroughDialog (c.typed);
        auto* question = topWindow();
        ASSERT_NE (question, nullptr) << c.typed;
        EXPECT_EQ (question->getName(), "Replace Preset?");
        EXPECT_EQ (messageOf (*question),
                   "A preset called \"" + c.replaced.getFileNameWithoutExtension() + "\" already exists. Replace it?")
            << c.typed;
        answer (0); // Cancel
        // Each case is cancelled, so every iteration starts from the same two files.
        EXPECT_EQ (c.replaced.loadFileAsString(), before) << c.typed;
    }

    // Replace writes the preset the question named, and no other.
    saveThroughDialog ("..Pad", 5);
    ASSERT_NE (topWindow(), nullptr);
    answer (1);
    const auto written = juce::XmlDocument::parse (pad);
    ASSERT_NE (written, nullptr);
    EXPECT_GT (written->getNumChildElements(), 10);
    // Pad and Bass 1 are still the only user presets, so Replace wrote over Pad.orvo and made no
    // new file beside it.
    EXPECT_EQ (manager().getNumUserPresets(), 2);
    EXPECT_EQ (manager().getCurrentName(), "Pad");
    EXPECT_EQ (bar->namePlate.shownName, "Pad");
}

// All three windows have to be centred on the editor, not on the bar. Here the editor's centre is
// at (100 + 640, 150 + 470) = (740, 620).
TEST_F (SavePreset, TheReplaceQuestionAndTheFailureOpenOverTheEditorAsTheDialogDoes)
{
    writePreset ("Other", "pads");
    build();
    // The bar in the header of an editor that stands on the screen.
    juce::Component editor;
    editor.setBounds (100, 150, 1280, 940);
    editor.addAndMakeVisible (*bar);
    // The bar's own centre would be (100 + 386 + 145, 150 + 15 + 13) = (631, 178), close to the
    // editor's top edge, so a window centred on it would miss the check by more than 400 pixels
    // vertically.
    bar->setBounds (386, 15, 290, 26);
    const auto centre = editor.getBounds().getCentre();

    // Each window, by how it comes up: over the editor's middle, never
    // centred on the bar at the editor's top edge (over the title bar).
    const std::vector<std::pair<juce::String, std::function<void()>>> windows {
        { "Save Preset", [this] { bar->showSaveDialog(); } },
        { "Replace Preset?", [this] { saveThroughDialog ("Other"); } },
        { "Couldn't Save Preset",
          [this] {
              // A plain file put where the preset folder belongs makes the next save fail and
              // brings up the failure box.
              ASSERT_TRUE (folder().deleteRecursively());
              ASSERT_TRUE (folder().replaceWithText ("a file where the folder should be"));
              saveThroughDialog ("Fresh");
          } },
    };
    for (const auto& [title, open] : windows)
    {
        open();
        auto* window = topWindow();
        ASSERT_NE (window, nullptr) << title;
        EXPECT_EQ (window->getName(), title);
        const auto shown = window->getScreenBounds().getCentre();
        // A tolerance of one pixel allows for rounding when an odd size is halved.
        EXPECT_LE (std::abs (shown.x - centre.x), 1) << title;
        EXPECT_LE (std::abs (shown.y - centre.y), 1) << title;
        // Each window is closed before the next one opens, so topWindow always finds the window
        // that was just raised.
        dismissAll();
    }
    // The editor is a local and is destroyed at the end of the test, while the fixture still owns
    // the bar, so the bar is taken out first.
    editor.removeChildComponent (bar.get());
}

TEST_F (SavePreset, ABlockedFolderSaysSoAndThePlateKeepsItsName)
{
    // The parent has to exist before a text file can take the folder's path.
    folder().getParentDirectory().createDirectory();
    ASSERT_TRUE (folder().replaceWithText ("a file where the folder should be"));
    build();
    manager().loadPreset (4);

    saveThroughDialog ("Fresh");
    auto* failure = topWindow();
    ASSERT_NE (failure, nullptr);
    EXPECT_EQ (failure->getName(), "Couldn't Save Preset");
    // The message names the blocked path and the reason, with the path kept on one line by
    // unbroken.
    EXPECT_EQ (messageOf (*failure), "The preset couldn't be written to:\n" + ui::failurebox::unbroken (folder().getFullPathName())
                                         + "\nA file stands where the folder should be.");
    answer (0);
    // A failed save changes nothing: index 4 stays current, and the plate and the stored state
    // keep its name.
    EXPECT_EQ (manager().getCurrentIndex(), 4);
    EXPECT_EQ (bar->namePlate.shownName, "Harpsichord");
    EXPECT_EQ (processor->parameters.state.getProperty ("presetName").toString(), "Harpsichord");
}

// A name with no character left for a file name gets a refusal box. A blank name, or Cancel,
// raises nothing and writes nothing.
TEST_F (SavePreset, ANameThatLeavesNoVisibleFileIsRefusedWithItsReason)
{
    build();
    for (const juce::String name : { "???", "#@,", "...", " ?? ", ". ." })
    {
        saveThroughDialog (name);
        auto* refusal = topWindow();
        ASSERT_NE (refusal, nullptr) << name;
        EXPECT_EQ (refusal->getName(), "Couldn't Save Preset");
        EXPECT_TRUE (messageOf (*refusal).contains ("leaves nothing to name a file with")) << messageOf (*refusal);
        answer (0);
    }
    // The refusal comes before the preset folder is created, so not even the folder appears.
    EXPECT_FALSE (folder().exists()) << "no hidden .orvo written";
    EXPECT_EQ (bar->namePlate.shownName, "Init");

    // An empty or all-blank field and Cancel do nothing at all.
    for (const juce::String name : { "", "   ", " \t " })
    {
        saveThroughDialog (name);
        EXPECT_EQ (topWindow(), nullptr) << "a box for \"" << name << "\"";
        // No box appeared here, so this answer has nothing to act on and only keeps the loop alike
        // for every name.
        answer (0);
    }
    bar->showSaveDialog();
    bar->getSaveDialog()->getTextEditor ("name")->setText ("Kept Back");
    answer (ui::SaveDialog::cancelResult);
    EXPECT_EQ (topWindow(), nullptr);
    EXPECT_FALSE (folder().exists());
}

// After a save, the plate shows the name that was stored, not the name that was typed.
TEST_F (SavePreset, ALegalNameDifferentFromTheTypedOneIsTheOneShown)
{
    build();
    saveThroughDialog ("Bass #1");
    EXPECT_TRUE (folder().getChildFile ("Bass 1.orvo").existsAsFile());
    EXPECT_EQ (bar->namePlate.shownName, "Bass 1");

    // No Pad.orvo exists yet at this point, so "..Pad" is saved straight away as Pad, with no
    // question and no refusal.
    saveThroughDialog ("..Pad");
    EXPECT_EQ (topWindow(), nullptr) << "refused: " << (topWindow() != nullptr ? messageOf (*topWindow()) : juce::String());
    EXPECT_TRUE (folder().getChildFile ("Pad.orvo").existsAsFile());
    EXPECT_EQ (bar->namePlate.shownName, "Pad");
}

// The name is 91 characters of three bytes each, 273 bytes in all. The test expects it cut to 83
// characters: 249 bytes plus the five bytes of ".orvo" make 254, and one more character would make
// 257.
TEST_F (SavePreset, ALongNameIsSavedShortenedAndOneAlikeUpToTheCutIsAskedAbout)
{
    juce::String prefix;
    for (int i = 0; i < 90; ++i)
        prefix << juce::String (juce::CharPointer_UTF8 ("\xe5\xbc\xa6")); // three bytes each
    build();

    saveThroughDialog (prefix + "A");
    EXPECT_EQ (topWindow(), nullptr) << "refused: " << (topWindow() != nullptr ? messageOf (*topWindow()) : juce::String());
    answer (0);
    ASSERT_EQ (manager().getNumUserPresets(), 1);
    // The first user preset is at index factoryCount, as the only one there is.
    const auto file = manager().getPresetFile (factoryCount);
    EXPECT_EQ (file.getFileNameWithoutExtension(), prefix.substring (0, 83));
    EXPECT_EQ (bar->namePlate.shownName, prefix.substring (0, 83));
    const auto first = file.loadFileAsString();

    presetrig::parameter (*processor, "decay").setValueNotifyingHost (0.9f);
    // The B name is cut at the same 83 characters as the A name, so it maps to the file just
    // written and has to be asked about.
    saveThroughDialog (prefix + "B");
    auto* question = topWindow();
    ASSERT_NE (question, nullptr) << "the other long name's file replaced without asking";
    EXPECT_EQ (question->getName(), "Replace Preset?");
    answer (0);
    EXPECT_EQ (file.loadFileAsString(), first);
    // Cancel left both the file and the count as they were, so no second shortened file was made.
    EXPECT_EQ (manager().getNumUserPresets(), 1);
}

// A read-only preset file is never overwritten. Saving it in place from the browser, and replacing
// it through the dialog, both end in the same failure box, and the text on disk stays as it was.
TEST_F (SavePreset, AWriteProtectedPresetIsRefusedFromTheBrowserAndFromReplace)
{
    const auto guarded = writePreset ("Guarded", "pads");
    // Mode 0444 gives read permission only, for owner, group and others.
    ASSERT_EQ (::chmod (guarded.getFullPathName().toRawUTF8(), 0444), 0);
    const auto text = guarded.loadFileAsString();
    build();
    const auto expected = "The preset file is write-protected, so it was left as it was:\n"
                          + ui::failurebox::unbroken (guarded.getFullPathName());

    bar->load (indexOf ("Guarded"));
    presetrig::parameter (*processor, "decay").setValueNotifyingHost (0.9f);
    auto& browser = bar->getBrowser();
    browser.refresh();
    ASSERT_TRUE (browser.saveButton.isEnabled());
    // The browser's Save writes the current user preset in place, so no dialog comes first here
    // and the failure box is the top window.
    browser.saveButton.onClick();
    auto* failure = topWindow();
    ASSERT_NE (failure, nullptr) << "overwritten without a word";
    EXPECT_EQ (failure->getName(), "Couldn't Save Preset");
    EXPECT_EQ (messageOf (*failure), expected);
    answer (0);
    EXPECT_EQ (guarded.loadFileAsString(), text);

    saveThroughDialog ("Guarded");
    ASSERT_NE (topWindow(), nullptr);
    EXPECT_EQ (topWindow()->getName(), "Replace Preset?");
    // Saying Replace still gets the write-protection failure, and the plate keeps the name that
    // was loaded.
    answer (1);
    failure = topWindow();
    ASSERT_NE (failure, nullptr) << "replaced without a word";
    EXPECT_EQ (failure->getName(), "Couldn't Save Preset");
    EXPECT_EQ (messageOf (*failure), expected);
    answer (0);
    EXPECT_EQ (guarded.loadFileAsString(), text);
    EXPECT_EQ (bar->namePlate.shownName, "Guarded");
}

// Each pair of files reduces to one file name, so the file has to be found from the current preset
// and not rebuilt from its name.
TEST_F (SavePreset, SavingInPlaceWritesTheCurrentPresetsOwnFile)
{
    // Both names map to "Bass 1.orvo" and " Pad.orvo" to "Pad.orvo": saving
    // by name would overwrite the neighbour and leave the original stale.
    const auto hashed = writePreset ("Bass #1", "basses");
    const auto plain = writePreset ("Bass 1", "leads");
    const auto spaced = writePreset (" Pad", "pads");
    const auto pad = writePreset ("Pad", "");
    build();

    for (const auto& file : { hashed, spaced })
    {
        // The neighbour is the other file whose name reduces to the same file name as this one.
        const auto neighbour = file == hashed ? plain : pad;
        const auto neighbourText = neighbour.loadFileAsString();
        const auto index = indexOf (file.getFileNameWithoutExtension());
        ASSERT_GE (index, factoryCount);
        bar->load (index);
        ASSERT_EQ (manager().getCurrentIndex(), index);
        // Each pass sets a different decay value, so every write really changes its file.
        presetrig::parameter (*processor, "decay").setValueNotifyingHost (file == hashed ? 0.8f : 0.2f);

        auto& browser = bar->getBrowser();
        browser.refresh();
        ASSERT_TRUE (browser.saveButton.isEnabled());
        browser.saveButton.onClick();

        // Writing the current preset's own file raises no replace question.
        EXPECT_EQ (topWindow(), nullptr) << "no question for its own file";
        EXPECT_EQ (neighbour.loadFileAsString(), neighbourText) << neighbour.getFileName();
        const auto written = juce::XmlDocument::parse (file);
        ASSERT_NE (written, nullptr);
        EXPECT_GT (written->getNumChildElements(), 10) << "the sound was written into " << file.getFileName();
        // The category comes from the preset's own file, "basses" and not the neighbour's "leads",
        // and "pads" for the spaced file.
        EXPECT_EQ (written->getStringAttribute ("category"), file == hashed ? "basses" : "pads");
        EXPECT_EQ (manager().getCurrentIndex(), index);
        EXPECT_EQ (manager().getCurrentName(), file.getFileNameWithoutExtension());
    }

    // With a factory preset current, Save asks for a name.
    bar->load (2);
    // With a factory preset current there is no user file to write in place, so Save falls back to
    // the name dialog.
    bar->getBrowser().source.save();
    EXPECT_NE (dynamic_cast<ui::SaveDialog*> (juce::Component::getCurrentlyModalComponent()), nullptr);
}

// The save has to carry every preset-held value exactly and keep the effect order. Saving the
// reloaded preset in place must then write the very same bytes again.
TEST_F (SavePreset, AWrittenPresetComesBackBitForBitAndWritesTheSameBytesAgain)
{
    build();
    manager().loadPreset (indexOf ("Joystick Morph"));
    // The values are moved away from the factory ones first, so the round trip has to carry values
    // the factory file can't supply.
    presetrig::disturb (*processor);
    const auto saved = rawBits (*processor);
    const auto fxOrder = processor->fxChain.orderToString();

    bar->save ("Round Trip", "expressive");
    const auto file = folder().getChildFile ("Round Trip.orvo");
    const auto firstBytes = bytesOf (file);
    ASSERT_GT (firstBytes.getSize(), 0u);
    EXPECT_TRUE (file.loadFileAsString().contains ("JOYSTICK_MOTION"));

    bar->load (0); // Init: everything moves away
    // Loading Init has to change the values, or the comparison after reloading would prove
    // nothing.
    ASSERT_NE (rawBits (*processor), saved);
    bar->load (indexOf ("Round Trip"));

    // The setup switches presets leave alone keep whatever Init left.
    const auto all = presetrig::allParameters (*processor);
    const auto now = rawBits (*processor);
    for (size_t i = 0; i < all.size(); ++i)
    {
        // Only the parameters that presets hold are compared, because the others keep whatever
        // Init left.
        if (presetrig::heldByPresets (all[i]->paramID))
        {
            EXPECT_EQ (now[i], saved[i]) << all[i]->paramID;
        }
    }
    EXPECT_EQ (processor->fxChain.orderToString(), fxOrder);

    bar->saveInPlace();
    // Writing the same state a second time gives byte-identical output, so the file format comes
    // out the same on every save.
    EXPECT_EQ (bytesOf (file), firstBytes);
}

} // namespace save_preset_test
