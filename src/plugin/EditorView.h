#pragma once

#include <array>
#include <atomic>

namespace juce
{
class ValueTree;
} // namespace juce

/*  How the editor was last left: which lower page was showing, whether the
    Perform switch was on, the matrix page's view and the window's scale. The
    editor writes these on the message thread; the saved state reads and
    restores them, and a host may save or restore from another thread, hence
    atomics. They travel with the project as properties of the saved state's
    root, under the keys of one table below, which also holds each field's
    default and the range a restored value is held to. */

struct EditorView
{
    /** One field as the saved state carries it. */
    struct Key
    {
        enum Kind
        {
            wholeNumber, // held to lowest..highest when restored
            flag,
            scale        // stored as read (the editor limits it); no finite number reads the default
        };
        const char* name;
        Kind kind;
        float defaultValue;
        int lowest, highest;
    };

    // In the order the saved state writes them.
    enum Field
    {
        scaleField,
        matrixPageField,
        matrixEditBField,
        lowerTabField,
        performField,
        fieldCount
    };

    static constexpr std::array<Key, fieldCount> keys { {
        { "uiScale", Key::scale, 1.0f, 0, 0 },           // the window against its design size
        { "uiMatrixPage", Key::wholeNumber, 0.0f, 0, 3 }, // the matrix page shown
        { "uiMatrixEditB", Key::flag, 0.0f, 0, 1 },       // the matrix edits pin set B
        { "uiLowerTab", Key::wholeNumber, 1.0f, 0, 4 },   // the lower page, 0 matrix .. 4 effects
        { "uiPerform", Key::flag, 0.0f, 0, 1 },           // the Perform switch
    } };

    std::atomic<int> lowerTab { (int) keys[lowerTabField].defaultValue };
    std::atomic<bool> perform { keys[performField].defaultValue != 0.0f };
    std::atomic<int> matrixPage { (int) keys[matrixPageField].defaultValue };
    std::atomic<bool> matrixEditB { keys[matrixEditBField].defaultValue != 0.0f };
    std::atomic<float> scale { keys[scaleField].defaultValue };

    /** Writes every field as a property of a saved state's root. */
    void saveTo (juce::ValueTree& savedRoot) const;

    /** Reads every field back from a restored root: a missing field takes its
        default, a whole number out of range is held to it, and a scale that is
        no finite number reads as its default, said in one line on standard error. */
    void restoreFrom (const juce::ValueTree& restoredRoot);
};
