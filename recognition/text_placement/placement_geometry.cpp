/*
 * Reads strokes and free space out of rectangles of the page. Two functions work on the page's row
 * runs, one following a run to its ends and one counting ink per column; the third uses only the
 * recognizer's word rectangles and returns what they leave free of a window. They share no state.
 */
#include "recognition/text_placement/placement_geometry.h"

#include <algorithm>
#include <cstdint>

#include "ocr/text_recognizer.h"
#include "recognition/page/line_tracing.h"
#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"

namespace {

// Saturates instead of wrapping: 40000 becomes 32767, where a plain cast would give a negative
// edge.
int16_t pgClamp(int32_t v) { return static_cast<int16_t>(std::clamp<int32_t>(v, INT16_MIN, INT16_MAX)); }

}  // namespace

void TraceHorizontalRun(const RecognitionPage& page, const RECT& r, POINT* left, POINT* right) {
  const ShortRect area{pgClamp(r.left), pgClamp(r.top), pgClamp(r.right), pgClamp(r.bottom)};
  // A gap of 1 bridges nothing: the run ends where the ink does.
  TraceHorizontalLine(page, area, 1, *left, *right, page.rowRuns.words);
}

std::vector<int> InkColumns(const RecognitionPage& page, const RECT& r) {
  std::vector<int> ink(static_cast<size_t>(std::max(0, static_cast<int>(r.right - r.left))), 0);
  if (!page.rowRuns.words) return ink;
  for (int y = std::max<int>(0, r.top); y < std::min<int>(r.bottom, page.geometry.height); ++y) {
    const int16_t* record = GetRowRecord(page, y, page.rowRuns.words);
    if (!record) continue;
    const int16_t* pairs = record + kRunRecordHeaderWords;
    for (int k = 0; k < RecordPairs(record); ++k) {
      // Clipping leaves s >= e for a run wholly beside the rectangle, so it counts nothing and the
      // index stays in range.
      const int s = std::max<int>(pairs[2 * k], r.left), e = std::min<int>(pairs[2 * k + 1], r.right);
      for (int x = s; x < e; ++x) ++ink[static_cast<size_t>(x - r.left)];
    }
  }
  return ink;
}

std::vector<std::pair<int, int>> SpansBesideWords(const RECT& window, const CTextRecognizer& words) {
  std::vector<std::pair<int, int>> covered;
  for (const RecognizedWord& w : words.Words())
    if (RectsMeet(w.rect, window)) covered.emplace_back(w.rect.left, w.rect.right);
  std::sort(covered.begin(), covered.end());
  std::vector<std::pair<int, int>> spans;
  int x = window.left;
  for (const auto& [left, right] : covered) {
    if (left > x) spans.emplace_back(x, std::min<int>(left, window.right));
    // The maximum keeps x from stepping back at a word inside an earlier one: window 0-100 with
    // words 10-60 and 20-30 gives 0-10 and 60-100.
    x = std::max(x, right);
    if (x >= window.right) break;
  }
  if (x < window.right) spans.emplace_back(x, window.right);
  return spans;
}
