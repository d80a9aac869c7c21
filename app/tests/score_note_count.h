// The note records of a score, every staff of every part, for the tests of roads that make scores.
#pragma once

#include <cstring>

#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

// Walks cursor 0 down through part, page, system and staff and counts the note records found in
// each stream it can enter, skipping a level whose enter call fails. Cursor 0 is reset before each
// part and again at the end, so a caller loses its position there.
inline int CountScoreNotes(ScoreHeader* header) {
  int notes = 0;
  for (int part = 0; part < ScoreGetPartCount(header); ++part) {
    CursorReset(header, 0);
    if (!CursorEnterPart(header, 0, part)) continue;
    for (int page = 0; page < CursorGetPageCount(header, 0); ++page) {
      if (!CursorEnterPage(header, 0, page)) continue;
      for (int sys = 0; sys < CursorGetSystemCount(header, 0); ++sys) {
        if (!CursorEnterSystem(header, 0, sys)) continue;
        for (int st = 0; st < CursorGetStaffCount(header, 0); ++st) {
          if (!CursorEnterStaff(header, 0, st)) continue;
          ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* rec) {
            // Compares three bytes of the tag, so its fourth may differ.
            notes += std::memcmp(rec, "not", 3) == 0 ? 1 : 0;
            return true;
          });
          CursorLeaveStaff(header, 0);
        }
        CursorLeaveSystem(header, 0);
      }
      CursorLeavePage(header, 0);
    }
  }
  CursorReset(header, 0);
  return notes;
}
