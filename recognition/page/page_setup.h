// The page set-up of the staff stages: page values, run-length page, staff list and staves.
#pragma once

#include <cstdint>

// Runs the staff stages on a packed bottom-up 1-bit page (a set bit is background; the padding
// bits of each row must be set). Returns FindStaves' result, 0 when a buffer failed.
int SetUpPageStaves(const uint8_t* bits, int width, int height, int dpi);
// Frees the run-length page, the staff list and whatever the staff finding left.
void FreePageBuffers();
