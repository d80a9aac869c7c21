// The page set-up of the staff stages: page values, run-length page, staff list, staves and their
// barlines.
#pragma once

#include <cstdint>
#include <vector>

#include "recognition/page/page_image.h"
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

// Recognition works with staff lines about this many pixels apart; the scan advice aims a scan's
// resolution at it and lets intervals within the tolerance pass.
inline constexpr int kWorkingStaffInterval = 23;
inline constexpr int kWorkingIntervalTolerance = 4;

// A page scanned finer than recognition works at (its staff interval beyond the working one and its
// tolerance) reduced by area to the resolution at which the interval is the working one, into
// `packed` (a packed page image); `image` then shows the reduced page. False, nothing changed, for
// any other page and for a page whose resolution is not known.
bool ReduceToWorkingResolution(BilevelPageImage& image, std::vector<uint8_t>& packed);
