// A score window without a window: a small image to draw and measure on at 100 %, for windowless
// documents (tools, tests) whose engine measures texts.
#pragma once

#include <QImage>

#include "platform/ui/draw_context.h"
#include "score/engine/engine_state.h"
#include "score/engine/scale_ratio.h"

class OffscreenScoreView final : public ScoreActiveView {
 public:
  OffscreenScoreView() : image_(400, 200, QImage::Format_RGB32), dc_(&image_) {}
  DrawContext* PrepareDC() override { return &dc_; }
  const CScaleRatio* Zoom() const override { return &zoom_; }

 private:
  QImage image_;
  DrawContext dc_;
  CScaleRatio zoom_{100, 100};
};
