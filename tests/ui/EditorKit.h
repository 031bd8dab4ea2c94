#pragma once

// The editor test kit: include this one header in every editor test.
//
//   UiRig.h             ThemeScope (fonts loaded, a theme applied, Night restored),
//                       ParameterRig (a small tree: amount, pan, shape, on, step1..16),
//                       GestureCounter (the begin / change / end a host would see)
//   kit/InstrumentTree  the instrument's whole parameter tree on a bare processor; set(id, real)
//   kit/Mouse           Mouse(root, {extra listeners}): down / drag / up / click / doubleClick /
//                       dragAlong / wheel, keys::shift | alt | ctrl, Button::left / right;
//                       events go to the deepest visible child under the pointer, in the
//                       framework's order (down, up, down x2, up x2, double-click)
//   kit/Pump            pump() for posted messages, clickButton(button)
//   kit/Images          render(component, background, scale 1 or 2), renderWith(w, h, paint),
//                       savePng, countNear, inkedPixels, differingPixels, averageColour,
//                       over, luminance, contrastRatio
//   kit/Menus           readMenu(popupMenu) -> entries (text, path, id, enabled, ticked, ...),
//                       findEntry, menuTexts, choose(menu, text, resultHandler), renderMenu
//   kit/Published       what the audio thread publishes: publishEnvelopes / publishSilence
//                       (envelope telemetry), publishFollowerLevel, publishScopePeriod,
//                       publishTake / circleTake / publishJoystickOutput (joystick recorder),
//                       publishModulation (modulation display slots), sinePeriodSource (a scope's
//                       source of its own)
//   kit/Screen          Screen(component): what a window shows of it, redrawn only where
//                       something asked for a repaint (show() is the next frame); compare
//                       with render() to catch a missed repaint
//   kit/OwnScreen       OwnScreen (an Xvfb screen of the test's own), waitFor, toImage(grab);
//                       include it yourself: only tests of the real application need it
//   kit/ChildProgram    ChildProgram: start / isRunning / signal / waitForEnd / kill a program the
//                       test runs; whatever way it ends, the window images it left are removed

#include "UiRig.h"
#include "ui/kit/Images.h"
#include "ui/kit/InstrumentTree.h"
#include "ui/kit/Menus.h"
#include "ui/kit/Mouse.h"
#include "ui/kit/Published.h"
#include "ui/kit/Pump.h"
#include "ui/kit/Screen.h"
