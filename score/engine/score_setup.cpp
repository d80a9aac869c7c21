/*
 * Sets up scores and lays them out: it fills the header, parts, pages, systems and staves from a
 * settings block, refits the systems of one score onto the pages of another, and changes indents,
 * brackets, staff kinds and display values in bulk. Row 0 is the usual working position and row 3
 * serves for side trips. A block is appended by moving row 0 with `PrepareAppend` and handing its
 * result to an insert or copy call. The rectangle functions take a y and return the one for what
 * comes next, so callers thread that value from staff to staff and system to system.
 */
#include "score/engine/score_setup.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "platform/resources.h"
#include "platform/text.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_header_copy.h"
#include "score/model/score_removal.h"
#include "score/model/score_units.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_respacing.h"
#include "score/model/staff_stream.h"

namespace {

constexpr unsigned kPageEnlargeMessage = 119;
constexpr unsigned kMbOkCancel = 0x1, kMbIconWarning = 0x30;
constexpr int kIdOk = 1;
constexpr int kScopeScore = 16;
constexpr int kTitleChars = 47, kPartNameChars = 127;
constexpr int kDefaultKindHeight = 90;
constexpr int kTitleBaselineMin = 100;

int Dpi(const uint8_t* f) { return Get16(f, page_format::kDpi); }
int PageWidth(const uint8_t* f) { return Get16(f, page_format::kWidth); }
int PageHeight(const uint8_t* f) { return Get16(f, page_format::kHeight); }
int TopMargin(const uint8_t* f) { return Get16(f, page_format::kTopMargin); }
int BottomMargin(const uint8_t* f) { return Get16(f, page_format::kBottomMargin); }
int LeftMargin(const uint8_t* f) { return Get16(f, page_format::kLeftMargin); }
int RightMargin(const uint8_t* f) { return Get16(f, page_format::kRightMargin); }

int PixelsFromInches(double inches, int dpi) {
  return static_cast<int>(ConvertLength(inches, kUnitInches, kUnitPixels, dpi));
}

// Doesn't check `i`; callers make sure it lies within the table's count.
int KindHeightOfEntry(ScoreHeader* h, const uint8_t* table, int i) {
  return StaffKindHeight(h->staffKinds, table[staff_table::kEntries + staff_table::kEntrySize * i + staff_table::kKind]);
}

void Refresh(CScoreEngine& score) { score.RefreshControllers(true); }

// Calls fn for every staff of the score with row 0 standing on it.
void ForEachScoreStaff(ScoreHeader* h, const std::function<void()>& fn) {
  // The guard puts row 0 back at the end. `fn` must leave the row on its staff and add or remove
  // no blocks, because the loop bounds are read beforehand and the row is stepped out level by
  // level.
  RowGuard keep(h, 0);
  for (int part = 0; part < ScoreGetPartCount(h); ++part) {
    if (!CursorEnterPart(h, 0, part)) continue;
    const int pages = CursorGetPageCount(h, 0);
    for (int page = 0; page < pages; ++page) {
      if (!CursorEnterPage(h, 0, page)) continue;
      const int systems = CursorGetSystemCount(h, 0);
      for (int system = 0; system < systems; ++system) {
        if (!CursorEnterSystem(h, 0, system)) continue;
        const int staves = CursorGetStaffCount(h, 0);
        for (int staff = 0; staff < staves; ++staff) {
          if (!CursorEnterStaff(h, 0, staff)) continue;
          fn();
          CursorLeaveStaff(h, 0);
        }
        CursorLeaveSystem(h, 0);
      }
      CursorLeavePage(h, 0);
    }
    CursorLeavePart(h, 0);
  }
}

// Walks the pages and systems of row `row`'s part, calling fn with the row on each system.
void ForEachPartSystem(ScoreHeader* h, int row, const std::function<void()>& fn) {
  // Unlike the walk above this one restores nothing and leaves the row on the part; callers that
  // need their position hold a `RowGuard`.
  CursorLeaveTo(h, row, kDepthPart);
  const int pages = CursorGetPageCount(h, row);
  for (int page = 0; page < pages; ++page) {
    if (!CursorEnterPage(h, row, page)) continue;
    const int systems = CursorGetSystemCount(h, row);
    for (int system = 0; system < systems; ++system) {
      if (!CursorEnterSystem(h, row, system)) continue;
      fn();
      CursorLeaveSystem(h, row);
    }
    CursorLeavePage(h, row);
  }
}

}  // namespace

// Puts row 0 on the last existing block of the given depth and returns the position to insert at:
// `kNextIndex`, or 0 when there is no such block yet and row 0 stays on the parent.
int PrepareAppend(ScoreHeader* h, int depth) {
  // Halving a depth gives its parent from the page down; the part is the one level where that
  // doesn't lead to the score, so it is named.
  const int parent = depth == kDepthPart ? kDepthScore : depth >> 1;
  CursorLeaveTo(h, 0, parent);
  int n = 0;
  switch (depth) {
    case kDepthPart: n = ScoreGetPartCount(h); break;
    case kDepthPage: n = CursorGetPageCount(h, 0); break;
    case kDepthSystem: n = CursorGetSystemCount(h, 0); break;
    default: n = CursorGetStaffCount(h, 0); break;
  }
  if (n <= 0) return 0;
  const int ok = depth == kDepthPart     ? CursorEnterPart(h, 0, n - 1)
                 : depth == kDepthPage   ? CursorEnterPage(h, 0, n - 1)
                 : depth == kDepthSystem ? CursorEnterSystem(h, 0, n - 1)
                                         : CursorEnterStaff(h, 0, n - 1);
  return ok ? kNextIndex : 0;
}

namespace {

void StoreText(char* field, size_t size, const QString& text, int maxChars) {
  CopyToField(field, size, ToCp1252(text.left(maxChars)));
}

// The end record of a span start in the same stream: the first later record of the end tag whose
// identifying value matches; -1 when none.
int FindSpanEnd(uint8_t* stream, int startOffset, const char* endTag, size_t startId, size_t endId) {
  // Start and end records keep the identifier at different places, hence the two offsets. Matching
  // by identifier keeps overlapping spans of one staff apart.
  const uint16_t id = GetU16(StreamRecordAt(stream, startOffset), startId);
  int found = -1;
  ForEachRecord(stream, startOffset, [&](int at, uint8_t* rec) {
    if (at != startOffset && TagIs(rec, endTag) && GetU16(rec, endId) == id) {
      found = at;
      return false;
    }
    return true;
  });
  return found;
}

// Every start of a pair in every staff: selected starts and their ends changed by `change`. A
// start without an end skips the rest of its staff.
void ApplyToPairs(CScoreEngine& score, const char* startTag, const char* endTag, size_t startId, size_t endId,
                  const std::function<bool(const uint8_t*)>& selected,
                  const std::function<void(uint8_t*, uint8_t*)>& change) {
  ScoreHeader* h = score.Header();
  ForEachScoreStaff(h, [&] {
    uint8_t* stream = CursorStream(h, 0);
    if (!stream) return;
    ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
      if (!TagIs(rec, startTag)) return true;
      // The end is looked for before `selected` is asked, so even a start that wouldn't be changed
      // stops the staff when its end is missing. `change` has to write in place, since the walk
      // goes on from these records.
      const int end = FindSpanEnd(stream, at, endTag, startId, endId);
      if (end < 0) return false;
      if (selected(rec)) change(rec, StreamRecordAt(stream, end));
      return true;
    });
  });
}

void ApplyToSingles(CScoreEngine& score, const char* tag, const std::function<void(uint8_t*)>& change) {
  ScoreHeader* h = score.Header();
  ForEachScoreStaff(h, [&] {
    ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
      if (TagIs(rec, tag)) change(rec);
      return true;
    });
  });
}

// Sets the system's and its staves' rectangles from a placement at y; returns the y after it.
int PlaceSystemStaves(CScoreEngine& score, ScoreHeader* h, int y) {
  const int staves = CursorGetStaffCount(h, 0);
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(h, 0, i)) continue;
    RECT old{}, r{};
    // The old rectangle has to be read before the new one is stored, because the contents are
    // adjusted by the difference: a staff going from 1000 to 1100 wide passes on 100.
    score.GetStaffRect(0, &old);
    const int next = ComputeStaffRect(score, &r, y, i, 0);
    score.SetStaffRect(0, r);
    const int oldWidth = old.right - old.left, newWidth = r.right - r.left;
    const int oldHeight = old.bottom - old.top, newHeight = r.bottom - r.top;
    if (newWidth != oldWidth) StaffRescaleContent(h, newWidth - oldWidth);
    if (newHeight != oldHeight) StaffScaleVertical(h, newHeight - oldHeight);
    y = next;
    CursorLeaveStaff(h, 0);
  }
  return y;
}

bool PartHasPageImages(ScoreHeader* h, int row) {
  BlockCursor* c = CursorRow(h, row);
  if (!c || !c->partBlock) return false;
  RowGuard keep(h, row);
  CursorLeaveTo(h, row, kDepthPart);
  for (int page = 0; page < CursorGetPageCount(h, row); ++page) {
    if (!CursorEnterPage(h, row, page)) continue;
    // A page has text when the first byte of its text field isn't zero. It is read while the row
    // still stands on the page.
    const bool text = h->rows[row].pageBlock[page_block::kText] != 0;
    CursorLeavePage(h, row);
    if (text) return true;
  }
  return false;
}

}  // namespace

// Returns the lowest y the system needs, not the top of the next one: its height plus one more
// height of the last staff's kind as room below. With top 100, a table height of 300 and a last
// kind of 80, the bottom is 401 and the result 480. `ReflowPages` holds this value against the
// page.
int ComputeSystemRect(CScoreEngine& score, RECT* out, int top, const uint8_t* table, const uint8_t* pageFormat) {
  ScoreHeader* h = score.Header();
  if (!out || !table || !pageFormat) return top;
  const int n = std::clamp<int>(staff_table::Count(table), 0, staff_table::kMaxEntries);
  const int height = StaffTableHeight(table, h->staffKinds, true);
  out->left = LeftMargin(pageFormat) + Get16(table, staff_table::kLeftIndent);
  out->right = PageWidth(pageFormat) - RightMargin(pageFormat) - Get16(table, staff_table::kRightIndent);
  out->top = top;
  out->bottom = top + height + 1;
  return top + height + (n > 0 ? KindHeightOfEntry(h, table, n - 1) : 0);
}

// Gives the rectangle of staff `n` and returns the top of the staff after it. With top 100, height
// 80 and distance 120, the bottom is 181 and the result 300. If the staff can't be reached, `top`
// comes back unchanged, so a caller adding up staves loses no position.
int ComputeStaffRect(CScoreEngine& score, RECT* out, int top, int n, int row) {
  ScoreHeader* h = score.Header();
  if (!out) return top;
  RowGuard keep(h, row);
  // The row may stand on the system or on another of its staves; both cases end on staff `n`, and
  // the guard undoes the move.
  if (CursorGetDepth(h, row) == kDepthStaff && CursorGetStaffIndex(h, row) != n) CursorLeaveStaff(h, row);
  if (CursorGetDepth(h, row) == kDepthSystem && !CursorEnterStaff(h, row, n)) return top;
  const uint8_t* format = CursorGetPageFormat(h, row);
  const uint8_t* table = CursorGetActiveStaffTable(h, row);
  // The staff block is used only when the row really is on a staff; a row higher up yields null
  // and ends in the early return.
  const uint8_t* stream = CursorGetDepth(h, row) >= kDepthStaff ? h->rows[row].staffBlock : nullptr;
  if (!format || !table || !stream || n < 0 || n >= staff_table::Count(table)) return top;
  out->left = Get16(stream, stream::kLeftIndent) + LeftMargin(format) + Get16(table, staff_table::kLeftIndent);
  out->right = PageWidth(format) - Get16(stream, stream::kRightIndent) - RightMargin(format) -
               Get16(table, staff_table::kRightIndent);
  out->top = top;
  out->bottom = top + KindHeightOfEntry(h, table, n) + 1;
  return out->bottom + Get16(table, staff_table::kEntries + staff_table::kEntrySize * n + staff_table::kDistance) - 1;
}

// The indent is the distance of the system's left edge from the page's left margin, in inches at
// the page's resolution, and 0 when there is no system or format.
double GetSystemIndent(CScoreEngine& score, int row) {
  ScoreHeader* h = score.Header();
  const ShortRect* r = CursorGetSystemRect(h, row);
  const uint8_t* format = CursorGetPageFormat(h, row);
  if (!r || !format) return 0;
  return ConvertLength(r->left - LeftMargin(format), kUnitPixels, kUnitInches, Dpi(format));
}

// Returns -1 when the row isn't on the first system of its part's first page.
double GetFirstSystemIndent(CScoreEngine& score, int row) {
  ScoreHeader* h = score.Header();
  if (CursorGetPageIndex(h, row) != 0 || CursorGetSystemIndex(h, row) != 0) return -1;
  return GetSystemIndent(score, row);
}

// Moves the left edges of the system and its staves and leaves the right ones, so widths change.
// Row 0 ends on the system. Returns 0 when there is no system to change.
int SetSystemIndent(CScoreEngine& score, double inches) {
  ScoreHeader* h = score.Header();
  CursorLeaveTo(h, 0, kDepthSystem);
  ShortRect* sys = CursorGetSystemRect(h, 0);
  const uint8_t* format = CursorGetPageFormat(h, 0);
  if (!sys || !format || CursorGetDepth(h, 0) != kDepthSystem) return 0;
  const int left = LeftMargin(format) + PixelsFromInches(inches, Dpi(format));
  sys->left = static_cast<int16_t>(left);
  const int staves = CursorGetStaffCount(h, 0);
  for (int i = 0; i < staves; ++i) {
    if (!CursorEnterStaff(h, 0, i)) continue;
    ShortRect* r = CursorGetStaffRect(h, 0);
    const int old = r->left;
    r->left = static_cast<int16_t>(left);
    // The width grows by as much as the edge moves left: from 200 to 150 the contents are rescaled
    // by +50.
    if (old != left) StaffRescaleContent(h, old - left);
    CursorLeaveStaff(h, 0);
  }
  return 1;
}

int SetFirstSystemIndent(CScoreEngine& score, double inches) {
  ScoreHeader* h = score.Header();
  CursorLeaveTo(h, 0, kDepthPart);
  if (CursorGetDepth(h, 0) != kDepthPart || !CursorEnterPage(h, 0, 0)) return 0;
  const int systems = CursorGetSystemCount(h, 0);
  for (int s = 0; s < systems; ++s) {
    if (!CursorEnterSystem(h, 0, s)) continue;
    // Only the first system is indented; the others of the first page go back to the margin. Later
    // pages aren't touched.
    SetSystemIndent(score, s == 0 ? inches : 0.0);
    CursorLeaveSystem(h, 0);
  }
  return 1;
}

// With the score scope the result is 1 even if a part had no page to change. For other scopes it
// is that of row 0's part. The guard brings row 0 back in both cases.
int ApplyFirstSystemIndent(CScoreEngine& score, int scope, double inches) {
  ScoreHeader* h = score.Header();
  CRecordPosGuard guard(&score, 0, true);
  if (scope == kScopeScore) {
    for (int part = 0; part < ScoreGetPartCount(h); ++part) {
      CursorLeaveTo(h, 0, kDepthScore);
      if (CursorEnterPart(h, 0, part)) SetFirstSystemIndent(score, inches);
    }
    return 1;
  }
  return SetFirstSystemIndent(score, inches);
}

// Lies 250 above the top margin but never higher than 100: a margin of 500 gives 250, and one of
// 300 gives 100 rather than 50.
int TitleBaseline(const uint8_t* pageFormat) { return std::max(kTitleBaselineMin, TopMargin(pageFormat) - 250); }

int InsertScorePartBlock(CScoreEngine& score, int position, const char* name, const char* shortName) {
  ScoreHeader* h = score.Header();
  // Missing names are stored as empty ones. The controllers are refreshed only after the insertion
  // succeeded, as in the insert and delete functions that follow.
  if (!ScoreInsertPart(score.GetStore(), h, position, name ? name : "", shortName ? shortName : "")) return 0;
  Refresh(score);
  return 1;
}

int InsertScoreSystem(CScoreEngine& score, int position, const RECT* rect) {
  // Without a rectangle the system starts with an empty one, which the caller sets once its
  // position is known, as `ApplyNewScoreSettings` does. `InsertScoreStaff` works the same way.
  ShortRect r{};
  if (rect) r.FromRect(*rect);
  if (!ScoreInsertSystem(score.GetStore(), score.Header(), position, &r)) return 0;
  Refresh(score);
  return 1;
}

int InsertScoreStaff(CScoreEngine& score, int position, const RECT* rect) {
  ShortRect r{};
  if (rect) r.FromRect(*rect);
  if (!CursorInsertStaff(score.Header(), position, &r)) return 0;
  Refresh(score);
  return 1;
}

int DeleteScorePart(CScoreEngine& score) {
  if (!ScoreDeletePart(score.GetStore(), score.Header())) return 0;
  Refresh(score);
  return 1;
}

int DeleteCurrentSystem(CScoreEngine& score) {
  if (!ScoreDeleteSystem(score.GetStore(), score.Header())) return 0;
  Refresh(score);
  return 1;
}

// `depth` picks the level that receives the format. Row 0 is left there and not put back.
int SetPageFormatAtDepth(CScoreEngine& score, const uint8_t* format, int depth) {
  ScoreHeader* h = score.Header();
  CursorLeaveTo(h, 0, depth);
  return CursorSetPageFormat(h, 0, format);
}

int SetSystemStaffTable(CScoreEngine& score, const uint8_t* table, int depth) {
  // Only a system or a staff position has a system whose table could be replaced; anything higher
  // is refused.
  if (depth < kDepthSystem) return 0;
  ScoreHeader* h = score.Header();
  CursorLeaveTo(h, 0, depth);
  return SystemSetStaffTable(score.GetStore(), h, 0, table);
}

int SetPartStaffTable(CScoreEngine& score, const uint8_t* table, int row) {
  ScoreHeader* h = score.Header();
  uint8_t* own = score.GetPartStaffTable(row);
  if (!own || !table) return 0;
  // The source may be the part's own table, which a plain copy would not allow.
  std::memmove(own, table, staff_table::kSize);
  const int n = std::clamp<int>(staff_table::Count(own), 0, staff_table::kMaxEntries);
  // Each entry's first voice instrument is also set through `StaffSetInstrument`, so copying the
  // bytes alone isn't enough. The clamped count keeps a wrong one from running past the entries.
  for (int i = 0; i < n; ++i) StaffSetInstrument(h, row, i, staff_table::Entry(own, i)[staff_table::kVoiceInstruments]);
  return 1;
}

// Only the bracket flags go over to the systems; the other fields of their tables stay as they
// are.
int ApplyPartBracketsToSystems(CScoreEngine& score, int row) {
  ScoreHeader* h = score.Header();
  const uint8_t* part = score.GetPartStaffTable(row);
  if (!part) return 0;
  RowGuard keep(h, row);
  ForEachPartSystem(h, row, [&] { CopyBracketFlags(part, CursorGetActiveStaffTable(h, row)); });
  return 1;
}

// Works on the group bits of neighbouring entries, where bit 4 on a staff has its counterpart in
// bit 2 on the staff below. The result is then handed to every system of the part. A table with
// one staff or none is left alone.
int NormalizePartBrackets(CScoreEngine& score) {
  using namespace staff_table;
  uint8_t* table = score.GetPartStaffTable(0);
  if (!table) return 0;
  const int n = std::clamp<int>(Count(table), 0, kMaxEntries);
  if (n <= 1) return 1;
  auto groups = [&](int i) { return GetU16(Entry(table, i), kGroups); };
  auto set = [&](int i, int g) { Put16(Entry(table, i), kGroups, g); };
  // Drops a bit 4 that the staff below doesn't answer with bit 2. This has to come first, because
  // the next loop takes the remaining bits to be matched.
  for (int i = 1; i < n; ++i)
    if (!(groups(i) & 2) && (groups(i - 1) & 4)) set(i - 1, groups(i - 1) & ~4);
  // Finds two groups that touch, the upper ending on j - 1 and the lower starting on j. Values 4,
  // 2, 4, 2 become 4, 0x302, 0x504, 2.
  for (int j = 1; j < n; ++j)
    if ((groups(j) & 4) && (groups(j - 1) & 2) && !(groups(j - 1) & 4) && !(groups(j) & 2)) {
      set(j, groups(j) | 0x500);
      set(j - 1, groups(j - 1) | 0x300);
    }
  return ApplyPartBracketsToSystems(score, 0);
}

// Sets or clears the selection bit on the part's block and on those of its pages and systems;
// staves and records keep theirs. Row 3 does the walking, so `row` stays in place.
int SetPartSelected(CScoreEngine& score, int row, bool on) {
  ScoreHeader* h = score.Header();
  const int part = CursorGetPartIndex(h, row);
  if (part < 0) return 0;
  RowGuard keep(h, 3);
  CursorLeaveTo(h, 3, kDepthScore);
  if (!CursorEnterPart(h, 3, part)) return 0;
  auto mark = [on](uint8_t* block) {
    if (block) block[0] = static_cast<uint8_t>(on ? (block[0] | 0x80) : (block[0] & 0x7F));
  };
  mark(h->rows[3].partBlock);
  const int pages = CursorGetPageCount(h, 3);
  for (int page = 0; page < pages; ++page) {
    if (!CursorEnterPage(h, 3, page)) return 0;
    mark(h->rows[3].pageBlock);
    const int systems = CursorGetSystemCount(h, 3);
    for (int s = 0; s < systems; ++s) {
      if (!CursorEnterSystem(h, 3, s)) return 0;
      mark(h->rows[3].systemBlock);
      CursorLeaveSystem(h, 3);
    }
    CursorLeavePage(h, 3);
  }
  return 1;
}

bool HasPageText(CScoreEngine& score, int row) { return PartHasPageImages(score.Header(), row); }

// `systemNumber` counts the systems through the whole part from 0 and doesn't restart on a new
// page.
bool IsStaffIdUsedElsewhere(CScoreEngine& score, int id, int systemNumber) {
  ScoreHeader* h = score.Header();
  RowGuard keep(h, 3);
  CursorCopyPosition(h, 0, 3);
  int running = 0;
  bool used = false;
  ForEachPartSystem(h, 3, [&] {
    // The counter stands first in the condition so that it advances for every system, including
    // the one left out.
    if (running++ != systemNumber && StaffTableFindById(CursorGetActiveStaffTable(h, 3), id) >= 0) used = true;
  });
  return used;
}

// Hands the height of the row's system to what lies above it, so that the systems below keep their
// place if it goes. Returns 0 when done, 1 when there is nothing to do (the last system, or a part
// without page text), 2 for a row outside 0 to 3 and -1 on failure.
int GiveSystemSpaceToNeighbour(CScoreEngine& score, int row) {
  ScoreHeader* h = score.Header();
  if (row < 0 || row > 3) return 2;
  if (score.IsAtLastSystem(row) || !PartHasPageImages(h, row)) return 1;
  RowGuard keep(h, row);
  CursorLeaveTo(h, row, kDepthSystem);
  const uint8_t* table = CursorGetActiveStaffTable(h, row);
  if (!table) return -1;
  // Measured before the row moves, since the table belongs to the system being left.
  const int a = StaffTableHeight(table, h->staffKinds, false);
  const int system = CursorGetSystemIndex(h, row);
  if (system > 0) {
    CursorLeaveSystem(h, row);
    if (!CursorEnterSystem(h, row, system - 1)) return -1;
    uint8_t* previous = CursorGetActiveStaffTable(h, row);
    const int n = staff_table::Count(previous);
    if (n <= 0) return -1;
    uint8_t* last = staff_table::Entry(previous, n - 1);
    // The last staff's distance is the gap down to the next system: 200 with a system of 300
    // becomes 500.
    Put16(last, staff_table::kDistance, Get16(last, staff_table::kDistance) + a);
    return 0;
  }
  CursorLeaveSystem(h, row);
  // The first system of a page has none above it there, so the top margin takes up the height.
  uint8_t* format = h->rows[row].pageBlock + page_block::kPageFormat;
  Put16(format, page_format::kTopMargin, TopMargin(format) + a);
  return 0;
}

// Ordinary staves, with five lines and no spacing of their own, get `kind`. The others keep their
// lines and spacing and get a matching kind at `height`, which may be added to the score's table.
// If none can be had, the entry keeps its kind but still gets the new distance.
void ApplyStaffKindToTable(CScoreEngine& score, uint8_t* table, int kind, int height, int distance,
                           int lastDistance) {
  ScoreHeader* h = score.Header();
  if (!table) return;
  const int n = std::clamp<int>(staff_table::Count(table), 0, staff_table::kMaxEntries);
  for (int i = 0; i < n; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    const int k = e[staff_table::kKind];
    const int lines = staff_kinds::Get(h->staffKinds, k, staff_kinds::kLines);
    const int spacing = staff_kinds::Get(h->staffKinds, k, staff_kinds::kSpacing);
    if (lines == 5 && spacing == 0) {
      e[staff_table::kKind] = static_cast<uint8_t>(kind);
    } else {
      const int found = StaffKindTableFindOrAdd(h->staffKinds, lines, height, spacing);
      if (found >= 0) e[staff_table::kKind] = static_cast<uint8_t>(found);
    }
    // The last entry's distance leads to the next system, so it has a value of its own.
    Put16(e, staff_table::kDistance, i == n - 1 ? lastDistance : distance);
  }
}

// Changes the part's table and those of its systems, for every part. Staff and system rectangles
// aren't recomputed here.
int ApplyDefaultStaffKind(CScoreEngine& score) {
  ScoreHeader* h = score.Header();
  int kind = StaffKindTableFind(h->staffKinds, 5, kDefaultKindHeight, 0);
  if (kind < 0) kind = StaffKindTableFindOrAdd(h->staffKinds, 5, kDefaultKindHeight, 0);
  if (kind < 0) return 0;
  RowGuard keep(h, 0);
  for (int part = 0; part < ScoreGetPartCount(h); ++part) {
    CursorLeaveTo(h, 0, kDepthScore);
    if (!CursorEnterPart(h, 0, part)) continue;
    ApplyStaffKindToTable(score, score.GetPartStaffTable(0), kind, kDefaultKindHeight, 200, 300);
    ForEachPartSystem(h, 0, [&] {
      ApplyStaffKindToTable(score, CursorGetActiveStaffTable(h, 0), kind, kDefaultKindHeight, 200, 300);
    });
  }
  return 1;
}

namespace {

// The staff kinds of a system type in the settings' set; a custom type takes those of type 0, 1
// or 2 by its staff count, at the custom height (every kind, or only the first).
void LoadSettingsStaffKinds(uint8_t* kinds, NewScoreSettings& settings, bool allKinds, bool changeType) {
  // The custom type has no defaults of its own, so the staff count picks one: 1, 2 or 3 staves
  // give type 0, 1 or 2, and 5 staves also give 2. With `changeType` that choice is written back
  // to the settings.
  int type = std::clamp(settings.systemType, 0, kSystemTypeCount - 1);
  const bool custom = type == kCustomSystemType;
  if (custom) {
    type = std::clamp(staff_table::Count(settings.staffTable), 1, 3) - 1;
    if (changeType) settings.systemType = type;
  }
  LoadDefaultStaffKinds(kinds, type, StaffKindSetOf(settings.pageFormat));
  if (!custom) return;
  const int n = allKinds ? staff_kinds::Count(kinds) : std::min(1, staff_kinds::Count(kinds));
  // `lineSpacing` holds a staff height here, just as `LoadNewScoreDefaults` fills it from the
  // height of the first kind.
  for (int k = 0; k < n; ++k) Put16(kinds, staff_kinds::KindOffset(k) + staff_kinds::kHeight, settings.lineSpacing);
}

}  // namespace

// The header's instruments, staff kinds and page format go in first, since the blocks made
// afterwards are measured with them. Row 0 must end on the new page, because
// `ApplyNewScoreSettings` continues from there. A failure returns 0 and leaves what was done so
// far. A custom system type in `settings` is replaced.
int SetUpNewScore(CScoreEngine& score, NewScoreSettings& settings) {
  ScoreHeader* h = score.Header();
  NewScoreSettings& s = settings;
  uint8_t kinds[kStaffKindTableSize];
  LoadSettingsStaffKinds(kinds, s, true, true);
  LoadInstrumentTable(h->instruments);
  std::memcpy(h->staffKinds, kinds, sizeof kinds);
  std::memcpy(h->pageFormat, s.pageFormat, page_format::kSize);
  h->tempo = static_cast<int16_t>(s.tempo);
  h->tempoBeat = 4;
  if (!InsertScorePartBlock(score, PrepareAppend(h, kDepthPart), "", "")) return 0;
  if (!ScoreInsertPage(score.GetStore(), h, PrepareAppend(h, kDepthPage))) return 0;
  // The heading position is stored in the part block, so this has to wait until the part exists.
  Put16(h->rows[0].partBlock, part_block::kHeadingY, static_cast<int16_t>(TitleBaseline(h->pageFormat)));
  return ApplyNewScoreSettings(score, s);
}

// Works on row 0's part. The headings, staff table and options are always written, but systems are
// added only when the row stands on a page or deeper; on a part alone it stops there with 1.
int ApplyNewScoreSettings(CScoreEngine& score, const NewScoreSettings& settings) {
  ScoreHeader* h = score.Header();
  BlockCursor* c = CursorRow(h, 0);
  if (!c || !c->partBlock) return 0;
  uint8_t* part = c->partBlock;
  // Bit 1 shows the title, 2 the composer and 4 the part name, so title and part name together
  // give 5.
  part[part_block::kHeadingOptions] = static_cast<uint8_t>((settings.showTitle ? 1 : 0) |
                                                           (settings.showComposer ? 2 : 0) |
                                                           (settings.showPartName ? 4 : 0));
  StoreText(h->title, sizeof h->title, settings.title, kTitleChars);
  StoreText(h->composer, sizeof h->composer, settings.composer, kTitleChars);
  StoreText(reinterpret_cast<char*>(part + part_block::kName), part_block::kNameSize, settings.partName,
            kPartNameChars);
  SetPartStaffTable(score, settings.staffTable, 0);
  part[part_block::kSystemType] = static_cast<uint8_t>(settings.systemType);
  part[part_block::kAutoClef] = static_cast<uint8_t>(settings.insertClefs);
  if (CursorGetDepth(h, 0) < kDepthPage) return 1;
  CursorLeaveTo(h, 0, kDepthPage);
  // One running y places all staves of the page. The last staff's distance in each system leads to
  // the next system, so the value returned by `ComputeSystemRect` isn't needed here.
  int y = TopMargin(h->pageFormat);
  for (int s = 0; s < settings.systemsPerPage; ++s) {
    if (!InsertScoreSystem(score, PrepareAppend(h, kDepthSystem), nullptr)) return 0;
    uint8_t* table = CursorGetActiveStaffTable(h, 0);
    // The indent for the labels must be in the table before the rectangles are computed, because
    // both rectangle functions read it from there.
    Put16(table, staff_table::kLeftIndent, score.ComputeLabelIndent(0, nullptr));
    RECT r{};
    ComputeSystemRect(score, &r, y, table, CursorGetPageFormat(h, 0));
    score.SetSystemRect(0, r);
    for (int i = 0; i < settings.stavesPerSystem; ++i) {
      if (!InsertScoreStaff(score, PrepareAppend(h, kDepthStaff), nullptr)) return 0;
      RECT sr{};
      y = ComputeStaffRect(score, &sr, y, i, 0);
      score.SetStaffRect(0, sr);
    }
  }
  return 1;
}

// Merges the default instruments and the settings' staff kinds into the score, then rewrites the
// settings' staff table to the numbers they got there. It adds no part block itself. Returns 1
// only when everything found a place.
int InsertScorePart(CScoreEngine& score, NewScoreSettings& settings) {
  ScoreHeader* h = score.Header();
  std::vector<uint8_t> instruments(kInstrumentTableSize);
  LoadDefaultInstrumentTable(instruments.data());
  uint8_t kinds[kStaffKindTableSize];
  // Here a custom type changes only the first kind's height, and the settings keep their type.
  LoadSettingsStaffKinds(kinds, settings, false, false);
  int instrumentMap[kMaxInstruments];
  // -1 marks an instrument that got no number; the renumbering below turns it into 0. The staff
  // kinds are handled in the same way.
  std::fill(std::begin(instrumentMap), std::end(instrumentMap), -1);
  const int homeless = InstrumentTableMerge(h, instruments.data(), instrumentMap, nullptr);
  int kindMap[kMaxStaffKinds];
  std::fill(std::begin(kindMap), std::end(kindMap), -1);
  const int unplaced = StaffKindTableMerge(h->staffKinds, kinds, kindMap, nullptr);
  const int n = std::clamp<int>(staff_table::Count(settings.staffTable), 0, staff_table::kMaxEntries);
  for (int i = 0; i < n; ++i) {
    uint8_t* e = staff_table::Entry(settings.staffTable, i);
    for (int v = 0; v < 4; ++v) {
      uint8_t& b = e[staff_table::kVoiceInstruments + v];
      b = static_cast<uint8_t>(std::max(0, instrumentMap[b]));
    }
    uint8_t& k = e[staff_table::kKind];
    // The entry's kind is checked against the size of the map before it is used as an index.
    k = static_cast<uint8_t>(k < kMaxStaffKinds ? std::max(0, kindMap[k]) : 0);
  }
  return homeless == 0 && unplaced == 0 ? 1 : 0;
}

// Keeps the default paper only if it is 1, 2 or 3 and takes 1 otherwise. The paper and the
// resolution must both be settled before the page size in pixels is derived from them. Returns the
// paper, which the caller needs for the margins.
int InitNewScorePageFormat(uint8_t* pageFormat) {
  PageFormatInitDefault(pageFormat);
  int paper = Get16(pageFormat, page_format::kSetup);
  if (paper < 1 || paper > 3) {
    paper = 1;
    Put16(pageFormat, page_format::kSetup, 1);
  }
  Put16(pageFormat, page_format::kSetup4, 1);
  // A resolution of 0 (a damaged profile) would make an empty page.
  if (Get16(pageFormat, page_format::kDpi) <= 0) Put16(pageFormat, page_format::kDpi, kDefaultResolution);
  const int dpi = Get16(pageFormat, page_format::kDpi);
  Put16(pageFormat, page_format::kWidth, GetPaperWidthPixels(paper, dpi));
  Put16(pageFormat, page_format::kHeight, GetPaperHeightPixels(paper, dpi));
  return paper;
}

void LoadNewScoreDefaults(NewScoreSettings& settings, int systemType) {
  NewScoreSettings& s = settings;
  s.systemType = std::clamp(systemType, 0, kSystemTypeCount - 1);
  // The page format comes first: the margins are loaded into it, and the set of staff kinds and
  // tables is chosen from it.
  const int paper = InitNewScorePageFormat(s.pageFormat);
  LoadDefaultMargins(s.pageFormat, s.systemType, paper);
  const int set = StaffKindSetOf(s.pageFormat);
  uint8_t kinds[kStaffKindTableSize];
  LoadDefaultStaffKinds(kinds, s.systemType, set);
  LoadDefaultStaffTable(s.staffTable, s.systemType, set);
  const int n = staff_table::Count(s.staffTable);
  s.stavesPerSystem = n;
  // The default table carries the number of systems per page in its `kSet` field.
  s.systemsPerPage = Get16(s.staffTable, staff_table::kSet);
  if (n > 0) {
    // The first staff's distance is the spacing within a system, the last one's the spacing
    // between systems. With a single staff both values come from the same entry.
    s.staffSpacing = Get16(staff_table::Entry(s.staffTable, 0), staff_table::kDistance);
    s.systemSpacing = Get16(staff_table::Entry(s.staffTable, n - 1), staff_table::kDistance);
  }
  s.lineSpacing = StaffKindHeight(kinds, 0);
  s.tempo = 120;
}

// `page` is the number shown to the user, so it counts from 1. Returns 1 only for OK.
int ConfirmPageEnlarge(int page) {
  const std::string text = FormatPattern(LoadResString8(kPageEnlargeMessage), {page});
  return ShowProgramMessage(FromCp1252(text), kMbOkCancel | kMbIconWarning) == kIdOk ? 1 : 0;
}

// Rebuilds `source` in `score`, part by part, and starts a new page whenever the next system no
// longer fits. Row 3 reads the source and row 0 stays at the end of the target. Returns 0 when a
// copy fails or the user refuses a larger page; what was copied until then remains.
int ReflowPages(CScoreEngine& score, CScoreEngine& source, PositionHint* hint) {
  score.FinishTextEdit();
  ScoreHeader* h = score.Header();
  ScoreHeader* src = source.Header();
  ScoreStore* store = score.GetStore();
  const bool track = hint && hint->track == 1;
  bool refused = false;
  CursorLeaveTo(src, 3, kDepthScore);
  CursorLeaveTo(h, 0, kDepthScore);
  for (int part = 0; part < ScoreGetPartCount(src); ++part) {
    // The system counter restarts in each part, and at -1, so that the first system gets 0. Both
    // counters advance even for a block that can't be entered, which keeps them in step with the
    // source.
    if (track) ++hint->partCounter, hint->systemCounter = -1;
    CursorLeaveTo(src, 3, kDepthScore);
    if (!CursorEnterPart(src, 3, part)) continue;
    if (!ScoreCopyPartFrom(store, h, PrepareAppend(h, kDepthPart), src)) return 0;
    if (!CursorEnterPage(src, 3, 0) || !ScoreCopyPageFrom(store, h, PrepareAppend(h, kDepthPage), src)) continue;
    int y = TopMargin(CursorGetPageFormat(h, 0));
    double indent = 0;
    if (CursorEnterSystem(src, 3, 0)) {
      // Read from the source now, because the first system gets its indent only after the part is
      // laid out.
      indent = GetSystemIndent(source, 3);
      CursorLeaveSystem(src, 3);
    }
    const bool images = PartHasPageImages(h, 0) || PartHasPageImages(src, 3);
    const int pages = CursorGetPageCount(src, 3);
    // Prevents a new page for a system that is too tall for any page: an empty page would not fit
    // it either.
    bool pageHasSystems = false;
    for (int page = 0; page < pages && !refused; ++page) {
      CursorLeaveTo(src, 3, kDepthPart);
      if (!CursorEnterPage(src, 3, page)) continue;
      const int systems = CursorGetSystemCount(src, 3);
      for (int s = 0; s < systems && !refused; ++s) {
        if (track) ++hint->systemCounter;
        if (!CursorEnterSystem(src, 3, s)) continue;
        const uint8_t* table = CursorGetActiveStaffTable(src, 3);
        auto limit = [&] {
          const uint8_t* f = CursorGetPageFormat(h, 0);
          // While a hint is tracked, systems may run into the bottom margin, up to the page's
          // edge.
          return track ? PageHeight(f) : PageHeight(f) - BottomMargin(f);
        };
        RECT rect{};
        int needed = ComputeSystemRect(score, &rect, y, table, CursorGetPageFormat(h, 0));
        bool startsPage = !pageHasSystems;
        // With a limit of 3000, a y of 2600 and a system reaching to 3100, the system moves to a
        // new page and y starts again at that page's top margin.
        if (needed > limit() && pageHasSystems) {
          // A new page with the format and text of the source page after the current one.
          const int current = CursorGetPageIndex(h, 0);
          // When the source has no page with that number, the page being read serves as the
          // pattern once more.
          const int from = current + 1 < pages ? current + 1 : page;
          CursorLeaveTo(src, 3, kDepthPart);
          CursorEnterPage(src, 3, from);
          const int copied = ScoreCopyPageFrom(store, h, PrepareAppend(h, kDepthPage), src);
          // Copying moved the source row to another page, so it is brought back to the system
          // being placed before anything else happens.
          CursorLeaveTo(src, 3, kDepthPart);
          CursorEnterPage(src, 3, page);
          CursorEnterSystem(src, 3, s);
          if (!copied) return 0;
          y = TopMargin(CursorGetPageFormat(h, 0));
          pageHasSystems = false;
          startsPage = true;
          needed = ComputeSystemRect(score, &rect, y, table, CursorGetPageFormat(h, 0));
        }
        // Still too tall on a page of its own, so the page is made higher: a system reaching to
        // 3100 with a bottom margin of 200 gives 3300. The height is written before the question
        // is asked; a refusal still lets this system be placed and then ends the loops.
        if (needed > limit()) {
          uint8_t* f = h->rows[0].pageBlock + page_block::kPageFormat;
          Put16(f, page_format::kHeight, needed + BottomMargin(f));
          if (!ConfirmPageEnlarge(CursorGetPageIndex(h, 0) + 1)) refused = true;
        }
        // Applies only where a page begins, in a part with page text. The target system's page
        // loses its text and number and gets a top margin of four staff heights. If the system
        // after it begins a page, that page takes the hint's value as its top margin.
        if (track && startsPage && images && hint->partCounter == hint->targetPart) {
          uint8_t* pageBlock = h->rows[0].pageBlock;
          if (hint->systemCounter == hint->targetSystem) {
            Put16(pageBlock + page_block::kPageFormat, page_format::kTopMargin, 4 * StaffKindHeight(h->staffKinds, 0));
            std::memset(pageBlock + page_block::kText, 0, page_block::kTextSize);
            Put16(pageBlock, page_block::kNumber, 0);
          } else if (hint->systemCounter == hint->targetSystem + 1 && hint->targetValue != -1) {
            Put16(pageBlock + page_block::kPageFormat, page_format::kTopMargin, hint->targetValue);
          }
          // The top margin has just changed, so the rectangle computed with the old one is
          // replaced.
          if (hint->systemCounter == hint->targetSystem) {
            y = TopMargin(CursorGetPageFormat(h, 0));
            needed = ComputeSystemRect(score, &rect, y, table, CursorGetPageFormat(h, 0));
          }
        }
        // The system is added at the end of the target page. Only then can its rectangle and those
        // of its staves be set, and the y that comes back is where the next system starts.
        if (!ScoreShareSystemFrom(store, h, PrepareAppend(h, kDepthSystem), src)) return 0;
        CursorLeaveTo(h, 0, kDepthSystem);
        score.SetSystemRect(0, rect);
        y = PlaceSystemStaves(score, h, y);
        pageHasSystems = true;
        CursorLeaveSystem(src, 3);
      }
    }
    CursorLeaveTo(h, 0, kDepthPart);
    // Done last, because it works on the rectangles of the finished first page and rescales the
    // staves to their new width.
    ApplyFirstSystemIndent(score, kDepthPart, indent);
  }
  return refused ? 0 : 1;
}

// A hairpin is picked by the lowest bit of byte 18, compared with that of `bit`: with 1 only
// starts with an odd value change. The value goes into byte 19 of both records. Like the functions
// after it, this returns 0 whatever was changed.
int ApplyToAllHairpins(CScoreEngine& score, int startValue, int endValue, int bit) {
  ApplyToPairs(
      score, "dyna", "dyn-", 16, 16, [bit](const uint8_t* r) { return (r[18] & 1) == (bit & 1); },
      [=](uint8_t* s, uint8_t* e) {
        s[19] = static_cast<uint8_t>(startValue);
        e[19] = static_cast<uint8_t>(endValue);
      });
  return 0;
}

namespace {
// The start keeps its identifier at byte 16 and the end at byte 10. A mask of 0 takes every span;
// otherwise the masked bit of byte 20 must be set exactly when `bit` is non-zero.
void ApplyToSpanPair(CScoreEngine& score, const char* start, const char* end, int startValue, int endValue,
                     int mask, int bit) {
  ApplyToPairs(
      score, start, end, 16, 10,
      [=](const uint8_t* r) { return mask == 0 || ((r[20] & mask) != 0) == (bit != 0); },
      [=](uint8_t* s, uint8_t* e) {
        // The fields are 16 bits wide but only the low byte is kept: 0x1FF is stored as 0xFF.
        Put16(s, 22, startValue & 0xFF);
        Put16(e, 16, endValue & 0xFF);
      });
}
}  // namespace

int ApplyToAllCrescendoSpans(CScoreEngine& score, int startValue, int endValue, int bit) {
  ApplyToSpanPair(score, "cres", "cre^", startValue, endValue, 0x01, bit & 1);
  return 0;
}

int ApplyToAllAccelerandoSpans(CScoreEngine& score, int startValue, int endValue, int bit) {
  ApplyToSpanPair(score, "acct", "acc^", startValue, endValue, 0x08, bit & 1);
  return 0;
}

// The zero mask means that no flag is compared, so these spans change without distinction.
int ApplyToAllRitardandoSpans(CScoreEngine& score, int startValue, int endValue) {
  ApplyToSpanPair(score, "ritt", "rit^", startValue, endValue, 0, 0);
  return 0;
}

int ApplyToAllTrills(CScoreEngine& score, int value) {
  ApplyToSingles(score, "tril", [value](uint8_t* r) { r[19] = static_cast<uint8_t>(value); });
  return 0;
}

int ApplyToAllTempoWords(CScoreEngine& score, int value, int kind) {
  ApplyToSingles(score, "temp", [=](uint8_t* r) {
    // The value is cut to 16 unsigned bits before it fills the 32-bit field, so -1 is stored as
    // 65535 and the upper half is zero.
    if (r[16] == kind) PutLE32(r, 18, static_cast<uint16_t>(value));
  });
  return 0;
}

// Only records whose byte 16 equals `kind` change; the rest of the staff is still walked.
int ApplyToAllDynamics(CScoreEngine& score, int value, int kind) {
  ApplyToSingles(score, "dyns", [=](uint8_t* r) {
    if (r[16] == kind) r[17] = static_cast<uint8_t>(value);
  });
  return 0;
}

int ApplyToAllArpeggios(CScoreEngine& score, int value) {
  ApplyToSingles(score, "arpg", [value](uint8_t* r) { r[22] = static_cast<uint8_t>(value); });
  return 0;
}

int ApplyToAllSlurs(CScoreEngine& score, int value, int flag) {
  // A cleared flag is stored as the top bit of the value, so 3 becomes 0x83. The start and end of
  // the slur get the same byte.
  const uint8_t v = static_cast<uint8_t>(flag ? value : (value | 0x80));
  ApplyToPairs(
      score, "slur", "slu-", 16, 16, [](const uint8_t*) { return true; },
      [v](uint8_t* s, uint8_t* e) {
        s[19] = v;
        e[19] = v;
      });
  return 0;
}
