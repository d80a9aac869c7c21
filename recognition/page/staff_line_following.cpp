/*
 * Follows staff lines outward from their end points, then settles one side of a staff on a common
 * end; side 0 is the left and side 1 the right. ExtendLines repeats LineFollowStep, which probes
 * the rows around an end, and stores each step in the line's points. ReachStaveEnds takes a band
 * around the reference line's end, in mode 1 adjusted by ImproveEnds first, and looks for the
 * lines in its row profile. ImproveEnds and ReachStaveEnds lock the same work buffer in turn, and
 * each new profile overwrites the one before.
 */
#include <algorithm>
#include <cstdlib>

#include "recognition/page/recognition_messages.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_tracking.h"

namespace {

// A profile takes one 16-bit value per row or column, so this is also the largest band size that
// may be profiled into the buffer.
constexpr int kWorkValues = static_cast<int>(StaffWorkBlocks::kWorkBytes / 2);

// The end finders' work buffer, locked for one step.
class WorkBuffer {
 public:
  WorkBuffer(const RecognitionPage& page, const char* caption) : page_(page), handle_(page.work.workHandle) {
    values_ = handle_ ? static_cast<int16_t*>(MemLock(handle_)) : nullptr;
    if (!values_) ShowRecognitionMessage(page, "Memory", caption);
  }
  // False (after the message) when the buffer stays locked.
  bool Release() {
    if (!values_) return false;
    // Cleared before the unlock so that the destructor does not unlock a second time.
    values_ = nullptr;
    if (MemUnlock(handle_)) {
      ShowRecognitionMessage(page_, "Memory", "");
      return false;
    }
    return true;
  }
  ~WorkBuffer() {
    if (values_) MemUnlock(handle_);
  }
  int16_t* values() const { return values_; }

 private:
  const RecognitionPage& page_;
  HMEM handle_;
  int16_t* values_;
};

// Tries the probes of one row; true with the new end in x when one reaches more than u beyond it.
bool ProbeRow(const RecognitionPage& page, int16_t* record, int side, int& x) {
  // The first probe lies 2 pixels inside the end and needs a plain run longer than u; the others
  // lie beyond it and bridge gaps. With x = 1000 on the right side and S = 48 they fall on 998,
  // 1006, 1024 and 1048, with minimum lengths u, 24, 24 and 48.
  const int u = page.unit, S = page.sixthInch;
  const int out = side == 0 ? -1 : 1;
  const struct { int at; int minimum; bool bridged; } probes[4] = {
      {x - 2 * out, u, false}, {x + out * (S / 8), S / 2, true}, {x + out * (S / 2), S / 2, true}, {x + out * S, S, true}};
  for (const auto& probe : probes) {
    int end = 0;
    const int len = probe.bridged ? BridgedRunAt(page, record, probe.at, end) : RunAt(page, record, probe.at, end);
    if (len <= probe.minimum) continue;
    const int start = end - len;
    if (side == 0 && start < x - u) {
      x = start;
      return true;
    }
    if (side == 1 && end > x + u) {
      x = end;
      return true;
    }
  }
  return false;
}

int EndX(const TrackLine& line, int side) { return side == 0 ? line.Front().x : line.Back().x; }
int EndY(const TrackLine& line, int side) { return side == 0 ? line.Front().y : line.Back().y; }
void SetEnd(TrackLine& line, int side, int x, int y) { (side == 0 ? line.Front() : line.Back()) = {I16(x), I16(y)}; }

}  // namespace

// Searches upward and downward from the end row separately, keeping the farthest x reached and its
// row for each, then picks one direction. On 0 newX and newY are left unset. At least two points
// are needed, because the slope of the outermost segment is what a new end is compared with.
int LineFollowStep(const RecognitionPage& page, const TrackLine& line, int side, int& newX, int& newY) {
  const int u = page.unit, S = page.sixthInch, dpi = page.dpi;
  if (line.Count() < 2) return 0;
  const StaffPoint& endPoint = side == 0 ? line.Front() : line.Back();
  const StaffPoint& inner = line.points[side == 0 ? line.first + 1 : line.end - 2];
  const int ex = endPoint.x, ey = endPoint.y;
  const int s0 = PointSlope(inner.x, inner.y, ex, ey);
  // At 300 dpi this is 9 - 2 = 7 rows in each direction, the end row included. Misses are not
  // reset by a hit.
  const int maxMisses = dpi / 32 - dpi / 128;
  int rx[2], ry[2];
  for (int dir = 0; dir < 2; ++dir) {
    int x = ex, y = ey, row = ey, misses = 0;
    while (misses < maxMisses) {
      int16_t* record = GetRowRecord(page, row, page.rowRuns.words);
      if (!record) break;
      if (ProbeRow(page, record, side, x)) {
        // A hit stays on the row and probes again from the new x. This cannot go on forever, since
        // each hit moves x outward by more than u.
        y = row;
        continue;
      }
      ++misses;
      row += dir == 0 ? -1 : 1;
    }
    rx[dir] = x;
    ry[dir] = y;
  }
  bool ok[2];
  for (int dir = 0; dir < 2; ++dir) {
    const int dx = rx[dir] - ex;
    if (dx == 0) {
      ok[dir] = false;
      continue;
    }
    const int slope = std::abs(dx) > u ? PointSlope(ex, ey, rx[dir], ry[dir]) : 4095;
    const int change = std::abs(slope - s0);
    // A small slope change is accepted at any distance, a larger one only after a move of more
    // than 2 * S, where a difference of one row weighs less in the slope.
    ok[dir] = change < 15 || (std::abs(dx) > 2 * S && change < 63);
  }
  auto beyond = [&](int a, int b) { return side == 0 ? rx[a] < rx[b] : rx[a] > rx[b]; };
  int win;
  // With both directions accepted the farther one wins, and a tie goes downward. A single accepted
  // direction must also reach farther than the rejected one: on the right side, 1030 accepted
  // against 1040 rejected gives no step.
  if (ok[0] && ok[1]) win = beyond(0, 1) ? 0 : 1;
  else if (ok[0] && beyond(0, 1)) win = 0;
  else if (ok[1] && beyond(1, 0)) win = 1;
  else return 0;
  newX = rx[win];
  newY = ry[win];
  return 1;
}

// Takes up to nine steps per line and stops at the first that finds nothing. On the left it also
// stops near the page edge, at 300 dpi within 4 + 2 = 6 columns.
void ExtendLines(const RecognitionPage& page, TrackRecord& track, int side) {
  const int u = page.unit, S = page.sixthInch, dpi = page.dpi;
  for (int slot = track.header.first; slot < track.header.end; ++slot) {
    TrackLine& line = track.Line(slot);
    if (IsLostLine(line)) continue;
    StaffPoint* p = line.points;
    for (int step = 0; step < 9; ++step) {
      if (side == 0 && line.Front().x <= dpi / 64 + dpi / 128) break;
      int x, y;
      if (!LineFollowStep(page, line, side, x, y)) break;
      if (side == 1) {
        // Once the point array is full the last point is moved outward instead, so the line still
        // grows without overrunning its room.
        if (x - line.Back().x >= u && line.end < kLinePointRoom) p[line.end++] = {I16(x), I16(y)};
        else line.Back() = {I16(x), I16(y)};
        continue;
      }
      const int f = line.first;
      const int oldSlope = PointSlope(p[f + 1].x, p[f + 1].y, p[f].x, p[f].y);
      const int newSlope = PointSlope(p[f + 1].x, p[f + 1].y, x, y);
      // A point is put in front only for a step longer than S, with a free slot before first, and
      // when the slope changes by less than the old slope itself: 5 to 8 adds a point, while an
      // old slope of 0 never does. Otherwise the front point moves and the segment gets longer.
      if (p[f].x - x > S && f > 0 && std::abs(oldSlope) > std::abs(newSlope - oldSlope)) p[--line.first] = {I16(x), I16(y)};
      else p[f] = {I16(x), I16(y)};
    }
  }
}

// Looks for the row nearest the middle of the window whose profile exceeds a level, lowering the
// level by v / 2 a round. With s = 100 and v = 20 the rows are tried as 110, 109, 111, 108 and so
// on. The result is the stretch's length, counted away from the middle within the window; start
// becomes the row nearest the middle, not the stretch's top. On 0 start and peak are zeroed.
int FindProfileStretch(const RecognitionPage& page, int& start, int& peak, int v, int maximum, int floor,
                       const int16_t* profile, int rows) {
  const int u = page.unit;
  v = std::max(v, 1);
  const int s = start;
  const int lo = std::max(s, 0), hi = std::min(s + v, rows);  // the window's rows
  const int mid = s + (v + 1) / 2;
  // With maximum 150, u = 3, v = 20 and floor 40 the levels run 144, 134 and on down to 54,
  // staying above floor + v / 2 = 50.
  int d = maximum - std::max(2 * u, 4);
  while (d <= 8 * v && d > floor + v / 2) {
    for (int k = 0; k <= v; ++k) {
      for (int dir : {1, -1}) {
        const int r = dir > 0 ? mid + k : mid - 1 - k;
        if (r < lo || r >= hi || profile[r] <= d) continue;
        int length = 0, best = 0;
        for (int q = r; q >= lo && q < hi && profile[q] > d; q += dir) {
          ++length;
          best = std::max<int>(best, profile[q]);
        }
        start = r;
        peak = best;
        return length;
      }
    }
    if (d <= v / 2) break;
    d -= v / 2;
  }
  start = 0;
  peak = 0;
  return 0;
}

// Walks outward from start to the first column with almost no ink. When there is none the result
// lies just outside the profile, -1 on the left or width on the right, so it must not be used as
// an index unchecked.
int FindLowStretch(const RecognitionPage& page, int start, int width, int side, const int16_t* profile) {
  const int low = std::max<int>(page.unit, 2);
  if (side == 0) {
    for (int c = std::min(start, width - 1); c >= 0; --c)
      if (profile[c] < low) return c;
    return -1;
  }
  for (int c = std::max(start, 0); c < width; ++c)
    if (profile[c] < low) return c;
  return width;
}

// Moves the reference line's end to where the ink between the outermost lines stops, and fits the
// band around it. The caller goes on with end and band, whatever the return value.
int ImproveEnds(const RecognitionPage& page, TrackRecord& track, int& end, ShortRect& band, int side) {
  const int u = page.unit;
  const int v = track.header.spacing;
  WorkBuffer work(page, "ImproveEnds\nlock small proj. buff");
  int16_t* profile = work.values();
  if (!profile) return 0;
  const TrackLine& top = track.Line(track.header.first);
  const TrackLine& bottom = track.Line(track.header.end - 1);
  const ShortRect r = ClampedToPage(page, band.left, EndY(top, side) - v / 4, band.right, EndY(bottom, side) + v / 4);
  const int width = r.right - r.left;
  int mn = 0, mx, mean;
  const bool valid = width > 0 && width <= kWorkValues && r.bottom > r.top;
  if (valid) ColumnProfile(page, r, mn, mx, mean, profile, page.columnRuns.words);
  int result = 0;
  // Without a column below u there is no gap in which the staff could end.
  if (valid && mn < u) {
    EndCluster& outer = track.header.Outer(side);
    const EndCluster& next = track.header.Next(side);
    if (outer.lines < next.lines) outer.x = next.x, outer.lines = next.lines, outer.line = next.line;
    // Starts one spacing inside the cluster and goes outward. On the left with outer.x = 200, v =
    // 20 and r.left = 120 the search starts at index 100; a low column at index 70 gives x = 190.
    const int from = side == 0 ? outer.x + v - r.left : outer.x - v - r.left;
    const int x = r.left + FindLowStretch(page, from, width, side, profile);
    outer.x = I16(x);
    TrackLine& reference = track.Line(outer.line);
    SetEnd(reference, side, x, EndY(reference, side));
    if (side == 0) {
      band.left = I16(std::max(0, x - 2 * v));
      band.right = I16(std::min<int>(page.geometry.width, std::max<int>(band.right, x + 8 * v)));
    } else {
      band.right = I16(std::min<int>(page.geometry.width, x + 2 * v));
      band.left = I16(std::max(0, std::min<int>(band.left, x - 8 * v)));
    }
    end = x;
    result = 1;
  } else {
    end = band.right;
  }
  if (!work.Release()) return 0;
  return result;
}

// Returns 1 only when the lines are to keep their ends and the estimate agrees with the present
// end within u. 0 covers the rest: ends rewritten, lines trimmed, a differing estimate, or a
// failure.
int ReachStaveEnds(const RecognitionPage& page, TrackRecord& track, int mode, int side) {
  const int u = page.unit, W = page.geometry.width;
  const int v = std::max<int>(track.header.spacing, 1);
  const int first = track.header.first, endSlot = track.header.end;
  int lines = 0;  // lines with ink to find: lost lines are left out
  for (int slot = first; slot < endSlot; ++slot) lines += IsLostLine(track.Line(slot)) ? 0 : 1;
  const int ref = track.header.Outer(side).line;
  if (lines <= 0 || ref < first || ref >= endSlot) return 0;
  TrackLine& refLine = track.Line(ref);
  const int xe = EndX(refLine, side), ye = EndY(refLine, side);
  // With v = 20, five slots, the middle one as reference and ye = 500, the band covers rows 420 to
  // 580: the expected lines plus 2 * v on both sides.
  ShortRect band = ClampedToPage(page, xe - 4 * v, ye - (ref - first) * v - 2 * v, xe + 4 * v,
                            ye + (endSlot - 1 - ref) * v + 2 * v);
  int improved = 0;
  if (mode == 0) {
    if (side == 0) {
      // Shifts the band inward, so that before clamping it covers 2 * v outside the end and 6 * v
      // inside.
      band.left = I16(std::min<int>(band.left + 2 * v, W));
      band.right = I16(std::min<int>(band.right + 2 * v, W));
    } else {
      band.left = I16(std::max(band.left - 2 * v, 0));
      band.right = I16(std::max(band.right - 2 * v, 0));
    }
  } else {
    ImproveEnds(page, track, improved, band, side);
    band = ClampedToPage(page, band.left, band.top - v / 2, band.right, band.bottom + v / 2);
  }
  WorkBuffer work(page, "ReachStaveEnds\nlock small proj. buff");
  int16_t* profile = work.values();
  if (!profile) return 0;
  const int rows = band.bottom - band.top, width = band.right - band.left;
  if (rows <= 0 || width <= 0 || rows > kWorkValues || width > kWorkValues) {
    work.Release();
    return 0;
  }
  int mn, mx, mean;
  RowProfile(page, band, mn, mx, mean, profile, page.rowRuns.words);
  const int floor = mean - mn / 4;
  int foundY[kTrackSlots] = {}, peak[kTrackSlots] = {};
  bool found[kTrackSlots] = {};
  int count = 0;
  auto search = [&](int slot, int windowStart) {
    int s = windowStart, p = 0;
    if (FindProfileStretch(page, s, p, v, mx, floor, profile, rows) == 0) return false;
    found[slot] = true;
    foundY[slot] = band.top + s;
    peak[slot] = p;
    ++count;
    return true;
  };
  // The reference line is searched first, in a window centred on its end row. Each line found then
  // places the window of its neighbour one spacing on, and the first miss ends the chain in that
  // direction.
  if (search(ref, std::max(0, ye - band.top - v / 2))) {
    int previous = foundY[ref];
    for (int slot = ref - 1; slot >= first; --slot) {
      const int expected = previous - v;
      if (expected < band.top) break;
      if (IsLostLine(track.Line(slot))) {  // no ink to find: the chain steps over it
        previous = expected;
        continue;
      }
      if (!search(slot, std::max(0, expected - v / 2 - band.top))) break;
      previous = foundY[slot];
    }
    previous = ye;
    for (int slot = ref + 1; slot < endSlot; ++slot) {
      const int expected = previous + v;
      if (expected > band.bottom - v) break;
      if (IsLostLine(track.Line(slot))) {
        previous = expected;
        continue;
      }
      if (!search(slot, std::min(expected - v / 2 - band.top, rows - v))) break;
      previous = foundY[slot];
    }
  }
  int e = mode == 0 ? xe : improved;
  int smallest = 32767;
  long peaks = 0;
  for (int slot = first; slot < endSlot; ++slot)
    if (found[slot]) smallest = std::min(smallest, peak[slot]), peaks += peak[slot];
  if (mode == 1) {
    int cmn, cmx, cmean;
    // Overwrites the row profile, so it has to come after the line searches. When every column
    // holds more than u + u / 2 ink, the estimate goes to the band's outer edge.
    ColumnProfile(page, band, cmn, cmx, cmean, profile, page.columnRuns.words);
    if (cmn > u + u / 2) smallest = width;
  }
  // Takes the ink to run unbroken from the band's inner edge. On the left, a band from 100 to 260
  // with a smallest peak of 140 gives an end at 120.
  const int estimate = side == 0 ? band.right - smallest : band.left + smallest;
  int result = 0;
  if (std::abs(e - estimate) > u) {
    e = side == 0 ? std::min(e, estimate) : std::max(e, estimate);
    result = -1;
  }
  if (side == 0 && mode == 1 && count < lines) {
    const int refX = refLine.Front().x;
    if (refLine.Count() >= 2 && refLine.points[refLine.first + 1].x - refX > 16 * v) {
      for (int slot = first; slot < endSlot; ++slot) {
        if (!found[slot]) continue;
        TrackLine& line = track.Line(slot);
        if (line.Count() < 2) continue;
        StaffPoint& a = line.points[line.first];
        const StaffPoint& b = line.points[line.first + 1];
        // Cuts a long first segment back to 16 * v right of the reference end; the limit of 17 * v
        // keeps the new point left of b. With refX = 100, v = 20, a = (100, 500) and b = (500,
        // 508) the new point is (420, 506).
        if (b.x - refX > 17 * v) {
          const int x = refX + 16 * v;
          const int dx = b.x - a.x;
          const int y = dx ? a.y + (b.y - a.y) * (x - a.x) / dx : a.y;
          a = {I16(x), I16(y)};
        } else if (line.Count() > 2) {
          ++line.first;
        }
      }
    }
    work.Release();
    return 0;
  }
  // Missing lines add nothing to peaks but still count in lines. With v = 20, width 160 and five
  // lines, a sum below 400 leaves the ends alone. When no line was found the sum is 0 and this
  // holds, so the meaningless estimate is never stored.
  const bool reached =
      peaks / lines < (std::min(8 * v, width) + 1) / 2 ||
      (mode == 0 && (side == 0 ? band.left <= u : band.right >= W - u)) || count < lines - 2;
  if (reached) {
    ++result;
  } else {
    for (int slot = first; slot < endSlot; ++slot) {
      if (!found[slot]) continue;
      TrackLine& line = track.Line(slot);
      // A row more than (v - 1) / 2 off the old end, 9 for v = 20, does not fit the points
      // followed on this side, so the range goes back to its initial index. This must precede
      // SetEnd, which writes to the then outermost point.
      if (std::abs(EndY(line, side) - foundY[slot]) > (v - 1) / 2) {
        if (side == 0) line.first = kLineInitial;
        else line.end = kLineInitialEnd;
      }
      SetEnd(line, side, e, foundY[slot]);
    }
  }
  if (!work.Release()) return 0;
  return std::max(result, 0);
}
