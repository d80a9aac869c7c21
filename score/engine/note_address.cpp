/*
 * Turns a record offset or a page point into the full address of a note. Scan does the work for
 * the constructor, SeekFrom and Next; FromPoint first finds the stem, then the head on it, and
 * passes that offset to SeekFrom. Scan starts from the staff's first chord column whatever offset
 * is wanted, because column, stem, voice and measure come from records that stand before the note.
 * Staff coordinates become page coordinates by adding the staff's origin.
 */
#include "score/engine/note_address.h"

#include "score/engine/draw_primitives.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_scanner.h"
#include "score/model/block_cursor.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"

namespace {

// Symbol columns of the note tables: head, flag, grace head, grace flag, rest.
constexpr int kHeadColumn = 0, kGraceHeadColumn = 2;

// The note of the stem whose head rectangle holds the staff point; -1 when none.
int FindNoteOfStem(ScoreHeader* header, int row, int stemOffset, int sx, int sy) {
  uint8_t* stream = CursorStream(header, row);
  CStaffContext ctx;
  if (!stream || !ctx.Setup(header, row, nullptr)) return -1;
  const uint8_t* stem = StreamRecordAt(stream, stemOffset);
  const int chord = StemFindChordColumn(header, row, stemOffset);
  const bool grace = chord >= 0 && TagIs(StreamRecordAt(stream, chord), "grcn");
  int symbols[5];
  // A duration byte with its high bit set is looked up as 128 whatever its low bits hold.
  LookupSymbolColumn(stem[stem::kDuration] & 0x80 ? 128 : stem[stem::kDuration], NoteSymbolTable, symbols);
  const int head = symbols[grace ? kGraceHeadColumn : kHeadColumn];
  const SIZE size = GetScaledGlyphSize(head, ctx.height[0]);
  const int left = StemApplyFlagOffset(stem, Get16(stem, record::kExtent) + Get16(stem, record::kXOffset), size.cx);
  int found = -1;
  ForEachStemNote(stream, stemOffset, [&](int at, uint8_t* rec) {
    RECT r{left, 0, left + size.cx, 0};
    CalcNoteHeadRect(rec, head, &r, ctx);
    // A head with these flag bits stands on a neighbouring staff, so its rectangle is shifted
    // there before the test.
    if (rec[note::kFlags] & 0x30) OffsetRect(&r, 0, NeighbourStaffOffset(header, row, rec[note::kFlags]));
    // Right and bottom edges are exclusive, so two heads that share an edge do not both claim the
    // point.
    if (r.left <= sx && sx < r.right && r.top <= sy && sy < r.bottom) found = at;
    return found < 0;
  });
  return found;
}

}  // namespace

CNoteAddress::CNoteAddress(CScoreEngine* score, int row, int offset) : score_(score), row_(row) { SeekFrom(offset); }

// The measure is left out because Scan resets at each column and must keep the number of the last
// barline.
void CNoteAddress::Reset() { chordOffset = stemOffset = voice = noteOffset = position = x = y = -1; }

int CNoteAddress::Scan(int from) {
  Reset();
  if (!score_) return 0;
  ScoreHeader* header = score_->Header();
  CScoreCursor cursor;
  cursor.Init(score_, row_);
  const int start = cursor.FindNextTag(0, "vrte");
  measure = cursor.measure;
  if (start < 0) return 0;
  CStaffContext ctx;
  if (!ctx.Setup(header, row_, nullptr)) return 0;
  const POINT origin = score_->GetStaffOrigin(row_);
  const uint8_t* stem = nullptr;
  bool done = false;
  ForEachRecord(CursorStream(header, row_), start, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "vrte")) {
      Reset();
      stem = nullptr;
      chordOffset = at;
    } else if (TagIs(rec, "barl")) {
      measure = std::abs(Get16(rec, barline::kMeasure));
    } else if (TagIs(rec, "stem")) {
      // Stems before the wanted offset are recorded too, so a note in the middle of a chord still
      // gets its stem and voice.
      stem = rec;
      stemOffset = at;
      voice = rec[stem::kVoice] & 0x3F;
      noteOffset = position = -1;
      // A stem with no flags is an address of its own, without a note; its point is the centre of
      // its extent.
      if (rec[stem::kFlags] == 0 && at >= from) {
        const ShortRect* e = record::Extent(rec);
        x = (e->left + e->right) / 2 + origin.x;
        y = (e->top + e->bottom) / 2 + origin.y;
        done = true;
      }
    } else if (TagIs(rec, "not~") && stem && at >= from) {
      noteOffset = at;
      position = rec[note::kStep];
      const POINT p = CalcNoteHeadPoint(rec, stem, ctx);
      x = p.x + origin.x;
      y = p.y + origin.y;
      done = true;
    }
    return !done;
  });
  // Without this the fields would keep the staff's last column after a search that found nothing.
  if (!done) Reset();
  return done ? 1 : 0;
}

int CNoteAddress::SeekFrom(int offset) { return Scan(offset); }

int CNoteAddress::Next() {
  const int current = noteOffset >= 0 ? noteOffset : stemOffset;
  if (current < 0) return 0;
  // One byte past the current record's start is enough, since Scan compares record starts and
  // takes the next one that qualifies.
  return Scan(current + 1);
}

int CNoteAddress::FromPoint(CScoreEngine* score, int row, int px, int py) {
  score_ = score;
  row_ = row;
  Reset();
  measure = -1;
  CRecordCursor cursor(score, row, 0);
  const int stem = cursor.FindStemAtPoint(POINT{px, py});
  // The stem is sought with the page point, the head below with the point relative to the staff's
  // origin.
  if (stem < 0) return 0;
  const POINT origin = score->GetStaffOrigin(row);
  const int note = FindNoteOfStem(score->Header(), row, stem, px - origin.x, py - origin.y);
  return note < 0 ? 0 : SeekFrom(note);
}
