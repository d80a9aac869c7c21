// The repeat sign, guitar chord, arpeggio and text tools, and the click without a tool.
#include <algorithm>
#include <cstring>

#include "settings/settings_records.h"
#include "score/engine/edited_text.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/guitar_chord_editing.h"
#include "score/engine/kind_table.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// This sign stands midway between two barlines, so it skips the barline and first-staff checks
// that the other values must pass.
constexpr int kRepeatLastMeasure = 10;
// Bounds the search for free room above the staff, so a tall stack of records cannot keep it
// going.
constexpr int kMaxRepeatLifts = 5;
// Byte offsets into theScoreViewSettings. ApplyGuitarChordTool reads them into the chord cursor's
// m_nDisplayFlags and m_nScale and stores both back at its end.
constexpr size_t kGuitarOptionFirst = 106, kGuitarOptionSecond = 107;

// The settings are addressed as raw bytes, so the offsets passed here depend on the record's
// layout and must move with it.
uint8_t* ViewSettingByte(size_t at) { return reinterpret_cast<uint8_t*>(&theScoreViewSettings) + at; }

// Closes a tool's edit: a failed one puts row 0's staff back and drops the step.
int CloseObjectEdit(CScoreEngine& engine, StaffRollback& rollback, int result) {
  // The staff is restored while the undo step is still open, and the step is ended afterwards. The
  // result passes through unchanged, so a tool can finish with this call; zero means that nothing
  // was edited.
  if (!result) rollback.Restore();
  engine.EndUndoStep(result != 0);
  return result;
}

// Serves the edit-shape mode of the tools below. A negative draggedRecord means no record is being
// dragged. The tag check keeps a tool from moving a record of another kind, and true says that the
// tag matched, not that the order changed.
bool ReorderDraggedTag(CScoreEngine& engine, const char* tag) {
  const uint8_t* rec = engine.draggedRecord >= 0 ? engine.RecordAt(0, engine.draggedRecord) : nullptr;
  if (!rec || !TagIs(rec, tag)) return false;
  engine.ReorderRecordByX(0, engine.draggedRecord, 0, 0);
  return true;
}

// The centre x of the barlines of row 0's staff around a staff x: the last one left of it and the
// first one at or right of it (the staff's ends when there is none).
void BarlinesAround(CScoreEngine& engine, int x, int staffWidth, int* left, int* right) {
  *left = 0;
  *right = staffWidth;
  // The walk overwrites left with each centre below x but keeps only the first centre at or beyond
  // it, so it relies on barlines being stored from left to right. With centres 100, 200 and 300
  // and x = 200, left is 100 and right is 200.
  bool rightFound = false;
  ForEachRecord(CursorStream(engine.Bind(), 0), 0, [&](int, uint8_t* rec) {
    if (RecordGetKind(rec) != kKindBarl) return true;
    const ShortRect* e = record::Extent(rec);
    const int centre = (e->left + e->right) / 2;
    if (centre < x) {
      *left = centre;
    } else if (!rightFound) {
      *right = centre;
      rightFound = true;
    }
    // True keeps the walk going; a barline beyond x does not end it.
    return true;
  });
}

// A record of row 0's staff other than `self` whose extent holds the staff point; its extent or null.
const ShortRect* RecordUnder(CScoreEngine& engine, int self, int x, int y) {
  // Points into the staff stream, so a caller must use it before any edit that could move the
  // records.
  const ShortRect* found = nullptr;
  ForEachRecord(CursorStream(engine.Bind(), 0), 0, [&](int at, uint8_t* rec) {
    RECT r{};
    // The right and bottom edges are outside, so a point on the border of two touching records
    // belongs to one of them. The record's own offset is skipped, or a sign would always find
    // itself.
    if (at != self && GetRecordRect(rec, &r) > 0 && x >= r.left && x < r.right && y >= r.top && y < r.bottom)
      found = record::Extent(rec);
    return found == nullptr;
  });
  return found;
}

// Opens the in-place edit on a text record; false when no editor takes it.
bool StartTextEditAt(CScoreEngine& engine, int offset, POINT page) {
  // The editor is asked first. If it refuses, the textEditor fields below keep their values and
  // the caller closes its undo step.
  if (!TextEditor().StartEdit(engine, offset, page)) return false;
  CTextCursor text(&engine, 0, offset);
  const char* current = text.GetString();
  // The offset, the staff address and the lyric flag together identify the text under edit.
  // ApplyTextTool compares them to tell a press inside that text from a press elsewhere.
  engine.textEditor.textOffset = offset;
  engine.textEditor.staffAddress = engine.GetStaffAddress(0);
  engine.textEditor.lyric = false;
  engine.textEditor.text = current ? current : "";
  return true;
}

}  // namespace

// Finds the sign by its palette tool, then inserts, changes, deletes or reorders it by palette
// mode. Returns 1 for an insert, 2 for a delete or reorder, 3 for a change and 0 when nothing was
// done.
int CScoreEngine::ApplyRepeatTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  CStaffContext ctx;
  const int entry = KindTableRepeats.FindByValue(tool);
  if (!header || entry < 0 || !ctx.Setup(*this, 0, nullptr)) return 0;
  const KindTableEntry* e = KindTableRepeats.GetEntries(entry);
  const int value = e->subtype;
  const int mode = static_cast<int>(PaletteEditMode());
  const int lineSpacing = ctx.lineSpacing[CStaffContext::kScore];
  const int height = ctx.height[CStaffContext::kScore];
  // This test runs before the undo step begins, so a click away from a barline can return at once
  // with nothing to roll back.
  if (mode == static_cast<int>(palette_tool::kInsert) && value != kRepeatLastMeasure) {
    // Other signs stand on a barline of the system's first staff.
    CRecordCursor near(this, 0, 0);
    POINT p{};
    near.ToStaffCoords(&p, x, y);
    if (CursorGetStaffIndex(header, 0) != 0 || near.FindNearPoint(p.x, p.y, "barl", lineSpacing, 0) < 0) return 0;
  }
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    const ShortRect* staff = StreamRect(CursorStream(header, 0));
    const int width = staff->right - staff->left;
    // Keeps the sign half a staff height away from both ends. With height 40 and width 500 the
    // range is 20 to 480. The inner max matters on a very short staff: width 30 would give an
    // upper bound of 10, below the lower bound of 20, which std::clamp does not allow.
    const int staffX = std::clamp(x - ctx.scoreOriginX, height / 2, std::max(height / 2, width - height / 2));
    int left = 0, right = width;
    BarlinesAround(*this, staffX, width, &left, &right);
    int m = 0;
    if (value == kRepeatLastMeasure) {
      // The middle of the measure as a page x: barlines at 100 and 300 with the origin at 50 give
      // 250.
      m = ctx.scoreOriginX + (left + right) / 2;
    } else {
      CRecordCursor near(this, 0, 0);
      POINT p{};
      near.ToStaffCoords(&p, x, y);
      const int bar = near.FindNearPoint(p.x, p.y, "barl", lineSpacing, 0);
      const ShortRect* b = bar >= 0 ? record::Extent(RecordAt(0, bar)) : nullptr;
      // The centre of the barline replaces the clicked x, so the sign lines up with the barline
      // even after an inexact click.
      m = ctx.scoreOriginX + (b ? (b->left + b->right) / 2 : staffX);
    }
    const int offset = StaffPlaceRepeatSign(header, PalettePoint(m, y), value);
    uint8_t* rec = offset >= 0 ? RecordAt(0, offset) : nullptr;
    if (rec && TagIs(rec, "repe")) {
      const SIZE size = GetScaledGlyphSize(e->symbol, height);
      const int w = size.cx, h = size.cy;
      // The anchor is the sign's top left corner, taken back from its centre by half the glyph
      // size.
      RecordSetAnchor(rec, m - (w >> 1), y - (h >> 1), ctx.scoreOriginX, ctx.scoreOriginY, w >> 1);
      if (PaletteHiddenShown()) SetObjectHidden(0, offset, 1);
      // Fetched again by offset, so the code does not depend on the old pointer outliving
      // SetObjectHidden.
      rec = RecordAt(0, offset);
      ShortRect* r = record::Extent(rec);
      // Staff y runs downwards from 0 at the top. The measure sign is centred: with h 20 and
      // height 40 its bottom is 30 and its top 10. Other signs start with their bottom three line
      // spacings above the staff.
      int bottom = value == kRepeatLastMeasure ? (h + height) / 2 : -3 * lineSpacing;
      const int signLeft = r->left;
      for (int lift = 0; lift < kMaxRepeatLifts; ++lift) {
        // Only the sign's centre point is tested, not its whole box. A hit puts the bottom one
        // line spacing above the record found: with spacing 10 and a record top of -50, the bottom
        // becomes -60. After the last lift the sign stays where it is, even if something is still
        // there.
        const ShortRect* under = RecordUnder(*this, offset, signLeft + w / 2, bottom - h / 2);
        if (!under) break;
        bottom = under->top - lineSpacing;
      }
      r = record::Extent(RecordAt(0, offset));
      r->Assign(signLeft, bottom - h, signLeft + w, bottom);
      result = 1;
    }
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int offset = StaffSetRepeatSignAtPoint(header, PalettePoint(x, y), value);
    // The new value can have a glyph of another size, so the sign is laid out again after the
    // change.
    if (offset >= 0) PlaceRepeatSign(offset);
    result = offset >= 0 ? 3 : 0;
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    if (StaffRemoveRepeatSignAtPoint(header, PalettePoint(x, y)) >= 0) result = 2;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDraggedTag(*this, "repe")) result = 2;
  }
  return CloseObjectEdit(*this, rollback, result);
}

// Opens the text under a click without a text tool. Returns 3 when the editor has started and 0
// when there is no text there or no editor takes it.
int CScoreEngine::EditTextAtPoint(int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  CRecordCursor find(this, 0, 0);
  POINT p{};
  find.ToStaffCoords(&p, x, y);
  const int offset = find.FindAtPoint(p.x, p.y, "text");
  if (offset < 0) return 0;
  if (textEditor.IsOpen()) FinishTextEdit();
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  if (StartTextEditAt(*this, offset, POINT{x, y})) {
    // The edit keeps the step open; FinishTextEdit closes it.
    RemeasureText(0, offset);
    return 3;
  }
  // Reached when the editor refused, so the step just begun is dropped here instead of waiting for
  // FinishTextEdit.
  return CloseObjectEdit(*this, rollback, 0);
}

// Collects a span over two calls, with the first point kept in the engine in between. Returns 1
// after a first point, 2 when the span is complete and -1 when there is no staff to work on.
int CScoreEngine::PickSpanPoint(POINT page, POINT staff, RECT* rect) {
  (void)staff;
  CStaffContext ctx;
  if (!Bind() || !CursorStream(Bind(), 0) || !ctx.Setup(*this, 0, nullptr)) return -1;
  const uint32_t address = GetStaffAddress(0);
  if (spanPickPending && spanPickStaff == address) {
    // Cleared before the span is used, so the next click starts a new one.
    spanPickPending = false;
    // The span reaches from one point to the other over the staff's height, and its notes are
    // selected, as a band dragged over them would select them.
    RECT span{std::min(spanPickFirst.x, page.x), std::min(spanPickFirst.y, page.y), std::max(spanPickFirst.x, page.x),
              std::max(spanPickFirst.y, page.y)};
    RECT staffRect{};
    // If the staff has no rectangle, the span keeps just the height between the two points.
    if (GetStaffRect(0, &staffRect)) {
      span.top = std::min(span.top, staffRect.top);
      span.bottom = std::max(span.bottom, staffRect.bottom);
    }
    // SelectInRect gets its own copy, so a change through the pointer cannot alter the span handed
    // back to the caller.
    RECT selected = span;
    SelectInRect(0, &selected, true, 4);
    if (rect) *rect = span;
    return 2;
  }
  // A first point, or a new one when the last was taken on another staff.
  spanPickPending = true;
  // Overwrites a first point left on another staff, so a span never joins points of two staves.
  spanPickFirst = page;
  spanPickStaff = address;
  // The marker reaches two line spacings each way: spacing 10 gives a square of 40. The lower
  // limit of 1 keeps it from being empty.
  const int around = 2 * std::max(1, ctx.lineSpacing[CStaffContext::kScore]);
  if (rect) *rect = RECT{page.x - around, page.y - around, page.x + around, page.y + around};
  return 1;
}

// Insert and change both open the dialog on a chord already under the click; only insert adds a
// new one. Returns 4 when something was edited, otherwise 0.
int CScoreEngine::ApplyGuitarChordTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || tool != 16531 || !CursorStream(header, 0)) return 0;
  const int mode = static_cast<int>(PaletteEditMode());
  const int scale = *ViewSettingByte(kGuitarOptionSecond);
  // A stored scale of 0 counts as unset and becomes 90. As the scale is stored again at the end,
  // the setting holds 90 from then on unless the dialog changes it.
  CGuitarChordCursor chord(this, 0, 0, *ViewSettingByte(kGuitarOptionFirst), scale > 0 ? scale : 90);
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  const POINT page{x, y};
  int result = 0;
  // Remembers the accepted chord as the pattern for the next insert.
  auto keepAsLast = [&](const uint8_t* rec) {
    if (rec && TagIs(rec, "guch")) std::memcpy(lastGuitarChord, rec, sizeof lastGuitarChord);
  };
  if (mode == static_cast<int>(palette_tool::kInsert) || mode == static_cast<int>(palette_tool::kChange)) {
    const int found = chord.FindGuitarChordAtPoint(page);
    if (found >= 0) {
      CGuitarChordCursor edited(this, 0, found, chord.m_nDisplayFlags, chord.m_nScale);
      if (EditGuitarChordWithDialog(edited)) {
        keepAsLast(RecordAt(0, found));
        NoticeRecordChanged(header, 0, found);
        result = 4;
      }
      // Taken over even when the dialog reports no edit, so its display choices can outlast a
      // cancelled chord.
      chord.m_nDisplayFlags = edited.m_nDisplayFlags;
      chord.m_nScale = edited.m_nScale;
    } else if (mode == static_cast<int>(palette_tool::kInsert)) {
      uint8_t copy[sizeof lastGuitarChord];
      // The dialog works on a local copy, so cancelling it leaves the remembered chord as it was.
      std::memcpy(copy, lastGuitarChord, sizeof copy);
      CGuitarChordCursor fresh(this, 0, 0, chord.m_nDisplayFlags, chord.m_nScale);
      fresh.AttachCopy(copy);
      const int offset = InsertGuitarChordWithDialog(fresh, RECT{x, y, x + 1, y + 1});
      if (offset >= 0) {
        if (PaletteHiddenShown()) SetObjectHidden(0, offset, 1);
        PlaceGuitarChord(0, offset, x, false, true);
        // Stored after hiding and placing, so the pattern comes from the finished record rather
        // than from the dialog's copy.
        keepAsLast(RecordAt(0, offset));
        NoticeRecordChanged(header, 0, offset);
        result = 4;
      }
      chord.m_nDisplayFlags = fresh.m_nDisplayFlags;
      chord.m_nScale = fresh.m_nScale;
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    CRecordCursor cursor(this, 0, 0);
    if (cursor.RemoveAtPoint(x, y, "guch") > 0) {
      NoticeStaffChanged(header, 0);
      result = 4;
    }
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDraggedTag(*this, "guch")) result = 4;
  }
  *ViewSettingByte(kGuitarOptionFirst) = static_cast<uint8_t>(chord.m_nDisplayFlags);
  *ViewSettingByte(kGuitarOptionSecond) = static_cast<uint8_t>(chord.m_nScale);
  return CloseObjectEdit(*this, rollback, result);
}

// The tracker is used twice: sorted, its top left corner is the point for change and delete;
// unsorted, its direction is an option of the arpeggio. Returns 2 or 3 for an edit, where a
// single-staff arpeggio gives 2.
int CScoreEngine::ApplyArpeggioTool(int tool, const RECT& tracker) {
  ScoreHeader* header = Bind();
  if (!header || tool != palette_tool::kArpeggio || !CursorStream(header, 0)) return 0;
  const int mode = static_cast<int>(PaletteEditMode());
  const RECT rect{std::min(tracker.left, tracker.right), std::min(tracker.top, tracker.bottom),
                  std::max(tracker.left, tracker.right), std::max(tracker.top, tracker.bottom)};
  StaffRollback rollback(header, 0);
  // An arpeggio has a first and a last staff, so the step covers the system and not one staff.
  BeginUndoStep(kUndoSystem);
  int result = 0;
  CArpeggioCursor arpeggio(this, 0, 0);
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    // A drag downwards, or a plain click, passes 1 and a drag upwards 0: from y 200 up to 100,
    // bottom is less than top.
    const int done = arpeggio.InsertOverSelection(tracker.bottom >= tracker.top ? 1 : 0, PaletteHiddenShown());
    if (done >= 0) result = done > 0xFFFF ? 3 : 2;
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int done = arpeggio.LayoutAtPoint(rect.left, rect.top, tracker.bottom >= tracker.top ? 1 : 0);
    if (done >= 0) result = done > 0xFFFF ? 3 : 2;
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    const int removed = arpeggio.DeleteAtPoint(rect.left, rect.top);
    if (removed > 0) result = removed == 1 ? 2 : 3;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    const uint8_t* rec = draggedRecord >= 0 ? RecordAt(0, draggedRecord) : nullptr;
    if (rec && TagIs(rec, "arpg")) {
      // Read before Layout runs, because rec points into the stream that Layout may rewrite.
      const bool single = rec[arpeggio::kFirstStaff] == rec[arpeggio::kLastStaff];
      CArpeggioCursor dragged(this, 0, draggedRecord);
      const int done = dragged.Layout(1);
      result = single || (done >= 0 && done < 0x10000) ? 2 : 3;
    }
  }
  return CloseObjectEdit(*this, rollback, result);
}

// Returns 1 when the press belongs to the text already open, 3 for an edit and 0 otherwise. On the
// paths that start the editor, the undo step deliberately stays open after the return.
int CScoreEngine::ApplyTextTool(const RECT& rect) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  const uint32_t flags = PaletteState().ModeFlags();
  const uint32_t mode = flags & palette_tool::kModeMask;
  // A press inside the text under edit only moved its caret (the view gave it the press first).
  if (textEditor.IsOpen() && !textEditor.lyric && (mode == palette_tool::kInsert || mode == palette_tool::kChange) &&
      textEditor.staffAddress == GetStaffAddress(0)) {
    CRecordCursor find(this, 0, 0);
    POINT p{};
    find.ToStaffCoords(&p, rect.left, rect.top);
    if (find.FindAtPoint(p.x, p.y, "text") == textEditor.textOffset) return 1;
  }
  // An open edit still holds its undo step, so it has to finish before this press begins another.
  if (textEditor.IsOpen()) FinishTextEdit();
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  if (mode == palette_tool::kInsert) {
    CTextCursor text(this, 0, 0);
    RECT grown = rect;
    // A plain click gives an empty rectangle; growing it by one makes it 2 by 2.
    InflateRect(&grown, 1, 1);
    // An empty line: the byte 4 and the default style.
    const char empty[] = {4, 13, 0};
    const int offset = text.Insert(grown, empty);
    if (offset >= 0) {
      if (flags & palette_tool::kHiddenShown) SetObjectHidden(0, offset, 1);
      CTextCursor fresh(this, 0, offset);
      fresh.SetStyleIndex(0);
      RemeasureText(0, offset);
      NoticeRecordChanged(header, 0, offset);
      if (StartTextEditAt(*this, offset, POINT{rect.left, rect.top})) {
        // The edit keeps the step open; FinishTextEdit closes it.
        PaletteState().SetModeFlags(palette_tool::kModeMask, palette_tool::kChange);
        textToolFromInsert = true;
        return 3;
      }
      // No in-place editor: the empty text goes again with its string and no step is kept.
      CTextCursor(this, 0, offset).Delete();
      result = 0;
    }
  } else if (mode == palette_tool::kChange) {
    CRecordCursor find(this, 0, 0);
    POINT p{};
    find.ToStaffCoords(&p, rect.left, rect.top);
    const int offset = find.FindAtPoint(p.x, p.y, "text");
    if (offset >= 0 && StartTextEditAt(*this, offset, POINT{rect.left, rect.top})) {
      RemeasureText(0, offset);
      return 3;
    }
    // A press on empty staff undoes the automatic change of mode but inserts nothing itself. So
    // one press inserts, a press elsewhere ends the edit and brings insert mode back, and the next
    // press adds another text. A user who chose change mode stays in it, as the flag is then not
    // set by this press.
    if (offset < 0 && textToolFromInsert) {
      PaletteState().SetModeFlags(palette_tool::kModeMask, palette_tool::kInsert);
      textToolFromInsert = false;
    }
  } else if (mode == palette_tool::kDeleteGroup) {
    CTextCursor text(this, 0, 0);
    if (text.DeleteAtPoint(POINT{rect.left, rect.top}) > 0) {
      NoticeStaffChanged(header, 0);
      result = 3;
    }
  } else if (mode == palette_tool::kEditShape) {
    if (ReorderDraggedTag(*this, "text")) result = 3;
  }
  return CloseObjectEdit(*this, rollback, result);
}
