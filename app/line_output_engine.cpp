#include "app/line_output_engine.h"

#include "score/document/palette_manager.h"
#include "score/engine/score_engine.h"

uint32_t ScoreLineOutputEngine::PaletteFlags() { return thePaletteManager.GetFlags(); }

uint32_t ScoreLineOutputEngine::SetPaletteFlags(uint32_t mask, uint32_t bits) {
  return thePaletteManager.SetFlags(mask, bits);
}

int ScoreLineOutputEngine::InsertSymbolInRect(ScoreHeader* header, int id, const RECT& r) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->ApplyHairpinTool(id, r) : 0;
}

int ScoreLineOutputEngine::InsertTupletInRect(ScoreHeader* header, int id, const RECT& r) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->ApplyTupletTool(id, r, static_cast<int>(thePaletteManager.GetFlags())) : 0;
}

int ScoreLineOutputEngine::SetBarlineEnding(ScoreHeader* header, int position, int ending, int count) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->SetBarlineEnding(position, ending, count) : -1;
}

int ScoreLineOutputEngine::NumberEndings(ScoreHeader* header) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->NumberEndings() : 0;
}

int ScoreLineOutputEngine::UpdateEndingBarlines(ScoreHeader* header, int position, int ending) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->SetBarlineTypeFromEnding(position, ending) : 0;
}

int ScoreLineOutputEngine::PlaceBarline(ScoreHeader* header, int offset) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->PlaceBarline(offset) : 0;
}

ScoreLineOutputEngine& TheScoreLineOutputEngine() {
  static ScoreLineOutputEngine engine;
  return engine;
}
