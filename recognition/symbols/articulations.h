// The articulation detectors at the ends of a stem-and-heads area: fermata, bowings, accent, soft
// accent, tenuto and staccato, each looking in a window above and one below the area.
#pragma once

#include <cstdint>
#include <span>

#include "recognition/page/recognition_page.h"

// What every detector is given: the area of the stem with its heads, the staff space, the head
// width, the y of the stave's top and bottom line at the area, and the two work buffers.
struct ArticulationInput {
  ShortRect area;
  int S = 0;
  int w = 0;
  int yt = 0;
  int yb = 0;
  std::span<int16_t> edges;    // the edge buffer of the blob detector
  std::span<int16_t> profile;  // the shared profile buffer
};

namespace mark_bits {
constexpr int kUpBow = 0x1, kDownBow = 0x2;
constexpr int kFermataAbove = 0x4, kFermataBelow = 0x8;
constexpr int kAccentAbove = 0x10, kAccentBelow = 0x20;
constexpr int kSoftAccentAbove = 0x40, kSoftAccentBelow = 0x80;
constexpr int kTenutoAbove = 0x100, kTenutoBelow = 0x200;
constexpr int kStaccatoAbove = 0x400, kStaccatoBelow = 0x800;
}  // namespace mark_bits

// Each returns the OR of its bits, the rectangle of an above bit in `above` and of a below bit in
// `below` (the bowings: down-bow in `above`, up-bow in `below`).
int DetectFermata(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below);
int DetectBowings(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below);
int DetectAccent(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below);
int DetectSoftAccent(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below);
int DetectTenuto(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below);
int DetectStaccato(const RecognitionPage& page, const ArticulationInput& in, ShortRect& above, ShortRect& below);

// The stroke tracers. TraceWedge reports the mean widths of its two strokes (-1 when the strokes
// coincide); opensUp: the apex at the bottom.
int TraceAccent(const RecognitionPage& page, const ShortRect& window, int S, int w, ShortRect& mark);
int TraceWedge(const RecognitionPage& page, const ArticulationInput& in, const ShortRect& window, int opensUp,
               bool fermata, ShortRect& mark, int& leftWidth, int& rightWidth);
int TraceBracket(const RecognitionPage& page, const ShortRect& window, int w, std::span<int16_t> profile, ShortRect& mark);
int TraceTenutoBar(const RecognitionPage& page, const ShortRect& window, bool below, int S, int w,
                   std::span<int16_t> profile, ShortRect& mark);
