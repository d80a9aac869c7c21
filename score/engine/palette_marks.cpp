// The palette handlers of metronome marks, line marks and mark glyphs, with their placement.
#include <cstring>

#include "score/engine/glyph_metrics.h"
#include "score/engine/kind_table.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tempo_dialog.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/page_clip.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/span_cursors.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"
#include "shell/shell_services.h"

namespace {

// The tag keeps a fifth byte that stays zero, so it can be handed on as a C string as well as
// compared by its four characters.
struct ToolMarkKind {
  char tag[5] = {};
  int subtype = 0;
};

// The entry of a tool in a kind table; the lettered rehearsal marks are the second entry of their
// numbered twin.
bool LookUpKind(const KindTable& table, int tool, bool letter, ToolMarkKind* out) {
  // A numbered mark takes the first entry whose toolId matches. A lettered one passes over that
  // first match and takes the next. With matches at entries 4 and 5, letter false yields entry 4
  // and letter true entry 5. If only one entry matches, the lettered lookup returns false and
  // leaves out untouched.
  bool skipped = !letter;
  for (int i = 0; i < table.GetCount(); ++i) {
    const KindTableEntry* e = table.GetEntries(i);
    if (e->toolId != tool) continue;
    if (!skipped) {
      skipped = true;
      continue;
    }
    std::memcpy(out->tag, e->tag, 4);
    out->subtype = e->subtype;
    return true;
  }
  return false;
}

// Reshapes the record left pending by a two-stage tool to a page rectangle; false without one.
bool ReshapePending(CScoreEngine& engine, const char* tag, const RECT& rect) {
  // A negative draggedRecord means that no record is pending.
  if (engine.draggedRecord < 0) return false;
  CRecordCursor cursor(&engine, 0, engine.draggedRecord);
  const uint8_t* rec = cursor.GetRecord();
  // The tag is compared so that a pending record of another kind is not reshaped by this tool. A
  // null tag accepts whatever record is there.
  if (!rec || (tag && std::memcmp(rec, tag, 4) != 0)) return false;
  // A drag may run up or to the left, so the corners are put in order first: (50,80)-(20,60)
  // becomes (20,60)-(50,80).
  RECT r = rect;
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  // The record's own x offset is passed back in, so only the extent follows the rectangle.
  cursor.SetExtentFromPage(r, Get16(rec, record::kXOffset));
  return true;
}

// Remembers a record as the current one of row 0, as a 16-bit stream offset. Without a cursor slot
// nothing happens.
void MarkCurrent(CScoreEngine& engine, int offset) {
  if (StaffSlot* slot = CursorSlot(engine.Bind(), 0)) slot->current = static_cast<int16_t>(offset);
}

// Opens the undo step of a mark edit on row 0's staff; the header, null when row 0 stands at no staff.
ScoreHeader* OpenMarkEdit(CScoreEngine& engine) {
  // Both checks come before the step is opened. A null return therefore leaves nothing to close,
  // while a non-null header must be followed by CloseMarkEdit on each path.
  ScoreHeader* header = engine.Bind();
  if (!header || !CursorStream(header, 0)) return nullptr;
  engine.BeginUndoStep(kUndoStaff);
  return header;
}

// Renders the staff's playback again after a change and closes the step, kept with a result.
int CloseMarkEdit(CScoreEngine& engine, ScoreHeader* header, int result) {
  // The notice comes before the step is closed. A zero result sends no notice and ends the step
  // with 0.
  if (result) NoticeStaffChanged(header, 0);
  engine.EndUndoStep(result ? 1 : 0);
  return result;
}

uint32_t MarkEditMode() { return PaletteState().ModeFlags() & palette_tool::kModeMask; }

void MakeHiddenWhenShown(CScoreEngine& engine, int offset) {
  if (PaletteState().ModeFlags() & palette_tool::kHiddenShown) engine.SetObjectHidden(0, offset, 1);
}

}  // namespace

// Returns 0 for any tool but the metronome one, before an undo step is opened.
int CScoreEngine::ApplyMetronomeTool(int tool, const RECT& rect) {
  if (tool != palette_tool::kMetronome) return 0;
  return EditMetronomeMark(static_cast<int>(MarkEditMode()), rect);
}

// Returns 1 when a mark was inserted or changed, 2 when one was removed or reshaped, and 0 when
// nothing happened. The undo step is already open while the dialog runs, so a cancelled dialog
// still goes on to CloseMarkEdit, with result 0.
int CScoreEngine::EditMetronomeMark(int mode, const RECT& rect) {
  ScoreHeader* header = OpenMarkEdit(*this);
  if (!header) return 0;
  const POINT point{rect.left, rect.top};
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    // A detached mark, belonging to no staff, turns the score's tempo into the beat and tempo the
    // dialog starts with. If it can't be made or set, the defaults of MetronomeValues are offered
    // instead. A negative header tempo is proposed by its absolute value.
    CTempoMarkCursor proposal;
    MetronomeValues values;
    if (proposal.CreateDetached() && proposal.SetTempo(std::abs(header->tempo), header->tempoBeat) >= 0) {
      const uint8_t* rec = proposal.GetRecord();
      values.beat = GetU16(rec, tempo_mark::kBeatDuration);
      values.tempo = GetU16(rec, tempo_mark::kBpm);
    }
    if (RunMetronomeTempo(&values, ShellFrame().MainWindow())) {
      CTempoMarkCursor mark(this, 0, 0);
      const int offset = mark.Insert(rect, values.beat, values.tempo);
      if (offset >= 0) {
        MakeHiddenWhenShown(*this, offset);
        // The mark is placed from the left edge of the click rectangle, before it becomes the
        // current record.
        PlaceTempoMark(0, offset, rect.left, false);
        MarkCurrent(*this, offset);
        result = 1;
      }
    }
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    CTempoMarkCursor mark(this, 0, 0);
    const int offset = mark.FindAtPagePoint(point);
    if (offset >= 0) {
      uint8_t* rec = mark.GetRecord();
      MetronomeValues values{GetU16(rec, tempo_mark::kBeatDuration), GetU16(rec, tempo_mark::kBpm)};
      if (RunMetronomeTempo(&values, ShellFrame().MainWindow())) {
        // The record is looked up again by its offset after the dialog, rather than written
        // through the pointer taken before it.
        rec = RecordAt(0, offset);
        Put16(rec, tempo_mark::kBeatDuration, values.beat);
        Put16(rec, tempo_mark::kBpm, values.tempo);
        MarkCurrent(*this, offset);
        result = 1;
      }
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    CRecordCursor cursor(this, 0, 0);
    if (cursor.RemoveAtPoint(point.x, point.y, "temk")) result = 2;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReshapePending(*this, "temk", rect)) result = 2;
  }
  // Adding, changing, removing or reshaping a mark all make the tempo graph out of date.
  if (result) WarnTempoGraphStale();
  return CloseMarkEdit(*this, header, result);
}

int CScoreEngine::ApplyLineMarkTool(int tool, const RECT& rect) {
  ToolMarkKind kind;
  // The table lookup runs first, so a tool without an entry never opens an undo step.
  ScoreHeader* header = LookUpKind(KindTableAccents, tool, false, &kind) ? OpenMarkEdit(*this) : nullptr;
  if (!header) return 0;
  const uint32_t mode = MarkEditMode();
  int result = 0;
  // Insert and change act alike here: a new span is added only where no span of this tag lies at
  // the point. On an existing one the result stays 0.
  if (mode == palette_tool::kInsert || mode == palette_tool::kChange) {
    CLineSpanCursor existing(this, 0);
    if (existing.FindAtPoint(POINT{rect.left, rect.top}, kind.tag) < 0) {
      CLineSpanCursor span(this, 0);
      const int offset = span.InsertAtRect(kind.tag, kind.subtype, -1, nullptr);
      if (offset >= 0) {
        MakeHiddenWhenShown(*this, offset);
        PlaceLineMark(kind.tag, offset, rect);
        result = 2;
      }
    }
  } else if (mode == palette_tool::kDeleteGroup) {
    CLineSpanCursor span(this, 0);
    if (span.RemoveAtPoint(kind.tag, POINT{rect.left, rect.top})) result = 2;
  } else if (mode == palette_tool::kEditShape && draggedRecord >= 0) {
    // The span is built from the dragged record, and it must hold at least one record before it is
    // moved to the rectangle.
    CLineSpanCursor span(kind.tag, this, 0, draggedRecord);
    if (span.GetCount() > 0 && span.MoveToRect(kind.tag, rect) >= 0) result = 3;
  }
  CloseMarkEdit(*this, header, result);
  // These notices go by the tag and come after the step is closed: tempo lines concern the tempo
  // graph, "cres" the staff.
  if (!std::memcmp(kind.tag, "ritt", 4) || !std::memcmp(kind.tag, "acct", 4)) WarnTempoGraphStale();
  if (!std::memcmp(kind.tag, "cres", 4)) NotifyStaffChanged(0, false);
  return result;
}

// Sets only the vertical band of a line mark, in line spacings, and keeps its left and right. With
// a spacing of 10 the band is -50 to -30, or 70 to 90 when the rectangle's bottom is smaller than
// its top. The rectangle must therefore arrive unsorted. Returns the offset, or -1 for an unknown
// tag, another record or a failed setup.
int CScoreEngine::PlaceLineMark(const char* tag, int offset, const RECT& rect) {
  if (!tag || KindTableAccents.FindByTag(tag, -1) < 0) return -1;
  uint8_t* rec = RecordAt(0, offset);
  CStaffContext ctx;
  if (!rec || std::memcmp(rec, tag, 4) != 0 || !ctx.Setup(*this, 0, nullptr)) return -1;
  const int s = ctx.lineSpacing[CStaffContext::kScore];
  ShortRect* e = record::Extent(rec);
  const bool below = rect.bottom < rect.top;
  e->Assign(e->left, below ? 7 * s : -5 * s, e->right, below ? 9 * s : -3 * s);
  Put16(rec, record::kXOffset, 0);
  return offset;
}

int CScoreEngine::ApplyMarkTool(int tool, const RECT& rect) {
  // A lettered rehearsal mark arrives as its numbered twin while its own button is selected.
  const auto isTwin = [](int id) { return id >= palette_tool::kFirstLetterTwin && id <= palette_tool::kLastLetterTwin; };
  bool letter = false;
  if (isTwin(tool)) {
    // The table lists both forms under the numbered tool's id, so the twin id is mapped back and
    // the difference is kept in letter alone.
    tool -= palette_tool::kLetterTwinOffset;
    letter = true;
  } else if (isTwin(tool + palette_tool::kLetterTwinOffset)) {
    letter = (PaletteState().ToolFlags(tool + palette_tool::kLetterTwinOffset) & 0x20) != 0;
  }
  ToolMarkKind kind;
  ScoreHeader* header = LookUpKind(KindTablePlaying, tool, letter, &kind) ? OpenMarkEdit(*this) : nullptr;
  if (!header) return 0;
  const uint32_t mode = MarkEditMode();
  const POINT point{rect.left, rect.top};
  CMarkCursor cursor(kind.tag, this, 0, 0);
  int result = 0;
  // Results are 1 for insert and change, 2 for removal, 3 for a reshape and 0 for nothing done.
  if (mode == palette_tool::kInsert) {
    const int offset = cursor.InsertAtRect(rect, kind.subtype);
    if (offset >= 0) {
      MakeHiddenWhenShown(*this, offset);
      PlaceMark(kind.tag, offset);
      MarkCurrent(*this, offset);
      result = 1;
    }
  } else if (mode == palette_tool::kChange) {
    const int offset = cursor.FindAtPagePoint(point);
    if (offset >= 0) {
      // Only the value byte changes. PlaceMark then has to run, as it picks the glyph, and so the
      // size, from that byte.
      RecordAt(0, offset)[mark::kValue] = static_cast<uint8_t>(kind.subtype);
      MarkCurrent(*this, offset);
      PlaceMark(kind.tag, offset);
      result = 1;
    }
  } else if (mode == palette_tool::kDeleteGroup) {
    if (cursor.RemoveAtPoint(point.x, point.y, kind.tag)) result = 2;
  } else if (mode == palette_tool::kEditShape) {
    if (ReshapePending(*this, kind.tag, rect)) result = 3;
  }
  return CloseMarkEdit(*this, header, result);
}

// Gives a mark the size of its glyph at the score's staff height and an x offset of half the
// width, so a glyph 15 wide gets 7. The value byte must be set before the call. Returns -1 if the
// record's tag differs, the staff can't be set up or the table has no such value.
int CScoreEngine::PlaceMark(const char* tag, int offset) {
  uint8_t* rec = tag ? RecordAt(0, offset) : nullptr;
  CStaffContext ctx;
  if (!rec || std::memcmp(rec, tag, 4) != 0 || !ctx.Setup(*this, 0, nullptr)) return -1;
  const int i = KindTablePlaying.FindByTag(tag, rec[mark::kValue]);
  if (i < 0) return -1;
  const SIZE size = GetScaledGlyphSize(KindTablePlaying.GetEntries(i)->symbol, ctx.height[CStaffContext::kScore]);
  RecordSetExtentSize(rec, size.cx, size.cy);
  Put16(rec, record::kXOffset, size.cx / 2);
  return offset;
}
