/*
 * Trims short rectangles to the page whose size the header took over when a page was entered, and
 * sets the size of a record's extent; without a header the page counts as 0 by 0, so clipping
 * leaves nothing.
 */
#include "score/model/page_clip.h"

#include <algorithm>

#include "score/model/score_store.h"

int ShortRectClipToPage(const ScoreHeader* header, ShortRect* out, const ShortRect* in) {
  // An empty input returns before `out` is written, so the caller's rectangle keeps its old value.
  if (ShortRectIsEmpty(in)) return 0;
  const int width = header ? header->enteredPageWidth : 0, height = header ? header->enteredPageHeight : 0;
  ShortRect r = *in;
  out->Assign(std::max<int>(r.left, 0), std::max<int>(r.top, 0), std::min<int>(r.right, width),
              std::min<int>(r.bottom, height));
  return !ShortRectIsEmpty(out);
}

int ShortRectInflateClipped(const ScoreHeader* header, ShortRect* r, int dx, int dy) {
  r->Assign(r->left - dx, r->top - dy, r->right + dx, r->bottom + dy);
  // The inflated rectangle before clipping: the result is 1 only when the page edges cut nothing
  // off it.
  const ShortRect before = *r;
  ShortRectClipToPage(header, r, r);
  return before.left == r->left && before.top == r->top && before.right == r->right && before.bottom == r->bottom;
}

int RecordSetExtentSize(uint8_t* record, int width, int height) {
  if (!record) return 0;
  auto* extent = reinterpret_cast<ShortRect*>(record + record::kExtent);
  extent->right = static_cast<int16_t>(extent->left + width);
  extent->bottom = static_cast<int16_t>(extent->top + height);
  return 1;
}
