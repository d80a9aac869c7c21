#include "score/model/staff_eraser.h"

#include <algorithm>

#include "score/model/barlines.h"
#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_edit_support.h"
#include "score/model/chord_editing.h"
#include "score/model/glissando.h"
#include "score/model/measure_rests.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/score.h"
#include "score/model/signs.h"
#include "score/model/spans.h"
#include "score/model/undo_kinds.h"

using namespace chord_edit;

namespace {


// The smallest non-zero reach of the staff's glissandos, 0 when none reaches anywhere.
int GlissandoReach(CScore* score, ScoreHeader* header) {
  int reach = 0;
  uint8_t* s = CursorStream(header, 0);
  std::vector<int> stems;
  int at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at))
    if (RecordGetKind(rec) == kKindStem && rec[stem::kGlissando]) stems.push_back(at);
  for (int stem : stems)
    if (const int r = StemFindGlissandoPartner(score, 0, stem); r && (!reach || r < reach)) reach = r;
  return reach;
}

// Undo level of removing the stem at an offset of the column.
int StemLevel(CScore* score, ScoreHeader* header, int column, int stem, bool* previousSystem) {
  const uint8_t* rec = RecordAt(header, 0, stem);
  int level = StemTieState(rec, StreamRecordsEnd(CursorStream(header, 0)) - stem);
  *previousSystem = level == kTieSecond;
  if (level == kTieSecond || level == kTieFirst) level = kUndoTwoSystems;
  if (level != kUndoWholeScore && level != kUndoTwoSystems) level = kUndoStaff;
  const uint8_t* arpeggio = RecordAt(header, 0, column + RecordKindTable[kKindVrte].length, kKindArpg);
  if (level == kUndoStaff && arpeggio && arpeggio[arpeggio::kFirstStaff] != arpeggio[arpeggio::kLastStaff]) level = kUndoSystem;
  if (const int reach = GlissandoReach(score, header); reach && reach < 256) level = kUndoWholeScore;
  return level;
}

int EraseStem(CScore* score, ScoreHeader* header, ShortPoint page, int column, int stem) {
  const uint8_t* rec = RecordAt(header, 0, stem);
  if (rec[stem::kDuration] & kMeasureRestBit) {
    score->BeginUndoStep(kUndoSystem);
    const int result = StaffRemoveChordAtPoint(header, page, rec[stem::kDuration], 0, 0, 0, 0, 0, 1);
    score->EndUndoStep(result >= 0);
    return result;
  }
  bool previousSystem = false;
  const int level = StemLevel(score, header, column, stem, &previousSystem);
  CursorPosition home;
  CursorSavePosition(header, 0, &home);
  if (previousSystem && CursorGetSystemIndex(header, 0) > 0) {
    const int staff = CursorGetStaffIndex(header, 0);
    if (CursorEnterSystem(header, 0, CursorGetSystemIndex(header, 0) - 1)) CursorEnterStaff(header, 0, staff);
  }
  score->BeginUndoStep(level);
  CursorRestorePosition(header, 0, &home);
  int result = StaffRemoveChordAtPoint(header, page, 4, 0, 0, 1, 0, 0, 0);
  if (result < 0) result = StaffRemoveChordAtPoint(header, page, 4, 0, 0, 0, 0, 0, 0);
  if (result < 0) result = StaffRemoveChordAtPoint(header, page, 4, 0, 0, 1, 0, 1, 0);
  // The column is laid out again inside the step: its end copy must hold the layout that redo gives back.
  if (result >= 0 && IsColumnKind(KindAt(header, 0, result))) StoreChordEditing(header).RelayoutChord(header, result);
  if (result >= 0 && previousSystem) {
    CursorSavePosition(header, 0, &home);
    const int staff = CursorGetStaffIndex(header, 0);
    if (CursorEnterSystem(header, 0, CursorGetSystemIndex(header, 0) - 1)) CursorEnterStaff(header, 0, staff);
    score->EndUndoStep(1);
    CursorRestorePosition(header, 0, &home);
  } else {
    score->EndUndoStep(result >= 0);
  }
  if (result >= 0) StoreChordEditing(header).CheckGlissandos(header, kUndoWholeScore);
  return result;
}

int EraseRecord(CScore* score, ScoreHeader* header, ShortPoint page) {
  const ShortPoint p = ToStaff(header, 0, page);
  // Only a record under the point is erased: a click into empty space changes nothing.
  uint8_t* rec = StaffFindRecordAtPoint(header, 0, p);
  if (!rec) return -1;
  const int kind = RecordGetKind(rec);
  // A clef's removal aligns the key and time signatures of every staff of the system.
  const bool systemWide = kind == kKindBarl || kind == kKindClef || kind == kKindKysg || kind == kKindTmsg;
  const RECT unit{page.x, page.y, page.x + 1, page.y + 1};
  score->BeginUndoStep(systemWide ? kUndoSystem : kUndoStaff);
  int result = -1;
  switch (kind) {
    case kKindBarl: result = SystemRemoveBarlineAtPoint(header, page); break;
    case kKindClef: result = StaffRemoveSignAtPoint(header, page); break;
    case kKindKysg: result = SystemRemoveKeySignatureAtPoint(header, page); break;
    case kKindTmsg: result = SystemRemoveTimeSignatureAtPoint(header, page); break;
    case kKindTupl: result = StaffRemoveTupletAtPoint(header, POINT{page.x, page.y}); break;
    case kKindDyns:
    case kKindTemp:
    case kKindRepe:
    case kKindTemk: result = StaffRemoveRecordOfKind(header, kind, page); break;
    case kKindTril:
    case kKindTrilEnd:
    case kKindSlur:
    case kKindSlurEnd:
    case kKindDyna:
    case kKindDynaEnd:
    case kKindRept:
    case kKindReptEnd: result = SpanMarkRemove(header, unit, kind) == -1 ? -1 : 0; break;
    default: break;
  }
  if (result >= 0 && systemWide) {
    // Undo and Redo of a system step number the part again, and a clef, key or time signature that
    // goes changes how the system opens: the removal numbers the part too (a barline's removal
    // already does), or Redo would not give back what it made.
    if (kind != kKindBarl) PartRenumberMeasures(header, CursorGetPartIndex(header, 0));
    // Every staff of the system changed, and Undo and Redo render the system they restore: each
    // staff is rendered inside the step (the tool's own tidying renders row 0's staff alone, and a
    // merged measure's columns on the other staves kept their old times).
    QuietScore loud(HeaderStore(header), false);
    const int home = CursorRow(header, 0)->staff, at = CursorGetRecordOffset(header, 0);
    for (int st = 0; st < CursorGetStaffCount(header, 0); ++st)
      if (CursorEnterStaff(header, 0, st)) NoticeStaffChanged(header, 0);
    if (CursorEnterStaff(header, 0, home)) CursorSeekRecord(header, 0, at);
  }
  score->EndUndoStep(result >= 0);
  return result < 0 ? -1 : result;
}

}  // namespace

int StaffEraseAtPoint(CScore& score, ScoreHeader* header, ShortPoint page) {
  if (!CursorStream(header, 0)) return -1;
  const int stem = StaffFindStemAtPoint(header, 0, page);
  const int column = stem >= 0 ? CursorSlot(header, 0)->chord : -1;
  if (stem >= 0 && IsColumnKind(KindAt(header, 0, column))) return EraseStem(&score, header, page, column, stem);
  return EraseRecord(&score, header, page);
}

int StaffEraseAtPoint(ScoreHeader* header, ShortPoint page) {
  CScore score(HeaderStore(header), header);
  return StaffEraseAtPoint(score, header, page);
}
