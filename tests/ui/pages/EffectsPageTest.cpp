/*
 * Tests the effects page against a real parameter tree and effect chain. It checks which controls
 * each effect's rows show under its mode and sync settings, the sizes of swapped controls, column
 * moves and the host callback, orders set from outside, the flanger's relabelled menu entry, the
 * help line, narrow sizes and each theme's drawing. The Page fixture builds the page over an
 * instrument tree and a chain and counts the page's order callbacks. Tests change parameters, then
 * call the page's timerCallback directly in place of a real timer tick. One test wraps the page in
 * a Screen, which redraws only invalidated areas, so stale headers would show.
 */
#include "ui/EditorKit.h"

#include "fx/Chain.h"
#include "ui/foundation/UserSettings.h"
#include "ui/pages/EffectsPage.h"

namespace effects_page_test
{

namespace
{
struct Page
{
    // The callback passed to the page counts the order changes it reports. That count is how the
    // move tests tell a stored order apart from a no-op.
    explicit Page (int width = 1248, int height = 570)
        : page (instrument.tree, chain.getOrder(), [this] { ++orderChanges; })
    {
        page.setBounds (0, 0, width, height);
        page.setVisible (true); // the first update runs here
    }

    /** Sets parameters, then lets the page timer tick once. */
    void set (std::initializer_list<std::pair<const char*, float>> values)
    {
        // Every value is written before the single tick, so the page sees all of them together in
        // one update.
        for (const auto& [id, value] : values)
            instrument.set (id, value);
        page.timerCallback();
    }

    /** Each row's shown controls, by parameter id, left to right. */
    std::vector<juce::String> rows (int effect)
    {
        std::vector<juce::String> result;
        // A row whose controls are all hidden yields an empty string. That is why the expected
        // rows in the first test contain "" where a mode's extra row is closed up.
        for (auto& row : page.column (effect).rows)
        {
            juce::StringArray ids;
            for (auto& item : row)
                if (item.component->isVisible())
                    ids.add (item.component->getComponentID());
            result.push_back (ids.joinIntoString (" "));
        }
        return result;
    }

    juce::Component& control (int effect, const juce::String& id)
    {
        for (auto& row : page.column (effect).rows)
            for (auto& item : row)
                if (item.component->getComponentID() == id)
                    return *item.component;
        // ADD_FAILURE does not stop the test. Returning the page itself gives the caller a valid
        // reference, so later expectations still run and simply fail on the wrong component.
        ADD_FAILURE() << "no control " << id;
        return page;
    }

    std::array<int, 6> order()
    {
        // Only the first six slots are copied into a std::array. This makes orders comparable with
        // EXPECT_EQ against literal arrays.
        const auto slots = chain.getOrder().load();
        return { slots[0], slots[1], slots[2], slots[3], slots[4], slots[5] };
    }

    uirig::ThemeScope scope;
    uirig::InstrumentTree instrument;
    qv::fx::Chain chain;
    int orderChanges = 0;
    // Members are constructed in declaration order, so the instrument tree, the chain and the
    // counter exist before the page's initializer uses them. The page is also destroyed first.
    ui::EffectsPage page;
};
} // namespace

TEST (EffectsPage, RowsShowWhatTheModeAndTimingUseAndCloseUp)
{
    struct Case
    {
        std::vector<std::pair<const char*, float>> values;
        int effect;
        std::vector<juce::String> rows;
    };
    // Each case lists parameters to set, the effect column to read, and that column's rows as
    // space-joined ids. For example, htMode 1 opens the split/key-track row and adds htHarmonic to
    // the stereo row, while htMode 2 keeps the default layout.
    const Case cases[] = {
        { {}, 0, { "htMode htSync", "htRate htDepth", "", "htStereo" } },
        { { { "htSync", 1 } }, 0, { "htMode htSync", "htDivision htDepth", "", "htStereo" } },
        { { { "htMode", 1 } }, 0, { "htMode htSync", "htRate htDepth", "htSplit htKeyTrack", "htHarmonic htStereo" } },
        { { { "htMode", 2 } }, 0, { "htMode htSync", "htRate htDepth", "", "htStereo" } },
        { { { "trSync", 0 } }, 1, { "trShape trSync", "trRate trDepth", "trAttack trHold", "trDecay trRest", "trStereo" } },
        { { { "trShape", 1 }, { "trSync", 1 } }, 1, { "trShape trSync", "trDivision trDepth", "trStep", "trSmooth", "trStereo" } },
        { {}, 2, { "chVoices chMode", "chCents chSpread", "chMix" } },
        { { { "chMode", 1 } }, 2, { "chVoices chMode", "chHz chSpread", "chMix" } },
        { { { "chMode", 2 } }, 2, { "chVoices chMode", "chDivision chSpread", "chMix" } },
        { {}, 3, { "flMode flSync", "flRate flDepth", "flFeedback flKeyTrack", "flMix" } },
        { { { "flMode", 1 }, { "flSync", 1 } }, 3, { "flMode flSync", "flDivision flDepth", "flFeedback", "flMix" } },
        { { { "flMode", 3 } }, 3, { "flMode flSync", "flRate flDepth", "flFeedback", "flMix" } },
        { { { "dlSync", 0 } }, 4, { "dlSync dlTransform", "dlTimeL dlTimeR", "dlFeedback", "dlPrism dlMix", "dlFreeze" } },
        { { { "dlTransform", 1 }, { "dlSync", 0 } }, 4, { "dlSync dlTransform", "dlTimeL dlTimeR", "dlFeedback dlPitch", "dlPrism dlMix", "dlFreeze" } },
        { { { "dlTransform", 2 }, { "dlSync", 1 } }, 4,
          { "dlSync dlTransform", "dlDivL dlDivR", "dlFeedback dlShift", "dlPrism dlMix", "dlFreeze" } },
        { { { "dlTransform", 3 }, { "dlSync", 0 } }, 4, { "dlSync dlTransform", "dlTimeL dlTimeR", "dlFeedback", "dlPrism dlMix", "dlFreeze" } },
        { { { "dlTransform", 4 }, { "dlSync", 0 } }, 4, { "dlSync dlTransform", "dlTimeL dlTimeR", "dlFeedback dlTilt", "dlPrism dlMix", "dlFreeze" } },
        { {}, 5, { "rvSize rvPredelay", "rvDecayLow rvDecayMid rvDecayHigh", "rvDiffusion rvBloom rvMix", "rvShimmer rvShimmerPitch",
                   "rvTune rvFreeze" } },
    };
    for (const auto& c : cases)
    {
        // A fresh page for every case keeps one case's settings from leaking into the next.
        Page p;
        for (const auto& [id, value] : c.values)
            p.instrument.set (id, value);
        p.page.timerCallback();
        // The pointer difference gives the case's index in the array, so a failure names both the
        // effect and which case it was.
        EXPECT_EQ (p.rows (c.effect), c.rows) << ui::EffectsPage::effectName (c.effect) << " case " << (&c - cases);
    }
}

TEST (EffectsPage, SyncSwapsRateForCycleCentredInTheKnobRowWithinATick)
{
    Page p;
    // With the numbers here, W = 1208 / 6 = 201 in integer division and inner = 189. A half-width
    // knob is then 189 / 2 - 4 = 90 px.
    const int W = (1248 - 40) / 6, inner = W - 12;
    const auto rate = p.control (0, "htRate").getBounds();
    EXPECT_EQ (rate.getHeight(), 86);
    EXPECT_EQ (rate.getWidth(), inner / 2 - 4);

    // Sync stays at 1 for the rest of this test, because one page is reused and set() only adds
    // values.
    p.set ({ { "htSync", 1 } });
    EXPECT_FALSE (p.control (0, "htRate").isVisible());
    const auto cycle = p.control (0, "htDivision").getBounds();
    const auto depth = p.control (0, "htDepth").getBounds();
    EXPECT_EQ (cycle.getX(), rate.getX()) << "in the rate's place";
    EXPECT_EQ (cycle.getHeight(), 40);
    // The cycle box is 40 px tall in an 86 px knob row, so it sits (86 - 40) / 2 = 23 px below
    // Depth's top.
    EXPECT_EQ (cycle.getY(), depth.getY() + (86 - 40) / 2) << "centred in the 86 px row";
    EXPECT_EQ (depth.getHeight(), 86);

    // The hidden crossover row takes no room: Stereo follows Depth's row at once.
    EXPECT_EQ (p.control (0, "htStereo").getY(), depth.getBottom() + 6);

    // Tremolo steps: the step editor alone across the column, then Edge alone.
    p.set ({ { "trShape", 1 } });
    const auto steps = p.control (1, "trStep").getBounds();
    // The step editor takes the whole inner width less 4, so 185 px here.
    EXPECT_EQ (steps.getWidth(), inner - 4);
    EXPECT_EQ (p.control (1, "trSmooth").getWidth(), inner - 4);

    // Chorus Sync: Beat every and Spread, each half the width.
    p.set ({ { "chMode", 2 } });
    EXPECT_EQ (p.control (2, "chDivision").getWidth(), inner / 2 - 4);
    EXPECT_EQ (p.control (2, "chSpread").getWidth(), inner / 2 - 4);
}

TEST (EffectsPage, MovesSwapNeighboursAndTellTheHostOnlyWhenAnOrderWasStored)
{
    struct Case
    {
        int effect, delta;
        std::array<int, 6> order;
    };
    // Moving the first effect earlier, the last one later, or an effect index of 7 all leave the
    // identity order unchanged. Each of these cases must produce no callback.
    const Case cases[] = {
        { 0, -1, { 0, 1, 2, 3, 4, 5 } }, { 0, +1, { 1, 0, 2, 3, 4, 5 } }, { 1, -1, { 1, 0, 2, 3, 4, 5 } },
        { 1, +1, { 0, 2, 1, 3, 4, 5 } }, { 2, -1, { 0, 2, 1, 3, 4, 5 } }, { 2, +1, { 0, 1, 3, 2, 4, 5 } },
        { 3, -1, { 0, 1, 3, 2, 4, 5 } }, { 3, +1, { 0, 1, 2, 4, 3, 5 } }, { 4, -1, { 0, 1, 2, 4, 3, 5 } },
        { 4, +1, { 0, 1, 2, 3, 5, 4 } }, { 5, -1, { 0, 1, 2, 3, 5, 4 } }, { 5, +1, { 0, 1, 2, 3, 4, 5 } },
        { 7, +1, { 0, 1, 2, 3, 4, 5 } },
    };
    for (const auto& c : cases)
    {
        Page p;
        // For index 7 the column of effect 0 is measured instead, so columnArea is only ever asked
        // for a valid column.
        const auto before = p.page.columnArea (c.effect >= 0 && c.effect < 6 ? c.effect : 0);
        p.page.move (c.effect, c.delta);
        const bool moved = c.order != std::array<int, 6> { 0, 1, 2, 3, 4, 5 };
        EXPECT_EQ (p.order(), c.order) << c.effect << " " << c.delta;
        EXPECT_EQ (p.orderChanges, moved ? 1 : 0) << c.effect << " " << c.delta;
        if (moved)
        {
            // The column pitch is W + 8 = 209 px. For example, effect 0 moved +1 goes from x 0 to
            // x 209. Six 201 px columns plus five 8 px gaps fill all but 2 of the 1248 px.
            EXPECT_EQ (p.page.columnArea (c.effect).getX(), before.getX() + c.delta * ((1248 - 40) / 6 + 8))
                << "the column moved at once";
        }
    }

    // The buttons do the same; a full walk to the right end stores five times.
    Page p;
    // Column 0 belongs to effect 0 wherever it sits. Seven clicks move it right five times to the
    // last slot, and the last two clicks change nothing and store nothing, so the count is 5.
    for (int i = 0; i < 7; ++i)
        p.page.column (0).later.onClick();
    EXPECT_EQ (p.order(), (std::array<int, 6> { 1, 2, 3, 4, 5, 0 }));
    EXPECT_EQ (p.orderChanges, 5);
    // Index 0 is "ht", so the walked order puts ht last and shifts the others left.
    EXPECT_EQ (p.chain.orderToString(), "tr,ch,fl,dl,rv,ht");
    p.page.column (0).earlier.onClick();
    EXPECT_EQ (p.order(), (std::array<int, 6> { 1, 2, 3, 4, 0, 5 }));
    EXPECT_EQ (p.orderChanges, 6);
}

TEST (EffectsPage, AnOrderSetElsewhereIsLaidOutOnTheNextTick)
{
    Page p;
    // The order is written straight into the chain, not through the page. rv (index 5) becomes
    // first.
    ASSERT_TRUE (p.chain.orderFromString ("rv,dl,fl,ch,tr,ht"));
    // Before a tick the page still lays rv out in its old slot, 5 × 209 = 1045 px.
    EXPECT_EQ (p.page.columnArea (5).getX(), 5 * ((1248 - 40) / 6 + 8)) << "not before the tick";
    p.page.timerCallback();
    EXPECT_EQ (p.page.columnArea (5).getX(), 0);
    // The power button follows the earlier button with a 6 px gap, once the column has been laid
    // out in its new place.
    EXPECT_EQ (p.page.column (5).power.getX(), p.page.column (5).earlier.getRight() + 6);
    EXPECT_EQ (p.orderChanges, 0) << "nothing for the host: it was not the page's move";
}

// A preset or a restore sets the order while the page shows: the next tick
// must redraw the headers over the moved controls, not only move the controls.
TEST (EffectsPage, AnOrderSetElsewhereIsRepaintedWithItsHeadersOnTheNextTick)
{
    Page p;
    // From here on, screen.show() redraws only what the page invalidated. The full render below
    // therefore differs from it wherever a header was left unrepainted.
    uirig::Screen screen (p.page);
    ASSERT_TRUE (p.chain.orderFromString ("tr,ht,ch,fl,dl,rv"));
    p.page.timerCallback();
    const auto shown = screen.show();
    const auto whole = uirig::render (p.page);
    EXPECT_EQ (uirig::differingPixels (shown, whole), 0) << "the screen keeps stale headers";
    // The first column's header names the effect whose buttons sit under it.
    EXPECT_EQ (p.page.columnArea (1).getX(), 0);
    // The top 30 px of the first column must carry tremolo's accent and none of the hot-tip
    // accent. Otherwise the old header would still show over tremolo's controls.
    EXPECT_GT (uirig::countNear (shown, ui::EffectsPage::accentOf (1), 40, { 0, 0, p.page.columnArea (1).getWidth(), 30 }), 20);
    EXPECT_EQ (uirig::countNear (shown, ui::EffectsPage::accentOf (0), 40, { 0, 0, p.page.columnArea (1).getWidth(), 30 }), 0);
}

TEST (EffectsPage, UnderLiveTheThroughZeroItemIsRelabelledAndCannotBeChosen)
{
    Page p;
    auto* box = p.page.flangerModeBox();
    ASSERT_NE (box, nullptr);
    // Both values are set before one tick, so the page sees through-zero selected while LIVE is
    // on.
    p.set ({ { "flMode", 1 }, { "live", 1 } });
    EXPECT_EQ (box->getText(), "Thru-zero, not LIVE");
    const auto entries = uirig::readMenu (*box->getRootMenu());
    const auto* item = uirig::findEntry (entries, "Thru-zero, not LIVE");
    ASSERT_NE (item, nullptr);
    EXPECT_FALSE (item->enabled);
    EXPECT_TRUE (uirig::findEntry (entries, "Barberpole Up")->enabled);
    // Only the label and the menu entry change. The stored mode parameter keeps its value of 1.
    EXPECT_FLOAT_EQ (p.instrument.get ("flMode"), 1.0f) << "the choice is kept";

    p.set ({ { "live", 0 } });
    EXPECT_EQ (box->getText(), "Through-zero");
    EXPECT_TRUE (uirig::findEntry (uirig::readMenu (*box->getRootMenu()), "Through-zero")->enabled);

    // With another mode selected the box keeps its text.
    p.set ({ { "flMode", 0 }, { "live", 1 } });
    EXPECT_EQ (box->getText(), "Classic");
}

TEST (EffectsPage, TheHelpLineHidesInVintageWithHelpOffButKeepsItsRoom)
{
    // helpIsShown is a global. It is saved here and restored after the loop so that later tests
    // see it unchanged.
    const bool saved = ui::helpIsShown;
    ui::helpIsShown = false;
    for (auto theme : { ui::ThemeName::Night, ui::ThemeName::Vintage })
    {
        Page p;
        // The theme is switched after the page exists. Only the following tick makes the page
        // apply it.
        ui::setTheme (theme);
        p.page.timerCallback();
        EXPECT_EQ (p.page.helpLabel().isVisible(), theme != ui::ThemeName::Vintage);
        EXPECT_EQ (p.page.columnArea (0).getHeight(), 570 - 22);
        // The help line keeps its 22 px strip at y 548 whether shown or hidden, and the columns
        // never grow into it.
        EXPECT_EQ (p.page.helpLabel().getBounds(), juce::Rectangle<int> (0, 548, 1248, 22));
    }
    ui::helpIsShown = saved;
}

TEST (EffectsPage, ANarrowPageGivesTinyButtonsAndNoNegativeSizes)
{
    Page p (280, 570);
    // At 280 px wide, (280 - 40) / 6 gives 40 px columns, and the second column starts at 40 + 8 =
    // 48.
    EXPECT_EQ (p.page.columnArea (0).getWidth(), 40);
    EXPECT_EQ (p.page.columnArea (1).getX(), 48);
    auto& c = p.page.column (0);
    EXPECT_EQ (c.earlier.getWidth(), 26);
    EXPECT_EQ (c.later.getWidth(), 2);
    EXPECT_EQ (c.power.getWidth(), 0);

    // By the same arithmetic, (10 - 40) / 6 would be -5. This page checks that every control still
    // ends up with a width of zero or more.
    Page tiny (10, 10);
    for (int e = 0; e < 6; ++e)
        for (auto& row : tiny.page.column (e).rows)
            for (auto& item : row)
                EXPECT_GE (item.component->getWidth(), 0);
}

TEST (EffectsPage, EachThemeDrawsSixAccentedPlatesAndRealArrows)
{
    for (auto [theme, name] : { std::pair { ui::ThemeName::Night, "night" }, std::pair { ui::ThemeName::Panel, "panel" },
                                std::pair { ui::ThemeName::Vintage, "vintage" } })
    {
        uirig::ThemeScope scope (theme);
        uirig::InstrumentTree instrument;
        qv::fx::Chain chain;
        // Step shape, through-zero and LIVE together bring the step editor and the relabelled
        // flanger entry into the pictures.
        instrument.set ("trShape", 1);
        instrument.set ("flMode", 1);
        instrument.set ("live", 1);
        // An empty callback is enough here, because this test moves no columns.
        ui::EffectsPage page (instrument.tree, chain.getOrder(), {});
        page.setLookAndFeel (&scope.look);
        page.setBounds (0, 0, 1248, 570);
        page.setVisible (true);
        const auto image = uirig::render (page, ui::palette().background);
        EXPECT_TRUE (uirig::savePng (image, juce::String ("pages-effects-") + name + ".png"));
        EXPECT_TRUE (uirig::savePng (uirig::renderAt2x (page, ui::palette().background),
                                     juce::String ("pages-effects-") + name + "@2x.png"));

        for (int e = 0; e < 6; ++e)
        {
            SCOPED_TRACE (ui::EffectsPage::effectName (e).toStdString() + " " + name);
            const auto area = page.columnArea (e);
            EXPECT_GT (uirig::countNear (image, ui::EffectsPage::accentOf (e), 40, { area.getX(), 0, area.getWidth(), 30 }), 20)
                << "the header plate carries the accent";
            // A real triangle inks the middle of the button, where a missing glyph's box is hollow.
            for (auto* button : { &page.column (e).earlier, &page.column (e).later })
            {
                const auto text = button->getButtonText();
                // Each button is rendered with and without its text, and the text is put back
                // afterwards. A real arrow must change more than 20 pixels overall and more than 4
                // in the 3×3 square at its centre.
                const auto withArrow = uirig::render (*button);
                button->setButtonText ({});
                const auto without = uirig::render (*button);
                button->setButtonText (text);
                const auto centre = button->getLocalBounds().getCentre();
                EXPECT_GT (uirig::differingPixels (withArrow, without), 20);
                EXPECT_GT (uirig::differingPixels (withArrow, without, juce::Rectangle<int> (3, 3).withCentre (centre)), 4);
            }
        }
        // The look-and-feel is detached before the scope that owns it is destroyed at the end of
        // the iteration.
        page.setLookAndFeel (nullptr);
    }
}

} // namespace effects_page_test
