// Profile helpers shared by the barline passes.
#pragma once

#include <algorithm>

#include "recognition/page/barlines.h"
#include "recognition/page/run_length_page.h"

namespace barline_profiles {

// Profile slots of the context's buffer.
enum Slot : int { kMain = 0, kSide1, kSide2, kSide3, kRows, kSlotCount };

struct Prof {
  ShortRect r;
  int min = 0, max = 0, mean = 0;
  const int16_t* v = nullptr;
  bool ok() const { return v != nullptr; }
  int width() const { return r.right - r.left; }
  int height() const { return r.bottom - r.top; }
  // The value at page column x (row y for a row profile); 0 outside.
  int at(int x, bool rows = false) const {
    const int a = rows ? r.top : r.left, b = rows ? r.bottom : r.right;
    return v && x >= a && x < b ? v[x - a] : 0;
  }
};

// The column profile of r into a slot, or its row profile into the row slot.
inline Prof TakeProfile(BarlineProfileBuffer& c, const ShortRect& r, int slot, bool rows) {
  Prof p;
  p.r = r;
  const int length = rows ? r.bottom - r.top : r.right - r.left;
  if (r.right <= r.left || r.bottom <= r.top || length > c.slotSize) return p;
  int16_t* buffer = c.buffer + static_cast<size_t>(slot) * c.slotSize;
  if (rows) RowProfile(c.page, r, p.min, p.max, p.mean, buffer, c.page.rowRuns.words);
  else ColumnProfile(c.page, r, p.min, p.max, p.mean, buffer, c.page.columnRuns.words);
  p.v = buffer;
  return p;
}

inline Prof Columns(BarlineProfileBuffer& c, const ShortRect& r, int slot = kMain) { return TakeProfile(c, r, slot, false); }
inline Prof Rows(BarlineProfileBuffer& c, const ShortRect& r) { return TakeProfile(c, r, kRows, true); }

inline ShortRect Clamp(const BarlineProfileBuffer& c, int x0, int y0, int x1, int y1) {
  return ClampedToPage(c.page, x0, y0, x1, y1);
}

// Every row of the rectangle holds ink.
inline bool EveryRowBlack(BarlineProfileBuffer& c, const ShortRect& r) {
  const Prof p = Rows(c, r);
  return p.ok() && p.min > 0;
}

// The heights of the top and bottom lines of a staff at x.
inline void LinesAt(const StaffRecord& s, int x, int& y1, int& y5) {
  int32_t v[6] = {x};
  GetStaffLinesAt(v, s);
  y1 = v[1];
  y5 = v[5];
}

inline StaffRecord& Current(BarlineContext& c) { return c.page.staffList->staves[c.page.staffList->current]; }
inline void SetCurrent(BarlineContext& c, int i) {
  c.page.staffList->current = i;
  c.page.staffList->currentRecord = &c.page.staffList->staves[i];
}

// The column nearest the middle of the profile (alternately left and right) reaching level, within
// [from, to); -1 when none.
inline int FindFromMiddle(const Prof& p, int level, int from, int to) {
  const int mid = (p.r.left + p.r.right) / 2;
  for (int d = 0; mid - d >= from || mid + d < to; ++d) {
    if (mid - d >= from && mid - d < to && p.at(mid - d) >= level) return mid - d;
    if (d > 0 && mid + d < to && mid + d >= from && p.at(mid + d) >= level) return mid + d;
  }
  return -1;
}

// Widens [s, e) over neighbouring columns reaching level.
inline void Widen(const Prof& p, int level, int& s, int& e) {
  while (s > p.r.left && p.at(s - 1) >= level) --s;
  while (e < p.r.right && p.at(e) >= level) ++e;
}

inline int CountAtLeast(const Prof& p, int level, int from, int to) {
  int n = 0;
  for (int x = std::max<int>(from, p.r.left); x < std::min<int>(to, p.r.right); ++x) n += p.at(x) >= level;
  return n;
}

}  // namespace barline_profiles
