#include "recognition/symbols/flag_counting.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/solid_blob.h"

void RowExtents(const RecognitionPage& page, int x, int firstRow, int lastRow, int16_t* values) {
  for (int y = firstRow; y <= lastRow; ++y) {
    int s = x, e = 0, v = 0;
    if (NextRowRun(page, s, e, y) == 0) {
      v = e - std::max(x, s);
    } else if (e > x && e < page.geometry.width) {
      int s2 = e, e2 = 0;
      if (NextRowRun(page, s2, e2, y) == 0) v = e2 - std::max(x, s2);
    }
    values[y - firstRow] = static_cast<int16_t>(std::max(0, v));
  }
}

void CleanProfile(int16_t* v, int count, int limit, bool removeOutliers) {
  if (count <= 0) return;
  if (removeOutliers) {
    for (int i = 0; i < count; ++i)
      if (v[i] > limit) v[i] = -1;
    for (int i = 1; i < count; ++i) {
      if (v[i - 1] != -1 && v[i] != -1 && std::abs(v[i] - v[i - 1]) > 5) {
        v[i] = -1;
        ++i;
      }
    }
    auto median = [&](int i) {
      if (v[i - 1] < 0 || v[i] < 0 || v[i + 1] < 0) return;
      const int a = v[i - 1], b = v[i], c = v[i + 1];
      v[i] = static_cast<int16_t>(std::max(std::min(a, b), std::min(std::max(a, b), c)));
    };
    for (int i = 1; i + 1 < count; ++i) median(i);
    for (int i = count - 2; i >= 1; --i) median(i);
  }
  // Runs of -1 become the line between their neighbours.
  for (int i = 0; i < count;) {
    if (v[i] != -1) {
      ++i;
      continue;
    }
    int j = i;
    while (j < count && v[j] == -1) ++j;
    const int before = i > 0 ? v[i - 1] : (j < count ? v[j] : 0);
    const int after = j < count ? v[j] : before;
    for (int k = i; k < j; ++k)
      v[k] = static_cast<int16_t>(before + (after - before) * (k - i + 1) / (j - i + 1));
    i = j;
  }
}

int NextProfilePeak(const int16_t* v, int start, int& end) {
  const int limit = end;
  int i = std::max(0, start);
  while (i + 1 < limit && v[i + 1] <= v[i]) ++i;
  if (i + 1 >= limit) return -1;
  while (i + 1 < limit && v[i + 1] >= v[i]) ++i;
  const int peak = i;
  const int third = v[peak] / 3 + 1;
  int j = peak;
  while (j + 1 < limit && v[j + 1] > 1 && (v[j + 1] <= v[j] || v[j + 1] > third)) ++j;
  end = j + 1;
  return peak;
}

bool IsFlagPeak(int index, int count, const int16_t* v, int direction) {
  if (index < 0 || index >= count) return false;
  const int half = v[index] / 2;
  const int step = direction >= 0 ? 1 : -1;
  for (int j = index; j + step >= 0 && j + step < count; j += step) {
    const int next = v[j + step];
    if (next > v[j]) return true;
    if (v[j] - next > std::max(v[j] / 2, 1)) return false;
    if (next <= half) return true;
  }
  return true;
}

namespace {

struct FlagTrace {
  int length = 0, lost = 0;
  int top = 0, bottom = 0, left = 0, right = 0;
};

// Whether the row above or below (x, y) is covered there by a run too wide for a flag: a staff
// line, beside which a run is the line's own piece where a turned page steps it a row.
bool BesideLine(const RecognitionPage& page, int x, int y, int Wf) {
  for (int row : {y - 1, y + 1}) {
    int rs = 0, re = 0;
    if (row >= 0 && row < page.geometry.height && RowRunAt(page, x, row, rs, re) && re - rs > 2 * Wf + 2) return true;
  }
  return false;
}

// Follows a flag from its peak row in the hanging direction with three probe columns, up to the
// row `endRow`; a thin stroke between the probes is taken up to the row `headsRow` (the side of the
// rectangle toward the heads).
FlagTrace TraceFlag(const RecognitionPage& page, int stemLeft, int stemRight, int peakRow, int dir, int Wf, int lostLimit,
                    int endRow, int headsRow) {
  FlagTrace t;
  int s = stemRight - 1, e = 0;
  NextRowRun(page, s, e, peakRow);
  const int startEnd = std::max(e, stemRight + 1);
  int fx = (stemRight + startEnd) / 2;
  const int q = std::max(1, Wf / 4);
  t.top = t.bottom = peakRow;
  t.left = stemRight;
  t.right = startEnd - 1;
  int lostRun = 0, lastFound = peakRow, blankAfterPeak = 0;
  bool onLine = false;  // the rows lost last were covered by a run too wide for a flag: a staff line
  bool followed = false;  // a row of the flag was found before
  for (int y = peakRow;; y += dir) {
    if (y < 0 || y >= page.geometry.height || (y - endRow) * dir > 0) break;
    bool hit = false, wide = false;
    for (int px : {fx, fx - q, fx + q}) {
      int rs = 0, re = 0;
      if (px < stemRight || !RowRunAt(page, px, y, rs, re)) continue;
      // A run that ends a pixel past the stem is the stem's own edge or another flag's root, not
      // this flag. On a page turned by a fraction of a degree the stem's edge steps a pixel across
      // `stemRight` along its length, and a probe that met it there followed the stem past a staff
      // line (an eighth of page 29's turned copy read as a quarter, a measure long); on LilyPond's
      // short stems such a run pulled the probes back to the stem where the second flag slants
      // right across a staff line (a sixteenth read as an eighth). Not in the design, which takes
      // any run right of the stem's edge. Measured played F1 on the tuned pages: clean 0.939 ->
      // 0.945 (09 0.938 -> 0.985, 51 0.955 -> 0.973, 11 0.903 -> 0.913), degraded 0.777 -> 0.796
      // (29_rot 0.100 -> 0.850, 51_rot 0.425 -> 0.842, 47_blur 0.789 -> 0.892); no copy fell.
      if (re <= stemRight + 1) continue;
      // So is a run from the stem that ends two pixels past it: the turned page's stem steps two
      // columns across `stemRight` where the original turn had bent it, and the probe that met it
      // pulled the probes back to the stem (the upbeat's eighth of page 47's turned copy read as a
      // quarter, every later note half a beat late). Not in the design either.
      if (followed && rs <= stemRight && re <= stemRight + 2) continue;
      // A run beside a staff line that reaches past the stem by more than a head, or that crosses
      // the stem from more than two columns left of it (past the stem's own steps), is the line's
      // piece where a turned page steps it a row, not a row of the flag: taken as one, it carried
      // the flag's box onto the eighth rest beside a sixteenth (the rest's area was then left out
      // of the rest search and the measure lost its rest) or pulled the probes back to the stem,
      // off the second flag's end (a sixteenth read as an eighth). Not in the design, which knows
      // lines only by a run too wide for a flag. The peak row is left to the peak's own tests.
      // With the two-column step above and the blank rows' rule below, measured played F1 on the
      // tuned pages: degraded 0.933 -> 0.935 (47_rot 0.737 -> 0.910, 46_rot 0.949 -> 0.971, 07_rot
      // 0.981 -> 1.000, 51_rot 0.861 -> 0.879, 50_rot 0.985 -> 0.995); on the fresh pages degraded
      // 0.877 -> 0.881 (111_rot 0.815 -> 0.917, 115_noise 0.894 -> 0.971, 110_rot 0.860 -> 0.903).
      // The crossing piece alone: 45_rot 0.909 -> 0.942, 33_rot 0.861 -> 0.881, 42_rot 0.897 ->
      // 0.907, 09_rot 0.936 -> 0.949, 42_200 0.865 -> 0.879, and fresh 121_rot 0.948 -> 1.000.
      const bool crosses = y != peakRow && rs < stemLeft - 2;
      rs = std::max(rs, stemRight);
      if (re - rs > 2 * Wf + 2 || ((re - rs > Wf || crosses) && BesideLine(page, px, y, Wf))) {
        wide = true;
        continue;
      }
      fx = (3 * fx + (rs + re) / 2) / 4;
      t.left = std::min(t.left, rs);
      t.right = std::max(t.right, re - 1);
      hit = true;
      break;
    }
    if (!hit && (y - headsRow) * dir <= 0) {
      // A thin stroke between the probes: the tip of an engraved flag is 3 to 5 pixels wide at
      // 300 dpi, narrower than the probes' spacing, and the tracer lost it there (sixteenths of
      // LilyPond pages read as eighths). Not beside the heads, whose rims it would follow.
      // Past a staff line that hid a flag already followed, the stroke is sought up to 3 probe
      // spacings right and followed from there: a flag that curls across a line moves right while
      // the line hides it (LilyPond's eighths at 16 pt: 5 to 7 pixels over the line's 3 rows),
      // out of the probes' reach.
      const int reach = followed && onLine && lostRun > 0 ? 3 * q : q;
      int rs = std::max(fx - q, stemRight), re = 0;
      if (rs < page.geometry.width && NextRowRun(page, rs, re, y) != 0) {
        rs = re;
        if (rs < fx + reach && rs < page.geometry.width && NextRowRun(page, rs, re, y) == 0 &&
            re - rs <= 2 * Wf + 2 && !(re - rs > Wf && BesideLine(page, (rs + re) / 2, y, Wf))) {
          fx = reach > q ? (rs + re) / 2 : (3 * fx + (rs + re) / 2) / 4;
          t.left = std::min(t.left, rs);
          t.right = std::max(t.right, re - 1);
          hit = true;
        }
      }
    }
    if (!hit) onLine = wide || (onLine && lostRun > 0);
    if (hit) {
      onLine = false;
      followed = true;
      lastFound = y;
      lostRun = 0;
    } else {
      // Two blank rows (no line over them) right after the peak: the peak row was no flag's but
      // a lone run beside the stem, the piece a turned page's staff line leaves where it steps a
      // row, and what the probes met after the gap (a dot, the head's rim) is no flag either (a
      // dotted quarter of page 35's turned copy read as a dotted eighth: 35_rot 0.950 without
      // this, 0.986 with it, as before the two-column step). Not in the design.
      if (lastFound == peakRow && !wide && !onLine && ++blankAfterPeak >= 2) return FlagTrace{};
      ++t.lost;
      if (++lostRun > lostLimit) break;
    }
  }
  t.lost -= lostRun;  // the lost rows past the flag's end are not its own
  t.top = std::min(peakRow, lastFound);
  t.bottom = std::max(peakRow, lastFound);
  t.length = t.bottom - t.top + 1;
  return t;
}

// A ledger line off the staff where the peak row lies: its ink crosses the stem and reaches half a
// head to the stem's left, where no flag reaches. Staff lines are left alone: pieces of them
// straightened on turned pages pass the same test.
bool OnLedgerLine(const RecognitionPage& page, const RECT& stem, int row, const CLocalizerBase& params) {
  int32_t lines[6] = {(stem.left + stem.right) / 2};
  if (params.staff.samples() <= 0) return false;
  GetStaffLinesAt(lines, params.staff);
  const int halfSpace = (lines[5] - lines[1] + 4) / 8;
  if (row >= lines[1] - halfSpace && row <= lines[5] + halfSpace) return false;
  for (int y = row - 1; y <= row + 1; ++y) {
    int rs = 0, re = 0;
    if (y >= 0 && y < page.geometry.height && RowRunAt(page, stem.left, y, rs, re) && 2 * (stem.left - rs) >= params.Wf())
      return true;
  }
  return false;
}

}  // namespace

int CountFlagsByCurves(const RecognitionPage& page, const RECT& stem, int hangsDown, RECT& flags,
                       const CLocalizerBase& params) {
  flags = RECT{};
  const int H = params.H();
  if (H < 8 || IsRectEmpty(stem)) return 0;
  std::span<int16_t> buffer = params.GetWorkBuffer(kTrBufWork);
  const int first = std::max<int>(0, stem.top), last = std::min<int>(page.geometry.height, stem.bottom) - 1;
  const int rows = last - first + 1;
  if (rows <= 1 || static_cast<size_t>(rows) > buffer.size()) return 0;
  int16_t* v = buffer.data();
  RowExtents(page, stem.right - 1, first, last, v);
  // The rows as the page has them, before the median below evens them: the test for flat rows
  // after a counted flag reads both (behind the profile in the work buffer while it has room).
  int16_t* const raw = 2 * static_cast<size_t>(rows) <= buffer.size() ? v + rows : nullptr;
  if (raw) std::copy(v, v + rows, raw);
  CleanProfile(v, rows, H / 5, true);
  const int dir = hangsDown ? 1 : -1;
  int count = 0, start = 0;
  for (int tries = 0; tries < kMaxFlags && start < rows; ++tries) {
    int end = rows;
    const int peak = NextProfilePeak(v, start, end);
    if (peak < 0) break;
    start = std::max(end, peak + 1);
    // The flag tapers toward the stem end: walk that way.
    if (peak == 0) continue;
    // A peak that is no flag's (it does not taper toward the stem's end) leaves the rows after its
    // fall to the next search, as a narrow peak does below: a stem stepped a column by a turned
    // page keeps the profile at 2 between a staff line's pieces and the flag under them, and the
    // refused line peak's region ran on over the flag, which was never tried (verovio's eighths on
    // stems down of a turned copy read as quarters). Not in the design, whose next search starts
    // after the region. Measured played F1, no copy lower: tuned 27_rot 0.966 -> 0.989, 53_rot
    // 0.911 -> 0.919, 35_noise 0.986 -> 0.995, 08_noise 0.982 -> 0.987; fresh 113_rot 0.899 ->
    // 0.911.
    if (!IsFlagPeak(peak, rows, v, -dir)) {
      int k = peak;
      while (k + 1 < rows && v[k + 1] <= v[k]) ++k;
      start = std::max(peak + 1, k);
      continue;
    }
    // A flag reaches a good way out from the stem at its widest row; a peak narrower than a sixth
    // of a head is the pixel or two a staff line leaves where it crossed the stem, which the tracer
    // then followed up the rim of the head beside it (dotted quarters of 200 dpi pages read as
    // dotted eighths, a measure short). Not in the design, whose peaks have no least width.
    // Measured on the tuned pages: degraded copies 0.475 -> 0.492 (50_200 0.06 -> 0.86, 51_noise
    // 0.37 -> 0.85, 47_noise 0.43 -> 0.63), clean 0.724 either way (27 +0.045, 42 -0.012). A
    // quarter of a head also dropped real flags of 14 pt pages (14_200 0.92 -> 0.87).
    if (6 * v[peak] < params.Wf()) {
      // Nor does such a peak take the rows after its fall for its region: a third of it is a
      // pixel or two, and the region ran on over the flag below it (verovio's eighths on stems
      // down of a turned copy, the remnant of a staff line above the flag, read as quarters).
      // Measured played F1: the tuned pages unchanged; fresh pages 109_rot 0.770 -> 0.834,
      // 106_rot 0.900 -> 0.932, no copy lower.
      int k = peak;
      while (k + 1 < rows && v[k + 1] <= v[k]) ++k;
      start = std::max(peak + 1, k);
      continue;
    }
    // The ledger lines between a stem-up note's head below the staff and the staff cross the
    // stem's free part; the end of one right of the stem peaks like a flag, and the tracer follows
    // it down the next ledger line (abcm2ps's dotted quarters on A3 read as dotted eighths, the
    // measure a dotted eighth short). Not in the design, whose peaks are never ledger lines.
    // Measured on the tuned pages: 28 0.905 -> 0.994, 47 0.949 -> 0.980, 28_noise 0.894 -> 0.983,
    // 47_noise 0.929 -> 0.960, 47_rot 0.635 -> 0.667, no copy lower. Taken on staff lines too, it
    // lost on turned copies (35_rot 0.959 -> 0.72).
    if (OnLedgerLine(page, stem, first + peak, params)) continue;
    // A trace running on past the refusal's margin toward the heads stops there: engraved flags
    // reach the heads, and the part of the flag before them is what counts.
    const int headsRow = dir > 0 ? last : first;
    const FlagTrace t = TraceFlag(page, stem.left, stem.right, first + peak, dir, params.Wf(), std::max(1, params.lostRowLimit),
                                  headsRow + dir * (H / 4), headsRow);
    if (t.length <= H / 5) continue;
    if (t.top < stem.top - H / 4 || t.bottom > stem.bottom + H / 4) continue;
    if (2 * t.lost > t.length) continue;
    if (t.right - t.left + 1 < H / 8) continue;
    ++count;
    UnionRect(&flags, flags, RECT{t.left, t.top, t.right + 1, t.bottom + 1});
    // After a counted flag, a steep rise of its region once it fell steadily to a third of the peak
    // is the next flag's peak: verovio's two flags on a down stem, whose upper one joins the stem
    // right above the lower one, fall row by row from 14 to 3 and rise to 9 the next row, and were
    // one region (16ths read as eighths). Not in the design, whose region runs on above a third.
    // Only after a counted flag (a chord's stacked heads beside the stem dip the same way), only a
    // rise to half the peak within two rows (a turned copy's eighth flag climbs again slowly) and
    // no three equal rows on the way down (nor one whose ink lay flat along the stem).
    // Measured on the tuned pages, played F1: 46 0.843 -> 0.989, 27 0.927 -> 0.994, 46_noise 0.832
    // -> 0.978, 46_rot 0.800 -> 0.949, 53_rot 0.845 -> 0.907, verovio clean 0.946 -> 0.972, no copy
    // lower; without the three limits 33 fell 0.857 -> 0.788 and 08_rot 0.940 -> 0.866.
    // Equal rows whose ink reaches at most two columns past the stem's edge (a profile of 3 or
    // less) are no flag lying flat: they are the stem itself, stepped by a turned or coarse page,
    // where LilyPond's lower flag of a sixteenth joins it (08_rot read such a sixteenth as an
    // eighth). Measured played F1 on the tuned pages: degraded 0.935 -> 0.938 (08_200 0.900 ->
    // 0.971, 46_200 0.920 -> 0.989, 51_200 0.942 -> 0.969, 03_noise 0.921 -> 0.966, 02_noise and
    // 02_blur 0.940 -> 0.954, 08_rot 0.868 -> 0.940 once its rest was kept), no copy lower.
    // Equal rows count as flat only where the page's own rows are equal too: the median evens a
    // row narrower than both its neighbours (6 between 7 and 7), and a blurred-then-thresholded
    // copy leaves such rows where the flag's falling edge meets a staff line, whose blurred edge
    // widens the row beside it (verovio's sixteenths on stems down, whose lower flag joins the stem
    // under a line, read as eighths). Not in the design, whose flat rows are the median's.
    // Measured played F1: the tuned pages unchanged; fresh pages 109_blur 0.766 -> 0.862,
    // 118_blur 0.917 -> 0.979, 106_blur 0.955 -> 0.968, 106_noise 0.881 -> 0.887, 112 0.936 ->
    // 1.000, 112_rot 0.905 -> 0.968; no copy lower.
    // Nor do rows count as flat once the fall has reached the third: they are the valley between
    // the flags, where a blurred stem keeps a column more for some rows (a LilyPond sixteenth of
    // 46_blur, 4 4 4 4 under a third of 6, read as an eighth). Measured played F1: tuned degraded
    // P 0.946 -> 0.947, R 0.935 -> 0.936 (01_rot 0.955 -> 0.981, 27_noise 0.830 -> 0.898), fresh
    // degraded 0.914 -> 0.916 (109_blur 0.862 -> 0.947, 109_noise 0.868 -> 0.952, 112_noise 0.880
    // -> 0.944); clean copies unchanged. 46_blur 0.932 -> 0.920: its sixteenth is now right, in a
    // measure an earlier misread already shifts.
    const int third = v[peak] / 3 + 1;
    int flat = 0;
    for (int k = peak + 1; k + 1 < end && flat < 2; ++k) {
      flat = v[k] == v[k - 1] && v[k] > std::max(3, third) && (!raw || raw[k] == raw[k - 1]) ? flat + 1 : 0;
      if (v[k] > third || v[k + 1] <= v[k]) continue;
      if (2 * std::max<int>(v[k + 1], k + 2 < end ? v[k + 2] : 0) >= v[peak]) start = k;
      break;
    }
  }
  return count;
}

int CountFlagsByBands(const RecognitionPage& page, const RECT& stem, int hangsDown, RECT& flags,
                      const CLocalizerBase& params) {
  flags = RECT{};
  const int H = params.H(), Wf = params.Wf();
  if (H < 8 || Wf <= 0 || IsRectEmpty(stem)) return 0;  // bands are sized in eighths of H
  int top = stem.top, bottom = stem.bottom;
  if (hangsDown) bottom -= H / 4;
  else top += H / 4;
  ShortRect area{static_cast<int16_t>(stem.right), static_cast<int16_t>(top), static_cast<int16_t>(stem.right + Wf),
              static_cast<int16_t>(bottom)};
  if (!ClipToPage(page, area)) return 0;
  std::span<int16_t> buffer = params.GetWorkBuffer(kTrBufWork);
  const int rows = area.bottom - area.top;
  if (static_cast<size_t>(rows) > buffer.size()) return 0;
  int mn = 0, mx = 0, mean = 0;
  RowProfile(page, area, mn, mx, mean, buffer.data(), page.rowRuns.words);
  const int16_t* p = buffer.data();
  const int width = area.right - area.left;
  int count = 0;
  for (int i = 0; i < rows;) {
    if (3 * p[i] <= Wf) {
      ++i;
      continue;
    }
    int j = i;
    long sum = 0;
    while (j < rows && 3 * p[j] > Wf) sum += p[j++];
    const int h = j - i;
    if (h > H / 8 && 4 * sum <= 3L * h * width) {
      count += (h + H / 8) / (H / 4);
      UnionRect(&flags, flags, RECT{area.left, area.top + i, area.right, area.top + j});
    }
    i = j;
  }
  return count;
}
