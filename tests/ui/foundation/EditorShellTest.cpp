#include "ui/EditorKit.h"

#include "plugin/OrvoProcessor.h"
#include "state/UserFolders.h"
#include "ui/foundation/EditorShell.h"
#include "ui/foundation/EndCheeks.h"
#include "ui/foundation/FallbackTypeface.h"
#include "ui/foundation/UserSettings.h"
#include "ui/panel/OrvoEditor.h"
#include "ui/panel/OrvoPanel.h"

namespace editor_shell_test
{

namespace
{
// What the editor leaves above itself for a host's title bar and menus.
constexpr int hostFrame = 60;

class TestPanel : public ui::InstrumentPanel
{
public:
    explicit TestPanel (int height) { setSize (1280, height); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::darkgrey); }
};

struct Shell
{
    Shell (int panelHeight, float storedScale)
    {
        scale.store (storedScale);
        shell = std::make_unique<ui::EditorShell> (processor, "Orvo PL-7 shell test", scale, [panelHeight] {
            return std::make_unique<TestPanel> (panelHeight);
        });
        shell->createPanel();
        shell->setResizable (true, true);
        shell->updateSizeLimits();
    }
    ~Shell()
    {
        processor.editorBeingDeleted (shell.get());
        shell.reset();
    }

    testsupport::BareProcessor processor;
    std::atomic<float> scale { 1.0f };
    std::unique_ptr<ui::EditorShell> shell;
};

juce::File orvoSettings()
{
    return qv::userfolders::settingsFolder ("Quorvane", OrvoEditor::appName).getChildFile (juce::String (OrvoEditor::appName) + ".settings");
}

/** The desktop as one display of `area` (its user area too) while it
    lives: what the editor sees of the screen it opens on. */
class OneDisplay
{
public:
    explicit OneDisplay (juce::Rectangle<int> area) : saved (displays().displays)
    {
        juce::Displays::Display display {};
        display.isMain = true;
        display.totalArea = display.userArea = area;
        display.scale = 1.0;
        display.dpi = 96.0;
        displays().displays = { display };
    }
    ~OneDisplay() { displays().displays = saved; }

private:
    static juce::Displays& displays() { return const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays()); }
    juce::Array<juce::Displays::Display> saved;
};

struct OpenEditor
{
    OpenEditor() : editor (dynamic_cast<OrvoEditor*> (processor.createEditor())) {}
    ~OpenEditor()
    {
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
    OrvoProcessor processor;
    std::unique_ptr<OrvoEditor> editor;
};

} // namespace

TEST (EditorShell, StoredScaleGivesTheClampedWindowSize)
{
    uirig::ThemeScope scope;
    const OneDisplay roomForTheLargest ({ 0, 0, 3840, 2160 });
    struct Case
    {
        float stored;
        float shown;
    };
    const Case cases[] = { { 0.5f, 0.7f }, { 1.0f, 1.0f }, { 1.2f, 1.2f }, { 3.0f, 1.5f },
                           { std::numeric_limits<float>::quiet_NaN(), 1.0f },
                           { std::numeric_limits<float>::infinity(), 1.0f }, { -2.0f, 1.0f }, { 1.0e30f, 1.0f } };
    for (int height : { 1020, 940 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (height) + " at stored scale " + juce::String (c.stored));
            Shell s (height, c.stored);
            EXPECT_EQ (s.shell->getWidth(), juce::roundToInt (c.shown * 1368.0f));
            EXPECT_EQ (s.shell->getHeight(), juce::roundToInt (c.shown * (float) height));
            EXPECT_NEAR (s.scale.load(), c.shown, 0.001f) << "the scale actually shown is stored back";

            auto* limits = s.shell->getConstrainer();
            ASSERT_NE (limits, nullptr);
            EXPECT_EQ (limits->getMinimumWidth(), 958);
            EXPECT_EQ (limits->getMaximumWidth(), 2052);
            EXPECT_EQ (limits->getMinimumHeight(), juce::roundToInt (0.7f * (float) height));
            EXPECT_EQ (limits->getMaximumHeight(), juce::roundToInt (1.5f * (float) height));
            EXPECT_DOUBLE_EQ (limits->getFixedAspectRatio(), 1368.0 / height);
        }
    }
    Shell big (1020, 3.0f);
    EXPECT_EQ (big.shell->getWidth(), 2052);
    EXPECT_EQ (big.shell->getHeight(), 1530);
    EXPECT_FLOAT_EQ (big.scale.load(), 1.5f);
}

TEST (EditorShell, OpensWithinItsDisplayAtTheLargestScaleThatFitsAndKeepsASmallerOne)
{
    uirig::ThemeScope scope;
    struct Case
    {
        juce::Rectangle<int> display;
        float stored;
        float kept; // 0: shrunk to fit
    };
    const Case cases[] = {
        { { 0, 0, 1600, 1000 }, 1.0f, 1.0f }, // room enough for the design size and a host's frame
        { { 0, 0, 1920, 1200 }, 1.2f, 1.2f },
        { { 0, 0, 1600, 900 }, 1.0f, 0.0f },
        { { 0, 0, 1366, 768 }, 1.0f, 0.0f }, // 708 px tall: the host's frame above on the screen
        { { 0, 0, 1920, 1080 }, 1.5f, 0.0f }, // a scale saved on a larger screen
        { { 0, 0, 1920, 1080 }, 0.8f, 0.8f }, // a scale the player chose
        { { 1920, 0, 1280, 800 }, 1.0f, 0.0f }, // a display right of another
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.display.toString() + " at stored scale " + juce::String (c.stored));
        const OneDisplay screen (c.display);
        Shell s (940, c.stored);
        const int w = s.shell->getWidth(), h = s.shell->getHeight();
        EXPECT_NEAR ((double) w / h, 1368.0 / 940.0, 0.002) << w << " x " << h;
        EXPECT_LE (w, c.display.getWidth());
        // A host's title bar and row of menus above the editor stay on the screen too.
        EXPECT_LE (h + hostFrame, c.display.getHeight());
        if (c.kept > 0.0f)
        {
            EXPECT_EQ (w, juce::roundToInt (c.kept * 1368.0f));
        }
        else
        {
            EXPECT_TRUE (w == c.display.getWidth() || h + hostFrame == c.display.getHeight())
                << w << " x " << h << ": not the largest that fits";
        }
        EXPECT_FLOAT_EQ (s.scale.load(), c.stored) << "a fit shows less and keeps the choice";
    }

    // A screen too small for the smallest scale: the smallest.
    const OneDisplay tiny ({ 0, 0, 800, 600 });
    Shell s (940, 1.0f);
    EXPECT_EQ (s.shell->getWidth(), 958);
    EXPECT_EQ (s.shell->getHeight(), 658);
}

// Started once on a laptop's screen and left untouched, the editor came
// back on the large screen at the laptop's size: every layout stored the
// scale it showed as if the player had chosen it.
TEST (EditorShell, AFitToASmallScreenShowsLessAndKeepsTheChoiceForTheNextStart)
{
    uirig::ThemeScope scope;
    struct Start
    {
        juce::Rectangle<int> screen;
        int width;
    };
    const Start starts[] = { { { 0, 0, 2560, 1440 }, 1778 }, { { 0, 0, 1366, 768 }, 958 }, { { 0, 0, 2560, 1440 }, 1778 } };
    float stored = 1.3f;
    for (const auto& start : starts)
    {
        SCOPED_TRACE (start.screen.toString());
        const OneDisplay screen (start.screen);
        Shell s (1020, stored);
        EXPECT_EQ (s.shell->getWidth(), start.width);
        s.shell->updateSizeLimits(); // as a theme change does
        EXPECT_EQ (s.shell->getWidth(), start.width);
        EXPECT_FLOAT_EQ (s.scale.load(), 1.3f) << "the choice is kept";
        stored = s.scale.load();
    }
}

// A drag of the corner made the window as large as the limits allowed,
// taller than its screen (1884 x 1463 on 2560 x 1440).
TEST (EditorShell, ACornerDragIsThePlayersChoiceAndStopsAtTheEdgeOfTheFreeArea)
{
    uirig::ThemeScope scope;
    const OneDisplay screen ({ 0, 0, 1600, 1000 });
    struct Case
    {
        juce::Point<int> at; // the editor's top left on the screen
        juce::Point<float> by;
        int width, height;
    };
    const Case cases[] = {
        { { 0, 0 }, { 800.0f, 800.0f }, 1455, 1000 },  // to the screen's bottom
        { { 200, 100 }, { 800.0f, 800.0f }, 1310, 900 }, // from lower down: less room
        { { 0, 0 }, { 800.0f, 0.0f }, 1455, 1000 },    // across only: the aspect takes the height down
        { { 700, 0 }, { 800.0f, 800.0f }, 1094, 752 },   // no room to grow: it stays
        { { 0, 0 }, { -136.0f, -94.0f }, 958, 658 },   // smaller: down to the limit
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.at.toString() + " dragged by " + c.by.toString());
        Shell s (940, 0.8f);
        ASSERT_EQ (s.shell->getHeight(), 752);
        s.shell->setTopLeftPosition (c.at);
        uirig::Mouse mouse (*s.shell);
        const juce::Point<float> corner ((float) s.shell->getWidth() - 4.0f, (float) s.shell->getHeight() - 4.0f);
        mouse.down (corner);
        ASSERT_NE (dynamic_cast<juce::ResizableCornerComponent*> (mouse.pressed()), nullptr) << "the corner is under the pointer";
        mouse.drag (corner + c.by * 0.5f);
        mouse.drag (corner + c.by);
        mouse.up (corner + c.by);
        EXPECT_EQ (s.shell->getWidth(), c.width);
        EXPECT_EQ (s.shell->getHeight(), c.height);
        EXPECT_NEAR (s.scale.load(), (float) s.shell->getWidth() / 1368.0f, 0.001f) << "the size the player left is stored";
    }
}

TEST (EditorShell, AWindowsTitleBarAndBordersAreFittedWithTheEditorAndKeptForLaterFits)
{
    uirig::ThemeScope scope;
    const OneDisplay screen ({ 0, 0, 1600, 1000 });
    Shell s (1020, 1.0f);
    // A standalone window: 4 px borders, a 26 px title bar and a 30 px notice above the editor.
    const juce::BorderSize<int> around { 60, 4, 4, 4 };
    const juce::Rectangle<int> room (0, 0, 1600, 1000);
    s.shell->fitWithin (room, around);
    const int w = s.shell->getWidth(), h = s.shell->getHeight();
    EXPECT_EQ (h + around.getTopAndBottom(), 1000) << "the largest that fits, window and all";
    EXPECT_LE (w + around.getLeftAndRight(), 1600);

    // A theme change applies the limits again: the window still fits.
    s.shell->updateSizeLimits();
    EXPECT_EQ (s.shell->getWidth(), w);
    EXPECT_EQ (s.shell->getHeight(), h);

    // A smaller size chosen by resizing stays, through the next fit.
    s.shell->setSize (1094, 816);
    s.shell->updateSizeLimits();
    s.shell->fitWithin (room, around);
    EXPECT_EQ (s.shell->getWidth(), 1094);
    EXPECT_EQ (s.shell->getHeight(), 816);
}

TEST (EditorShell, CheeksGrowWithTheWindowAndThePanelTakesTheRest)
{
    uirig::ThemeScope scope;
    EXPECT_EQ (ui::EditorShell::cheekWidthFor (1368, 1280), 44);
    EXPECT_EQ (ui::EditorShell::cheekWidthFor (958, 1280), 31);
    EXPECT_EQ (ui::EditorShell::cheekWidthFor (2052, 1280), 66);

    Shell s (940, 1.0f);
    s.shell->setSize (2052, 1410);
    const auto* panel = s.shell->getPanel();
    const auto panelArea = panel->getBoundsInParent(); // with the transform
    EXPECT_EQ (panelArea.getX(), 66);
    EXPECT_EQ (panelArea.getRight(), 2052 - 66);
    EXPECT_FLOAT_EQ (s.scale.load(), 1.5f);
}

TEST (EditorShell, ZeroWideCheeksAndAMissingTextureStillPaint)
{
    uirig::ThemeScope scope;
    auto paint = [] (int w, int h, int c) {
        return uirig::renderWith (juce::jmax (w, 1), juce::jmax (h, 1), [&] (juce::Graphics& g) { ui::EndCheeks::paint (g, w, h, c); });
    };
    ui::EndCheeks::setWood (nullptr, 0);
    paint (0, 0, 0);
    paint (10, 10, 0);
    const auto flat = paint (400, 300, 44);
    EXPECT_EQ (flat.getPixelAt (22, 150), ui::palette().cabinet) << "flat cabinet colour in the middle of the cheek";

    const char junk[] = "not an image";
    ui::EndCheeks::setWood (junk, sizeof (junk));
    EXPECT_EQ (paint (400, 300, 44).getPixelAt (22, 150), ui::palette().cabinet);
    ui::EndCheeks::setWood (nullptr, 0);
}

TEST (EditorShell, TheRealEditorOpensBetweenWalnutCheeksInTheSavedTheme)
{
    orvoSettings().deleteFile();
    {
        // An editor opened and closed before, then the cheeks handed other
        // bytes: the next editor still brings its own walnut.
        OpenEditor earlier;
    }
    ui::EndCheeks::setWood (nullptr, 0);

    OpenEditor open;
    ASSERT_NE (open.editor, nullptr);
    EXPECT_EQ (ui::themeInUse, ui::ThemeName::Vintage) << "no settings file: Vintage";
    EXPECT_FALSE (ui::helpIsShown);
    EXPECT_EQ (open.editor->getWidth(), 1368);
    EXPECT_EQ (open.editor->getHeight(), 940);
    ASSERT_NE (dynamic_cast<OrvoPanel*> (open.editor->getPanel()), nullptr);

    const auto image = uirig::render (*open.editor);
    // The wood, away from the screws and shading: brown, red above green above blue.
    int brown = 0;
    for (int y = 100; y < 800; y += 7)
    {
        const auto c = image.getPixelAt (20, y);
        brown += (c.getRed() > c.getGreen() && c.getGreen() > c.getBlue()) ? 1 : 0;
    }
    EXPECT_GT (brown, 95) << "of 100 samples";
    const auto right = image.getPixelAt (1368 - 20, 500);
    EXPECT_GT (right.getRed(), right.getBlue());
    // The top-left screw's brass is lighter than the wood around it.
    const auto screw = image.getPixelAt (19, 19), wood = image.getPixelAt (22, 60);
    EXPECT_GT (screw.getBrightness(), wood.getBrightness() + 0.1f) << screw.toDisplayString (false) << " vs " << wood.toDisplayString (false);

    ui::setTheme (ui::ThemeName::Night);
}

TEST (EditorShell, ThemeCycleRebuildsThePanelAndSavesEachTheme)
{
    orvoSettings().deleteFile();
    OpenEditor open;
    ASSERT_EQ (ui::themeInUse, ui::ThemeName::Vintage);

    const std::pair<ui::ThemeName, const char*> expected[] = {
        { ui::ThemeName::Night, "night" }, { ui::ThemeName::Panel, "panel" }, { ui::ThemeName::Vintage, "vintage" }
    };
    for (const auto& [theme, text] : expected)
    {
        auto* before = open.editor->getPanel();
        ASSERT_TRUE (before->cycleTheme);
        before->cycleTheme();
        EXPECT_EQ (open.editor->getPanel(), before) << "nothing happens inside the click";
        uirig::pump();
        EXPECT_EQ (ui::themeInUse, theme);
        EXPECT_NE (open.editor->getPanel(), nullptr);
        EXPECT_EQ (ui::openSettings (OrvoEditor::appName)->getValue ("theme"), text);
        EXPECT_EQ (open.editor->getSharedLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId),
                   ui::palette().background);
        EXPECT_EQ (open.editor->getWidth(), 1368) << "the size limits are applied again";
    }

    // A cycle posted by an editor that is gone does nothing.
    auto cycle = open.editor->getPanel()->cycleTheme;
    open.processor.editorBeingDeleted (open.editor.get());
    open.editor.reset();
    cycle();
    uirig::pump();
    EXPECT_EQ (ui::themeInUse, ui::ThemeName::Vintage);
    ui::setTheme (ui::ThemeName::Night);
}

TEST (EditorShell, EditorsShareOneLookAndTheLastOneResetsTheDefault)
{
    orvoSettings().deleteFile();
    ASSERT_TRUE (ui::writeSetting (OrvoEditor::appName, "help", "on"));
    {
        OpenEditor first;
        EXPECT_TRUE (ui::helpIsShown);
        auto* shared = &juce::Desktop::getInstance().getDefaultLookAndFeel();
        EXPECT_EQ (shared, &first.editor->getSharedLookAndFeel());
        {
            OpenEditor second;
            EXPECT_EQ (&second.editor->getSharedLookAndFeel(), &first.editor->getSharedLookAndFeel());
        }
        EXPECT_EQ (&juce::Desktop::getInstance().getDefaultLookAndFeel(), shared) << "closing one keeps the other styled";
    }
    EXPECT_EQ (dynamic_cast<ui::PanelLookAndFeel*> (&juce::Desktop::getInstance().getDefaultLookAndFeel()), nullptr);
    orvoSettings().deleteFile();
    ui::setTheme (ui::ThemeName::Night);
    ui::helpIsShown = false;
}

// The framework keeps the typeface it found for a font name, and plain text
// takes the first one it found, whichever look was the default when it
// asked: a dialog's text drawn before the shared look arrived kept the
// system's face once it had (a CJK name drew as boxes), whatever ran first.
TEST (EditorShell, PlainTextTakesTheSharedLooksFontsWhileItIsTheDefaultAndOnlyThen)
{
    const auto isOurs = [] (const juce::Font& font) {
        return dynamic_cast<ui::fonts::FallbackTypeface*> (font.getTypefacePtr().get()) != nullptr;
    };
    // Asked of the framework's own look, as a window outside the editor does.
    EXPECT_FALSE (isOurs (juce::Font()));
    EXPECT_FALSE (isOurs (juce::Font (15.0f)));
    {
        juce::SharedResourcePointer<ui::DefaultLookAndFeel> editorsLook;
        EXPECT_EQ (juce::Font().getTypefacePtr(), ui::fonts::legendTypeface (false));
        EXPECT_EQ (juce::Font (15.0f).getTypefacePtr(), ui::fonts::legendTypeface (false));
        EXPECT_EQ (juce::Font (15.0f, juce::Font::bold).getTypefacePtr(), ui::fonts::legendTypeface (true));
    }
    EXPECT_FALSE (isOurs (juce::Font())) << "after the last editor closed";
    EXPECT_FALSE (isOurs (juce::Font (15.0f))) << "after the last editor closed";
}

} // namespace editor_shell_test
