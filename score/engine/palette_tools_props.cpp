// The click without a tool, the tracker a tool needs, and the trill, stem and arpeggio property
// dialogs of the Properties mode.
#include <cstddef>
#include <cstring>

#include "settings/settings_records.h"
#include "score/engine/arpeggio_prop_dialog.h"
#include "score/engine/kind_table.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_setup.h"
#include "score/engine/stem_prop_dialog.h"
#include "score/engine/trill_dialog.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_services.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

// Handles clicks on row 0's staff that edit or lay out an existing record instead of placing one.
// The trill, stem and arpeggio edits share one path: find the record under the page point, fill a
// value struct or a copy from its bytes, run the dialog, and open an undo step only once the
// dialog is confirmed. They return 0 for no change, 1 for an edit of the one staff and 4 when it
// was applied to all. The click without a tool hit-tests any object and sends it to the layout
// routine for its tag.
static_assert(offsetof(ScoreDocumentSettings, arpeggioStyle) == 109, "the arpeggio default is byte 109");

// The record of `tag` under a page point of row 0's staff; -1 when none.
int RecordAtPagePoint(CScoreEngine& engine, int x, int y, const char* tag) {
  CRecordCursor cursor(&engine, 0, 0);
  POINT p{};
  // FindAtPoint works in staff coordinates, so the page point has to be converted first.
  cursor.ToStaffCoords(&p, x, y);
  return cursor.FindAtPoint(p.x, p.y, tag);
}

}  // namespace


// Splits the style byte: the low six bits are the value, the top two the choice. 0x80 is tested
// first and wins when both top bits are set, so 0x85 and 0xC5 both give value 5 and choice 1.
TrillDialogValues TrillValuesFromStyle(uint8_t style) {
  TrillDialogValues v;
  v.value = style & 0x3F;
  v.choice = (style & 0x80) ? 1 : (style & 0x40) ? 2 : 0;
  return v;
}

// Inverse of TrillValuesFromStyle. The value is cut to six bits, so 70 is stored as 6, and a
// choice other than 1 or 2 leaves both top bits clear.
uint8_t TrillStyleFromValues(const TrillDialogValues& values) {
  const int choice = values.choice == 1 ? 0x80 : values.choice == 2 ? 0x40 : 0;
  return static_cast<uint8_t>((values.value & 0x3F) | choice);
}

// The order of the tests is the precedence: mode first, then the two flag bits, and the tool last.
// A tool that matches nothing gets 0.
int GetToolTrackerStyle(const ScoreHeader* header, int tool) {
  const uint32_t flags = PaletteState().ModeFlags();
  const uint32_t mode = flags & palette_tool::kModeMask;
  if (mode == 0x400) return 32;
  if (mode == palette_tool::kDeleteGroup) return 0;
  if (flags & 0x100) return (StoreChordEditing(header).MouseButtons() & ChordEditService::kRightButton) ? 17 : 3;
  if (flags & 0x200) return 17;
  // Must stay ahead of the next test, which would give the trill 9 in Insert mode too.
  if (tool == palette_tool::kTrill && mode == palette_tool::kInsert) return 0;
  if (tool == palette_tool::kTrill || tool == 16534 || tool == 16535) return 9;
  if ((tool >= 16498 && tool <= 16503) || tool == 16561 || tool == palette_tool::kLegato ||
      tool == palette_tool::kArpeggio || tool == 16504 || tool == 16505 || KindTableAccents.FindByValue(tool) >= 0)
    return 15;
  return 0;
}

int CScoreEngine::EditTrillProperties(int x, int y) {
  if (!Bind() || !CursorStream(Bind(), 0)) return 0;
  CRecordCursor cursor(this, 0, 0);
  POINT p{};
  cursor.ToStaffCoords(&p, x, y);
  const int at = cursor.FindAtPoint(p.x, p.y, nullptr);
  uint8_t* rec = at >= 0 ? RecordAt(0, at) : nullptr;
  if (!rec || !TagIs(rec, "tril")) return 0;
  TrillDialogValues values = TrillValuesFromStyle(rec[span::kValue19]);
  // The dialog runs before any undo step is opened, so Cancel leaves neither a change nor a step.
  if (!RunTrillDialog(&values)) return 0;
  const uint8_t style = TrillStyleFromValues(values);
  if (values.applyToAll) {
    BeginUndoStep(kUndoWholeScore);
    ApplyToAllTrills(*this, style);
    EndUndoStep(1);
    return 4;
  }
  BeginUndoStep(kUndoStaff);
  // The record is looked up again by offset instead of through rec, which was fetched before the
  // dialog ran and the step was opened.
  RecordAt(0, at)[span::kValue19] = style;
  EndUndoStep(1);
  return 1;
}

int CScoreEngine::EditStemProperties(int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  const int at = RecordAtPagePoint(*this, x, y, "stem");
  if (at < 0) return 0;
  bool applyToAll = false;
  uint8_t stem[36];
  // The dialog is given a copy, so the staff's record stays untouched until ApplyStemValues runs.
  std::memcpy(stem, RecordAt(0, at), sizeof stem);
  StemPropertiesRun dialog;
  if (!dialog.RunStemDialog(stem, &applyToAll)) return 0;
  BeginUndoStep(applyToAll ? kUndoWholeScore : kUndoStaff);
  const int changed = dialog.ApplyStemValues(*this, at, applyToAll);
  // The step is kept only if at least one stem changed; otherwise it is dropped and the staff is
  // not reported as changed.
  EndUndoStep(changed > 0);
  if (changed <= 0) return 0;
  NoticeStaffChanged(header, 0);
  NotifyStaffChanged(0, true);
  return applyToAll ? 4 : 1;
}

int CScoreEngine::EditArpeggioProperties(int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  const int at = RecordAtPagePoint(*this, x, y, "arpg");
  if (at < 0) return 0;
  ArpeggioDialogValues values;
  values.playback = RecordAt(0, at)[arpeggio::kPlayback];
  values.storedDefault = theScoreDocumentSettings.arpeggioStyle;
  if (!RunArpeggioDialog(&values)) return 0;
  const uint8_t value = static_cast<uint8_t>(values.playback);
  // "Reset Defaults" takes effect with OK only, so that Cancel keeps the old default.
  if (values.resetDefault) theScoreDocumentSettings.arpeggioStyle = 64;
  // Comes after the reset so that the chosen value wins when both options are set.
  if (values.asDefault) theScoreDocumentSettings.arpeggioStyle = value;
  BeginUndoStep(values.applyToAll ? kUndoWholeScore : kUndoStaff);
  if (values.applyToAll) {
    ApplyToAllArpeggios(*this, value);
  } else {
    uint8_t* rec = RecordAt(0, at);
    rec[arpeggio::kPlayback] = value;
    CArpeggioCursor arpeggio(this, 0, at);
    CArpeggioCursor partner;
    // A cross-staff arpeggio has a partner record, which must carry the same playback value as
    // this one.
    if (arpeggio.IsCrossStaff() && arpeggio.LocateSpan(&partner, 0))
      if (uint8_t* other = partner.GetRecord()) other[arpeggio::kPlayback] = value;
  }
  EndUndoStep(1);
  NoticeStaffChanged(header, 0);
  NotifyStaffChanged(0, true);
  return values.applyToAll ? 4 : 1;
}

int CScoreEngine::ReplaceObjectAtPoint(int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  POINT p{x, y};
  int at = HitTestRecord(0, &p);
  CStemCursor notes(this, 0, 0);
  const int note = notes.FindNoteAtPoint(x, y);
  // A note under the point takes precedence over whatever the general hit test found.
  if (note >= 0) at = note;
  if (at < 0) return 0;
  // Runs before the button test, so a click without the left button still moves the chord position
  // and then returns -1.
  SetChordPositionAt(0, at);
  if (!(StoreChordEditing(header).MouseButtons() & ChordEditService::kLeftButton)) return -1;
  // While hidden symbols are shown, the click acts on the object's hidden state and no layout is
  // done.
  if (PaletteHiddenShown()) {
    SetObjectHidden(0, at, 2);
    return 4;
  }
  const uint8_t* rec = RecordAt(0, at);
  if (!rec) return 0;
  if (TagIs(rec, "repe")) {
    PlaceRepeatSign(at);
  } else if (TagIs(rec, "clef")) {
    PlaceClef(at, record::Extent(rec)->left, 0);
  } else if (TagIs(rec, "arpg")) {
    CArpeggioCursor(this, 0, at).Layout(1);
  } else if (TagIs(rec, "tmsg")) {
    PlaceTimeSignature(at, record::Extent(rec)->left, 0);
  } else if (TagIs(rec, "kysg")) {
    PlaceKeySignature(at, record::Extent(rec)->left, 0);
  } else if (TagIs(rec, "barl")) {
    PlaceBarline(at);
  } else if (TagIs(rec, "temp")) {
    PlaceTempoWord(at);
  } else if (TagIs(rec, "dyns")) {
    PlaceDynamicMark(at);
  } else if (TagIs(rec, "tupl")) {
    PlaceTupletRecord(at);
    PlaceAllTupletBrackets();
  } else if (TagIs(rec, "vrte") || TagIs(rec, "stem") || TagIs(rec, "not~")) {
    CRecordCursor owner(this, 0, at);
    // RelayoutChord needs the chord column: a "vrte" record is the column itself, while a stem or
    // note has to look up its owner.
    const int column = TagIs(rec, "vrte") ? at : owner.FindOwningChord();
    if (column < 0) return 0;
    BeginUndoStep(kUndoStaff);
    RelayoutChord(column, 1, 0, 0);
    EndUndoStep(1);
  } else {
    return 0;
  }
  return 4;
}
