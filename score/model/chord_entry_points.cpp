/*
 * Guards calls that carry only a score header: each function checks its arguments, then hands the
 * work to the chord editing, stream or cursor code. Copying a lyric builds on the lookup, so both
 * share its row and column checks. The copy then strips the marks into a block the caller owns.
 */
#include "score/model/chord_entry_points.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "score/model/chord_edit_services.h"
#include "score/model/chord_edit_support.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/score.h"

using namespace chord_edit;

void ScoreUpdateLyricConnections(ScoreHeader* header, int row) {
  if (header) StoreChordEditing(header).UpdateLyricConnections(header, row);
}

const char* ScoreGetLyricText(ScoreHeader* header, int row, int offset) {
  ScoreHeader* h = header;
  if (!h || row < 0 || row >= kScoreRows) return nullptr;
  const uint8_t* column = RecordAt(h, row, offset, kKindVrte);
  if (!column || Get16(column, column::kLyric) <= 0) return nullptr;
  return StreamTextAt(CursorStream(h, row), Get16(column, column::kLyric), nullptr);
}

char* ScoreCopyLyricText(ScoreHeader* header, int row, int offset, char** out) {
  if (out) *out = nullptr;
  const char* lyric = ScoreGetLyricText(header, row, offset);
  if (!lyric) return nullptr;
  // Lines open with the byte 4 and a style byte; a text in the short form has a marker 1-3 instead.
  std::string plain;
  // Judged from the first byte alone. Without such a marker, bytes 1-3 further on are kept as
  // text.
  const bool markers = lyric[0] >= 1 && lyric[0] <= 3;
  for (const char* p = lyric; *p; ++p) {
    if (*p == 4) {
      // Skips the style byte whatever its value, so 4, 2, 'l', 'a' gives "la". A text ending right
      // after the 4 must stop here, or the loop would step past its terminator.
      if (!*++p) break;
    } else if (!(markers && *p >= 1 && *p <= 3)) {
      plain += *p;
    }
  }
  if (plain.empty()) return nullptr;
  char* copy = static_cast<char*>(std::malloc(plain.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, plain.c_str(), plain.size() + 1);
  if (out) *out = copy;
  return copy;
}

int32_t ScoreFindNoteAtPoint(ScoreHeader* h, int row, const int16_t* point) {
  if (!h || !point || row < 0 || row >= kScoreRows || !CursorStream(h, row)) return 0xFFFF;
  CScore score(HeaderStore(h), h);
  CStemCursor cursor(&score, row, -1);
  const int note = cursor.FindNoteAtPoint(point[0], point[1]);
  return note < 0 ? 0xFFFF : note;
}
