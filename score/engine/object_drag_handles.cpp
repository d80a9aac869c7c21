// The lines behind the beam and tuplet-bracket handles of Edit Shape mode: a tuplet's bracket line
// and the stems of a beam group fitted to a moved beam line.
#include <vector>

#include "score/engine/beam_line.h"
#include "score/engine/draw_options.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/tuplet_layout.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

int CScoreEngine::GetTupletLine(int row, int offset, RECT* line, const CStaffContext& ctx) {
  if (!line) return 0;
  *line = RECT{};
  uint8_t* rec = offset >= 0 ? RecordAt(row, offset) : nullptr;
  if (!rec || !TagIs(rec, "tupl") || rec[record::kLength] < tuplet::kSize) return 0;
  uint16_t options = 0;
  switch (DrawOptions().tupletDisplayMode & 7) {
    case 1: options = tuplet::kOptionOffset; break;  // curved: the line moves away from the notes
    case 2: options = tuplet::kOptionFlat; break;    // horizontal: nothing stored
    default: break;
  }
  const int height = ScaleGlyphSize(GetGlyphHeight(78), ctx.height[CStaffContext::kScore]);
  ComputeTupletBracket(rec, line, ctx.lineSpacing[CStaffContext::kScore], height, options);
  return 0;
}

int CScoreEngine::FitStemsToBeamLine(int beamOffset, const RECT& line) {
  uint8_t* stream = CursorStream(Bind(), 0);
  const uint8_t* beamRecord = beamOffset >= 0 && stream ? RecordAt(0, beamOffset) : nullptr;
  if (!beamRecord || !TagIs(beamRecord, "beam")) return -1;
  const uint16_t id = GetU16(beamRecord, beam::kId);
  // The "beam" follows the group's first stem, each "bea~" of its identifier a further one.
  std::vector<BeamStem> stems;
  uint8_t* column = nullptr;
  uint8_t* stem = nullptr;
  int columnAt = -1, stemAt = -1, firstColumn = -1, firstStem = -1;
  ForEachRecord(stream, 0, [&](int at, uint8_t* rec) {
    if (IsColumnRecordTag(rec)) {
      column = rec, stem = nullptr, columnAt = at;
    } else if (TagIs(rec, "stem")) {
      stem = rec, stemAt = at;
    } else if (stem && (at == beamOffset || (TagIs(rec, "bea~") && GetU16(rec, beam_cont::kId) == id))) {
      if (at == beamOffset) firstColumn = columnAt, firstStem = stemAt;
      stems.push_back(BeamStem{stem, column});
      stem = nullptr;
    }
    return !TagIs(rec, "send");
  });
  if (firstStem < 0) return -1;
  CursorSetChordPosition(Bind(), 0, firstColumn, firstStem, 0);
  AlignStemsToBeam(stems, line, 0, 0);
  return beamOffset;
}
