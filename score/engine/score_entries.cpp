/*
 * Looks up the live engine of a score header afresh on each call and hands the work to it, keeping
 * no state between calls. The hairpin call instead edits two records in row 0's stream itself.
 */
#include "score/engine/score_entries.h"

#include <cstring>

#include "platform/bytes.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

namespace {

// The lookup ends in a dynamic_cast, so a live score of another class also gives null.
CScoreEngine* EngineOf(ScoreHeader* header) {
  return FindScoreEngine(header);
}

}  // namespace

void ScoreRemoveStemGlissando(ScoreHeader* header, int row, int stemOffset) {
  if (CScoreEngine* engine = EngineOf(header)) engine->RemoveStemGlissando(row, stemOffset);
}

int ScoreGetGlissandoPartnerMinimum(ScoreHeader* header, int row) {
  CScoreEngine* engine = EngineOf(header);
  return engine ? engine->GetGlissandoPartnerMinimum(row) : 0;
}

int32_t ScoreGetStaffAddress(ScoreHeader* header, int row) {
  CScoreEngine* engine = EngineOf(header);
  return engine ? static_cast<int32_t>(engine->GetStaffAddress(row)) : -1;
}

// Without an engine *out stays unwritten.
int ScoreFindStaffInNextSystem(ScoreHeader* header, uint32_t address, uint32_t* out, bool byIdentifier, int row) {
  CScoreEngine* engine = EngineOf(header);
  return engine ? engine->FindStaffInNextSystem(address, out, byIdentifier, row) : -1;
}

int HairpinSetSide(ScoreHeader* header, bool above, int startOffset, int endOffset) {
  CScoreEngine* engine = EngineOf(header);
  if (!engine) return 0;
  // The argument may be null, so the engine's own header is used from here on.
  ScoreHeader* h = engine->Bind();
  uint8_t* s = CursorStream(h, 0);
  if (!s || startOffset < 0 || endOffset < 0 || startOffset > StreamSendOffset(s) || endOffset > StreamSendOffset(s))
    return 0;
  uint8_t* start = StreamRecordAt(s, startOffset);
  uint8_t* end = StreamRecordAt(s, endOffset);
  // Both tags are tested before the first write, so a mismatched pair stays unchanged.
  if (std::memcmp(start, "dyna", 4) != 0 || std::memcmp(end, "dyn-", 4) != 0) return 0;
  CStaffContext context;
  if (!context.Setup(h, 0, nullptr)) return 0;
  const int line = context.lineSpacing[CStaffContext::kScore];
  // With a line spacing of 8, above gives -40 to -24 and below 56 to 72.
  Put16(start, record::kTop, above ? -5 * line : 7 * line);
  Put16(start, record::kBottom, above ? -3 * line : 9 * line);
  // The end record takes the start's whole rectangle, left and right included.
  std::memcpy(end + record::kExtent, start + record::kExtent, 8);
  return 1;
}
