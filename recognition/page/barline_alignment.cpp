#include <algorithm>
#include <cstdlib>
#include <map>

#include "recognition/page/barline_profiles.h"
#include "recognition/page/barlines.h"
#include "recognition/page/line_tracing.h"

using namespace barline_profiles;

namespace {

// The groups to align: the systems given, or the staff groups of the list.
std::vector<std::pair<int, int>> AlignmentGroups(const StaffList& list, const std::vector<int>* systems) {
  std::vector<std::pair<int, int>> groups;
  if (systems) {
    int g = 0;
    for (const int n : *systems) {
      if (n <= 0 || g + n > list.count) break;
      groups.emplace_back(g, g + n);
      g += n;
    }
    return groups;
  }
  for (int g = 0; g < list.count;) {
    int h = g + 1;
    while (h < list.count && (list.staves[h - 1].links & 4)) ++h;
    groups.emplace_back(g, h);
    g = h;
  }
  return groups;
}

void AlignGroup(BarlineContext& c, int g, int h) {
  const int u = c.page.unit, n = h - g;
  const int tolerance = std::max(5 * u, u * (n / 2 + n / 4));
  const int quorum = (n / 4 + n) / 2;
  auto count = [&](int k) { return BarlineArray::Count(c.bars.row(k)); };
  auto longest = [&] {
    int v = 1;
    for (int k = g; k < h; ++k) v = std::max(v, count(k));
    return v;
  };
  int v = longest();
  if (v <= 1) return;
  auto removeNear = [&](int j, int B, bool all) {
    for (int k = g; k < h; ++k) {
      BarlineEntry* row = c.bars.row(k);
      if (j < count(k) && (all || std::abs(row[j].left - B) <= tolerance)) RemoveBarline(row, j);
    }
  };
  for (int j = 1; j < v;) {
    int B = 0x7FFF;
    for (int k = g; k < h; ++k)
      if (j < count(k)) B = std::min<int>(B, c.bars.row(k)[j].left);
    int dmin = 0x7FFF, gapSum = 0, gaps = 0, E = 0;
    for (int k = g; k < h; ++k) {
      if (j >= count(k)) continue;
      const BarlineEntry* row = c.bars.row(k);
      if (j > 1) {
        dmin = std::min(dmin, std::abs(B - row[j - 1].left));
        gapSum += row[j].left - row[j - 1].right;
        ++gaps;
      }
      E += std::abs(row[j].left - B) <= tolerance;
    }
    const int meanGap = gaps ? (gapSum + gaps / 2) / gaps : 0;
    if (E < quorum || (n > 1 && E < 2) || (gaps && dmin < tolerance && 2 * meanGap > tolerance)) {
      removeNear(j, B, false);
      v = longest();
      continue;
    }
    if (E < n || B <= 0) {
      bool missing = false;
      for (int k = g; k < h; ++k) missing |= count(k) <= j;
      if (B > tolerance && missing) {
        for (int k = g; k < h; ++k) {
          BarlineEntry* row = c.bars.row(k);
          if (j < count(k) && std::abs(row[j].left - B) <= tolerance) continue;
          BarlineEntry e;
          if (j < count(k)) e = row[j];
          e.left = I16(B);
          e.right = I16(B + u);
          if (j >= count(k)) {
            // A barline missing at the row's end: the staff's band, and a thin kind (a kind of 0
            // would have the compaction drop it again and leave the group's rows unequal).
            const ShortRect band = StaffBand(c.page, c.page.staffList->staves[k]);
            e.top = band.top;
            e.bottom = band.bottom;
            e.kind = kBarThin;
          }
          InsertBarline(row, std::min(j, count(k)), e);
        }
      } else if (B <= 0) {
        removeNear(j, B, true);
        v = longest();
        continue;
      }
    }
    ++j;
    v = longest();
  }
  int shortest = kBarlineRowEntries;
  for (int k = g; k < h; ++k) shortest = std::min(shortest, count(k));
  for (int k = g; k < h; ++k) {
    BarlineEntry* row = c.bars.row(k);
    for (int j = shortest; j < count(k); ++j) row[j] = BarlineEntry{};
    BarlineArray::SetCount(row, shortest);
  }
  constexpr int kOwn = kBarThick | kBarStartRegion | kBarMark40 | kBarMark80;
  for (int j = 1; j < shortest; ++j) {
    std::map<int, int> votes;
    int thick = 0;
    for (int k = g; k < h; ++k) {
      ++votes[c.bars.row(k)[j].kind & ~(kBarThick | kBarStartRegion)];
      thick += (c.bars.row(k)[j].kind & kBarThick) != 0;
    }
    int best = 0, most = -1;
    for (const auto& [value, number] : votes)
      if (number > most) best = value, most = number;
    for (int k = g; k < h; ++k) {
      BarlineEntry& e = c.bars.row(k)[j];
      int kind = (best & 0xFF & ~kOwn) | (e.kind & kOwn);
      // Where thick lines win the vote a thin entry would be left without a width class, and the
      // compaction would drop it from this staff alone: it takes the group's class.
      if ((kind & (kBarThin | kBarThick)) == 0 && (e.kind & (kBarThin | kBarThick)) != 0)
        kind |= 2 * thick > h - g ? kBarThick : kBarThin;
      e.kind = I16((e.kind & 0xFF00) | kind);
    }
  }
}

// The strokes of a strip, scanned from its right end leftwards: up to five (left, right) edges.
struct Strokes {
  int count = 0;
  int left[5] = {}, right[5] = {};  // right exclusive; stroke 0 nearest the right end
};

Strokes FindStrokes(const Prof& p, int level) {
  Strokes s;
  if (!p.ok()) return s;
  for (int x = p.r.right - 1; x >= p.r.left && s.count < 5;) {
    if (p.at(x) < level) {
      --x;
      continue;
    }
    int a = x;
    while (a > p.r.left && p.at(a - 1) >= level) --a;
    int b = x + 1;
    // Outward while the profile keeps falling.
    while (b < p.r.right && p.at(b) > 0 && p.at(b) <= p.at(b - 1)) ++b;
    while (a > p.r.left && p.at(a - 1) > 0 && p.at(a - 1) <= p.at(a)) --a;
    s.left[s.count] = a;
    s.right[s.count] = b;
    ++s.count;
    x = a - 1;
  }
  return s;
}

// The curve of a stroke: how many columns reach each height, fitted by a line and a parabola.
struct StrokeFit {
  bool line = false, parabola = false;
  float slope = 0, intercept = 0, lineError = 0, a = 0, b = 0, cc = 0, parabolaError = 0;
  int first = 0;
};

StrokeFit FitStroke(BarlineContext& c, const Prof& p, int a, int b) {
  StrokeFit f;
  const int h = p.height();
  if (h <= 2 || h > 4000) return f;
  std::vector<int> counts(h + 1, 0);
  CountColumnsReaching(p.r, a, b, p.v, counts.data());
  std::vector<int16_t> curve(h + 1, 0);
  int n = 1;
  for (; n <= h && counts[n] > 0; ++n) curve[n] = I16(counts[n]);
  if (n - 1 <= h / 4) return f;
  f.first = curve[1];
  f.line = FitLine(c.page, curve.data(), n, f.slope, f.intercept, f.lineError) > 0;
  f.parabola = FitParabola(c.page, curve.data(), n, f.a, f.b, f.cc, f.parabolaError) > 0;
  return f;
}

// A brace end (middle: the gap form) among the strokes of a strip.
bool BraceIn(BarlineContext& c, const Prof& p, const Strokes& strokes, bool middle) {
  for (int k = 0; k < strokes.count; ++k) {
    const StrokeFit f = FitStroke(c, p, strokes.left[k], strokes.right[k]);
    if (!f.line) continue;
    const float low = middle ? -0.5f : -0.55f;
    if (f.slope >= low && f.slope <= -0.1f) {
      const float distance = std::abs(f.intercept - f.first);
      if ((distance < 4 && f.lineError < 4) || distance + f.lineError < 8) return true;
    }
    if (f.parabola && f.parabolaError < f.lineError && f.a >= 0 && f.a <= 0.05f && f.b >= -1.2f &&
        f.b <= (middle ? -0.12f : -0.2f) && f.cc >= 10 && f.cc <= (middle ? 40 : 30))
      return true;
  }
  return false;
}

// The stroke level of the brace search. A brace's columns reach about three quarters of a staff's
// height beside it, so it is found at half the height (the bracket strokes at seven eighths).
int BraceLevel(int height) { return height / 2; }

// Is there ink of a dot in the space (x0..x1, y0..y1)?
bool SpaceHoldsInk(BarlineContext& c, int x0, int y0, int x1, int y1) {
  const Prof p = Columns(c, Clamp(c, x0, y0, x1, y1), kSide2);
  return p.ok() && p.max > 0;
}

}  // namespace

void AlignGroupBarlines(BarlineContext& c, const std::vector<int>* systems) {
  for (const auto& [g, h] : AlignmentGroups(*c.page.staffList, systems)) AlignGroup(c, g, h);
}

void CompactBarlineRows(BarlineContext& c) {
  const StaffList& list = *c.page.staffList;
  const int u = c.page.unit;
  for (int i = 0; i < list.count; ++i) {
    SetCurrent(c, i);
    BarlineEntry* row = c.bars.row(i);
    for (int j = 1; j < BarlineArray::Count(row);) {
      if ((row[j].kind & 0xFF) == 0) RemoveBarline(row, j);
      else ++j;
    }
    const int n = BarlineArray::Count(row);
    for (int k = 2; k < n;) {
      BarlineEntry& a = row[k - 1];
      BarlineEntry& b = row[k];
      if (b.left - a.left >= 8 * u) {
        ++k;
        continue;
      }
      const int ca = a.kind & 6, cb = b.kind & 6;
      bool handled = true;
      if (ca == 4 && cb == 2) FindRepeatDots(c, b, 1, 6);
      else if (ca == 2 && cb == 4) FindRepeatDots(c, a, -1, 6);
      else if (ca == 4 && cb == 4) {
        FindRepeatDots(c, b, 1, 4);
        FindRepeatDots(c, a, -1, 4);
      } else if (ca == 2 && cb == 2 && b.left - a.left < 4 * u + u / 2) {
        FindRepeatDots(c, b, 1, 2);
        FindRepeatDots(c, a, -1, 2);
      } else {
        handled = false;
      }
      if (handled && !(cb == 4 && k + 1 < n && (row[k + 1].kind & 6) == 2)) k += 2;
      else ++k;
    }
  }
}

int FindRepeatDots(BarlineContext& c, BarlineEntry& entry, int direction, int widthClass) {
  const StaffRecord& s = Current(c);
  const int u = c.page.unit;
  const int g = std::max(1, u / 2);
  const int start = direction > 0 ? entry.right + g : entry.left - g;
  int32_t y[6] = {start};
  GetStaffLinesAt(y, s);
  const int height = y[5] - y[1];
  if (height <= 0) return 0;
  auto span = [&](int width) {
    return direction > 0 ? std::pair{start, start + width} : std::pair{start - width, start};
  };
  auto [sx0, sx1] = span(5 * u);
  const Prof strip = Columns(c, Clamp(c, sx0, y[1], sx1, y[5]), kSide1);
  if (!strip.ok()) return 0;
  int b = 5 * u;
  for (int d = 0; d < 5 * u; ++d) {
    const int x = direction > 0 ? start + d : start - 1 - d;
    if (strip.at(x) > strip.mean) {
      b = d;
      break;
    }
  }
  const int reach = std::max(2 * u, u + b);
  auto [fx0, fx1] = span(reach);
  const Prof near = Columns(c, Clamp(c, fx0, y[1], fx1, y[5]), kSide2);
  if (near.ok() && 4 * near.max >= 3 * height) return 0;
  // The dots lie within the first black and 2u beyond it.
  auto [dx0, dx1] = span(b + 3 * u);
  bool ink[4];
  int dotTop[4] = {}, dotBottom[4] = {};
  for (int k = 0; k < 4; ++k) {
    int top = y[1 + k] + (3 * u) / 2, bottom = y[2 + k] - (u / 2 + u);
    if (bottom - top < u) {
      const int mid = (y[1 + k] + y[2 + k]) / 2;
      top = std::max(y[1 + k] + 2, mid - u);
      bottom = std::min(y[2 + k] - 1, mid + u);
    }
    const Prof rows = Rows(c, Clamp(c, dx0, top, dx1, bottom));
    ink[k] = SpaceHoldsInk(c, dx0, top, dx1, bottom) && rows.ok() && rows.max > 0;
    dotTop[k] = top;
    dotBottom[k] = bottom;
  }
  if (!(ink[1] && ink[2] && !ink[0] && !ink[3])) return 0;
  if (widthClass & 2) {
    // The margin is also held to about a sixth of the staff interval (the staff height / 25,
    // rounded): on a 200-dpi scan (staff height about 49) 3 pixels above a dot reach into the
    // staff line over it, so no repeat's dots were found there and every repeat played from the
    // page's start. At 300 dpi (staff height about 75) the margin stays 3. Departs from the
    // design's fixed margin; measured on the tuned pages and their copies: played F1 of four
    // LilyPond pages' 200-dpi copies 0.293 -> 0.795, 0.321 -> 0.743, 0.344 -> 0.664,
    // 0.438 -> 0.752; no other page or copy moved.
    const int margin = std::min(u < 5 ? 3 : (u + 1) / 2, (height + 12) / 25);
    for (const int k : {1, 2}) {
      const Prof cols = Columns(c, Clamp(c, dx0, dotTop[k], dx1, dotBottom[k]), kSide3);
      int first = -1, last = -1;
      for (int x = cols.r.left; x < cols.r.right; ++x)
        if (cols.at(x) > 0) {
          if (first < 0) first = x;
          last = x;
        }
      if (first < 0 || last - first + 1 > 3 * u) return 0;
      // The dot's own rows: empty a margin above and below. They are the longest run of rows with
      // black, not the first to the last such row: on a noisy page a pixel of noise left on the
      // edge of the staff line below a dot, and on a turned page a staff line stepping a row into
      // the space (a 0.7 degree turn steps each line a row every 80 columns), stretched the dot to
      // the line, the line filled the margin and a start repeat was read as a plain double bar
      // (the repeat then played from the page's start). Departs from the design's dot rows;
      // measured on the tuned pages and their copies: played F1 of page 01's noisy copy 0.337 ->
      // 0.936 and of its turned copy 0.315 -> 0.890; no other page or copy moved.
      const Prof rows = Rows(c, Clamp(c, first, y[1 + k] + 2, last + 1, y[2 + k] - 1));
      int r0 = -1, r1 = -1;
      for (int yy = rows.r.top, run = -1; yy <= rows.r.bottom; ++yy) {
        if (yy < rows.r.bottom && rows.at(yy, true) > 0) {
          if (run < 0) run = yy;
        } else if (run >= 0) {
          if (r0 < 0 || yy - 1 - run > r1 - r0) r0 = run, r1 = yy - 1;
          run = -1;
        }
      }
      if (r0 < 0) return 0;
      const Prof around = Rows(c, Clamp(c, first, r0 - margin, last + 1, r1 + margin + 1));
      if (around.ok() && (around.at(r0 - margin, true) > 0 || around.at(r1 + margin, true) > 0)) return 0;
    }
  }
  entry.kind = I16(entry.kind | kBarRepeatDots);
  return 1;
}

void FindStaffStartMarks(BarlineContext& c) {
  StaffList& list = *c.page.staffList;
  const int u = c.page.unit;
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& s = list.staves[i];
    SetCurrent(c, i);
    s.startMarks = s.bracketLink = s.braceLink = 0;
    const int32_t* f = s.sample(0);
    const int height = f[5] - f[1];
    const Prof p = Columns(c, Clamp(c, f[0] - height, f[1], f[0] + u, f[5]));
    if (BraceIn(c, p, FindStrokes(p, BraceLevel(height)), false)) s.startMarks |= 1;
  }
  for (int i = 1; i < list.count; ++i) {
    StaffRecord& s = list.staves[i];
    StaffRecord& above = list.staves[i - 1];
    if (!(s.links & 8)) continue;
    SetCurrent(c, i);
    const int x = std::min(s.sample(0)[0], above.sample(0)[0]);
    const int height = s.sample(0)[5] - s.sample(0)[1];
    const int top = above.sample(0)[5], bottom = s.sample(0)[1];
    const Prof p = Columns(c, Clamp(c, x - height, top + 1, x + u, bottom));
    if (!p.ok()) continue;
    const int gh = p.height();
    const Strokes strokes = FindStrokes(p, gh - gh / 8);
    if (BraceIn(c, p, FindStrokes(p, BraceLevel(gh)), true)) s.startMarks |= 2;
    const int L = std::max(s.spacing, above.spacing);
    if (strokes.count >= 1 && strokes.count < 5) {
      auto nearEnd = [&](int edge) {
        return std::abs(edge - above.leftX) <= u || std::abs(edge - s.leftX) <= u;
      };
      auto narrow = [&](int k) {
        const int w = strokes.right[k] - strokes.left[k];
        return w >= 1 && w <= L;
      };
      bool bracket = false;
      if (nearEnd(strokes.left[0]) || nearEnd(strokes.right[0] - 1)) {
        bracket = strokes.count >= 2 && narrow(1) && strokes.left[0] - strokes.right[1] <= L;
      } else {
        bracket = strokes.right[0] <= std::min(above.leftX, s.leftX) && narrow(0);
      }
      if (bracket) {
        above.bracketLink |= 4;
        s.bracketLink |= 8;
      }
    }
    if ((above.startMarks & 1) && (s.startMarks & 2) && (s.startMarks & 1)) {
      above.braceLink |= 4;
      s.braceLink |= 8;
    }
  }
}
