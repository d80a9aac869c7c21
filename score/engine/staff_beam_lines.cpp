/*
 * Finds the chord column and stem that own a beam and has ComputeBeamLine work out its line from
 * them. FillBeamLine does the work, and GetBeamLine hands on only the rectangle. GetStemBeamLine
 * goes from a stem to its beam record by identifier and then takes the same path. On a negative
 * result the caller's output is left unwritten.
 */
#include "score/engine/staff_beam_lines.h"

#include "score/engine/beam_line.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

int FillBeamLine(CScoreEngine& engine, const CStaffContext& ctx, int units, int row, int beamOffset, bool store,
                 BeamLine* out, int scanFrom) {
  uint8_t* stream = CursorStream(engine.Header(), row);
  uint8_t* beamRecord = engine.RecordAt(row, beamOffset);
  if (!stream || !beamRecord || !TagIs(beamRecord, "beam")) return -1;
  // The chord column and stem that own the beam: the last ones met up to it.
  int column = -1, stemOffset = -1;
  // A start at or beyond the beam, or a negative one, falls back to 0. A start after the column
  // would miss the owners.
  ForEachRecord(stream, scanFrom >= 0 && scanFrom < beamOffset ? scanFrom : 0, [&](int at, uint8_t* rec) {
    if (at >= beamOffset) return false;
    if (TagIs(rec, "vrte") || TagIs(rec, "grcn")) column = at;
    if (TagIs(rec, "stem")) stemOffset = at;
    return true;
  });
  BeamLineBlock block;
  block.beam = beamRecord;
  block.firstStem = stemOffset >= 0 ? StreamRecordAt(stream, stemOffset) : nullptr;
  block.grace = column >= 0 && TagIs(StreamRecordAt(stream, column), "grcn");
  block.staffHeight = ctx.height[0];
  // Scaling needs both units 1 and a zoomed context; otherwise the line stays in page units.
  block.scaled = units == 1 && ctx.IsZoomed();
  if (block.scaled) {
    block.scaleNum = ctx.zoom->numerator;
    block.scaleDen = ctx.zoom->denominator;
  }
  block.store = store;
  const int direction = ComputeBeamLine(&block);
  if (direction < 0) return -1;
  out->line = block.rect;
  out->chordOffset = column;
  out->stemOffset = stemOffset;
  out->grace = block.grace;
  out->thickness = block.thickness;
  out->gap = block.gap;
  out->levels = block.count;
  return direction;
}

int GetBeamLine(CScoreEngine& engine, int row, int beamOffset, const CStaffContext& ctx, RECT* out, int units,
                bool store, int scanFrom) {
  BeamLine line;
  const int direction = FillBeamLine(engine, ctx, units, row, beamOffset, store, &line, scanFrom);
  if (direction >= 0 && out) *out = line.line;
  return direction;
}

int GetStemBeamLine(CScoreEngine& engine, int row, int stemOffset, const CStaffContext& ctx, RECT* out) {
  uint8_t* stream = CursorStream(engine.Header(), row);
  const uint8_t* stemRecord = engine.RecordAt(row, stemOffset);
  if (!stream || !stemRecord || !TagIs(stemRecord, "stem") || !(stemRecord[stem::kFlags] & stem::kBeamed)) return -1;
  // The beam record among the stem's attachments; a continuation leads to its group's start.
  int identifier = -1;
  bool first = true;
  ForEachRecord(stream, stemOffset, [&](int, uint8_t* rec) {
    // The walk starts on the stem itself, which is passed over.
    if (first) {
      first = false;
      return true;
    }
    // Tuplet records may stand between the stem and its beam. Any other kind ends the search with
    // no identifier.
    if (TagIs(rec, "beam")) identifier = GetU16(rec, beam::kId);
    else if (TagIs(rec, "bea~")) identifier = GetU16(rec, beam_cont::kId);
    else return TagIs(rec, "tupl") || TagIs(rec, "tup~");
    return false;
  });
  if (identifier < 0) return -1;
  int start = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "beam") && GetU16(rec, beam::kId) == identifier) start = at;
    return start < 0;
  });
  // Asks for page units without storing, so computed ends are not written to the record.
  if (start < 0 || GetBeamLine(engine, row, start, ctx, out, 0, false) < 0) return -1;
  // A byte of 0x35 gives 3.
  return StreamRecordAt(stream, start)[beam::kLevelSlope] >> 4;
}
