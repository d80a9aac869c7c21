/*
 * Collects thin upright strokes from three regions around one stave. Run stores the page,
 * neighbouring staves, buffers and regions, derives its thresholds from the staff, and searches
 * each region for columns where the ink rises sharply. A stroke found there is extended, measured,
 * assigned to a staff, clipped against known areas and then merged into a list sorted by falling
 * left and falling top. The list grows over successive runs until the stave changes or Reset is
 * called; RemoveContained and Candidates work on what has gathered.
 */
#include "recognition/symbols/bar_region_analyser.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/symbol_list.h"

// Drops the strokes and the borrowed pointers but keeps the stave number and the thresholds.
void CBarRegionAnalyser::Reset() {
  foundCount_ = 0;
  columnProfile_ = widthProfile_ = nullptr;
  bufferLength_ = 0;
  page_ = nullptr;
  previous_ = current_ = next_ = nullptr;
  regions_[0] = regions_[1] = regions_[2] = nullptr;
}

// Setting the same stave again keeps the strokes found so far; another number discards them.
void CBarRegionAnalyser::SetStave(int stave) {
  if (stave == stave_) return;
  Reset();
  stave_ = static_cast<int16_t>(stave);
}

// Returns 1 even when an input is missing, in which case nothing is searched and the list stays as
// it was. Page, staves, buffers and regions are kept as pointers and must outlive their use here;
// the neighbouring staves may be null.
int CBarRegionAnalyser::Run(const StaffContext& context, const TrBufTable& buffers, const BarRegions& regions) {
  if (!context.page || !context.current || !buffers.buffers[4] || !buffers.buffers[5]) return 1;
  page_ = context.page;
  previous_ = context.previous;
  current_ = context.current;
  next_ = context.next;
  columnProfile_ = buffers.buffers[4];
  widthProfile_ = buffers.buffers[5];
  bufferLength_ = buffers.length;
  regions_[0] = &regions.above;
  regions_[1] = &regions.band;
  regions_[2] = &regions.below;
  columnSpread_ = 4;
  // With spacing 20 the rise threshold is 8 and gaps up to 6 rows are bridged. A barThreshold of
  // 40 gives a width limit of 13, one of 10 the minimum of 6.
  const int s = (*current_).spacing, T = (*current_).barThreshold;
  riseThreshold_ = static_cast<int16_t>(0.4 * s);
  gapBridge_ = static_cast<int16_t>(0.3 * s);
  maxStrokeWidth_ = static_cast<int16_t>(std::max(6, static_cast<int>(1.3 * (T / 5 + 2))));
  for (const ShortRect* region : regions_) Analyse(*region);
  return 1;
}

// Distance from column f to the first column within the window that holds clearly more ink, or 0.
// Near the left edge a column that is already high counts as a rise of 1, as no lower column need
// precede it.
int CBarRegionAnalyser::FindRise(int f, int width) const {
  const int16_t* p = columnProfile_;
  if (f <= riseWindow_ && p[f] > riseThreshold_) return 1;
  for (int j = 1; j <= riseWindow_ && f + j < width; ++j)
    if (p[f + j] - p[f] > riseThreshold_) return j;
  return 0;
}

void CBarRegionAnalyser::Analyse(const ShortRect& region) {
  const ShortRect r = ClampedToPage(*page_, region.left, region.top, region.right, region.bottom);
  const int width = r.right - r.left;
  // The profile is written to a borrowed buffer, so a region wider than that buffer is skipped.
  if (width <= 0 || r.bottom <= r.top || width > bufferLength_) return;
  int mn, mx, mean;
  ColumnProfile(*page_, r, mn, mx, mean, columnProfile_, page_->columnRuns.words);
  if (mx < riseThreshold_) return;
  const int k = riseWindow_;
  // Going right to left matches the order of the list, so new strokes mostly belong near its end.
  for (int f = width - k; f >= 0; --f) {
    const int j = FindRise(f, width);
    if (j <= 0) continue;
    bool seen = false;
    // The same rise is visible from several starts; only the leftmost is used. If column 50 rises,
    // f = 49 gives 1 and f = 48 gives 2, so 49 is skipped.
    for (int m = 1; m < k && f - m >= 0 && !seen; ++m) seen = FindRise(f - m, width) == j + m;
    if (seen) continue;
    const int x = r.left + f + j;
    for (int y = r.top; y < r.bottom;) {
      const Extent e = VerticalExtent(x, y);
      if (!e.stroke) {
        y = std::max(y + 1, e.bottom);
        continue;
      }
      // Starts with no width; MeasureStrokeWidth sets the sides later. The height is at least one
      // row.
      ShortRect c{I16(x), I16(e.top), I16(x), I16(e.top == e.bottom ? e.bottom + 1 : e.bottom)};
      const ShortRect before = c;
      // A failed check may have altered the rectangle, so it is restored before the next row is
      // computed from its bottom.
      if (!CheckStroke(c)) c = before;
      y = std::max(y + 1, c.bottom + 2);
    }
  }
}

// The checks in order; a stroke that passes the extension but not the width is tried again without
// bridging gaps.
bool CBarRegionAnalyser::CheckStroke(ShortRect& c) {
  const ShortRect before = c;
  if (!ExtendAcrossColumns(c)) return false;
  if (!MeasureStrokeWidth(c)) {
    c = before;
    // The member is changed because VerticalExtent reads it. It must be put back on success and
    // failure alike, or later strokes would be searched without bridging.
    const int16_t bridge = gapBridge_;
    gapBridge_ = 0;
    const bool ok = ExtendAcrossColumns(c) && MeasureStrokeWidth(c) && BelongsToStaff(c) &&
                    ClipAgainstKnownAreas(c) && AddFound(c);
    gapBridge_ = bridge;
    return ok;
  }
  return BelongsToStaff(c) && ClipAgainstKnownAreas(c) && AddFound(c);
}

// Follows the ink of column x up and down from row y, crossing white gaps of at most gapBridge_
// rows: with 6, a gap of 6 is crossed and one of 7 ends the stroke. When no stroke is found,
// bottom tells the caller where to go on.
CBarRegionAnalyser::Extent CBarRegionAnalyser::VerticalExtent(int x, int y) const {
  const RecognitionPage& page = *page_;
  const int height = page.geometry.height;
  int start = y, end = 0;
  if (NextColumnRun(page, start, end, x) != 0) {
    // White: a long gap is returned as it is; a short one belongs to the stroke below it.
    if (end - start > gapBridge_ || end >= height) return {false, start, std::max(end, y + 1)};
    start = end;
    if (NextColumnRun(page, start, end, x) != 0) return {false, y, y + 1};
  }
  int top = start, bottom = end;
  // Upwards, one run at a time, while the white gap above is short.
  while (top > 0) {
    // NextColumnRun moves its start back to the beginning of the run, so top - at is the height of
    // the gap. A gap reaching the page's top ends the search.
    int at = top - 1, gapEnd = 0;
    if (NextColumnRun(page, at, gapEnd, x) == 0) break;  // cannot happen: the row above a run is white
    if (top - at > gapBridge_ || at <= 0) break;
    int runStart = at - 1, runEnd = 0;
    if (NextColumnRun(page, runStart, runEnd, x) != 0) break;
    top = runStart;
  }
  // Downwards in the same way.
  while (bottom < height) {
    int at = bottom, nextStart = 0;
    if (NextColumnRun(page, at, nextStart, x) == 0) break;
    if (nextStart - bottom > gapBridge_ || nextStart >= height) break;
    int runStart = nextStart, runEnd = 0;
    if (NextColumnRun(page, runStart, runEnd, x) != 0) break;
    bottom = runEnd;
  }
  return {true, top, bottom};
}

// Slanted or ragged strokes are followed by probing the columns to the right, each at the middle
// of the extent gathered so far. The result must be taller than one staff space.
bool CBarRegionAnalyser::ExtendAcrossColumns(ShortRect& r) const {
  int top = r.top, bottom = r.bottom;
  for (int i = 0; i <= columnSpread_; ++i) {
    const Extent e = VerticalExtent(r.left + i, (top + bottom) / 2);
    if (!e.stroke) continue;
    top = std::min(top, e.top);
    bottom = std::max(bottom, e.bottom);
  }
  r.top = I16(top);
  r.bottom = I16(bottom);
  return bottom - top > (*current_).spacing;
}

// Sets the right side at the first sharp drop in ink and moves the left side outward over solid
// columns. The rectangle is changed even when the result is false, so the caller keeps a copy.
bool CBarRegionAnalyser::MeasureStrokeWidth(ShortRect& r) const {
  const RecognitionPage& page = *page_;
  // For all three regions the measurement may extend to the right side of the band.
  const int right = regions_[1]->right;
  const ShortRect w = ClampedToPage(page, r.left, r.top, right, r.bottom);
  const int width = w.right - w.left;
  if (width <= 0 || w.bottom <= w.top || width > bufferLength_ || w.left != r.left) return false;
  int mn, mx, mean;
  ColumnProfile(page, w, mn, mx, mean, widthProfile_, page.columnRuns.words);
  int end = -1;
  for (int i = 0; i < width && end < 0; ++i)
    for (int j = 1; j <= riseWindow_ && i + j < width; ++j)
      if (widthProfile_[i] >= widthProfile_[i + j] + riseThreshold_) {
        end = i + j;
        break;
      }
  // Without a drop the stroke extends to the band's right side, and the width limit below decides.
  r.right = I16(end < 0 ? right : r.left + end);
  // Left while the column before holds ink from top to bottom.
  while (r.left > 0) {
    int y = r.top, runEnd = 0;
    if (NextColumnRun(page, y, runEnd, r.left - 1) != 0 || y > r.top || runEnd < r.bottom) break;
    r.left = I16(r.left - 1);
  }
  const int width2 = r.right - r.left;
  return width2 > 0 && width2 < maxStrokeWidth_;
}

// A stroke between the outer lines belongs at once; otherwise this staff must be no farther away
// than its neighbours. With its top line at 500, a stroke from 440 to 480 is 20 away; if the
// previous staff ends at 400 that one is 40 away, and the stroke stays here.
bool CBarRegionAnalyser::BelongsToStaff(const ShortRect& r) const {
  const int mid = (r.left + r.right) / 2;
  // Element 0 carries the x at which the lines are wanted; elements 1 to 5 are read back as their
  // rows.
  int32_t l[6] = {mid};
  GetStaffLinesAt(l, *current_);
  const int y1 = l[1], y5 = l[5];
  if (r.top >= y1 && r.bottom <= y5) return true;
  int d;
  if (r.top < y1 && r.bottom <= y5) d = y1 - r.bottom;
  else if (r.top >= y1) d = r.top - y5;
  else d = std::min(y1 - r.top, r.bottom - y5);
  // Stands for a neighbour that does not exist.
  int previous = 1000, next = 1000;
  if (previous_) {
    int32_t p[6] = {mid};
    GetStaffLinesAt(p, *previous_);
    previous = r.top > p[1] ? r.top - p[5] : p[1] - r.top;
  }
  if (next_) {
    int32_t n[6] = {mid};
    GetStaffLinesAt(n, *next_);
    next = r.bottom < n[5] ? n[1] - r.bottom : r.bottom - n[5];
  }
  return d <= std::min(previous, next);
}

// Cuts the stroke at the first known area that overlaps it, or refuses it when an area contains
// it. The mark list is asked only if no leftover had an effect. What remains must still be taller
// than one staff space.
bool CBarRegionAnalyser::ClipAgainstKnownAreas(ShortRect& r) const {
  auto clip = [&r](const ShortRect& a) {
    // 0 go on, 1 stop, -1 refuse.
    if (ShortRectContains(&a, &r)) return -1;
    const bool leftIn = r.left >= a.left && r.left <= a.right, rightIn = r.right >= a.left && r.right <= a.right;
    if (!leftIn && !rightIn) return 0;
    if (r.bottom >= a.top && r.bottom <= a.bottom) {
      r.bottom = a.top;
    } else if (r.top >= a.top && r.top <= a.bottom) {
      r.top = a.bottom;
    } else if (r.top < a.top && r.bottom > a.bottom) {
      // An area crossing the middle leaves the longer part: for a stroke from 100 to 200 and an
      // area from 140 to 150, the lower 50 rows are kept.
      if (a.top - r.top > r.bottom - a.bottom) r.bottom = a.top;
      else r.top = a.bottom;
    } else {
      return 0;
    }
    return 1;
  };
  int verdict = 0;
  for (int i = 0; leftovers_ && verdict == 0 && i < leftovers_->GetCount(); ++i) {
    ShortRect a;
    a.FromRect(leftovers_->GetItem(i)->rect);
    verdict = clip(a);
  }
  if (verdict == 0 && localizer_) {
    RECT mark{r.left, r.top, r.right, r.bottom};
    if (localizer_->HitsMarkList(&mark)) {
      ShortRect a;
      a.FromRect(mark);
      verdict = clip(a);
    }
  }
  return verdict >= 0 && r.bottom - r.top > (*current_).spacing;
}

// Needs a free place in the array; AddFound checks this, and TryMerge removes an entry first.
void CBarRegionAnalyser::InsertAt(int i, const ShortRect& r) {
  std::copy_backward(found_ + i, found_ + foundCount_, found_ + foundCount_ + 1);
  found_[i] = r;
  ++foundCount_;
}

void CBarRegionAnalyser::RemoveAt(int i) {
  std::copy(found_ + i + 1, found_ + foundCount_, found_ + i);
  --foundCount_;
}

// Joins r to entry i in two cases: touching strokes of nearly equal top and bottom, or touching
// strokes in the same columns, which are pieces of one line.
bool CBarRegionAnalyser::TryMerge(int i, const ShortRect& r) {
  ShortRect& f = found_[i];
  if (!ShortRectsTouch(&f, &r)) return false;
  const double h = std::max(f.bottom - f.top, r.bottom - r.top);
  // Both ends must agree within a fifth of the greater height: for 100 rows, by less than 20.
  if (h > 0 && std::abs(f.bottom - r.bottom) / h < 0.2 && std::abs(f.top - r.top) / h < 0.2) {
    const int oldLeft = f.left;
    f.Include(r);
    if (f.left != oldLeft) {
      // Keep the order: falling left, then falling top.
      const ShortRect moved = f;
      RemoveAt(i);
      int at = 0;
      while (at < foundCount_ && (found_[at].left > moved.left ||
                                  (found_[at].left == moved.left && found_[at].top > moved.top)))
        ++at;
      InsertAt(at, moved);
    }
    return true;
  }
  if (std::abs(f.left - r.left) < 2 && std::abs(f.right - r.right) < 2) {
    f.top = std::min(f.top, r.top);
    f.bottom = std::max(f.bottom, r.bottom);
    return true;
  }
  return false;
}

// Walks from the end of the list, trying to merge with each entry until r's sorted place is
// reached. A full list refuses the stroke before any merge is tried.
bool CBarRegionAnalyser::AddFound(const ShortRect& r) {
  if (foundCount_ >= kMaxFound) return false;
  for (int i = foundCount_ - 1; i >= 0; --i) {
    if (TryMerge(i, r)) return true;
    const ShortRect& f = found_[i];
    if (f.left > r.left || (f.left == r.left && f.top > r.top)) {
      InsertAt(i + 1, r);
      return true;
    }
  }
  InsertAt(0, r);
  return true;
}

// Compares only neighbours in the sorted list, in a single pass.
int CBarRegionAnalyser::RemoveContained() {
  for (int i = 0; i + 1 < foundCount_; ++i) {
    if (ShortRectContains(&found_[i + 1], &found_[i])) RemoveAt(i);
    else if (ShortRectContains(&found_[i], &found_[i + 1])) RemoveAt(i + 1);
  }
  return 1;
}

// Layout: the count, then left, top, right and bottom of each stroke, so 3 strokes take 13 words.
// The array belongs to the analyser and is rewritten by the next call.
const int16_t* CBarRegionAnalyser::Candidates(int* words) {
  candidates_[0] = foundCount_;
  for (int i = 0; i < foundCount_; ++i) {
    int16_t* c = candidates_ + 1 + 4 * i;
    c[0] = found_[i].left;
    c[1] = found_[i].top;
    c[2] = found_[i].right;
    c[3] = found_[i].bottom;
  }
  *words = 1 + 4 * foundCount_;
  return candidates_;
}
