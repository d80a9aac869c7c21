// The page-reading stages of the rest output: a sign (a fermata) above or below a rest and the
// augmentation dots right of it.
#include <algorithm>
#include <span>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/localizer_stages.h"
#include "recognition/symbols/solid_blob.h"

namespace {

// The inked rows nearest `from` in [top, bottom), walking up (step -1) or down (step 1) and
// bridging gaps of at most `gap` rows, as a rectangle with its inked columns; false when none.
bool ReNearestInk(const RecognitionPage& page, int left, int top, int right, int bottom, int step, int gap,
                  int16_t* buffer, RECT& found) {
  const ShortRect r = ClampedToPage(page, left, top, right, bottom);
  if (r.right <= r.left || r.bottom <= r.top) return false;
  int mn = 0, mx = 0, mean = 0;
  RowProfile(page, r, mn, mx, mean, buffer, page.rowRuns.words);
  const int n = r.bottom - r.top;
  int i = step < 0 ? n - 1 : 0;
  while (i >= 0 && i < n && buffer[i] == 0) i += step;
  if (i < 0 || i >= n) return false;
  int first = i, last = i, blank = 0;
  for (int k = i + step; k >= 0 && k < n; k += step) {
    if (buffer[k] == 0) {
      if (++blank > gap) break;
      continue;
    }
    blank = 0;
    first = std::min(first, k);
    last = std::max(last, k);
  }
  const ShortRect rows{r.left, I16(r.top + first), r.right, I16(r.top + last + 1)};
  ColumnProfile(page, rows, mn, mx, mean, buffer, page.columnRuns.words);
  int a = 0, b = r.right - r.left - 1;
  while (a < b && buffer[a] == 0) ++a;
  while (b > a && buffer[b] == 0) --b;
  found = RECT{r.left + a, rows.top, r.left + b + 1, rows.bottom};
  return true;
}

}  // namespace

int LocalizerStages::FindSignAboveBelow(const RecognitionPage* page, const RECT& rest, int spacing, int /*width*/,
                                        int y1, int y5, const TrBufTable* buffers, RECT* sign) {
  if (!page || !buffers || !buffers->buffers[5] || spacing <= 0) return 0;
  const int s = spacing, left = rest.left - s / 2, right = rest.right + s / 2;
  const int clear = std::max(1, s / 4);
  int16_t* buffer = buffers->buffers[5];
  // A sign is a mark of its own: from a quarter to three spacings high, half to four wide.
  const auto isSign = [&](const RECT& r) {
    const int h = r.bottom - r.top, w = r.right - r.left;
    return h >= s / 4 && h <= 3 * s && w >= s / 2 && w <= 4 * s;
  };
  int bits = 0;
  RECT found{};
  if (ReNearestInk(*page, left, rest.top - 6 * s, right, std::min<int>(rest.top, y1) - clear, -1, s / 8, buffer,
                   found) &&
      isSign(found)) {
    bits |= 4;
    *sign = found;
  }
  if (ReNearestInk(*page, left, std::max<int>(rest.bottom, y5) + clear, right, rest.bottom + 6 * s, 1, s / 8, buffer,
                   found) &&
      isSign(found)) {
    if (!bits) *sign = found;
    bits |= 8;
  }
  return bits;
}

int LocalizerStages::FindStemFlag(const RecognitionPage* page, const RECT& window, const TrBufTable* buffers,
                                  int small, int large, RECT* found) {
  if (!page || !buffers || !buffers->buffers[4] || !buffers->buffers[5]) return 0;
  ShortRect r{I16(window.left), I16(window.top), I16(window.right), I16(window.bottom)};
  if (!ClipToPage(*page, r) || r.right - r.left < 2 || r.bottom - r.top < 2) return 0;
  const size_t rows = size_t(r.bottom - r.top) + 2;
  if (2 * rows > size_t(buffers->length)) return 0;
  ShortRect blob{};
  const int x = FindSolidBlob(*page, r, std::span<int16_t>(buffers->buffers[5], rows),
                              std::span<int16_t>(buffers->buffers[4], 2 * rows), std::max(1, small),
                              std::max(small + 1, large), 0, blob);
  if (!x) return 0;
  *found = RECT{blob.left, blob.top, blob.right, blob.bottom};
  return x + 1;
}
