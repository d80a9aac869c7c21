#include "score/engine/lyric_view_service.h"

#include "platform/service_slot.h"

namespace {
LyricViewService theNullLyricView;
ServiceSlot<LyricViewService> theService{theNullLyricView};
}  // namespace

int LyricViewService::HighlightedVerseLine(CScoreEngine&, int, int) { return -1; }
bool LyricViewService::GetEditedSyllable(CScoreEngine&, EditedSyllable*) { return false; }
void LyricViewService::SetEditorTextRect(DrawContext*, const RECT&) {}

LyricViewService& LyricView() { return theService.Get(); }
LyricViewService* SetLyricViewService(LyricViewService* service) { return theService.Install(service); }
