/*
 * Lays out and refreshes the effects page, with one column per effect placed left to right in the
 * order the shared ChainOrder holds. The constructor builds every column, adds its controls and
 * wires the earlier and later buttons to move, which swaps an effect with its neighbour and stores
 * the new order. update toggles each control's visibility from its shownWhen rule, relabels the
 * flanger's through-zero item according to LIVE, and lays the page out again when visibility or
 * the stored order has changed. resized stacks each column's visible rows under its header and
 * buttons and records columnBounds, which paint uses for the backgrounds and header plates.
 */
#include "ui/pages/EffectsPage.h"

#include "fx/ChainOrder.h"
#include "ui/foundation/Drawing.h"
#include "ui/foundation/Fonts.h"
#include "ui/foundation/Palette.h"

#include <algorithm>

namespace ui
{
EffectsPage::EffectsPage (juce::AudioProcessorValueTreeState& t, qv::fx::ChainOrder& o, std::function<void()> orderChanged)
    : tree (t), effectOrder (o), onOrderChanged (std::move (orderChanged))
{
    for (int e = 0; e < effectCount; ++e)
    {
        columns.push_back (std::make_unique<Column> (tree, e));
        build (*columns.back());
    }

    for (int e = 0; e < effectCount; ++e)
    {
        auto& column = *columns[(size_t) e];
        addAndMakeVisible (column.power);
        addAndMakeVisible (column.earlier);
        addAndMakeVisible (column.later);
        // The lambdas capture the effect index, not its position, so each button moves its own
        // effect wherever that effect currently sits.
        column.earlier.onClick = [this, e] { move (e, -1); };
        column.later.onClick = [this, e] { move (e, +1); };
        for (auto& row : column.rows)
            for (auto& item : row)
                addAndMakeVisible (item.component);
    }

    helpLine.setText (juce::String (juce::CharPointer_UTF8 (
                          "Signal flows left to right; \xe2\x97\x80 \xe2\x96\xb6 move an effect. Matrix: FX & Perform page "
                          "(global sources: Ext In, followers, joystick, mod wheel, macros).")),
                      juce::dontSendNotification);
    helpLine.setFont (fonts::legend (13.0f, false));
    helpLine.setColour (juce::Label::textColourId, palette().textDim);
    addAndMakeVisible (helpLine);
}

EffectsPage::~EffectsPage() = default;

void EffectsPage::stopDisplayClocks()
{
    for (auto& c : columns)
        if (c->stepEditor != nullptr)
            c->stepEditor->followOwnersClock();
}

void EffectsPage::tickDisplays()
{
    for (auto& c : columns)
        if (c->stepEditor != nullptr)
            c->stepEditor->tick();
}

std::array<int, EffectsPage::effectCount> EffectsPage::readOrder() const
{
    // Copied into a fixed array so that update can compare it with shownOrder by value.
    const auto slots = effectOrder.load();
    std::array<int, effectCount> order {};
    std::copy (slots.begin(), slots.end(), order.begin());
    return order;
}

void EffectsPage::move (int effectIndex, int delta)
{
    auto slots = effectOrder.load();
    const auto found = std::find (slots.begin(), slots.end(), effectIndex);
    if (found == slots.end())
        return;
    // Example: with order 0,1,2,3,4,5, move (2, -1) gives from 2 and to 1, so the order becomes
    // 0,2,1,3,4,5; moving the leftmost effect earlier gives to = -1 and changes nothing.
    const int from = (int) (found - slots.begin()), to = from + delta;
    if (to < 0 || to >= effectCount)
        return;

    std::swap (slots[(size_t) from], slots[(size_t) to]);
    // The order refuses anything but a permutation of the six; the host
    // hears of a move only when a new order was really stored.
    if (effectOrder.store (slots) && onOrderChanged != nullptr)
        onOrderChanged();
    // The layout is redone even when the store is refused, so the page always shows what the order
    // actually holds.
    resized();
    repaint();
}

void EffectsPage::update()
{
    helpLine.setVisible (helpLineShown());

    if (liveParameter != nullptr && flangerMode != nullptr)
    {
        const int live = liveParameter->getValue() > 0.5f ? 1 : 0;
        // The item is relabelled only when LIVE flips, not on every update.
        if (live != lastLive)
        {
            lastLive = live;
            // The engine plays Classic while LIVE is on; the choice itself is kept.
            const juce::String text = live != 0 ? "Thru-zero, not LIVE" : "Through-zero";
            // Asked first: the box reports no selection once its text and the item's differ.
            const bool selected = flangerMode->getSelectedId() == 2;
            flangerMode->changeItemText (2, text);
            flangerMode->setItemEnabled (2, live == 0);
            if (selected)
                flangerMode->setText (text, juce::dontSendNotification);
        }
    }

    bool changed = false;
    for (auto& column : columns)
        for (auto& row : column->rows)
            for (auto& item : row)
            {
                // An item with no rule is always shown.
                const bool shown = item.shownWhen == nullptr || item.shownWhen();
                if (item.component->isVisible() != shown)
                {
                    item.component->setVisible (shown);
                    changed = true;
                }
            }
    // An order set by a preset, a restore or another editor shows within a
    // tick: the controls move with the layout, but the header plates and the
    // column backgrounds are this page's own paint and must be drawn again.
    const bool reordered = readOrder() != shownOrder;
    if (changed || reordered)
        resized();
    if (reordered)
        repaint();
}

void EffectsPage::resized()
{
    const int w = getWidth(), h = getHeight();
    const int a = juce::jmin (h, 22);
    helpLine.setBounds (0, h - a, w, a);
    const int columnsHeight = h - a; // reserved even while the help line hides

    shownOrder = readOrder();
    // Six columns with five 8 px gaps between them: w = 1000 gives W = 160, with columns starting
    // at x = 0, 168, 336 and so on.
    const int W = (w - 40) / 6;
    for (int k = 0; k < effectCount; ++k)
    {
        const int e = shownOrder[(size_t) k];
        // An invalid slot is skipped, which leaves the bounds of that column unchanged.
        if (e < 0 || e >= effectCount)
            continue;
        auto& column = *columns[(size_t) e];
        columnBounds[(size_t) e] = { k * (W + 8), 0, juce::jmax (W, 0), columnsHeight };

        const int x0 = k * (W + 8) + 6;
        const int I = juce::jmax (W, 12) - 12, J = juce::jmax (columnsHeight - 12, 0);
        const int header = juce::jmin (J, 22);
        const int gap1 = juce::jmin (J - header, 4);
        const int buttonsY = 6 + header + gap1;
        const int b = juce::jmin (J - header - gap1, 24);
        // Earlier and later take up to 26 px at the two ends, and the power toggle fills the width
        // between them, less 6 px on each side.
        const int e1 = juce::jmin (I, 26), e2 = juce::jmin (I - e1, 26);
        column.earlier.setBounds (x0, buttonsY, e1, b);
        column.later.setBounds (x0 + I - e2, buttonsY, e2, b);
        column.power.setBounds (x0 + e1 + 6, buttonsY, juce::jmax (I - e1 - e2 - 12, 0), b);

        const int gap2 = juce::jmin (J - header - gap1 - b, 6);
        int y = buttonsY + b + gap2;
        int R = J - header - gap1 - b - gap2;
        for (auto& row : column.rows)
        {
            std::vector<Item*> visible;
            int tallest = 0;
            for (auto& item : row)
                if (item.component->isVisible())
                {
                    visible.push_back (&item);
                    tallest = juce::jmax (tallest, item.height);
                }
            if (visible.empty())
                continue;

            // The row is as tall as its tallest visible item, clipped to the space left: a knob
            // (86) beside a menu (40) gives r = 86, with the menu centred 23 px down.
            const int r = juce::jmin (R, tallest);
            // Visible items split the inner width evenly: with I = 148 and three items, each cell
            // is 49 px and 1 px is left over at the right.
            const int cell = I / (int) visible.size();
            int x = x0, remaining = I;
            for (auto* item : visible)
            {
                const int cw = juce::jmin (remaining, cell);
                if (item->height >= tallest)
                    item->component->setBounds (x + 2, y, juce::jmax (cw - 4, 0), r);
                else
                    item->component->setBounds (x + 2, y + (r - item->height) / 2, juce::jmax (cw - 4, 0), item->height);
                x += cw;
                remaining -= cw;
            }
            // The gap between rows is up to 6 px and shrinks once the column runs out of height.
            const int gap = juce::jmin (R - r, 6);
            y += r + gap;
            R -= r + gap;
        }
    }
}

void EffectsPage::paint (juce::Graphics& g)
{
    // Each effect is drawn at the bounds resized recorded for it, so the backgrounds and header
    // plates follow the chain order; the 22 px plate matches the header height reserved in
    // resized.
    for (int e = 0; e < effectCount; ++e)
    {
        const auto area = columnBounds[(size_t) e];
        paintColumn (g, area);
        drawHeaderPlate (g, juce::Rectangle<int> (area.getX() + 6, area.getY() + 6, juce::jmax (area.getWidth() - 12, 0), 22).toFloat(),
                         effectName (e).toUpperCase(), accentOf (e));
    }
}
} // namespace ui
