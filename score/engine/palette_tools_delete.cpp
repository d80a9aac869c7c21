// Delete Any: whatever lies under the click goes, spans as a whole.
#include <cstring>

#include "score/engine/kind_table.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/model_services.h"
#include "score/model/record_cursor.h"
#include "score/model/span_cursors.h"
#include "score/model/staff_eraser.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

constexpr const char* kLineMarkTags[] = {"all8", "ritt", "acct", "cres"};
constexpr const char* kSingleRecordTags[] = {"bowg", "brth", "pedl", "fing", "guch", "text"};

bool TagIn(const uint8_t* rec, const char* const* tags, size_t count, bool anyFourth) {
  for (size_t i = 0; i < count; ++i)
    if (std::memcmp(rec, tags[i], anyFourth ? 3 : 4) == 0) return true;
  return false;
}

}  // namespace

int CScoreEngine::DeleteObjectAtPoint(int x, int y) {
  ScoreHeader* header = Bind();
  if (!header || !CursorStream(header, 0)) return 0;
  CRecordCursor cursor(this, 0, 0);
  POINT p{};
  cursor.ToStaffCoords(&p, x, y);
  const int offset = cursor.FindAtPoint(p.x, p.y, nullptr);
  const uint8_t* rec = offset >= 0 ? RecordAt(0, offset) : nullptr;
  if (!rec) return 0;
  char tag[5] = {};
  std::memcpy(tag, rec, 4);
  const bool lineMark = TagIn(rec, kLineMarkTags, std::size(kLineMarkTags), true);
  if (lineMark || TagIs(rec, "pedd")) {
    // A span goes whole, from whichever of its records was hit.
    StaffRollback rollback(header, 0);
    BeginUndoStep(kUndoStaff);
    const char* spanTag = "pedd";
    for (const char* t : kLineMarkTags)
      if (lineMark && std::memcmp(rec, t, 3) == 0) spanTag = t;
    CSpanCursor span(this, 0, offset, spanTag);
    const int result = span.GetCount() > 0 && span.RemoveAll() ? 2 : 0;
    if (result) NoticeRecordChanged(header, 0, -offset);
    if (!result) rollback.Restore();
    EndUndoStep(result != 0);
    return result;
  }
  if (TagIn(rec, kSingleRecordTags, std::size(kSingleRecordTags), false)) {
    BeginUndoStep(kUndoStaff);
    const int result = cursor.Remove() >= 0 ? 2 : 0;
    if (result) NoticeRecordChanged(header, 0, offset);
    EndUndoStep(result != 0);
    return result;
  }
  // Everything else through the staff's eraser, which records its own undo step through this score,
  // so that the staff's tidying after the tool stays in it.
  return StaffEraseAtPoint(*this, header, PalettePoint(x, y)) > 0 ? 4 : 0;
}
