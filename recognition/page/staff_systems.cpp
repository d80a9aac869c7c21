/*
 * Finds out which staves of the page belong together, from the ink at their ends and in the gaps
 * between them. GetSystems runs the passes in a fixed order: left ends, joints in the gaps, right
 * ends, then groups and pairs, each building on the links and group bits set before. The passes
 * share one column buffer, where index 0 stands for the left column of the rectangle profiled
 * last, so a profile must be read before the next is taken.
 */
#include "recognition/page/staff_systems.h"

#include <algorithm>
#include <cstdlib>

#include "platform/memory.h"
#include "recognition/page/barline_services.h"
#include "recognition/page/recognition_messages.h"
#include "recognition/page/run_length_page.h"

namespace {

constexpr char kSystemsNoMemory[] = "Get systems: Not enough memory.";

// Column profile of a clamped rectangle; the maximum (0 for an empty rectangle).
struct Profile {
  ShortRect r;
  int min = 0, max = 0, mean = 0;
  bool valid() const { return r.right > r.left && r.bottom > r.top; }
};

// An empty rectangle leaves the buffer as it was and gives a maximum of 0, so callers must test
// valid() or the maximum before reading columns.
Profile SystemColumns(const RecognitionPage& page, const ShortRect& r, int16_t* buffer) {
  Profile p;
  p.r = r;
  if (p.valid()) ColumnProfile(page, r, p.min, p.max, p.mean, buffer, page.columnRuns.words);
  return p;
}

const int32_t* First(const StaffRecord& s) { return s.sample(0); }
const int32_t* Last(const StaffRecord& s) { return s.lastSample(); }

// Keeps the left x and the first sample's x equal, so that line lookups start exactly at the
// staff's end.
void SetLeft(StaffRecord& s, int x) {
  s.leftX = x;
  s.sample(0)[0] = x;
}

// Left ends: strokes at the start of each staff.
void MarkLeftEnds(const RecognitionPage& page, StaffList& list, int16_t* buf) {
  const int u = page.unit;
  for (int i = 0; i < list.count; ++i) {
    StaffRecord& s = list.staves[i];
    s.links = s.group = s.barlineFlags = 0;
    const int l = s.spacing;
    const int32_t* f = First(s);
    const int x0 = f[0];
    Profile p = SystemColumns(page, ClampedToPage(page, x0 - l, f[1] - 2 * l, x0 + l, f[4]), buf);
    if (p.max < 2 * l + l / 2) {
      // Without a stroke the left end is the first nearly clear column, going left from the
      // window's right edge.
      int c = p.r.right - 1;
      while (c >= p.r.left && buf[c - p.r.left] >= std::max(u, 2)) --c;
      s.leftX = c;
    } else {
      s.links = p.max > 4 * l ? 10 : 2;
      SetLeft(s, LastColumnAtLeast(5 * l / 2, p.r, buf) - u);
    }
    const int left = s.leftX;
    Profile q = SystemColumns(page, ClampedToPage(page, left - l, f[2], left + l, f[5] + 2 * l), buf);
    if (q.max > 4 * l) {
      // The stroke below moves the left end only when the first window found none.
      if (s.links == 0) SetLeft(s, LastColumnAtLeast(4 * l, q.r, buf) - u);
      s.links |= 4;
    }
    // The first staff has none above it and the last none below, so strokes sticking out there
    // must not count as links.
    if (i == 0) s.links &= ~8;
    if (i == list.count - 1) s.links &= ~4;
  }
}

// A staff's left end moved to the joining stroke when that lies close; returns the stroke's column.
int RefineJointEnd(const RecognitionPage& page, StaffRecord& s, int centre, int halfWidth, int y0, int y1,
                   int16_t* buf) {
  // Moves the end only when the stroke lies within 2 * u of it, but returns the stroke's column in
  // either case; an empty window returns centre.
  const int u = page.unit;
  const int l = s.spacing;
  Profile p = SystemColumns(page, ClampedToPage(page, centre - halfWidth, y0, centre + halfWidth, y1), buf);
  if (!p.valid()) return centre;
  const int c = LastColumnAtLeast(3 * l, p.r, buf) - u;
  if (std::abs(c - s.leftX) <= 2 * u) SetLeft(s, c);
  return c;
}

// Gaps between consecutive staves: joined at the left by a line, brace or bracket.
bool JoinStaves(const RecognitionPage& page, StaffList& list, int16_t* buf) {
  // run counts the staves joined so far without a break, and the last two joints are kept to spot
  // one that is out of line.
  const int u = page.unit, W = page.geometry.width;
  int run = 1;
  int previousJoint = list.count > 0 ? list.staves[0].leftX : 0;
  int earlierJoint = previousJoint;
  for (int i = 0; i + 1 < list.count; ++i) {
    StaffRecord& a = list.staves[i];
    StaffRecord& b = list.staves[i + 1];
    const int L = std::max(a.spacing, b.spacing);
    const int g0 = First(b)[1] - First(a)[5];
    // Wide gaps are trimmed to keep clear of the staves: with L = 20 and a gap of 100, e is 60 and
    // 15 rows go at each end, leaving 70.
    const int e = g0 < 2 * L ? 0 : g0 - 2 * L;
    const int leftA = a.leftX, leftB = b.leftX;
    ShortRect r = ClampedToPage(page, std::max(u, std::min(leftA, leftB) - 2 * L), First(a)[5] + e / 4,
                       std::max(leftA, leftB) + 2 * L, First(b)[1] - e / 4);
    if (r.right - r.left >= W) {
      ShowRecognitionMessage(page, kSystemsNoMemory, "ERROR");
      return false;
    }
    const int g = r.bottom - r.top;
    Profile p = SystemColumns(page, r, buf);
    // For g = 70 the joint is the rightmost column with at least 17 + 35 = 52 rows of ink, and the
    // profile's maximum must exceed 35 + 8 = 43.
    int joint = p.valid() ? LastColumnAtLeast(g / 4 + g / 2, r, buf) - u : r.left - 1 - u;
    if (!(p.valid() && p.max > g / 2 + g / 8 && joint > r.left + u)) {
      // The gap has the last word: links that the left-end pass took from strokes sticking out are
      // withdrawn here.
      a.links &= ~4;
      b.links &= ~8;
      run = 1;
      previousJoint = earlierJoint = 0;
      continue;
    }
    ++run;
    // A joint left of both ends is retried at a lower level, which can only move it right; one
    // right of both is retried at a higher level, which can only move it left.
    if (joint < leftA - 2 * u && joint < leftB - 2 * u) {
      const int t = LastColumnAtLeast(g / 2, r, buf) - u;
      if (t < r.right - 2 * u) joint = t;
    } else if (joint > leftA + 2 * u && joint > leftB + 2 * u) {
      const int t = LastColumnAtLeast(g - g / 8, r, buf) - u;
      if (t > r.left + 2 * u) joint = t;
    }
    if (joint < leftA - (g + 4) / 8 || joint < leftB - (g + 4) / 8) {
      a.bracket |= 8;
      b.bracket |= 4;
    }
    SetLeft(a, joint);
    SetLeft(b, joint);
    if (run >= 3 && i > 0) {
      const int U = std::max(4, 2 * u);
      // With u = 3, joints of 100, 112 and now 101 mark the middle one as out of line, since 101
      // is more than 6 from 112 but close to 100. The staff above, placed at 112, is then moved to
      // 101.
      if (std::abs(joint - previousJoint) > U && (run == 3 || std::abs(joint - earlierJoint) <= U)) {
        StaffRecord& above = list.staves[i - 1];
        if (above.leftX >= joint - 2 * u) {
          SetLeft(above, joint);
          above.bracket = 4;
        }
      }
    }
    earlierJoint = previousJoint;
    previousJoint = joint;
    a.links |= 4;
    b.links |= 8;
    const int la = a.spacing, lb = b.spacing;
    const int c = RefineJointEnd(page, a, joint, la / 2, First(a)[3], First(a)[5] + 2 * la, buf);
    RefineJointEnd(page, b, c, la / 2, First(b)[1] - 2 * lb, First(b)[3], buf);
  }
  return true;
}

// Right ends: barlines that run from one staff into the next.
void MarkRightEnds(const RecognitionPage& page, StaffList& list, int16_t* buf) {
  // For each pair, looks for a stroke that crosses the gap near the right ends, confirms it as an
  // end barline in both staves, and lengthens right ends that stop short of it.
  const int u = page.unit, W = page.geometry.width, dpi = page.dpi;
  for (int i = 0; i + 1 < list.count; ++i) {
    StaffRecord& a = list.staves[i];
    StaffRecord& b = list.staves[i + 1];
    const int L = std::max(a.spacing, b.spacing);
    const int l = b.spacing;
    const int la = a.spacing;
    const int32_t* ya = Last(a);
    const int32_t* yb = Last(b);
    int x1 = std::min(W, std::max(a.rightX, b.rightX) + L / 2);
    for (const StaffRecord* s : {&a, &b})
      if ((*s).endMarkX > 0) x1 = std::min(x1, ((*s).endMarkX + (*s).endMarkX2 + 1) / 2);
    const int x0 = std::max(0, std::min(a.rightX, b.rightX) - 4 * L);
    int endColumn = -1, strokeLeft = 0, strokeRight = 0;
    bool taken = false;
    // The second attempt runs only when the first found no column; it reaches 8 * L farther left.
    for (int attempt = 0; attempt < 2 && endColumn < 0; ++attempt) {
      const ShortRect upper = ClampedToPage(page, attempt ? x0 - 8 * L : x0, ya[4], x1, ya[4] + 3 * la);
      const ShortRect lower = ClampedToPage(page, upper.left, yb[2] - 3 * l, x1, yb[2]);
      const ShortRect gap = ClampedToPage(page, upper.left, ya[5], x1, yb[1]);
      const Profile pu = SystemColumns(page, upper, buf);
      const Profile pl = SystemColumns(page, lower, buf);
      const bool both = pu.valid() && pl.valid() && pu.max > (upper.bottom - upper.top) / 2 && pl.max > (lower.bottom - lower.top) / 2;
      // Profiled after the two strips because the column searches below read the gap's values from
      // the buffer.
      const Profile pg = SystemColumns(page, gap, buf);
      if (!pg.valid()) continue;
      const int t = gap.bottom - gap.top;
      // Above 192 dpi a gap of 80 rows needs more than 45 rows of ink at first and more than 60 in
      // the wider attempt; at 192 dpi or less it is 40 both times.
      const int d = attempt == 0 ? (dpi <= 192 ? t / 2 : t / 2 + t / 16) : (dpi <= 192 ? t - t / 2 : t - t / 4);
      if (!both || pg.max <= d) continue;
      const int col = LastColumnAtLeast(d / 4 + d / 2, gap, buf);
      if (col < gap.left) continue;
      endColumn = col;
      // Without links on both sides the column still serves to lengthen the right ends below, but
      // no barline is measured.
      if (!((a.links & 4) && (b.links & 8))) break;
      auto v = [&](int x) { return x >= gap.left && x < gap.right ? static_cast<int>(buf[x - gap.left]) : 0; };
      int right = col;
      while (v(right + 1) >= l) ++right;
      const int leftLevel = attempt == 0 ? std::max(2 * l, pg.max - (pg.max - pg.mean) / 3) : 2 * l;
      int left = col;
      if (attempt == 0)
        while (v(left - 1) >= leftLevel || v(left - 2) >= leftLevel) --left;
      else
        while (v(left - 1) >= leftLevel) --left;
      // Only ink narrower than a line spacing plus u passes as a barline.
      if (right - left + 1 < l + u) {
        taken = true;
        strokeLeft = left;
        strokeRight = right;
        if (attempt == 0 && b.rightX > right + u && b.rightX < right + u + l) {
          b.rightX = right;
          b.lastSample()[0] = right;
        }
      }
    }
    if (taken) {
      const int wx0 = std::max(0, std::min(strokeLeft - u / 2, endColumn - 2 * u));
      const int wx1 = std::min(W, std::max(strokeRight + u / 2, endColumn + 2 * u));
      bool confirmed[2] = {};
      StaffRecord* pair[2] = {&a, &b};
      for (int k = 0; k < 2; ++k) {
        StaffRecord& s = *pair[k];
        int32_t lines[6] = {endColumn};
        // Outside the staff the lookup overwrites lines[0] too, which does no harm as just the top
        // and bottom line heights are used.
        GetStaffLinesAt(lines, s);
        const ShortRect window = ClampedToPage(page, wx0, lines[1], wx1, lines[5]);
        confirmed[k] = IsEndLinePiece(page, s, window, s.spacing + s.barThreshold / 8) >= 1;
        if (confirmed[k]) s.group |= 2;
      }
      if (confirmed[0] && confirmed[1]) {
        a.group |= 4;
        b.group |= 8;
      }
    }
    if (endColumn < 0) continue;
    for (StaffRecord* s : {&a, &b}) {
      // The upper staff is handled in the first pair only; each later staff comes up as the lower
      // one of its pair.
      if (s == &a && i != 0) continue;
      if ((*s).rightX >= endColumn) continue;
      const int32_t* last = s->lastSample();
      const int right = (*s).rightX;
      const ShortRect r = ClampedToPage(page, right - u, last[1], right + 2 * L, last[5]);
      const Profile p = SystemColumns(page, r, buf);
      if (!p.valid()) continue;
      const int h = r.bottom - r.top;
      const int c = LastColumnAtLeast(h - h / 8, r, buf);
      if (c > right) (*s).rightX = c;
    }
  }
}

// Goes through the runs of staves linked downward. A run with an unconfirmed end barline is marked
// as joined throughout and grouped. A confirmed run is grouped only if it has more than two staves
// and strokes through every gap, so a confirmed pair keeps its bits as they are.
void MarkGroups(StaffList& list) {
  for (int s = 0; s < list.count;) {
    int t = s;
    while (t + 1 < list.count && (list.staves[t].links & 4)) ++t;
    if (t > s) {
      bool allConfirmed = true, allThrough = true;
      for (int k = s; k < t; ++k) {
        allConfirmed &= (list.staves[k].group & 2) != 0;
        allThrough &= (list.staves[k].group & 4) != 0;
      }
      if (!allConfirmed) {
        for (int k = s; k < t; ++k) list.staves[k].group |= 4 | 16;
        for (int k = s + 1; k <= t; ++k) list.staves[k].group |= 8 | 16;
      }
      if (t - s + 1 > 2 && allThrough)
        for (int k = s; k <= t; ++k) list.staves[k].group |= 16;
    }
    s = t + 1;
  }
}

}  // namespace


// Returns r.left - 1 when no column qualifies. The profile must be the one taken for this same
// rectangle.
int LastColumnAtLeast(int level, const ShortRect& r, const int16_t* profile) {
  for (int x = r.right - 1; x >= r.left; --x)
    if (profile[x - r.left] >= level) return x;
  return r.left - 1;
}

// Applies only when the page consists of separate pairs; the first pair linked otherwise ends it,
// with its index returned and nothing changed.
int MarkStaffPairs(StaffList& list) {
  int matching = 0;
  for (int i = 0; i + 1 < list.count; i += 2) {
    const int upper = list.staves[i].links, lower = list.staves[i + 1].links;
    if (!(upper & 4) || (upper & 8) || !(lower & 8) || (lower & 4)) return i;
    matching += (list.staves[i].group & 4) != 0;
    matching += (list.staves[i + 1].group & 8) != 0;
  }
  // Each pair can add 2, so with six staves at least four of the six bits must be set before the
  // rest are filled in.
  if (matching > list.count / 2)
    for (int i = 0; i + 1 < list.count; i += 2) {
      list.staves[i].group |= 4;
      list.staves[i + 1].group |= 8;
    }
  return list.count;
}

int GetSystems(const RecognitionPage& page) {
  StaffList* list = page.staffList;
  if (!list) return 0;
  const int W = page.geometry.width;
  HMEM block = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, static_cast<size_t>(W) * 2 + 16);
  int16_t* buf = block ? static_cast<int16_t*>(MemLock(block)) : nullptr;
  if (!buf) {
    if (block) MemFree(block);
    ShowRecognitionMessage(page, kSystemsNoMemory, "ERROR");
    return 0;
  }
  MarkLeftEnds(page, *list, buf);
  // A failure here skips the later passes, but the buffer is still freed and marks already set
  // stay in the list.
  const bool ok = JoinStaves(page, *list, buf);
  if (ok) {
    MarkRightEnds(page, *list, buf);
    MarkGroups(*list);
    if (list->count % 2 == 0) MarkStaffPairs(*list);
  }
  MemUnlock(block);
  MemFree(block);
  return ok ? 1 : 0;
}
