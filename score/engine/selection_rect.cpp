// Selection by rectangle and the record hit test of the mouse handlers.
#include <algorithm>
#include <cstring>
#include <vector>

#include "score/engine/kind_table.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "score/model/span_cursors.h"
#include "score/model/staff_stream.h"

namespace {

// Spanning marks in the order in which they give way to other records under the mouse.
constexpr const char* HitPriorityTable[] = {"guch", "temk", "acct", "cres", "ritt", "sfzd", "tieb", "tie-", "tupl",
                                        "tril", "tri-", "pedd", "slur", "slu-", "dyna", "dyn-", "beam"};

// Returns the tag's place in the table, or -1 for a kind that is not listed. Lower values win in
// HitTestRecord, so an unlisted record (-1) beats a slur (12), and the slur beats a beam (16).
int HitPriority(const uint8_t* rec) {
  for (int i = 0; i < static_cast<int>(std::size(HitPriorityTable)); ++i)
    if (TagIs(rec, HitPriorityTable[i])) return i;
  return -1;
}

bool IsContinuationRecord(const uint8_t* rec) { return rec[3] == '~' || rec[3] == '^'; }

// Whether two rectangles meet; touching edges count.
bool RectsMeet(const RECT& a, const RECT& b) {
  return !(a.right < b.left || a.left > b.right || a.bottom < b.top || a.top > b.bottom);
}

// UnionRect ignores an empty operand, so an area that starts as RECT{} becomes the first non-empty
// rectangle added to it. A rectangle without width or height leaves the area as it was.
void AddToUnion(RECT* area, const RECT& r) {
  RECT u;
  UnionRect(&u, *area, r);
  *area = u;
}

}  // namespace

int GetRecordRect(const uint8_t* rec, RECT* out) {
  // A continuation reports an empty rectangle and width 0, which no point can lie in, so the hit
  // test passes over it.
  if (IsContinuationRecord(rec)) {
    *out = RECT{};
    return 0;
  }
  const ShortRect* e = record::Extent(rec);
  *out = RECT{e->left, e->top, e->right, e->bottom};
  return out->right - out->left;
}

// Changes the caller's point from page to staff coordinates, so it must not be passed in again as
// a page position. Returns the record's offset in the row's stream, or -1 when nothing is hit.
int CScoreEngine::HitTestRecord(int row, POINT* point) {
  uint8_t* s = CursorStream(Header(), row);
  if (!s || !point) return -1;
  const POINT origin = GetStaffOrigin(row);
  point->x -= origin.x;
  point->y -= origin.y;
  int hit = -1, hitPriority = -1;
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    // The staff's opening and closing records hold no symbol.
    if (TagIs(rec, "sbeg") || TagIs(rec, "send")) return true;
    RECT r;
    // A rectangle whose right edge lies before its left gives a negative width and is skipped.
    if (GetRecordRect(rec, &r) < 0 || !PtInRect(r, *point)) return true;
    const int priority = HitPriority(rec);
    // The equal case lets the later of two records with the same priority win. Once an unlisted
    // record is hit (-1), only another unlisted one can replace it.
    if (hit < 0 || priority <= hitPriority) {
      hit = at;
      hitPriority = priority;
    }
    return true;
  });
  return hit;
}

// The area is compared with the extents without an origin shift, so it must already be in staff
// coordinates.
int CScoreEngine::FindChordColumnsInRect(int row, const ShortRect& area) {
  uint8_t* s = CursorStream(Header(), row);
  int first = -1, last = -1;
  const RECT a{area.left, area.top, area.right, area.bottom};
  ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
    if (!TagIs(rec, "vrte") && !TagIs(rec, "grcn")) return true;
    RECT r;
    GetRecordRect(rec, &r);
    if (RectsMeet(r, a)) {
      if (first < 0) first = at;
      last = at;
    }
    return true;
  });
  // The first column's offset goes in the low word and the last one's in the high word: 0x40 and
  // 0x120 give 0x01200040. With no column met both words are 0xFFFF, so the result is -1.
  return static_cast<int>((static_cast<uint32_t>(last & 0xFFFF) << 16) | static_cast<uint32_t>(first & 0xFFFF));
}

// Walks the whole part with row 3 and takes the marks off from the records up to the pages.
// Returns 0 when the position can't be copied, otherwise 1 plus the number of records cleared, so
// 1 means that no record was counted.
int CScoreEngine::ClearSelection(int row, RECT* out) {
  ScoreHeader* header = Header();
  if (out) *out = RECT{};
  const BlockCursor* at = CursorRow(header, row);
  if (at && at->partBlock && (at->partBlock[part_block::kFlags] & 0x80)) {
    at->partBlock[part_block::kFlags] &= 0x7F;
  }
  if (!CopyCursorPosition(3, row, kDepthPart)) return 0;
  RECT area{};
  int count = 0;
  const int pages = CursorGetPageCount(header, 3);
  for (int p = 0; p < pages; ++p) {
    if (!EnterPage(3, p)) continue;
    uint8_t* page = CursorRow(header, 3)->pageBlock;
    // Bit 0x80 marks a block as a whole and 0x40 says that something inside it is marked. A page
    // with neither is skipped, so code that marks a system or record must also set the page's
    // 0x40.
    if (!(page[page_block::kFlags] & 0xC0)) {
      continue;
    }
    const int systems = CursorGetSystemCount(header, 3);
    for (int y = 0; y < systems; ++y) {
      if (!EnterSystem(3, y)) continue;
      uint8_t* system = CursorRow(header, 3)->systemBlock;
      if (system[system_block::kFlags] & 0x80) {
        RECT r;
        GetSystemRect(3, &r);
        AddToUnion(&area, r);
      }
      // Systems marked as wholes may carry marked records too (a part or page marked at once).
      if (system[system_block::kFlags] & 0xC0) {
        const int staves = CursorGetStaffCount(header, 3);
        for (int i = 0; i < staves; ++i) {
          if (!EnterStaff(3, i)) continue;
          uint8_t* s = CursorStream(header, 3);
          if (!s) continue;
          s[stream::kFlags] &= 0x7F;
          const POINT origin = GetStaffOrigin(3);
          ForEachRecord(s, 0, [&](int, uint8_t* rec) {
            if (!(rec[record::kFlags] & record::kSelected)) return true;
            rec[record::kFlags] &= static_cast<uint8_t>(~record::kSelected);
            // Chord columns and continuations lose their mark but add neither to the count nor to
            // the area.
            if (IsContinuationRecord(rec) || TagIs(rec, "vrte")) return true;
            RECT r;
            GetRecordRect(rec, &r);
            // Extents are relative to the staff, so they are moved by its origin before they join
            // the page-wide area.
            OffsetRect(&r, origin.x, origin.y);
            AddToUnion(&area, r);
            ++count;
            return true;
          });
        }
      }
      // Cleared only after the staves have been walked, since these bits decide whether the walk
      // takes place.
      system[system_block::kFlags] &= 0x3F;
    }
    page[page_block::kFlags] &= 0x3F;
  }
  selectionCount = 0;
  if (out) *out = area;
  return 1 + count;
}

// Decides whether a drag means whole systems: either it meets two of them, or it meets one and
// passes its left, top and bottom edges. The right edge is not asked for.
bool CScoreEngine::RectCoversSystems(int row, const RECT& rect) {
  ScoreHeader* header = Header();
  if (!CopyCursorPosition(3, row, kDepthPage)) return false;
  bool met = false;
  const int systems = CursorGetSystemCount(header, 3);
  for (int y = 0; y < systems; ++y) {
    if (!EnterSystem(3, y)) continue;
    RECT r;
    GetSystemRect(3, &r);
    if (!RectsMeet(r, rect)) continue;
    if (met) return true;
    if (rect.left < r.left && rect.top < r.top && rect.bottom > r.bottom) return true;
    met = true;
  }
  return false;
}

// Replaces the rectangle with the union of the systems met, or an empty one. The number of systems
// is left in selectionCount, as the return value is 1 in either case.
int CScoreEngine::SelectSystemsInRect(int row, RECT* rect) {
  ScoreHeader* header = Header();
  selectionCount = 0;
  RECT area{};
  if (rect && CopyCursorPosition(3, row, kDepthPage)) {
    const int systems = CursorGetSystemCount(header, 3);
    for (int y = 0; y < systems; ++y) {
      if (!EnterSystem(3, y)) continue;
      RECT r;
      GetSystemRect(3, &r);
      if (!RectsMeet(r, *rect)) continue;
      BlockCursor* at = CursorRow(header, 3);
      at->systemBlock[system_block::kFlags] |= 0x80;
      at->pageBlock[page_block::kFlags] |= 0x40;
      ++selectionCount;
      AddToUnion(&area, r);
    }
  }
  if (rect) *rect = area;
  return 1;
}

// Returns 1 plus the number of records counted and replaces the rectangle with their page area. A
// voice of 4 accepts the stems of each voice; another value is compared with the low six bits of
// the stem's voice byte.
int CScoreEngine::SelectObjectsInRect(int row, RECT* rect, bool single, int voice) {
  ScoreHeader* header = Header();
  selectionCount = 0;
  if (!rect) return 1;
  const RECT band = *rect;
  RECT area{};
  int result = 1;
  if (CopyCursorPosition(3, row, kDepthPage)) {
    const int systems = CursorGetSystemCount(header, 3);
    // A result above 1 ends the loop, so the selection stays within the first system that yields a
    // record.
    for (int y = 0; y < systems && result == 1; ++y) {
      if (!EnterSystem(3, y)) continue;
      const int staves = CursorGetStaffCount(header, 3);
      for (int i = 0; i < staves; ++i) {
        if (!EnterStaff(3, i)) continue;
        uint8_t* s = CursorStream(header, 3);
        if (!s) continue;
        const POINT origin = GetStaffOrigin(3);
        RECT local = band;
        // The band is moved into the staff's coordinates once, so the records' extents can be
        // compared directly.
        OffsetRect(&local, -origin.x, -origin.y);
        s[stream::kFlags] &= 0x7F;
        uint8_t* column = nullptr;
        RECT staffArea{};
        std::vector<int> spans;
        ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
          if (IsContinuationRecord(rec) || TagIs(rec, "sbeg") || TagIs(rec, "send")) return true;
          RECT r;
          GetRecordRect(rec, &r);
          if (!RectsMeet(r, local)) return true;
          // The column is only remembered here; it gets its mark when a stem of the wanted voice
          // follows.
          if (TagIs(rec, "vrte")) {
            column = rec;
            return true;
          }
          if (TagIs(rec, "beam")) return true;
          bool mark = true;
          if (TagIs(rec, "stem")) {
            mark = voice == 4 || (rec[stem::kVoice] & 0x3F) == voice;
            if (mark && column) column[record::kFlags] |= record::kSelected;
          } else if (!single && (TagIs(rec, "pedd") || KindTableAccents.FindByTag(reinterpret_cast<const char*>(rec), -1) >= 0)) {
            // Offsets are gathered during the walk and the spans marked after it, so SetSelected
            // does not run inside the iteration.
            spans.push_back(at);
          }
          AddToUnion(&staffArea, r);
          if (mark) rec[record::kFlags] |= record::kSelected;
          s[stream::kFlags] |= 0x80;
          ++result;
          ++selectionCount;
          return true;
        });
        // Every part of a selected span goes with it.
        for (int at : spans) {
          // Tags are four characters without a terminator; the fifth, zeroed byte makes this copy
          // fit for strcmp.
          char tag[5] = {};
          std::memcpy(tag, StreamRecordAt(CursorStream(header, 3), at), 4);
          if (std::strcmp(tag, "pedd") == 0) {
            CSpanCursor span(this, 3, at, tag);
            span.SetSelected(1);
          } else {
            CLineSpanCursor span(tag, this, 3, at);
            span.SetSelected(1);
          }
        }
        OffsetRect(&staffArea, origin.x, origin.y);
        AddToUnion(&area, staffArea);
      }
      if (result > 1) {
        BlockCursor* at = CursorRow(header, 3);
        at->systemBlock[system_block::kFlags] |= 0x40;
        at->pageBlock[page_block::kFlags] |= 0x40;
      }
    }
  }
  *rect = area;
  return result;
}

// Clears first if asked, then selects systems or objects. Clearing must come first, because it
// would wipe the new marks and reset selectionCount.
int CScoreEngine::SelectInRect(int row, RECT* rect, bool clear, int option) {
  if (!rect) return 0;
  RECT cleared{};
  // Starts at 1 because both counts are one more than the number of items, so "nothing cleared"
  // equals "nothing selected".
  int clearedCount = 1;
  if (clear) clearedCount = ClearSelection(row, &cleared);
  RECT selected = *rect;
  int selectedCount;
  if (RectCoversSystems(row, *rect)) {
    SelectSystemsInRect(row, &selected);
    selectedCount = 1 + selectionCount;
  } else {
    selectedCount = SelectObjectsInRect(row, &selected, false, option);
  }
  // The same area and the same count are taken as an unchanged selection, and the caller gets an
  // empty rectangle. Otherwise it gets the old and new areas joined, with a margin of 100 on each
  // side.
  if (std::memcmp(&cleared, &selected, sizeof(RECT)) == 0 && clearedCount == selectedCount) {
    *rect = RECT{};
  } else {
    UnionRect(rect, cleared, selected);
    InflateRect(rect, 100, 100);
  }
  return selectionCount > 0 ? 1 : 0;
}
