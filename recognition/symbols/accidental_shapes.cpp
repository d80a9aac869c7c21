#include "recognition/symbols/accidental_shapes.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/accidentals.h"
#include "recognition/symbols/solid_blob.h"

int CountEmptyRows(const ShortRect& r, const int16_t* profile) {
  int n = 0;
  for (int i = 0; i < r.bottom - r.top; ++i) n += profile[i] == 0;
  return n;
}

int FindFirstPeak(const int16_t* values, int count, int target, int tolerance) {
  int best = -1, at = 0;
  for (int i = 0; i < count; ++i) {
    const int v = values[i];
    if (v == target) return i;
    if (v > target - tolerance && v > best) best = v, at = i;
    if (best >= 0 && v < best && v < target - tolerance) return at;
  }
  return at;
}

int FindLastPeak(const int16_t* values, int count, int target, int tolerance) {
  int best = -1, at = count - 1;
  for (int i = count - 1; i >= 0; --i) {
    const int v = values[i];
    if (v == target) return i;
    if (v > target - tolerance && v > best) best = v, at = i;
    if (best >= 0 && v < best && v < target - tolerance) return at;
  }
  return std::max(at, 0);
}

int MinInRange(const int16_t* values, int from, int to) {
  if (from >= to) return values[from];
  return *std::min_element(values + from, values + to);
}

int HasSinglePeak(const int16_t* values, int n) {
  if (n <= 1) return 1;
  int falls = 0;
  bool falling = false;
  for (int i = 1; i < n; ++i) {
    if (!falling && values[i] < values[i - 1]) {
      ++falls;
      falling = true;
    } else if (falling && values[i] > values[i - 1]) {
      falling = false;
    }
  }
  return falls < 2 ? 1 : 0;
}

int ShapeConfidence(int score, int threshold, int span) { return score > threshold ? (score - threshold) * 1000 / span : 0; }

namespace {

// A profile of a rectangle in one segment of the caller's buffer.
struct AsProfile {
  const int16_t* v = nullptr;
  int n = 0, mn = 0, mx = 0, mean = 0;
  int At(int i) const { return i >= 0 && i < n ? v[i] : 0; }
};

AsProfile AsMake(const RecognitionPage& page, int x0, int y0, int x1, int y1, int16_t* segment, bool columns) {
  AsProfile p;
  const ShortRect r = ClampedToPage(page, x0, y0, x1, y1);
  const int n = columns ? r.right - r.left : r.bottom - r.top;
  if (r.right <= r.left || r.bottom <= r.top || n > kShapeProfileMax) return p;
  if (columns) ColumnProfile(page, r, p.mn, p.mx, p.mean, segment, page.columnRuns.words);
  else RowProfile(page, r, p.mn, p.mx, p.mean, segment, page.rowRuns.words);
  p.v = segment;
  p.n = n;
  return p;
}

AsProfile AsColumns(const RecognitionPage& page, int x0, int y0, int x1, int y1, int16_t* segment) {
  return AsMake(page, x0, y0, x1, y1, segment, true);
}
AsProfile AsRows(const RecognitionPage& page, int x0, int y0, int x1, int y1, int16_t* segment) {
  return AsMake(page, x0, y0, x1, y1, segment, false);
}

bool AsContrasted(const AsProfile& p, int k) { return p.n > 0 && p.mn < p.mean - k && p.mean + k < p.mx; }

// The same judged on the exact mean, not the profile's rounded one (sum over n columns).
bool AsContrastedExact(const AsProfile& p, int k) {
  if (p.n <= 0) return false;
  long sum = 0;
  for (int i = 0; i < p.n; ++i) sum += p.v[i];
  return long(p.mn + k) * p.n < sum && sum < long(p.mx - k) * p.n;
}

// The run of values at least `level` around index i, within [lo, hi): first and last index.
void AsRunAround(const AsProfile& p, int i, int lo, int hi, int level, int& first, int& last) {
  first = last = i;
  while (first - 1 >= lo && p.At(first - 1) >= level) --first;
  while (last + 1 < hi && p.At(last + 1) >= level) ++last;
}

// The two strokes of a sharp or natural in a part's column profile: the left half's first maximum
// B and the right half's R (scanned from the right end, column w kept unless a value beats it).
struct AsPeaks {
  int B = 0, R = 0, left = 0, right = 0;
  int leftFirst = 0, leftLast = 0, rightFirst = 0, rightLast = 0;
};

AsPeaks AsFindPeaks(const AsProfile& p, int w, int level) {
  AsPeaks k;
  const int end = std::min(2 * w, p.n);
  for (int i = 0; i < std::min(w, p.n); ++i)
    if (p.At(i) > p.At(k.B)) k.B = i;
  k.R = w;
  for (int i = end - 1; i >= w; --i)
    if (p.At(i) > p.At(k.R)) k.R = i;
  k.left = p.At(k.B);
  k.right = p.At(k.R);
  AsRunAround(p, k.B, 0, w, level, k.leftFirst, k.leftLast);
  AsRunAround(p, k.R, w, end, level, k.rightFirst, k.rightLast);
  return k;
}

// The points a sharp's part earns besides its balance rule.
int AsSharpPart(const AsPeaks& k, int w) {
  int s = 0;
  if (k.B >= w / 4 && k.B <= w - w / 4 + 1) s += 2;
  if (k.R >= w + w / 4 && k.R <= 2 * w - w / 4) s += 2;
  const int lw = k.leftLast - k.leftFirst + 1, rw = k.rightLast - k.rightFirst + 1;
  if (lw <= w / 4 + 4) s += 1;
  if (lw <= w / 8 + 4) s += 1;
  if (k.leftFirst >= w / 8) s += 2;
  if (rw <= w / 4 + 4) s += 1;
  if (rw <= w / 8 + 4) s += 1;
  if (k.rightLast <= 2 * w - w / 8) s += 2;
  return s;
}

// 2 points for each of indices m - h / 8 and m + h / 8 with a value above the mean among the
// three around it.
int AsBars(const AsProfile& p, int m, int h) {
  int s = 0;
  for (int centre : {m - h / 8, m + h / 8}) {
    bool over = false;
    for (int i = centre - 1; i <= centre + 1; ++i) over = over || (i >= 0 && i < p.n && p.v[i] > p.mean);
    if (over) s += 2;
  }
  return s;
}

// The middle band between the strokes: contrast and the dips at m -/+ h / 8 of its column profile.
int AsMiddleBand(const AsProfile& band, bool dips, int m, int h) {
  if (band.n <= 0) return 0;
  int s = 0;
  if (band.mn + band.mx / 8 < band.mx) s += 2;
  int below = 0;
  for (int i = 0; i < band.n; ++i) below += band.v[i] < band.mean;
  if (2 * below >= band.n) s += 2;
  return dips ? s + AsBars(band, m, h) : s;
}

// The gates shared by the sharp and the natural; false when one fails. The strokes are sought in
// the top and bottom thirds of the rectangle, or else in a third's height just beyond it: the
// bars of a sharp engraved with thick slanted bars (LilyPond's) fill the outer thirds of the
// band, so that with a staff line across them the strokes no longer stand out (top third of the
// second sharp of an A major key at staff height 66: minimum 4, mean 7, maximum 8), while the
// strokes above and below the bars do. The tuned pages' start keys read right went from 177 to
// 192 of 226 clean staves (pages 09 and 30 whole) with this and the solid-shape measure of the
// key search.
bool AsTwoStrokeGates(const RecognitionPage& page, const ShortRect& r, int cy, bool middleInk, int16_t* buffer) {
  const int H = r.bottom - r.top;
  // A third under 7 rows (a staff under 55 pixels high: 200-dpi copies) asks for contrast alone,
  // not a pixel of it on each side of the mean: in a third of 4 to 6 rows a sharp's stroke counts
  // at most 4 to 6 against a mean of 3 to 5 (LilyPond's bass keys of page 30 and abcm2ps's bass
  // and tenor keys of page 47 at 200 dpi read no key). A departure from the design, which asks for the pixel at every size. Measured with the
  // key search's peak tolerance (key_signatures.cpp): 200-dpi copies 09 0.661 -> 0.678, 30 0.788 ->
  // 0.962, 47 0.774 -> 0.790 played F1; no other page copy moves.
  const int k = H / 3 >= 7 ? 1 : 0;
  if (!AsContrasted(AsColumns(page, r.left, r.top, r.right, r.top + H / 3, buffer), k) &&
      !AsContrasted(AsColumns(page, r.left, r.top - H / 3, r.right, r.top, buffer), k))
    return false;
  if (!AsContrasted(AsColumns(page, r.left, r.bottom - H / 3, r.right, r.bottom, buffer), k) &&
      !AsContrasted(AsColumns(page, r.left, r.bottom, r.right, r.bottom + H / 3, buffer), k))
    return false;
  if (middleInk) {
    const AsProfile rows = AsRows(page, r.left, r.top + H / 4, r.right, r.bottom - H / 4, buffer);
    if (rows.n <= 0 || rows.mn == 0) return false;
  }
  // The halves' contrast is judged on the exact mean. At 200 dpi a sharp packed against its
  // neighbours (abcm2ps's) has its bar and a staff line in every column of its upper half, so
  // the minimum is 5 of a mean of 6.3 over 9 rows; the rounded mean 6 refused the key's second
  // sharp and the key stopped at one (bass staves of a 4-sharp key). Measured played F1, 200-dpi
  // copies: fresh pages 104 0.840 -> 0.899 and 209 0.571 -> 0.777; no other tuned or fresh page
  // copy moved.
  return AsContrastedExact(AsColumns(page, r.left, r.top, r.right, cy, buffer), 1) &&
         AsContrastedExact(AsColumns(page, r.left, cy, r.right, r.bottom, buffer), 1);
}

// The run through row y of columns x and x + 1 taken together (a row is black when either
// column is): a one-pixel stroke that steps a column sideways, as a page turned back by shears
// leaves a flat's stem, keeps its length.
bool PairedColumnRunAt(const RecognitionPage& page, int x, int y, int& top, int& bottom) {
  top = bottom = y;
  int s = 0, e = 0;
  for (int c = x; c <= x + 1; ++c)
    if (ColumnRunAt(page, c, y, s, e)) top = std::min(top, s), bottom = std::max(bottom, e);
  if (bottom == y) return false;
  for (bool grown = true; grown;) {
    grown = false;
    for (int c = x; c <= x + 1; ++c) {
      if (ColumnRunAt(page, c, top - 1, s, e)) top = s, grown = true;
      if (ColumnRunAt(page, c, bottom, s, e)) bottom = e, grown = true;
    }
  }
  return true;
}

}  // namespace

int ScoreSharp(const RecognitionPage& page, const ShortRect& r, int cy, int w, int m, int h, int16_t* buffer) {
  if (w <= 0 || h <= 0 || r.right - r.left > kShapeProfileMax || r.bottom - r.top > kShapeProfileMax) return 0;
  if (!AsTwoStrokeGates(page, r, cy, true, buffer)) return 0;
  int16_t* segA = buffer;
  int16_t* segB = buffer + kShapeProfileMax;
  const AsProfile up = AsColumns(page, r.left, r.top, r.right, cy, segA);
  const AsProfile low = AsColumns(page, r.left, cy, r.right, r.bottom, segB);
  const AsPeaks u = AsFindPeaks(up, w, (up.mean + up.mx) / 2), l = AsFindPeaks(low, w, low.mean);
  int score = 0;
  if (u.right >= u.left - 2 && u.left * 2 >= u.right) score += 5;
  score += AsSharpPart(u, w);
  if (l.left >= l.right && l.right * 2 >= l.left) score += 5;
  score += AsSharpPart(l, w);
  const int from = std::max(u.B, l.B), to = std::min(u.R, l.R);
  if (to > from) score += AsMiddleBand(AsColumns(page, r.left + from, cy - m / 4, r.left + to, cy + m / 4, buffer + 2 * kShapeProfileMax), true, m, h);
  // The vertical strokes through the centre row.
  int16_t* lengths = buffer + 3 * kShapeProfileMax;
  int L = 0, shortest = 0;
  const int n = ColumnRunsBridged(page, r.left, r.right - 1, cy, std::span<int16_t>(lengths, size_t(kShapeProfileMax)), L,
                                  shortest, h / 8, h / 8);
  if (n > 0 && L >= h / 4) {
    ++score;
    if (L <= h / 8 + h / 4 + h / 2) {
      ++score;
      const int first = FindFirstPeak(lengths, n, L, L / 4), last = FindLastPeak(lengths, n, L, L / 4);
      if (first != last) {
        ++score;
        if (first < w) {
          ++score;
          if (last >= w) {
            ++score;
            bool dip = false;
            for (int i = first; i < last && !dip; ++i) dip = 4 * lengths[i] < 3 * L;
            if (first < last && dip) score += 3;
          }
        }
      }
    }
  }
  return score;
}

int ScoreNatural(const RecognitionPage& page, const ShortRect& r, int cy, int w, int m, int h, int16_t* buffer) {
  if (w <= 0 || h <= 0 || r.right - r.left > kShapeProfileMax || r.bottom - r.top > kShapeProfileMax) return 0;
  if (!AsTwoStrokeGates(page, r, cy, false, buffer)) return 0;
  const AsProfile up = AsColumns(page, r.left, r.top, r.right, cy, buffer);
  const AsProfile low = AsColumns(page, r.left, cy, r.right, r.bottom, buffer + kShapeProfileMax);
  const AsPeaks u = AsFindPeaks(up, w, (up.mean + up.mx) / 2), l = AsFindPeaks(low, w, low.mean);
  int score = 0;
  if (u.right < u.left) score += 5;
  if (l.left < l.right) score += 5;
  for (const AsPeaks* k : {&u, &l}) {
    if (k->B <= w - w / 4) score += 2;
    if (k->R >= w + w / 4) score += 2;
    for (int width : {k->leftLast - k->leftFirst + 1, k->rightLast - k->rightFirst + 1}) {
      if (width <= w / 4 + 4) score += 1;
      if (width <= w / 8 + 4) score += 1;
    }
    if (k->leftFirst == 0) score += 2;
    if (k->rightLast == 2 * w - 1) score += 2;
  }
  const int from = std::max(u.B, l.B), to = std::min(u.R, l.R);
  if (to > from)
    score += AsMiddleBand(AsColumns(page, r.left + from, cy - m / 4, r.left + to, cy + m / 4, buffer + 2 * kShapeProfileMax),
                          false, m, h);
  return score + AsBars(AsRows(page, r.left, r.top, r.right, r.bottom, buffer + 3 * kShapeProfileMax), m, h);
}

int ScoreFlat(const RecognitionPage& page, const ShortRect& r, int cy, int h, int16_t* buffer) {
  const int width = r.right - r.left, height = r.bottom - r.top;
  if (h <= 0 || width <= 0 || height <= 0 || width > kShapeProfileMax || height > kShapeProfileMax) return 0;
  const auto gate = [](const AsProfile& p) { return p.n > 0 && p.mean != p.mn && p.mean != p.mx; };
  if (!gate(AsColumns(page, r.left, r.top, r.right, cy, buffer)) || !gate(AsColumns(page, r.left, cy, r.right, r.bottom, buffer)))
    return 0;
  int score = 0;
  // The stem above the bowl, in the left three quarters of a band around the candidate's top.
  const AsProfile band = AsColumns(page, r.left, r.top - h / 4, r.left + 3 * width / 4, r.top + h / 8, buffer);
  const int W = band.n, bandHeight = h / 4 + h / 8;
  int bandStem = 0;
  bool bandPeak = false;
  if (W > 0) {
    const int peak = FindFirstPeak(band.v, W, band.mx, 3);
    int bound = W - h / 16 - h / 8;
    if (bound <= 4) bound = 5;
    if (peak < bound || peak < W / 4) {
      score += 2;
      const int v = band.At(peak);
      if (v > band.mean + 1 && 3 * v > bandHeight) {
        bandPeak = true;
        if (v >= h / 16) score += 2;
        int a, b;
        AsRunAround(band, peak, 0, W, (band.mean + band.mx) / 2, a, b);
        if (b - a + 1 >= W / 8 && b - a + 1 <= W / 2) score += 2;
      }
      int a, b;
      AsRunAround(band, peak, 0, W, band.mean, a, b);
      bandStem = b - a + 1;
    }
  }
  // The whole rectangle: the stem at the left, the bowl falling off to the right.
  int16_t* seg = buffer + kShapeProfileMax;
  const AsProfile all = AsColumns(page, r.left, r.top, r.right, r.bottom, seg);
  int stem = 0;
  while (stem < all.n && all.v[stem] < all.mx - 1) ++stem;
  if (4 * stem < width) score += 3;
  int a, b;
  AsRunAround(all, stem, 0, all.n, all.mean, a, b);
  const int stemWidth = b - a + 1;
  if (stemWidth >= width / 8 && stemWidth <= width / 4 + width / 8) score += 2;
  if (bandPeak && 2 * bandStem >= stemWidth && bandStem < 2 * stemWidth) score += 2;
  bool rises = false;
  for (int i = width / 2 + width / 8 + 1; i < all.n; ++i) rises = rises || all.v[i] > all.v[i - 1];
  if (!rises) score += 2;
  const AsProfile rightHalf = AsColumns(page, r.left + width / 2, r.top, r.right, r.bottom, buffer + 2 * kShapeProfileMax);
  if (rightHalf.n > 0 && (((rightHalf.mean + rightHalf.mx) / 2) & ~1) >= (height & ~1)) score += 1;
  // Rows of the bowl (right of the stem) above and below the centre.
  const int bowlLeft = std::min(r.left + b + 1, int(r.right) - 1);
  for (const auto& [y0, y1] : {std::pair<int, int>{r.top, cy}, std::pair<int, int>{cy, r.bottom}}) {
    const AsProfile rows = AsRows(page, bowlLeft, y0, r.right, y1, buffer + 2 * kShapeProfileMax);
    int ink = 0;
    for (int i = 0; i < rows.n; ++i) ink += rows.v[i] > 0;
    if (rows.n > 0 && 4 * ink >= rows.n && 4 * ink <= 3 * rows.n) score += 1;
  }
  const AsProfile above = AsRows(page, r.left, r.top - h / 4, r.right, r.top, buffer + 2 * kShapeProfileMax);
  if (above.n > 0) {
    int ink = 0;
    for (int i = 0; i < above.n; ++i) ink += above.v[i] > 0;
    if (2 * ink >= above.n) score += 1;
    const int aboveMean = above.mean;
    const AsProfile upper = AsRows(page, r.left, r.top, r.right, cy, buffer + 2 * kShapeProfileMax);
    const int upperMean = upper.mean;
    const AsProfile lower = AsRows(page, r.left, cy, r.right, r.bottom, buffer + 2 * kShapeProfileMax);
    if (aboveMean < (upperMean + lower.mean) / 2) score += 2;
  }
  // The longest column run through the centre row (the stem and bowl), within cy - h / 2 .. cy + h / 4.
  // Departs from the design's single column: the run is taken over two neighbouring columns, as
  // the stem of a flat one pixel wide steps a column sideways every dozen rows on a page turned
  // back by shears and its single columns fell under h / 4 (page 15's turned copy read a key of
  // six flats as three). Measured played F1 on the tuned pages: 15_rot 0.742 -> 1.000, no other
  // page copy moved (tune degraded 0.821 either way to three places, verovio 0.791 -> 0.794).
  int L = 0;
  for (int x = r.left; x < r.right; ++x) {
    int top = 0, bottom = 0;
    if (PairedColumnRunAt(page, x, cy, top, bottom))
      L = std::max(L, std::min(bottom, cy + h / 4) - std::max(top, cy - h / 2));
  }
  if (L >= h / 4) {
    score += 1;
    if (L <= 3 * h / 4) score += 1;
    bool tall = false;
    for (int i = width / 2; i < all.n; ++i) tall = tall || 4 * all.v[i] >= 3 * all.mx;
    if (!tall) {
      score += 1;
      bool bowl = false;
      for (int i = width - width / 4; i < all.n; ++i) bowl = bowl || all.v[i] > 2 * all.mn + 1;
      if (bowl) score += 3;
    }
  }
  return score;
}

namespace {

// The confidence of a score; a passing candidate goes to `out`.
int AsAccept(int score, int threshold, int span, const ShortRect& r, ShortRect* out) {
  const int c = ShapeConfidence(score, threshold, span);
  if (c > 0 && out) out->Assign(r.left, r.top, r.right, r.bottom);
  return c;
}

}  // namespace

int TestSharp(const RecognitionPage& page, const ShortRect& r, ShortRect* out, int cy, int w, int m, int h,
              int16_t* buffer) {
  return AsAccept(ScoreSharp(page, r, cy, w, m, h, buffer), 33, 27, r, out);
}

int TestFlat(const RecognitionPage& page, const ShortRect& r, ShortRect* out, int cy, int h, int16_t* buffer) {
  return AsAccept(ScoreFlat(page, r, cy, h, buffer), 18, 9, r, out);
}

int TestNatural(const RecognitionPage& page, const ShortRect& r, ShortRect* out, int cy, int w, int m, int h,
                int16_t* buffer) {
  return AsAccept(ScoreNatural(page, r, cy, w, m, h, buffer), 28, 24, r, out);
}
