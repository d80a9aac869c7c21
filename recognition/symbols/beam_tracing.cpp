#include "recognition/symbols/beam_tracing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "recognition/page/run_length_page.h"
#include "recognition/symbols/loc_exc.h"

namespace {

// Walks the beam edge from the start column; the y of every accepted column goes to `ys`.
int TraceBeamEdge(const RecognitionPage& page, const CLocalizerBase& params, int x0, int y0, int dx, bool down,
                  std::span<int16_t> ys) {
  const int width = page.geometry.width, height = page.geometry.height;
  if (ys.empty() || x0 < 0 || x0 >= width || y0 < 0 || y0 >= height) return 0;
  const int H = params.H(), K = params.K(), T = params.T();
  const int J = (H + 4) / 8;
  const int M = std::max({(3 * K + 5) / 10, (H + 8) / 16, (T + 1) / 2});
  // Snap the start to the nearer ink of its column.
  int y = y0, end = 0;
  if (NextColumnRun(page, y, end, x0) != 0) {
    const int above = y - 1, below = end;  // y: end of the ink above (0 when none), end: next ink
    const bool hasAbove = y > 0, hasBelow = below < height;
    if (!hasAbove && !hasBelow) return 0;
    if (hasAbove && (!hasBelow || y0 - above <= below - y0)) y = above;
    else y = below;
  } else {
    y = y0;
  }
  int n = 0;
  ys[n++] = static_cast<int16_t>(y);
  int prevStep = 0;
  for (int x = x0 + dx; x >= 0 && x < width && n < static_cast<int>(ys.size()); x += dx) {
    const int prev = ys[n - 1];
    int ny = prev, e = 0;
    int skips = 0;
    bool found = false;
    while (true) {
      int s = ny;
      if (NextColumnRun(page, s, e, x) != 0) {
        // Background: on to the nearest ink in the trace direction.
        ny = down ? e : s - 1;
        if (ny < 0 || ny >= height) break;
        continue;
      }
      // Ink: the edge that faces the stem end; a thin run (a staff line) is stepped over.
      if (e - s < M && skips < 2) {
        ++skips;
        ny = down ? e : s - 1;
        if (ny < 0 || ny >= height) break;
        continue;
      }
      ny = down ? s : e - 1;
      found = true;
      break;
    }
    if (!found || ny < 0 || ny >= height) break;
    if (std::abs(ny - prev) > J) break;
    if (n >= 2 && std::abs(prev + prevStep - ny) > J) break;
    prevStep = ny - prev;
    ys[n++] = static_cast<int16_t>(ny);
  }
  return n;
}

// Stacked beams: a white gap up to this between two beam-thick runs belongs to the stack.
// Engraved beams stand about a quarter space apart, stacks of four wider (about 0.4 space, near a
// beam's thickness); the length from the edge alone would stop at the first of them (named
// decision, see the stack tests and stem_rates.txt).
int StackGap(int T) { return T; }

// Black length from the edge at sample y of column x, through the stack below (or above) it; -1
// when the edge is not ink.
int EdgeDepth(const RecognitionPage& page, int x, int y, bool down, int d, int T) {
  int s = y, e = 0;
  if (NextColumnRun(page, s, e, x) != 0) return -1;
  int D = down ? e - y : y - s + 1;
  // The next run beyond the current end: its far end and the gap before it, or false.
  auto next = [&](int& far, int& gap) {
    int a = 0, b = 0;
    if (down) {
      a = e;
      if (NextColumnRun(page, a, b, x) == 0 || b >= page.geometry.height) return false;
      gap = b - e;
      int s3 = b, e3 = 0;
      if (NextColumnRun(page, s3, e3, x) != 0) return false;
      far = e3;
      return true;
    }
    if (s < 1) return false;
    a = s - 1;
    if (NextColumnRun(page, a, b, x) == 0 || a < 1) return false;  // a: end of the ink above
    gap = s - a;
    int s3 = a - 1, e3 = 0;
    if (NextColumnRun(page, s3, e3, x) != 0) return false;
    far = s3;
    return true;
  };
  int far = 0, gap = 0;
  if (D < (3 * d + 1) / 2 && next(far, gap) && gap <= 2) {
    D = down ? far - y : y - far + 1;
    if (down) e = far;
    else s = far;
  }
  for (int beams = 1; beams < 4 && D >= (T + 1) / 2; ++beams) {
    if (!next(far, gap) || gap > StackGap(T)) break;
    const int run = down ? far - (e + gap) : (s - gap) - far;
    if (run < (T + 1) / 2) break;  // a staff line, not a beam
    D = down ? far - y : y - far + 1;
    if (down) e = far;
    else s = far;
  }
  return D;
}

struct BeamMeasure {
  int count = 0;
  int thickness = 0;
};

// Count and thickness of the stacked beams; false when the trace fails. May shorten `n`.
bool MeasureBeams(const RecognitionPage& page, const CLocalizerBase& params, int x0, int dx, bool down,
                  const int16_t* ys, int& n, BeamMeasure& out) {
  const int K = params.K(), S = params.S(), T = params.T();
  if (T <= 0) return false;
  const int d = std::min(4, (K + 3) / 5);
  const int V = std::max((9 * d + 3) / 5, (2 * S + 3) / 5);
  int sum[5] = {}, hits[5] = {};
  int misses = 0, run = 0;
  int kept = n;
  for (int i = 1; i < n; ++i) {
    const int D = EdgeDepth(page, x0 + i * dx, ys[i], down, d, T);
    if (D < 0) return false;
    int c = (D + (D < T ? T / 3 + 1 : T / 2)) / T;
    if (c > 2) c = (3 * T + 4 * D) / (5 * T);
    if (D >= V && c >= 1 && c <= 4) {
      sum[c] += D;
      ++hits[c];
      run = 0;
    } else if (D < V || c == 0) {
      ++misses;
      if (++run == 3) {
        kept = i - 2;  // cut at the first of the three misses
        misses -= 3;
        break;
      }
    }
  }
  n = kept;
  if (misses > n / 16) return false;
  for (int c = 1; c <= 4; ++c) {
    if (hits[c] > 4) {
      out.count = c;
      out.thickness = (sum[c] + hits[c] / 2) / hits[c];
      if (c > 1) out.thickness /= c;
      return true;
    }
  }
  return false;
}

void FitWindow(int x0, int dx, const int16_t* ys, int from, int count, double& slope, double& offset) {
  int xs[16], vs[16];
  count = std::min(count, 16);
  for (int k = 0; k < count; ++k) {
    xs[k] = x0 + (from + k) * dx;
    vs[k] = ys[from + k];
  }
  FitLine(xs, vs, count, slope, offset);
}

// Slope and offset of the beam from windows of five samples; may shorten `n`.
void FitBeamLine(const CLocalizerBase& params, int x0, int dx, const int16_t* ys, int& n, double& slope,
                 double& offset) {
  slope = offset = 0.0;
  if (n <= 16) return;
  double first = 0.0, prev = 0.0, lo = 0.0, hi = 0.0, sumSlope = 0.0, sumOffset = 0.0;
  int accepted = 0, missRun = 0, end = n;
  for (int from = 0; from < n;) {
    const int left = n - from;
    const int count = left < 7 ? left : 5;
    if (count < 2) break;
    double s = 0.0, o = 0.0;
    FitWindow(x0, dx, ys, from, count, s, o);
    bool miss = false;
    if (accepted > 0)
      miss = std::fabs(s - prev) > 1.0 || std::fabs(s - first) > 1.0 || std::fabs(s - lo) > 1.0 ||
             std::fabs(s - hi) > 1.0;
    if (miss) {
      if (++missRun == 3) {
        end = from - 4;  // the beam ends where the misses began
        break;
      }
    } else {
      missRun = 0;
      if (accepted == 0) first = lo = hi = s;
      lo = std::min(lo, s);
      hi = std::max(hi, s);
      prev = s;
      sumSlope += s;
      sumOffset += o;
      ++accepted;
    }
    if (count != 5) break;
    from += 2;
  }
  if (accepted > 0) {
    slope = sumSlope / accepted;
    offset = sumOffset / accepted;
  }
  n = std::max(1, std::min(n, end));
  // Trim the tail to the last sample near the line.
  const int tol = (params.T() + 1) / 2;
  for (int i = n - 1; i >= std::max(0, n - 5); --i) {
    const double fitted = slope * (x0 + i * dx) + offset;
    if (std::fabs(ys[i] - fitted) <= tol) {
      n = i + 1;
      break;
    }
  }
}


}  // namespace

void AverageSlopes(CBeamLink& a, const CBeamLink& b) {
  const int la = std::abs(a.x1 - a.x0), lb = std::abs(b.x1 - b.x0);
  if (la + lb == 0) return;
  a.slope = (a.slope * la + b.slope * lb) / (la + lb);
  a.offset = (a.offset * la + b.offset * lb) / (la + lb);
}

bool IsInk(const RecognitionPage& page, int x, int y) {
  if (x < 0 || x >= page.geometry.width || y < 0 || y >= page.geometry.height) return false;
  // The pair found last in each column is the first guess: the head and beam scans look at
  // neighbouring rows of the same columns. It only saves the search.
  thread_local std::vector<int> pairs;
  if (pairs.size() < static_cast<size_t>(page.geometry.width)) pairs.resize(static_cast<size_t>(page.geometry.width), 0);
  int s = y, e = 0;
  return NextColumnRunNear(page, s, e, x, pairs[static_cast<size_t>(x)]) == 0;
}

void FitLine(const int* x, const int* v, int n, double& slope, double& offset) {
  double sx = 0, sxx = 0, sv = 0, sxv = 0;
  for (int i = 0; i < n; ++i) {
    sx += x[i];
    sxx += static_cast<double>(x[i]) * x[i];
    sv += v[i];
    sxv += static_cast<double>(x[i]) * v[i];
  }
  const double det = n * sxx - sx * sx;
  if (std::fabs(det) < 1e-6) {
    slope = offset = 0.0;
    return;
  }
  slope = (n * sxv - sx * sv) / det;
  offset = (sv - slope * sx) / n;
}

int TraceBeam(const RecognitionPage& page, CLocalizerBase& params, int x0, int y0, int xEnd, int yEnd,
              CBeamLink& out) {
  out.Reset();
  if (params.T() <= 0 || params.H() <= 0) return 0;  // a stave without a beam measure traces nothing
  const int dx = x0 < xEnd ? 1 : -1;
  const bool down = y0 < yEnd;
  std::span<int16_t> ys = params.GetWorkBuffer(kTrBufWork);
  int n = TraceBeamEdge(page, params, x0, y0, dx, down, ys);
  const int H = params.H();
  if (n < H / 3) return 0;
  BeamMeasure m;
  if (!MeasureBeams(page, params, x0, dx, down, ys.data(), n, m)) return 0;
  double slope = 0.0, offset = 0.0;
  FitBeamLine(params, x0, dx, ys.data(), n, slope, offset);
  if (n < H / 3) return 0;
  if (n > H / 2) params.AddBeamThickness(m.thickness, m.count);
  out.x0 = x0;
  out.y0 = y0;
  out.x1 = x0 + (n - 1) * dx;
  out.y1 = (static_cast<int>((n - 1) * slope * dx + 0.5) + ys[n - 1] + y0 + 1) / 2;
  out.thickness = down ? m.thickness : -m.thickness;
  out.count = m.count;
  out.slope = slope;
  out.offset = offset;
  out.found = 1;
  return 1;
}

int CombineTraces(CBeamLink& link, const CBeamLink& left, const CBeamLink& right) {
  link.found = 0;
  if (left.found != right.found) {
    link = left.found ? left : right;
    return link.found;
  }
  if (!left.found || std::fabs(left.slope - right.slope) >= 0.9) return 0;
  CBeamLink averaged = left;
  AverageSlopes(averaged, right);
  link.slope = averaged.slope;
  link.offset = averaged.offset;
  const bool leftGoesLeft = left.x1 < left.x0, rightGoesRight = right.x1 > right.x0;
  if (leftGoesLeft && rightGoesRight && (left.thickness < 0) == (right.thickness < 0)) {
    link.x0 = left.x1;
    link.y0 = left.y1;
    link.x1 = right.x1;
    link.y1 = right.y1;
    link.thickness = (left.thickness + right.thickness + 1) / 2;
    link.count = std::max(left.count, right.count);
    link.found = 1;
  }
  return link.found;
}

int FindRowGap(const RecognitionPage& page, int mode, int yFrom, int yTo, int left, int right, int& first,
               int& last) {
  first = last = -1;
  if (std::abs(yFrom - yTo) <= 1) return 0;
  const int step = yFrom < yTo ? 1 : -1;
  const int mid = (left + right) / 2;
  for (int pass = 0; pass < (mode == 0 ? 2 : 1); ++pass) {
    bool seenInk = false;
    int bandStart = -1, bandLength = 0;
    for (int y = yFrom + step;; y += step) {
      const bool inRange = step > 0 ? y <= yTo : y >= yTo;
      bool empty = false;
      if (inRange) {
        int x = left, end = 0;
        const int white = NextRowRun(page, x, end, y);
        if (pass == 0) empty = white != 0 && end >= right;
        else empty = white == 0 ? end <= mid : end > mid;
      }
      if (inRange && empty && seenInk) {
        if (bandLength++ == 0) bandStart = y;
        continue;
      }
      if (bandLength >= 2) {
        first = bandStart;
        last = y - step;
        return 1;
      }
      bandLength = 0;
      if (!inRange) break;
      if (!empty) seenInk = true;
    }
  }
  first = last = -1;
  return 0;
}

int CLocStem::FindBeamsAtEnds(const RecognitionPage& page, CLocalizerBase& params) {
  const int width = params.pageWidth, height = params.pageHeight;
  const int Wf = params.Wf();
  const int L = (stem.bottom - stem.top) * 3 / 4;
  const int ybot = std::min(height, static_cast<int>(stem.bottom));
  const int xR = std::min(width, static_cast<int>(stem.right + Wf));
  const int xL = std::max(0, static_cast<int>(stem.left - Wf));
  const int ytop = std::max(0, static_cast<int>(stem.top));
  const int length = stem.bottom - stem.top;
  auto traceAt = [&](CBeamLink& link, int y, int yTowards) {
    CBeamLink r, l;
    const int okR = TraceBeam(page, params, stem.right, y, xR, yTowards, r);
    const int okL = TraceBeam(page, params, stem.left, y, xL, yTowards, l);
    return (okR || okL) && CombineTraces(link, l, r);
  };
  bool top = traceAt(beamLinks[0], ytop, ytop + L);
  if (!top) {
    int first = -1, g = -1;
    if (FindRowGap(page, 1, stem.top, stem.bottom, stem.left, stem.right, first, g) && g - stem.top > 3 &&
        g - stem.top < length / 3 && traceAt(beamLinks[0], g, g + L)) {
      stem.top = g;
      top = true;
    }
  }
  if (!top) beamLinks[0].Reset();
  bool bottom = traceAt(beamLinks[1], ybot, ybot - L);
  if (!bottom) {
    int first = -1, g = -1;
    if (FindRowGap(page, 1, stem.bottom, stem.top, stem.left, stem.right, first, g) && stem.bottom - g > 3 &&
        stem.bottom - g < length / 3 && traceAt(beamLinks[1], g, g - L)) {
      stem.bottom = g;
      bottom = true;
    }
  }
  if (!bottom) beamLinks[1].Reset();
  if (!top && !bottom) return 0;
  for (CBeamLink& link : beamLinks) {
    if (!link.found) continue;
    if (link.x0 > link.x1) {
      std::swap(link.x0, link.x1);
      std::swap(link.y0, link.y1);
    }
    if (link.thickness < 0) {
      link.y0 = std::max(0, link.y0 + link.thickness);
      link.y1 = std::max(0, link.y1 + link.thickness);
      link.thickness = -link.thickness;
    }
  }
  return 1;
}

void CLocStave::SetUp(const RecognitionPage& page, const TrBufTable& buffers, const int16_t* candidates, int words) {
  if (!params.setUp) throw CLocExc_BadStaveParams();
  params.trBufs = &buffers;
  if (!candidates || words < 1) return;
  const int n = std::min<int>(std::max<int>(candidates[0], 0), (words - 1) / 4);
  for (int i = 0; i < n; ++i) {
    const int16_t* c = candidates + 1 + 4 * i;
    const RECT r{c[0], c[1], c[2], c[3]};
    if (IsRectEmpty(r)) continue;
    CLocStem& stem = AppendStem();
    stem.stem = stem.extent = r;
    stem.FindBeamsAtEnds(page, params);
  }
}

void CLocStave::FindBeamsOfAllStems(const RecognitionPage& page) {
  for (int i = 0; i < count_; ++i) {
    try {
      GetStem(i).FindBeamsAtEnds(page, params);
    } catch (const CLocExc&) {
      // One stem's failure leaves the others.
    }
  }
}
