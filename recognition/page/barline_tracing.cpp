/*
 * Turns the stroke pieces found in the gaps of a staff group into barline entries for its staves.
 * MergeGapBarlines projects the pieces onto the group's first staff and leaves one list in that
 * staff's gap row, together with the offsets, slopes and projection mode. TraceGroupBarlines reads
 * all of these, so it has to run afterwards. Through CheckGroupLinks it follows each merged line
 * down the staves, keeps or drops it for the group as a whole, then settles link bits and thin or
 * thick kinds. Entry 0 of a row is its header, and its spare fields hold counters during the
 * trace.
 */
#include <algorithm>
#include <cstdlib>

#include "recognition/page/barline_profiles.h"
#include "recognition/page/barlines.h"

using namespace barline_profiles;

namespace {

// Marks a later staff without drift; SlopeShift answers 0 for it as well as for a slope of 0.
constexpr int kLevelSlope = 0x7FFF;

// The end of the staff group starting at g (staves joined to the previous one follow it).
int GroupEnd(const StaffList& list, int g) {
  // The group is g to h - 1 and holds at least one staff, so loops that continue at h always
  // advance.
  int h = g + 1;
  while (h < list.count && (list.staves[h].links & 8)) ++h;
  return h;
}

// Horizontal run per pixel of vertical drift between the first and last sample, rounded. A run of
// 2000 with a drift of 8 gives (2000 + 4) / 8 = 250; the sign follows the drift.
int InverseSlope(const StaffRecord& s, bool first) {
  const int32_t* a = s.sample(0);
  const int32_t* b = s.lastSample();
  const int drift = b[1] - a[1];
  if (drift == 0) return first ? 0 : kLevelSlope;
  const int run = b[0] - a[0];
  return (run + std::abs(drift) / 2) / drift;
}

// The offset of staff s against its group's first staff at x, interpolated between its ends.
int EndOffsetAt(const StaffRecord& s, int x) {
  const int left = s.leftX, right = s.rightX;
  const int length = right - left;
  // Guards the division below when a staff has no length. Otherwise x is weighted between the
  // ends: offsets 10 and 30 on a staff from 100 to 1100 give 20 at x = 600.
  if (length <= 0) return s.leftOffset;
  const long value =
      static_cast<long>(s.leftOffset) * (right - x) + static_cast<long>(s.rightOffset) * (x - left);
  return static_cast<int>(value / length);
}

// Drift of the top line over a vertical distance dy, as a shift in x.
int SlopeShift(int dy, int slope) {
  if (slope == 0 || slope == kLevelSlope) return 0;
  // Rounded division: dy = 500 with a slope of 250 gives 625 / 250 = 2 pixels.
  return (dy + std::abs(slope) / 2) / slope;
}

// Does the barline run on into the neighbouring gap (dir -1 above, 1 below)?
bool RunsIntoGap(BarlineContext& c, const StaffRecord& s, const BarlineEntry& e, int y1, int y5, int dir) {
  const int u = c.page.unit, l = s.spacing, T = s.barThreshold;
  const ShortRect r = dir < 0 ? Clamp(c, e.left - l / 2, y1 - l, e.right + l / 2, y1)
                           : Clamp(c, e.left - l / 2, y5, e.right + l / 2, y5 + l);
  const Prof p = Columns(c, r, kSide1);
  // The best column may fall short of the window height by at most one and a half units: with
  // height 20 and unit 4 it must reach 14.
  if (!p.ok() || 2 * p.max < 2 * p.height() - 3 * u) return false;
  return BarlineEndsInGap(c, r, T + T / 4, p.height()) != 0;
}

// Nothing beyond the line on an unlinked side.
bool ClearBeyond(BarlineContext& c, const StaffRecord& s, const BarlineEntry& e, int y1, int y5, int dir) {
  const int u = c.page.unit, l = s.spacing;
  // The window leaves out the rows next to the staff line itself, which would otherwise count as
  // ink beyond it.
  const ShortRect r = dir < 0 ? Clamp(c, e.left, y1 - l, e.right, y1 - 1) : Clamp(c, e.left, y5 + 2, e.right, y5 + l);
  const Prof p = Columns(c, r, kSide1);
  // One column below a unit of ink is enough to call the side clear, and so is a window without a
  // usable profile.
  return !p.ok() || p.min < u;
}

}  // namespace

// Builds the merged list by walking the gap rows of staves g + 1 to h - 1 in parallel, taking the
// smallest projected x each time. The result overwrites row g, which is not one of the sources. A
// group of one staff gets its offsets, slope and mode, but its gap row stays as it is.
void MergeGapBarlines(BarlineContext& c) {
  StaffList& list = *c.page.staffList;
  const int u = c.page.unit;
  for (int g = 0; g < list.count;) {
    const int h = GroupEnd(list, g);
    StaffRecord& first = list.staves[g];
    first.leftOffset = first.rightOffset = 0;
    first.inverseSlope() = InverseSlope(first, true);
    first.projection = 2;
    if (h - g < 2) {
      g = h;
      continue;
    }
    int largest[2] = {}, rising[2] = {}, falling[2] = {};
    int previous[2] = {0, 0};
    int cursor[kMaxStaves] = {};
    for (int k = g + 1; k < h; ++k) {
      StaffRecord& s = list.staves[k];
      // Entry 0 is the header, so reading starts at 1.
      cursor[k] = 1;
      s.leftOffset = s.leftX - first.leftX;
      s.rightOffset = s.rightX - first.rightX;
      s.inverseSlope() = InverseSlope(s, false);
      for (int end = 0; end < 2; ++end) {
        const int offset = end ? s.rightOffset : s.leftOffset;
        const int change = offset - previous[end];
        previous[end] = offset;
        largest[end] = std::max(largest[end], std::abs(change));
        rising[end] += change > 0;
        falling[end] += change < 0;
        // Mode 2 interpolates between the end offsets. When an end jumps by two units or more from
        // one staff to the next, mode 1 shifts by the staff's slope instead.
        if (std::abs(change) >= 2 * u) first.projection = 1;
      }
    }
    const int n = h - g, m = std::max(1, n / 4);
    for (int end = 0; end < 2; ++end)
      if (rising[end] > m && falling[end] > m && largest[end] > 2 * u) first.projection = 1;
    // Groups of three or more staves get half a unit more play: with unit 4 the tolerance is 6
    // instead of 4.
    const int tolerance = u + (n >= 3 ? u / 2 : 0);
    const int referenceY = first.sample(0)[1] - u;
    const int mode = first.projection;
    BarlineEntry* merged = c.gaps.row(g);
    BarlineArray::SetCount(merged, 1);
    merged[0].top = 0;
    auto project = [&](const BarlineEntry& piece, const StaffRecord& s) {
      if (mode == 1) return piece.left + SlopeShift(piece.top - referenceY, s.inverseSlope());
      return piece.left - EndOffsetAt(s, piece.left);
    };
    int lastX = 0, lastShift = 0;
    bool any = false;
    for (;;) {
      int bestRow = -1, bestX = 0;
      bool remaining = false;
      for (int k = g + 1; k < h; ++k) {
        const BarlineEntry* row = c.gaps.row(k);
        const StaffRecord& s = list.staves[k];
        while (cursor[k] < BarlineArray::Count(row)) {
          const BarlineEntry& piece = row[cursor[k]];
          // Pieces that end left of the staff or were already rejected are passed over for good.
          if (piece.right < s.leftX || piece.kind == 0) {
            ++cursor[k];
            continue;
          }
          const int x = project(piece, s);
          // The same line usually shows up in several gaps. A piece within the tolerance of the
          // last line taken, or of the best one in this round, is consumed as a duplicate: with
          // tolerance 6, projections 200 and 203 give one line.
          if ((any && std::abs(x - lastX) <= tolerance) || (bestRow >= 0 && std::abs(x - bestX) <= tolerance)) {
            ++cursor[k];
            continue;
          }
          remaining = true;
          if (bestRow < 0 || x < bestX) {
            bestRow = k;
            bestX = x;
          }
          // The piece stays under the cursor; if another row wins this round, it is looked at
          // again in the next.
          break;
        }
      }
      if (!remaining || bestRow < 0) break;
      BarlineEntry e = c.gaps.row(bestRow)[cursor[bestRow]++];
      // The entry is widened on both sides by the shift instead of being moved, so it covers the
      // found and the projected place. A piece from 300 to 306 projected to 296 becomes 296 to
      // 310.
      const int shift = bestX - e.left;
      e.left = I16(e.left - std::abs(shift));
      e.right = I16(e.right + std::abs(shift));
      // The bottom has to be computed before top is overwritten; this keeps the height while the
      // piece moves to the common reference row.
      e.bottom = I16(e.bottom + referenceY - e.top);
      e.top = I16(referenceY);
      e.kind = kBarThick;
      const int count = BarlineArray::Count(merged);
      // Lines closer than eight units are spread by one unit, so that their search windows in the
      // trace overlap less.
      if (any && bestX - lastX < 8 * u) {
        if (shift < 0) {
          merged[count - 1].left = I16(merged[count - 1].left - u);
          merged[count - 1].right = I16(merged[count - 1].right - u);
        } else {
          e.left = I16(e.left + u);
          e.right = I16(e.right + u);
        }
      }
      // A full row ends the merge for this group; the lines taken so far stay.
      if (!AppendBarline(merged, e)) break;
      any = true;
      lastX = bestX;
      lastShift = shift;
    }
    (void)lastShift;
    if (!any) BarlineArray::SetCount(merged, 1);
    g = h;
  }
}

// Empties the barline rows, then traces group by group. A group in which some staff has flag 8 is
// traced as linked. Another group loses its link bits, and is traced, in single mode, just when it
// is the last of the list.
void TraceGroupBarlines(BarlineContext& c) {
  StaffList& list = *c.page.staffList;
  for (int i = 0; i < list.count; ++i) {
    BarlineArray::SetCount(c.bars.row(i), 1);
    c.bars.row(i)[0].top = c.bars.row(i)[0].right = 0;
  }
  for (int g = 0; g < list.count;) {
    const int h = GroupEnd(list, g);
    bool linked = false;
    for (int k = g; k < h; ++k) linked |= (list.staves[k].barlineFlags & 8) != 0;
    if (linked) {
      CheckGroupLinks(c, g, h, 0);
    } else {
      for (int k = g; k < h; ++k) {
        list.staves[k].group &= ~(0x10 | 8 | 4);
        list.staves[k].barlineFlags &= ~(2 | 8 | 4);
      }
      if (h == list.count) CheckGroupLinks(c, g, h, 1);
    }
    g = h;
  }
}

// Traces the merged lines of one group in list order, since each trace compares with the entries
// already in the rows. After that the link bits are checked against the header tallies: top counts
// the lines that do not reach up, right those that do not reach down.
void CheckGroupLinks(BarlineContext& c, int first, int end, int single) {
  StaffList& list = *c.page.staffList;
  const BarlineEntry* merged = c.gaps.row(first);
  const int pieces = BarlineArray::Count(merged);
  int y0 = 0, y5 = 0;
  // An empty merged list has no entry 1, so the staff's left end stands in for the position.
  LinesAt(list.staves[first], pieces > 1 ? merged[1].left : list.staves[first].leftX, y0, y5);
  for (int k = first; k < end; ++k) c.bars.row(k)[0].top = c.bars.row(k)[0].right = 0;
  for (int p = 1; p < pieces; ++p)
    if (merged[p].kind != 0) TraceGapBarline(c, p, first, end, y0, single);
  if (list.staves[first].group & 0x10) {
    for (int k = first; k < end; ++k) {
      StaffRecord& s = list.staves[k];
      const BarlineEntry* row = c.bars.row(k);
      // The row count (entries + 1), less one for each flag word in use.
      int count = BarlineArray::Count(row);
      if (s.barlineFlags != 0) {
        --count;
        s.barlineFlags |= 2;
      }
      if (s.group != 0) --count;
      if (count < 1) {
        // The group's barlines do not run through: the single-staff pass finds the others.
        for (int j = k; j < end; ++j) {
          list.staves[j].group &= ~(4 | 8);
          list.staves[j].barlineFlags &= ~(2 | 4 | 8);
        }
        break;
      }
      // A link is given up when more than half of the count fails on that side. Three entries with
      // both flag words set give 4 - 2 = 2, so two failures break it. Bit 8 here and bit 4 on the
      // staff above describe the same link and are cleared together.
      if (k > first && row[0].top > count / 2) {
        s.barlineFlags &= ~8;
        s.group &= ~8;
        list.staves[k - 1].barlineFlags &= ~4;
        list.staves[k - 1].group &= ~4;
      }
      if (k + 1 < end && row[0].right > count / 2) {
        s.barlineFlags &= ~4;
        s.group &= ~4;
        list.staves[k + 1].barlineFlags &= ~8;
        list.staves[k + 1].group &= ~8;
      }
    }
  }
  UnifyBarlineWidths(c, first, end);
  // The traces leave another staff current, and the candidate tests read the current staff.
  SetCurrent(c, first);
}

// Follows one merged line through the staves in two passes. The first measures the stroke on each
// staff and writes it into the next free entry without raising the count; the second judges those
// entries. Only at the end is the count raised, or the line dropped for the whole group, in which
// case the next line reuses the entries.
void TraceGapBarline(BarlineContext& c, int piece, int first, int end, int y0, int single) {
  StaffList& list = *c.page.staffList;
  const RecognitionPage& page = c.page;
  const int u = page.unit, W = page.geometry.width;
  const BarlineEntry* merged = c.gaps.row(first);
  const int pieces = BarlineArray::Count(merged);
  const BarlineEntry& e = merged[piece];
  const int mode = list.staves[first].projection;
  struct Found {
    bool written = false;
    int kind = 0, x = 0, width = 0, max = 0, y1 = 0, y5 = 0;
    ShortRect window;
  };
  Found found[kMaxStaves];
  // How far the last stroke found lay from its projection. If it was expected at 400 and found at
  // 403, the next staff is searched 3 pixels further right. Staves without a find leave it
  // unchanged.
  int shift = 0;
  for (int k = first; k < end; ++k) {
    StaffRecord& s = list.staves[k];
    SetCurrent(c, k);
    if (!single) s.barlineFlags |= 2;
    const int l = s.spacing, T = s.barThreshold;
    int projected = e.left;
    // A line within one spacing of the staff's left end is taken to be at that end, whatever the
    // projection says.
    if (std::abs(e.left - s.leftX) <= l) {
      projected = s.leftX;
    } else if (mode == 1) {
      int t1, t5;
      LinesAt(s, e.left, t1, t5);
      projected = e.left + SlopeShift(t1 - y0, s.inverseSlope());
    } else {
      // Reverses the subtraction made in mode 2 by the merge.
      projected = e.left + EndOffsetAt(s, e.left);
    }
    const int move = projected + shift - e.left;
    // The left edge covers both the merged and the projected place; the right edge follows the
    // projection. With left 300, right 306, move 5 and spacing 20 the window is 290 to 321.
    int x0 = std::max(0, std::min<int>(e.left, e.left + move) - l / 2);
    int x1 = std::min(W, e.right + move + l / 2);
    // Where the window runs into a neighbouring line, it is moved away by half of the overlap and
    // keeps its width, unless the page edge cuts it.
    if (piece + 1 < pieces && x1 > merged[piece + 1].left) {
      const int overlap = (x1 - merged[piece + 1].left) / 2;
      x0 = std::max(0, x0 - overlap);
      x1 -= overlap;
    } else if (piece > 1 && x0 < merged[piece - 1].right) {
      const int overlap = (merged[piece - 1].right - x0) / 2;
      x0 += overlap;
      x1 = std::min(W, x1 + overlap);
    }
    Found& f = found[k];
    LinesAt(s, (x0 + x1) / 2, f.y1, f.y5);
    f.window = Clamp(c, x0, f.y1 - u, x1, f.y5 + u);
    const Prof p = Columns(c, f.window);
    const int M = p.max;
    f.max = M;
    const int reach = page.dpi > 192 ? 2 * l + l / 2 : 2 * l - l / 2;
    // A tall stroke is cut just under its own peak, a short one at a fixed one and a half
    // spacings. With spacing 20, unit 4 and 300 dpi, a peak of 90 gives 90 - 5 - 4 = 81, and a
    // peak of 45 gives 30.
    const int level = reach < M ? M - M / 16 - u : l + l / 2;
    int kind = MeasureCentreRun(c, f.window, level, f.x, f.width);
    // A thick stroke must reach three and a half spacings.
    if (kind == kBarThick && 2 * M < 8 * l - l) kind = 0;
    BarlineEntry* row = c.bars.row(k);
    const int j = BarlineArray::Count(row);
    if (kind == 0 || j >= kBarlineRowEntries) continue;
    // Two merged lines can lead to the same stroke; one within half a unit of the previous entry
    // is not written twice.
    if (j > 1 && 2 * std::abs(f.x - row[j - 1].left) < u) continue;
    // A stroke more than a unit left of the staff is put at the staff start with a nominal width.
    if (f.x < s.leftX - u) {
      f.x = s.leftX;
      f.width = u <= 2 ? 3 : u;
      kind = kBarThin;
    }
    BarlineEntry& out = row[j];
    out = BarlineEntry{I16(f.x), f.window.top, I16(f.x + f.width), f.window.bottom, 0};
    f.written = true;
    // The stem test is for lines well inside a staff without links. It is skipped within two units
    // of an earlier entry, as in a double barline. A failed test sets kind 0, but the entry stays
    // written and takes its place in the row.
    if (f.x >= s.leftX + T && f.x + f.width <= s.rightX - T && !(s.links & (4 | 8))) {
      bool near = false;
      for (int q = 1; q < j; ++q) near |= std::abs(row[q].left - f.x) < 2 * u;
      if (!near && IsStemNotBarline(c, s, Clamp(c, f.x, f.y1, f.x + f.width, f.y5), level) <= 0) kind = 0;
    }
    if (kind != 0 && std::abs(f.x - s.leftX) < 2 * u) kind = kBarStartRegion;
    out.kind = I16(kind);
    f.kind = kind;
    shift = f.x - projected;
  }

  const int n = end - first;
  // Allowances of a quarter of the staves: a group of four bears one failure, a group of three
  // none.
  int failures = n / 4, weak = n / 4;
  bool failed = false;
  for (int k = first; k < end; ++k) {
    StaffRecord& s = list.staves[k];
    SetCurrent(c, k);
    Found& f = found[k];
    BarlineEntry* row = c.bars.row(k);
    row[0].bottom = row[0].kind = 0;
    if (!f.written || f.kind == 0) continue;
    const int l = s.spacing, T = s.barThreshold;
    // The entry written by the first pass, still one past the counted ones.
    const BarlineEntry& line = row[BarlineArray::Count(row)];
    if (f.x <= s.leftX + 2 * l) continue;
    const int j = BarlineArray::Count(row);
    // Left out of the reach tallies are the last line near the staff's right end and a line close
    // behind its predecessor.
    const bool counted = (f.x <= s.rightX - 4 * l || piece + 1 < pieces) &&
                         (j < 3 || f.x > row[j - 1].right + u);
    if (counted) {
      const ShortRect above = Clamp(c, line.left, f.y1 - l, line.right, line.bottom);
      const Prof pa = Columns(c, above, kSide1);
      if (!pa.ok() || 2 * pa.max < 2 * pa.height() - 3 * u ||
          BarlineEndsInGap(c, Clamp(c, line.left - l / 2, f.y1 - l, line.right + l / 2, f.y1), T + T / 4, l) == 0)
        row[0].bottom = 1;
      const ShortRect below = Clamp(c, line.left, line.top, line.right, f.y5 + l);
      const Prof pb = Columns(c, below, kSide1);
      if (!pb.ok() || 2 * pb.max < 2 * pb.height() - 3 * u ||
          BarlineEndsInGap(c, Clamp(c, line.left - l / 2, f.y5, line.right + l / 2, f.y5 + l), T + T / 4, l) == 0)
        row[0].kind = 1;
    }
    const bool linkedAbove = (s.barlineFlags & 8) != 0, linkedBelow = (s.barlineFlags & 4) != 0;
    // A linked side must show the line running on into the gap, an unlinked side must be clear
    // beyond the staff. When both hold, the costlier end tests are not needed.
    const bool evident = (linkedAbove ? RunsIntoGap(c, s, line, f.y1, f.y5, -1) : ClearBeyond(c, s, line, f.y1, f.y5, -1)) &&
                         (linkedBelow ? RunsIntoGap(c, s, line, f.y1, f.y5, 1) : ClearBeyond(c, s, line, f.y1, f.y5, 1));
    if (!evident) {
      const ShortRect r = Clamp(c, line.left, f.y1, line.right, f.y5);
      const bool topOk = linkedAbove || BarlineEndsAtTop(c, r) == 1;
      const bool fails = linkedBelow ? !topOk : (!topOk || BarlineEndsAtBottom(c, r) != 1);
      if (fails) {
        failed = true;
        --failures;
      }
    }
    if (c.page.dpi > 192 && f.max <= T + 2 * l) --weak;
  }
  const bool drop = (failed && failures < 0) || weak < 0;
  for (int k = first; k < end; ++k) {
    BarlineEntry* row = c.bars.row(k);
    if (!drop && found[k].written) {
      // The marks of this line join the tallies only if the line is kept; they are cleared below
      // either way.
      row[0].top = I16(row[0].top + row[0].bottom);
      row[0].right = I16(row[0].right + row[0].kind);
      BarlineArray::SetCount(row, BarlineArray::Count(row) + 1);
    }
    row[0].bottom = row[0].kind = 0;
  }
}

// Sorts the line widths of a group into clusters, decides whether they fall into two distinct
// classes, and gives the entries at the same index in all rows the same kind by majority. Entries
// of kind 0 stay rejected.
void UnifyBarlineWidths(BarlineContext& c, int first, int end) {
  const int u = c.page.unit;
  const int tolerance = u > 4 ? 2 : u == 0 ? 1 : (u + 1) / 2;
  struct Cluster {
    int mean = 0, count = 0;
  };
  Cluster clusters[10];
  int used = 0, longest = 1;
  for (int k = first; k < end; ++k) {
    const BarlineEntry* row = c.bars.row(k);
    longest = std::max(longest, BarlineArray::Count(row));
    for (int j = 1; j < BarlineArray::Count(row); ++j) {
      if (row[j].kind == 0) continue;
      const int w = row[j].right - row[j].left;
      int q = 0;
      while (q < used && std::abs(clusters[q].mean - w) > tolerance) ++q;
      if (q < used) {
        Cluster& cl = clusters[q];
        // Rounded running mean: a width of 6 joining three of mean 4 gives (6 + 12 + 2) / 4 = 5.
        cl.mean = (w + cl.count * cl.mean + (cl.count + 1) / 2) / (cl.count + 1);
        ++cl.count;
        continue;
      }
      // A full table gives up its least used cluster, the latest among equals, to make room for
      // the new width.
      if (used == 10) {
        int smallest = 0;
        for (int r = 1; r < used; ++r)
          if (clusters[r].count <= clusters[smallest].count) smallest = r;
        std::copy(clusters + smallest + 1, clusters + used, clusters + smallest);
        --used;
      }
      clusters[used++] = {w, 1};
    }
  }
  const int mergeTolerance = std::clamp(u - (u + 2) / 4, 2, 3);
  std::stable_sort(clusters, clusters + used, [](const Cluster& a, const Cluster& b) { return a.count > b.count; });
  // The two largest clusters absorb smaller ones of similar width but never each other; an
  // absorbed cluster is left with count 0.
  for (int big = 0; big < std::min(used, 2); ++big)
    for (int q = 2; q < used; ++q)
      if (clusters[q].count > 0 && std::abs(clusters[q].mean - clusters[big].mean) <= mergeTolerance) {
        clusters[big].count += clusters[q].count;
        clusters[q].count = 0;
      }
  const int n = end - first;
  // Means 4 and 9 differ by 5, at least max(3, 3), so they split at 7. Means 8 and 12 differ by 4,
  // less than 6, and all lines become thin.
  const bool split = used >= 2 && clusters[1].count > 0 &&
                     std::abs(clusters[0].mean - clusters[1].mean) >=
                         std::max(3, 3 * std::min(clusters[0].mean, clusters[1].mean) / 4);
  const int middle = split ? (clusters[0].mean + clusters[1].mean + 1) / 2 : 0;
  for (int j = 1; j < longest; ++j) {
    int empty = 0, wide = 0;
    for (int k = first; k < end; ++k) {
      const BarlineEntry* row = c.bars.row(k);
      if (j >= BarlineArray::Count(row)) ++empty;
      else wide += row[j].right - row[j].left > middle;
    }
    if (empty >= n) continue;
    // The majority is of all staves in the group, those without this entry included: of four
    // staves, three must be wide.
    const int kind = split && wide >= n / 2 + 1 ? kBarThick : kBarThin;
    for (int k = first; k < end; ++k) {
      BarlineEntry* row = c.bars.row(k);
      if (j >= BarlineArray::Count(row) || row[j].kind == 0) continue;
      // Keeps the high byte and the two marks; other low bits, such as the start region, give way
      // to thin or thick.
      row[j].kind = I16((row[j].kind & (0xFF00 | kBarMark40 | kBarMark80)) | kind);
    }
  }
}
