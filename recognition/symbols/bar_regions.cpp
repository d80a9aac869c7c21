/*
 * Cuts a bar or a whole staff into three rectangles placed by the staff lines and the neighbouring
 * staves, then finds strokes and blocks in them from ink profiles by column and by row.
 * FindColumnRuns turns a profile into a run list, MergeStrokeLists joins three such lists, and
 * SplitStrokesVertically refines the list in buffer 0 with the help of those in buffers 1 and 3.
 * CollectBlocksBelow starts from the regions alone and leaves out what FindLedgerLines can
 * explain. No state is kept here between calls: results go through the caller's structures and
 * buffers, of which 4 and 5 are scratch that several steps overwrite.
 */
#include "recognition/symbols/bar_regions.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/localizer_base.h"

namespace {

// Heights of the first and fifth staff lines at the two ends of a span; the staff height and
// centre are averaged from these four, so a tilted staff gets its mean values.
struct BrLines {
  int y1L, y5L, y1R, y5R;
};

// Besides returning the outer lines, this leaves all five heights at both ends in the caller's
// points, with the x in element 0.
BrLines BrLinesAt(const StaffRecord& staff, LinePoints& points, int left, int right) {
  points.left[0] = left;
  points.right[0] = right;
  GetStaffLinesAt(points.left, staff);
  GetStaffLinesAt(points.right, staff);
  return {points.left[1], points.left[5], points.right[1], points.right[5]};
}

// Height of one line (1 to 5) of a neighbour, taken as the mean of its heights at both ends of the
// span.
int BrMeanLine(const StaffRecord* staff, int line, int left, int right) {
  int32_t a[6] = {left}, b[6] = {right};
  GetStaffLinesAt(a, *staff);
  GetStaffLinesAt(b, *staff);
  return (a[line] + b[line]) / 2;
}

// The limits of the neighbours; `keepBelowTop` leaves the region below's top alone.
void BrLimitByNeighbours(const StaffContext& c, BarRegions& r, int H, int left, int right, bool keepBelowTop) {
  const int height = c.page->geometry.height;
  if (c.previous) {
    const int p5 = BrMeanLine(c.previous, 5, left, right);
    // The limit below reduces to p5 + w/4. With H = 40, p5 = 100 and a band top of 90, w is 10 and
    // the top moves down to 102; a top already lower than the limit stays, because of the max.
    const int w = (H >> 1) + r.band.top - p5;
    r.band.top = I16(std::max<int>(r.band.top, (H >> 1) + (w >> 2) + r.band.top - w));
    r.above.top = I16(std::max<int>(r.above.top, (H >> 2) + p5));
  } else {
    r.band.top = I16(std::max<int>(r.band.top, 0));
    r.above.top = I16(std::max<int>(r.above.top, 0));
  }
  if (c.next) {
    const int n1 = BrMeanLine(c.next, 1, left, right);
    // Here the limit reduces to n1 - H/2 - f/4. With H = 40, n1 = 300 and a band bottom of 290, f
    // is 10 and the bottom moves up to 278.
    const int f = n1 - r.band.bottom;
    r.band.bottom = I16(std::min<int>(r.band.bottom, r.band.bottom + f - (H >> 1) - (f >> 2)));
    r.below.bottom = I16(std::min<int>(r.below.bottom, n1 - (H >> 2)));
    // A close neighbour can lift the bottom above the top; pulling the top along makes the region
    // empty instead of inverted.
    if (!keepBelowTop) r.below.top = I16(std::min(r.below.top, r.below.bottom));
  } else {
    r.band.bottom = I16(std::min<int>(r.band.bottom, height));
    r.below.bottom = I16(std::min<int>(r.below.bottom, height));
  }
}

// H is the staff height and C its centre line. With C = 100 and H = 40 the band is 60..140, the
// region above 0..80 and the one below 120..200, so each outer region starts at an outer staff
// line and overlaps the band by half a staff height.
void BrSetRegions(BarRegions& r, int left, int right, int C, int H) {
  r.band.Assign(left, C - H, right, C + H);
  r.above.Assign(left, C - (H >> 1) - 2 * H, right, C - (H >> 1));
  r.below.Assign(left, C + (H >> 1), right, C + (H >> 1) + 2 * H);
}

// The part of the rectangle on the page, as a profile rectangle; false when nothing is left.
bool BrClip(const RecognitionPage& page, const ShortRect& r, ShortRect& out) {
  out = ClampedToPage(page, r.left, r.top, r.right, r.bottom);
  return out.right > out.left && out.bottom > out.top;
}

ShortRect BrShort(const ShortRect& r) { return ShortRect{r.left, r.top, r.right, r.bottom}; }

// Right and bottom edges are exclusive, so rectangles that merely touch do not intersect.
bool BrIntersect(const ShortRect& a, const ShortRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

int BrColumnProfile(const RecognitionPage& page, const ShortRect& r, int16_t* buffer, int& min, int& max, int& mean) {
  return ColumnProfile(page, r, min, max, mean, buffer, page.columnRuns.words);
}

int BrRowProfile(const RecognitionPage& page, const ShortRect& r, int16_t* buffer, int& min, int& max, int& mean) {
  return RowProfile(page, r, min, max, mean, buffer, page.rowRuns.words);
}

}  // namespace

int GetBarRegions(int bar, const StaffContext& c, LinePoints& points, BarRegions& regions, const BarRow& row) {
  // The bar numbered row.count has no closing barline and ends at the staff's right edge. It can
  // do without entries only when it is also the first bar, since any other bar needs the barline
  // before it.
  if (!c.page || !c.current || bar < row.first || bar > row.count || (bar < row.count && !row.entries)) return 0;
  const StaffRecord& staff = *c.current;
  const int u = c.page->unit, s = staff.spacing;
  const int xStart = staff.leftX, xEnd = staff.rightX;
  int left = xStart + u;
  if (bar != row.first) {
    if (!row.entries) return 0;
    const int R = row.entries[bar - 1].right - 1;
    // An opening barline within one spacing of the staff's right end leaves no room for a bar
    // after it.
    if (std::abs(xEnd - R) <= s) return 0;
    // The caller must have set regions.startSigns beforehand: it is read here and not written. It
    // keeps a bar from starting inside the start signs when they reach past its opening barline.
    left = std::max(R + u, regions.startSigns.right + u);
  }
  // A bar ends half a unit before the next barline's entry. Departs from the design, which ended it
  // a whole unit before: the entry stands about a third of a space left of the barline's ink, and
  // verovio's stems up closing a measure stand that close to it (page 43's last sixteenths were
  // lost with their stems). Ending at the entry itself took blurred barlines' edges in (page_30_blur
  // 0.991 -> 0.786 as played). Measured with the sharp's second look, F1 as played: 43 0.930 ->
  // 0.944, 43_rot 0.950 -> 0.965, 27 0.994 -> 1.000, 37_200 0.960 -> 0.966, tuned clean 0.975 ->
  // 0.976; 27_200 0.908 -> 0.903 (the note found lands in a measure whose dotted note is lost).
  const int right = bar == row.count ? xEnd - u : row.entries[bar].left - u / 2;
  const BrLines l = BrLinesAt(staff, points, left, right);
  const int H = (l.y5L + l.y5R - l.y1L - l.y1R) / 2, C = (l.y1L + l.y1R + l.y5L + l.y5R) / 4;
  BrSetRegions(regions, left, right, C, H);
  BrLimitByNeighbours(c, regions, H, left, right, false);
  return 1;
}

int GetStaffRegions(const StaffContext& c, LinePoints& points, BarRegions& regions) {
  if (!c.page || !c.current) return 0;
  const StaffRecord& staff = *c.current;
  const int left = staff.leftX, right = staff.rightX;
  const BrLines l = BrLinesAt(staff, points, left, right);
  const int H = (l.y5L + l.y5R - l.y1L - l.y1R) / 2, C = (l.y1L + l.y1R + l.y5L + l.y5R) / 4;
  BrSetRegions(regions, left, right, C, H);
  // Over a whole staff the tilt matters more than over a bar, so the band is measured from the
  // highest and lowest ends. With first-line heights 100 and 110, fifth-line heights 140 and 150
  // and H = 40 it covers 80..170, where the centre alone would give 85..165.
  regions.band.top = I16(std::min(l.y1L, l.y1R) - (H >> 1));
  regions.band.bottom = I16(std::max(l.y5L, l.y5R) + (H >> 1));
  BrLimitByNeighbours(c, regions, H, left, right, true);
  return 1;
}

// Appends to what the list already holds, so the caller empties it first; the result counts the
// earlier entries too. With threshold 5, a left edge of 100 and a profile of 2, 6, 9, 3 the entry
// is (101, 2, 9, 0). The centre stays 0, and the scan stops when the list is full.
int FindColumnRuns(int threshold, const ShortRect& area, const int16_t* profile, int16_t* list) {
  const int width = area.right - area.left;
  for (int i = 0; i < width && list[0] + 4 <= kStrokeRunValues;) {
    if (profile[i] < threshold) {
      ++i;
      continue;
    }
    const int first = i;
    int greatest = 0;
    for (; i < width && profile[i] >= threshold; ++i) greatest = std::max<int>(greatest, profile[i]);
    int16_t* e = list + list[0];
    e[0] = I16(area.left + first);
    e[1] = I16(i - first);
    e[2] = I16(greatest);
    e[3] = 0;
    list[0] = I16(list[0] + 4);
  }
  return StrokeEntries(list);
}

// The inputs must be sorted by x, and none may be the output list, which is emptied before they
// are read. The third value changes its meaning on the way: out of this merge it is a quarter of
// the greatest profile value, and at least 2 * u for a new entry.
int MergeStrokeLists(int16_t* out, const int16_t* a, const int16_t* b, const int16_t* c, int u) {
  EmptyStrokeList(out);
  const int even = u & ~1;
  const int g = even < 3 ? 2 : u / 2;
  // On equal x, b before c before a.
  const int16_t* lists[3] = {b, c, a};
  int at[3] = {0, 0, 0};
  for (;;) {
    int pick = -1, best = 0x7FFF;
    for (int k = 0; k < 3; ++k)
      if (at[k] < StrokeEntries(lists[k]) && StrokeEntry(lists[k], at[k])[0] < best) {
        best = StrokeEntry(lists[k], at[k])[0];
        pick = k;
      }
    if (pick < 0) break;
    const int16_t* e = StrokeEntry(lists[pick], at[pick]++);
    const int x = e[0], w = e[1], v = e[2];
    int16_t* last = out[0] > 4 ? out + out[0] - 4 : nullptr;
    // The last entry is already widened by u/2 on each side, and the test allows for that. With u
    // = 4 a run at x = 10 of width 3 is stored as (8, 7) and ends at 15: a run at 13 gives 2, not
    // above g = 2, and merges, while one at 14 gives 3 and starts a new entry.
    if (!last || x + u - (last[0] + last[1]) > g) {
      if (out[0] + 4 > kStrokeRunValues) break;
      int16_t* n = out + out[0];
      n[0] = I16(x - u / 2);
      n[1] = I16(w + even);
      n[2] = I16(std::max(2 * u, v / 4));
      n[3] = e[3];
      out[0] = I16(out[0] + 4);
    } else {
      const int newX = std::min<int>(last[0], x - u / 2);
      last[1] = I16(std::max<int>(last[1], w + even + x - newX));
      last[0] = I16(newX);
      last[2] = I16(std::max<int>(last[2], v / 4));
    }
  }
  return StrokeEntries(out);
}

// The columns are subtracted even when the rectangles share no rows; only the result tells whether
// they really intersect. Both profiles are indexed from the left edge of their own rectangle.
int SubtractProfile(const ShortRect& area, int16_t* profile, const ShortRect& other, const int16_t* otherProfile) {
  const int from = std::max(area.left, other.left), to = std::min(area.right, other.right);
  for (int x = from; x < to; ++x) profile[x - area.left] = I16(profile[x - area.left] - otherProfile[x - other.left]);
  return BrIntersect(area, other) ? 1 : 0;
}

// Shifts larger or equal entries up by one place from the end until the new one fits, and leaves
// its index in list[1]. Entries before `first` are not moved. A list that was never emptied, with
// a next free value below 4, is refused like a full one.
int InsertRectSorted(const ShortRect& r, int16_t* list, int first) {
  if (list[0] < 4 || list[0] + 4 > kStrokeListValues) return 0;
  int at = list[0];
  while (at > std::max(first, 4)) {
    const int16_t* e = list + at - 4;
    if (e[0] > r.left || (e[0] == r.left && e[1] >= r.top)) {
      std::copy(e, e + 4, list + at);
      at -= 4;
    } else {
      break;
    }
  }
  list[at] = r.left;
  list[at + 1] = r.top;
  list[at + 2] = r.right;
  list[at + 3] = r.bottom;
  list[0] = I16(list[0] + 4);
  list[1] = I16(at);
  return 1;
}

// Returns 1 on every path, also when it leaves list 0 untouched because the area is off the page
// or wider than the buffers.
int SplitStrokesVertically(const StaffContext& c, const TrBufTable& buffers, const BarRegions& regions) {
  if (!c.page || !c.current) return 1;
  const RecognitionPage& page = *c.page;
  const int s = (*c.current).spacing, K = (*c.current).barThreshold;
  int16_t* list = buffers.buffers[0];
  int16_t* profile = buffers.buffers[4];
  int16_t* other = buffers.buffers[5];
  ShortRect area{std::min(regions.above.left, regions.below.left), regions.above.top,
                 std::max(regions.above.right, regions.below.right), regions.below.bottom};
  ShortRect a16;
  if (!BrClip(page, area, a16) || a16.right - a16.left > buffers.length) return 1;
  area = BrShort(a16);
  int mn, mx, mean;
  BrColumnProfile(page, a16, profile, mn, mx, mean);
  // Ink already explained by the side lists does not count. The side extents end at their centre y.
  int upperBottom = area.top, lowerTop = area.bottom;
  for (int side = 1; side <= 3; side += 2) {
    const int16_t* sideList = buffers.buffers[side];
    int previousRight = -0x7FFF;
    for (int i = 0; i < StrokeEntries(sideList); ++i) {
      const int16_t* e = StrokeEntry(sideList, i);
      // Each extent reaches s beyond its run on both sides but starts clear of the extent before
      // it, so that the ink between close neighbours is not taken off the profile twice.
      ShortRect r{I16(std::max(e[0] - s, previousRight + s)), side == 1 ? area.top : e[3], I16(e[0] + e[1] + s),
                  side == 1 ? e[3] : area.bottom};
      previousRight = r.right;
      ShortRect r16;
      if (!BrIntersect(r, area) || !BrClip(page, ShortRect{std::max(r.left, area.left), std::max(r.top, area.top),
                                                           std::min(r.right, area.right), std::min(r.bottom, area.bottom)},
                                           r16))
        continue;
      int omn, omx, omean;
      BrColumnProfile(page, r16, other, omn, omx, omean);
      SubtractProfile(area, profile, BrShort(r16), other);
      // The rows searched later lie between the lowest end of the upper extents and the highest
      // start of the lower ones; without side entries they span the whole area.
      if (side == 1) upperBottom = std::max<int>(upperBottom, r16.bottom);
      else lowerTop = std::min<int>(lowerTop, r16.top);
    }
  }
  const int width = area.right - area.left;
  // The extremes are taken again because the subtraction has changed the profile.
  mn = 0x7FFF;
  mx = 0;
  for (int i = 0; i < width; ++i) {
    mn = std::min<int>(mn, profile[i]);
    mx = std::max<int>(mx, profile[i]);
  }
  // A column must reach a quarter of the way from the least to the greatest value, and at least K
  // + s. With K = 20, s = 10, mn = 8 and mx = 168 the quarter gives 48, which wins over 30.
  const int m = std::max(K + s, mn + (mx - mn) / 4);
  // Fit every stroke to the columns that reach m; merge those that now overlap or touch.
  int16_t fitted[kStrokeRunValues];
  // A separate list is needed because list 0 is still being read here and is emptied and refilled
  // further down. It needs no check for space, as each stroke adds at most one entry.
  EmptyStrokeList(fitted);
  for (int i = 0; i < StrokeEntries(list); ++i) {
    const int16_t* e = StrokeEntry(list, i);
    // Positions are relative to the area. The edges first move inwards to columns reaching m, then
    // outwards as far as such columns continue; a stroke with none is dropped.
    int l = std::max(e[0] - area.left, 0), r = std::min(e[0] + e[1] - area.left, width);
    while (l < r && profile[l] < m) ++l;
    while (r > l && profile[r - 1] < m) --r;
    if (l >= r) continue;
    while (l > 0 && profile[l - 1] >= m) --l;
    while (r < width && profile[r] >= m) ++r;
    int16_t* last = fitted[0] > 4 ? fitted + fitted[0] - 4 : nullptr;
    // Two strokes that grew into the same run of columns come out equal here and become one,
    // keeping the last two values of the first.
    if (last && area.left + l <= last[0] + last[1]) {
      last[1] = I16(std::max<int>(last[0] + last[1], area.left + r) - last[0]);
      continue;
    }
    int16_t* n = fitted + fitted[0];
    n[0] = I16(area.left + l);
    n[1] = I16(r - l);
    n[2] = e[2];
    n[3] = e[3];
    fitted[0] = I16(fitted[0] + 4);
  }
  // Split each in height into its runs of rows with ink (single empty rows bridged).
  EmptyStrokeList(list);
  // Half a spacing, rounded up: for s = 11 it is 6, and a run must be longer than that, so 7 rows
  // at least.
  const int minRun = s - s / 2;
  for (int i = 0; i < StrokeEntries(fitted); ++i) {
    const int16_t* e = StrokeEntry(fitted, i);
    ShortRect r16;
    if (!BrClip(page, ShortRect{e[0], I16(upperBottom), I16(e[0] + e[1]), I16(lowerTop)}, r16) ||
        r16.bottom - r16.top > buffers.length)
      continue;
    BrRowProfile(page, r16, other, mn, mx, mean);
    const int rows = r16.bottom - r16.top;
    // Rows with ink at 0, 1, 3 and 6 give the runs 0..3 and 6..6: the lone gap at row 2 is
    // bridged, the two empty rows 4 and 5 are not.
    for (int y = 0; y < rows;) {
      if (other[y] == 0) {
        ++y;
        continue;
      }
      const int first = y;
      while (y < rows && (other[y] > 0 || (y + 1 < rows && other[y + 1] > 0 && y > first))) ++y;
      if (y - first > minRun && list[0] + 4 <= kStrokeRunValues) {
        // From here on the third value is the height of the run and the fourth its centre row on
        // the page.
        int16_t* n = list + list[0];
        n[0] = e[0];
        n[1] = e[1];
        n[2] = I16(y - first);
        n[3] = I16(r16.top + (first + y) / 2);
        list[0] = I16(list[0] + 4);
      }
    }
  }
  return 1;
}

namespace bar_ledgers {

// Extrapolates line positions from the staff, probes them outwards from it and accepts when the
// confirmed range reaches the area's top and bottom to within d. The buffer is scratch for the
// profiles. After a 0 the table may be partly filled or changed and must not be read.
int FindLedgerLines(const StaffContext& c, const ShortRect& area, int16_t* buffer, int32_t* table) {
  if (!c.page || !c.current) return 0;
  const RecognitionPage& page = *c.page;
  const int u = page.unit, s = (*c.current).spacing;
  int32_t lines[6] = {area.left};
  GetStaffLinesAt(lines, *c.current);
  for (int j = 0; j < 5; ++j) table[10 + j] = lines[1 + j];
  // Mean line distance, rounded: lines at 100 and 142 give 44 / 4 = 11.
  const int d = (lines[5] - lines[1] + 2) / 4;
  if (d <= 0) return 0;
  for (int i = 9; i >= 0; --i) table[i] = table[i + 1] - d;
  for (int i = 15; i < 25; ++i) table[i] = table[i - 1] + d;
  int first = 0;
  while (first < 25 && table[first] < area.top) ++first;
  if (first >= 25) return 0;
  // Takes in the position just above the area too, as long as it lies on the page.
  if (first > 0 && table[first - 1] >= 0) --first;
  int last = first;
  while (last < 24 && table[last] < area.bottom) ++last;
  if (table[last] > page.geometry.height && last > first) --last;

  const int mid = (area.left + area.right) / 2;
  const int half = 7 * d / 4;
  // Probes position i; true with the table entry moved to the line found.
  auto probe = [&](int i, int towardStaff) {
    const int pos = table[i];
    int top = pos - d / 2, bottom = top + d;
    // Below the staff the window is cut shorter under the expected position. With d = 16 it runs
    // from pos - 8 to pos + 7 instead of pos + 8.
    if (i > 14) bottom = std::min(bottom, pos + d / 8 + d / 4 + 1);
    ShortRect r = ClampedToPage(page, mid - half, top, mid + half, bottom);
    if (r.right <= r.left || r.bottom <= r.top) return false;
    int mn, mx, mean;
    BrRowProfile(page, r, buffer, mn, mx, mean);
    if (mx < s + s / 4) return false;
    const int rows = r.bottom - r.top, middle = rows / 2;
    int at = -1;
    // Of the rows sharing the greatest count, the one nearest the middle is taken, the upper one
    // on a tie.
    for (int k = 0; k <= rows && at < 0; ++k) {
      if (middle - k >= 0 && buffer[middle - k] == mx) at = middle - k;
      else if (middle + k < rows && buffer[middle + k] == mx) at = middle + k;
    }
    const int near = (u + 1) / 2;
    int a = at, b = at;
    while (a > 0 && buffer[a - 1] >= mx - near) --a;
    while (b + 1 < rows && buffer[b + 1] >= mx - near) ++b;
    const int thick = b - a + 1;
    // The rows within `near` of the maximum form the line's thickness. A line above the middle may
    // be up to 2 * u thick; one at or below it must stay under about one and a half u.
    if (at < middle ? thick > 2 * u : thick >= u + (u + 1) / 2) return false;
    const int row = r.top + at;
    // A line found far from its expected place is accepted only if the space towards the staff is
    // not almost solid ink, which would mean a filled shape. That neighbour was usually probed
    // just before, so its entry holds the row actually found.
    if (std::abs(row - pos) > (d + 2) / 4) {
      const int neighbour = table[towardStaff];
      const int y0 = std::min(row, neighbour) + 1, y1 = std::max(row, neighbour);
      ShortRect gap = ClampedToPage(page, mid - d / 2, y0, mid - d / 2 + d, y1);
      if (gap.bottom > gap.top && gap.right > gap.left) {
        BrColumnProfile(page, gap, buffer, mn, mx, mean);
        if (mean >= (gap.bottom - gap.top) - 2) return false;
      }
    }
    table[i] = row;
    return true;
  };
  int top = std::min(first, 10), bottom = std::max(last, 14);
  for (int i = std::min(9, last); i >= first; --i) {
    if (!probe(i, i + 1)) {
      top = i + 1;
      break;
    }
    top = i;
  }
  // Both walks stop at the first position without a line, since ledger lines continue outwards
  // without gaps. For an area starting further below, probing begins at `first`, and the positions
  // between it and the staff are taken as given.
  for (int i = std::max(15, first); i <= last; ++i) {
    if (!probe(i, i - 1)) {
      bottom = i - 1;
      break;
    }
    bottom = i;
  }
  if (table[top] > area.top + d || table[bottom] < area.bottom - d) return 0;
  // Positions outside the confirmed range are laid out again from its ends, which may have moved.
  // Entries 0 and 24 then give up their heights for the two indices.
  for (int i = top - 1; i >= 0; --i) table[i] = table[i + 1] - d;
  for (int i = bottom + 1; i < 25; ++i) table[i] = table[i - 1] + d;
  table[0] = top;
  table[24] = bottom;
  return 1;
}

}  // namespace bar_ledgers

// Adds to list 3 without emptying it, so the caller must have prepared the list.
void CollectBlocksBelow(int below, const BarRegions& regions, const StaffContext& c, const TrBufTable& buffers) {
  if (!c.page || !c.current || c.current->samples() < 1) return;
  const RecognitionPage& page = *c.page;
  const StaffRecord& staff = *c.current;
  const int u = page.unit, s = staff.spacing;
  const int H = staff.sample(0)[5] - staff.sample(0)[1];
  ShortRect area = below ? regions.below : regions.above;
  // The region is narrowed at top and bottom before the search, by twice as much below the staff
  // as above it.
  const int shrink = below ? H / 2 : H / 4;
  area.top = I16(area.top + shrink);
  area.bottom = I16(area.bottom - shrink);
  ShortRect a16;
  if (area.bottom <= area.top || !BrClip(page, area, a16) || a16.bottom - a16.top > buffers.length ||
      a16.right - a16.left > buffers.length)
    return;
  int16_t* rows = buffers.buffers[5];
  int16_t* columns = buffers.buffers[4];
  int16_t* blocks = buffers.buffers[3];
  int mn, mx, mean;
  BrRowProfile(page, a16, rows, mn, mx, mean);
  int32_t lines[6] = {a16.left};
  GetStaffLinesAt(lines, staff);
  const int height = a16.bottom - a16.top;
  // The bands are gathered before any is examined, because the row buffer is reused for the blocks
  // further down.
  std::vector<ShortRect> bands;
  for (int y = 0; y < height;) {
    // A band opens on a row above u but continues while rows stay above half of that, so a thinner
    // row does not break it up.
    if (rows[y] <= u) {
      ++y;
      continue;
    }
    const int first = y;
    while (y < height && rows[y] > (u + 1) / 2) ++y;
    const int y0 = a16.top + first, y1 = a16.top + y - 1, h = y - first;
    const bool away = y0 > lines[5] + s || y1 < lines[1] - s;
    // Only bands wholly more than one spacing away from the staff count, and of limited height:
    // with s = 10 and H = 40, from 11 to 30 rows.
    if (away && h > s && h <= s + (H + 1) / 2) bands.push_back(ShortRect{a16.left, I16(y0), a16.right, I16(y1 + 1)});
    if (y == first) ++y;
  }
  int32_t table[25];
  for (const ShortRect& band : bands) {
    ShortRect b16;
    if (!BrClip(page, ShortRect{band.left, I16(band.top - u), band.right, I16(band.bottom + u)}, b16)) continue;
    BrColumnProfile(page, b16, columns, mn, mx, mean);
    const int width = b16.right - b16.left;
    for (int x = 0; x < width;) {
      if (columns[x] < (u + 1) / 2) {
        ++x;
        continue;
      }
      const int first = x;
      int end = x;  // one past the last inked column
      while (x < width) {
        if (columns[x] >= (u + 1) / 2) {
          end = ++x;
          continue;
        }
        int gap = x;
        while (gap < width && columns[gap] < (u + 1) / 2) ++gap;
        // Empty stretches shorter than H are bridged, so pieces standing close together form one
        // block; with H = 40 a gap of 39 columns joins and one of 40 separates.
        if (gap - x >= H || gap >= width) {
          x = gap;
          break;
        }
        x = gap;
      }
      ShortRect block{I16(b16.left + first), b16.top, I16(b16.left + end), b16.bottom};
      const int w = block.right - block.left;
      if (w > H) {
        block.top = I16(block.top - H / 2);
        block.bottom = I16(block.bottom + H / 2);
        ShortRect g16;
        if (!BrClip(page, block, g16) || g16.bottom - g16.top > buffers.length) continue;
        BrRowProfile(page, g16, rows, mn, mx, mean);
        // A block wider than H is looked at again with H/2 more on each side. Going up from the
        // bottom past any ink, there must be more than u empty rows and a row with ink above them,
        // or the block is dropped; a block that passes keeps the enlarged rectangle.
        int empty = 0, k = g16.bottom - g16.top - 1;
        while (k > 0 && rows[k] > 0) --k;
        while (k > 0 && rows[k] == 0) {
          ++empty;
          --k;
        }
        if (empty <= u || k <= 0) continue;
        block = BrShort(g16);
      }
      // Blocks of 2 * H or wider go in without the ledger test; narrower ones only when no ledger
      // lines explain them. The table is rebuilt on each call, so nothing carries over from one
      // block to the next.
      if (w >= 2 * H || !bar_ledgers::FindLedgerLines(c, block, rows, table)) InsertRectSorted(block, blocks);
    }
  }
}
