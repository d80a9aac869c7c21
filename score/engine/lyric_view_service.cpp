/*
 * Answers the lyric pass through a replaceable service, starting with a default object that reads
 * the engine's highlight ring and reports no edited syllable.
 */
#include "score/engine/lyric_view_service.h"

#include "platform/service_slot.h"
#include "score/engine/highlight_ring.h"
#include "score/engine/score_engine.h"

namespace {
LyricViewService theNullLyricView;
ServiceSlot<LyricViewService> theService{theNullLyricView};
}  // namespace

int LyricViewService::HighlightedVerseLine(CScoreEngine& engine, int row, int columnOffset) {
  // The item can be 0 because the cell lookup uses only the part, slot and column.
  return engine.highlight.GetCellValue(MakeHighlightKey(engine, row, columnOffset, 0));
}
bool LyricViewService::GetEditedSyllable(CScoreEngine&, EditedSyllable*) { return false; }
void LyricViewService::SetEditorTextRect(DrawContext*, const RECT&) {}

LyricViewService& LyricView() { return theService.Get(); }
LyricViewService* SetLyricViewService(LyricViewService* service) { return theService.Install(service); }
