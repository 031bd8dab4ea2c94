#pragma once

#include "JuceIncludes.h"
#include "ui/foundation/controls/BoundControls.h"
#include "ui/foundation/controls/StepEditor.h"
#include "ui/pages/FamilyPage.h"

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qv::fx
{
class ChainOrder;
}

namespace ui
{
/** A caption in engraved capitals above a bound combo box. */
class CaptionedChoice : public juce::Component
{
public:
    CaptionedChoice (juce::AudioProcessorValueTreeState& tree, const juce::String& parameterId,
                     const juce::StringArray& items, const juce::String& captionText, const juce::String& help);
    ~CaptionedChoice() override;
    void resized() override;

    juce::Label caption;
    AttachedChoice box;
};

/*  The EFFECTS tab: the six global effects as columns in signal order, each
    with its header plate, ON switch, buttons that move it one place earlier
    or later in the chain, and its controls in rows. Controls the effect's
    mode or timing does not use are hidden and their rows close up.

    The page writes parameters only through its bound controls; the one
    other thing it writes is the effect order (a whole order at a
    time, so the audio thread never sees one effect twice). The order is
    saved state but no parameter, so after a move that stored a new order
    the page calls onOrderChanged (the panel asks the host to refresh).

    Message thread only; polls at the page rate (66 ms) while shown; no locks. */
class EffectsPage : public FamilyPage
{
public:
    /** A control in a row: shown when its condition holds (always when it has none). */
    struct Item
    {
        juce::Component* component = nullptr;
        std::function<bool()> shownWhen;
        int height = 0;
    };
    using Row = std::vector<Item>;

    /** One effect's controls; they are children of the page. */
    class Column
    {
    public:
        Column (juce::AudioProcessorValueTreeState& tree, int index);
        ~Column();

        CaptionedChoice& menu (const juce::String& id, const juce::StringArray& items, const juce::String& caption,
                               const juce::String& help);
        LabelledKnob& knob (const juce::String& id, const juce::String& caption, const juce::String& help);
        AttachedToggle& toggle (const juce::String& id, const juce::String& text, const juce::String& help);
        void row (Row items);

        juce::AudioProcessorValueTreeState& tree;
        const int index;
        const juce::Colour accent;
        AttachedToggle power;
        juce::TextButton earlier, later;
        std::vector<std::unique_ptr<LabelledKnob>> knobs;
        std::vector<std::unique_ptr<CaptionedChoice>> menus;
        std::vector<std::unique_ptr<AttachedToggle>> toggles;
        std::unique_ptr<StepEditor> stepEditor; // the tremolo's only
        std::vector<Row> rows;
    };

    static constexpr int effectCount = 6;
    /** Name and parameter prefix of effect e, in effect-index order. */
    static juce::String effectName (int effectIndex);
    static juce::String effectPrefix (int effectIndex);
    /** The effect's accent in the palette in use. */
    static juce::Colour accentOf (int effectIndex);

    EffectsPage (juce::AudioProcessorValueTreeState& tree, qv::fx::ChainOrder& order, std::function<void()> onOrderChanged);
    ~EffectsPage() override;

    /** Moves an effect one place earlier (-1) or later (+1) in the chain;
        nothing at either end. */
    void move (int effectIndex, int delta);

    void update() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    Column& column (int effectIndex) { return *columns[(size_t) effectIndex]; }
    juce::Rectangle<int> columnArea (int effectIndex) const { return columnBounds[(size_t) effectIndex]; }
    juce::Label& helpLabel() { return helpLine; }
    /** The flanger's mode box, whose Through-zero item follows LIVE. */
    juce::ComboBox* flangerModeBox() { return flangerMode; }

protected:
    void stopDisplayClocks() override;
    void tickDisplays() override;

private:
    void build (Column&);
    std::array<int, effectCount> readOrder() const;

    juce::AudioProcessorValueTreeState& tree;
    qv::fx::ChainOrder& effectOrder;
    std::function<void()> onOrderChanged;
    std::vector<std::unique_ptr<Column>> columns;
    std::array<juce::Rectangle<int>, effectCount> columnBounds;
    std::array<int, effectCount> shownOrder { 0, 1, 2, 3, 4, 5 };
    juce::Label helpLine;
    juce::RangedAudioParameter* liveParameter = nullptr;
    juce::ComboBox* flangerMode = nullptr;
    int lastLive = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectsPage)
};
} // namespace ui
