/*
 * Cuts the staff bands and the gaps between them into boxes of black pixels and offers each box to
 * the classifiers. Cut pairs rising and falling edges of a column profile, trims the strips by
 * rows, columns and rows again, and merges overlapping boxes into one list. ClassifyAll needs that
 * list, so Cut runs first; it consumes the boxes that were recognised, and PairPass then tries
 * unions of two leftovers. Recognised symbols go to the localizer and the follower, while the
 * boxes only record what is used up.
 */
#include "recognition/symbols/region_driver.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <new>

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/mark_lists.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/wavy_line.h"

namespace {

constexpr int kRdFirstBoxes = 1000, kRdBoxGrowth = 200;

// Index 1 is the staff's upper edge and index 5 its lower one; on a slanted staff the first and
// last samples differ, so callers take the minimum or maximum of both ends.
int RdY1(const StaffRecord& s, bool last) { return (last ? s.lastSample() : s.sample(0))[1]; }
int RdY5(const StaffRecord& s, bool last) { return (last ? s.lastSample() : s.sample(0))[5]; }
int RdHeight(const StaffRecord& s) { return s.sample(0)[5] - s.sample(0)[1]; }

RECT RdRect(const RegionBox& b) { return RECT{b.realLeft(), b.top, b.right, b.bottom}; }

RegionBox RdBox(const RECT& r) { return RegionBox{I16(r.left), I16(r.top), I16(r.right), I16(r.bottom)}; }

bool RdInside(int x, int y, const RECT& r) { return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom; }

// One box has a corner inside the other (edges included).
bool RdOverlap(const RECT& a, const RECT& b) {
  // Two boxes that cross like a plus sign have no corner inside each other and count as apart;
  // boxes that share just an edge point count as overlapping.
  const auto cornerIn = [](const RECT& p, const RECT& q) {
    return RdInside(p.left, p.top, q) || RdInside(p.right, p.top, q) || RdInside(p.left, p.bottom, q) ||
           RdInside(p.right, p.bottom, q);
  };
  return cornerIn(a, b) || cornerIn(b, a);
}

RECT RdUnion(const RECT& a, const RECT& b) {
  return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
              std::max(a.bottom, b.bottom)};
}

// The next run of values from start: first above threshold, goes on while at least threshold.
// Returns where the scan stopped; runStart is -1 when none was found.
int RdFindProfileRun(int start, int count, int tolerance, int threshold, const int16_t* values, int& runStart,
                     int& runEnd) {
  // With threshold 1 and tolerance 0 the values 0 1 3 1 0 give the run 2 to 4, end excluded: the 3
  // starts it, the 1 after it continues it, and the 1 before it is skipped.
  int i = start;
  while (i < count && values[i] <= threshold) ++i;
  if (i >= count) {
    runStart = runEnd = -1;
    return count;
  }
  runStart = i;
  for (;;) {
    while (i < count && values[i] >= threshold) ++i;
    if (i >= count) {
      runEnd = count;
      return count;
    }
    // A run longer than the tolerance ends at its first dip; a shorter one may bridge a dip of
    // fewer than tolerance values. With the tolerance 0 that the cuts pass, the first dip always
    // ends the run.
    if (i - runStart > tolerance) break;
    int k = i;
    while (k < count && k < i + tolerance && values[k] <= threshold) ++k;
    if (k < count && k < i + tolerance) {
      i = k;
      continue;
    }
    i = std::min(count, i + tolerance);
    break;
  }
  runEnd = i;
  return i;
}

// Black count of every column (rows) of the rectangle, clipped to the page.
void RdProfile(const RecognitionPage& page, int left, int top, int right, int bottom, bool columns, int16_t* out) {
  const int n = columns ? right - left : bottom - top;
  // The output keeps one slot for each column or row of the unclipped rectangle, and slots off the
  // page stay 0. With left at -3, the first page column is written to slot 3.
  std::fill(out, out + std::max(0, n), int16_t{0});
  const int x0 = std::max(0, left), y0 = std::max(0, top);
  const int x1 = std::min<int>(page.geometry.width, right), y1 = std::min<int>(page.geometry.height, bottom);
  if (x0 >= x1 || y0 >= y1) return;
  int mn = 0, mx = 0, mean = 0;
  const ShortRect r{I16(x0), I16(y0), I16(x1), I16(y1)};
  if (columns)
    ColumnProfile(page, r, mn, mx, mean, out + (x0 - left), page.columnRuns.words);
  else
    RowProfile(page, r, mn, mx, mean, out + (y0 - top), page.rowRuns.words);
}

}  // namespace

CRegionDriver::CRegionDriver(const RecognitionPage& page, CPageLocalizer& localizer, RegionClassifierFollower* follower)
    : page_(page), localizer_(localizer), staves_(page.staffList), follower_(follower) {
  // The recorded capacity is one less than the allocation, so a region as wide as the page makes
  // Reserve replace this buffer; read columns_.get() only after Cut.
  columnCapacity_ = page.geometry.width;
  columns_.reset(new int16_t[static_cast<size_t>(columnCapacity_) + 1]);
  boxes.reserve(kRdFirstBoxes);
}

CRegionDriver::~CRegionDriver() = default;

// Returns a buffer with room for more than the needed values. A need of 100 against a capacity of
// 100 allocates 101; the old contents are lost and earlier pointers into the buffer become
// invalid. When the allocation fails, the old buffer and capacity stay as they were. Memory from
// the allocator hook is released with delete[], because the unique_ptr owns it.
int16_t* CRegionDriver::Reserve(std::unique_ptr<int16_t[]>& buffer, int& capacity, int needed) {
  if (needed < capacity) return buffer.get();
  const size_t count = static_cast<size_t>(needed) + 1;
  const RegionBufferAllocator allocate = localizer_.Context().regionAllocator;
  int16_t* fresh = allocate ? allocate(count) : new (std::nothrow) int16_t[count];
  if (!fresh) throw CLocLostLocalizerAllocateError();
  buffer.reset(fresh);
  capacity = static_cast<int>(count);
  return fresh;
}

int CRegionDriver::Run() {
  Cut();
  ClassifyAll();
  return 0;
}

// Regions are numbered from the top: odd ones are staff bands, even ones the gaps around them.
// With two staves, 0 is the space above, 1 and 3 the bands, 2 the gap between and 4 the space
// below. False means no staves or a number out of range, and r and H are then not set.
bool CRegionDriver::RegionRect(int region, RECT& r, int& H) const {
  const int n = staves_ ? staves_->count : 0;
  if (region < 0 || region > 2 * n || n == 0) return false;
  const int k = region / 2;
  if (region % 2 == 1) {
    const StaffRecord& s = staves_->staves[k];
    H = RdHeight(s);
    // A band reaches half a staff height past the outer lines: lines at 100 and 140 give 80 to
    // 160. Bands therefore overlap the gaps, and a symbol cut from both is joined again by
    // AddOrMergeBox.
    r = RECT{s.leftX, std::max(0, std::min(RdY1(s, false), RdY1(s, true)) - H / 2), s.rightX,
             std::max(RdY5(s, false), RdY5(s, true)) + H / 2};
  } else if (k == 0) {
    const StaffRecord& s = staves_->staves[0];
    H = RdHeight(s);
    r = RECT{s.leftX, 0, s.rightX, std::min(RdY1(s, false), RdY1(s, true))};
  } else if (k == n) {
    const StaffRecord& s = staves_->staves[n - 1];
    H = RdHeight(s);
    r = RECT{s.leftX, std::max(RdY5(s, false), RdY5(s, true)), s.rightX, page_.geometry.height};
  } else {
    const StaffRecord& a = staves_->staves[k - 1];
    const StaffRecord& b = staves_->staves[k];
    H = (RdHeight(a) + RdHeight(b)) / 2;
    // Taking the higher end of the upper staff's lower edge and the lower end of the next staff's
    // upper edge covers the whole gap when the staves slant.
    r = RECT{std::min(a.leftX, b.leftX), std::max(0, std::min(RdY5(a, false), RdY5(a, true))),
             std::max(a.rightX, b.rightX), std::max(RdY1(b, false), RdY1(b, true))};
  }
  return true;
}

void CRegionDriver::Cut() {
  RecognitionProgress& progress = localizer_.Context().Progress();
  const int n = staves_ ? staves_->count : 0;
  const int p = progress.GetPos();
  // The progress still to go, up to 600 from a position of 500 on and up to 200 before it, is
  // shared among the regions: from 100 with two staves, each step is 100 / 5 = 20. Skipped regions
  // step too, so the total holds for any flags.
  progress.SetStep(((p >= 500 ? 600 : 200) - p) / (2 * n + 1));
  for (int region = 0; region <= 2 * n; ++region) {
    progress.Step();
    const bool band = region % 2 == 1;
    if (!(flags & (band ? region_flags::kBands : region_flags::kGaps))) continue;
    RECT r;
    int H = 0;
    if (RegionRect(region, r, H)) Split(r.left, r.top, r.right, r.bottom, H / 2);
  }
}

void CRegionDriver::Split(int left, int top, int right, int bottom, int h) {
  left = std::max(0, left);
  right = std::min<int>(right, page_.geometry.width);
  const int n = right - left;
  if (n <= 0 || bottom <= top) return;
  int16_t* d = Reserve(columns_, columnCapacity_, n);
  RdProfile(page_, left, top, right, bottom, true, d);
  // Each slot becomes the change to the next column, in place; the loop below then gathers every
  // slope into a single edge, a rise at its first column and a fall at its last. Counts 2 5 9 9 4
  // 2 become 3 4 0 -5 -2 0 and then 7 0 0 0 -7 0.
  for (int i = 0; i + 1 < n; ++i) d[i] = static_cast<int16_t>(d[i + 1] - d[i]);
  d[n - 1] = 0;
  enum { kNone, kRising, kFalling } state = kNone;
  int anchor = 0;
  for (int i = 0; i < n; ++i) {
    const int v = d[i];
    switch (state) {
      case kNone:
        if (v != 0) {
          state = v > 0 ? kRising : kFalling;
          anchor = i;
        }
        break;
      case kRising:
        if (v > 0) {
          d[anchor] = static_cast<int16_t>(d[anchor] + v);
          d[i] = 0;
        } else if (v == 0) {
          state = kNone;
        } else {
          state = kFalling;
          anchor = i;
        }
        break;
      case kFalling:
        if (v < 0) {
          d[i] = static_cast<int16_t>(d[i] + d[i - 1]);
          d[i - 1] = 0;
        } else if (v == 0) {
          state = kNone;
        } else {
          state = kRising;
          anchor = i;
        }
        break;
    }
  }
  for (int b = 0; b < n;) {
    // An edge must gain at least 4 black pixels to open a box.
    if (d[b] < 4) {
      ++b;
      continue;
    }
    int e = b, best = INT_MAX, sum = d[b];
    for (int i = b + 1; i - b < h && i < n; ++i) {
      sum += d[i];
      // The best partner is the fall that brings the running sum closest to zero, where the column
      // count is back at its level before the rise; of equal ones the nearest wins.
      if (d[i] < 0 && std::abs(sum) < std::abs(best)) {
        best = sum;
        e = i;
      }
    }
    // When no fall was found, e is still b and nothing is cut. The scan goes on just past the
    // middle of the pair, so a pair 10 to 30 resumes at 22 and later pairs may overlap it.
    if (e - b >= 2) CutRows(left + b, top, left + e, bottom);
    // The cuts below reuse the column buffer only through their own buffers.
    b = (b + e) / 2 + 2;
  }
}

void CRegionDriver::CutRows(int left, int top, int right, int bottom) {
  const int count = bottom - top;
  int16_t* rows = Reserve(rowsA_, capacityA_, count);
  RdProfile(page_, left, top, right, bottom, false, rows);
  int start = 0, s = 0, e = 0;
  while (start < count) {
    start = RdFindProfileRun(start, count, 0, 1, rows, s, e);
    if (s < 0) break;
    CutColumns(left, top + s, right, top + e);
    rows = rowsA_.get();
  }
}

void CRegionDriver::CutColumns(int left, int top, int right, int bottom) {
  const int count = right - left;
  if (count <= 0 || bottom <= top) return;
  int16_t* cols = Reserve(columnsB_, capacityB_, count);
  RdProfile(page_, left, top, right, bottom, true, cols);
  // The smallest count stands for what all columns share, such as staff lines running through.
  // With a minimum of 6, a run starts at 9 and goes on while the count is at least 8.
  int m = INT_MAX;
  for (int i = 0; i < count; ++i) m = std::min<int>(m, cols[i]);
  int start = 0, s = 0, e = 0;
  while (start < count) {
    start = RdFindProfileRun(start, count, 0, m + 2, cols, s, e);
    if (s < 0) break;
    CollectBoxes(left + s, top, left + e, bottom);
    cols = columnsB_.get();
  }
}

void CRegionDriver::CollectBoxes(int left, int top, int right, int bottom) {
  const int count = bottom - top;
  if (count <= 0 || right <= left) return;
  int16_t* rows = Reserve(rowsC_, capacityC_, count);
  RdProfile(page_, left, top, right, bottom, false, rows);
  int start = 0, s = 0, e = 0;
  while (start < count) {
    start = RdFindProfileRun(start, count, 0, 1, rows, s, e);
    if (s < 0) break;
    const RegionBox box{I16(left), I16(top + s), I16(right), I16(top + e)};
    // AddOrMergeBox appends the union itself when it merges, so the box is added here only if it
    // met no other.
    if (!AddOrMergeBox(box)) Append(box);
  }
}

void CRegionDriver::Append(const RegionBox& box) {
  // Capacity grows by a fixed amount, and growing moves the boxes, so no reference to an element
  // may be kept across an append.
  if (boxes.size() == boxes.capacity()) boxes.reserve(boxes.capacity() + kRdBoxGrowth);
  boxes.push_back(box);
}

// Grows the new rectangle over each box it overlaps until a full scan finds none, then appends the
// union. A removed box is replaced by the last one, so the list has no lasting order. Restarting
// the scan ends because every merge shortens the list.
int CRegionDriver::AddOrMergeBox(const RegionBox& box) {
  RECT merged = RdRect(box);
  bool any = false;
  for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i) {
    if (!RdOverlap(RdRect(boxes[i]), merged)) continue;
    merged = RdUnion(merged, RdRect(boxes[i]));
    boxes[i] = boxes.back();
    boxes.pop_back();
    any = true;
    i = static_cast<int>(boxes.size());  // the union is offered to all again
  }
  if (any) Append(RdBox(merged));
  return any ? 1 : 0;
}

// Needs the staves sorted from top to bottom, as the scan stops once the distance no longer falls;
// a tie goes to the upper staff. The answer is also 0 when there are no staves, so check the count
// before using it as an index.
int CRegionDriver::NearestStave(const RECT& box) const {
  if (!staves_ || staves_->count <= 0) return 0;
  const int middle = (box.top + box.bottom) / 2;
  int best = INT_MAX, answer = 0;
  for (int i = 0; i < staves_->count; ++i) {
    const StaffRecord& s = staves_->staves[i];
    const int staffMiddle = (RdY1(s, false) + RdY5(s, false) + RdY1(s, true) + RdY5(s, true)) / 4;
    const int distance = std::abs(middle - staffMiddle);
    if (distance >= best) break;
    best = distance;
    answer = i;
  }
  return answer;
}

void CRegionDriver::ClassifyAll() {
  RecognitionContext& context = localizer_.Context();
  // A classifier is made only when its flag is set, and ClassifyBox skips those left null.
  if (flags & region_flags::kRests) rest_ = context.Classifiers().MakeRestClassifier(page_, columns_.get());
  if (flags & region_flags::kRegions) region_ = context.Classifiers().MakeRegionClassifier(page_, columns_.get());
  if (flags & region_flags::kMarks)
    marks_ = std::make_unique<CMarkCandidate>(page_, localizer_.markLists, context.options.Has(recognition_flag::kPedals));
  RecognitionProgress& progress = context.Progress();
  const int n = staves_ ? staves_->count : 0;
  int sum = 0;
  for (int i = 0; i < n; ++i) sum += staves_->staves[i].spacing;
  const int a = n > 0 ? sum / n : 0;
  const int count = static_cast<int>(boxes.size());
  int p = progress.GetPos();
  // Progress steps once per 100 boxes: from 200 with 400 boxes each step is 100 * 100 / 400 = 25,
  // which reaches 300 after four.
  progress.SetStep(count ? ((p >= 500 ? 700 : 300) - p) * 100 / count : ((p >= 500 ? 700 : 300) - p) * 100);
  for (int i = 0; i < count; ++i) {
    if (i % 100 == 0) progress.Step();
    RegionBox& b = boxes[i];
    if (b.consumed() || b.top == b.bottom || b.left == b.right) continue;
    RECT r = RdRect(b);
    if (ClassifyBox(r)) boxes[i].Consume();
  }
  if (flags & region_flags::kPairs) {
    // PairPass should see leftovers only. The last box fills the hole, so i stays put and the
    // moved box is tested next.
    for (size_t i = 0; i < boxes.size();) {
      if (boxes[i].consumed()) {
        boxes[i] = boxes.back();
        boxes.pop_back();
      } else {
        ++i;
      }
    }
    PairPass(4 * a);
  }
  rest_.reset();
  region_.reset();
  if (marks_) marks_->Clear();
  marks_.reset();
}

// Looks for symbols broken in two by classifying the union of two boxes that are still free.
// Nested boxes are passed over, as is a union wider or higher than the limit, which is four times
// the mean staff spacing.
void CRegionDriver::PairPass(int limit) {
  RecognitionProgress& progress = localizer_.Context().Progress();
  const int count = static_cast<int>(boxes.size());
  const int p = progress.GetPos();
  progress.SetStep(count ? ((p >= 500 ? 800 : 500) - p) * 100 / count : 0);
  for (int d = 0; d < count; ++d) {
    if (d % 100 == 0) progress.Step();
    for (int i = d + 1; i < count && !boxes[d].consumed(); ++i) {
      if (boxes[i].consumed()) continue;
      const RECT bd = RdRect(boxes[d]), bi = RdRect(boxes[i]);
      if (RectContains(bd, bi) || RectContains(bi, bd)) continue;
      const RECT u = RdUnion(bd, bi);
      if (u.right - u.left > limit || u.bottom - u.top > limit) continue;
      if (u.top == u.bottom || u.left == u.right) continue;
      RECT taken = u;
      if (!ClassifyBox(taken)) continue;
      boxes[d].Consume();
      boxes[i].Consume();
      // The classifier may have changed taken, so boxes inside either that rectangle or the plain
      // union are used up and cannot be recognised again as parts of the same symbol.
      for (RegionBox& other : boxes) {
        const RECT o = RdRect(other);
        if (RectContains(taken, o) || RectContains(u, o)) other.Consume();
      }
      break;
    }
  }
}

// Offers the box to the rest, region, arpeggio and mark tests in that order and returns 1 at the
// first that takes it, so an earlier test hides the box from the later ones. The box may come back
// as the rectangle that was recognised.
int CRegionDriver::ClassifyBox(RECT& box) {
  const int stave = NearestStave(box);
  if (rest_) {
    RECT copy = box;
    int kind = 0, extra = 0, lastKind = 0;
    bool accepted = false;
    int previous = -1;  // the box above taken in the previous turn
    while (rest_->Classify(copy, stave, kind, extra)) {
      accepted = true;
      box = copy;
      lastKind = kind;
      // The box above is used up only now that the union with it has been accepted; after a
      // refusal it stays free, and box keeps the last accepted rectangle.
      if (previous >= 0) boxes[previous].Consume();
      previous = -1;
      if (kind < 5 || kind > 7) break;
      const int w = copy.right - copy.left, h = copy.bottom - copy.top;
      for (size_t j = 0; j < boxes.size(); ++j) {
        const RegionBox& above = boxes[j];
        if (above.consumed()) continue;
        const RECT a = RdRect(above);
        // The box above may stick out by half the rest's width on each side and must end less than
        // half its height above it. For a rest at x 100 to 120 and y 200 to 230, it must lie
        // within x 90 to 130 and end at y 186 to 200.
        if (a.bottom > copy.top || a.left < copy.left - w / 2 || a.right > copy.right + w / 2) continue;
        if (copy.top - a.bottom >= h / 2) continue;
        previous = static_cast<int>(j);
        break;
      }
      if (previous < 0) break;
      copy = RdUnion(copy, RdRect(boxes[previous]));
    }
    if (accepted) {
      // A CLocExc while storing the rest is swallowed, and the box still counts as taken.
      try {
        localizer_.GetStave(stave);
        localizer_.restList.AddSignItem(stave, box, lastKind);
      } catch (const CLocExc&) {
      }
      return 1;
    }
  }
  if (region_) {
    int a = 0, b = 0;
    // Declared outside the try, so a CLocExc from the follower leaves the box taken, while one
    // from GetStave or Classify passes it on to the next tests.
    bool taken = false;
    try {
      CLocalizerBase& params = localizer_.GetStave(stave)->params;
      taken = region_->Classify(box, stave, a, b, params);
      if (taken && follower_) follower_->AddClassifierResult(stave, *region_);
    } catch (const CLocExc&) {
    }
    if (taken) return 1;
  }
  if ((flags & region_flags::kArpeggios) && staves_ && stave < staves_->count) {
    RECT piece = box;
    if (IsWavyVerticalLine(page_, piece, columns_.get(), columnCapacity_, RdHeight(staves_->staves[stave]) / 4)) {
      localizer_.AddArpeggioPiece(stave, piece);
      return 1;
    }
  }
  if (marks_) {
    // The classifier works on a copy, so a refused box goes back to the caller unchanged, which
    // PairPass needs for its next tries.
    RECT copy = box;
    if (marks_->Classify(copy, stave)) {
      box = copy;
      return 1;
    }
  }
  return 0;
}

// Returns 1 after a run, 0 when the page has no staves and -1 when memory ran out; symbols stored
// before such a failure are not taken back here.
int RunRegionDriver(CPageLocalizer& loc, const RecognitionPage& page, uint32_t flags, std::vector<RegionBox>* boxes,
                    RegionClassifierFollower* follower) {
  if (!page.staffList || page.staffList->count <= 0) return 0;
  try {
    CRegionDriver driver(page, loc, follower);
    driver.flags = flags;
    driver.Cut();
    // Copied between the two steps, so the caller gets the boxes as cut, before any is consumed or
    // removed.
    if (boxes) *boxes = driver.boxes;
    driver.ClassifyAll();
  } catch (const CLocLostLocalizerAllocateError&) {
    return -1;
  } catch (const std::bad_alloc&) {  // the column buffer or the box array
    return -1;
  }
  return 1;
}
