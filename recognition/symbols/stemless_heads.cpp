/*
 * Finds stemless heads in a region by cutting it into slots about one head high and putting each
 * slot's box through two stages: PrepareHead moves the edges onto the ink, then TestHead measures
 * the box and refuses at the first value out of range. A box that passes is recorded, and
 * SearchNeighbours tries the places beside it. The stages talk through members: LoadStave must set
 * the stave and s first, and FindLineThrough must set onLine before the position, hole and
 * crossings are measured. Accepted heads also feed a running mean width that later boxes are
 * widened by.
 */
#include "recognition/symbols/stemless_heads.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/region_moments.h"
#include "recognition/symbols/rest_classifier.h"

namespace {

constexpr int kShMaxStaves = 36;

int shTrunc(double v) { return static_cast<int>(v); }

// Even steps belong to lines and odd steps to spaces. The second modulo keeps negative steps
// right: -3 % 2 is -1, which becomes 1 and so counts as odd.
bool shParityMatches(int t, bool onLine) { return ((t % 2 + 2) % 2 == 0) == onLine; }

// Whether the clipped row profile of r (capacity entries at most) would hold no zero: every row of
// r lies on the page and has ink inside it. Stops at the first empty row.
bool shEveryRowInked(const RecognitionPage& page, const RECT& r, int capacity) {
  const int n = r.bottom - r.top;
  if (n <= 0 || n > capacity || r.top < 0 || r.bottom > page.geometry.height) return false;
  const int x0 = std::max<int>(0, r.left), x1 = std::min<int>(page.geometry.width, r.right);
  if (x0 >= x1) return false;
  const int16_t* record = GetRowRecord(page, r.top, page.rowRuns.words);
  for (int i = 0; i < n; ++i, record = NextRecord(record))
    if (BlackInSpan(x0, x1, record) == 0) return false;
  return true;
}

}  // namespace

CStemlessHeadClassifier::CStemlessHeadClassifier(const RecognitionPage& page, int16_t* buffer, int capacity)
    : page_(page), staves_(page.staffList), ledgerProbe_(std::make_unique<CLocStem>()), buffer_(buffer),
      capacity_(capacity) {
  fitRuns_.assign(static_cast<size_t>(std::max<int>(0, page.geometry.width)), 0);
  fitStamps_.assign(fitRuns_.size(), 0);
  // The longer page side bounds the rows or columns of a box on the page, so a profile fits in the
  // classifier's own buffer.
  if (!buffer_) {
    capacity_ = std::max<int>(page.geometry.width, page.geometry.height) + 1;
    own_ = std::make_unique<int16_t[]>(static_cast<size_t>(capacity_));
    buffer_ = own_.get();
  }
}

CStemlessHeadClassifier::~CStemlessHeadClassifier() = default;

bool CStemlessHeadClassifier::Ink(int x, int y) const { return PageInk(page_, x, y); }

bool CStemlessHeadClassifier::RowRun(int y, int x, int& start, int& end) const {
  return PageRowRun(page_, y, x, start, end);
}

bool CStemlessHeadClassifier::ColumnRun(int x, int y, int& start, int& end) const {
  return PageColumnRun(page_, x, y, start, end);
}

int CStemlessHeadClassifier::ColumnInk(int x, int y, int top, int bottom) const {
  int start = 0, end = 0;
  if (!ColumnRun(x, y, start, end)) return 0;
  return std::max(0, std::min(end, bottom) - std::max(start, top));
}

// L[0] carries the column in; callers then read L[1] as the top line's row and L[5] as the bottom
// line's, so L needs six entries.
void CStemlessHeadClassifier::Lines(int x, int32_t* L) const {
  L[0] = x;
  GetStaffLinesAt(L, stave);
}

bool CStemlessHeadClassifier::LoadStave(const RECT& r, int k) {
  if (!staves_ || k < 0 || k >= staves_->count || k >= kShMaxStaves) return false;
  stave = staves_->staves[k];
  s = stave.spacing;
  T = stave.barThreshold;
  if (s < 2) return false;
  // Counts how many heads of 0.9 spaces fit in the region: 75 rows at s = 20 give 75 / 18, so 4
  // slots. Refusing 0 slots here is what lets Classify divide by the count.
  slotCount = static_cast<int16_t>(std::clamp(shTrunc((r.bottom - r.top) / (0.9 * s)), 0, 32767));
  return slotCount >= 1;
}

// The head list starts empty on each call, while headsSeen and the mean sizes carry on from
// earlier regions. params_ is set only while the slots are tested, for CountLedgerLines.
bool CStemlessHeadClassifier::Classify(RECT& box, int k, int& a, int& /*b*/, CLocalizerBase& params) {
  a = 0;
  headCount = 0;
  noteCount = 0;
  if (!LoadStave(box, k)) return false;
  params_ = &params;
  RECT R = box;
  for (;;) {  // rows white across the whole region come off the top
    if (R.top >= R.bottom) break;
    int start = 0, end = 0;
    if (RowRun(R.top, std::max<int>(0, R.left), start, end) || start > R.left || end < R.right) break;
    ++R.top;
  }
  // The slot count comes from the untrimmed box but the slot height from the trimmed one. With 4
  // slots and 70 rows left, g is 17 and the last 2 rows fall in no slot; PrepareHead may still
  // grow a box past its slot.
  const int n = slotCount;
  const int g = (R.bottom - R.top) / n;
  for (int j = 0; j < n; ++j) {
    const RECT slot{R.left, R.top + j * g, R.right, R.top + (j + 1) * g};
    RECT S = slot;
    if (TestAndRecord(S)) {
      SearchNeighbours(S);
      continue;
    }
    // A refused slot gets a second try that starts just right of its first column with the least
    // ink, which cuts off whatever stands to the left. A profile of 9, 4, 2, 2, 7 has its least at
    // index 2, so the left edge moves in by 3.
    if (R.right - R.left <= 2) continue;
    S = slot;
    const int count = ClippedProfile(page_, S, true, buffer_, capacity_);
    if (count <= 0) continue;
    const int16_t least = *std::min_element(buffer_, buffer_ + count);
    const int first = static_cast<int>(std::find(buffer_, buffer_ + count, least) - buffer_);
    S.left += first + 1;
    if (S.left < S.right && TestAndRecord(S)) SearchNeighbours(S);
  }
  params_ = nullptr;
  noteCount = headCount;
  return headCount > 0;
}

// S is refined in place, so the caller goes on with the fitted box, which SearchNeighbours needs.
// Once the list is full a head is no longer stored but still answers true.
bool CStemlessHeadClassifier::TestAndRecord(RECT& S) {
  if (!PrepareHead(S) || !TestHead(S)) return false;
  if (headCount < kRegionNotes) {
    noteBoxes[headCount] = S;
    noteCodes[headCount] = position;
    ++headCount;
  }
  return true;
}

// Tries boxes of the same size half a box height up or down on either side, where the heads of a
// second would stand. For a head at columns 100 to 130 and rows 50 to 70, the lower right try is
// 130 to 160, rows 60 to 80. Heads found here are recorded but not searched around in turn.
void CStemlessHeadClassifier::SearchNeighbours(const RECT& S) {
  const int a = S.left, b = S.top, c = S.right, d = S.bottom;
  const int f = (d - b) / 2;
  const double u = (c - a) * 0.7;
  // The second try overlaps the head, shifted by 0.7 of its width instead of a whole one. Its rows
  // are those the first try left in `beside`, since TestAndRecord refines its argument; its
  // columns are computed afresh.
  const auto tryBoth = [&](RECT beside, double shift) {
    if (TestAndRecord(beside)) return true;
    RECT moved{shTrunc(a + shift), beside.top, shTrunc(c + shift), beside.bottom};
    return TestAndRecord(moved);
  };
  tryBoth(RECT{2 * a - c, b + f, a, d + f}, -u);  // left, half lower
  tryBoth(RECT{c, b + f, 2 * c - a, d + f}, u);   // right, half lower
  // The upper left is searched only after a head was found at the upper right; the results of the
  // two lower tries are not looked at.
  if (!tryBoth(RECT{c, b - f, 2 * c - a, d - f}, u)) return;  // right, half higher
  tryBoth(RECT{2 * a - c, b - f, a, d - f}, -u);  // left, half higher
}

bool CStemlessHeadClassifier::PrepareHead(RECT& S) {
  S.left = std::max<int>(0, S.left);
  S.top = std::max<int>(0, S.top);
  S.right = std::min<int>(page_.geometry.width, S.right);
  S.bottom = std::min<int>(page_.geometry.height, S.bottom);
  // A box too narrow for a head is widened to the right, to the mean width once heads were seen
  // and to two spaces before that: at s = 20, a box 22 wide becomes 40.
  if (S.right - S.left < 1.3 * s)
    S.right = std::min<int>(page_.geometry.width, S.left + (headsSeen ? shTrunc(meanHeadWidth) : 2 * s));
  if (S.right <= S.left || S.bottom <= S.top) return false;
  // The steps depend on each other: columns are measured within the current rows, and a row is
  // open relative to the current width. So the rows are trimmed again after the first column fit,
  // and the columns are fitted again after the rows were extended.
  TrimOpenRows(S);
  FitHeadColumns(S);
  TrimOpenRows(S);
  ExtendShortHead(S);
  FitHeadColumns(S);
  return S.bottom - S.top > s / 2.0 && S.right - S.left > s / 2.0;
}

void CStemlessHeadClassifier::TrimOpenRows(RECT& S) const {
  const int w = S.right - S.left;
  if (w <= 0 || S.bottom <= S.top) return;
  const int mid = (S.top + S.bottom) / 2;
  RunCursor rows(page_, false);
  // A row white from the left (or right) edge over more than half the width.
  const auto open = [&](int y, bool fromLeft) {
    int start = 0, end = 0;
    if (fromLeft) {
      if (PageCursorRun(rows, page_, false, y, S.left, start, end)) return false;
      // For a box 30 wide, a white run of 16 from the edge makes the row open and one of 15 does
      // not.
      return 2 * (std::min<int>(end, S.right) - S.left) > w;
    }
    if (PageCursorRun(rows, page_, false, y, S.right - 1, start, end)) return false;
    return 2 * (S.right - std::max<int>(start, S.left)) > w;
  };
  // The search goes outwards from the middle, so the nearest open row becomes the limit and is
  // itself left out. The right edge is consulted only when no row is open from the left.
  for (const bool fromLeft : {true, false}) {
    int found = -1;
    for (int y = mid - 1; y >= S.top && found < 0; --y)
      if (open(y, fromLeft)) found = y;
    if (found >= 0) {
      S.top = found + 1;
      break;
    }
  }
  const int mid2 = (S.top + S.bottom) / 2;
  for (const bool fromLeft : {true, false}) {
    int found = -1;
    for (int y = std::max<int>(mid2, S.top); y < S.bottom && found < 0; ++y)
      if (open(y, fromLeft)) found = y;
    if (found >= 0) {
      S.bottom = found;
      break;
    }
  }
}

// Moves the left and right edges by the length of each column's ink run through the middle row,
// clipped to the box's rows. Those rows stay fixed during a fit, which keeps the cached runs
// valid; raising the stamp discards them without clearing the array.
void CStemlessHeadClassifier::FitHeadColumns(RECT& S) {
  if (S.right <= S.left || S.bottom <= S.top) return;
  const int m = (S.top + S.bottom) / 2;
  const int top = S.top, bottom = S.bottom;
  // Each column's run is read once per fit.
  ++fitStamp_;
  RunCursor columns(page_, true), middleRow(page_, false);
  const auto inkAt = [&](int x) {
    int start = 0, end = 0;
    return PageCursorRun(middleRow, page_, false, m, x, start, end);
  };
  const auto run = [&](int x) {
    if (x < 0 || x >= static_cast<int>(fitRuns_.size())) return 0;
    if (fitStamps_[size_t(x)] != fitStamp_) {
      fitStamps_[size_t(x)] = fitStamp_;
      int start = 0, end = 0;
      fitRuns_[size_t(x)] =
          PageCursorRun(columns, page_, true, x, m, start, end) ? std::max(0, std::min(end, bottom) - std::max(start, top)) : 0;
    }
    return fitRuns_[size_t(x)];
  };
  const int thin = static_cast<int>(std::ceil(0.4 * s));
  const int step = std::max(2, shTrunc(0.1 * s));
  // 1. A black left column: out while the run does not get longer.
  if (inkAt(S.left)) {
    // An equal run is passed only when the column after it is shorter, so a line of constant
    // thickness does not draw the edge out. The edge may step onto the first white column; the
    // next loop brings it back.
    while (S.left > 0) {
      const int here = run(S.left), beyond = run(S.left - 1);
      if (beyond > here) break;
      if (beyond == here && !(S.left > 1 && run(S.left - 2) < beyond)) break;
      --S.left;
    }
  }
  // 2. In over white columns.
  while (S.left < S.right && !inkAt(S.left)) ++S.left;
  // 3. In past thin columns unless the runs grow fast right after.
  while (S.left < S.right && run(S.left) <= thin) {
    // A steep start is the head's own end and stays. At s = 20, where thin is 8 and step is 2,
    // runs of 4, 8, 13 stop the trimming, while 4, 5, 6 lose the first column.
    const int r0 = run(S.left), r1 = run(S.left + 1), r2 = run(S.left + 2);
    if (r1 > r0 + step && r2 > r1 + step) break;
    ++S.left;
  }
  if (S.left >= S.right) return;
  // 4. The right edge out while the run beyond is black and not longer.
  int last = run(S.right - 1), equal = 0;
  while (S.right < page_.geometry.width && inkAt(S.right)) {
    const int beyond = run(S.right);
    if (beyond > last) break;
    // Counts columns in a row with the same run. At s = 20, runs of 9, 3, 3, 3, 3, 3 bring it to 4
    // at the last one, and the edge goes back by 4 columns; step 5 then deals with the thin column
    // that remains.
    equal = beyond == last ? equal + 1 : 0;
    ++S.right;
    last = beyond;
    if (equal > 3 && beyond < s / 2.0) {  // a line running on: take it back
      S.right -= equal;
      break;
    }
  }
  while (S.right > S.left && !inkAt(S.right - 1)) --S.right;
  // 5. In past thin columns from the right.
  while (S.right > S.left && run(S.right - 1) < 0.4 * s) {
    const int r0 = run(S.right - 1), r1 = run(S.right - 2), r2 = run(S.right - 3);
    if (r1 > r0 + step && r2 > r1 + step) break;
    --S.right;
  }
}

// For a box under one space high, whose edge may cut through the hole. Downwards it follows the
// white run while it closes inside the box, recentring x on each row, then takes in the black rim
// beneath.
void CStemlessHeadClassifier::ExtendShortHead(RECT& S) const {
  if (S.bottom - S.top >= s || S.right <= S.left) return;
  const auto inside = [&](int start, int end) { return start > S.left && end < S.right; };
  int x = (S.left + S.right) / 2, start = 0, end = 0;
  int y = S.bottom;
  if (y < page_.geometry.height && !RowRun(y, x, start, end) && inside(start, end)) {
    while (y < page_.geometry.height && !RowRun(y, x, start, end) && inside(start, end)) {
      x = (start + end) / 2;
      ++y;
    }
    while (y < page_.geometry.height && RowRun(y, x, start, end) && inside(start, end)) ++y;
    S.bottom = y;
  }
  // Upwards only hole rows are added, along the box's middle column, and no further than a height
  // of one space.
  x = (S.left + S.right) / 2;
  while (S.bottom - S.top < s && S.top > 0 && !RowRun(S.top - 1, x, start, end) && inside(start, end)) --S.top;
}

// Looks for a row inked across the whole box, from the middle outwards over a quarter of the
// height each way. The result decides which windows, parity and hole measure the later tests use.
void CStemlessHeadClassifier::FindLineThrough(const RECT& S) {
  onLine = false;
  lineRow = 0;
  const int b = S.top, d = S.bottom, a = S.left, c = S.right;
  const int e = (b + d) / 2, n = (d - b) / 4;
  const auto isLine = [&](int y) {
    int start = 0, end = 0;
    return y >= b && y < d && RowRun(y, a, start, end) && start <= a && end >= c;
  };
  for (int i = 0; i < n && !onLine; ++i) {
    for (const int dir : {-1, 1}) {
      const int y = e + dir * i;
      if (!isLine(y)) continue;
      int more = 0;
      while (isLine(y + dir * (more + 1))) ++more;
      onLine = true;
      // Takes the middle of the line's thickness, counted away from the box's middle: found at row
      // 60 going up with 3 more rows, the line is put at 59.
      lineRow = y + dir * (more / 2);
      break;
    }
  }
  // A line nearer to the box's edge than to its middle does not run through the head. In rows 50
  // to 70, a line at 54 is 4 from the top but 6 from the middle, so it is dropped.
  if (onLine && std::min(lineRow - b, d - lineRow) < std::abs(lineRow - e)) onLine = false;
}

// Finds the rows to measure from the right rim: ink runs through the middle row, from the centre
// column rightwards, are joined into one span until a run lies strictly inside it. The widest
// closed white run through the centre column on those rows is the result.
int CStemlessHeadClassifier::HoleWidth(const RECT& S) {
  const int a = S.left, b = S.top, c = S.right, d = S.bottom;
  const int cx = (a + c) / 2, m = (b + d) / 2;
  const int top = b + 1, bottom = d - 1;
  int spanTop = 0, spanBottom = 0;
  bool any = false;
  for (int x = cx; x < c; ++x) {
    int start = 0, end = 0;
    if (!ColumnRun(x, m, start, end)) continue;
    start = std::max(start, top);
    end = std::min(end, bottom);
    if (end <= start) continue;
    if (any && start > spanTop && end < spanBottom) break;
    spanTop = any ? std::min(spanTop, start) : start;
    spanBottom = any ? std::max(spanBottom, end) : end;
    any = true;
  }
  meanHoleWidth = 0;
  if (!any) return 0;
  int widest = 0, total = 0, thinRims = 0;
  for (int y = spanTop; y < spanBottom; ++y) {
    int start = 0, end = 0;
    if (RowRun(y, cx, start, end)) continue;
    if (start <= a || end >= c) continue;  // not closed inside the box
    widest = std::max(widest, end - start);
    total += end - start;
    int rs = 0, re = 0;
    if (RowRun(y, start - 1, rs, re) && re - rs < 5) ++thinRims;
  }
  // The division is by all rows of the span, also those without a closed white run: 8 rows of 12
  // in a span of 10 give 9.
  meanHoleWidth = total / (spanBottom - spanTop);
  // More than five rows with a left rim under 5 pixels report no hole, and a width of 0 falls
  // outside the holeWidth window.
  return thinRims > 5 ? 0 : widest;
}

// The first white row at or below the middle gives the columns to look at; the height is the
// longest white column run through the middle row. The rise is the share of columns whose run
// starts higher than the last one measured: 6 of 20 give 0.3.
void CStemlessHeadClassifier::HoleHeight(const RECT& S, int& holeH, double& rise) const {
  const int a = S.left, b = S.top, c = S.right, d = S.bottom;
  const int cx = (a + c) / 2, m = (b + d) / 2;
  holeH = 0;
  // Stays at 1 with a height of 0 when no white is found, and both values are refused.
  rise = 1;
  int y = m;
  while (y < d && Ink(cx, y)) ++y;
  if (y >= d) return;
  int from = 0, to = 0;
  RowRun(y, cx, from, to);
  from = std::max(from, a);
  to = std::min(to, c);
  if (to <= from) return;
  int rises = 0, previousTop = 0;
  for (int x = from; x < to; ++x) {
    int start = 0, end = 0;
    if (ColumnRun(x, m, start, end)) continue;  // black at the middle row: no run there
    start = std::max(start, b);
    end = std::min(end, d);
    holeH = std::max(holeH, end - start);
    if (x > from && start < previousTop) ++rises;
    previousTop = start;
  }
  rise = static_cast<double>(rises) / (to - from);
}

// Without a line the hole is measured in one piece. With one, the line splits it, so the parts
// above and below are measured apart and put together at the end.
bool CStemlessHeadClassifier::MeasureHole(RECT& S) {
  holeWidth = holeHeight = -1;
  riseShare = 0;
  if (!onLine) {
    holeWidth = static_cast<int16_t>(HoleWidth(S));
    int h = 0;
    HoleHeight(S, h, riseShare);
    holeHeight = static_cast<int16_t>(h);
    const int cx = (S.left + S.right) / 2;
    // The rows just inside the top and bottom should be mostly rim. In a box 40 wide, a white run
    // of 17 closed by ink on both sides refuses the head, and one of 16 passes.
    for (const int y : {S.top + 1, S.bottom - 1}) {
      int start = 0, end = 0;
      if (RowRun(y, cx, start, end) || start <= S.left || end >= S.right) continue;
      if (end - start > 0.4 * (S.right - S.left)) {
        holeWidth = -1;  // open at the top or bottom
        return false;
      }
    }
    return true;
  }
  // The thickest ink run still taken for the line: a T of 45 gives 11, a T of 30 gives 9.
  const int Q = T / 5 > 6 ? T / 5 + 2 : 9;
  const int cx = (S.left + S.right) / 2;
  RECT box = S;  // made symmetric about the column measured
  bool above = false, below = false;
  int parts = 0, sum = 0, lineThickness = 0, widest = 0;
  double rise = 0;
  const auto measure = [&](const RECT& part) {
    widest = std::max(widest, HoleWidth(part));
    int h = 0;
    double r = 0;
    HoleHeight(part, h, r);
    if (h == 0 || h > 0.8 * s) return false;
    // In so low a part the rise is not counted: at s = 20, below 6 rows.
    if (h < 0.3 * s) r = 0;
    rise = std::max(rise, r);
    sum += h;
    ++parts;
    return true;
  };
  // Columns are tried outwards from the centre: cx, cx - 1, cx + 1, cx - 2 and so on, until both
  // parts are found or both sides have left the box.
  for (int i = 0; !(above && below); ++i) {
    const int x = cx + ((i & 1) ? -(i + 1) / 2 : i / 2);
    if (x < S.left || x >= S.right) {
      if (cx + (i + 1) / 2 >= S.right && cx - (i + 1) / 2 < S.left) break;
      continue;
    }
    int ls = 0, le = 0;
    if (!ColumnRun(x, lineRow, ls, le) || le - ls > Q || ls <= S.top || le >= S.bottom) continue;
    lineThickness = le - ls;
    if (!above) {
      int ws = 0, we = 0, bs = 0, be = 0;
      // A part counts only when its white run starts inside the box and has ink beyond it, so that
      // the rim is there to measure against.
      if (!ColumnRun(x, ls - 1, ws, we) && ws > S.top && ColumnRun(x, ws - 1, bs, be)) {
        above = true;
        if (!measure(RECT{box.left, std::max<int>(bs, S.top), box.right, ls})) return false;
        // HoleWidth and HoleHeight measure through the middle column of their box, so the part
        // still to come gets a box centred on x: x = 55 in 40 to 80 leaves 40 to 70.
        const int half = std::min<int>(x - box.left, box.right - x);
        box.left = x - half;
        box.right = x + half;
      }
    }
    if (!below) {
      int ws = 0, we = 0, bs = 0, be = 0;
      if (!ColumnRun(x, le, ws, we) && we < S.bottom && ColumnRun(x, we, bs, be)) {
        below = true;
        if (!measure(RECT{box.left, le, box.right, std::min<int>(be, S.bottom)})) return false;
        const int half = std::min<int>(x - box.left, box.right - x);
        box.left = x - half;
        box.right = x + half;
      }
    }
  }
  if (parts == 0) {
    holeHeight = 0;
    return false;
  }
  holeWidth = static_cast<int16_t>(widest);
  // Two parts have the line between them, which belongs to the hole's height: 7 + 7 and a line of
  // 3 give 17.
  holeHeight = static_cast<int16_t>(sum + (parts == 2 ? lineThickness : 0));
  riseShare = rise;
  return true;
}

// Positions count half spaces upwards from the bottom line at 128, so the top line is 136 and
// spaces are odd. With s = 20 and the bottom line at row 200, a centre at row 154 is 4.6 steps up,
// rounded to 5, which gives 133 in a space.
int CStemlessHeadClassifier::StaffPosition(const RECT& S) const {
  const int yc = (S.top + S.bottom) / 2;
  int32_t L[6];
  Lines((S.left + S.right) / 2, L);
  const double half = s / 2.0;
  const double h = (L[5] - yc) / half;
  const double m = h - std::trunc(h) > 0.5 ? h + 1 : h;
  const int t = shTrunc(m);
  if (shParityMatches(t, onLine)) return 128 + t;
  // When the rounded step contradicts onLine, onLine wins: within the staff the line or space that
  // holds the centre is taken. The head at row 154 with a line through it gets the line at 160,
  // position 132.
  if (L[1] - half < yc && yc < L[5] + half) {
    if (onLine) {
      for (int l = 1; l <= 5; ++l)
        if (std::abs(yc - L[l]) <= half) return 128 + 2 * (5 - l);
    } else {
      for (int l = 1; l <= 4; ++l)
        if (L[l] <= yc && yc <= L[l + 1]) return 128 + 2 * (4 - l) + 1;
    }
  }
  // Outside the staff a mismatch goes one step down: 12 steps up in a space becomes 11, position
  // 139.
  return 128 + t - 1;
}

// Counts the strokes met on rows at about a quarter, half and three quarters of the height and
// returns the largest count; a hollow head shows its two rims.
int CStemlessHeadClassifier::CountCrossings(const RECT& S) const {
  const int a = S.left, b = S.top, c = S.right, d = S.bottom;
  const int mid = (b + d) / 2, cx = (a + c) / 2;
  const int tall = shTrunc(0.2 * s);
  const int rows[3] = {(b + mid) / 2, mid, (d + mid) / 2};
  int most = 0;
  for (int k = 0; k < 3; ++k) {
    const int y = rows[k];
    int count = 0;
    for (int x = a; x < c;) {
      int start = 0, end = 0;
      const bool ink = RowRun(y, x, start, end);
      end = std::min(end, c);
      // Without progress the scan would never end, as x moves only to the end of each run.
      if (end <= x) break;
      if (ink) {
        start = std::max(start, a);
        const int w = end - start, middle = (start + end) / 2;
        bool counts = w > 2;
        // On the outer rows a run of 1 or 2 pixels still counts if its ink is tall enough. The
        // wide bounds leave the column run unclipped.
        if (k != 1 && !counts) counts = ColumnInk(middle, y, -(1 << 20), 1 << 20) > tall;
        // On the middle row the line itself is a wide run, so with a line a run must also be
        // taller than 0.2 spaces.
        if (k == 1 && counts && onLine) counts = ColumnInk(middle, y, -(1 << 20), 1 << 20) > tall;
        if (counts) {
          ++count;
          if (k == 1) {
            const int edge = start <= cx ? start : end;
            // An edge nearer to the centre than to either side of the box means a filled middle,
            // and 9 exceeds the allowed crossings. In columns 40 to 80, a run from 52 is 8 from
            // the centre and 12 from the side.
            if (std::abs(edge - cx) < std::min(edge - a, c - edge)) {
              count = 9;  // black in the middle
              break;
            }
          }
        }
      }
      x = end;
    }
    most = std::max(most, count);
    if (count > 2) break;
  }
  return most;
}

int CStemlessHeadClassifier::CountLedgerLines(const RECT& window, int limit) {
  if (!params_) return 0;
  // The ledger search works around a stem, so the window's middle column serves as a stem one
  // pixel wide.
  ledgerProbe_->stem = RECT{(window.left + window.right) / 2, window.top, (window.left + window.right) / 2 + 1,
                            window.bottom};
  int ys[32], positions[32], ledgers = 0;
  RECT area{};
  const int x0 = std::max<int>(0, window.left), x1 = std::min<int>(page_.geometry.width - 1, window.right);
  ledgerProbe_->FindLedgerLines(page_, *params_, x0, x1, window.top, window.bottom, ys, positions,
                                std::min(32, 5 + limit), &ledgers, &area);
  return ledgers;
}

// Positions 127 to 137 reach from the space under the staff to the space over it and need no
// ledger line. Beyond them each two steps need one: 139 is 3 steps above the top line and needs 1,
// 140 needs 2.
bool CStemlessHeadClassifier::CheckLedgerLines(const RECT& S) {
  ledgersFound = ledgersExpected = -1;
  if (position >= 127 && position <= 137) return true;
  int32_t L[6];
  Lines((S.left + S.right) / 2, L);
  const int margin = shTrunc(0.1 * (S.right - S.left));
  RECT window{S.left - margin, 0, S.right + margin, 0};
  int steps = 0;
  if (position > 137) {
    steps = position - 136;
    ledgersExpected = static_cast<int16_t>(steps / 2);
    // The window starts inside the head, to take in a ledger line through it, and ends half a
    // space off the staff, to keep the top line out of the count.
    window.top = S.top + shTrunc(0.3 * s);
    window.bottom = L[1] - shTrunc(0.5 * s);
  } else {
    steps = 128 - position;
    ledgersExpected = static_cast<int16_t>(steps / 2);
    window.top = L[5] + shTrunc(0.5 * s);
    window.bottom = S.bottom - shTrunc(0.3 * s);
  }
  // The limit leaves room for more lines than expected, so that a surplus shows and refuses the
  // head as a missing line does.
  ledgersFound = static_cast<int16_t>(CountLedgerLines(window, std::min(20, steps / 2 + 2)));
  return ledgersFound == ledgersExpected;
}

bool CStemlessHeadClassifier::TestHead(RECT& S) {
  accepted = 0;
  ledgersFound = ledgersExpected = -1;
  holeWidth = holeHeight = -1;
  // Must come first: onLine chooses the least width, the parity of the position, the hole measure
  // and the invariant windows.
  FindLineThrough(S);
  // Every test refuses on its own, so the cheap ones go first.
  width = static_cast<int16_t>(S.right - S.left);
  height = static_cast<int16_t>(S.bottom - S.top);
  const StemlessHeadParams& p = kStemlessHeadParams;
  const double ws = double(width) / s, hs = double(height) / s;
  if (!(ws < p.maxWidth) || !(ws > (onLine ? p.minWidthOnLine : p.minWidthInSpace) - p.widthSlack) ||
      !p.height.Holds(hs))
    return false;
  position = StaffPosition(S);
  if (position < 117 || position > 145) return false;
  // One position holds one head per region. Slots and neighbour tries can arrive at the same head
  // again, and this keeps it from being recorded twice.
  for (int i = 0; i < headCount; ++i)
    if (noteCodes[i] == position) return false;
  crossings = CountCrossings(S);
  if (crossings > p.maxCrossings) return false;
  const RECT inner{S.left, S.top + 1, S.right, S.bottom - 1};
  if (!shEveryRowInked(page_, inner, capacity_)) return false;
  if (!MeasureHole(S)) return false;
  const double hh = double(holeHeight) / s, hw = double(holeWidth) / s;
  if (!p.holeHeight.Holds(hh) || !(riseShare < p.maxHoleRise)) return false;
  // meanHoleWidth describes the whole hole only without a line; with one it is left from the last
  // part measured.
  if (!onLine && meanHoleWidth < p.minMeanHoleWidthInSpace) return false;
  if (!p.holeWidth.Holds(hw)) return false;
  moments_.Compute(page_, S.left, S.top, S.right, S.bottom);
  invariant1 = moments_.Invariant1();
  invariant2 = moments_.Invariant2();
  bool ok = false;
  if (!onLine)
    ok = p.invariant1InSpace.Holds(invariant1) && p.invariant2InSpace.Holds(invariant2);
  else
    ok = p.invariant1OnLine.Holds(invariant1) &&
         (p.invariant2OnLine.Holds(invariant2) || (p.invariant2OnLineInChord.Holds(invariant2) && headCount > 0));
  if (ok) ok = CheckLedgerLines(S);
  accepted = ok ? 1 : 0;
  if (ok) UpdateMeans();
  return ok;
}

void CStemlessHeadClassifier::UpdateMeans() {
  ++headsSeen;
  const double n = headsSeen;
  // A running mean over the accepted heads, without keeping them: a width of 34 as the third head
  // after a mean of 31 gives 34 / 3 + 2 / 3 * 31 = 32. The count is raised first, so n is at least
  // 1.
  meanHeadHeight = height / n + (n - 1) / n * meanHeadHeight;
  meanHeadWidth = width / n + (n - 1) / n * meanHeadWidth;
}

std::unique_ptr<CRegionClassifier> RestClassifierFactory::MakeRegionClassifier(const RecognitionPage& page,
                                                                                 int16_t* /*columns*/) {
  // No buffer is handed on, so the classifier allocates its own.
  return std::make_unique<CStemlessHeadClassifier>(page);
}
