// A drawing context on a small image, to measure text where no window is at hand.
#pragma once

#include <QImage>
#include <QPainter>

#include "platform/ui/draw_context.h"

class MeasuringContext {
 public:
  MeasuringContext() : image_(8, 8, QImage::Format_RGB32), painter_(&image_), dc_(&painter_, QRect(0, 0, 8, 8)) {}
  DrawContext* Get() { return &dc_; }

 private:
  QImage image_;
  QPainter painter_;
  DrawContext dc_;
};
