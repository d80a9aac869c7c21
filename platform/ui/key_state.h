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
