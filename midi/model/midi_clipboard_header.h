// The header of the "MIDI_EDIT" block on the clipboard, as Paste Special reads it.
#pragma once

#include <cstdint>

struct MidiClipboardHeader {
  int32_t count = 0;
  int32_t anchor = 0;  // the time that the paste time replaces
  int32_t first = 0;   // the first copied event's time, snapped
  int32_t last = 0;    // the last copied event's time, snapped
  int lowest = 127;
  int highest = 0;
};

// False when the clipboard holds no block or a damaged one.
bool ReadMidiClipboardHeader(MidiClipboardHeader* header);
