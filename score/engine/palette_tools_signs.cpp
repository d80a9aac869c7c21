// The clef, key, time, barline, tempo word and dynamics tools, and the drum clef check.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "settings/settings_records.h"
#include "platform/resources.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/kind_table.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_scanner.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/record_search.h"
#include "score/model/sign_propagation.h"
#include "score/model/signs.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"
#include "score/model/undo_kinds.h"
#include "score/model/voice_channels.h"

// Turns a palette tool number and a page click into an inserted, changed, deleted or dragged sign
// on row 0's staff. Each tool function first maps its number to a sign value and returns 0 for a
// number it does not know, before anything is opened. It then takes a StaffRollback, begins an
// undo step, branches on the palette's edit mode and ends in CloseEdit, which undoes the edit when
// the result is 0. The rollback must be taken before the first store call, since it holds the
// state to go back to. Clefs also pass through CheckDrumClefChange, whose answer decides the undo
// scope and the staff's channel.
int CScoreEngine::customTimeNumerator = 4;
// Used together with the numerator when the tool is kCustomTimeTool; the pair is 4/4 until it is
// set.
int CScoreEngine::customTimeDenominator = 4;

namespace {

constexpr unsigned kDrumClefText = 144, kDoNotDisplayAgain = 124, kProgramTitle = 57344;
// While this bit is set in the application settings, a refused drum clef is explained in a
// message; ticking the box in that message clears it.
constexpr uint32_t kDrumClefNotice = 0x20;
constexpr int kDrumClef = 10;


// The symbol serves only to measure the glyph when centring an inserted clef; the type is the
// value given to the store.
struct ClefTool {
  int tool, symbol, type;
};
// A symbol does not identify a clef: 16448 and 16455 both use symbol 25 but store types 2 and 9.
// Look entries up by tool.
constexpr ClefTool kClefTools[] = {{16447, 24, 1}, {16448, 25, 2}, {16454, 25, 8}, {16455, 25, 9},
                                   {16450, 26, 4}, {16449, 26, 3}, {16451, 26, 5}, {16452, 24, 6},
                                   {16453, 24, 7}, {16553, 119, kDrumClef}};

struct TimeTool {
  int tool, numerator, denominator;
};
// The first two rows carry numerator 0, which is handed to the store unchanged.
constexpr TimeTool kTimeTools[] = {{16474, 0, 4}, {16475, 0, 2}, {16476, 2, 2}, {16477, 2, 4},
                                   {16478, 3, 4}, {16479, 4, 4}, {16480, 3, 8}, {16481, 6, 8}};
constexpr int kCustomTimeTool = 16497;

// Indexed by tool minus kFirstBarlineTool, so the order must follow the tool numbers: 16458 gives
// index 2, kBarFinal. A further type also needs the upper bound in ApplyBarlineTool raised.
constexpr int kBarlineTypes[] = {kBarSingle, kBarDouble, kBarFinal, kBarLeftRepeat, kBarRightRepeat, kBarDoubleRepeat};
constexpr int kFirstBarlineTool = 16456, kFirstTempoTool = 16518, kLastTempoTool = 16525;
// Tempo words count from 1 and their symbols from here: tool 16520 is word 3 and symbol 1002.
constexpr int kFirstTempoSymbol = 1000;

// A store result: the offset of the record made or changed, -1 for nothing.
bool Stored(int result) { return result >= 0; }

// Hides a new record while hidden symbols are shown.
void HideWhenShown(CScoreEngine& engine, int offset) {
  // Stricter than Stored, which accepts offset 0: only an offset above 0 is hidden.
  if (offset > 0 && PaletteHiddenShown()) engine.SetObjectHidden(0, offset, 1);
}

// Closes a sign edit: a failed one puts row 0's staff back and drops the step.
int CloseEdit(CScoreEngine& engine, StaffRollback& rollback, int result) {
  // The staff is restored while the step is still open; EndUndoStep then gets false and drops the
  // step.
  if (!result) rollback.Restore();
  engine.EndUndoStep(result != 0);
  return result;
}

// The record grabbed by a drag, re-sorted into x order; false when nothing is dragged.
bool ReorderDragged(CScoreEngine& engine, int kind) {
  if (engine.draggedRecord < 0) return false;
  const uint8_t* rec = engine.RecordAt(0, engine.draggedRecord);
  // A negative kind accepts any record. Otherwise a drag of another kind of sign is refused, so a
  // clef tool cannot re-sort a dragged barline.
  if (!rec || (kind >= 0 && RecordGetKind(rec) != kind)) return false;
  engine.ReorderRecordByX(0, engine.draggedRecord, 0, 0);
  return true;
}

// True when a 2/4 signature is meant: denominator 4 and numerator's low four bits 2.
bool IsTwoFour(int packed) { return (packed >> 8) == 4 && (packed & 0x0F) == 2; }

}  // namespace

// Tells whether a sign change at x stays within this system. It does in the last system, or when a
// sign of the same kind stands further right and takes over from there. Callers use the answer to
// choose between a system and a whole-score undo step.
bool CScoreEngine::IsChangeLocalToSystem(int kind, int x, int) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return false;
  if (IsAtLastSystem(0) > 0) return true;
  // Record extents are relative to the staff, so the page x is brought to the same origin before
  // comparing.
  const int staffX = x - GetStaffOrigin(0).x;
  bool later = false;
  ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
    if (RecordGetKind(rec) == kind && record::Extent(rec)->left > staffX) later = true;
    // Returning false ends the walk at the first later sign; one is enough.
    return !later;
  });
  return later;
}

// Returns 1 when the edit may go ahead and 0 when it is refused. On success *out is 1 if the staff
// gains a drum clef, -1 if it loses one and 0 if neither applies; it stays 0 on refusal. A refusal
// can also show a message, so this is not a silent query.
int CScoreEngine::CheckDrumClefChange(int mode, int clefType, int x, int y, int* out) {
  ScoreHeader* header = Bind();
  int change = 0;
  if (out) *out = 0;
  if (!header || !CursorStream(header, 0)) return 0;
  const POINT origin = GetStaffOrigin(0);
  const int px = x - origin.x;
  const ShortPoint staffPoint{static_cast<int16_t>(px), static_cast<int16_t>(y - origin.y)};
  auto clefAtPointIsDrum = [&] {
    const uint8_t* clefRec = StaffFindItemAtPoint(header, 0, staffPoint, kKindClef);
    return clefRec && (clefRec[clef::kValue] & clef::kKindMask) == kDrumClef;
  };
  if (mode == palette_tool::kInsert) {
    if (clefType == kDrumClef) change = 1;
  } else if (mode == palette_tool::kChange) {
    // Replacing a drum clef by a drum clef still counts as a gain, because the new type is tested
    // before the clef under the point.
    if (clefType == kDrumClef)
      change = 1;
    else if (clefAtPointIsDrum())
      change = -1;
  } else if (mode == palette_tool::kDeleteGroup) {
    if (clefAtPointIsDrum()) change = -1;
  }
  // Edits that do not involve a drum clef pass here, without the search through earlier systems.
  if (!change) return 1;

  // The staff may carry a drum clef only where it first appears in its part.
  bool allowed = true;
  // The staff id is what recognises the same staff in other systems; without one the change is
  // refused.
  const int id = GetStaffId(0, CursorGetStaffIndex(header, 0));
  if (id < 0) {
    allowed = false;
  } else {
    // Row 3 walks the earlier systems so that row 0 stays on the clicked staff, whose position the
    // later code still needs.
    RowGuard keep(header, 3);
    const int system = CursorGetSystemIndex(header, 0), page = CursorGetPageIndex(header, 0);
    if (CopyCursorPosition(3, 0, kDepthPart)) {
      for (int p = 0; allowed && p <= page && CursorEnterPage(header, 3, p); ++p) {
        // Stops short of the current system. With the click on page 2, system 1, the walk covers
        // all systems of pages 0 and 1 and then only system 0 of page 2.
        for (int s = 0; allowed && !(p == page && s >= system) && CursorEnterSystem(header, 3, s); ++s) {
          if (FindStaffById(3, id) >= 0) allowed = false;
          // Leaving is done even after a refusal, so that each entered system and page is left
          // again before the loops test the flag.
          CursorLeaveSystem(header, 3);
        }
        CursorLeavePage(header, 3);
      }
    }
  }
  if (allowed && mode == palette_tool::kInsert && change == 1) {
    const ShortRect* staff = StreamRect(CursorStream(header, 0));
    const int height = staff->bottom - staff->top;
    // An inserted drum clef must also lie near the staff's left origin: within twice the staff
    // height, but at most 100. A height of 32 allows 64 to either side, a height of 60 allows 100.
    allowed = std::abs(px) <= std::min(2 * height, 100);
  }
  if (!allowed) {
    if (theApplicationSettings.flags & kDrumClefNotice) {
      bool dontShow = false;
      ScoreMessages().ShowMessageWithCheck(LoadResString(kDrumClefText), LoadResString(kProgramTitle),
                                           ScoreMessageService::kIconInformation, LoadResString(kDoNotDisplayAgain),
                                           &dontShow);
      // Later refusals are then silent, but they are still refusals.
      if (dontShow) theApplicationSettings.flags &= ~kDrumClefNotice;
    }
    return 0;
  }
  if (out) *out = change;
  return 1;
}

int CScoreEngine::ApplyClefTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  const ClefTool* t = std::find_if(std::begin(kClefTools), std::end(kClefTools), [&](const ClefTool& c) { return c.tool == tool; });
  CStaffContext ctx;
  if (!header || t == std::end(kClefTools) || !ctx.Setup(*this, 0, nullptr)) return 0;
  const int mode = static_cast<int>(PaletteEditMode());
  int drum = 0;
  // Asked before the rollback and the undo step exist, so a refusal can simply return.
  if (!CheckDrumClefChange(mode, t->type, x, y, &drum)) return 0;
  // A drum clef change reaches beyond this system, because the clefs are propagated through the
  // part below, so it takes the whole-score step in any case.
  const int level = drum || !IsChangeLocalToSystem(kKindClef, x, y) ? kUndoWholeScore : kUndoSystem;
  StaffRollback rollback(header, 0);
  BeginUndoStep(level);
  const ShortPoint page = PalettePoint(x, y);
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    const int offset = StaffInsertClef(header, page, t->type);
    uint8_t* rec = Stored(offset) ? RecordAt(0, offset) : nullptr;
    // If the store returns a record of another kind, the result stays 0 and CloseEdit takes the
    // insertion back.
    if (rec && RecordGetKind(rec) == kKindClef) {
      const int w = GetScaledGlyphSize(t->symbol, ctx.height[CStaffContext::kScore]).cx;
      // Centres the glyph on the click: with a width of 20 and a click at x 300 the anchor is 290,
      // and the half width 10 is passed along.
      RecordSetAnchor(rec, x - (w >> 1), y, ctx.scoreOriginX, ctx.scoreOriginY, w >> 1);
      HideWhenShown(*this, offset);
      PlaceClef(offset, record::Extent(RecordAt(0, offset))->left, 0);
      result = 3;
    }
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int offset = StaffPlaceClef(header, page, t->type);
    if (Stored(offset)) {
      PlaceClef(offset, record::Extent(RecordAt(0, offset))->left, 0);
      result = 3;
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    if (Stored(StaffRemoveSignAtPoint(header, page))) result = 2;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDragged(*this, kKindClef)) result = 4;
  }
  // Gaining or losing a drum clef also changes the playback channel. The clefs are propagated
  // first, then the staff's channel is switched.
  if (result && drum) {
    NoticeStaffChanged(header, 0);
    PartPropagateClefs(header, 0);
    int port = 0, channel = 0;
    const int staff = CursorGetStaffIndex(header, 0);
    // A channel of 255 is left as it is, as is a staff whose channel cannot be read.
    if (VoiceGetChannel(header, 0, staff, 255, &port, &channel) >= 0 && channel != 255) {
      if (drum > 0) {
        channel = kDrumChannel;
      } else {
        // Losing the drum clef needs a new channel, and the search may change the port as well;
        // gaining one keeps the port.
        ScoreFindFreeChannel(header, &port, &channel);
      }
      if (VoiceAssignChannel(header, 0, staff, 255, port, channel, true) > 0) NoticeStaffChanged(header, 0);
    }
    // Replaces the 2 or 3 set above, since more than this one sign has changed.
    result = 4;
  }
  return CloseEdit(*this, rollback, result);
}

int CScoreEngine::ApplyKeySignatureTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || tool < 16482 || tool > 16496 || !CursorStream(header, 0)) return 0;
  const int type = tool <= 16489 ? key_sig::kSharps : key_sig::kFlats;
  // Tools 16482 to 16489 mean 0 to 7 sharps and 16490 to 16496 mean 1 to 7 flats: 16485 is three
  // sharps, 16492 three flats. No accidentals is therefore stored as zero sharps.
  const int count = tool <= 16489 ? tool - 16482 : tool - 16489;
  const int mode = static_cast<int>(PaletteEditMode());
  StaffRollback rollback(header, 0);
  BeginUndoStep(IsChangeLocalToSystem(kKindKysg, x, y) ? kUndoSystem : kUndoWholeScore);
  const ShortPoint page = PalettePoint(x, y);
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    const int offset = SystemSetKeySignature(header, page, type, count);
    if (Stored(offset)) {
      HideWhenShown(*this, offset);
      result = 3;
    }
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int offset = StaffPlaceKeySignature(header, page, type, count);
    if (Stored(offset)) {
      // Offset 0 counts as success but gives no record to align.
      if (offset) AlignKeySignatures(offset);
      result = 4;
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    if (Stored(SystemRemoveKeySignatureAtPoint(header, page))) result = 4;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDragged(*this, kKindKysg)) result = 4;
  }
  return CloseEdit(*this, rollback, result);
}

int CScoreEngine::ApplyTimeSignatureTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  int numerator = customTimeNumerator, denominator = customTimeDenominator;
  if (tool != kCustomTimeTool) {
    const TimeTool* t = std::find_if(std::begin(kTimeTools), std::end(kTimeTools), [&](const TimeTool& c) { return c.tool == tool; });
    if (t == std::end(kTimeTools)) return 0;
    numerator = t->numerator;
    denominator = t->denominator;
  }
  const int mode = static_cast<int>(PaletteEditMode());
  CScoreCursor scan(this, 0);
  // Read before the edit, because the tempo correction at the end compares it with the signature
  // found afterwards.
  const int before = scan.GetInitialTimeSignature();
  StaffRollback rollback(header, 0);
  BeginUndoStep(IsChangeLocalToSystem(kKindTmsg, x, y) ? kUndoSystem : kUndoWholeScore);
  const ShortPoint page = PalettePoint(x, y);
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    const int offset = SystemInsertTimeSignature(header, page, numerator, denominator, PaletteHiddenShown() ? 2 : 0);
    // Success needs a "tmsg" record at the returned offset; anything else is rolled back.
    if (Stored(offset) && RecordGetKind(RecordAt(0, offset)) == kKindTmsg) result = 4;
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int offset = StaffPlaceTimeSignature(header, page, numerator, denominator, 0);
    if (Stored(offset)) {
      AlignTimeSignatures(offset);
      result = 4;
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    if (Stored(SystemRemoveTimeSignatureAtPoint(header, page))) result = 4;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDragged(*this, kKindTmsg)) result = 4;
  }
  CloseEdit(*this, rollback, result);
  // After a failed edit the staff is back in its old state, so the signature comparison is
  // skipped.
  if (result) {
    // The score tempo follows a change of the part's first signature to or from 2/4.
    CScoreCursor again(this, 0);
    const int after = again.GetInitialTimeSignature();
    // The sign of the stored tempo is set aside for the arithmetic and put back when the new value
    // is written.
    const int tempo = std::abs(header->tempo);
    int changed = tempo;
    // Leaving 2/4 doubles the tempo: going from 2/4 to 4/4 turns 60 into 120, and -60 into -120.
    if (after != before && IsTwoFour(before) && !IsTwoFour(after)) changed = 2 * tempo;
    // Entering 2/4 halves it with integer division, so 121 becomes 60 and a change back gives 120.
    if (after != before && !IsTwoFour(before) && IsTwoFour(after)) changed = tempo / 2;
    // A result outside 1 to 32767 leaves the tempo alone: 20000 would double to 40000, which does
    // not fit the 16-bit field.
    if (changed != tempo && changed > 0 && changed <= 0x7FFF)
      header->tempo = static_cast<int16_t>(header->tempo < 0 ? -changed : changed);
  }
  return result;
}

int CScoreEngine::ApplyBarlineTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  CStaffContext ctx;
  if (!header || tool < kFirstBarlineTool || tool > kFirstBarlineTool + 5 || !ctx.Setup(*this, 0, nullptr)) return 0;
  const int type = kBarlineTypes[tool - kFirstBarlineTool];
  const int mode = static_cast<int>(PaletteEditMode());
  int level = kUndoSystem;
  if ((mode == static_cast<int>(palette_tool::kInsert) || mode == static_cast<int>(palette_tool::kEditShape)) &&
      draggedRecord < 0 && columnDragTool.EntryCount() == 0) {
    // A linked minimum from 1 to 255 widens the step to the whole score. This is looked at only
    // for Insert and Edit Shape, and only when neither a record nor a column is being dragged.
    const int linked = GetSystemLinkedStemMinimum(0);
    if (linked >= 1 && linked <= 255) level = kUndoWholeScore;
  }
  StaffRollback rollback(header, 0);
  BeginUndoStep(level);
  const ShortPoint page = PalettePoint(x, y);
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    const int offset = SystemInsertBarline(header, page, type);
    uint8_t* rec = Stored(offset) ? RecordAt(0, offset) : nullptr;
    if (rec && RecordGetKind(rec) == kKindBarl) {
      const int k = Get16(rec, record::kXOffset);
      // Moves the anchor left by the record's own x offset and passes that offset on, so a click
      // at 300 with offset 4 anchors at 296.
      RecordSetAnchor(rec, x - k, y, ctx.scoreOriginX, ctx.scoreOriginY, k);
      HideWhenShown(*this, offset);
      PlaceBarline(offset);
      result = 4;
    }
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int offset = SystemSetBarlineType(header, page, type);
    if (Stored(offset)) {
      PlaceBarline(offset);
      result = 4;
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    if (Stored(SystemRemoveBarlineAtPoint(header, page))) result = 4;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDragged(*this, kKindBarl)) {
      // Moving a barline past other records shifts the measure boundaries, so the part's measures
      // are numbered again.
      PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
      result = 4;
    }
  }
  // Inserting, changing or deleting a barline can affect the endings and makes the tempo graph out
  // of date; a drag skips both calls.
  if (result && mode != static_cast<int>(palette_tool::kEditShape)) {
    NumberEndings();
    WarnTempoGraphStale();
  }
  return CloseEdit(*this, rollback, result);
}

int CScoreEngine::ApplyTempoTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  CStaffContext ctx;
  if (!header || tool < kFirstTempoTool || tool > kLastTempoTool || !ctx.Setup(*this, 0, nullptr)) return 0;
  const int word = tool - kFirstTempoTool + 1;
  const int mode = static_cast<int>(PaletteEditMode());
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  const ShortPoint page = PalettePoint(x, y);
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    const int offset = StaffPlaceTempo(header, page, word);
    uint8_t* rec = Stored(offset) ? RecordAt(0, offset) : nullptr;
    if (rec && RecordGetKind(rec) == kKindTemp) {
      const int h = GetScaledGlyphSize(kFirstTempoSymbol + word - 1, ctx.height[CStaffContext::kScore]).cy;
      // Centres the word vertically on the click: a height of 14 puts the anchor 7 above y. The x
      // is used as it is.
      RecordSetAnchor(rec, x, y - (h >> 1), ctx.scoreOriginX, ctx.scoreOriginY, 0);
      HideWhenShown(*this, offset);
      PlaceTempoWord(offset);
      result = 1;
    }
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int offset = StaffSetTempoAtPoint(header, page, word);
    if (Stored(offset)) {
      PlaceTempoWord(offset);
      result = 2;
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    if (Stored(StaffRemoveTempoAtPoint(header, page))) result = 2;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDragged(*this, kKindTemp)) result = 2;
  }
  if (result) WarnTempoGraphStale();
  return CloseEdit(*this, rollback, result);
}

int CScoreEngine::ApplyDynamicsTool(int tool, int x, int y) {
  ScoreHeader* header = Bind();
  CStaffContext ctx;
  // The table entry supplies both the stored value (subtype) and the glyph to measure (symbol); a
  // tool that is not in the table ends the call.
  const int entry = KindTableDynamics.FindByValue(tool);
  if (!header || entry < 0 || !ctx.Setup(*this, 0, nullptr)) return 0;
  const KindTableEntry* e = KindTableDynamics.GetEntries(entry);
  const int value = e->subtype;
  const int mode = static_cast<int>(PaletteEditMode());
  const int lineSpacing = ctx.lineSpacing[CStaffContext::kScore];
  StaffRollback rollback(header, 0);
  BeginUndoStep(kUndoStaff);
  int result = 0;
  if (mode == static_cast<int>(palette_tool::kInsert)) {
    bool allowed = true;
    if (value == 11 || value == 12) {
      // Sforzato and sforzando stand left of the stem's chord column.
      CRecordCursor cursor(this, 0, 0);
      const int stemAt = cursor.FindStemAtPoint(POINT{x, y});
      allowed = stemAt >= 0;
      if (allowed) {
        CRecordCursor stemCursor(this, 0, stemAt);
        const int column = stemCursor.FindOwningChord();
        // Used when the stem has no chord column: one and a half line spacings to the left, -12
        // for a spacing of 8.
        int f = -3 * lineSpacing / 2;
        // The shift that puts the mark one line spacing left of the column. With the column at
        // 100, a spacing of 8 and a click at staff x 95, it is 100 - 8 - 95 = -3, which lands on
        // 92.
        if (column >= 0) f = record::Extent(RecordAt(0, column))->left - lineSpacing - (x - ctx.scoreOriginX);
        // The mark moves left by at least 1 even if the click was already far enough left: at
        // staff x 90 the shift would be +2 and becomes -1.
        x += std::min(f, -1);
      }
    }
    // With no stem under the point the offset is -1, so nothing is placed and the edit closes as
    // failed.
    const int offset = allowed ? StaffPlaceDynamic(header, PalettePoint(x, y), value) : -1;
    uint8_t* rec = Stored(offset) ? RecordAt(0, offset) : nullptr;
    if (rec && RecordGetKind(rec) == kKindDyns) {
      const int h = GetScaledGlyphSize(e->symbol, ctx.height[CStaffContext::kScore]).cy;
      RecordSetAnchor(rec, x, y - (h >> 1), ctx.scoreOriginX, ctx.scoreOriginY, -lineSpacing);
      HideWhenShown(*this, offset);
      PlaceDynamicMark(offset);
      result = 1;
    }
  } else if (mode == static_cast<int>(palette_tool::kChange)) {
    const int offset = StaffSetDynamicAtPoint(header, PalettePoint(x, y), value);
    if (Stored(offset)) {
      PlaceDynamicMark(offset);
      result = 1;
    }
  } else if (mode == static_cast<int>(palette_tool::kDeleteGroup)) {
    if (Stored(StaffRemoveDynamicAtPoint(header, PalettePoint(x, y)))) result = 4;
  } else if (mode == static_cast<int>(palette_tool::kEditShape)) {
    if (ReorderDragged(*this, kKindDyns)) result = 2;
  }
  if (result) NotifyStaffChanged(0, false);
  return CloseEdit(*this, rollback, result);
}
