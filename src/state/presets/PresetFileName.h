#pragma once

#include <juce_core/juce_core.h>

namespace qv::presets::filename
{
/*  The file name a preset's name is saved under, and so the name the preset
    is listed and shown by.

    The name loses the characters that the framework's legal file name
    drops, and then its blanks at either end, so it never starts or ends
    with a blank, whatever stood beside them. Dots at its start go too, with
    any blanks among them: a file whose name starts with a dot is hidden on
    Linux and macOS, and no listing would show it.

    A long name is cut to what the file system takes. Linux and macOS take
    255 bytes of UTF-8 per file name; the cut counts the name's bytes as
    they are written, extension included, and falls between whole
    characters: never inside a character's bytes, and never between a letter
    and the accent, the joiner or the modifier that carries on from it. On
    APFS the name is stored as given. HFS+ stores it decomposed and counts
    255 UTF-16 units; a decomposed letter takes no more units than its
    composed form takes bytes, but for a few letters bearing two marks, so
    such a name can still be refused there, and the save then says why. */

/** The most bytes of UTF-8 a file name may take, extension included. */
inline constexpr int maxBytes = 255;

/** The file name, without the extension, that a preset of this name is
    saved under when its files end in the extension: empty when the name
    leaves nothing to name a file with. */
juce::String stemFor (const juce::String& name, const juce::String& extension);
} // namespace qv::presets::filename
