/*
 * Decides whether a box on a stave holds a rest, and which kind: 2 or 3 for a block that hangs or
 * stands, 4 for a quarter, 5, 6 and 7 for an eighth, sixteenth and thirty-second. Classify loads
 * the stave's measures, tries the block on the box as given, then fits the box to its ink and
 * tries the flagged kinds before the quarter. Each test measures features in staff spaces and
 * averages how near they lie to the centres of their windows. The tests share one profile buffer
 * that every new profile overwrites, so its values have to be used before the next one is taken.
 * They also share the head and stem boxes, which each flagged attempt resets.
 */
#include "recognition/symbols/rest_classifier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/run_length_page.h"

namespace {

constexpr int kRcMaxStaves = 36;

}  // namespace

// Inside the window the score falls with the distance from the centre, and the edges themselves
// are outside: with 0.8, 1.2 and centre 1, a value of 0.9 scores 0.9 and 0.8 scores 0. A window
// with lo above hi admits everything, and there the score can go below zero.
double RestWindow(double f, double lo, double hi, double centre) {
  if (lo > hi || (lo < f && f < hi)) return 1 - std::fabs(f - centre);
  return 0;
}

// A middling score asks for another try only the first time; with `second` set it is a rejection,
// so a box is scored at most twice.
RestVerdict QuarterRestVerdict(double score, bool second) {
  const RestClassifierParams& p = kRestClassifierParams;
  if (score > p.quarterAccept) return RestVerdict::kAccept;
  if (second || score < p.quarterRescore) return RestVerdict::kReject;
  return RestVerdict::kRescore;
}

CStaveRestClassifier::CStaveRestClassifier(const RecognitionPage& page, int16_t* buffer, int capacity)
    : page_(page), staves_(page.staffList), buffer_(buffer), capacity_(capacity) {
  // Without a lent buffer the classifier keeps one as long as the longer page side plus one,
  // enough for a row or column profile of a box within the page.
  if (!buffer_) {
    own_.assign(static_cast<size_t>(std::max<int>(page.geometry.width, page.geometry.height)) + 1, 0);
    buffer_ = own_.data();
    capacity_ = static_cast<int>(own_.size());
  }
}

// Sets the measures that the tests read: s is the line spacing and E = T + 4s the size limit, so s
// = 20 and T = 10 give 90. H and W belong to the box passed in, so it must be called again when
// that box changes. A spacing under 2 is refused.
bool CStaveRestClassifier::LoadStave(const RECT& r, int stave) {
  if (!staves_ || stave < 0 || stave >= staves_->count || stave >= kRcMaxStaves) return false;
  stave_ = staves_->staves[stave];
  s = stave_.spacing;
  T = stave_.barThreshold;
  t = T / 5;
  E = T + 4 * s;
  H = r.bottom - r.top;
  W = r.right - r.left;
  return s >= 2;
}

void CStaveRestClassifier::Lines(int x, int32_t* L) const {
  // The x goes in through entry 0; entries 1 to 5 come back as the heights of the lines there, top
  // to bottom.
  L[0] = x;
  GetStaffLinesAt(L, stave_);
}

bool PageInk(const RecognitionPage& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.geometry.width || y >= page.geometry.height) return false;
  int at = x, end = 0;
  return NextRowRun(page, at, end, y) == 0;
}

bool PageRowRun(const RecognitionPage& page, int y, int x, int& start, int& end) {
  const int w = page.geometry.width;
  if (y < 0 || y >= page.geometry.height || x < 0 || x >= w) {
    // Outside the page there is no ink, but the ends still let a scan move on: left of the page
    // the white run ends at 0, where the page begins, and elsewhere it ends far beyond it.
    start = x < 0 ? -(1 << 20) : std::max(0, x);
    end = x >= w ? (1 << 20) : (y < 0 || y >= page.geometry.height ? (1 << 20) : 0);
    return false;
  }
  int at = x, e = 0;
  const bool ink = NextRowRun(page, at, e, y) == 0;
  start = at;
  end = e;
  return ink;
}

bool PageColumnRun(const RecognitionPage& page, int x, int y, int& start, int& end) {
  const int h = page.geometry.height;
  if (x < 0 || x >= page.geometry.width || y < 0 || y >= h) {
    // Outside, the white run is open both ways, so a column beyond the page counts as clear for
    // any range of rows.
    start = -(1 << 20);
    end = 1 << 20;
    return false;
  }
  int at = y, e = 0;
  const bool ink = NextColumnRun(page, at, e, x) == 0;
  start = at;
  end = e;
  return ink;
}

bool PageCursorRun(RunCursor& cursor, const RecognitionPage& page, bool columns, int n, int p, int& start, int& end) {
  const int lines = columns ? page.geometry.width : page.geometry.height;
  const int limit = columns ? page.geometry.height : page.geometry.width;
  // The cursor is asked only about places on the page; the others get the made-up white runs of
  // the plain functions.
  if (n < 0 || n >= lines || p < 0 || p >= limit)
    return columns ? PageColumnRun(page, n, p, start, end) : PageRowRun(page, n, p, start, end);
  start = p;
  return cursor.Next(start, end, n) == 0;
}

bool CStaveRestClassifier::Ink(int x, int y) const { return PageInk(page_, x, y); }

bool CStaveRestClassifier::RowRun(int y, int x, int& start, int& end) const {
  return PageRowRun(page_, y, x, start, end);
}

bool CStaveRestClassifier::ColumnRun(int x, int y, int& start, int& end) const {
  return PageColumnRun(page_, x, y, start, end);
}

int ClippedProfile(const RecognitionPage& page, const RECT& r, bool columns, int16_t* buffer, int capacity) {
  const int n = columns ? r.right - r.left : r.bottom - r.top;
  // Nothing is written when the box is empty or longer than the buffer; callers see 0 entries.
  if (n <= 0 || n > capacity) return 0;
  const int x0 = std::max<int>(0, r.left), y0 = std::max<int>(0, r.top);
  const int x1 = std::min<int>(page.geometry.width, r.right), y1 = std::min<int>(page.geometry.height, r.bottom);
  if (x0 >= x1 || y0 >= y1) {
    std::fill(buffer, buffer + n, int16_t{0});
    return n;
  }
  // Only the entries outside the page are cleared: the profile writes all the others.
  const int from = columns ? x0 - r.left : y0 - r.top, to = columns ? x1 - r.left : y1 - r.top;
  std::fill(buffer, buffer + from, int16_t{0});
  std::fill(buffer + to, buffer + n, int16_t{0});
  const ShortRect clipped{I16(x0), I16(y0), I16(x1), I16(y1)};
  int mn = 0, mx = 0, mean = 0;
  if (columns)
    ColumnProfile(page, clipped, mn, mx, mean, buffer + from, page.columnRuns.words);
  else
    RowProfile(page, clipped, mn, mx, mean, buffer + from, page.rowRuns.words);
  return n;
}

int CStaveRestClassifier::Profile(const RECT& r, bool columns) {
  return ClippedProfile(page_, r, columns, buffer_, capacity_);
}

bool CStaveRestClassifier::Classify(RECT& box, int stave, int& kind, int& confidence) {
  kind = confidence = 0;
  if (!LoadStave(box, stave)) return false;
  // The block test sees the box before any widening, and a hit leaves the box as it was given.
  if (const int block = TestBlockRest(box)) {
    kind = block;
    return true;
  }
  RECT r = box;
  // The second pass fits the rows again over the wider columns found by the first, and so can
  // reach ink that lay outside the first rows.
  WidenAcrossLines(r);
  WidenAcrossLines(r);
  TrimLineColumns(r);
  // TrimLineColumns leaves right on the last column it kept; one more makes it exclusive again, as
  // the profiles expect. The measures are then reloaded for the new size.
  r.right += 1;
  LoadStave(r, stave);
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  // Boxes more than four spaces above or below the staff are refused, then those as large as E or
  // too small: with s = 20 a rest must be over 20 high and over 10 wide.
  if (r.bottom < L[1] - 4 * s || r.top > L[5] + 4 * s) return false;
  if (!(H < E && W < E && H > s && W > s / 2.0)) return false;
  RECT q = r;
  // Each attempt gets a fresh copy, since the scorers rewrite their box. The first hit wins, so a
  // shape that passes as an eighth is never tried as a quarter.
  if (ScoreEighthRest(q)) {
    kind = 5;
  } else if (q = r; ScoreSixteenthRest(q)) {
    kind = 6;
  } else if (q = r; ScoreThirtySecondRest(q)) {
    kind = 7;
  } else if (q = r; ScoreQuarterRest(q)) {
    kind = 4;
  } else {
    return false;
  }
  box = q;
  // The score becomes a percentage, cut down: 0.876 gives 87. Kinds 5 to 7 index the flagged
  // scores from 0.
  confidence = static_cast<int>((kind == 4 ? quarter : flagged[kind - 5]).score * 100);
  return true;
}

int CStaveRestClassifier::TestBlockRest(const RECT& given) {
  hanging = standing = false;
  blockScore = 0;
  const RestClassifierParams& p = params_;
  if (H > p.blockMaxHeight * s) return 0;
  // The score needs all three of its parts: a block of another height cannot reach it.
  const double rowsPerSpace = static_cast<double>(given.bottom - given.top) / s;
  if (!(p.blockHeight.lo < rowsPerSpace && rowsPerSpace < p.blockHeight.hi)) return 0;
  RECT r = given;
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  const int c = static_cast<int16_t>((r.top + r.bottom) / 2);
  const int d = static_cast<int>(p.blockLineReach * s), m = ((T / 5) + 2) / 4;
  // Rows grow downward. A hanging block has its middle just below the second line, a standing one
  // just above the third; m lets the middle lie slightly on the other side, for T = 20 by less
  // than (4 + 2) / 4 = 1 pixel.
  hanging = -m < c - L[2] && c - L[2] < d;
  standing = -m < L[3] - c && L[3] - c < d;
  const int middle = (r.top + r.bottom) / 2;
  for (;;) {
    int a = 0, b = 0;
    // The right edge moves on while the column there has a run through the block's middle that is
    // long enough against the block's height.
    if (!Ink(r.right, middle) || !ColumnRun(r.right, middle, a, b) || b - a <= p.blockWideColumn * (r.bottom - r.top)) break;
    ++r.right;
  }
  // A block away from both lines may sit on another line. Rows within 0.2 s of its edges are
  // searched for a run more than half a space longer than the block is wide: at the top edge it
  // hangs, at the bottom it stands. Both at once decide nothing, so it is refused.
  if (!hanging && !standing) {
    const int from = static_cast<int>(-0.2 * s);
    for (int j = from; j < 0.2 * s; ++j) {
      int a = 0, b = 0;
      const int wide = r.right - r.left;
      if (RowRun(r.top - j, r.left, a, b) && b - a > wide + 0.5 * s) hanging = true;
      if (RowRun(r.bottom + j, r.left, a, b) && b - a > wide + 0.5 * s) standing = true;
    }
    if (hanging && standing) return 0;
  }
  const int rows = Rows(r);
  const int cols = r.right - r.left;
  if (rows <= 0 || cols <= 0) return 0;
  long black = 0;
  for (int i = 0; i < rows; ++i) black += buffer_[i];
  // Share of black pixels in the box, which tells a solid block from an outline or loose ink.
  const double fill = static_cast<double>(black) / (static_cast<double>(rows) * cols);
  const double h = static_cast<double>(rows) / s, w = static_cast<double>(cols) / s;
  double score = 0;
  score += RestWindow(h, p.blockHeight.lo, p.blockHeight.hi, p.blockHeight.centre);
  score += RestWindow(w, p.blockWidth.lo, p.blockWidth.hi, p.blockWidth.centre);
  score += RestWindow(fill, p.blockFill.lo, p.blockFill.hi, p.blockFill.centre);
  blockScore = score * 0.3333333333333333;
  // The score alone is not enough, the block must also belong to a line. When both tests on the
  // middle hold, hanging wins.
  if (blockScore > p.blockAccept && (hanging || standing)) return hanging ? 2 : 3;
  return 0;
}

bool CStaveRestClassifier::IsColumnClear(int x, int y0, int y1) const {
  // An empty range is not clear here; a caller that wants it to pass has to say so itself, as
  // TrimLineColumns does.
  if (y0 >= y1) return false;
  int a = 0, b = 0;
  return !ColumnRun(x, y0, a, b) && b >= y1;
}

void CStaveRestClassifier::ExtendToEmptyColumns(RECT& r, int y0, int y1) const {
  if (y0 >= y1) return;
  // Both limits count from the left edge at entry, so ink that never ends cannot pull the box
  // further than E to either side.
  const int left = r.left;
  RunCursor columns(page_, true);
  const auto clear = [&](int x) {
    int a = 0, b = 0;
    return !PageCursorRun(columns, page_, true, x, y0, a, b) && b >= y1;
  };
  while (r.right < left + E && !clear(r.right)) ++r.right;
  while (r.left > left - E && !clear(r.left)) --r.left;
}

void CStaveRestClassifier::FitRows(RECT& r, int a, int b) const {
  if (a >= b || r.top >= r.bottom) return;
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  RunCursor rows(page_, false);
  // 0 white, 1 full, 2 mixed
  const auto kindOf = [&](int y) {
    int start = 0, end = 0;
    const bool ink = PageCursorRun(rows, page_, false, y, a, start, end);
    // The run met at a decides: if it covers the whole range the row is uniform, white or full,
    // otherwise it is mixed.
    if (start <= a && end >= b) return ink ? 1 : 0;
    return 2;
  };
  const auto nearLine = [&](int y) {
    for (int j = 1; j <= 5; ++j)
      if (std::abs(y - L[j]) < 0.3 * s) return true;
    return false;
  };
  // Tells whether an edge row can go: a white row, a full row near a staff line, or a mixed row
  // whose inner neighbour is one of these. The last case removes a ragged row that hangs on a line
  // or stands alone.
  const auto dropped = [&](int y, int neighbour) {
    const int k = kindOf(y);
    if (k == 0) return true;
    if (k == 1) return nearLine(y);
    const int n = kindOf(neighbour);
    return n == 0 || (n == 1 && nearLine(y));
  };
  // Trimming comes first and leaves at least one row; then both ends grow again over mixed rows
  // while the height stays within about E. A rest cut short by the box is completed this way.
  int last = r.bottom - 1;
  while (last > r.top && dropped(last, last - 1)) --last;
  int top = r.top;
  while (top < last && dropped(top, top + 1)) ++top;
  while (last + 1 < top + E && kindOf(last + 1) == 2) ++last;
  while (top - 1 > last - E && kindOf(top - 1) == 2) --top;
  r.top = top;
  r.bottom = last + 1;
}

void CStaveRestClassifier::WidenAcrossLines(RECT& r) const {
  FitRows(r, r.left, r.right);
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  const int c = static_cast<int>(0.3 * s);
  // On the staff the lines would join everything sideways, so only the strips between them are
  // looked at, 0.3 s away from each line: with s = 20 and lines at 100 and 120, rows 106 to 113.
  // The rows come from the box at entry, while the columns widen from strip to strip.
  if (r.bottom > L[1] - c && r.top < L[5] + c) {
    const RECT fixed = r;
    ExtendToEmptyColumns(r, fixed.top, std::min<int>(fixed.bottom, L[1] - c));
    for (int j = 1; j < 5; ++j)
      ExtendToEmptyColumns(r, std::max<int>(fixed.top, L[j] + c), std::min<int>(fixed.bottom, L[j + 1] - c));
    ExtendToEmptyColumns(r, std::max<int>(fixed.top, L[5] + c), fixed.bottom);
  } else {
    ExtendToEmptyColumns(r, r.top, r.bottom);
  }
  // The left edge stops on the clear column itself, unlike the exclusive right edge, so one step
  // brings it to the ink.
  r.left += 1;
}

void CStaveRestClassifier::TrimLineColumns(RECT& r) const {
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  const int g = static_cast<int>(0.35 * s);
  // A strip without rows counts as clear, so the parts of the staff that the box does not reach do
  // not hold a column.
  const auto clear = [&](int x, int y0, int y1) { return y0 >= y1 || IsColumnClear(x, y0, y1); };
  const auto onlyLines = [&](int x, bool leftEdge) {
    if (r.bottom <= L[1] - g || r.top >= L[5] + g) return clear(x, r.top, r.bottom);
    if (!clear(x, r.top, std::min<int>(r.bottom, L[1] - g))) return false;
    for (int j = 1; j < 5; ++j) {
      const int y0 = std::max<int>(r.top, L[j] + g), y1 = std::min<int>(r.bottom, L[j + 1] - g);
      if (y0 >= y1) continue;
      if (!clear(x, y0, y1)) return false;
      int a = 0, b = 0;
      // At the left edge, a column run of more than 10 pixels through the next line down is taken
      // for more than the line, and the column stays.
      if (leftEdge && ColumnRun(x, L[j + 1], a, b) && b - a > 10) return false;
    }
    if (r.bottom > L[5]) {
      // A box that ends within the margin under the bottom line is not trimmed at all, as its
      // lowest ink cannot be told from the line's.
      if (r.bottom < L[5] + g) return false;
      if (!clear(x, std::max<int>(r.top, L[5] + g), r.bottom)) return false;
    }
    return true;
  };
  while (r.left < r.right && onlyLines(r.left, true)) ++r.left;
  while (r.right > r.left && onlyLines(r.right, false)) --r.right;
}

bool CStaveRestClassifier::IsProfileRough(const RECT& r) {
  const int n = Columns(r);
  // With s = 20 a single step over e = 15 is rough at once. Otherwise a second separate rise over
  // f = 6 is: in the profile 2, 10, 3, 11 the first rise counts, the fall of 7 from the peak arms
  // the test again, and the rise to 11 is the second.
  const int e = s >= 20 ? static_cast<int>(s * 3 * 0.25) : s, f = static_cast<int>(0.3 * s);
  int rises = 0, peak = 0;
  bool armed = true;
  for (int j = 1; j < n; ++j) {
    const int step = buffer_[j] - buffer_[j - 1];
    if (std::abs(step) > e) return true;
    if (armed && step > f) {
      if (++rises > 1) return true;
      armed = false;
      peak = buffer_[j];
    } else if (!armed) {
      peak = std::max<int>(peak, buffer_[j]);
      if (peak - buffer_[j] > f) armed = true;
    }
  }
  return false;
}

void CStaveRestClassifier::SharedFeatures(const RECT& r, double k, RestFeatures& f) {
  H = r.bottom - r.top;
  W = r.right - r.left;
  f.heightRatio = H / (k * s);
  const double j = (static_cast<double>(W) / s) * 0.8928571428571428;
  // Too wide and too narrow are folded onto the same side of 1: W = 28 with s = 20 gives 1.25,
  // kept as 0.8.
  f.widthRatio = j <= 1 ? j : 1 / j;
  int n = Columns(r), full = 0;
  // Columns black over the full height lower the share; they have to be counted before the row
  // profile overwrites the buffer.
  for (int i = 0; i < n; ++i) full += buffer_[i] >= H;
  f.columnShare = W > 0 ? 1 - static_cast<double>(full) / W : 0;
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  n = Rows(r);
  int lineFree = 0;
  for (int i = 0; i < n; ++i) {
    if (buffer_[i] < W) continue;
    bool far = true;
    // A row black across the full width is expected on a staff line; only those at least 0.3 s
    // from all five lines count against the box.
    for (int j = 1; j <= 5; ++j) far &= std::abs(r.top + i - L[j]) >= 0.3 * s;
    lineFree += far;
  }
  f.lineFreeRows = H > 0 ? 1 - static_cast<double>(lineFree) / H : 0;
}

// Follows the ink from row to row and returns its longest thin stretch in spaces. QuarterScore
// uses it to refuse shapes that have a real stem.
double CStaveRestClassifier::StraightStrokeLength(const RECT& r) const {
  const double u = std::max(1.0, 0.05 * s);
  const int middle = (r.top + r.bottom) / 2;
  int prevL = r.left, prevR = r.right, breakR = r.right;
  int centre = (r.left + r.right) / 2;
  int longest = 0, length = 0, first = -1;
  bool inStroke = false;
  const auto close = [&](int lastRow) {
    // A stretch counts only if it reaches the lower half; a thin tip that ends above the middle is
    // ignored.
    if (inStroke && (first >= middle || lastRow >= middle)) longest = std::max(longest, length);
    inStroke = false;
    length = 0;
  };
  for (int y = r.top; y < r.bottom; ++y) {
    int a = 0, b = 0;
    // The ink is looked for under the middle of the last row, then at the left edge, then right of
    // the gap found there. If all fail, the last edges are kept, so an empty row continues the
    // stroke.
    if (!RowRun(y, centre, a, b)) {
      int a2 = 0, b2 = 0;
      if (RowRun(y, r.left, a2, b2)) {
        a = a2;
        b = b2;
      } else if (b2 < r.right && RowRun(y, b2, a, b)) {
      } else {
        a = prevL;
        b = prevR;
      }
    }
    if (a < r.left || b > r.right) {  // leaves the region: the previous edges stay
      a = prevL;
      b = prevR;
    }
    // Both edges have to jump by more than u, one pixel at s = 20, to break the stroke; a slant
    // that moves one edge does not.
    const bool broken = std::abs(a - prevL) > u && std::abs(b - breakR) > u;
    if (broken) {
      close(y - 1);
      breakR = b;
    }
    if (!inStroke) {
      if (b - a <= 0.3 * s) {
        inStroke = true;
        first = y;
        length = 1;
      }
    } else if (b - a <= 0.3 * s) {
      ++length;
    } else {
      // A stroke ends at its first thick row (departs from the design, which let a stroke run on
      // through thick rows until both edges jumped). A quarter rest whose thin top slants smoothly
      // into its body measured 1.1-2.4 s that way and was refused as a stem (every abcm2ps quarter
      // rest: 1.5-2.4 s, all windows met). Measured on the tuned pages: quarter rests taken 20 -> 56
      // (abcm2ps 0 -> 14, verovio 3 -> 16, LilyPond 17 -> 26); no
      // other rest kind changed.
      close(y - 1);
    }
    prevL = a;
    prevR = b;
    centre = (a + b) / 2;
  }
  if (inStroke) longest = std::max(longest, length);  // the stroke at the bottom always counts
  return static_cast<double>(longest) / s;
}

void CStaveRestClassifier::PeakColumnFeatures(const RECT& r, double* out) {
  const int n = Columns(r);
  int g = 0, last = 0;
  for (int j = 0; j < n; ++j)
    if (buffer_[j] >= g) {
      g = buffer_[j];
      last = j;
    }
  out[0] = static_cast<double>(last) / s;
  out[1] = g / (2.0 * s);
}

void CStaveRestClassifier::LowerBodyFeatures(const RECT& r, double* out) {
  const int cx = (r.left + r.right) / 2;
  // Band 1: the lower body.
  const RECT lower{r.left, r.top + static_cast<int>(1.5 * s), r.right, r.bottom};
  int rows = Rows(lower);
  int bestRow = 0, bestCount = -1;
  for (int i = rows - 1; i >= 0; --i) {
    int a = 0, b = 0;
    RowRun(lower.top + i, cx, a, b);
    // Rows whose run at the middle is 1.3 s or longer are passed over, which keeps staff lines
    // from winning. On a tie the lowest row wins, since the scan climbs.
    if (b - a < 1.3 * s && buffer_[i] > bestCount) {
      bestCount = buffer_[i];
      bestRow = i;
    }
  }
  // Distance of that row from the band's foot in double spaces: row 40 of 60 with s = 20 gives 20
  // / 40 = 0.5. With no row found the full band height is used.
  out[0] = (rows - (bestCount >= 0 ? bestRow : 0)) / (2.0 * s);
  out[1] = bestCount >= 0 ? bestCount / static_cast<double>(s) : 0;
  // Band 2: the s rows above that row.
  const int rowY = lower.top + (bestCount >= 0 ? bestRow : 0);
  const RECT band{r.left, std::max<int>(r.top, rowY - s), r.right, rowY};
  rows = Rows(band);
  int least = 0, at = 0;
  for (int i = 0; i < rows; ++i)
    if (i == 0 || buffer_[i] < least) {
      least = buffer_[i];
      at = i;
    }
  out[2] = at / (2.0 * s);
  out[3] = rows > 0 ? least / static_cast<double>(s) : 0;
  // Band 3: the upper body, its widths from the first ink at or right of the left edge.
  const RECT upper{r.left, r.top + static_cast<int>(0.3 * s), r.right, band.top};
  rows = Rows(upper);
  bestRow = 0;
  bestCount = -1;
  for (int i = rows - 1; i >= 0; --i) {
    int a = 0, b = 0, x = r.left;
    while (x < r.right && !RowRun(upper.top + i, x, a, b)) x = std::max(x + 1, b);
    if (x >= r.right) continue;
    if (b - a < 1.3 * s && buffer_[i] > bestCount) {
      bestCount = buffer_[i];
      bestRow = i;
    }
  }
  out[4] = (std::max(rows, 0) - (bestCount >= 0 ? bestRow : 0)) / (2.0 * s);
  out[5] = bestCount >= 0 ? bestCount / static_cast<double>(s) : 0;
}

double CStaveRestClassifier::QuarterScore(const RECT& r) {
  SharedFeatures(r, params_.quarterHeight, quarter);
  const double stroke = StraightStrokeLength(r);
  // A long stroke ends the scoring before the other features are measured; the caller stores the
  // -1 as 0.
  if (stroke > params_.quarterMaxStroke) return -1;
  double body[6] = {}, peak[2] = {};
  LowerBodyFeatures(r, body);
  PeakColumnFeatures(r, peak);
  // The order has to match the windows in params_.quarter, entry by entry. The factor below is
  // 1/13, so the result is the mean.
  const double f[13] = {quarter.heightRatio, quarter.widthRatio, quarter.lineFreeRows, quarter.columnShare,
                        peak[0],             peak[1],            body[0],             body[1],
                        body[2],             body[3],            body[4],             body[5],
                        stroke};
  double sum = 0;
  for (int i = 0; i < 13; ++i) sum += RestWindow(f[i], params_.quarter[i].lo, params_.quarter[i].hi, params_.quarter[i].centre);
  return sum * 0.07692307692307693;
}

bool CStaveRestClassifier::ScoreQuarterRest(RECT& given) {
  quarter = RestFeatures{};
  RECT r = given;
  // The run fills the row past both edges, as a staff line does. The top moves down while one of
  // its next three rows is like that, so it ends just below the line and a thin gap above a line
  // goes with it.
  const auto crossed = [&](int y) {
    int a = 0, b = 0;
    return RowRun(y, r.left, a, b) && a <= r.left && b > r.right;
  };
  while (r.top < r.bottom && (crossed(r.top) || crossed(r.top + 1) || crossed(r.top + 2))) ++r.top;
  if (IsProfileRough(r)) return false;
  int rows = Rows(r);
  if (rows <= 0) return false;
  int empty = 0;
  for (int i = 0; i < rows; ++i) empty += buffer_[i] == 0;
  // Some empty rows are allowed, up to a share of the height, because a rest on the staff may be
  // broken where lines were removed or print is faint.
  if (empty > 0 && empty > params_.quarterEmptyRows * rows) return false;
  while (r.bottom - 1 > r.top && buffer_[r.bottom - 1 - r.top] >= (r.right - r.left) / 2) --r.bottom;
  // Side repair, climbing from the bottom.
  {
    int centre = (r.left + r.right) / 2, prevWidth = 0;
    for (int y = r.bottom - 1; y >= r.top; --y) {
      int a = 0, b = 0;
      const bool ink = RowRun(y, std::clamp<int>(centre, r.left, r.right - 1), a, b);
      const int w = b - a;
      // The box widens only along a stroke narrower than two spaces in this row, the one below and
      // the one above; a staff line is longer and cannot stretch it.
      if (ink && w < 2 * s && prevWidth > 0 && prevWidth < 2 * s && y > r.top) {
        int a2 = 0, b2 = 0;
        if (RowRun(y - 1, (a + b) / 2, a2, b2) && b2 - a2 < 2 * s) {
          r.left = std::min<int>(r.left, a);
          r.right = std::max<int>(r.right, b);
        }
      }
      if (ink) {
        a = std::max<int>(a, r.left);
        b = std::min<int>(b, r.right);
        centre = (a + b) / 2;
      }
      prevWidth = ink ? w : 0;
    }
  }
  double score = QuarterScore(r);
  quarter.score = std::max(score, 0.0);
  RestVerdict verdict = QuarterRestVerdict(score, false);
  // A middling score may come from the trimming and side repair, so the box as it was given gets
  // one try. It is also the box returned if that try succeeds.
  if (verdict == RestVerdict::kRescore) {
    r = given;
    score = QuarterScore(r);
    quarter.score = std::max(score, 0.0);
    verdict = QuarterRestVerdict(score, true);
  }
  if (verdict != RestVerdict::kAccept) return false;
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  // Wholly above or below the staff, the ink must be unbroken: a single empty row refuses it,
  // apart from a margin of 0.1 s at both ends.
  if (r.top >= L[5] || L[1] >= r.bottom) {
    const RECT inner{r.left, r.top + static_cast<int>(0.1 * s), r.right, r.bottom - static_cast<int>(0.1 * s)};
    rows = Rows(inner);
    for (int i = 0; i < rows; ++i)
      if (buffer_[i] == 0) return false;
  }
  given = r;
  return true;
}

std::unique_ptr<CRestClassifier> RestClassifierFactory::MakeRestClassifier(const RecognitionPage& page, int16_t*) {
  // The driver's column buffer is not passed on: the classifier uses its own, so its profiles
  // cannot overwrite columns the driver still reads.
  return std::make_unique<CStaveRestClassifier>(page);
}


namespace {

double RcScore(const double* f, const RestWindowRule* w, int n, double reciprocal) {
  double sum = 0;
  for (int i = 0; i < n; ++i) sum += RestWindow(f[i], w[i].lo, w[i].hi, w[i].centre);
  return sum * reciprocal;
}

}  // namespace

// Cuts a line near the bottom together with everything below it. Going up, it stops when a row and
// the two above it are all at most 85 % black: of 20 rows with only row 17 full, rows 0 to 16
// stay.
void CStaveRestClassifier::TrimFullBottom(RECT& r) {
  const int n = Rows(r);
  const int w = r.right - r.left;
  if (n <= 0 || w <= 0) return;
  const auto full = [&](int i) { return i >= 0 && static_cast<double>(buffer_[i]) / w > 0.85; };
  int last = n - 1;
  while (last > 1 && (full(last) || full(last - 1) || full(last - 2))) --last;
  r.bottom = r.top + last + 1;
}

void CStaveRestClassifier::HeadFeatures(int which) {
  const RECT& b = headBox[which];
  double* f = head[which];
  // Zeroed first, so an empty head box leaves no features of an earlier box behind.
  f[0] = f[1] = f[2] = 0;
  if (IsRectEmpty(b)) return;
  const int h = b.bottom - b.top, w = b.right - b.left;
  const int n = Rows(b);
  long black = 0;
  for (int i = 0; i < n; ++i) black += buffer_[i];
  f[0] = static_cast<double>(h) / s;
  f[1] = static_cast<double>(w) / s;
  f[2] = static_cast<double>(black) / (static_cast<double>(h) * w);
}

// Going down the band's rows from the left edge: the right edge of the head's ink.
int CStaveRestClassifier::RightEdgeDown(const RECT& band, int left, int right) const {
  int edge = right, lastEnd = -1;
  bool seen = false;
  for (int y = band.top; y < band.bottom; ++y) {
    int a = 0, b = 0;
    if (!RowRun(y, left, a, b)) {
      if (seen) break;
      continue;
    }
    // An edge that runs out by more than 2 pixels from one row to the next belongs to something
    // else, such as a line or the stem, and ends the head.
    if (seen && b > lastEnd + 2) break;
    edge = b;
    lastEnd = b;
    seen = true;
  }
  // For a head at least a space wide, the first inked row just right of the left edge sets the
  // edge instead. Without ink the result is `left`, which gives the callers an empty box.
  if (seen && edge - left >= s)
    for (int y = band.top; y < band.bottom; ++y) {
      int a = 0, b = 0;
      if (RowRun(y, left + 1, a, b)) return b;
    }
  return seen ? edge : left;
}

bool CStaveRestClassifier::FindRestStem(const RECT& r) {
  stemBox = RECT{};
  stemLength = stemWidth = 0;
  const int h = r.bottom - r.top, w = r.right - r.left;
  const int Q = std::max(5, T / 5 + 2);
  // Tries the lowest rows in turn as the stem's foot, since the bottom rows may be empty or
  // ragged; the first that leads to a fitting stem wins.
  for (int k = 1; k < Q; ++k) {
    const int footY = r.top + h - k;
    int a = 0, b = 0, x = r.left;
    bool found = false;
    while (x < r.right) {
      if (RowRun(footY, x, a, b)) {
        // A run that starts 0.3 s or more left of the box is a line or a neighbour, so the search
        // goes on to its right.
        if (a > r.left - 0.3 * s) {
          found = true;
          break;
        }
      }
      x = std::max(x + 1, b);
    }
    if (!found) continue;
    const int footStart = a;
    int prevA = a, prevB = b, taken = 0, y = footY - 1;
    long sum = 0;
    while (y >= r.top) {
      int na = 0, nb = 0;
      const int c = (prevA + prevB) / 2;
      int row = y;
      // The stem is followed under the middle of its last run. A miss is tried again right of the
      // gap, then one row higher, so a slant or a single missing row does not end it.
      if (!RowRun(row, c, na, nb)) {
        const int after = nb;
        if (!(after < r.right && RowRun(row, after, na, nb))) {
          row = y - 1;
          if (row < r.top || !RowRun(row, c, na, nb)) break;
        }
      }
      const int D = prevB - prevA, nw = nb - na;
      const double mean = taken ? static_cast<double>(sum) / taken : 0;
      // Not in the design: a thin stem (under 0.2 s) also stops at a row 0.15 s wider than its mean
      // width, the neck where it joins the head's tail. The design's stops need the row twice the
      // row below or Q pixels wider, which a 2-3 px stem joining a 5 px row (200 dpi, s = 14) or a
      // blurred 3-4 px stem joining a 7 px row (s = 21) never meets: the stem climbed into the head
      // and measured 1.57-1.64 s, past the eighth's window (1.51), and the rest was lost. Other rows
      // of such stems lie under 0.07 s above the mean. A thicker stroke is left to the design's
      // stops: the lower half of a blurred quarter rest (0.27 s, page_45_blur) was otherwise taken
      // for an eighth rest (0.879 -> 0.845). Played F1 on the tuned pages: page_15_200 0.839 -> 0.968, page_15_blur 0.871 -> 1.000,
      // page_46_blur 0.830 -> 0.932; no other page copy changed.
      const bool jump = nw > D + Q || (D > 1 && nw >= 2 * D) || (D > 4 && nw >= 1.6 * D) || (taken > 5 && D >= 2 * mean) ||
                        (taken > 5 && mean < 0.2 * s && nw - mean >= 0.15 * s);
      if (jump) {
        // A wide row that sticks out at least Q pixels past the box is taken for a staff line and
        // skipped; the last stem width stays, so the comparison goes on above the line.
        if (nb - r.right >= Q) {
          y = row - 1;
          continue;
        }
        // Not in the design: a row right under a staff line, widened by at most a pixel each
        // side, is the line's blurred edge and is passed over with the line. A 2-pixel stem
        // widened to 4 there on blurred copies (a jump, w >= 2 D) and the stem stopped below the
        // line, shorter than the rest's head. Any widening passed over cost half a beat on the
        // turned copy of page 15 (1.000 -> 0.871). Measured with the head's stop at the line
        // (FindEighthFlag): see there.
        int la = 0, lb = 0;
        if (nw <= D + 2 && row - 1 >= r.top && RowRun(row - 1, c, la, lb) && lb - r.right >= Q && la < r.left) {
          y = row - 1;
          continue;
        }
        break;
      }
      prevA = na;
      prevB = nb;
      sum += nw;
      ++taken;
      y = row - 1;
    }
    int stemTop = std::max<int>(r.top, y + 1);
    const double mean = taken ? static_cast<double>(sum) / taken : 0;
    const int meanUp = static_cast<int>(std::ceil(mean));
    // A short stem is carried on upward over narrow rows, bridging gaps of up to 0.2 s.
    if (r.bottom - stemTop < 0.8 * s && taken > 0) {
      int gaps = 0;
      for (int yy = stemTop - 1; yy >= r.top; --yy) {
        const RECT row{footStart, yy, r.right, yy + 1};
        const int count = Rows(row) ? buffer_[0] : 0;
        int ra = 0, rb = 0;
        const bool crossing = RowRun(yy, (r.left + r.right) / 2, ra, rb) && rb - ra > 2 * w;
        // A row continues the stem if it has ink no wider than the rounded-up mean, or if a staff
        // line crosses it.
        if ((count > 0 && count <= meanUp) || crossing) {
          stemTop = yy;
        } else if (count == 0 || (mean > 5 && count <= mean / 2)) {
          if (++gaps > 0.2 * s) break;
        } else {
          break;
        }
      }
    }
    double length = static_cast<double>(r.bottom - stemTop) / s;
    // A long stem may have ended inside a staff line at its top; its top is moved down past rows
    // that are lines, also when the line starts one row lower.
    if (length >= 1.5) {
      const auto lineRow = [&](int yy) {
        int ra = 0, rb = 0;
        return RowRun(yy, (r.left + r.right) / 2, ra, rb) && ra < r.left && rb > r.right && rb - ra > 2 * w;
      };
      for (;;) {
        if (lineRow(stemTop)) {
          stemTop += 1;
        } else if (lineRow(stemTop + 1)) {
          stemTop += 2;
        } else {
          break;
        }
      }
      length = static_cast<double>(r.bottom - stemTop) / s;
    }
    const double width = mean / s;
    // Stems of at most 0.4 spaces or half a space thick are refused and the next foot row is
    // tried. If all fail, box and measures stay empty from the reset above.
    if (length > 0.4 && width < 0.5) {
      stemLength = length;
      stemWidth = width;
      stemBox = RECT{footStart, stemTop, footStart + meanUp, r.bottom};
      return true;
    }
  }
  return false;
}

bool CStaveRestClassifier::FindEighthFlag(const RECT& R) {
  headBox[0] = RECT{};
  HeadFeatures(0);
  const int w = R.right - R.left;
  // Start rows for the head, grown up and down from there: with top 0 and s = 20, m is 14, upper 4
  // and lower 10. Only the left 55 % of the width is looked at, which leaves out the stem on the
  // right.
  const int m = static_cast<int>(R.top + 0.7 * s);
  const int rr = R.right - static_cast<int>(0.45 * w);
  int upper = R.top + static_cast<int>(0.35 * (m - R.top));
  int lower = m - static_cast<int>(0.45 * (m - upper));
  if (rr <= R.left) return false;
  const int mid = (R.left + rr) / 2;
  const auto clipped = [&](int y) {
    int a = 0, b = 0;
    if (y < R.top || y >= R.bottom || !RowRun(y, mid, a, b)) return 0;
    return std::min(b, rr) - std::max<int>(a, R.left);
  };
  // A staff line's row: its run at the middle runs past both edges of the region, over twice its width.
  const auto lineRow = [&](int y) {
    int a = 0, b = 0;
    return RowRun(y, mid, a, b) && a < R.left && b > R.right && b - a > 2 * w;
  };
  int prev = clipped(lower);
  while (lower + 1 < R.bottom) {
    const int next = clipped(lower + 1);
    if (next == 0) break;
    // The head grows down while its rows get no wider; one wider row is passed over if the row
    // after it is no wider than that one.
    if (next <= prev) {
      ++lower;
      prev = next;
      continue;
    }
    // Not in the design: the single wider row passed over is no staff line. On blurred copies the
    // gap between an eighth rest's head and the line below it fills in, the walk went on through
    // the line and the head took its rows (15 rows against the clean copy's 10 at spacing 15),
    // taller than the stem, and the rest was refused (abcm2ps's blurred page 53). Measured with
    // the stem's pass over a line's blurred edge (FindRestStem), played F1: blurred copy of page
    // 53 0.685 -> 0.823, turned copy of page 38 0.687 -> 0.712; no other page copy of the tuned
    // set moved.
    if (lineRow(lower + 1)) break;
    const int after = clipped(lower + 2);
    if (after > 0 && after <= next) {
      lower += 2;
      prev = after;
      continue;
    }
    break;
  }
  prev = clipped(upper);
  while (upper - 1 >= R.top) {
    const int above = clipped(upper - 1);
    if (above == 0 || above > prev) break;
    --upper;
    prev = above;
  }
  RECT b{R.left, upper, rr, lower + 1};
  const int rows = Rows(b);
  for (int i = 0; i < rows; ++i)
    if (buffer_[i] == 0) {
      // An empty row splits the box: in the upper half the part above it goes, in the lower half
      // the part below.
      if (i < rows / 2)
        b.top = b.top + i + 1;
      else
        b.bottom = b.top + i;
      break;
    }
  if (IsRectEmpty(b)) return false;
  // Both sides are drawn in before they are found again from the ink: a width of 20 loses 4 on the
  // right, then 3 of the remaining 16 on the left.
  b.right -= static_cast<int>(0.2 * (b.right - b.left));
  b.left += static_cast<int>(0.2 * (b.right - b.left));
  const int middleRow = (b.top + b.bottom) / 2;
  const auto cover = [&](int x) {
    int a = 0, e = 0;
    if (!ColumnRun(x, middleRow, a, e)) return 0;
    return std::min<int>(e, b.bottom) - std::max<int>(a, b.top);
  };
  while (b.left > R.left && cover(b.left - 1) > 0 && cover(b.left - 1) <= cover(b.left)) {
    // The left edge moves out while each next column covers as much of the head or less, that is,
    // down its rounded end.
    --b.left;
    if (b.right - b.left > E) return false;
  }
  b.right = RightEdgeDown(b, b.left, b.right);
  if (IsRectEmpty(b) || 2 * (b.bottom - b.top) > E || 2 * (b.right - b.left) > E) return false;
  // A head as wide as the region and at its top has run into the stem; it is cut at the barest
  // column of its right half, the first one on a tie.
  if (b.right - b.left >= w && b.top <= R.top + 0.2 * s) {
    const int n = Columns(b);
    int least = 1 << 20;
    for (int j = 0; j < n; ++j) least = std::min<int>(least, buffer_[j]);
    for (int j = n / 2; j < n; ++j)
      if (buffer_[j] == least) {
        b.right = b.left + j;
        break;
      }
  }
  if (IsRectEmpty(b)) return false;
  headBox[0] = b;
  HeadFeatures(0);
  return true;
}

bool CStaveRestClassifier::FindFlagHead(const RECT& R, int which, bool thirtySecond) {
  headBox[which] = RECT{};
  HeadFeatures(which);
  const int half = (R.left + R.right) / 2;
  const double depth = which == 0 ? 0.7 : 0.6;
  RECT band{R.left, R.top + which * s, R.right, static_cast<int>(R.top + which * s + depth * s)};
  FitRows(band, R.left, half);
  // Fitting the rows can pull the band up onto the head before it; the band one space lower is
  // then used. This is why the heads have to be found from top to bottom.
  if (which > 0 && band.top == headBox[which - 1].top) {
    band = RECT{R.left, R.top + (which + 1) * s, R.right, static_cast<int>(R.top + (which + 1) * s + depth * s)};
    FitRows(band, R.left, half);
  }
  band.left = R.left;
  band.right = R.right;
  {
    int a = 0, b = 0;
    // The first row is dropped when it is white from the left edge to the middle.
    if (!RowRun(band.top, band.left, a, b) && b >= half) ++band.top;
  }
  const bool stepA = which == 0 || (which == 1 && thirtySecond);
  if (stepA) {
    const int n = Columns(band);
    // The left edge moves to the first column at least half black, past specks and the thin ends
    // of lines.
    for (int j = 0; j < n; ++j)
      if (2 * buffer_[j] >= band.bottom - band.top) {
        band.left += j;
        break;
      }
  }
  if (which == 2)
    while (band.bottom - 1 > band.top) {
      int a = 0, b = 0;
      if (RowRun(band.bottom - 1, band.left, a, b) || b - band.left < 0.15 * (band.right - band.left)) break;
      --band.bottom;
    }
  RECT box = band;
  box.right = RightEdgeDown(band, band.left, band.right);
  if (band.bottom - band.top > E || box.right - box.left > E || box.right - box.left <= 0) return false;
  const int cx = (box.left + box.right) / 2;
  const auto rowInk = [&](int y, int& width) {
    int a = 0, b = 0;
    const bool ink = RowRun(y, cx, a, b);
    width = b - a;
    return ink;
  };
  // A sixteenth's upper head that came out too flat, under 0.47 s, takes the rows above it while
  // their run at the middle is wider than a space.
  if (which == 0 && !thirtySecond && box.bottom - box.top < 0.47 * s) {
    int width = 0;
    while (box.top - 1 >= R.top && rowInk(box.top - 1, width) && width > s) --box.top;
  }
  if (which > 0) {
    // B: a flat box takes the mean height of the column runs through its bottom row.
    if (box.bottom - box.top < 0.3 * s) {
      long sum = 0;
      int count = 0;
      for (int x = box.left; x < box.right; ++x) {
        int a = 0, e = 0;
        if (ColumnRun(x, box.bottom - 1, a, e) && e - a < s) {
          sum += e - a;
          ++count;
        }
      }
      if (count) box.bottom = box.top + static_cast<int>(sum / count);
    }
    const int n = Rows(box);
    if (!thirtySecond) {
      // C, then the first empty row.
      int cut = -1;
      // Looks in the lower half for a row over 1.5 times as full as the one above; the highest one
      // wins and is the last row kept: rows 10, 10, 10, 10, 18, 18 are cut after the fifth.
      for (int i = n - 1; i >= std::max(1, n / 2); --i)
        if (buffer_[i] > 1.5 * buffer_[i - 1]) cut = i;
      if (cut > 0) box.bottom = box.top + cut + 1;
      for (int i = 0; i < std::min(n, box.bottom - box.top); ++i)
        if (buffer_[i] == 0) {
          box.bottom = box.top + i;
          break;
        }
      int width = 0;
      while (box.bottom - box.top < 0.47 * s && box.bottom < R.bottom && rowInk(box.bottom, width) && width > s)
        ++box.bottom;
      while (box.bottom - box.top < 0.47 * s && box.bottom < R.bottom && rowInk(box.bottom, width) && width <= s)
        ++box.bottom;
    } else {
      // The first nine rows are not searched, so an early gap cannot cut a thirty-second's head to
      // almost nothing.
      for (int i = 9; i < n; ++i)  // D
        if (buffer_[i] == 0) {
          box.bottom = box.top + i;
          break;
        }
    }
  }
  if (IsRectEmpty(box)) return false;
  headBox[which] = box;
  HeadFeatures(which);
  return true;
}

bool CStaveRestClassifier::ScoreEighthRest(RECT& given) {
  RECT r = given;
  TrimFullBottom(r);
  int n = Rows(r);
  // The speck cut: empty rows near the bottom move it up.
  for (int i = n - 1, solid = 0; i >= 0 && solid < 4; --i) {
    if (buffer_[i] == 0) {
      r.bottom = r.top + i;
      solid = 0;
    } else {
      ++solid;
    }
  }
  n = Rows(r);
  int newTop = -1;
  // The top moves to the last row of the upper fifth with less than 0.2 s of ink, which drops
  // loose bits above the head.
  for (int i = 0; i < static_cast<int>(0.2 * (n - 1)); ++i)
    if (buffer_[i] < 0.2 * s) newTop = i;
  if (newTop >= 0) r.top += newTop;
  if (IsRectEmpty(r)) return false;
  n = Rows(RECT{r.left, r.top, r.right + static_cast<int>(0.2 * (r.right - r.left)), r.bottom});
  int empty = 0;
  for (int i = 0; i < n; ++i) empty += buffer_[i] == 0;
  // The limit is cut to a whole number: of 40 rows, 4 empty ones refuse the box and 3 do not;
  // under 10 rows, a single one does.
  if (empty > 0 && empty >= static_cast<int>(0.1 * n)) return false;
  if (IsProfileRough(r)) return false;
  H = r.bottom - r.top;
  W = r.right - r.left;
  for (RECT& b : headBox) b = RECT{};
  FindEighthFlag(r);
  FindRestStem(r);
  const RECT& hb = headBox[0];
  if (stemBox.top - hb.bottom > 0.5 * s) return false;
  const int stemW = stemBox.right - stemBox.left, stemH = stemBox.bottom - stemBox.top;
  // The results of the two searches are not tested above because this does it: an empty head has
  // no width and an empty stem no height, so either one fails. The stem must be narrower and
  // taller than the head.
  if (!(stemW < hb.right - hb.left && hb.bottom - hb.top < stemH)) return false;
  int32_t L[6];
  Lines((r.left + r.right) / 2, L);
  // Below the staff, a head whose first two rows are nearly as wide as the box is a line or a bar
  // and is refused.
  if (r.top >= L[5] && !IsRectEmpty(hb)) {
    const int rows = Rows(RECT{hb.left, hb.top, hb.right, std::min<int>(hb.bottom, hb.top + 2)});
    for (int i = 0; i < rows; ++i)
      if (buffer_[i] > 0.9 * W) return false;
  }
  if (hb.right + 2 < stemBox.left) return false;
  SharedFeatures(r, params_.eighthHeight, flagged[0]);
  if (FlaggedScore(flagged[0], 1, params_.eighth) < params_.eighthAccept) return false;
  given = r;
  return true;
}

bool CStaveRestClassifier::StartFlagged(const RECT& given, int which, double k, const RestWindowRule* windows,
                                        double least, RECT& r) {
  r = given;
  TrimFullBottom(r);
  // Clears the heads left by the kind tried before, which would otherwise be scored if a search
  // here fails.
  for (RECT& b : headBox) b = RECT{};
  FindRestStem(r);
  RestFeatures& f = flagged[which];
  SharedFeatures(r, k, f);
  // Each head feature adds at most 1 to the score's sum.
  const int heads = 3 * (which + 1), n = 6 + heads;
  double known = 0;
  const double shared[4] = {f.heightRatio, f.widthRatio, f.columnShare, f.lineFreeRows};
  for (int i = 0; i < 4; ++i) known += RestWindow(shared[i], windows[i].lo, windows[i].hi, windows[i].centre);
  const RestWindowRule &length = windows[n - 2], &width = windows[n - 1];
  known += RestWindow(stemLength, length.lo, length.hi, length.centre);
  known += RestWindow(stemWidth, width.lo, width.hi, width.centre);
  // Gives up before the costly head search if even full marks for the heads cannot reach `least`:
  // for a sixteenth, 6 of 12 features are known, and if they add up to 3 the best is (3 + 6) / 12
  // = 0.75. The small margin keeps rounding from refusing an exact match.
  if ((known + heads) / n < least - 1e-9) return false;
  for (int h = 0; h <= which; ++h) FindFlagHead(r, h, which == 2);
  return true;
}

double CStaveRestClassifier::FlaggedScore(RestFeatures& f, int heads, const RestWindowRule* windows) {
  // Four shared values, three per head and two for the stem: 9, 12 or 15 entries, 15 being the
  // array's size. The windows have the same order, which StartFlagged relies on when it reads the
  // last two as the stem's.
  double v[15];
  int n = 0;
  for (double x : {f.heightRatio, f.widthRatio, f.columnShare, f.lineFreeRows}) v[n++] = x;
  // A head's height and width are whole pixels, each up to a pixel short or long of the drawn
  // shape; one pixel outside a window counts as its edge. Departs from the design, which scores
  // the pixel measure as it is: at 200 dpi (s = 14) a sixteenth rest's upper head measures 6 px =
  // 0.43 s against the window's 0.46 (7 px), and a 5 px wide one 0.36 s against 0.39, so the
  // rest scored 0.76-0.84 and was lost (0.90 now). Measured on the tuned pages: page_15_200 takes
  // its three sixteenth rests (played F1 0.645 -> 0.839), page_43_rot 0.837 -> 0.922; no other
  // page copy changed.
  const double pixel = 1.0 / s;
  for (int h = 0; h < heads; ++h)
    for (int k = 0; k < 3; ++k) {
      double x = head[h][k];
      const RestWindowRule& w = windows[n];
      if (k < 2 && w.lo < w.hi) {
        // RestWindow excludes the edges, so the value is put just inside the window; on the edge
        // itself it would score 0.
        if (x <= w.lo && x > w.lo - pixel) x = std::nextafter(w.lo, w.hi);
        if (x >= w.hi && x < w.hi + pixel) x = std::nextafter(w.hi, w.lo);
      }
      v[n++] = x;
    }
  v[n++] = stemLength;
  v[n++] = stemWidth;
  f.score = RcScore(v, windows, n, 1.0 / n);
  return f.score;
}

bool CStaveRestClassifier::ScoreSixteenthRest(RECT& given) {
  RECT r;
  if (!StartFlagged(given, 1, params_.sixteenthHeight, params_.sixteenth, params_.sixteenthAccept, r)) return false;
  const RECT &h1 = headBox[0], &h2 = headBox[1];
  const int w1 = h1.right - h1.left, w2 = h2.right - h2.left;
  // The head widths must differ by less than half the larger: 10 and 6 pass, 10 and 5 do not. The
  // upper head may also not start left of the lower one, as the rest leans to the right.
  if (std::abs(w1 - w2) * 2 >= std::max(w1, w2)) return false;
  if (h1.left < h2.left) return false;
  // The stem has to begin near the foot of the lower head, less than half a space above or below
  // it.
  if (std::abs(stemBox.top - h2.bottom) >= 0.5 * s) return false;
  if (!(stemBox.right - stemBox.left < w2 && stemBox.bottom - stemBox.top >= h2.bottom - h2.top)) return false;
  if (FlaggedScore(flagged[1], 2, params_.sixteenth) < params_.sixteenthAccept) return false;
  given = r;
  return true;
}

bool CStaveRestClassifier::ScoreThirtySecondRest(RECT& given) {
  RECT r;
  if (!StartFlagged(given, 2, params_.thirtySecondHeight, params_.thirtySecond, params_.thirtySecondAccept, r)) return false;
  // Only the lowest head is tied to the stem here, within 0.3 s; the other two heads are judged by
  // the score alone.
  if (std::abs(stemBox.top - headBox[2].bottom) > 0.3 * s) return false;
  if (FlaggedScore(flagged[2], 3, params_.thirtySecond) < params_.thirtySecondAccept) return false;
  given = r;
  return true;
}
