// The beams stacked at a stem end beyond the first one: the band finder that probes parallel
// bands along a beam's slope, and the two stack extensions (inward before the head search,
// outward once the beam list attached a beam).
#include "recognition/symbols/stem_beam_stacks.h"

#include <algorithm>
#include <cstdlib>

#include "recognition/page/recognition_page.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/beam_tracing.h"
#include "recognition/symbols/loc_stem.h"

namespace {

constexpr int kBbProbes = 20;

// Mean ink per column of the band [y, y + height) that follows the slope from xFrom to xTo.
int bbBandInk(const RecognitionPage& page, int y, int height, int xFrom, int xTo, double slope) {
  const int step = xTo >= xFrom ? 1 : -1, columns = std::abs(xTo - xFrom) + 1;
  int ink = 0;
  for (int x = xFrom;; x += step) {
    const int top = y + static_cast<int>((x - xFrom) * slope + (slope >= 0 ? 0.5 : -0.5));
    for (int r = top; r < top + height; ++r) ink += IsInk(page, x, r) ? 1 : 0;
    if (x == xTo) break;
  }
  return (ink + columns / 2) / columns;
}

// True when a staff line at column x lies within a row of the rows [top, bottom].
bool OnStaffLine(const CLocalizerBase& params, int x, int top, int bottom) {
  int32_t lines[6] = {x};
  GetStaffLinesAt(lines, params.staff);
  for (int i = 1; i < 6; ++i)
    if (lines[i] >= top - 1 && lines[i] <= bottom + 1) return true;
  return false;
}

// True when at most one of the three columns from x outward (by step) is less than half black
// over the rows [top, bottom].
bool BandMeetsStem(const RecognitionPage& page, int x, int step, int top, int bottom) {
  if (top > bottom) std::swap(top, bottom);
  const int rows = bottom - top + 1;
  int thin = 0;
  for (int c = 0; c < 3; ++c) {
    int ink = 0;
    for (int r = top; r <= bottom; ++r) ink += IsInk(page, x + c * step, r) ? 1 : 0;
    if (2 * ink < rows) ++thin;
  }
  return thin <= 1;
}

}  // namespace

int FindBeamBand(const RecognitionPage& page, int& y0, int& y1, int xFrom, int xTo, double slope) {
  if (std::abs(y1 - y0) < 4 || std::abs(xTo - xFrom) < 4) return 0;
  const int q = (y1 - y0) / 4, h = std::abs(q), sign = q > 0 ? 1 : -1;
  const int need = (12 * h + 4) / 5;  // three probes of one series together
  const int offset = std::max(1, h / 4);
  int ink[kBbProbes];
  int found = -1, last = -1;
  for (int i = 0; i < kBbProbes; ++i) {
    const int series = i & 1, k = i / 2;
    const int near = y0 + sign * (k * h + series * offset);
    const int top = sign > 0 ? near : near - h + 1;
    ink[i] = bbBandInk(page, top, h, xFrom, xTo, slope);
    if (found < 0) {
      if (k >= 2 && ink[i] + ink[i - 2] + ink[i - 4] >= need) found = last = i;
      continue;
    }
    if ((i & 1) != (found & 1)) continue;
    if (5 * ink[i] < 4 * h) break;  // the band ends at the first probe that falls below
    last = i;
  }
  if (found < 0) return 0;
  const int first = found - 4;
  const auto nearEdge = [&](int i) { return y0 + sign * ((i / 2) * h + (i & 1) * offset); };
  const int a = nearEdge(first), b = nearEdge(last) + sign * (h - 1);
  const int top = std::min(a, b), bottom = std::max(a, b);
  // The band's profile along its length must stay mostly one piece.
  const int step = xTo >= xFrom ? 1 : -1, L = std::abs(xTo - xFrom) + 1, half = (bottom - top + 2) / 2;
  int changes = 0;
  bool prev = false;
  for (int x = xFrom, n = 0;; x += step, ++n) {
    const int shift = static_cast<int>((x - xFrom) * slope + (slope >= 0 ? 0.5 : -0.5));
    int count = 0;
    for (int r = top + shift; r <= bottom + shift; ++r) count += IsInk(page, x, r) ? 1 : 0;
    const bool black = count >= half;
    if (n > 0 && black != prev) ++changes;
    prev = black;
    if (x == xTo) break;
  }
  if (changes > (L + 4) / 8) return 0;
  y0 = top;
  y1 = bottom;
  return 1;
}

int BeamRunLength(const RecognitionPage& page, int x, int y, int xTo, double slope) {
  const int step = xTo >= x ? 1 : -1;
  int length = 0;
  for (int c = x;; c += step) {
    const int r = y + static_cast<int>((c - x) * slope + (slope >= 0 ? 0.5 : -0.5));
    if (!IsInk(page, c, r)) break;
    ++length;
    if (c == xTo) break;
  }
  return length;
}

int CLocStem::ExtendBeamStack(const RecognitionPage& page, int end, const CLocalizerBase& params) {
  CBeamStack& s = beamStacks[end & 1];
  if (s.leftCount <= 0 && s.rightCount <= 0) return 0;
  // A stack of several beams is searched again from its first beam.
  if (s.leftCount > 1 || s.rightCount > 1) {
    s.leftCount = std::min(s.leftCount, 1);
    s.rightCount = std::min(s.rightCount, 1);
    s.lastLeftY = s.lastRightY = s.y0 + s.step;
  }
  const int H = params.H(), S = params.S(), W = page.geometry.width - 1, Wf = params.Wf();
  const int mid = (stem.left + stem.right) / 2;
  // The stack starts at the last white row across the stem near its end.
  const int rows = (H + 4) / 8;
  for (int r = 0; r < rows; ++r) {
    const int y = end == 0 ? stem.top + r : stem.bottom - 1 - r;
    bool white = !IsInk(page, mid, y);
    for (int x = stem.left; white && x < stem.right; ++x) white = !IsInk(page, x, y);
    if (white) s.y0 = y;
  }
  const int step = s.step;
  if (step == 0) return 0;
  const int dir = step > 0 ? 1 : -1, l = std::min(S, (H + 3) / 6);
  const int limits[2] = {std::max(0, stem.left - l - 2), std::min(W, stem.right + l + 2)};
  const int otherEnd = end == 0 ? stem.bottom : stem.top;
  bool active[2] = {s.leftCount > 0, s.rightCount > 0};
  int32_t* counts[2] = {&s.leftCount, &s.rightCount};
  int32_t* lasts[2] = {&s.lastLeftY, &s.lastRightY};
  int added = 0;
  int e = s.y0 + step;
  for (int guard = 0; guard < 8 && (active[0] || active[1]); ++guard) {
    if (std::abs(otherEnd - e) <= S) break;
    for (int side = 0; side < 2; ++side) {
      if (!active[side]) continue;
      int y0 = e, y1 = e + step;
      const int from = side == 0 ? stem.left : stem.right - 1;
      if (!FindBeamBand(page, y0, y1, from, limits[side], s.slope)) {
        active[side] = false;
        continue;
      }
      // A band that is no beam of its own is passed over once, and the search probes beyond it.
      // Not in the design's stack search. Two kinds: a band thinner than half the stave's beams (a
      // staff line the beam runs along: a small engraving sets a down stem's beam just below the
      // bottom line, and the line read as a second beam made eighths sixteenths; or the edge of a
      // beam that a staff line thickens), and a band no thicker than a staff line (plus a row the
      // slope adds) lying on one of the lines (at 200 dpi page 38's down beams whose ends lie on
      // the bottom line read the line as a second beam, 3 rows on a 6-row beam, and their
      // triplets played as sixteenths; a line lying on a first beam hid the second beam beyond it
      // on page 30). Measured on the tuned set, played F1: the thin-band rule alone page_33 0.857
      // -> 0.975, page_30 0.944 -> 1.000; the line rule alone 38_200 .620 -> .716, 30_rot .889 ->
      // .963, 03_200 .824 -> .899, 08_200 .864 -> .900, 45_200 .826 -> .834; none lower.
      const auto notABeam = [&](int a, int b) {
        const int h = b - a + 1;
        return 2 * h < params.T() || (h <= params.K() / 5 + 1 && OnStaffLine(params, from, a, b));
      };
      if (notABeam(y0, y1)) {
        y0 = dir > 0 ? y1 + 1 : y0 - 1;
        y1 = y0 + step;
        if (!FindBeamBand(page, y0, y1, from, limits[side], s.slope) || notABeam(y0, y1)) {
          active[side] = false;
          continue;
        }
      }
      // A beam of this stem meets it: the band is black in the columns just beyond the stem. The
      // probes start on the stem's own column, so a neighbour's partial beam that stops a few
      // columns short of the stem still fills the band (the eighth between two sixteenths of a
      // 16-8-16 group read both hooks as its second beam). Of the three columns beyond the stem,
      // at most one may be less than half black (a speckle or a blurred edge). Measured, played F1:
      // fresh pages 124_200 .921 -> .994, 127_200 .821 -> .889, 103_blur .926 -> .968, tuned
      // 43_200 .875 -> .917; degraded sets .948 -> .949 and .943 -> .945, clean unchanged; lower
      // only 229_blur .105 -> .097 (an already broken blurred page: one stem lost its second beam).
      if (!BandMeetsStem(page, from + (side == 0 ? -1 : 1), side == 0 ? -1 : 1, y0, y1)) {
        active[side] = false;
        continue;
      }
      const int nearY = dir > 0 ? y0 : y1, farY = dir > 0 ? y1 : y0;
      if (std::abs(otherEnd - nearY) <= S) {
        active[side] = false;
        continue;
      }
      const int count = *counts[side], last = *lasts[side];
      const int pitch = count >= 2 ? (last - s.y0 - step) / (count - 1) : 0;
      const int expected = count < 2 ? last + step / 2 : last + pitch - step;
      const bool off = std::abs(nearY - expected) > (3 * std::abs(step) + 3) / 5 ||
                       5 * std::abs(farY - (expected + step)) >= 4 * std::abs(step) + 3;
      if (off && BeamRunLength(page, from, (y0 + y1) / 2, limits[side], s.slope) < (3 * Wf + 1) / 2) {
        active[side] = false;
        continue;
      }
      ++*counts[side];
      *lasts[side] = farY;
      ++added;
    }
    const int last = active[0] && active[1] ? (s.lastLeftY + s.lastRightY) / 2 : active[0] ? s.lastLeftY : s.lastRightY;
    e = last + 2 * dir;
  }
  return added;
}

int CLocStem::ExtendBeamStackForBeam(const RecognitionPage& page, int end, const CLocalizerBase& params) {
  CBeamStack& s = beamStacks[end & 1];
  if ((s.leftCount <= 0 && s.rightCount <= 0) || s.step == 0) return 0;
  const int H = params.H(), S = params.S(), W = page.geometry.width - 1;
  const int f = std::min(S, (H + 5) / 6), start = (stem.left + stem.right) / 2;
  const int limits[2] = {std::max(0, stem.left - f - 2), std::min(W, stem.right + f + 2)};
  bool any = false;
  for (int guard = 0; guard < 4; ++guard) {
    if (s.leftCount > 3 || s.rightCount > 3) break;
    int band[2][2], found[2];
    for (int side = 0; side < 2; ++side) {
      band[side][0] = s.y0 - s.step;
      band[side][1] = s.y0 - 2 * s.step;
      found[side] = FindBeamBand(page, band[side][0], band[side][1], start, limits[side], s.slope);
    }
    if (!found[0] && !found[1]) break;
    const int* b = found[0] ? band[0] : band[1];
    const int first = s.step > 0 ? b[0] : b[1];  // the outer edge of the new beam
    if (s.leftCount >= 2) {
      const int spacing = (s.lastLeftY - s.step - s.y0) / (s.leftCount - 1);
      if (std::abs(first - (s.y0 - spacing)) >= (3 * std::abs(s.step) + 2) / 4) break;
    }
    s.y0 = first;
    if (s.leftCount > 0) ++s.leftCount;
    if (s.rightCount > 0) ++s.rightCount;
    any = true;
  }
  return any ? start : 0;
}
