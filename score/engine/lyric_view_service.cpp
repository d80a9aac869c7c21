#include "score/engine/lyric_view_service.h"

namespace {
LyricViewService* theService = nullptr;
}  // namespace

int LyricViewService::HighlightedVerseLine(CScoreEngine&, int, int) { return -1; }
bool LyricViewService::GetEditedSyllable(CScoreEngine&, EditedSyllable*) { return false; }
void LyricViewService::SetEditorTextRect(DrawContext*, const RECT&) {}

LyricViewService& LyricView() {
  static LyricViewService defaults;
  return theService ? *theService : defaults;
}

LyricViewService* SetLyricViewService(LyricViewService* service) {
  LyricViewService* previous = theService;
  theService = service;
  return previous;
}
