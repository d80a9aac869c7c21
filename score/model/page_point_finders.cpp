// Records found by a page point, and the test of a point against the last record of a kind.
#include <cstring>

#include "score/model/block_cursor.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

// Record extents are searched in staff coordinates, so the page point is converted first; -1 when
// the cursor has no stream.
int FindTagAtPagePoint(CRecordCursor& cursor, POINT page, const char* tag) {
  POINT p;
  cursor.ToStaffCoords(&p, page.x, page.y);
  return cursor.GetStream() ? cursor.FindAtPoint(p.x, p.y, tag) : -1;
}

}  // namespace

int CTempoMarkCursor::FindAtPagePoint(POINT page) { return FindTagAtPagePoint(*this, page, "temk"); }

int CMarkCursor::FindAtPagePoint(POINT page) { return FindTagAtPagePoint(*this, page, tag_); }

int CScore::IsLeftOfLastRecord(int row, int x, const char* tag) {
  ScoreHeader* header = Bind();
  if (CursorGetDepth(header, row) < kDepthStaff || !tag) return 0;
  // Here the answer is 1 whatever x is, before the records are looked at.
  if (IsAtLastSystem(row)) return 1;
  uint8_t* stream = CursorStream(header, row);
  if (!stream) return 0;
  const int send = StreamSendOffset(stream);
  // Overwritten at each match, so after the walk it holds the extent of the last record with the
  // tag.
  const ShortRect* last = nullptr;
  for (int offset = 0; offset >= 0 && offset < send;) {
    const uint8_t* rec = StreamRecordAt(stream, offset);
    if (std::memcmp(rec, tag, 4) == 0) last = record::Extent(rec);
    if (!StreamStepRecord(stream, &offset)) break;
  }
  if (!last) return 0;
  // Extents count from the staff's left edge: with the staff at 100 and the extent at 250, x = 340
  // becomes 240 and gives 1, while x = 350 gives 0.
  return x - StreamRect(stream)->left < last->left ? 1 : 0;
}
