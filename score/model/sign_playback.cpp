/*
 * Finds how far a changed clef, key or time signature reaches along its staff and reports that
 * stretch as changed. Row 0 marks the edited staff while row 3 does the walking. The position of
 * the next sign becomes the end of the range and, for a clef, also bounds the systems whose
 * neighbouring staves are reported.
 */
#include "score/model/sign_playback.h"

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/staff_stream.h"
#include "score/model/system_signs.h"

StaffLinePosition NextSignAlongLine(ScoreHeader* header, int kind, int from) {
  const BlockCursor& c = header->rows[0];
  StaffLinePosition pos{from, c.staff, c.system, c.page, c.part};
  if (StaffLineFindRecordOfKind(header, 3, c.part, c.staff, &pos, kind, false, true)) {
    CursorLeavePart(header, 3);
    return pos;
  }
  // None: to the end of the part.
  CursorLeavePart(header, 3);
  // Offset -1 stands for the end of the part; if the part cannot be entered, row 0's own page and
  // system stay in the position.
  pos = StaffLinePosition{-1, c.staff, c.system, c.page, c.part};
  if (CursorEnterPart(header, 3, c.part)) {
    pos.page = CursorGetPageCount(header, 3) - 1;
    if (CursorEnterPage(header, 3, pos.page)) pos.system = CursorGetSystemCount(header, 3) - 1;
  }
  CursorLeavePart(header, 3);
  return pos;
}

int SystemRenderCrossStaffNeighbours(ScoreHeader* header, int row, int system, int page, int lastSystem,
                                     int lastPage, int staffKey) {
  const int part = CursorGetPartIndex(header, 0);
  ScorePlaybackBridge& bridge = StorePartner(header);
  int rendered = 0;
  CursorLeavePart(header, row);
  if (!CursorEnterPart(header, row, part)) return 0;
  for (int pg = page; pg <= lastPage && CursorEnterPage(header, row, pg); ++pg) {
    // From page 1, system 2 to page 3, system 0 this takes page 1 from system 2 on, all of page 2
    // and system 0 of page 3.
    const int last = pg == lastPage ? lastSystem : CursorGetSystemCount(header, row) - 1;
    for (int sys = pg == page ? system : 0; sys <= last && CursorEnterSystem(header, row, sys); ++sys) {
      const uint8_t* table = CursorGetActiveStaffTable(header, row);
      const int staves = CursorGetStaffCount(header, row);
      for (int st = 0; st < staves; ++st) {
        if (StaffDefinitionIndex(table, st) != staffKey || !CursorEnterStaff(header, row, st)) continue;
        const uint8_t* s = CursorStream(header, row);
        // Both flags are read before the row moves to a neighbour; staff 0 has none above, the
        // last staff none below.
        const bool above = Get16(s, stream::kCrossAbove) != 0 && st > 0;
        const bool below = Get16(s, stream::kCrossBelow) != 0 && st + 1 < staves;
        for (int neighbour : {above ? st - 1 : -1, below ? st + 1 : -1}) {
          if (neighbour < 0 || !CursorEnterStaff(header, row, neighbour)) continue;
          NoticeStaffChanged(header, row);
          ++rendered;
        }
      }
    }
  }
  CursorLeavePart(header, row);
  CursorEnterPart(header, row, part);
  return rendered;
}

StaffLinePosition RenderSignRange(ScoreHeader* header, int kind, int offset, bool removed) {
  // An inserted sign would be found as its own successor, so the search starts behind it; after a
  // removal the following record already stands at the offset.
  const StaffLinePosition end =
      NextSignAlongLine(header, kind, removed ? offset : offset + RecordKindTable[kind].length);
  NoticeRangeChanged(header, 0, offset, end.offset, end.system, end.page, end.part);
  return end;
}

void RenderClefChange(ScoreHeader* header, int offset, bool removed) {
  const BlockCursor& c = header->rows[0];
  const StaffLinePosition end = RenderSignRange(header, kKindClef, offset, removed);
  const int key = StaffDefinitionIndex(CursorGetActiveStaffTable(header, 0), c.staff);
  SystemRenderCrossStaffNeighbours(header, 3, c.system, c.page, end.system, end.page, key);
  CursorLeavePart(header, 3);
}
