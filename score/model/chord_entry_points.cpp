#include "score/model/chord_entry_points.h"

#include "score/model/chord_edit_services.h"
#include "score/model/chord_edit_support.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/score.h"

using namespace chord_edit;

namespace {
ScoreHeader* OrCurrent(ScoreHeader* header) {
  return header ? header : StoreGetCurrentHeader(GetCurrentScoreStore());
}
}  // namespace

void ScoreUpdateLyricConnections(ScoreHeader* header, int row) {
  if (ScoreHeader* h = OrCurrent(header)) ChordEditing().UpdateLyricConnections(h, row);
}

const char* ScoreGetLyricText(ScoreHeader* header, int row, int offset) {
  ScoreHeader* h = OrCurrent(header);
  if (!h || row < 0 || row >= kScoreRows) return nullptr;
  const uint8_t* column = RecordAt(h, row, offset, kKindVrte);
  if (!column || Get16(column, 22) <= 0) return nullptr;
  return StreamTextAt(CursorStream(h, row), Get16(column, 22), nullptr);
}

int32_t ScoreFindNoteAtPoint(int row, const int16_t* point) {
  ScoreHeader* h = OrCurrent(nullptr);
  if (!h || !point || row < 0 || row >= kScoreRows || !CursorStream(h, row)) return 0xFFFF;
  CScore score(GetCurrentScoreStore(), h);
  CStemCursor cursor(&score, row, -1);
  const int note = cursor.FindNoteAtPoint(point[0], point[1]);
  return note < 0 ? 0xFFFF : note;
}
