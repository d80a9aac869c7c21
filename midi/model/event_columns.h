// Velocity texts of the event list and the note dialogs, in the program-wide display mode. The
// column operations themselves are members of CMidiEvent (midi_object.h).
#pragma once

#include <cstddef>
#include <string>

// 0 plain numbers, 1 percent of 127 (the "Percent" command).
int VelocityDisplayMode();
void SetVelocityDisplayMode(int mode);

// The velocity's text into buffer (cut to size - 1 characters); returns the length.
int FormatVelocity(int velocity, char* buffer, size_t size);
std::string FormatVelocity(int velocity);
// The velocity of a text in the display mode; 255 when the text is not acceptable or gives 0 or
// more than 127.
int ParseVelocity(const std::string& text);
