/*
 * Finds chord grids in the band above a staff, reads their dots, nut marks and barre, and stores
 * each as a record, as a result, or both. FindFretboards profiles the band's columns, cuts tall
 * runs into strokes and traces each stroke to a top and height. Evenly spaced strokes are then
 * grouped, and RecognizeFretboard accepts or refuses each group. Strokes travel in one list of
 * four-value entries: left, width, top, height, where height 0 means dead. The order matters,
 * because splitting uses the third value as a marker before tracing overwrites it with the top.
 */
#include "recognition/symbols/fretboards.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/line_tracing.h"
#include "recognition/page/run_length_page.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/page_localizer.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

// The first value is the list's used length in values, so an empty list holds the start offset
// there. FindFretboards checks that value to tell whether the list was ever started.
void StartFretboardList(const TrBufTable& buffers) {
  int16_t* list = buffers.buffers[6];
  std::fill(list, list + kStrokeListValues, int16_t{0});
  list[0] = list[1] = kFretboardListStart;
}

// Both bounds are inclusive, so a line one pixel thick has first equal to last. A full table is
// left unchanged, and callers that scan a profile stop at the refusal.
bool FretLineTable::Add(int a, int b) {
  if (count >= kFretLinesMax) return false;
  first[count] = I16(a);
  last[count] = I16(b);
  ++count;
  return true;
}

namespace {

// A running cluster of gaps: mean and members.
struct FbCluster {
  int mean = 0, count = 0;
};

// Adds the gap to the first cluster whose mean lies within `near`, else opens one; false when the
// table is full.
bool FbCluster_Add(FbCluster* clusters, int& n, int max, int gap, int near) {
  // The first cluster in range takes the gap, even if a later one is nearer, so the order in which
  // gaps arrive can affect the result.
  for (int k = 0; k < n; ++k)
    if (std::abs(clusters[k].mean - gap) <= near) {
      FbCluster& c = clusters[k];
      // The mean is kept rounded to whole pixels: mean 10 of 2 members with a gap of 13 gives (13
      // + 20 + 1) / 3 = 11.
      c.mean = (gap + c.mean * c.count + (c.count + 1) / 2) / (c.count + 1);
      ++c.count;
      return true;
    }
  if (n >= max) return false;
  clusters[n++] = FbCluster{gap, 1};
  return true;
}

// Works on a stroke entry's left and width; left 10 and width 3 give 12.
int FbCentre(const int16_t* e) { return e[0] + (e[1] + 1) / 2; }

ShortRect FbClip(const RecognitionPage& page, int x0, int y0, int x1, int y1) { return ClampedToPage(page, x0, y0, x1, y1); }

bool FbInk(const RecognitionPage& page, int x, int y) {
  if (x < 0 || y < 0 || x >= page.geometry.width || y >= page.geometry.height) return false;
  int yy = y, end = 0;
  return NextColumnRun(page, yy, end, x) == 0;
}

// The ink run of column x through row y: [top, bottom); false on white.
bool FbColumnRun(const RecognitionPage& page, int x, int y, int& top, int& bottom) {
  if (x < 0 || x >= page.geometry.width || y < 0 || y >= page.geometry.height) return false;
  top = y;
  return NextColumnRun(page, top, bottom, x) == 0;
}

// The longest horizontal ink run through column x within rows [y0, y1): its start and end.
int FbLongestRun(const RecognitionPage& page, int x, int y0, int y1, int& start, int& end) {
  // `start` and `end` stay untouched when no row has ink at x, so callers set them first. Of
  // equally long runs the upper one is kept.
  int best = 0;
  for (int y = y0; y < y1; ++y) {
    int a = x, b = 0;
    if (y < 0 || y >= page.geometry.height || x < 0 || x >= page.geometry.width) continue;
    if (NextRowRun(page, a, b, y) != 0) continue;
    if (b - a > best) {
      best = b - a;
      start = a;
      end = b;
    }
  }
  return best;
}

}  // namespace

// Works in place on area-relative columns. An edge is a change of more than two thirds of s
// between a column and the one two before it, so an edge blurred over two columns still counts.
// Each run yields its first stroke, and what lies behind it goes back into the list to be split in
// turn.
void SplitCandidateRuns(const int16_t* profile, int areaLeft, int s, int u, int16_t* list) {
  const int rise = 2 * s / 3;
  // Columns left of the area read as white, so a stroke at the area's very edge still shows a
  // rise.
  auto p = [&](int i) { return i >= 0 ? static_cast<int>(profile[i]) : 0; };
  for (int r = 0; r < StrokeEntries(list);) {
    int16_t* e = StrokeEntry(list, r);
    const int from = e[0] - areaLeft, to = from + e[1];
    // A run from the column runs opens with a stroke; the rest of a cut run needs a rise (its
    // third value marks it).
    int begin = from;
    if (e[2] != 0) {
      while (begin < to && p(begin) - p(begin - 2) <= rise) ++begin;
      // If the larger part of the rise came one column earlier, the stroke starts there: with s =
      // 18 the limit is 12, and heights 0, 10, 14 trip it at 14, but the step of 10 outweighs the
      // step of 4, so the column of 10 is the start.
      if (begin < to && p(begin) - p(begin - 1) < p(begin - 1) - p(begin - 2)) --begin;
    }
    int left = begin, right = begin, end = begin;
    if (begin < to) {
      end = begin + 1;
      while (end < to && p(end - 2 >= begin ? end - 2 : begin) - p(end) <= rise) ++end;
      while (end < to && p(end - 1) - p(end) > rise) ++end;
      left = begin;
      right = end;
      // A stretch this wide is more than a line, so only the columns round the tallest that lose
      // at most an eighth of its height are kept: a top of 40 gives near = 5 and keeps neighbours
      // of 35 and more.
      if (right - left > std::max(s / 3, u)) {
        int top = left;
        for (int k = left; k < right; ++k)
          if (p(k) > p(top)) top = k;
        const int near = (p(top) + 4) / 8;
        left = right = top;
        while (left > begin && p(top) - p(left - 1) <= near) --left;
        while (right + 1 < end && p(top) - p(right + 1) <= near) ++right;
        ++right;
      }
      // A stroke that is too thin grows to the right only, and not past its run.
      const int minWidth = std::max(2, (u + 1) / 2);
      while (right - left < minWidth && right < to) ++right;
    }
    if (right <= left) {
      // No stroke: the entry goes.
      std::copy(e + 4, list + list[0], e);
      list[0] = I16(list[0] - 4);
      // r stays put, because the following entry has just moved into this slot.
      continue;
    }
    // Widening may have pushed `right` past `end`, and the rest must not overlap the stroke. The
    // cut lies beyond the run's start, so each rest is shorter than its run and the splitting
    // ends.
    const int cut = std::max(end, right);
    e[0] = I16(areaLeft + left);
    e[1] = I16(right - left);
    e[2] = e[3] = 0;
    // When the list has no room for another entry the rest of the run is dropped and the stroke
    // already found stays.
    if (cut < to && list[0] + 4 <= kStrokeRunValues) {
      // The rest of the run becomes the next entry, split in turn.
      int16_t* rest = e + 4;
      std::copy_backward(rest, list + list[0], list + list[0] + 4);
      rest[0] = I16(areaLeft + cut);
      rest[1] = I16(to - cut);
      rest[2] = 1;
      rest[3] = 0;
      list[0] = I16(list[0] + 4);
    }
    ++r;
  }
}

// Fills the top and height of each entry. An entry without a traceable line keeps its place with
// height 0, and the later steps skip it as a starting line or group member.
void TraceCandidateLines(const RecognitionPage& page, const ShortRect& area, int16_t* lines, int16_t* probeProfile) {
  const int u = page.unit;
  for (int i = 0; i < StrokeEntries(lines); ++i) {
    int16_t* e = StrokeEntry(lines, i);
    POINT top{}, bottom{};
    TraceVerticalLine(page, ShortRect{e[0], area.top, I16(e[0] + e[1]), area.bottom}, 0, top, bottom, nullptr);
    if (bottom.y <= top.y) {
      e[2] = e[3] = 0;
      continue;
    }
    e[2] = I16(top.y);
    e[3] = I16(bottom.y - top.y);
    // The neighbouring columns nearly as tall as the tallest of the probe belong to the line.
    const ShortRect probe = ClampedToPage(page, e[0] - 4 * u, top.y - u / 2, e[0] + e[1] + 4 * u, bottom.y + u / 2);
    if (probe.right <= probe.left || probe.bottom <= probe.top) continue;
    int mn, mx, mean;
    ColumnProfile(page, probe, mn, mx, mean, probeProfile, page.columnRuns.words);
    // The probe's bounds also stop the two walks below. With a tallest column of 80, a neighbour
    // needs 75 to join the line.
    auto tall = [&](int x) { return x >= probe.left && x < probe.right && 16 * probeProfile[x - probe.left] >= 15 * mx; };
    int left = e[0], right = e[0] + e[1];
    while (tall(left - 1)) --left;
    while (tall(right)) ++right;
    e[0] = I16(left);
    e[1] = I16(right - left);
  }
}

// Takes the commonest gap between neighbouring centres from `start` on. Gaps that jump over one
// line are counted as well, so a stray stroke between two strings does not hide their true
// distance. Returns 0 when no gap occurs twice or the best is under 2u; the caller then falls back
// on the staff spacing.
int EstimateStringSpacing(const int16_t* lines, int s, int start, int u) {
  FbCluster clusters[20];
  int n = 0, skipOnes = 0;
  const int count = StrokeEntries(lines);
  for (int i = start; i < count; ++i) {
    const int16_t* e = StrokeEntry(lines, i);
    if (e[3] <= 0) continue;
    if (i > start && i + 1 < count) {
      const int skip = FbCentre(StrokeEntry(lines, i + 1)) - FbCentre(StrokeEntry(lines, i - 1));
      if (skip > 0 && skip < s + s / 2) {
        if (!FbCluster_Add(clusters, n, 20, skip, (u + 1) / 2)) break;
        ++skipOnes;
      }
    }
    if (i + 1 >= count) break;
    const int gap = FbCentre(StrokeEntry(lines, i + 1)) - FbCentre(e);
    // A gap over two staff spaces ends the stretch, so lines further right do not influence this
    // estimate.
    if (gap > 2 * s) break;
    if (gap > 0 && !FbCluster_Add(clusters, n, 20, gap, (u + 1) / 2)) break;
  }
  if (n == 0) return 0;
  int best = 0;
  for (int k = 1; k < n; ++k) {
    const FbCluster& c = clusters[k];
    const FbCluster& b = clusters[best];
    // A cluster wins with more members if it is wider than 2u. It also displaces a best narrower
    // than 2u when it has one member fewer. On a tie the wider one wins only if it has more
    // members than there were jumped gaps, so double spacings made of jumps alone cannot beat the
    // single spacing.
    if ((c.mean > 2 * u && c.count > b.count) || (c.mean > 2 * u && b.mean < 2 * u && c.count >= b.count - 1) ||
        (c.count == b.count && c.mean > b.mean && c.count > skipOnes))
      best = k;
  }
  const FbCluster& b = clusters[best];
  return b.count < 2 || b.mean < 2 * u ? 0 : b.mean;
}

// Serves strings and fret lines alike. The commonest gap f is the yardstick: lines that break it
// are removed and single missing ones are filled in, so the count may go down or up and callers
// must read it again.
void RegularizeLinePositions(FretLineTable& t, int s, int u) {
  if (t.count < 2) return;
  auto centre = [&t](int i) { return (t.first[i] + t.last[i]) / 2; };
  // Each line after the first adds at most two gaps, so this table cannot overflow.
  FbCluster clusters[2 * kFretLinesMax];
  int n = 0;
  for (int i = 1; i < t.count; ++i) {
    FbCluster_Add(clusters, n, 2 * kFretLinesMax, centre(i) - centre(i - 1), u);
    if (i >= 2 && centre(i) - centre(i - 2) < s + s / 2)
      FbCluster_Add(clusters, n, 2 * kFretLinesMax, centre(i) - centre(i - 2), u);
  }
  int best = 0;
  for (int k = 1; k < n; ++k)
    if (clusters[k].count > clusters[best].count ||
        (clusters[k].count == clusters[best].count && clusters[k].mean > clusters[best].mean))
      best = k;
  const int f = clusters[best].mean;
  if (f <= 0) return;
  auto erase = [&t](int i) {
    std::copy(t.first + i + 1, t.first + t.count, t.first + i);
    std::copy(t.last + i + 1, t.last + t.count, t.last + i);
    --t.count;
  };
  // b. Three lines crowded at the start: the first two go.
  if (t.count >= 3 && t.first[1] - t.first[0] <= f / 2 && t.first[2] - t.first[1] <= f / 2 &&
      t.first[2] - t.first[0] <= 3 * f / 4) {
    erase(0);
    erase(0);
  }
  // c. A middle line splitting one regular gap goes.
  for (int i = 2; i < t.count;) {
    const int g1 = t.first[i - 1] - t.first[i - 2], g2 = t.first[i] - t.first[i - 1], sum = g1 + g2;
    // With f = 20 and u = 2, gaps 9 and 11 add up to one regular gap, so the middle line goes. The
    // second test allows a looser sum: 12 and 12 miss f by 8 each while their sum is only 4 over,
    // so the line goes too, but 15 and 15 stay. After a removal i stands still, since the new
    // neighbours need the same test.
    const bool split = (g1 < f - u && g2 < f - u && std::abs(sum - f) <= u) ||
                       (g1 < f && g2 < f && f - g1 >= sum - f && f - g2 >= sum - f);
    if (split) erase(i - 1);
    else ++i;
  }
  // d. A missing line between two lines 2f apart is put back.
  for (int i = 1; i < t.count && t.count < kFretLinesMax; ++i) {
    // With f = 20 and u = 2 the tolerance is 4, so a distance of 36 to 44 counts as two gaps.
    if (std::abs(t.first[i] - t.first[i - 1] - 2 * f) > std::min((f + 1) / 2, 2 * u)) continue;
    std::copy_backward(t.first + i, t.first + t.count, t.first + t.count + 1);
    std::copy_backward(t.last + i, t.last + t.count, t.last + t.count + 1);
    // After the shift, slot i + 1 holds the old line i, so the new line falls midway between its
    // neighbours.
    t.first[i] = I16((t.first[i - 1] + t.first[i + 1]) / 2);
    t.last[i] = I16((t.last[i - 1] + t.last[i + 1]) / 2);
    ++t.count;
    // Steps over the inserted line, whose gaps on both sides are now about f.
    ++i;
  }
}

// Returns 1 and the bracket's end columns, or -1 with the outputs untouched. The line must span at
// least seven eighths of a string gap, be no thicker than 2u in its middle, stop at both ends and
// have a hook there.
int FindBarre(const RecognitionPage& page, const ShortRect& search, int spacing, int* leftOut, int* rightOut) {
  const int u = page.unit;
  const ShortRect r = FbClip(page, search.left, search.top, search.right, search.bottom);
  if (r.right <= r.left || r.bottom <= r.top) return -1;
  POINT a{}, b{};
  TraceHorizontalLine(page, r, 0, a, b, page.rowRuns.words);
  if (a.x == 0 && b.x == 0) return -1;
  if (b.x - a.x < spacing - spacing / 8) return -1;
  int top = 0, bottom = 0;
  const int mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
  if (!FbColumnRun(page, mx, my, top, bottom) || bottom - top > 2 * u) return -1;
  // Nothing just beyond the ends; both ends turn down into hooks.
  if (FbInk(page, a.x - 2, a.y) || FbInk(page, b.x + 2, b.y)) return -1;
  const int hook = (u + 1) / 2;
  for (const POINT& end : {a, b}) {
    bool found = false;
    for (int dx = -1; dx <= 1 && !found; ++dx) {
      int t = 0, e = 0;
      // Counts the ink below the line's own row. Three columns are tried, as the traced end may
      // lie a pixel beside the hook.
      if (FbColumnRun(page, end.x + dx, end.y, t, e) && e - (end.y + 1) >= hook) found = true;
    }
    if (!found) return -1;
  }
  *leftOut = a.x;
  *rightOut = b.x;
  return 1;
}

bool ClassifyNutMark(const RecognitionPage& page, const ShortRect& area, int spacing, ShortRect* mark) {
  // The mark's box: every ink pixel of the area, grown through the ink that touches it sideways.
  int x0 = 0x7FFF, y0 = 0x7FFF, x1 = -1, y1 = -1;
  // The area supplies only the rows and the centre column; the scan's width comes from the string
  // spacing, whatever the area's own sides are.
  const int reach = spacing / 2;  // the neighbouring strings' marks stay out
  const int cx = (area.left + area.right) / 2;
  for (int y = area.top; y < area.bottom; ++y)
    for (int x = cx - reach; x <= cx + reach; ++x)
      if (FbInk(page, x, y)) {
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return false;
  const int w = x1 - x0 + 1, h = y1 - y0 + 1;
  *mark = ShortRect{I16(x0), I16(y0), I16(x1 + 1), I16(y1 + 1)};
  // Marks of one and a half string gaps or more are refused, as are specks under 3 pixels: at
  // spacing 16, a width of 23 passes and 24 does not. The box has been written by then, so it
  // means something only when the result is true.
  if (2 * w >= 3 * spacing || 2 * h >= 3 * spacing || w < 3 || h < 3) return false;
  const int mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
  auto any = [&](int xa, int ya, int xb, int yb) {
    for (int y = ya; y <= yb; ++y)
      for (int x = xa; x <= xb; ++x)
        if (FbInk(page, x, y)) return true;
    return false;
  };
  const int qx = std::max(1, w / 4), qy = std::max(1, h / 4);
  // The middle pixel chooses the test: white can only be a ring, ink only a cross.
  if (!FbInk(page, mx, my)) {
    // A ring: ink on every side of its white middle.
    return any(x0, my, mx - 1, my) && any(mx + 1, my, x1, my) && any(mx, y0, mx, my - 1) && any(mx, my + 1, mx, y1) &&
           !any(mx - qx / 2, my - qy / 2, mx + qx / 2, my + qy / 2);
  }
  // A cross: ink near its four corners, white in the middles of its four sides.
  return any(x0, y0, x0 + qx, y0 + qy) && any(x1 - qx, y0, x1, y0 + qy) && any(x0, y1 - qy, x0 + qx, y1) &&
         any(x1 - qx, y1 - qy, x1, y1) && !FbInk(page, mx, y0) && !FbInk(page, mx, y1) && !FbInk(page, x0, my) &&
         !FbInk(page, x1, my);
}

// Returns 1 for an accepted grid and 0 for a refused one. `grid` is both input and output: it is
// fitted to the outer strings and stretched over marks, barre and an open lower end, and its
// bottom may already have moved when a late refusal comes. Without a header the diagram is read
// but no record is written.
int RecognizeFretboard(ScoreHeader* header, int row, const StaffContext& c, ShortRect& grid, int g,
                       const TrBufTable& buffers, FretboardFound* found) {
  const RecognitionPage& page = *c.page;
  const int u = page.unit;
  const StaffRecord& staff = *c.current;
  const ShortRect r = FbClip(page, grid.left, grid.top, grid.right, grid.bottom);
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (width <= 0 || height <= 0 || width > buffers.length || height > buffers.length) return 0;
  int16_t* rows = buffers.buffers[5];
  int16_t* columns = buffers.buffers[4];
  int mn, mx, mean;
  RowProfile(page, r, mn, mx, mean, rows, page.rowRuns.words);
  const int s = (staff.sample(0)[5] - staff.sample(0)[1] + 2) / 4;
  // 1. Fret lines.
  FretLineTable frets;
  // A fret line must cover five eighths of the width and stand out from the mean: width 80, mean
  // 20 and maximum 76 give max(50, 34) = 50.
  const int T = std::max(5 * width / 8, mean + (mx - mean) / 4);
  for (int y = 0; y < height;) {
    if (rows[y] < T) {
      ++y;
      continue;
    }
    int a = y, b = y;
    while (b + 1 < height && rows[b + 1] >= T) ++b;
    y = b + 1;
    // Only the first line may also take in fainter rows below it, up to a thickness of 2u, since
    // the nut can be heavier than the frets.
    if (frets.count == 0)
      while (b + 1 < height && b + 1 - a < 2 * u && rows[b + 1] > 0) ++b;
    // A band this thick is cut down to its fullest row and the rows just below it that keep over
    // about seven eighths of that row's ink.
    if (b - a + 1 > std::max(s / 2, 2 * u)) {
      int top = a;
      for (int k = a; k <= b; ++k)
        if (rows[k] > rows[top]) top = k;
      const int floor = rows[top] - (rows[top] + 4) / 8;
      int end = top;
      while (end + 1 <= b && rows[end + 1] > floor) ++end;
      a = top;
      b = end;
    }
    if (b - a + 1 >= std::min(s / 2 + s / 8, 3 * u)) continue;
    if (!frets.Add(r.top + a, r.top + b)) break;
  }
  // 2. String lines.
  ColumnProfile(page, r, mn, mx, mean, columns, page.columnRuns.words);
  FretLineTable strings;
  for (int x = 0; x < width;) {
    if (8 * columns[x] <= 5 * height) {
      ++x;
      continue;
    }
    int b = x;
    while (b + 1 < width && 8 * columns[b + 1] > 5 * height) ++b;
    if (!strings.Add(r.left + x, r.left + b)) break;
    x = b + 1;
  }
  // 3. Refusals.
  if (frets.count < 4 || strings.count < 4) return 0;
  // The grid has to end no lower than the staff's second line, and by the next test it may not
  // begin above the fourth line of the staff before.
  if (frets.last[frets.count - 1] > staff.sample(0)[2]) return 0;
  if (c.previous && frets.first[0] < c.previous->sample(0)[4]) return 0;
  const int staffHeight = staff.sample(0)[5] - staff.sample(0)[1];
  if (strings.count >= 7 && width >= 2 * staffHeight) return 0;
  if (strings.count == 4) {
    // With just four strings, a second gap wider than the first by half of g or more is refused:
    // for g = 16, gaps of 10 and 18 fail.
    const int g12 = strings.first[1] - strings.first[0], g23 = strings.first[2] - strings.first[1];
    if (g23 - g12 >= g / 2) return 0;
  }
  // 4. Open end: strings that run on below the last fret line close the grid further down.
  {
    const int F = frets.count;
    // F is at least 4 after the refusals, so the division is sound.
    const int fretGap = (frets.last[F - 1] - frets.last[0] + F / 2) / (F - 1);
    const int centre = (frets.first[F - 1] + frets.last[F - 1] + 1) / 2;
    int reaching = 0, sum = 0;
    for (int k = 0; k < strings.count; ++k) {
      const int x = (strings.first[k] + strings.last[k]) / 2;
      int top = 0, bottom = 0;
      if (!FbColumnRun(page, x, frets.last[F - 1], top, bottom)) continue;
      const int below = bottom - 1 - centre;
      if (below >= fretGap / 2) {
        ++reaching;
        sum += below;
      }
    }
    const int n = strings.count;
    // Nearly all strings must run on: 4 of 4, or 5 of 6. The closing line is then placed at their
    // average overhang below the last one.
    if (reaching > 0 && reaching >= n + 1 - (n + 2) / 4 && frets.count < kFretLinesMax) {
      const int move = (sum + (reaching + 1) / 2) / reaching;
      frets.Add(frets.first[F - 1] + move, frets.last[F - 1] + move);
      grid.bottom = I16(std::max<int>(grid.bottom, r.bottom) + move);
    }
  }
  // 5.
  RegularizeLinePositions(strings, s, u);
  RegularizeLinePositions(frets, s, u);
  const int n = strings.count, F = frets.count;
  // The counts are tested again because the regularizing may have removed lines; the divisions by
  // n - 1 below rely on this.
  if (n < 4 || F < 2) return 0;
  // The record holds a nibble of each count and 16 string values.
  if (n > 15 || F > 15) return 0;
  // 6. Dots.
  int m = 0;
  for (int k = 0; k < n; ++k) m += strings.last[k] - strings.first[k] + 1;
  m = (m + (n + 2) / 2) / n;
  const int S = (strings.last[n - 1] - strings.first[0] + (n + 2) / 2) / (n - 1);
  // One value per string: 0 for nothing, 0x10 plus the one-based cell for a dot, and plain 16 for
  // a mark above the nut. A barre adds further bits in step 8.
  uint16_t values[kFretLinesMax] = {};
  int widest[kFretLinesMax] = {};
  // Gives the rows of a cell in which a dot is sought, cut back at both ends so that the fret
  // lines' own ink is not measured. For a cell between rows 100 and 120 with u = 3 the cut is 5,
  // leaving rows 106 to 114. False means the cell is too low to judge.
  auto window = [&](int cell, int& y0, int& y1) {
    const int cellTop = frets.last[cell], cellBottom = frets.first[cell + 1], cellHeight = cellBottom - cellTop;
    if (cellHeight <= u && std::abs(frets.first[cell + 1] - frets.first[cell]) <= 2 * u) return false;
    if (cellHeight <= 2 * u) {
      const int span = frets.last[cell + 1] - frets.first[cell];
      const int cut = std::max(u, (span + 2) / 4);
      y0 = frets.first[cell] + cut;
      y1 = frets.last[cell + 1] - cut + 1;
    } else {
      const int cut = std::max((u + 1) / 2, (cellHeight + 2) / 4);
      y0 = cellTop + 1 + cut;
      y1 = cellBottom - cut;
    }
    return y1 > y0;
  };
  {
    int count = 0, total = 0;
    for (int k = 0; k < n; ++k)
      for (int cell = 0; cell + 1 < F; ++cell) {
        if (frets.first[cell + 1] - frets.last[cell] <= 2 * u) continue;
        int y0, y1, a = 0, b = 0;
        if (!window(cell, y0, y1)) continue;
        const int run = FbLongestRun(page, (strings.first[k] + strings.last[k]) / 2, y0, y1, a, b);
        if (run < S && run >= m + (m + 1) / 2) {
          ++count;
          total += run;
        }
      }
    // Wide runs raise m to a third of their mean width, so thickened strings are not taken for
    // dots: three runs totalling 36 give 41 / 9 = 4, and the next pass then asks for more than 4 +
    // 2 + 1 = 7 pixels.
    if (count > 1) m = std::max(m, ((2 * total + 3 * count + 1) / 2) / (3 * count));
  }
  for (int k = 0; k < n; ++k)
    for (int cell = 0; cell + 1 < F; ++cell) {
      int y0, y1, a = 0, b = 0;
      if (!window(cell, y0, y1)) continue;
      const int run = FbLongestRun(page, (strings.first[k] + strings.last[k]) / 2, y0, y1, a, b);
      // The run may not reach three quarters of a string gap to either side, which keeps out ink
      // that spans several strings. Only the widest run of a string survives, so a string carries
      // one dot at most.
      if (run > m + (m + 1) / 2 + 1 && strings.first[k] - a < 3 * S / 4 && b - 1 - strings.last[k] < 3 * S / 4 &&
          run > widest[k]) {
        widest[k] = run;
        values[k] = I16(0x10 | (cell + 1));
      }
    }
  // 7. Open and muted marks above the nut.
  const int nutTop = frets.first[0];
  for (int k = 0; k < n; ++k) {
    if (values[k]) continue;
    const ShortRect area{I16(strings.first[k] - u), I16(std::max(0, nutTop - S - u)), I16(strings.last[k] + u + 1),
                         I16(nutTop)};
    const ShortRect a16 = FbClip(page, area.left, area.top, area.right, area.bottom);
    const int h = a16.bottom - a16.top;
    if (h <= 0 || a16.right <= a16.left) continue;
    RowProfile(page, a16, mn, mx, mean, rows, page.rowRuns.words);
    // Walks up from the nut. More than u inked rows directly on it are taken as a mark that
    // touches the nut, with no look at its shape.
    int y = h - 1, inked = 0;
    while (y >= 0 && rows[y] > 0) {
      ++inked;
      --y;
    }
    if (inked > u) {
      values[k] = 16;
      continue;
    }
    while (y >= 0 && rows[y] == 0) --y;
    // Ink found only in the top quarter of the window is too far from the nut to belong to this
    // string.
    if (y < 0 || y < (h + 2) / 4) continue;
    ShortRect markBox{};
    // The area ends at the lowest inked row, leaving out the white gap above the nut.
    const ShortRect markArea{area.left, a16.top, area.right, I16(a16.top + y + 1)};
    if (ClassifyNutMark(page, markArea, S, &markBox)) {
      values[k] = 16;
      grid.top = std::min(grid.top, markBox.top);
    }
  }
  // 8. A barre bracket above the grid.
  {
    int top = frets.first[0] - (3 * S / 2 + u);
    const ShortRect search{grid.left, I16(std::max(0, top)), grid.right, I16(frets.first[0] - u)};
    int left = 0, right = 0;
    if (search.bottom > search.top && FindBarre(page, search, S, &left, &right) > 0) {
      int first = 0, last = 0;
      for (int k = 1; k < n; ++k) {
        // The barre's left end is matched to the nearest right edge of a string, and its right end
        // to the nearest left edge.
        if (std::abs(strings.last[k] - left) < std::abs(strings.last[first] - left)) first = k;
        if (std::abs(strings.first[k] - right) < std::abs(strings.first[last] - right)) last = k;
      }
      // The barre is stored on its first string: 0x80 marks it and the top nibble holds the last
      // string's index, which fits because n is at most 15. From string 1 to 5, a dot value 0x11
      // becomes 0x5091.
      values[first] = I16(values[first] | (last * 4096) | 0x80);
      grid.top = std::min<int16_t>(grid.top, search.top);
    }
  }
  grid.left = strings.first[0];
  grid.right = I16(strings.last[n - 1] + 1);
  grid.bottom = I16(std::max<int>(grid.bottom, frets.last[F - 1] + 1));
  if (found) {
    found->grid = grid;
    found->strings = n;
    found->frets = F;
    std::copy(values, values + n, found->values);
  }
  // 9. The record.
  if (header) {
    CursorFindRecordAtX(header, row, grid.left);
    uint8_t* record = CursorInsertRecord(header, row, guitar_chord::kSize, kKindGuch);
    if (record) {
      // Strings go in the high nibble and fret lines in the low one: 6 strings and 5 lines give
      // 0x65.
      record[guitar_chord::kDiagramSize] = static_cast<uint8_t>(n * 16 + F);
      for (int k = 0; k < n && k < static_cast<int>(guitar_chord::kMaxStrings); ++k)
        Put16(record, guitar_chord::kStrings + 2 * size_t(k), values[k]);
      ShortRect* extent = record::Extent(record);
      *extent = grid;
      // The record's extent is made relative to the staff's rectangle when there is one, while
      // `grid` itself stays in page coordinates for the caller.
      if (const ShortRect* staffRect = CursorGetStaffRect(header, row))
        ShortRectOffset(extent, -staffRect->left, -staffRect->top);
    }
  }
  return 1;
}

namespace {

// Groups equally spaced candidate lines into grids and decides each.
int FbGroupStringLines(int wanted, ScoreHeader* header, int row, const StaffContext& c, int s,
                       const TrBufTable& buffers, const int16_t* profile, int areaLeft, int16_t* lines, int16_t* grids,
                       int gridsFrom, std::vector<FretboardFound>* found) {
  const RecognitionPage& page = *c.page;
  const int u = page.unit;
  const int count = StrokeEntries(lines);
  const int staffTop = c.current->sample(0)[1];
  for (int i = 0; i < count; ++i) {
    int16_t* first = StrokeEntry(lines, i);
    if (first[3] <= 0) continue;
    // A group starts only where a run of regular lines starts: seven lines are no grid of six.
    if (i > 0) {
      // Looks back past dead entries for the last live line. If that line is about one staff space
      // away with no white column between, this line belongs to a run already begun and may not
      // open a group.
      int p = i - 1;
      while (p > 0 && StrokeEntry(lines, p)[3] <= 0) --p;
      const int16_t* before = StrokeEntry(lines, p);
      const int d = FbCentre(first) - FbCentre(before);
      int white = 0;
      for (int x = before[0] + before[1]; x < first[0]; ++x) white += profile[x - areaLeft] == 0;
      if (before[3] > 0 && white == 0 && std::abs(d - s) <= s / 2 + s / 4) continue;
    }
    int g = EstimateStringSpacing(lines, s, i, u);
    if (!(g > 0 && g < s + s / 2 + s / 4)) g = s;
    // n counts gaps, not lines, so six strings give 5; `wanted` is counted the same way.
    int n = 0, last = i;
    int top = first[2], bottom = first[2] + first[3];
    for (int k = i + 1; k < count; ++k) {
      int16_t* e = StrokeEntry(lines, k);
      if (e[3] <= 0) continue;
      const int d = FbCentre(e) - FbCentre(StrokeEntry(lines, last));
      const bool fixed = wanted >= 0 && n == wanted;
      if (fixed || wanted < 0) {
        if (d > g + std::max((g + 1) / 3, u)) break;
      }
      if (n > 4 && std::abs(d - g) > std::max((g + 2) / 4, u)) break;
      if (std::abs(d - g) <= std::max(u, g / 2)) {
        ++n;
      } else if (n < 4 && std::abs(d - 2 * g) <= u) {
        // A double gap stands for one missed string and counts twice, but only while the group is
        // still short.
        n += 2;
      } else if (d < g - std::max(u, g / 2)) {
        // The height is cleared in the shared list, so later groups skip this stroke as well.
        e[3] = 0;  // overlapping or much too close: not a string line
        continue;
      } else {
        break;
      }
      // White columns between the two lines end the group before the candidate: grids side by
      // side are two grids, however regular their strings.
      const int16_t* previous = StrokeEntry(lines, last);
      const int from = previous[0] + previous[1], to = e[0];
      int white = 0;
      for (int x = from; x < to; ++x) white += profile[x - areaLeft] == 0;
      if (to > from && (to - from <= std::min(g - u, g / 6) || 3 * white >= to - from ||
                        (white > 0 && std::abs(d - g) >= (u + 1) / 4 && n > 5))) {
        // Takes back what this candidate had just added, one gap or two, before the group closes
        // without it.
        n -= std::abs(d - g) <= std::max(u, g / 2) ? 1 : 2;
        break;
      }
      last = k;
      top = std::min<int>(top, e[2]);
      bottom = std::max<int>(bottom, e[2] + e[3]);
    }
    // A fixed count must be met exactly; otherwise three gaps, that is four lines, are enough.
    if (wanted >= 0 ? n != wanted : n < 3) continue;
    const int16_t* end = StrokeEntry(lines, last);
    // The bottom is held one and a half units above the staff's top line, so the staff itself
    // stays out of the grid.
    ShortRect grid{first[0], I16(top), I16(end[0] + end[1]), I16(std::min(bottom, staffTop - (u / 2 + u)))};
    FretboardFound result;
    // After a refusal the search resumes at the next line, so a bad first stroke does not cost the
    // whole grid.
    if (!RecognizeFretboard(header, row, c, grid, g, buffers, &result)) continue;
    InsertRectSorted(grid, grids, gridsFrom);
    if (found) found->push_back(result);
    // The loop's own step then moves past the last string, so accepted grids share no lines.
    i = last;
  }
  return 1;
}

}  // namespace

// Returns 1 in every case, even when there is nothing to search; the outcome is in the records, in
// `found` and in the leftovers handed to the localizer. `header` and `found` may each be null.
int FindFretboards(CPageLocalizer& loc, ScoreHeader* header, int row, const StaffContext& c,
                   const TrBufTable& buffers, const BarRegions& regions, std::vector<FretboardFound>* found) {
  if (!c.page || !c.current || c.current->samples() < 1) return 1;
  const RecognitionPage& page = *c.page;
  const StaffRecord& staff = *c.current;
  const int u = page.unit, s = staff.spacing;
  const int H = staff.sample(0)[5] - staff.sample(0)[1];
  const int right = std::min<int>(page.geometry.width, staff.rightX + s);
  const int bottom = (staff.sample(0)[1] + staff.lastSample()[1]) / 2 - u;
  // The band reaches at least two staff heights up, but not above the bottom line of the previous
  // staff or the page's edge.
  int top = std::min<int>(regions.above.top, bottom - 2 * H);
  if (c.previous) top = std::max<int>(top, std::max(c.previous->sample(0)[5], c.previous->lastSample()[5]));
  top = std::max(top, 0);
  const ShortRect area = ClampedToPage(page, staff.leftX, top, right, bottom);
  const int width = area.right - area.left;
  if (width <= 0 || area.bottom <= area.top || width > buffers.length) return 1;
  int16_t* profile = buffers.buffers[4];
  int16_t* lines = buffers.buffers[0];
  int16_t* grids = buffers.buffers[6];
  // This list outlives the call, so it is started only when its length value is out of range;
  // otherwise earlier grids would be lost.
  if (grids[0] < kFretboardListStart || grids[0] > kStrokeListValues) StartFretboardList(buffers);
  // Marks where this call's grids begin, so that sorting and the final loop deal with the new
  // ones.
  const int gridsFrom = grids[0];
  EmptyStrokeList(lines);
  int mn, mx, mean;
  ColumnProfile(page, area, mn, mx, mean, profile, page.columnRuns.words);
  const ShortRect shortArea{area.left, area.top, area.right, area.bottom};
  FindColumnRuns(2 * s + s / 4, shortArea, profile, lines);
  // SplitCandidateRuns takes a nonzero third value to mean the rest of a cut run, so it has to be
  // cleared first.
  for (int i = 0; i < StrokeEntries(lines); ++i) StrokeEntry(lines, i)[2] = 0;
  SplitCandidateRuns(profile, area.left, s, u, lines);
  TraceCandidateLines(page, area, lines, buffers.buffers[5]);
  // The strings a diagram must have, less one; -1 takes any count.
  FbGroupStringLines(LocFretboardStrings(loc), header, row, c, s, buffers, profile, area.left, lines, grids,
                     gridsFrom, found);
  for (int at = grids[0] - 4; at >= gridsFrom; at -= 4) {
    const int16_t* g = grids + at;
    LocAddLeftover(loc, -1, g[0], g[1], g[2], g[3]);
  }
  return 1;
}
