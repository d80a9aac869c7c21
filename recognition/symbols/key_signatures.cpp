#include "recognition/symbols/key_signatures.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/accidental_shapes.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/time_signature_search.h"

namespace {

// Sharps and flats per clef: G, F, C on the second, third and fourth line.
constexpr uint8_t kKsSharps[5][8] = {{136, 133, 137, 134, 131, 135, 132, 0}, {134, 131, 135, 132, 129, 133, 130, 0},
                                     {133, 130, 134, 131, 135, 132, 136, 0}, {135, 132, 136, 133, 137, 134, 131, 0},
                                     {130, 134, 131, 135, 132, 136, 133, 0}};
constexpr uint8_t kKsFlats[5][8] = {{132, 135, 131, 134, 130, 133, 136, 0}, {130, 133, 129, 132, 128, 131, 134, 0},
                                    {129, 132, 128, 131, 134, 137, 133, 0}, {131, 134, 130, 133, 129, 132, 128, 0},
                                    {133, 136, 132, 135, 131, 134, 130, 0}};
// Where engravers put the 7th flat of the G and F clefs (F flat in the first space, below the
// table's octave-high position).
constexpr int kKsSeventhFlatG = 129, kKsSeventhFlatF = 127;

int KsTableIndex(int clef) {
  switch (clef) {
    case 1: case 7: return 0;
    case 2: case 8: return 1;
    case 3: return 2;
    case 4: return 3;
    case 5: return 4;
    default: return -1;
  }
}

// The five line heights of the staff at x.
void KsLines(const StaffRecord& staff, int x, int32_t* lines) {
  lines[0] = x;
  GetStaffLinesAt(lines, staff);
}

ShortRect KsRect(const RecognitionPage& page, int x0, int y0, int x1, int y1) { return ClampedToPage(page, x0, y0, x1, y1); }

// A column profile of [x0, x1) x [y0, y1) into buffer; its length (0 when empty).
int KsColumns(const RecognitionPage& page, int x0, int y0, int x1, int y1, int16_t* buffer, int& mn, int& mx,
              int& mean) {
  const ShortRect r = KsRect(page, x0, y0, x1, y1);
  mn = mx = mean = 0;
  if (r.right <= r.left || r.bottom <= r.top || r.right - r.left > kShapeProfileMax) return 0;
  ColumnProfile(page, r, mn, mx, mean, buffer, page.columnRuns.words);
  if (r.left != x0) return 0;  // the range must start on the page
  return r.right - r.left;
}

// Whether a staff part between rows y0 and y1 holds, in columns [x0, x1), a column three quarters
// black: a stroke running through the candidate.
bool KsStrokeThrough(const RecognitionPage& page, int x0, int x1, int y0, int y1, int16_t* buffer) {
  int mn, mx, mean;
  const int n = KsColumns(page, x0, y0, x1, y1, buffer, mn, mx, mean);
  return n > 0 && 4 * mx >= 3 * (y1 - y0);
}

// The right-edge limit of a barline or stem in the range's staff profile: 2 columns before the
// first column holding more than h - 3 black pixels; -1 when none. `ignoreFirst` columns are
// passed over.
int KsPeakLimit(const int16_t* p, int n, int left, int h, int ignoreFirst) {
  int mx = 0;
  for (int i = ignoreFirst; i < n; ++i) mx = std::max<int>(mx, p[i]);
  if (mx <= h - 3) return -1;
  const int peak = ignoreFirst + FindFirstPeak(p + ignoreFirst, n - ignoreFirst, mx, 4);
  return left + peak - 2;
}

// The edge walk of a sharp's half: left and right edges around v in the half's profile over
// [rangeLeft, ...); `reach` columns from v on give the minimum f of the rightward walk.
void KsHalfEdges(const int16_t* p, int n, int rangeLeft, int v, int m, int reach, int mean, bool line, int& L,
                 int& R) {
  const int iv = v - rangeLeft;
  int leftMin = INT32_MAX;
  for (int i = std::max(0, iv - m); i < iv && i < n; ++i) leftMin = std::min<int>(leftMin, p[i]);
  if (leftMin == INT32_MAX) leftMin = 0;
  const int lt = (mean + leftMin) / 2;
  int l = 0;
  while (l < m && iv - l >= 0 && iv - l < n && p[iv - l] > lt) ++l;
  L = v - l;
  int f = INT32_MAX;
  for (int i = std::max(0, iv); i < iv + reach && i < n; ++i) f = std::min<int>(f, p[i]);
  if (f == INT32_MAX) f = 0;
  const int t = std::max(1, line ? (mean + f) / 2 : (mean + 3 * f) / 4);
  // Both halves count values of at least t: counting only values above t in the upper half, as
  // written for another font, loses the thin strokes of our engraved sharps (84 keys of 135
  // read instead of 103).
  int k = 0;
  while (iv + k >= 0 && iv + k < n && p[iv + k] >= t) ++k;
  R = v + k;
}

// Whether a note head stands just right of an accidental (`natural`, spacing s): at least s / 2 of the
// columns over 1.5 s to its right hold a black run of 0.7 s or more within a spacing of its centre.
// Staff lines, a sharp's or flat's strokes and the digits of a time signature fill fewer columns.
bool KsHeadAfter(const RecognitionPage& page, const ShortRect& natural, int s) {
  const int yc = (natural.top + natural.bottom) / 2;
  const ShortRect w = ClampedToPage(page, natural.right + 1, yc - s, natural.right + 1 + 3 * s / 2, yc + s);
  int columns = 0;
  for (int x = w.left; x < w.right; ++x) {
    for (int y = w.top; y < w.bottom;) {
      int start = y, end = 0;
      if (NextColumnRun(page, start, end, x) != 0) {
        if (end <= y) break;
        start = end;  // the next run below
        if (start >= w.bottom || NextColumnRun(page, start, end, x) != 0) break;
      }
      if (10 * (std::min<int>(end, w.bottom) - std::max<int>(start, w.top)) >= 7 * s) {
        ++columns;
        break;
      }
      y = std::max(end, y + 1);
    }
  }
  return 2 * columns >= s;
}

}  // namespace

const uint8_t* KeyTable(int clef, bool flats) {
  const int t = KsTableIndex(clef);
  if (t < 0) return nullptr;
  return flats ? kKsFlats[t] : kKsSharps[t];
}

int KeyCodeRow(const int32_t* lines, int code) {
  const int h = lines[5] - lines[1];
  if (code < 128) return KeyCodeRow(lines, code + 8) + h;
  if (code > 136) return KeyCodeRow(lines, code - 8) - h;
  const int step = code - 128;
  const int below = 5 - step / 2;  // the line at or below the code
  return step % 2 == 0 ? lines[below] : (lines[below] + lines[below - 1]) / 2;
}

int DetectSharp(const RecognitionPage& page, ShortRect& entry, int code, int16_t* buffer, const StaffRecord& staff) {
  int32_t lines[6];
  KsLines(staff, (entry.left + entry.right) / 2, lines);
  const int y1 = lines[1], y5 = lines[5], h = y5 - y1;
  if (h <= 0 || entry.right <= entry.left) return 0;
  const int cy = KeyCodeRow(lines, code), m = h / 5;
  int left = entry.left, right = entry.right;
  int mn, mx, mean;
  int n = KsColumns(page, left, y1, right, y5, buffer, mn, mx, mean);
  if (n <= 0) return 0;
  // The range ends before the first empty column and before a barline or stem.
  // Columns before the staff begins (a search from the staff start) are not the range's end.
  int inked = 0;
  while (inked < n && buffer[inked] == 0) ++inked;
  for (int i = inked + 1; i < n; ++i)
    if (buffer[i] == 0) {
      right = left + i - 2;
      n = std::max(0, i - 2);
      break;
    }
  const int limit = KsPeakLimit(buffer, n, left, h, 3);
  if (limit > left) right = std::min(right, limit);
  if (right - left < 2) return 0;
  // a. The centre column of the band around the position.
  n = KsColumns(page, left, cy - m, right, cy + m, buffer, mn, mx, mean);
  if (n <= 0 || !(mn < mean - 2 && mean + 2 < mx)) return 0;
  // The peak may fall short of the band's maximum by a third of a spacing (7 at staff height 66),
  // at most 7. The design's fixed 7 took the dots of a bass clef for the sharp's stroke on 200-dpi
  // copies, where the band is 18 rows and the dots with their staff line count 12 against the
  // strokes' 18 (page 09's bass staves read no key). A departure from the design, which allows 7
  // at every size. Measured with the short thirds of the two-stroke gates (accidental_shapes.cpp),
  // played F1 of the tuned copies: 09_200 0.661 -> 0.678, 30_200 0.788 -> 0.962, 47_200 0.774 ->
  // 0.815; no other page copy moves (staves of 60 pixels and more take 7 as before).
  const int v = left + FindFirstPeak(buffer, n, mx, std::min(7, m / 2 + 1));
  // The range runs a spacing (m + m / 4) right of the left stroke instead of m: a sharp of
  // LilyPond's reaches 0.9 spacing right of its left stroke (16 columns at m = 14), so that the
  // minimum f of the edge walks (b, c) fell on a bar between the strokes and the upper walk stopped
  // there (f 9, t 10), leaving half a sharp. With it and the single-accidental rule of the key
  // search the tuned pages' start keys read right went from 192 to 209 of 226 clean staves (pages
  // 08, 12, 42 whole, 35 and 47 in part) and from 382 to 514 of 650 degraded ones.
  const int reach = m + m / 4;
  int rl = v - m, rr = v + reach;
  if (limit > left) rr = std::min(rr, limit);
  rl = std::max(rl, 0);
  if (rr - rl < 2) return 0;
  // b, c. The halves' edges.
  int L1, R1, L2, R2;
  n = KsColumns(page, rl, cy - h / 4, rr, cy, buffer, mn, mx, mean);
  if (n <= 0 || !(mn < mean - 1 || mean + 1 < mx)) return 0;
  KsHalfEdges(buffer, n, rl, v, m, reach, mean, code % 2 == 0, L1, R1);
  n = KsColumns(page, rl, cy, rr, cy + h / 4, buffer, mn, mx, mean);
  if (n <= 0 || !(mn < mean - 1 || mean + 1 < mx)) return 0;
  KsHalfEdges(buffer, n, rl, v, m, reach, mean, code % 2 == 0, L2, R2);
  const int U = std::max(L1, L2);
  const int e = std::abs(R1 - R2) < 3 ? std::abs(R1 - R2) : 0;
  int R = std::abs(R1 - R2) < 3 ? std::max(R1, R2) : std::min(R1, R2);
  // Not in the design: where the halves disagree and the shorter one leaves the sharp's centre left
  // of the range, the longer half gives the right edge. Sharps standing close and blurred
  // (abcm2ps's on the blurred copies) run into each other: the left stroke's ink reaches back
  // into the sharp before, and one half's walk stops at the gap after the left stroke, half a
  // sharp short. Measured played F1: blurred copy of page 35 .036 -> .612 (keys of six sharps read
  // as one or two); no other page copy moved.
  if (std::abs(R1 - R2) >= 3 && (R + U) / 2 < entry.left) R = std::max(R1, R2);
  // Not in the design: where the halves disagree, the shorter one holds a single stroke and its
  // walk stopped on a column holding more than half its band's mean (a sharp's bar, not a gap,
  // which holds the staff lines alone), the longer half gives the right edge. Blurred, the gap
  // after a sharp that stands close to the next fills in, the minimum f of the walk is then the
  // sharp's own inside between its strokes, and one half's walk stops a few columns after the
  // left stroke (the key's later sharps lost, every note of their letter played natural; it
  // stopped on 8 of a mean of 12 there). Without the bar test the sign after a key of six sharps
  // (a time signature's digit on 27_200; 42_rot, 42_noise: stopped on 1 to 3 of means 7 to 9) was
  // taken for a seventh sharp. The wider range must still pass the two-stroke test (g) and the
  // shape (h). Measured played F1: blurred copy of page 35 .612 -> .931 (eleven of its twelve
  // staves read six sharps, five before); no other tuned page copy moved.
  if (std::abs(R1 - R2) >= 3 && R < std::max(R1, R2) && R > U) {
    const int top = R1 < R2 ? cy - h / 4 : cy;
    n = KsColumns(page, rl, top, rr, top + h / 4, buffer, mn, mx, mean);
    const bool bar = R - rl < n && 2 * buffer[R - rl] > mean;
    n = KsColumns(page, U, cy - m, R, cy + m, buffer, mn, mx, mean);
    if (bar && n > 0 && HasSinglePeak(buffer, n)) R = std::max(R1, R2);
  }
  // e. Size and place.
  if (R - U < m / 16 + m / 8 + m / 4 || R - U > 2 * m || (R + U) / 2 < entry.left) return 0;
  // f. No stroke through the staff beside it, beyond the sharp's own strokes (about 1.5 spacings
  // from its centre), in its columns up to m right of the left stroke: the columns the wider range
  // adds hold the left stroke of the next sharp where the sharps stand close (abcm2ps's, blurred
  // copies), which refused the key (start keys read right 723 -> 737 of 876 staves, clean and
  // degraded, none fewer on any page).
  // Not in the design: the columns start at the left stroke v, not at the halves' left edge U.
  // Blurred or at 200 dpi a close sharp's left edge walk runs back over the ink joining it to the
  // sharp before, up to that sharp's right stroke, which runs through the staff above: the key
  // stopped at one sharp (page 35's blurred bass, U 7 columns left of v). Measured played F1:
  // blurred copy of page 35 .931 -> .995, 200-dpi copy of page 47 .819 -> .908 (its tenor staves
  // read two sharps, one before, refused by this test); no other tuned page copy moved.
  const int own = std::max(m, 3 * h / 8), strokeRight = std::min(R, v + m), strokeLeft = std::max(U, v);
  if (y5 - (cy + own) >= h / 8 && KsStrokeThrough(page, strokeLeft, strokeRight, cy + own, y5, buffer)) return 0;
  if ((cy - own) - y1 >= h / 8 && KsStrokeThrough(page, strokeLeft, strokeRight, y1, cy - own, buffer)) return 0;
  // g. Two strokes, not one.
  n = KsColumns(page, U, cy - m, R, cy + m, buffer, mn, mx, mean);
  if (n <= 0 || HasSinglePeak(buffer, std::max(0, R - U - e))) return 0;
  // h. The shape.
  if (4 * (R - U) < 2 * m) return 0;
  return TestSharp(page, ShortRect{I16(U), I16(cy - m), I16(R), I16(cy + m)}, &entry, cy, (R - U) / 2, m, h, buffer);
}

int DetectFlat(const RecognitionPage& page, ShortRect& entry, int code, int16_t* buffer, const StaffRecord& staff) {
  const int u = page.unit;
  int32_t lines[6];
  KsLines(staff, (entry.left + entry.right) / 2, lines);
  const int y1 = lines[1], y5 = lines[5], h = y5 - y1;
  if (h <= 0) return 0;
  const int cy = KeyCodeRow(lines, code);
  const int left0 = std::max(0, entry.left - u), right0 = entry.right;
  if (right0 - left0 < 2) return 0;
  int mn, mx, mean;
  int n = KsColumns(page, left0, y1, right0, y5, buffer, mn, mx, mean);
  if (n <= 0) return 0;
  int limit = KsPeakLimit(buffer, n, left0, h, 0);
  if (limit < 1) limit = -1;
  // c. The stem: the first peak of the band around the centre.
  n = KsColumns(page, left0, cy - h / 4, limit > left0 ? std::min(right0, limit) : right0, cy + h / 4, buffer, mn, mx,
                mean);
  if (n <= 0 || mx == 0) return 0;
  int stem = FindFirstPeak(buffer, n, mx, h / 8);
  while (stem > 0 && buffer[stem - 1] >= mean) --stem;
  const int left = left0 + stem;
  int right = left + h / 8 + h / 2;
  if (limit > 0 && limit < right) right = limit;
  // d. The bowl.
  n = KsColumns(page, left, cy - h / 8, right, cy + h / 8, buffer, mn, mx, mean);
  if (n <= 0) return 0;
  // The contrast is judged on the exact mean, not the profile's rounded one: at 200 dpi a flat's
  // bowl lifts the mean of its h / 8 + h / 2 columns only about 1.4 pixels over the one staff line
  // of the band, and rounded down it equalled minimum + 1 (page 38's 200 dpi copy read its keys
  // of four flats as one to three). Measured: 200 dpi copies of pages 38 0.500 -> 0.553 and 53
  // 0.747 -> 0.872 played F1; no clean page or other copy moves.
  long sum = 0;
  for (int i = 0; i < n; ++i) sum += buffer[i];
  if (!(long(mn + 1) * n < sum && sum < long(mx - 1) * n)) return 0;
  const int t = (mn + 2 * mean) / 3;
  int i = h / 8;
  while (i < n && buffer[i] > t) ++i;
  if (i == h / 8 || i < h / 16 || i > 3 * h / 8) return 0;
  right = left + i;
  // e. No stroke through the staff beside its left half.
  const int half = left + std::max(1, (right - left) / 2);
  if (y5 - (cy + h / 4) >= h / 4 && KsStrokeThrough(page, left, half, cy + h / 4, y5, buffer)) return 0;
  if ((cy - h / 2) - y1 >= h / 4 && KsStrokeThrough(page, left, half, y1, cy - h / 2, buffer)) return 0;
  return TestFlat(page, ShortRect{I16(left), I16(cy - h / 4), I16(right), I16(cy + h / 4)}, &entry, cy, h, buffer);
}

int ClassifyKeyCandidate(const RecognitionPage& page, const ShortRect& r, int16_t* buffer, const StaffRecord& staff) {
  const int s = staff.spacing;
  // The tallest stroke of the candidate's columns: a sharp's or flat's reaches over 1.5 spacings.
  int tallest = 0;
  for (int x = r.left; x < r.right; ++x) {
    for (int y = r.top; y < r.bottom;) {
      int yy = y, end = 0;
      if (x < 0 || x >= page.geometry.width || y < 0 || y >= page.geometry.height) break;
      const int kind = NextColumnRun(page, yy, end, x);
      if (end <= y) break;
      if (kind == 0) tallest = std::max(tallest, std::min<int>(end, r.bottom + s) - std::max<int>(yy, r.top - s));
      y = end;
    }
  }
  if (2 * tallest < 3 * s) return 1;
  // A solid shape (a head, a filled mark): three quarters of its box black, not counting the rows
  // of staff lines, which are black across every candidate. With them counted, a sharp of thick
  // bars standing on a line filled 3/4 of its box (the first sharp of a 14 pt bass key, 250 of 330
  // pixels; without the line rows 205 of 285) and the key was refused.
  const ShortRect box = KsRect(page, r.left, r.top, r.right, r.bottom);
  const int width = box.right - box.left;
  if (width <= 0 || box.bottom <= box.top || box.bottom - box.top > kShapeProfileMax) return 1;
  int mn, mx, mean;
  RowProfile(page, box, mn, mx, mean, buffer, page.rowRuns.words);
  int32_t lines[6];
  KsLines(staff, (box.left + box.right) / 2, lines);
  long ink = 0, area = 0;
  for (int y = box.top; y < box.bottom; ++y) {
    const int v = buffer[y - box.top];
    bool line = false;
    for (int k = 1; k <= 5 && !line; ++k) line = v >= width && 4 * std::abs(y - lines[k]) <= s;
    if (line) continue;
    ink += v;
    area += width;
  }
  return area == 0 || 4 * ink >= 3 * area ? 1 : 0;
}

int SearchKeyAccidentals(const RecognitionPage& page, ShortRect* e, const uint8_t* table, int16_t* buffer,
                         const StaffRecord& staff, int barFlag) {
  if (!table) return 0;
  const int u = page.unit, limit = page.geometry.width - u;
  const int h = staff.sample(0)[5] - staff.sample(0)[1], s = (h + 2) / 4;
  const bool sharps = e[0].top == kKeyKindSharp;
  const auto detect = sharps ? DetectSharp : DetectFlat;
  // The G and F tables take no octave retry; their 7th flat also stands where engravers put it.
  const bool fixedTable = table == kKsSharps[0] || table == kKsSharps[1] || table == kKsFlats[0] || table == kKsFlats[1];
  const int seventhFlat = table == kKsFlats[0] ? kKsSeventhFlatG : table == kKsFlats[1] ? kKsSeventhFlatF : 0;
  const auto find = [&](ShortRect& entry, int i) {
    const int c = table[i];
    const ShortRect saved = entry;
    if (detect(page, entry, c, buffer, staff)) return true;
    entry = saved;
    int again = 0;
    if (!fixedTable && c <= 130) again = c + 7;
    else if (!fixedTable && c >= 134) again = c - 7;
    else if (i == 6 && seventhFlat) again = seventhFlat;
    if (!again) return false;
    if (detect(page, entry, again, buffer, staff)) return true;
    entry = saved;
    return false;
  };
  const int start = e[0].left;
  e[0].right = I16(std::min(limit, barFlag ? e[0].left + s + (h + 1) / 2 : e[0].left + h));
  if (!find(e[0], 0)) return 0;
  if (!barFlag && ClassifyKeyCandidate(page, e[0], buffer, staff)) return 0;
  e[0].left = e[0].right = I16(e[0].left - u);
  int previous = start;
  for (int i = 0; i < 7; ++i) {
    // A time signature after the last accidental ends the key.
    if (i > 0 && TimeSignatureAhead(page, e[i], buffer, staff)) return i;
    e[i].right = I16(std::min(limit, e[i].right + (h + 4) / 8 + s));
    if (!find(e[i], i)) {
      // Not in the design: a flat whose stem was lost. A blur washes out 1-pixel strokes, and the
      // thin stem of a flat goes with them; its bowl stays. When two flats stand before it, the
      // next flat of the key is found within one more flat's width and the flat's row holds a bowl
      // (a column of at least half a spacing in the band of a spacing round the row) between the
      // two, the lost flat is taken: a key's flats come in order, so the next one cannot stand
      // without it. Measured played F1: blurred copies of pages 15 .387 -> .871 and 46 .568 -> .727
      // (the keys stopped at the flat: page 15's six flats read as three), turned copy of page 15
      // .742 -> 1.000; no other page copy moved.
      if (!sharps && i >= 2 && i + 1 < 7 && table[i + 1]) {
        const ShortRect lost = e[i];
        ShortRect next = e[i];
        next.right = I16(std::min(limit, next.right + (h + 4) / 8 + s));
        int32_t lines[6];
        KsLines(staff, (lost.left + lost.right) / 2, lines);
        const int cy = KeyCodeRow(lines, table[i]);
        int mn = 0, mx = 0, mean = 0;
        if (find(next, i + 1) && next.left > lost.left + s / 2 &&
            KsColumns(page, lost.left, cy - s / 2, next.left, cy + s / 2 + 1, buffer, mn, mx, mean) > 0 &&
            2 * mx >= s && (barFlag || next.left <= previous + h / 4 || !ClassifyKeyCandidate(page, next, buffer, staff))) {
          e[i] = ShortRect{lost.left, I16(cy - h / 4), I16(next.left - 1), I16(cy + h / 4)};
          e[i + 1] = next;
          previous = next.left;
          if (i + 2 < kKeyEntries) e[i + 2].left = e[i + 2].right = next.right;
          ++i;
          continue;
        }
        e[i] = lost;
      }
      // A lone accidental with a head just right of it is the accidental of that note, not a key
      // (a rule the search adds): the wider sharp range above read the flat before a note at a
      // staff start as a key of one sharp (page 33); more accidentals are not tested, as a key's
      // sharps standing close look like a head to the measure (pages 09 and 12 read no key).
      if (!barFlag && i == 1 && KsHeadAfter(page, e[0], staff.spacing)) return 0;
      return i;
    }
    if (!barFlag && e[i].left > previous + h / 4 && ClassifyKeyCandidate(page, e[i], buffer, staff)) return 0;
    previous = e[i].left;
    if (i + 1 < kKeyEntries) e[i + 1].left = e[i + 1].right = e[i].right;
  }
  return 7;
}

int FindKeySignature(int staffStart, int clef, ShortRect* area, const StaffContext& context,
                     const TrBufTable& buffers) {
  const uint8_t* sharpTable = KeyTable(clef, false);
  const uint8_t* flatTable = KeyTable(clef, true);
  if (!sharpTable || !context.page || !context.current || context.current->samples() < 1) return 0;
  const RecognitionPage& page = *context.page;
  const int u = page.unit, x = area[0].right;
  ShortRect A[kKeyEntries] = {}, B[kKeyEntries] = {};
  A[0].Assign(x, kKeyKindSharp, x, area[0].bottom);
  B[0].Assign(x, kKeyKindFlat, x, area[0].bottom);
  if (staffStart) {
    if (clef == 1) A[0].left = A[0].right = I16(x - u);
    if (clef == 1 || clef == 4 || clef == 5 || clef == 7) B[0].left = B[0].right = I16(x + u);
  }
  int16_t* buffer = buffers.buffers[5];
  const int barFlag = staffStart ? 0 : 1;
  int a = SearchKeyAccidentals(page, A, sharpTable, buffer, *context.current, barFlag);
  int b = SearchKeyAccidentals(page, B, flatTable, buffer, *context.current, barFlag);
  if (a > 0 && b > 0) {
    if (B[0].left + u > A[0].left) b = 0;
    else a = 0;
  }
  if (a == b) return 0;
  std::copy(a > b ? A : B, (a > b ? A : B) + kKeyEntries, area);
  return a > b ? (a | kKeyResultSharps) : (b | kKeyResultFlats);
}

int StrokeRectsFromRuns(const int16_t* runs, int16_t* rects) {
  EmptyStrokeList(rects);
  for (int i = 0; i < StrokeEntries(runs); ++i) {
    const int16_t* e = StrokeEntry(runs, i);
    const int top = e[3] - e[2] / 2;
    if (!InsertRectSorted(ShortRect{e[0], I16(top), I16(e[0] + e[1]), I16(top + e[2])}, rects)) break;
  }
  return StrokeEntries(rects);
}

namespace {

// A stroke in a window's column profile from index `from`: it begins at the first value above the
// threshold and runs while values exceed it, the threshold rising to value - value / 4; false when
// none begins.
bool KsStroke(const int16_t* p, int n, int from, int& threshold, int& begin, int& end) {
  begin = from;
  while (begin < n && p[begin] <= threshold) ++begin;
  if (begin >= n) return false;
  end = begin;
  while (end < n && p[end] > threshold) {
    threshold = std::max(threshold, p[end] - p[end] / 4);
    ++end;
  }
  return true;
}

// Two strokes of a natural: first [a0, a1), second [b0, b1), and the second's threshold Z.
bool KsNaturalStrokes(const int16_t* p, int n, int h, int u, int& a0, int& a1, int& b0, int& b1, int& Z) {
  int W = h / 4;
  if (!KsStroke(p, n, 0, W, a0, a1)) return false;
  Z = std::max(h / 4, W - (W + 4) / 8);
  return KsStroke(p, n, a1 + u / 2, Z, b0, b1);
}

// The greatest column count of [from, to) over the rows [y0, y1).
int KsTallest(const RecognitionPage& page, int from, int to, int y0, int y1, int16_t* buffer) {
  int mn, mx, mean;
  return KsColumns(page, from, y0, to, y1, buffer, mn, mx, mean) > 0 ? mx : 0;
}

}  // namespace

int FindKeyCancellation(int clef, int previousKey, ShortRect& area, const StaffContext& context,
                        const TrBufTable& buffers) {
  const int entryLeft = area.left;
  const auto fail = [&]() {
    const int mid = (area.left + entryLeft) / 2;
    area.left = area.right = I16(mid);
    return 0;
  };
  if (!context.page || !context.current || context.current->samples() < 1) return fail();
  const RecognitionPage& page = *context.page;
  const StaffRecord& staff = *context.current;
  const int u = page.unit;
  int32_t lines[6];
  KsLines(staff, area.right, lines);
  const int y1 = lines[1], y2 = lines[2], y5 = lines[5], h = y5 - y1;
  if (h <= 0) return fail();
  // The strokes after the area as rectangles.
  int16_t* rects = buffers.buffers[7];
  StrokeRectsFromRuns(buffers.buffers[0], rects);
  const int count = StrokeEntries(rects);
  int first = 0;
  while (first < count && StrokeEntry(rects, first)[0] <= area.right) ++first;
  if (first + 1 >= count) return fail();
  const int16_t* p = StrokeEntry(rects, first);
  const int16_t* q = StrokeEntry(rects, first + 1);
  const int areaRight = area.right;
  area = ShortRect{p[0], p[1], p[2], p[3]};
  const auto inRange = [](int v, int a, int b) { return v >= a && v <= b; };
  const int thick = 2 * (u + (u + 1) / 2);
  if (p[0] - areaRight > 2 * (y5 - y2)) return fail();
  if (!(inRange(p[1], q[1], q[3]) || inRange(p[3], q[1], q[3]))) return fail();
  if (!(p[2] - p[0] < h / 2 && q[0] - p[2] < h / 4 && p[2] - p[0] <= thick && q[2] - q[0] <= thick)) return fail();
  const int overlap = std::abs(p[3] - q[1]);
  if (!(overlap > h / 4 && overlap < h / 2 + h / 16)) return fail();
  if (std::abs(p[1] - q[1]) < u || std::abs(p[3] - q[3]) < u) return fail();
  // The natural's position code.
  const int centre = (p[3] + q[1]) / 2;
  if (centre < y1 - (h + (h + 4) / 8)) return fail();
  int code = 0, best = INT32_MAX;
  for (int c = 138; c >= 126; --c) {
    const int d = std::abs(KeyCodeRow(lines, c) - centre);
    if (d < best) best = d, code = c;
  }
  if (best >= h / 8) return fail();
  const uint8_t* table = KeyTable(clef, !(previousKey & kKeyResultSharps));
  const int n = previousKey & 0xFF;
  int d = -1;
  for (int i = 0; table && i < n && i < 7; ++i)
    if (table[i] == code) {
      d = i;
      break;
    }
  if (d < 0) return fail();
  // The following naturals, each sought once, from the last one accepted.
  int16_t* buffer = buffers.buffers[5];
  int naturals = 1;
  ShortRect firstNatural = area, last = ShortRect{p[0], p[1], q[2], q[3]};
  area = last;
  for (int k = d + 1; k < n && k < 7; ++k) {
    const int y = KeyCodeRow(lines, table[k]);
    const int half = h / 2 - (h + 8) / 16;
    const ShortRect window = ClampedToPage(page, area.right + 1, y - half, area.right + 1 + h / 2, y + half);
    if (window.right <= window.left || window.bottom <= window.top) continue;
    int mn, mx, mean;
    const int wn = KsColumns(page, window.left, window.top, window.right, window.bottom, buffer, mn, mx, mean);
    int a0, a1, b0, b1, Z;
    if (wn <= 0 || !KsNaturalStrokes(buffer, wn, h, u, a0, a1, b0, b1, Z)) continue;
    const int mid = (window.top + window.bottom) / 2;
    const int aTop = mid - KsTallest(page, window.left + a0, window.left + a1, window.top, mid, buffer);
    const int aBottom = aTop + KsTallest(page, window.left + a0, window.left + a1, aTop, window.bottom, buffer);
    const int bBottom = mid + KsTallest(page, window.left + b0, window.left + b1, mid, window.bottom, buffer);
    const int bTop = bBottom - KsTallest(page, window.left + b0, window.left + b1, window.top, bBottom, buffer);
    const bool accepted = a1 > a0 && b1 > b0 && aBottom > aTop && bBottom > bTop && a0 < h / 2 && b0 - a1 < h / 4 &&
                          a1 - a0 < Z && b1 - b0 < Z && aBottom - bTop > h / 4 &&
                          aBottom - bTop < h / 2 + staff.barThreshold / 2 &&
                          2 * u < (bBottom + bTop - aBottom - aTop) && bTop - aTop >= u && bBottom - aBottom >= u;
    if (!accepted) continue;
    ++naturals;
    area = ShortRect{I16(window.left + a0), I16(aTop), I16(window.left + b1), I16(bBottom)};
    last = area;
  }
  // Naturals with a head just right of them are the accidentals of a chord, not a cancellation:
  // on the tuned pages (none changes key) they were read as 24 cancellations, 5 with this test
  // (single naturals, which the key-change decision refuses), and the chord lost its naturals.
  if (KsHeadAfter(page, last, staff.spacing)) return fail();
  area = ShortRect{firstNatural.left, last.top, last.right, last.bottom};
  return n - d < 2 * naturals ? n - d : 0;
}
