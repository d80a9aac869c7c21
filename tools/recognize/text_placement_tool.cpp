/*
 * Holds one set of text options for the whole process and applies it to page jobs and to the
 * placement of recognized texts. Both read the options at the moment they run, so these must be
 * set beforehand.
 */
#include "text_placement_tool.h"

#include "ocr/text_recognizer.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/symbol_driver.h"
#include "score/engine/offscreen_score_view.h"
#include "score/engine/score_engine.h"
#include "settings/settings_records.h"

namespace {

constexpr uint16_t kTptTextFlag = 0x10;

}  // namespace

TextPlacementToolOptions& TheTextPlacementToolOptions() {
  static TextPlacementToolOptions options;
  return options;
}

void PrepareTextReading(PageJobRecord& job) {
  job.text = (theScoreDocumentSettings.recognitionFlags & kTptTextFlag) ? 1 : 0;
  job.language = TheTextPlacementToolOptions().language;
}

ScopedTextPlacementChoice::ScopedTextPlacementChoice() {
  if (TheTextPlacementToolOptions().place) return;
  previous_ = SetRecognizedTextPlacement(nullptr);
  swapped_ = true;
}

ScopedTextPlacementChoice::~ScopedTextPlacementChoice() {
  // The flag decides, not the pointer, so a null previous placement is put back too.
  if (swapped_) SetRecognizedTextPlacement(previous_);
}

int MeasureRecognisedTexts(CScoreEngine& engine) {
  OffscreenScoreView view;
  ScoreActiveView* previous = engine.activeView;
  engine.activeView = &view;
  const int measured = engine.RemeasureAllTexts();
  // The view is local, so the engine must stop pointing at it before this function returns.
  engine.activeView = previous;
  return measured;
}
