/*
 * Sharpens tracked staves against dark profiles of the page: line heights from row profiles, ends
 * from column profiles. RefineStaves owns the one buffer that the helpers read; a new profile
 * overwrites the last, so a helper has to run before the next is taken. The lines of an end sample
 * are settled before its column band is cut, because they place that band. FindRightEndMarks
 * follows in a second round, once the right ends stand, and a third round revisits staves without
 * marks if another staff has some.
 */
#include <algorithm>
#include <vector>

#include "recognition/page/recognition_messages.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_tracking.h"

namespace {

struct Stats {
  int min = 0, max = 0, mean = 0;
};

Stats Rows(const RecognitionPage& page, const ShortRect& r, int16_t* buffer) {
  Stats s;
  RowProfile(page, r, s.min, s.max, s.mean, buffer, page.rowRuns.words);
  return s;
}

Stats Columns(const RecognitionPage& page, const ShortRect& r, int16_t* buffer) {
  Stats s;
  ColumnProfile(page, r, s.min, s.max, s.mean, buffer, page.columnRuns.words);
  return s;
}

// Moves each line of a sample to the middle of the dark rows of the band's row profile near it.
void RefineLineHeights(const RecognitionPage& page, const ShortRect& band, int maximum, int l, int32_t* sample,
                       const int16_t* p) {
  const int u = page.unit;
  if (band.right <= band.left || band.bottom <= band.top) return;
  const int level = maximum - 4 * u;
  auto inBand = [&](int row) { return row >= band.top && row < band.bottom; };
  auto value = [&](int row) { return static_cast<int>(p[row - band.top]); };
  int r = sample[1];
  for (int j = 1; j <= 5; ++j) {
    int taken = -1;
    if (l / 2 >= 2) {
      // Searches outward, the row above before the one below, and stops short of half a spacing so
      // that the neighbouring line is not taken: with l = 20 at most 8 rows away.
      for (int step = 0; step <= l / 2 - 2 && taken < 0; ++step) {
        for (int row : {r - step, r + step}) {
          if (inBand(row) && value(row) > level) {
            taken = row;
            break;
          }
          if (step == 0) break;
        }
      }
    } else if (inBand(r)) {
      taken = r;
    }
    if (taken >= 0 && value(taken) >= level) {
      int a = taken, b = taken;
      while (inBand(a - 1) && value(a - 1) >= level) --a;
      while (inBand(b + 1) && value(b + 1) >= level) ++b;
      // Dark rows 100 to 102 give 101; a run of 2 * u rows or more is too thick for a line and
      // leaves the tracked height.
      if (b - a + 1 < 2 * u) sample[j] = band.top + ((a - band.top) + (b + 1 - band.top)) / 2;
    }
    // The next line is expected one spacing below the one just settled, so a correction carries on
    // downwards.
    r = sample[j] + l;
  }
}

// A separate mark left of the staff: the staff starts at the first ink after the gap behind it.
void FindLeftStart(const RecognitionPage& page, const ShortRect& band, int maximum, StaffRecord& staff, const int16_t* v) {
  const int u = page.unit;
  const int level = maximum - (u + 1) / 2;
  const int n = band.right - band.left;
  auto dark = [&](int c) { return c < n && v[c] >= level; };
  // Walks light, dark, grey and empty columns in that order; a phase that is missing or runs to
  // the band's edge leaves the staff as it was. With level 8, the profile 2 2 9 9 3 0 0 5 6 starts
  // the staff at column 7.
  int c = 0;
  const int lightStart = c;
  while (c < n && !dark(c)) ++c;
  if (c == lightStart || c >= n) return;
  const int darkStart = c;
  while (c < n && (dark(c) || dark(c + 1) || dark(c + 2))) ++c;
  if (c == darkStart || c >= n) return;
  const int greyStart = c;
  while (c < n && v[c] > 0 && !dark(c)) ++c;
  if (c == greyStart || c >= n || v[c] != 0) return;
  const int emptyStart = c;
  while (c < n && v[c] == 0) ++c;
  if (c == emptyStart || c >= n - 1) return;
  staff.leftX = band.left + c;
  staff.sample(0)[0] = band.left + c;
}

// Places the staff's right end from the column profile of a band around its last sample.
void FindRightEnd(const RecognitionPage& page, const ShortRect& band, int maximum, StaffRecord& staff, const int16_t* v) {
  const int u = page.unit;
  const int l = staff.spacing;
  const int n = band.right - band.left;
  const int d = maximum + (u + 2) / 4 - u;
  int R = n - 1;
  while (R >= 0 && v[R] < d) --R;
  if (R < 0) return;
  // True if c or one of the three columns left of it reaches d, so gaps of up to three columns do
  // not split the dark part.
  auto reaches = [&](int c) {
    for (int k = c; k >= 0 && k >= c - 3; --k)
      if (v[k] >= d) return true;
    return false;
  };
  int s = R;
  while (s >= 0 && reaches(s)) --s;
  if (s < 0) return;
  int c = s;
  while (c >= 0 && v[c] != 0) --c;
  int end = -1;
  // An empty column separates the dark part from the staff: the end goes left of that gap, where
  // ink adds up to more than 2 * u, so specks do not count. With u = 4, columns of 1, 3, 3, 3 read
  // leftwards put it at the last.
  if (c >= 0) {
    const int light = std::max(1, (u + 1) / 2);
    int sum = 0;
    for (int k = c - 1; k >= 0; --k) {
      if (v[k] > light) sum += v[k];
      if (sum > 2 * u) {
        if (k > 0) end = k;
        break;
      }
    }
    if (end < 0) return;
  } else {
    // Without a gap the end is R, or the first pair of thin columns if that lies further right.
    const int thin = std::max(u, (l + 2) / 4);
    end = R;
    for (int k = 0; k + 1 < n; ++k)
      if (v[k] <= thin && v[k + 1] <= thin) {
        end = std::max(k, R);
        break;
      }
  }
  staff.rightX = band.left + end;
  staff.lastSample()[0] = band.left + end;
}

}  // namespace

int FindRightEndMarks(const RecognitionPage& page, StaffRecord& staff, int reach, int16_t* buffer) {
  const int u = page.unit, S = page.sixthInch;
  const int W = page.geometry.width;
  staff.ClearEndMarks();
  const int32_t* last = staff.lastSample();
  const int b = last[0], l = staff.spacing;
  ShortRect band = ClampedToPage(page, b - 4 * S, last[1] - 2 * l, b, last[5] + 2 * l);
  if (band.right <= band.left || band.bottom <= band.top) return 0;
  Stats rows = Rows(page, band, buffer);
  // Widens to the left at most twice; the second time needs no new row profile, as the column
  // profile below replaces it.
  for (int k = 0; k < 2 && band.right - band.left - rows.mean < (l + 1) / 2; ++k) {
    band.left = I16(std::max(0, band.left - 4 * S));
    if (k == 0) rows = Rows(page, band, buffer);
  }
  band.right = I16(std::min(W, b + reach));
  if (band.right <= band.left) return 0;
  Columns(page, band, buffer);
  const int h = band.bottom - band.top;
  const int need = std::min((u + 1) / 2, 3);
  auto v = [&](int x) { return static_cast<int>(buffer[x - band.left]); };
  int c = band.right - 1, met = 0;
  // Counts columns at least two short of the band's height, not necessarily adjacent; right of
  // them lies an almost full strip.
  for (; c >= band.left; --c)
    if (v(c) < h - 1 && ++met >= need) break;
  int D = std::max<int>(c, band.left) - 1;
  if (band.right - D > 2 * l) {
    staff.endMarkX = D;
    // The loop below steps left until a column exceeds its three right neighbours; the staff ends
    // just right of that peak.
    auto rightMax = [&](int x) {
      int m = 0;
      for (int k = x + 1; k <= x + 3 && k < band.right; ++k) m = std::max(m, v(k));
      return m;
    };
    while (D >= band.left && v(D) <= rightMax(D)) --D;
    staff.rightX = D + 1;
    staff.lastSample()[0] = D + 1;
    staff.endMarkX2 = D + 1;
    return 1;
  }
  // With a wider reach the staff gets default marks even if no strip was found: the band's edge
  // and its own right end.
  if (reach != 0) {
    staff.endMarkX = band.right;
    staff.endMarkX2 = staff.rightX;
    return 1;
  }
  rows = Rows(page, band, buffer);
  if (rows.min > 2 * l || rows.mean > 4 * l) {
    band.left = I16(std::max(0, band.right - rows.mean));
    const Stats second = Rows(page, band, buffer);
    // Moves left by the width the mean leaves uncovered, less one spacing: width 200, mean 150 and
    // l = 20 move it 30.
    band.left = I16(std::max(0, band.left - std::max(0, band.right - second.mean - band.left - l)));
    band.right = I16(band.right - l);
    if (band.right <= band.left) return 0;
    const Stats third = Rows(page, band, buffer);
    const int w = band.right - band.left;
    // About seven eighths must be filled: with w = 100 the mean has to exceed 87.
    if (third.mean > w - (w + 4) / 8) {
      // With right 1000, min 80, mean 100 and max 120 the marks are 910 and 890; at l = 20 the
      // staff is then cut back to 850, within its present ends.
      staff.endMarkX = band.right - (third.min + third.mean + 1) / 2;
      staff.endMarkX2 = band.right - (third.max + third.mean + 1) / 2;
      const int x = std::max<int>(staff.leftX, std::min<int>(staff.endMarkX2 - 2 * l, staff.rightX));
      staff.rightX = x;
      staff.lastSample()[0] = x;
      return 1;
    }
  }
  staff.ClearEndMarks();
  return 0;
}

void RefineStaves(const RecognitionPage& page, StaffList& list) {
  const int u = page.unit, S = page.sixthInch;
  // Bands of the right-end marks grow to 14 S wide: the block holds a profile of any band that
  // fits on the page.
  const int size = std::max({4 * S, static_cast<int>(page.geometry.height), static_cast<int>(page.geometry.width)});
  HMEM block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, static_cast<size_t>(size) * 2 + 16);
  int16_t* p = block ? static_cast<int16_t*>(MemLock(block)) : nullptr;
  if (!p) {
    if (block) MemFree(block);
    ShowRecognitionMessage(page, "Can't allocate memory for longRuns", "MESSAGE");
    return;
  }
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& staff = list.staves[i];
    const int l = staff.spacing;
    const int n = staff.samples();
    if (n < 2) continue;
    auto rowsOf = [&](const int32_t* s, int margin, int x0, int x1) {
      return ClampedToPage(page, x0, s[1] - margin, x1, s[5] + margin);
    };
    int32_t* first = staff.sample(0);
    ShortRect band = rowsOf(first, 4 * u, first[0], first[0] + 2 * S);
    Stats st = Rows(page, band, p);
    RefineLineHeights(page, band, st.max, l, first, p);
    band = rowsOf(first, 4 * u, first[0] - 8 * u, first[0] + 2 * S);
    st = Columns(page, band, p);
    if (band.right > band.left) FindLeftStart(page, band, st.max, staff, p);
    for (int k = 1; k < n - 1; ++k) {
      int32_t* s = staff.sample(k);
      band = rowsOf(s, 4 * u, s[0] - S, s[0] + S);
      st = Rows(page, band, p);
      RefineLineHeights(page, band, st.max, l, s, p);
    }
    int32_t* last = staff.lastSample();
    band = rowsOf(last, 4 * u, last[0] - 2 * S, last[0]);
    st = Rows(page, band, p);
    RefineLineHeights(page, band, st.max, l, last, p);
    // The margin above and below the lines is narrower here, 2 instead of 16 at u = 4, which keeps
    // most ink outside the staff out of the column values.
    band = rowsOf(last, std::max(2, (u + 1) / 2), last[0] - 2 * S, last[0] + 8 * u);
    st = Columns(page, band, p);
    if (band.right > band.left && band.bottom > band.top) FindRightEnd(page, band, st.max, staff, p);
  }
  bool any = false;
  // The |= does not short-circuit, so the search runs for all staves even after one has marks.
  for (int i = 0; i < list.count; ++i) any |= FindRightEndMarks(page, list.staves[i], 0, p) != 0;
  if (any)
    for (int i = 0; i < list.count; ++i)
      if (list.staves[i].endMarkX == 0) FindRightEndMarks(page, list.staves[i], 2 * S, p);
  MemUnlock(block);
  MemFree(block);
}
