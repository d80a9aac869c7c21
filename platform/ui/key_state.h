// The modifier keys held down at this moment, as start-up, dialogs and key filters ask for them.
// Tests hold keys down by replacing the source.
#pragma once

#include <Qt>

Qt::KeyboardModifiers HeldModifiers();
bool ShiftHeld();
bool ShiftAndCtrlHeld();

using ModifierSource = Qt::KeyboardModifiers (*)();
// Returns the previous source (nullptr for the real keyboard); nullptr puts the keyboard back.
ModifierSource SetModifierSource(ModifierSource source);

// Keys and buttons held beside the modifiers. Qt reports no Caps Lock state and no Tab held, so
// the tracker installed on the application follows their key events; the mouse buttons come from
// the application. Tests replace the source.
enum class HeldKey { kTab, kCapsLock, kLeftButton, kRightButton };
bool KeyHeld(HeldKey key);
using KeyStateSource = bool (*)(HeldKey);
// Returns the previous source (nullptr for the real state); nullptr puts the real state back.
KeyStateSource SetKeyStateSource(KeyStateSource source);
// The buttons the last mouse event that a window saw held (synthesized events included).
void NoteMouseButtons(Qt::MouseButtons buttons);
// Follows Tab and Caps Lock from the application's key events (installed once; later calls do
// nothing).
void InstallKeyTracker();
