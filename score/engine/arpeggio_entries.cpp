/*
 * Tests for or splits a cross-staff arpeggio by finding the engine and binding an arpeggio cursor
 * through the chord column; both entries share one lookup, which rejects a missing engine, a bad
 * row or a negative column before it makes a chord cursor.
 */
#include "score/engine/arpeggio_entries.h"

#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score_store.h"

namespace {

// The cross-staff arpeggio of a chord column binds `arpeggio`; false when the column has none.
bool CrossStaffArpeggioOf(CScoreEngine* engine, int row, int column, CArpeggioCursor* arpeggio) {
  if (!engine || row < 0 || row >= kScoreRows || column < 0) return false;
  CChordCursor chord(engine, row, column);
  return chord.GetArpeggio(arpeggio) && arpeggio->IsCrossStaff();
}

}  // namespace

int ScoreSplitArpeggio(ScoreHeader* header, int row) {
  CScoreEngine* engine = FindScoreEngine(header);
  if (!engine || row < 0 || row >= kScoreRows) return 0;
  // Bind runs first because the slot is looked up in the header it returns; the slot then supplies
  // the column.
  const StaffSlot* slot = CursorSlot(engine->Bind(), row);
  CArpeggioCursor arpeggio;
  if (!slot || !CrossStaffArpeggioOf(engine, row, slot->chord, &arpeggio)) return 0;
  return arpeggio.Split() ? 1 : 0;
}

int ScoreChordHasCrossStaffArpeggio(ScoreHeader* header, int row, int columnOffset) {
  CArpeggioCursor arpeggio;
  return CrossStaffArpeggioOf(FindScoreEngine(header), row, columnOffset, &arpeggio) ? 1 : 0;
}
