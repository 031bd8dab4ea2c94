#pragma once

#include "JuceIncludes.h"

#include <functional>

namespace ui
{
/** Opens a folder in the desktop's file browser and later says whether it
    could: `finished` runs on the message thread, at once when nothing could
    be started, else when the opener exits. Held as a function by whoever
    shows folders, so tests can put one in that launches nothing. */
using FolderOpener = std::function<void (const juce::File& folder, std::function<void (bool opened)> finished)>;

/** The platform's way: "xdg-open <folder>" on Linux, whose exit code tells
    whether a file browser took the folder (it is watched every 100 ms and
    trusted after 30 s, since some openers stay until the browser closes);
    the framework's reveal elsewhere. */
void openFolderOnDesktop (const juce::File& folder, std::function<void (bool opened)> finished);
} // namespace ui
