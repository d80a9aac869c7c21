// The page set-up of the staff stages: page values, run-length page, staff list, staves and their
// barlines.
#pragma once

#include <cstdint>

#include "recognition/page/recognition_page.h"

// Runs the staff stages on a packed bottom-up 1-bit page (a set bit is background; the padding
// bits of each row must be set), keeping everything they find in `page`. Returns FindStaves'
// result, 0 when a buffer failed. The page's buffers stay until page.FreeBuffers() or its end.
// A resolution outside 100..1200 dpi (0 for none) is replaced as CheckedMusicPageResolution does,
// with a warning through the recognition messages.
int SetUpPageStaves(RecognitionPage& page, const uint8_t* bits, int width, int height, int dpi);

// Clears the black specks and the white ones inside black of a page in place before its staff
// stages, sized by the page's staff interval (image/despeckle.h). Rows as SetUpPageStaves takes
// them. Returns the speck side used in pixels, 0 when the page shows no staff interval (it is
// left as it is).
int DespeckleMusicPage(uint8_t* bits, int width, int height);
