/*
 * Saves and restores the editor's view fields as properties of a saved state's root. forEachField
 * pairs each entry of EditorView::keys with its atomic member, so saveTo and restoreFrom visit the
 * same keys in the same order. saveTo writes each loaded value. restoreFrom reads each field by
 * its key's kind: it keeps a finite scale or else its default, clamps whole numbers to their
 * limits, and reads flags against their defaults.
 */
#include "plugin/EditorView.h"

#include "params/NumberText.h"
#include "state/SavedState.h"

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>
#include <type_traits>

namespace
{
/** Calls visit (key, field) for every field, in the table's order: the one
    place a key meets its member. */
template <typename View, typename Visit>
void forEachField (View& view, Visit&& visit)
{
    visit (EditorView::keys[EditorView::scaleField], view.scale);
    visit (EditorView::keys[EditorView::matrixPageField], view.matrixPage);
    visit (EditorView::keys[EditorView::matrixEditBField], view.matrixEditB);
    visit (EditorView::keys[EditorView::lowerTabField], view.lowerTab);
    visit (EditorView::keys[EditorView::performField], view.perform);
}
} // namespace

void EditorView::saveTo (juce::ValueTree& savedRoot) const
{
    forEachField (*this, [&] (const Key& key, const auto& field)
    {
        const auto value = field.load();
        // The float scale is written as a double; ints and bools go in as they are.
        if constexpr (std::is_same_v<std::decay_t<decltype (value)>, float>)
            savedRoot.setProperty (key.name, (double) value, nullptr);
        else
            savedRoot.setProperty (key.name, value, nullptr);
    });
}

void EditorView::restoreFrom (const juce::ValueTree& restoredRoot)
{
    forEachField (*this, [&] (const Key& key, auto& field)
    {
        const juce::Identifier name { key.name };
        switch (key.kind)
        {
            case Key::scale:
            {
                // A missing scale keeps the default silently; only a present value that is not a
                // finite number is reported.
                auto value = key.defaultValue;
                if (restoredRoot.hasProperty (name))
                {
                    if (const auto saved = qv::numbertext::finiteFloat (restoredRoot[name]))
                        value = *saved;
                    else
                        qv::savedstate::report ("the saved " + juce::String (key.name) + " (" + restoredRoot[name].toString()
                                                + ") is not a finite number; it reads " + qv::numbertext::fromFloat (value));
                }
                field.store ((std::decay_t<decltype (field.load())>) value);
                break;
            }
            case Key::wholeNumber:
            {
                // Held at the limits from the number's true size: a page of
                // 2^32 + 1 is the last page, not the second.
                const auto saved = qv::numbertext::wholeNumber (restoredRoot[name]).value_or ((std::int64_t) key.defaultValue);
                field.store ((std::decay_t<decltype (field.load())>) juce::jlimit<std::int64_t> (key.lowest, key.highest, saved));
                break;
            }
            case Key::flag:
                // The flag's default is whether its defaultValue is nonzero.
                field.store ((std::decay_t<decltype (field.load())>) qv::numbertext::flag (restoredRoot[name], key.defaultValue != 0.0f));
                break;
        }
    });
}
