#include <algorithm>
#include <cstdlib>

#include "recognition/page/recognition_messages.h"
#include "recognition/page/run_length_page.h"
#include "recognition/page/staff_tracking.h"

namespace {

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

int EndX(const int16_t* line, int side) { return side == 0 ? line[line[kLineFirst]] : line[line[kLineEnd] - 2]; }
int EndY(const int16_t* line, int side) { return side == 0 ? line[line[kLineFirst] + 1] : line[line[kLineEnd] - 1]; }
void SetEnd(int16_t* line, int side, int x, int y) {
  const int k = side == 0 ? line[kLineFirst] : line[kLineEnd] - 2;
  line[k] = I16(x);
  line[k + 1] = I16(y);
}

}  // namespace

int LineFollowStep(const RecognitionPage& page, const int16_t* line, int side, int& newX, int& newY) {
  const int u = page.unit, S = page.sixthInch, dpi = page.dpi;
  const int first = line[kLineFirst], end = line[kLineEnd];
  if (end - first < 4) return 0;
  const int k = side == 0 ? first : end - 2;
  const int n = side == 0 ? first + 2 : end - 4;
  const int ex = line[k], ey = line[k + 1];
  const int s0 = PointSlope(line[n], line[n + 1], ex, ey);
  const int maxMisses = dpi / 32 - dpi / 128;
  int rx[2], ry[2];
  for (int dir = 0; dir < 2; ++dir) {
    int x = ex, y = ey, row = ey, misses = 0;
    while (misses < maxMisses) {
      int16_t* record = GetRowRecord(page, row, page.rowRuns.words);
      if (!record) break;
      if (ProbeRow(page, record, side, x)) {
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
    ok[dir] = change < 15 || (std::abs(dx) > 2 * S && change < 63);
  }
  auto beyond = [&](int a, int b) { return side == 0 ? rx[a] < rx[b] : rx[a] > rx[b]; };
  int win;
  if (ok[0] && ok[1]) win = beyond(0, 1) ? 0 : 1;
  else if (ok[0] && beyond(0, 1)) win = 0;
  else if (ok[1] && beyond(1, 0)) win = 1;
  else return 0;
  newX = rx[win];
  newY = ry[win];
  return 1;
}

void ExtendLines(const RecognitionPage& page, int16_t* track, int side) {
  const int u = page.unit, S = page.sixthInch, dpi = page.dpi;
  for (int slot = track[kTrFirst]; slot < track[kTrEnd]; ++slot) {
    int16_t* line = TrackSlot(track, slot);
    for (int step = 0; step < 9; ++step) {
      if (side == 0 && line[line[kLineFirst]] <= dpi / 64 + dpi / 128) break;
      int x, y;
      if (!LineFollowStep(page, line, side, x, y)) break;
      if (side == 1) {
        const int e = line[kLineEnd];
        if (x - line[e - 2] >= u && e < kTrackSlotWords) {
          line[e] = I16(x);
          line[e + 1] = I16(y);
          line[kLineEnd] = I16(e + 2);
        } else {
          line[e - 2] = I16(x);
          line[e - 1] = I16(y);
        }
        continue;
      }
      const int f = line[kLineFirst];
      const int oldSlope = PointSlope(line[f + 2], line[f + 3], line[f], line[f + 1]);
      const int newSlope = PointSlope(line[f + 2], line[f + 3], x, y);
      if (line[f] - x > S && f > kLinePoints && std::abs(oldSlope) > std::abs(newSlope - oldSlope)) {
        line[f - 2] = I16(x);
        line[f - 1] = I16(y);
        line[kLineFirst] = I16(f - 2);
      } else {
        line[f] = I16(x);
        line[f + 1] = I16(y);
      }
    }
  }
}

int FindProfileStretch(const RecognitionPage& page, int& start, int& peak, int v, int maximum, int floor,
                       const int16_t* profile, int rows) {
  const int u = page.unit;
  v = std::max(v, 1);
  const int s = start;
  const int lo = std::max(s, 0), hi = std::min(s + v, rows);  // the window's rows
  const int mid = s + (v + 1) / 2;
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

int ImproveEnds(const RecognitionPage& page, int16_t* track, int& end, ShortRect& band, int side) {
  const int u = page.unit;
  const int v = track[kTrSpacing];
  WorkBuffer work(page, "ImproveEnds\nlock small proj. buff");
  int16_t* profile = work.values();
  if (!profile) return 0;
  const int16_t* top = TrackSlot(track, track[kTrFirst]);
  const int16_t* bottom = TrackSlot(track, track[kTrEnd] - 1);
  const ShortRect r = ClampedToPage(page, band.left, EndY(top, side) - v / 4, band.right, EndY(bottom, side) + v / 4);
  const int width = r.right - r.left;
  int mn = 0, mx, mean;
  const bool valid = width > 0 && width <= kWorkValues && r.bottom > r.top;
  if (valid) ColumnProfile(page, r, mn, mx, mean, profile, page.columnRuns.words);
  int result = 0;
  if (valid && mn < u) {
    int16_t* h = track + (side == 0 ? kTrLeftOuter : kTrRightOuter);
    if (h[1] < h[5]) h[0] = h[4], h[1] = h[5], h[2] = h[6];
    const int from = side == 0 ? h[0] + v - r.left : h[0] - v - r.left;
    const int x = r.left + FindLowStretch(page, from, width, side, profile);
    h[0] = I16(x);
    int16_t* reference = TrackSlot(track, h[2]);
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

int ReachStaveEnds(const RecognitionPage& page, int16_t* track, int mode, int side) {
  const int u = page.unit, W = page.geometry.width;
  const int v = std::max<int>(track[kTrSpacing], 1);
  const int first = track[kTrFirst], endSlot = track[kTrEnd];
  const int lines = endSlot - first;
  const int ref = track[side == 0 ? kTrLeftOuter + 2 : kTrRightOuter + 2];
  if (lines <= 0 || ref < first || ref >= endSlot) return 0;
  int16_t* refLine = TrackSlot(track, ref);
  const int xe = EndX(refLine, side), ye = EndY(refLine, side);
  ShortRect band = ClampedToPage(page, xe - 4 * v, ye - (ref - first) * v - 2 * v, xe + 4 * v,
                            ye + (endSlot - 1 - ref) * v + 2 * v);
  int improved = 0;
  if (mode == 0) {
    if (side == 0) {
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
  if (search(ref, std::max(0, ye - band.top - v / 2))) {
    int previous = foundY[ref];
    for (int slot = ref - 1; slot >= first; --slot) {
      const int expected = previous - v;
      if (expected < band.top) break;
      if (!search(slot, std::max(0, expected - v / 2 - band.top))) break;
      previous = foundY[slot];
    }
    previous = ye;
    for (int slot = ref + 1; slot < endSlot; ++slot) {
      const int expected = previous + v;
      if (expected > band.bottom - v) break;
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
    ColumnProfile(page, band, cmn, cmx, cmean, profile, page.columnRuns.words);
    if (cmn > u + u / 2) smallest = width;
  }
  const int estimate = side == 0 ? band.right - smallest : band.left + smallest;
  int result = 0;
  if (std::abs(e - estimate) > u) {
    e = side == 0 ? std::min(e, estimate) : std::max(e, estimate);
    result = -1;
  }
  if (side == 0 && mode == 1 && count < 5) {
    const int16_t* r = refLine;
    const int rf = r[kLineFirst];
    const int refX = r[rf];
    if (r[kLineEnd] - rf >= 4 && r[rf + 2] - refX > 16 * v) {
      for (int slot = first; slot < endSlot; ++slot) {
        if (!found[slot]) continue;
        int16_t* line = TrackSlot(track, slot);
        const int f = line[kLineFirst];
        if (line[kLineEnd] - f < 4) continue;
        if (line[f + 2] - refX > 17 * v) {
          const int x = refX + 16 * v;
          const int dx = line[f + 2] - line[f];
          const int y = dx ? line[f + 1] + (line[f + 3] - line[f + 1]) * (x - line[f]) / dx : line[f + 1];
          line[f] = I16(x);
          line[f + 1] = I16(y);
        } else if (line[kLineEnd] - f > 4) {
          line[kLineFirst] = I16(f + 2);
        }
      }
    }
    work.Release();
    return 0;
  }
  const bool reached =
      peaks / lines < (std::min(8 * v, width) + 1) / 2 ||
      (mode == 0 && (side == 0 ? band.left <= u : band.right >= W - u)) || count < lines - 2;
  if (reached) {
    ++result;
  } else {
    for (int slot = first; slot < endSlot; ++slot) {
      if (!found[slot]) continue;
      int16_t* line = TrackSlot(track, slot);
      if (std::abs(EndY(line, side) - foundY[slot]) > (v - 1) / 2) {
        if (side == 0) line[kLineFirst] = kLineInitial;
        else line[kLineEnd] = kLineInitialEnd;
      }
      SetEnd(line, side, e, foundY[slot]);
    }
  }
  if (!work.Release()) return 0;
  return std::max(result, 0);
}
