// The shell's start-up and exit handling of the settings (app/settings): the stale-profile reset,
// reading every record and folder once at start-up and writing them back once at exit.
#pragma once

#include <QString>
#include <cstdint>

// Milliseconds of a steady clock, wrapping at 32 bits like the system tick count.
uint32_t TickCount();

// The start-up form of ResetStaleSettings: forced while Shift and Ctrl are held down (with a beep).
bool ResetStaleSettings();

// Reads every record (RCDATA default, then the stored value on top) and path, with the fix-ups of
// a load. Always true.
bool LoadSettings();
// Writes every record and path, INIVersion 93, and adds the seconds since `startTick` to the total
// running time.
void SaveSettings(uint32_t startTick);

// The folder of the most recent file, or the user's documents folder (home when there is none).
QString DefaultFolder();
