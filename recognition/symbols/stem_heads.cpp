// The parts of the head search that decide a stem's direction from its heads and beams, and find
// the augmentation dots right of its heads.
#include <algorithm>

#include "recognition/page/recognition_page.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/solid_blob.h"

void CLocStem::UpdateDirection() {
  const bool topStack = HasBeamStackAt(0), bottomStack = HasBeamStackAt(1);
  const bool headsLow = rightHeads > 0 && stem.bottom - notesRect.bottom >= notesRect.top - stem.top;
  direction = !topStack && (bottomStack || leftHeads == 0 || headsLow) ? 1 : 0;
}

int CLocStem::FindHeadDots(const RecognitionPage& page, const CLocalizerBase& params) {
  const int D = flagSearch ? params.Wf() : params.Wo();
  if (D <= 0 || noteCount <= 0) return 0;
  const int smallest = D / 5, largest = 3 * D / 5 + 1;
  const std::span<int16_t> edges = params.GetWorkBuffer(4), profile = params.GetWorkBuffer(5);
  int floor = notesRect.top - params.S();
  int found = 0;
  for (int k = 0; k < noteCount; ++k) {
    const int slot = ordered[k];
    if (slot < 0) break;
    CLocNote& n = notes[slot];
    const int h = n.rect.bottom - n.rect.top;
    int top = n.rect.top, bottom = n.rect.bottom;
    if ((n.position & 1) == 0) {
      top -= h / 2;
      bottom += h / 2;
    } else if (n.position > 134) {
      top -= h / 2;
    } else if (n.position < 128) {
      bottom += h / 2;
    }
    top = std::max(top, floor);
    int left = notesRect.right + D / 5;
    const int right = left + 3 * D / 2;
    n.dots = 0;
    n.dotsRect = RECT{};
    while (n.dots < 3 && left < right && top < bottom) {
      Rect16 band{I16(left), I16(top), I16(right), I16(bottom)};
      if (!ClipToPage(page, band)) break;
      Rect16 blob;
      const int edge = FindSolidBlob(page, band, profile, edges, smallest, largest, smallest, blob);
      if (edge <= 0) break;
      const RECT r{blob.x0, blob.y0, blob.x1, blob.y1};
      if (n.dots == 0)
        n.dotsRect = r;
      else
        UnionRect(&n.dotsRect, n.dotsRect, r);
      ++n.dots;
      left = edge + 1;
    }
    if (n.dots > 0) {
      floor = std::max(floor, n.dotsRect.bottom);
      ++found;
    }
  }
  return found;
}
