// The trill, hairpin, slur, pedal and glissando tools over a dragged rectangle.
#include <algorithm>
#include <cstring>

#include "settings/settings_records.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/glissando.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/span_cursors.h"
#include "score/model/spans.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// Applies the trill, hairpin, slur, pedal and glissando tools to a rectangle dragged over row 0's
// staff. Trills, hairpins and slurs go through the SpanMark calls, which return the start and end
// record offsets packed into one integer, negative on failure; a start and its end can also be
// matched by their shared identifier. Pedals go through a span cursor instead. These four tools
// take a rollback, open a staff undo step and restore the staff when the result is 0. The
// glissando tool does neither and leaves its undo step to the calls it makes.
constexpr int kTrillKind = 21, kSlurKind = 23, kHairpinKind = 25;
constexpr int kMaxTrillHeight = 30;
// Byte positions in ScoreDocumentSettings, read by DocumentSettingByte, so changing that struct's
// layout changes what they read. The decrescendo pair runs the other way round from the crescendo
// pair: its start is the higher byte.
constexpr size_t kTrillStyleSetting = 98, kCrescendoStart = 49, kCrescendoEnd = 50, kDecrescendoStart = 52,
                 kDecrescendoEnd = 51;

uint8_t DocumentSettingByte(size_t at) { return reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings)[at]; }

// Orders the corners so that a drag in any direction gives left <= right and top <= bottom. The
// direction is lost by this, so the hairpin and slur tools read it from the raw tracker.
RECT Normalized(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}


// The low 16 bits hold the start offset and the high 16 the end offset: 0x00500020 means start
// 0x20 and end 0x50. Test for a negative value first, since the masks would turn -1 into 65535 for
// both.
int StartOf(int32_t packed) { return packed & 0xFFFF; }
// An end offset of 0 means that there is no end record; callers check for it before fetching one.
int EndOf(int32_t packed) { return (packed >> 16) & 0xFFFF; }

// The end record after a start with the start's identifier (+16); -1 when none.
int SpanPartner(CScoreEngine& engine, int start, const char* endTag) {
  const uint8_t* s = engine.RecordAt(0, start);
  if (!s) return -1;
  const int id = GetU16(s, record::kId);
  int found = -1;
  // The walk begins at the start record and stops at the first match, so an end stored ahead of
  // its start is not found.
  ForEachRecord(CursorStream(engine.Bind(), 0), start, [&](int at, uint8_t* rec) {
    if (at != start && TagIs(rec, endTag) && GetU16(rec, record::kId) == id) found = at;
    return found < 0;
  });
  return found;
}

// Edit Shape of a two-record span: the end takes the dragged start's rectangle, both re-sorted; a
// start without an end gets its rectangle from before the drag back. True when reshaped.
bool ReshapeSpan(CScoreEngine& engine, const char* startTag, const char* endTag, bool copyValue) {
  uint8_t* s = engine.draggedRecord >= 0 ? engine.RecordAt(0, engine.draggedRecord) : nullptr;
  if (!s || !TagIs(s, startTag)) return false;
  const int partner = SpanPartner(engine, engine.draggedRecord, endTag);
  if (partner < 0) {
    *record::Extent(s) = engine.draggedRect;
    return false;
  }
  uint8_t* e = engine.RecordAt(0, partner);
  *record::Extent(e) = *record::Extent(s);
  // Byte 18 is copied for hairpins only; the trill tool leaves the end's own byte in place.
  if (copyValue) e[18] = s[18];
  engine.ReorderRecordByX(0, partner, 0, 0);
  engine.ReorderRecordByX(0, engine.draggedRecord, 0, 0);
  return true;
}

// The "pedd" start under a page point of row 0's staff; -1 when none.
int PedalAtPoint(CScoreEngine& engine, POINT page) {
  CRecordCursor cursor(&engine, 0, 0);
  POINT p{};
  cursor.ToStaffCoords(&p, page.x, page.y);
  return cursor.FindAtPoint(p.x, p.y, "pedd");
}

}  // namespace

int CScoreEngine::ApplyTrillTool(int tool, const RECT& tracker) {
  ScoreHeader* header = Bind();
  CStaffContext ctx;
  if (!header || tool != palette_tool::kTrill || !ctx.Setup(*this, 0, nullptr)) return 0;
  const uint32_t mode = PaletteEditMode();
  const RECT rect = Normalized(tracker);
  const int l2 = 2 * ctx.lineSpacing[CStaffContext::kScore];
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  if (mode == palette_tool::kInsert) {
    CRecordCursor cursor(this, 0, 0);
    POINT p{};
    cursor.ToStaffCoords(&p, rect.left, rect.top);
    // A new trill needs a stem under the rectangle's top left corner; without one the result stays
    // 0.
    if (cursor.FindAtPoint(p.x, p.y, "stem") >= 0) {
      const bool mark = GetViewInsertOption() != 0;
      RECT shifted = rect;
      const bool wide = rect.right - rect.left > l2;
      // With the insert option off, the rectangle is moved left by two line spacings for the store
      // call and the extent is moved back afterwards. With a spacing of 8, 100 to 150 is searched
      // as 84 to 134. A narrow 100 to 110 moves only its left edge, giving 84 to 110.
      if (!mark) {
        shifted.left -= l2;
        if (wide) shifted.right -= l2;
      }
      const int32_t packed = SpanMarkInsert(header, shifted, kTrillKind, 1, true, mark, false);
      uint8_t* start = packed >= 0 ? RecordAt(0, StartOf(packed)) : nullptr;
      if (start) {
        Put16(start, record::kXOffset, 0);
        start[19] = DocumentSettingByte(kTrillStyleSetting);
        // Takes back the shift made above and must use the same two conditions, or the trill would
        // end up beside the dragged rectangle.
        if (!mark) {
          ShortRect* e = record::Extent(start);
          e->left = static_cast<int16_t>(e->left + l2);
          if (wide) e->right = static_cast<int16_t>(e->right + l2);
        }
        if (PaletteHiddenShown()) SetObjectHidden(0, StartOf(packed), 1);
        PlaceTrillMark(packed);
        result = 1;
      }
    }
  } else if (mode == palette_tool::kChange) {
    const int32_t packed = SpanMarkReplace(header, rect, kTrillKind, 1, true);
    uint8_t* start = packed >= 0 ? RecordAt(0, StartOf(packed)) : nullptr;
    if (start) {
      start[19] = DocumentSettingByte(kTrillStyleSetting);
      ShortRect* e = record::Extent(start);
      // Limits the height to 30 by lowering the top and keeping the bottom: 10 to 60 becomes 30 to
      // 60. The end record gets the same limit against its own bottom, but only when the start was
      // too tall.
      if (e->bottom - e->top > kMaxTrillHeight) {
        e->top = static_cast<int16_t>(e->bottom - kMaxTrillHeight);
        if (uint8_t* end = EndOf(packed) ? RecordAt(0, EndOf(packed)) : nullptr)
          record::Extent(end)->top = static_cast<int16_t>(record::Extent(end)->bottom - kMaxTrillHeight);
      }
      PlaceTrillMark(packed);
      result = 2;
    }
  } else if (mode == palette_tool::kDeleteGroup) {
    if (SpanMarkRemove(header, rect, kTrillKind) >= 0) result = 2;
  } else if (mode == palette_tool::kEditShape) {
    if (ReshapeSpan(*this, "tril", "tri-", false)) result = 2;
  }
  if (!result) rollback.Restore();
  EndUndoStep(result != 0);
  return result;
}

int CScoreEngine::ApplyHairpinTool(int tool, const RECT& tracker) {
  ScoreHeader* header = Bind();
  if (!header || (tool != 16504 && tool != 16505) || !CursorStream(header, 0)) return 0;
  const int value = tool == 16504 ? 1 : 2;
  const uint32_t mode = PaletteEditMode();
  const RECT rect = Normalized(tracker);
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  if (mode == palette_tool::kInsert) {
    const bool mark = GetViewInsertOption() != 0;
    // The last argument is true for a drag that runs downwards or level. It is taken from the
    // tracker because rect has already been put in order.
    const int32_t packed = SpanMarkInsert(header, rect, kHairpinKind, value, false, mark, tracker.bottom >= tracker.top);
    uint8_t* start = packed >= 0 ? RecordAt(0, StartOf(packed)) : nullptr;
    // If the start is not a "dyna" record the result stays 0, and the rollback removes whatever
    // was inserted.
    if (start && TagIs(start, "dyna")) {
      start[19] = DocumentSettingByte(value == 1 ? kCrescendoStart : kDecrescendoStart);
      if (uint8_t* end = EndOf(packed) ? RecordAt(0, EndOf(packed)) : nullptr)
        end[19] = DocumentSettingByte(value == 1 ? kCrescendoEnd : kDecrescendoEnd);
      if (mark) PlaceHairpin(packed);
      // Fetched again by offset instead of through start, as PlaceHairpin may have run in between.
      Put16(RecordAt(0, StartOf(packed)), record::kXOffset, 0);
      if (PaletteHiddenShown()) SetObjectHidden(0, StartOf(packed), 1);
      KeepHairpinPlacement(packed);
      result = 1;
    }
  } else if (mode == palette_tool::kChange) {
    if (SpanMarkReplace(header, rect, kHairpinKind, value, false) >= 0) result = 2;
  } else if (mode == palette_tool::kDeleteGroup) {
    if (SpanMarkRemove(header, rect, kHairpinKind) >= 0) result = 2;
  } else if (mode == palette_tool::kEditShape) {
    if (ReshapeSpan(*this, "dyna", "dyn-", true)) result = 2;
  }
  // The notice is sent for Insert and Change only, while NotifyStaffChanged follows every
  // successful mode.
  if (result && (mode == palette_tool::kInsert || mode == palette_tool::kChange))
    NoticeStaffChanged(header, 0);
  if (result) NotifyStaffChanged(0, false);
  if (!result) rollback.Restore();
  EndUndoStep(result != 0);
  return result;
}

int CScoreEngine::ApplySlurTool(int tool, const RECT& tracker) {
  ScoreHeader* header = Bind();
  if (!header || tool != palette_tool::kLegato || !CursorStream(header, 0)) return 0;
  const uint32_t mode = PaletteEditMode();
  const RECT rect = Normalized(tracker);
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  if (mode == palette_tool::kInsert || mode == palette_tool::kChange) {
    const bool mark = GetViewInsertOption() != 0;
    const int32_t packed = mode == palette_tool::kInsert
                               ? SpanMarkInsert(header, rect, kSlurKind, 0, true, mark, false)
                               : SpanMarkReplace(header, rect, kSlurKind, 0, true);
    uint8_t* start = packed >= 0 ? RecordAt(0, StartOf(packed)) : nullptr;
    if (start && TagIs(start, "slur")) {
      Put16(start, record::kXOffset, 0);
      if (PaletteHiddenShown()) SetObjectHidden(0, StartOf(packed), 1);
      // The drag direction picks the side: downwards gives -1, upwards or level gives 1.
      const int side = tracker.top < tracker.bottom ? -1 : 1;
      const int end = SpanPartner(*this, StartOf(packed), "slu-");
      // A slur counts as placed only if its end is found and the curve can be shaped; otherwise
      // the mark is removed and the edit is rolled back.
      if (end >= 0 && ShapeSlur(StartOf(packed), end, nullptr, side, nullptr) >= 0)
        result = 2;
      else
        SpanMarkRemove(header, rect, kSlurKind);
    }
  } else if (mode == palette_tool::kDeleteGroup) {
    if (SpanMarkRemove(header, rect, kSlurKind) >= 0) result = 2;
  } else if (mode == palette_tool::kEditShape) {
    uint8_t* s = draggedRecord >= 0 ? RecordAt(0, draggedRecord) : nullptr;
    if (s && TagIs(s, "slur")) {
      const int partner = SpanPartner(*this, draggedRecord, "slu-");
      // Set even when no end was found, so that it holds -1 and not the partner of an earlier
      // drag.
      partnerRecord = partner;
      if (partner < 0) {
        *record::Extent(s) = draggedRect;
      } else {
        uint8_t* e = RecordAt(0, partner);
        // The end becomes a copy of the start, up to 42 bytes or the start's own length if that is
        // shorter, so both describe the same curve after the drag.
        std::memcpy(e, s, std::min<size_t>(42, s[record::kLength]));
        // The copy brought the start's tag with it; changing the fourth character turns "slur"
        // back into "slu-", which SpanPartner looks for.
        e[3] = '-';
        // The x offset is the distance from the rectangle's left edge to the trimmed tip: a tip at
        // 108 with the left edge at 100 stores 8.
        Put16(s, record::kXOffset, TrimSlurStart(0, draggedRecord) - record::Extent(s)->left);
        Put16(e, record::kXOffset, TrimSlurEnd(0, partner) - record::Extent(e)->left);
        const int d = record::Extent(s)->top > 0 ? 1 : -1;
        // draggedRect is the rectangle from before the drag, so a negative product means that the
        // top has changed sign. From -20 to 15 gives d = 1 and -20, and the slur is shaped anew
        // for the other side; from 10 to 15 gives 10, and the records are only re-sorted.
        if (draggedRect.top * d < 0) {
          ShapeSlur(draggedRecord, partner, nullptr, d, nullptr);
        } else {
          ReorderRecordByX(0, partner, 0, 0);
          ReorderRecordByX(0, draggedRecord, 0, 0);
        }
        result = 2;
      }
    }
  }
  if (!result) rollback.Restore();
  EndUndoStep(result != 0);
  return result;
}

int CScoreEngine::ApplyPedalTool(int tool, const RECT& tracker) {
  ScoreHeader* header = Bind();
  if (!header || (tool != 16534 && tool != 16535) || !CursorStream(header, 0)) return 0;
  const int style = tool == 16534 ? 16 : 32;
  // Not const, because an insert that lands on an existing pedal is turned into a change below.
  uint32_t mode = PaletteEditMode();
  const RECT rect = Normalized(tracker);
  const POINT corner{rect.left, rect.top};
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  const int found = PedalAtPoint(*this, corner);
  if (mode == palette_tool::kInsert) {
    if (found >= 0) {
      // Falls through to the Change test after this block, which is why that test starts a new if
      // and not an else.
      mode = palette_tool::kChange;
    } else {
      CPedalSpanCursor pedal(this, 0);
      const int offset = pedal.InsertAtRect(rect, style);
      if (offset >= 0) {
        if (PaletteHiddenShown()) SetObjectHidden(0, offset, 1);
        result = 2;
      }
    }
  }
  if (mode == palette_tool::kChange) {
    CPedalSpanCursor pedal(this, 0, found);
    // found is tested first: it may be -1, in which case the cursor built from it must not be
    // used.
    if (found >= 0 && pedal.GetCount() > 0 && pedal.InsertFromPoint(corner) >= 0) result = 2;
  } else if (mode == palette_tool::kDeleteGroup) {
    CPedalSpanCursor pedal(this, 0, found);
    if (found >= 0 && pedal.GetCount() > 0 && pedal.RemoveAtPoint(corner)) result = 2;
  } else if (mode == palette_tool::kEditShape && draggedRecord >= 0) {
    CPedalSpanCursor pedal(this, 0, draggedRecord);
    if (pedal.GetCount() > 0 && pedal.MoveToRect(rect) >= 0) result = 3;
  }
  if (result) NoticeStaffChanged(header, 0);
  if (!result) rollback.Restore();
  EndUndoStep(result != 0);
  return result;
}

int CScoreEngine::ApplyGlissandoTool(int tool, const RECT& tracker) {
  ScoreHeader* header = Bind();
  if (!header || tool != 16557 || !CursorStream(header, 0)) return 0;
  const uint32_t mode = PaletteEditMode();
  const RECT rect = Normalized(tracker);
  CRecordCursor cursor(this, 0, 0);
  // The stem is looked up at the top left corner of the ordered rectangle; the rest of the dragged
  // area plays no part.
  const int stemAt = cursor.FindStemAtPoint(POINT{rect.left, rect.top});
  if (stemAt < 0) return 0;
  int reach = 0;
  // Both directions record their own undo step, the removal included.
  if (mode == palette_tool::kInsert || mode == palette_tool::kChange)
    reach = StemAddGlissando(this, 0, stemAt);
  else if (mode == palette_tool::kDeleteGroup)
    reach = StemRemoveGlissando(this, 0, stemAt);
  // Also covers Edit Shape, where neither call is made and reach keeps its 0.
  if (!reach) return 0;
  return reach == 256 ? 2 : 4;
}
