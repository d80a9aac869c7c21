#include "recognition/symbols/clefs.h"

#include <algorithm>
#include <cstdlib>
#include <span>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/bar_regions.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/solid_blob.h"

namespace {

constexpr int kClMaxRules = 12;

double ClEvaluate(const ClefRule* rules, const double* values, int n) {
  TrapezoidRule table[kClMaxRules];
  for (int i = 0; i < n; ++i) table[i] = RuleOf(rules[i], values[i]);
  return EvaluateTrapezoidRules(table, n + 1);
}

void ClLines(const StaffRecord& staff, int x, int32_t* lines) {
  lines[0] = x;
  GetStaffLinesAt(lines, staff);
}

// A profile of [x0, x1) x [y0, y1) into buffer when the rectangle lies on the page; its length
// (0 when it does not).
int ClProfile(const RecognitionPage& page, bool rows, int x0, int y0, int x1, int y1, int16_t* buffer, int& mn,
              int& mean) {
  mn = mean = 0;
  if (x0 < 0 || y0 < 0 || x1 > page.geometry.width || y1 > page.geometry.height || x1 <= x0 || y1 <= y0) return 0;
  const ShortRect r{I16(x0), I16(y0), I16(x1), I16(y1)};
  int mx = 0;
  if (rows) {
    RowProfile(page, r, mn, mx, mean, buffer, page.rowRuns.words);
    return y1 - y0;
  }
  ColumnProfile(page, r, mn, mx, mean, buffer, page.columnRuns.words);
  return x1 - x0;
}

// The ink runs of row y within [x0, x1).
struct ClRowRuns {
  int count = 0;
  int firstStart = 0, firstEnd = 0, lastStart = 0, lastEnd = 0;
};

ClRowRuns ClRuns(const RecognitionPage& page, int y, int x0, int x1) {
  ClRowRuns r;
  if (y < 0 || y >= page.geometry.height) return r;
  x0 = std::max(0, x0);
  x1 = std::min<int>(x1, page.geometry.width);
  int x = x0;
  while (x < x1) {
    int a = x, e = 0;
    if (NextRowRun(page, a, e, y) == 0) {
      const int s = std::max(a, x0), t = std::min(e, x1);
      if (r.count++ == 0) r.firstStart = s, r.firstEnd = t;
      r.lastStart = s, r.lastEnd = t;
      if (e <= x) break;
      x = e;
    } else {
      if (e <= x) break;
      x = e;
    }
  }
  return r;
}

// The vertical ink run of column x through row y, clipped to [y0, y1); 0 on background.
int ClColumnRun(const RecognitionPage& page, int x, int y, int y0, int y1) {
  int s = 0, e = 0;
  if (x < 0 || x >= page.geometry.width || y < 0 || y >= page.geometry.height) return 0;
  if (!ColumnRunAt(page, x, y, s, e)) return 0;
  return std::max(0, std::min(e, y1) - std::max(s, y0));
}

// The longest ink run of row (or column) `line` within [from, to).
int ClLongestRun(const RecognitionPage& page, bool row, int line, int from, int to) {
  int longest = 0;
  for (int p = from; p < to;) {
    int a = p, e = 0;
    const int kind = row ? NextRowRun(page, a, e, line) : NextColumnRun(page, a, e, line);
    if (e <= p) break;
    if (kind == 0) longest = std::max(longest, std::min(e, to) - std::max(a, from));
    p = e;
  }
  return longest;
}

// The candidate's top and bottom: the staff's outer lines across the candidate when the staff
// slopes by more than h / 8 over the box, else the box's.
void ClCandidateRows(const ClefScan& scan, int left, int right, int& top, int& bottom) {
  top = scan.box.top;
  bottom = scan.box.bottom;
  if (std::abs(scan.leftLines[1] - scan.rightLines[1]) > scan.h / 8) {
    int32_t lines[6];
    ClLines(*scan.staff, (left + right) / 2, lines);
    top = lines[1];
    bottom = lines[5];
  }
}

// The candidate of profile columns [start, end) of the scan's box.
ShortRect ClCandidate(const ClefScan& scan, int start, int end) {
  int top = 0, bottom = 0;
  ClCandidateRows(scan, scan.box.left + start, scan.box.left + end, top, bottom);
  ShortRect box{};
  box.Assign(scan.box.left + start, top, scan.box.left + end, bottom);
  return box;
}

// The clef's rows: from the middle row up and down to the first row empty in every given profile
// (a and, when not null, b); false when the middle row is empty.
bool ClExtent(const int16_t* a, const int16_t* b, int n, int middle, int& first, int& last) {
  const auto inked = [&](int i) { return a[i] > 0 || (b && b[i] > 0); };
  if (middle < 0 || middle >= n || !inked(middle)) return false;
  first = middle;
  while (first > 0 && inked(first - 1)) --first;
  last = middle + 1;
  while (last < n && inked(last)) ++last;
  return true;
}

// The longest stack of consecutive rows of the box whose widest ink run reaches `width`.
int ClSolidRows(const RecognitionPage& page, const ShortRect& box, int width) {
  const int x0 = std::max(0, int(box.left)), x1 = std::min<int>(box.right, page.geometry.width);
  int most = 0, stack = 0;
  for (int y = std::max(0, int(box.top)); y < std::min<int>(box.bottom, page.geometry.height); ++y) {
    stack = ClLongestRun(page, true, y, x0, x1) >= width ? stack + 1 : 0;
    most = std::max(most, stack);
  }
  return most;
}

// Whether a clef change candidate's box holds a note head, or one stands right after it within
// ClefParams::changeHeadReach (an accidental's head).
bool ClHoldsHead(const ClefScan& scan, const ShortRect& box) {
  const double space = scan.h / 4.0;
  const int width = int(kClefParams.changeHeadWidth * space + 0.5);
  ShortRect after = box;
  after.left = box.right;
  after.right = I16(box.right + int(kClefParams.changeHeadReach * space + 0.5));
  return ClSolidRows(*scan.page, box, width) >= kClefParams.changeHeadRows * space ||
         ClSolidRows(*scan.page, after, width) >= kClefParams.changeHeadRows * space;
}

// Whether a clef change candidate's box holds an open head on a stem: a column of the box inked
// straight down for changeStemRows spaces, and a stack of rows, at least changeHeadRows spaces
// tall, that cross a ring: two ink runs at least changeRingGap spaces apart whose outer ends lie
// changeHeadWidth to changeRingWidth spaces apart.
bool ClHoldsOpenHead(const ClefScan& scan, const ShortRect& box) {
  const RecognitionPage& page = *scan.page;
  const double space = scan.h / 4.0;
  const int x0 = std::max(0, int(box.left)), x1 = std::min<int>(box.right, page.geometry.width);
  const int y0 = std::max(0, int(box.top - 2 * space)), y1 = std::min<int>(page.geometry.height, int(box.bottom + 2 * space));
  bool stem = false;
  for (int x = x0; x < x1 && !stem; ++x) stem = ClLongestRun(page, false, x, y0, y1) >= kClefParams.changeStemRows * space;
  if (!stem) return false;
  // A staff line across a head on a line fills its hole over the line's rows: those rows go on
  // a stack that rings continue below them. Without them the head's two halves (7 rows each on a
  // noisy abcm2ps page) fell short of its height and a dotted half went in as a treble change.
  // Not in the design; tuned page set: that noisy copy played F1 0.749 -> 0.894, a turned copy
  // 0.630 -> 0.635, no page copy worse.
  int32_t lines[6];
  ClLines(*scan.staff, (x0 + x1) / 2, lines);
  const auto onLine = [&](int y) {
    for (int k = 1; k <= 5; ++k)
      if (std::abs(y - lines[k]) <= space / 4) return true;
    return false;
  };
  // The rows where the hole narrows at the ring's top and bottom (two runs of a ring's extent, their
  // gap below changeRingGap) belong to the ring when they touch its rows. Not in the design: blur
  // and noise close the hole of abcm2ps's slanted half-note head to 2-3 pixels in its outer rows,
  // its stack fell one row short of changeHeadRows and a dotted half went in as a treble change
  // that moved the rest of its bass staff up a twelfth and more. Measured played F1: fresh page
  // 227 (second set) blurred 0.627 -> 0.754, noisy 0.684 -> 0.818; no other copy of the tuned or
  // fresh sets moved.
  int most = 0, stack = 0, lead = 0;
  for (int y = std::max(0, int(box.top)); y < std::min<int>(box.bottom, page.geometry.height); ++y) {
    const ClRowRuns r = ClRuns(page, y, x0, x1);
    const int extent = r.lastEnd - r.firstStart, gap = r.lastStart - r.firstEnd;
    const bool span = r.count == 2 && extent >= kClefParams.changeHeadWidth * space &&
                      extent <= kClefParams.changeRingWidth * space;
    const bool ring = span && gap >= kClefParams.changeRingGap * space;
    if (!ring && span && gap > 0) {
      if (stack > 0) most = std::max(most, ++stack);
      else ++lead;  // counted when a ring row follows
      continue;
    }
    if (!ring && stack > 0 && r.count == 1 && onLine(y)) {
      ++stack;  // counted when a ring row follows
      continue;
    }
    stack = ring ? stack + lead + 1 : 0;
    lead = 0;
    most = std::max(most, stack);
  }
  return most >= kClefParams.changeHeadRows * space;
}

// Balance of a followed edge: values rising before the outermost one and falling after it count
// toward a single outward curve, the opposite moves against it.
int ClCurveBalance(const int* v, int n) {
  if (n < 2) return 0;
  int peak = 0;
  for (int i = 1; i < n; ++i)
    if (v[i] > v[peak]) peak = i;
  int toward = 0, against = 0;
  for (int i = 1; i < n; ++i) {
    const int d = v[i] - v[i - 1];
    if (d == 0) continue;
    if ((i <= peak) == (d > 0)) ++toward;
    else ++against;
  }
  return toward - against;
}

// Hands a scored candidate to the scan's best (mode 1) or clef-change holder (mode 0).
void ClConsider(ClefScan& scan, ClefFound& best, const ShortRect& box, double score, int value, int changeValue) {
  if (scan.mode == 1) {
    if (score > best.score) best = ClefFound{box, score, value};
  } else if (scan.changes) {
    scan.changes->Offer(box, score, changeValue);
  }
}

// Walks the profile's runs above the level (neighbours closer than `gap` merged while the whole
// stays within h) and scores every run between h / 4 and h wide.
template <typename Score>
void ClWalkRuns(ClefScan& scan, const int16_t* p, int n, int level, int gap, Score score) {
  const int h = scan.h;
  int position = 0;
  while (position < n) {
    if (p[position] <= level) {
      ++position;
      continue;
    }
    int start = position, end = 0, peak = 0;
    if (FindProfileRun(p, n, level, start, end, peak) < 0) {
      ++position;
      continue;
    }
    for (;;) {
      int q = end;
      while (q < n && q - end <= gap && p[q] <= level) ++q;
      if (q >= n || q - end > gap) break;
      int s2 = q, e2 = 0, k2 = 0;
      if (FindProfileRun(p, n, level, s2, e2, k2) < 0 || e2 - start > h) break;
      end = e2;
    }
    const int width = end - start;
    // At a staff start, a run the box's right edge cuts is no clef: the box reaches 9h/8 past the
    // staff's start, into the key signature, and a run still inked at its last column goes on past
    // it. Scored as it stands, a flat merged with the next flat's stem and cut there (24 columns at
    // h 85, 0.28 h) read as a treble clef at 0.88 over verovio's alto clef (0.83), and the system
    // lost its clef and its six flats. A start clef ends before the box's edge. Measured played F1:
    // the tuned pages unchanged; fresh set seed 7002: 220 0.524 -> 0.984, 220_rot 0.032 -> 0.984,
    // 220_noise 0.222 -> 0.984, 220_blur 0.000 -> 0.911, 208_noise 0.691 -> 0.849, none worse.
    const bool cut = scan.mode == 1 && end >= n;
    if (width >= h / 4 && width <= h && !cut) score(ClCandidate(scan, start, end));
    position = std::max(end, position + 1);
  }
}

}  // namespace

int DecideStartClef(double treble, double bass, double c, int cValue) {
  if (treble > kClefParams.trebleAccept && treble >= bass && treble >= c) return kClefValueTreble;
  if (bass > kClefParams.bassAccept && bass >= c) return kClefValueBass;
  if (c > kClefParams.cAccept) return cValue;
  return 0;
}

int CClefValue(int K, int D, int h) {
  if (std::abs(K - D) < (h + 2) / 4) return kClefValueAlto;
  return K < D ? kClefValueTenor : kClefValueMezzo;
}

int FindProfileRun(const int16_t* p, int count, int level, int& position, int& end, int& peak) {
  if (position < 0 || position >= count || p[position] <= level) return -1;
  int start = position;
  while (start > 0 && p[start - 1] > level) --start;
  int last = position + 1;  // end of the last value above the level
  int tally = 0;
  for (int i = position + 1; i < count; ++i) {
    if (p[i] > level) {
      tally /= 4;
      last = i + 1;
    } else if (3 * p[i] > level) {
      if (4 * ++tally > level) break;
    } else {
      break;
    }
  }
  peak = start;
  for (int i = start; i < last; ++i)
    if (p[i] > p[peak]) peak = i;
  position = start;
  end = last;
  return p[peak];
}

int StaveEndsAt(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& r, int32_t* left,
                int32_t* right) {
  ClLines(staff, r.left, left);
  ClLines(staff, r.right, right);
  return (page.unit + (left[5] - left[1]) + (right[5] - right[1]) + 1) / 2;
}

void StaffSpacesAt(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& box, int16_t* spaces) {
  const int u = page.unit;
  for (int side = 0; side < 2; ++side) {
    int32_t lines[6];
    ClLines(staff, side ? box.right : box.left, lines);
    for (int k = 0; k < 4; ++k) {
      spaces[8 * side + 2 * k] = I16(lines[1 + k] + u - box.top);
      spaces[8 * side + 2 * k + 1] = I16(lines[2 + k] - u - box.top);
    }
  }
}

double TrebleClefFeatures(const ClefScan& scan, ShortRect& box) {
  const RecognitionPage& page = *scan.page;
  const int h = scan.h, left = box.left, right = box.right, w = right - left;
  if (h <= 0 || w < h / 4 || w > 2 * h) return 0.0;
  const int top = std::max(0, box.top - h / 4), bottom = std::min<int>(page.geometry.height, box.bottom + h / 4);
  const int n = bottom - top, mid = (left + right) / 2;
  if (n <= 0 || 2 * n > scan.workLength) return 0.0;
  int16_t* L = scan.work;
  int16_t* R = scan.work + n;
  int mn, mean;
  if (!ClProfile(page, true, left, top, mid, bottom, L, mn, mean) ||
      !ClProfile(page, true, mid, top, right, bottom, R, mn, mean))
    return 0.0;
  const auto lineRow = [&](int i) { return 6 * (L[i] + R[i]) >= 5 * w; };
  int32_t lines[6];
  ClLines(*scan.staff, mid, lines);
  const int st = lines[1] - top, sb = lines[5] - top, sh = sb - st;
  int first = 0, last = 0;
  if (sh <= 0 || !ClExtent(L, R, n, (st + sb) / 2, first, last)) return 0.0;
  const int H = last - first;
  if (H < h / 4) return 0.0;
  // Mean counts over staff bands, staff-line rows left out.
  const auto bandMean = [&](int a, int b, int which) {
    long sum = 0;
    int rows = 0;
    for (int i = std::max(0, a); i < std::min(n, b); ++i) {
      if (lineRow(i)) continue;
      sum += which == 0 ? L[i] - R[i] : L[i] + R[i];
      ++rows;
    }
    return rows ? double(sum) / rows : 0.0;
  };
  double f[9];
  f[0] = double(first - st) / h;
  f[1] = double(H) / h;
  f[2] = double(H) / w;
  f[3] = bandMean(st, sb, 0) / w;
  f[4] = bandMean(st, st + sh / 4, 1) / w;
  f[5] = bandMean(st + sh / 2, st + 3 * sh / 4, 1) / w;
  // The curl at the top: rows crossed by one stroke only.
  int single = 0;
  for (int i = first; i < first + H / 3; ++i)
    if (!lineRow(i) && ClRuns(page, top + i, left, right).count == 1) ++single;
  f[6] = double(single) / H;
  // The body's sweep: the travel of the leftmost stroke between a sixth and two thirds of the height.
  int travel = 0, previous = -1;
  for (int i = first + H / 6; i < first + 2 * H / 3; ++i) {
    if (lineRow(i)) continue;
    const ClRowRuns r = ClRuns(page, top + i, left, right);
    if (!r.count) continue;
    if (previous >= 0) travel += std::abs(r.firstStart - previous);
    previous = r.firstStart;
  }
  f[7] = double(travel) / w;
  // The lower loop: rows between the middle line and the clef's bottom crossed twice or more.
  const int loopFirst = (st + sb) / 2, loopLast = std::min(last, sb);
  int crossed = 0;
  for (int i = loopFirst; i < loopLast; ++i)
    if (!lineRow(i) && ClRuns(page, top + i, left, right).count >= 2) ++crossed;
  const int loopRows = loopLast - loopFirst;
  f[8] = loopRows >= 2 ? double(crossed) / (loopRows / 2) : kClefParams.treble[8].lowerFoot - 1;
  ClefRule rules[9];
  std::copy(kClefParams.treble, kClefParams.treble + 9, rules);
  if (scan.mode == 1) rules[0] = kClefParams.trebleStartTop;
  box.top = I16(top + first);
  box.bottom = I16(top + last);
  return ClEvaluate(rules, f, 9);
}

double BassClefFeatures(const ClefScan& scan, ShortRect& box) {
  const RecognitionPage& page = *scan.page;
  const int u = page.unit, h = scan.h, left = box.left, right = box.right, w = right - left;
  if (h <= 0 || w < h / 4 || w > 2 * h) return 0.0;
  const int top = std::max(0, box.top - h / 8), bottom = std::min<int>(page.geometry.height, box.bottom + h / 8);
  const int n = bottom - top;
  if (n <= 0 || 4 * n > scan.workLength) return 0.0;
  int16_t* P = scan.work;
  int mn, mean;
  if (!ClProfile(page, true, left, top, right, bottom, P, mn, mean)) return 0.0;
  const auto lineRow = [&](int i) { return 6 * P[i] >= 5 * w; };
  int32_t lines[6];
  ClLines(*scan.staff, (left + right) / 2, lines);
  const int st = lines[1] - top, sb = lines[5] - top;
  int first = 0, last = 0;
  // The body reaches the top line: the walk starts from the top quarter of the staff.
  if (!ClExtent(P, nullptr, n, st + (sb - st) / 4, first, last)) return 0.0;
  while (first < last && lineRow(first)) ++first;
  while (last > first && lineRow(last - 1)) --last;
  const int H = last - first;
  if (H < h / 4) return 0.0;
  const auto rowMean = [&](int a, int b) {
    long sum = 0;
    int rows = 0;
    for (int i = std::max(first, a); i < std::min(last, b); ++i) {
      if (lineRow(i)) continue;
      sum += P[i];
      ++rows;
    }
    return rows ? double(sum) / rows : 0.0;
  };
  const int q = H / 4, m = first + H / 2;
  double f[11];
  f[0] = double(first - st) / h;
  f[1] = double(H) / h;
  f[2] = double(H) / w;
  const double lower = rowMean(m, last);
  f[3] = lower > 0 ? rowMean(first, m) / lower : kClefParams.bass[3].lowerFoot - 1;
  f[4] = rowMean(first, first + q) / w;
  f[5] = rowMean(last - q, last) / w;
  const double below = rowMean(m, m + q);
  f[6] = below > 0 ? rowMean(m - q, m) / below : kClefParams.bass[6].lowerFoot - 1;
  // The lower half: the stroke's left edge moving left toward the tail.
  int leftward = 0, rightward = 0, previous = -1, rows = 0;
  for (int i = m; i < last; ++i) {
    if (lineRow(i)) continue;
    const ClRowRuns r = ClRuns(page, top + i, left, right);
    if (!r.count) continue;
    ++rows;
    if (previous >= 0) {
      if (r.lastStart < previous) ++leftward;
      else if (r.lastStart > previous) ++rightward;
    }
    previous = r.lastStart;
  }
  f[7] = rows ? std::min(1.0, double(leftward - rightward) / rows) : kClefParams.bass[7].lowerFoot - 1;
  // The two dots right of the body, in the staff spaces.
  int16_t spaces[16];
  StaffSpacesAt(page, *scan.staff, ShortRect{I16(left), I16(top), I16(right), I16(bottom)}, spaces);
  int dots = 0;
  for (int k = 0; k < 4; ++k) {
    ShortRect r{I16(right - u), I16(top + spaces[8 + 2 * k]), I16(right + (h + 2) / 4), I16(top + spaces[8 + 2 * k + 1])};
    if (!ClipToPage(page, r) || r.bottom - r.top < 2 || r.right - r.left < 2) continue;
    const int ry = r.bottom - r.top;
    ShortRect found{};
    if (FindSolidBlob(page, r, std::span<int16_t>(scan.work + n, size_t(ry) + 2),
                      std::span<int16_t>(scan.work + 2 * n, 2 * size_t(n)), std::max(2, h / 20), std::max(3, h / 5), 0,
                      found))
      ++dots;
  }
  f[8] = dots;
  // The body's curve: the ink right of the middle moves right in the first quarter, then left.
  const int cx = (left + right) / 2;
  int turn = 0, full = 0, previousCentre = -1, rightmost = -1, turnRow = first;
  for (int i = first; i < last; ++i) {
    if (lineRow(i)) continue;
    const ClRowRuns r = ClRuns(page, top + i, cx, right);
    const ClRowRuns whole = ClRuns(page, top + i, left, right);
    if (whole.count == 1 && whole.firstStart <= left && whole.firstEnd >= right - 1) ++full;
    if (whole.count && whole.lastEnd > rightmost) rightmost = whole.lastEnd, turnRow = i;
    if (!r.count) continue;
    const int centre = (r.firstStart + r.lastEnd) / 2;
    if (previousCentre >= 0 && centre != previousCentre) {
      const bool rightwards = centre > previousCentre;
      turn += (i < first + q) == rightwards ? 1 : -1;
    }
    previousCentre = centre;
  }
  f[9] = (turn - 1.5 * full) / H;
  // The tail below the turn of the curve: its right edge draws back left.
  int toward = 0, against = 0, previousEdge = -1;
  for (int i = turnRow + 1; i <= turnRow + H / 5 && i < last; ++i) {
    if (lineRow(i)) continue;
    const ClRowRuns r = ClRuns(page, top + i, left, right);
    if (!r.count) continue;
    if (previousEdge >= 0) {
      if (r.lastEnd < previousEdge) ++toward;
      else if (r.lastEnd > previousEdge) ++against;
    }
    previousEdge = r.lastEnd;
  }
  f[10] = toward + against >= std::max(1, H / 20) ? double(toward - against) / ((H + 3) / 5)
                                                   : kClefParams.bass[10].lowerFoot - 1;
  box.top = I16(top + first);
  box.bottom = I16(top + last);
  return ClEvaluate(kClefParams.bass, f, 11);
}

double CClefFeatures(const ClefScan& scan, ShortRect& box, int* value) {
  const RecognitionPage& page = *scan.page;
  const int h = scan.h, left = box.left;
  if (h <= 0 || box.right <= left) return 0.0;
  const int top = std::max(0, box.top - h / 3), bottom = std::min<int>(page.geometry.height, box.bottom + h / 3);
  const int n = bottom - top;
  if (n <= 0 || n > scan.workLength) return 0.0;
  int16_t* P = scan.work;
  int mn, mean;
  // The clef's own extent to the right: a C clef standing a space above or below the staff has
  // curves that fall under the cutting level within the staff, which leaves the candidate at its
  // bars. Columns to the right join while they hold more than the staff lines (the smallest column
  // count of that stretch), within h of the left.
  int right = box.right;
  const int reach = std::min({left + h, int(page.geometry.width), right + scan.workLength});
  if (reach > right && ClProfile(page, false, right, top, reach, bottom, P, mn, mean))
    while (right < reach && P[right - box.right] > mn + 1) ++right;
  const int w = right - left;
  if (!ClProfile(page, true, left, top, right, bottom, P, mn, mean)) return 0.0;
  const auto lineRow = [&](int i) { return P[i] >= (7 * w + 4) / 8 + 1; };
  int32_t lines[6];
  ClLines(*scan.staff, (left + right) / 2, lines);
  const int st = lines[1] - top, sb = lines[5] - top;
  int first = 0, last = 0;
  if (!ClExtent(P, nullptr, n, (st + sb) / 2, first, last)) return 0.0;
  while (first < last && lineRow(first)) ++first;
  while (last > first && lineRow(last - 1)) --last;
  const int H = last - first;
  double f[10];
  f[1] = double(H) / h;
  if (H <= 0 || f[1] < kClefParams.cMinHeight || (4 * H >= 11 * w && 2 * w <= h)) return 0.0;
  f[0] = double(first - st) / h;
  f[2] = double(H) / w;
  const int cy = top + (first + last) / 2, y0 = top + first, y1 = top + last;
  // The thick bar in the left sixth.
  int bar = 0;
  for (int x = left; x < left + std::max(1, w / 6); ++x) bar = std::max(bar, ClColumnRun(page, x, cy, y0, y1));
  f[3] = double(bar) / H;
  // The gap after the bars: the widest run of short columns in the left third, after a tall one.
  int widest = 0, run = 0, gapEnd = left + w / 3;
  bool tall = false;
  for (int x = left; x < left + w / 3; ++x) {
    const bool isShort = 4 * ClLongestRun(page, false, x, y0, y1) < H;
    if (!isShort) {
      tall = true;
      run = 0;
    } else if (tall && ++run > widest) {
      widest = run;
      gapEnd = x + 1;
    }
  }
  f[4] = double(widest) / (std::max(1, std::min(h, H) / 4));
  // The right-hand curve right of the gap, followed from the waist outward: its left (inner) edge
  // and its right (outer) edge, the last ink run of each row.
  int inner[512], outer[512];
  // A row beside a staff line whose last run reaches the box's right edge holds a piece of that
  // line: on a turned page the line steps a row inside the box, and the piece after the curve is
  // no part of its edge. Not in the design (its line rows are whole rows only): taken as the
  // edge, it broke the lower curve's balance and verovio's tenor clefs on copies turned 0.7
  // degrees scored C 0.61-0.66 against treble 0.66 (0.82-0.84 with it, as on the clean pages).
  // Measured on fresh verovio pages outside the page set: three turned copies play 0.000 -> 0.839,
  // 0.278 -> 0.976, 0.540 -> 0.905, no other copy moved; the tuned page set is unchanged.
  const auto linePiece = [&](int i, const ClRowRuns& r) {
    return r.lastEnd >= right && ((i > 0 && lineRow(i - 1)) || (i + 1 < n && lineRow(i + 1)));
  };
  const auto follow = [&](int from, int to, int step, int& ni) {
    ni = 0;
    for (int i = from; i != to && ni < 512; i += step) {
      if (lineRow(i)) continue;
      const ClRowRuns r = ClRuns(page, top + i, gapEnd, right);
      if (!r.count) continue;
      if (linePiece(i, r)) continue;
      inner[ni] = r.lastStart;
      outer[ni] = r.lastEnd;
      ++ni;
    }
  };
  const int half = std::max(1, H / 2), middle = (first + last) / 2;
  int k = 0;
  follow(middle - 1, first - 1, -1, k);
  f[5] = double(ClCurveBalance(inner, k)) / half;
  f[6] = double(ClCurveBalance(outer, k)) / half;
  follow(middle, last, 1, k);
  f[7] = double(ClCurveBalance(inner, k)) / half;
  f[8] = double(ClCurveBalance(outer, k)) / half;
  // Ink across the middle third.
  const int third = std::max(1, w / 3);
  long ink = 0;
  int rows = 0;
  int16_t* Q = scan.work + n;
  if (2 * n <= scan.workLength && ClProfile(page, true, left + third, y0, left + 2 * third, y1, Q, mn, mean))
    for (int i = 0; i < H; ++i)
      if (!lineRow(first + i)) ink += Q[i], ++rows;
  f[9] = rows ? double(ink) / rows / third : kClefParams.c[9].lowerFoot - 1;
  if (value) {
    const int K = first - st, D = sb - last;
    *value = CClefValue(K, D, h);
  }
  box.top = I16(y0);
  box.right = I16(right);
  box.bottom = I16(y1);
  return ClEvaluate(kClefParams.c, f, 10);
}

namespace {

// The box's column profile into scan.profile: its length and minimum. The minimum is the staff
// lines' ink, which sets the cutting levels; where the page lost some of the lines (a blur washes
// a 1-pixel line away and leaves its 2-pixel neighbours), the emptiest column crosses fewer than
// five runs and its ink is scaled to five lines, so that the levels stand where the whole staff
// puts them. Page 37's blurred copy keeps two lines of its last staff: its bass clef's column
// profile cut at the two lines' ink (4, level 23 against 26) joined the body with the dots and
// read as a C clef (0.792 against bass 0.767). A whole staff's column crosses five runs and keeps
// its minimum, so clean pages read as before. Measured played F1 (with the short staff of two lines
// found, staff_tracking.cpp): tuned 37_blur .914 -> .943, 08_rot .945 -> .969; fresh pages of the
// second draw 220_blur .000 -> .911, 220_rot .032 -> .984, 220_noise .222 -> .524, 208_noise
// .691 -> .849, 214_blur .794 -> .855, 227_blur .627 -> .754, 227_noise .684 -> .818; no copy of
// the tuned or fresh sets fell.
int ClBoxColumns(ClefScan& scan, int& mn) {
  int mean = 0;
  const ShortRect& b = scan.box;
  const int n = ClProfile(*scan.page, false, b.left, b.top, b.right, b.bottom, scan.profile, mn, mean);
  if (n <= 0 || mn <= 0) return n;
  const int x = b.left + static_cast<int>(std::min_element(scan.profile, scan.profile + n) - scan.profile);
  int runs = 0;
  for (int y = b.top, end = 0; y < b.bottom && runs < 5; y = end) {
    const int white = NextColumnRun(*scan.page, y, end, x);
    if (end <= y || y >= b.bottom) break;
    if (!white) ++runs;
  }
  if (runs > 0 && runs < 5) mn = (5 * mn + runs / 2) / runs;
  return n;
}

}  // namespace

void ScoreTrebleClef(ClefScan& scan, ClefFound& best) {
  int c = 0;
  const int n = ClBoxColumns(scan, c);
  if (n <= 0) return;
  const int h = scan.h, boxHeight = scan.box.bottom - scan.box.top;
  int level = (5 * h + 8) / 16 + (boxHeight < 30 ? 1 : 0);
  if (c > 2) {
    level = std::max(level, c + (h + 4) / 7);
    level = std::min(level, (5 * c + 1) / 2 - 1);
    level = std::min(level, c + (h - c) / 6 + (h - c) / 12);
  }
  const auto score = [&](ShortRect box) {
    double s = TrebleClefFeatures(scan, box);
    if (scan.mode == 0 && s > kClefParams.changeAccept && (ClHoldsHead(scan, box) || ClHoldsOpenHead(scan, box))) s = 0.0;
    ClConsider(scan, best, box, s, kClefValueTreble, kClefValueChange | kClefValueTreble);
  };
  ClWalkRuns(scan, scan.profile, n, level, (h + 8) / 16, score);
  // The lower three eighths, where a clef's loop stands out from what crowds its top.
  const ShortRect whole = scan.box;
  scan.box.top = I16(whole.top + (5 * boxHeight + 4) / 8);
  int c2 = 0;
  const int n2 = ClBoxColumns(scan, c2);
  scan.box = whole;
  if (n2 <= 0) return;
  const int level2 = std::max({(level - 1) / 2 - 2, (h + 5) / 10 + 1, c2 + 1});
  ClWalkRuns(scan, scan.profile, n2, level2, (h + 8) / 16, score);
}

void ScoreBassClef(ClefScan& scan, ClefFound& best) {
  int c = 0;
  const int n = ClBoxColumns(scan, c);
  if (n <= 2 || n > scan.workLength) return;
  const int h = scan.h;
  int16_t* p = scan.profile;
  for (int pass = 0; pass < 2; ++pass) {
    std::copy(p, p + n, scan.work);
    for (int i = 0; i < n; ++i) {
      const int a = scan.work[std::max(0, i - 1)], b = scan.work[i], d = scan.work[std::min(n - 1, i + 1)];
      p[i] = I16((a + 2 * b + d) / 4);
    }
  }
  int floor = p[0];
  for (int i = 1; i < n; ++i) floor = std::min<int>(floor, p[i]);
  int i = 0;
  if (scan.mode == 1)
    while (i < n && p[i] <= (h + 2) / 4) ++i;
  const int level = floor + (h + 4) / 8;
  while (i < n) {
    if (p[i] <= level) {
      ++i;
      continue;
    }
    // The body runs until the profile drops to the lines or, after falling by 3 or more, rises by 3
    // or more again (the dots or the next sign). A rise before h / 4 columns is still the body: the
    // F clef's ball stands taller than the thin middle of its arc.
    const int start = i;
    int peak = p[i], valley = p[i], valleyAt = i, end = n;
    bool fallen = false;
    for (int j = i + 1; j < n; ++j) {
      if (p[j] <= floor + 1) {
        end = j;
        break;
      }
      if (!fallen) {
        peak = std::max<int>(peak, p[j]);
        if (p[j] <= peak - 3) fallen = true, valley = p[j], valleyAt = j;
      } else if (p[j] < valley) {
        valley = p[j], valleyAt = j;
      } else if (p[j] >= valley + 3 && 2 * valley <= peak) {
        if (valleyAt - start >= h / 4) {
          end = valleyAt;
          break;
        }
        fallen = false;
        peak = p[j];
      }
    }
    const int width = end - start;
    if (width >= h / 4 && width <= h) {
      ShortRect box = ClCandidate(scan, start, end);
      const double s = BassClefFeatures(scan, box);
      ClConsider(scan, best, box, s, kClefValueBass, kClefValueChange | kClefValueBass);
    }
    i = std::max(end, i + 1);
  }
}

void ScoreCClef(ClefScan& scan, ClefFound& best) {
  int c = 0;
  const int n = ClBoxColumns(scan, c);
  if (n <= 0) return;
  const int h = scan.h;
  int level = (5 * h + 8) / 16;
  if (c > 2) level = std::min(std::max(level, c + (h + 4) / 7), c + (h - c) / 6 + (h - c) / 12);
  const auto score = [&](ShortRect box) {
    int value = kClefValueAlto;
    const double s = CClefFeatures(scan, box, &value);
    ClConsider(scan, best, box, s, value, kClefValueChange | value);
  };
  ClWalkRuns(scan, scan.profile, n, level, (h + 4) / 8, score);
}

void ClefChangeHolder::Offer(const ShortRect& box, double score, int value) {
  if (!(score > kClefParams.changeAccept)) return;
  if (held_ && ShortRectsOverlap(&box_, &box)) {
    if (score_ > score) return;
  } else if (held_) {
    Enter();
  }
  held_ = true;
  box_ = box;
  score_ = score;
  value_ = value;
}

int ClefChangeHolder::Finish() {
  if (held_) Enter();
  return entered_;
}

void ClefChangeHolder::Enter() {
  if (sorted_) InsertRectSorted(box_, sorted_);
  LocAddClef(loc_, stave_, box_, value_);
  held_ = false;
  ++entered_;
}

namespace {

// The scan's buffers: the column profile in buffer 6, the row profiles and blob search in buffer 5.
void ClSetUpScan(ClefScan& scan, const RecognitionPage& page, const StaffRecord& staff, int stave,
                 const TrBufTable& buffers) {
  scan.page = &page;
  scan.staff = &staff;
  scan.stave = stave;
  scan.profile = buffers.buffers[6];
  scan.work = buffers.buffers[5];
  scan.workLength = buffers.length;
}

}  // namespace

// The octave mark is sought in the clef's columns up to a staff height beyond the outer line: it
// may hang from the clef's own stroke (the treble clef's tail or curl run into it), so the rows are
// read from the far end inward as the 8's outline: loop, waist, loop, each loop crossed by two runs.
// The bounds hold LilyPond's 8 at 18 and 20 pt (body 0.24 h, loops 0.09 h, waist 0.04 h) with
// room either way, and refuse the treble clef's own tail and curl, whose two-run rows stand 0.25 h
// and more; no start clef of the page set or of clefs.ly (16-26 pt) reads an 8.
int FindClefOctave(const RecognitionPage& page, const StaffRecord& staff, const ShortRect& clef, int h,
                   ShortRect* mark) {
  constexpr int kMaxRows = 256;
  if (h <= 0 || clef.right - clef.left < h / 4 || staff.samples() < 1) return 0;
  int32_t lines[6];
  ClLines(staff, (clef.left + clef.right) / 2, lines);
  const int x0 = clef.left, x1 = clef.right, reach = std::min(h, kMaxRows);
  ClRowRuns rows[kMaxRows];
  for (const int side : {-1, 1}) {
    const int step = -side, from = side < 0 ? lines[5] + 1 : lines[1] - 1;
    int n = 0, y = from;
    // The staff line's own rows, then any empty rows, then the ink up to the first empty row.
    while (std::abs(y - from) < reach) {
      const ClRowRuns r = ClRuns(page, y, x0, x1);
      if (r.count == 1 && 10 * (r.firstEnd - r.firstStart) >= 9 * (x1 - x0)) y += step;
      else break;
    }
    bool ended = false;
    for (; std::abs(y - from) < reach; y += step) {
      const ClRowRuns r = ClRuns(page, y, x0, x1);
      if (r.count == 0 && n > 0) {
        ended = true;
        break;
      }
      if (r.count > 0) rows[n++] = r;
    }
    if (!ended) continue;
    // From the far end inward: the cap, the far loop, the waist, the near loop.
    int i = n - 1;
    // A loop's row of one run wholly on one side of the mark's middle (the outermost row of two
    // runs gives it) is a loop whose other side the page lost: a blurred-then-thresholded copy
    // takes the 8's hairlines away, and its loops open on a row or two (LilyPond's octave clefs
    // of page 105's blurred copy read as plain treble clefs, its tenor part an octave high, with
    // the waist then a third of the body and more). Counted only after a row of two runs of the
    // same loop, so the cap keeps its rows. Not in the design, whose loop rows have two runs.
    // Measured played F1: the tuned pages unchanged; fresh 105_blur 0.784 -> 0.972, no other copy
    // moved (no start clef of either set reads a false 8).
    int middle2 = -1;  // twice the middle
    for (int k = n - 1; k >= 0 && middle2 < 0; --k)
      if (rows[k].count >= 2) middle2 = rows[k].firstStart + rows[k].lastEnd;
    const auto oneSided = [&](const ClRowRuns& r) {
      return r.count == 1 && middle2 >= 0 && (2 * r.firstStart > middle2 || 2 * r.firstEnd < middle2);
    };
    const auto segment = [&](bool twice) {
      const int start = i;
      while (i >= 0 && ((rows[i].count >= 2) == twice || (twice && i < start && oneSided(rows[i])))) --i;
      return start - i;
    };
    const int cap = segment(false), farLoop = segment(true), waist = segment(false), nearLoop = segment(true);
    const int body = cap + farLoop + waist + nearLoop;
    if (!farLoop || !waist || !nearLoop || 8 * body < h || 5 * body > 2 * h || 6 * farLoop > h ||
        6 * nearLoop > h || 3 * waist > body)
      continue;
    int left = x1, right = x0;
    for (int k = i + 1; k < n; ++k) {
      left = std::min(left, rows[k].firstStart);
      right = std::max(right, rows[k].lastEnd);
    }
    if (3 * (right - left) < body || right - left > body) continue;
    if (mark) {
      const int farY = y - step, a = farY - step * (body - 1);
      mark->Assign(left, std::min(a, farY), right, std::max(a, farY) + 1);
    }
    return side;
  }
  return 0;
}

int OctaveClefValue(int value, int octave) {
  if (!octave) return value;
  if (value == kClefValueTreble) return octave > 0 ? kClefValueTrebleUp : kClefValueTrebleDown;
  if (value == kClefValueBass) return octave > 0 ? kClefValueBassUp : kClefValueBassDown;
  return value;
}

int RecognizeStaffStartClef(const RecognitionPage& page, const StaffRecord& staff, int stave,
                            const TrBufTable& buffers, ShortRect& r, StartClefResult* result) {
  if (staff.samples() < 1 || !buffers.buffers[5] || !buffers.buffers[6]) return 0;
  ClefScan scan;
  ClSetUpScan(scan, page, staff, stave, buffers);
  const int x0 = staff.sample(0)[0];
  int32_t lines[6];
  ClLines(staff, x0, lines);
  const int h = lines[5] - lines[1];
  if (h <= 0) return 0;
  scan.h = h;
  scan.mode = 1;
  scan.box.Assign(std::max(0, x0 - (h + 2) / 4), lines[1], std::min(page.geometry.width - 1, x0 + h * 9 / 8),
                  lines[5]);
  int mn = 0;
  int n = ClBoxColumns(scan, mn);
  if (n <= 0 || n > buffers.length) return 0;
  // The system's opening barline (and a choir's bracket before it), where the clef follows with
  // only the staff lines between (abcm2ps sets the clef 4 pixels after the barline at 300 dpi), is
  // no part of the clef: inside the box it was taken as the C clef's thick bar and left the treble
  // clef no single-stroke row and no sweep (treble 0.72 against C 0.74-0.87 on every abcm2ps
  // treble staff of the page set).
  for (int skipped = 0, bar = 0; skipped < 2; ++skipped) {
    while (bar < n && bar < h / 2 && 8 * scan.profile[bar] < 7 * h) ++bar;
    int i = bar;
    while (i < n && 8 * scan.profile[i] >= 7 * h) ++i;
    // A stroke the box's left edge cuts began before the box: a bracket or barline, never the
    // clef, which follows the staff's start. It may be as wide as the box reaches left of the
    // staff (h / 4), not only h / 8: abcm2ps's choir bracket, 11 pixels at h 75 and cut to 10 by
    // the box, had kept the box and the barline after it, and the treble clefs of the staves the
    // bracket runs through read as alto clefs. Measured on the page set: page 47 plays 0.706 ->
    // 0.949 (its 200 dpi copy 0.413 -> 0.753), page 30 0.899 -> 0.944; no page copy loses.
    const int widest = bar == 0 ? (h + 2) / 4 : (h + 4) / 8;
    if (i == bar || i - bar > widest || i >= n) break;
    // What follows the stroke is read over its next three columns, not its first alone: a blur
    // leaves a fringe column where the lines join the barline (22 pixels against the lines' 14
    // at h 84), and a turned page a column holding the slanted stroke's last pixels (12 to 62,
    // where the bracket stands alone or the lines follow); taken as the lines, the fringe stopped
    // the skip, or armed the C clef's second-bar test with the barline after the bracket, and the
    // treble clefs of page 35's blurred and turned copies read as alto clefs (treble 0.72, C 0.75
    // to 0.87), their keys as one sharp. Measured on the page set: 35_rot plays 0.055 -> 0.959,
    // 41_rot 0.699 -> 0.908, 47_blur 0.582 -> 0.789, 28_rot 0.816 -> 0.983; no page copy loses.
    const int fringeEnd = std::min(n, i + 3);
    int lines = scan.profile[i];
    for (int k = i + 1; k < fringeEnd; ++k) lines = std::min<int>(lines, scan.profile[k]);
    if (4 * lines > h) break;
    while (i < fringeEnd && scan.profile[i] > lines + 1) ++i;
    while (i < n && scan.profile[i] <= lines + 1) ++i;
    if (i >= n) break;
    // Within the staff, a second full bar a little after the first makes the pair a C clef's.
    bool cClef = false;
    for (int k = i; lines > 0 && k < std::min(n, i + h / 4); ++k) cClef = cClef || 8 * scan.profile[k] >= 7 * h;
    if (cClef) break;
    scan.box.left = I16(scan.box.left + i);
    n = ClBoxColumns(scan, mn);
    if (n <= 0) return 0;
    bar = 0;
  }
  // What stands before the clef: a column above (h + 4) / 8 is remembered until a long run of
  // empty columns, or one in the first third of the staff height, forgets it.
  int remembered = -1, empty = 0;
  for (int i = 0; i < n; ++i) {
    if (scan.profile[i] <= 1) {
      ++empty;
      if (remembered >= 0 && (empty >= (h + 8) / 16 || i < (h + 2) / 3)) remembered = -1;
      continue;
    }
    empty = 0;
    if (remembered < 0 && scan.profile[i] > (h + 4) / 8) remembered = i;
  }
  if (remembered > 0) scan.box.left = I16(scan.box.left + remembered);
  ClLines(staff, scan.box.left, scan.leftLines);
  ClLines(staff, scan.box.right, scan.rightLines);
  ClefFound bass, treble, c;
  ScoreBassClef(scan, bass);
  ScoreTrebleClef(scan, treble);
  ScoreCClef(scan, c);
  const int value = DecideStartClef(treble.score, bass.score, c.score, c.value);
  const ClefFound& chosen = value == kClefValueTreble ? treble : value == kClefValueBass ? bass : c;
  r = value ? chosen.box : ShortRect{I16(x0), I16(lines[1]), I16(x0), I16(lines[5])};
  if (r.left < x0) r.left = I16(x0);
  if (result) {
    *result = StartClefResult{value, 0, r, treble.score, bass.score, c.score};
    if (value == kClefValueTreble || value == kClefValueBass)
      result->octave = FindClefOctave(page, staff, r, h, &result->mark);
  }
  return value;
}

int RecognizeClefChange(CPageLocalizer& loc, const RecognitionPage& page, const StaffRecord& staff, int stave,
                        const ShortRect& space, const TrBufTable& buffers, int16_t* sorted, int* entered) {
  if (entered) *entered = 0;
  if (staff.samples() < 1 || !buffers.buffers[5] || !buffers.buffers[6]) return 0;
  ClefScan scan;
  ClSetUpScan(scan, page, staff, stave, buffers);
  int32_t L[6], R[6];
  const int a = StaveEndsAt(page, staff, space, L, R);
  if (a <= 0) return 0;
  scan.h = a;
  scan.mode = 0;
  const int right = std::min(space.right + 3 * a / 8, page.geometry.width - 1);
  scan.box.Assign(std::max<int>(space.left, right - a), (L[1] + R[1]) / 2, right, (L[5] + R[5]) / 2);
  int mn = 0;
  int n = ClBoxColumns(scan, mn);
  if (n <= 0) return 0;
  int last = n - 1;
  while (last > 0 && scan.profile[last] <= (a + 10) / 20) --last;
  scan.box.right = I16(scan.box.left + last + 1);
  scan.box.left = space.left;
  if (scan.box.right - scan.box.left < a / 4) return 0;
  ClLines(staff, scan.box.left, scan.leftLines);
  ClLines(staff, scan.box.right, scan.rightLines);
  ClefChangeHolder holder(loc, stave, sorted);
  scan.changes = &holder;
  ClefFound unused;
  ScoreBassClef(scan, unused);
  ScoreTrebleClef(scan, unused);
  ScoreCClef(scan, unused);
  const int count = holder.Finish();
  if (entered) *entered = count;
  return 0;
}

int FindGlyphSpaces(const RecognitionPage& page, const StaffRecord& staff, int fromX, const TrBufTable& buffers,
                    ShortRect* spaces, int max) {
  if (staff.samples() < 1 || !buffers.buffers[6]) return 0;
  const int u = page.unit, right = std::min<int>(staff.lastSample()[0], page.geometry.width);
  int32_t lines[6];
  ClLines(staff, fromX, lines);
  const int h = lines[5] - lines[1];
  if (h <= 0 || right - fromX <= 0 || right - fromX > buffers.length) return 0;
  int16_t* p = buffers.buffers[6];
  int mn = 0, mean = 0;
  const int n = ClProfile(page, false, fromX, lines[1] - h / 4, right, lines[5] + h / 4, p, mn, mean);
  const int level = mn + (h + 8) / 16;
  int count = 0;
  for (int i = 0; i < n && count < max;) {
    if (p[i] <= level) {
      ++i;
      continue;
    }
    int end = i + 1;
    for (;;) {
      while (end < n && p[end] > level) ++end;
      int gap = end;
      while (gap < n && gap - end < u && p[gap] <= level) ++gap;
      if (gap < n && gap - end < u && p[gap] > level) end = gap;
      else break;
    }
    if (end - i >= h / 4) {
      ClLines(staff, fromX + i, lines);
      spaces[count++].Assign(fromX + i, lines[1], fromX + end, lines[5]);
    }
    i = end;
  }
  return count;
}
