// What the score engine reads of the palette manager and of the application's mode word.
#pragma once

#include <cstdint>

class PaletteStateService;

// The palette manager's mode word, tool flags and tool choice.
PaletteStateService& ManagerPaletteState();
// The application's mode word of the document host.
uint32_t& DocumentAppModeBits();
