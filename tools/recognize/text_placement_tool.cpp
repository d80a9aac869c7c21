#include "text_placement_tool.h"

#include <QImage>

#include "ocr/text_recognizer.h"
#include "platform/ui/draw_context.h"
#include "recognition/page/page_job.h"
#include "recognition/symbols/symbol_driver.h"
#include "score/engine/scale_ratio.h"
#include "score/engine/score_engine.h"
#include "settings/settings_records.h"

namespace {

constexpr uint16_t kTptTextFlag = 0x10;

// A score window without a window: a small image to measure on at 100 %.
class OffscreenScoreView final : public ScoreActiveView {
 public:
  OffscreenScoreView() : image_(64, 64, QImage::Format_RGB32), dc_(&image_) {}
  DrawContext* PrepareDC() override { return &dc_; }
  const CScaleRatio* Zoom() const override { return &zoom_; }

 private:
  QImage image_;
  DrawContext dc_;
  CScaleRatio zoom_{100, 100};
};

}  // namespace

TextPlacementToolOptions& TheTextPlacementToolOptions() {
  static TextPlacementToolOptions options;
  return options;
}

void PrepareTextReading(PageJobRecord& job) {
  job.text = (theScoreDocumentSettings.recognitionFlags & kTptTextFlag) ? 1 : 0;
  job.language = TheTextPlacementToolOptions().language;
  if (job.text) SetDictionaryFolder(ORVANTA_DICTIONARY_DIR);
}

ScopedTextPlacementChoice::ScopedTextPlacementChoice() {
  if (TheTextPlacementToolOptions().place) return;
  previous_ = SetRecognizedTextPlacement(nullptr);
  swapped_ = true;
}

ScopedTextPlacementChoice::~ScopedTextPlacementChoice() {
  if (swapped_) SetRecognizedTextPlacement(previous_);
}

int MeasureRecognisedTexts(CScoreEngine& engine) {
  OffscreenScoreView view;
  ScoreActiveView* previous = engine.activeView;
  engine.activeView = &view;
  const int measured = engine.RemeasureAllTexts();
  engine.activeView = previous;
  return measured;
}
