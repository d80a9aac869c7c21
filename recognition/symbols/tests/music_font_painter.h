// Glyphs of our music font painted into a drawn scene: outlines filled without smoothing, then
// copied as ink.
#pragma once

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>

#include <algorithm>
#include <utility>
#include <vector>

#include "recognition/symbols/tests/symbol_scene.h"

class MusicFontPainter {
 public:
  MusicFontPainter() : font_(QStringLiteral(ORVANTA_TEST_DATA "/../../../../resources/fonts/Tonvia05.ttf"), 400) {}
  bool Valid() const { return font_.isValid(); }
  // The outline of one character, its origin at (0, 0).
  QPainterPath Glyph(char c) const {
    const QVector<quint32> index = font_.glyphIndexesForString(QString(QChar(c)));
    return index.isEmpty() ? QPainterPath() : font_.pathForGlyph(index[0]);
  }
  // Scaled by k, then moved by (dx, dy).
  static QTransform Place(double k, double dx, double dy) {
    QTransform t;
    t.translate(dx, dy);
    t.scale(k, k);
    return t;
  }
  // Each path filled black through its transform; the ink's bounding box.
  static ShortRect Paint(SymbolScene& scene, const std::vector<std::pair<QPainterPath, QTransform>>& paths) {
    const int width = scene.image.width(), height = scene.image.height();
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    {
      QPainter painter(&image);
      painter.setRenderHint(QPainter::Antialiasing, false);
      for (const auto& [path, transform] : paths) {
        painter.setTransform(transform);
        painter.fillPath(path, Qt::black);
      }
    }
    int x0 = width, y0 = height, x1 = -1, y1 = -1;
    for (int y = 0; y < height; ++y) {
      const uchar* row = image.constScanLine(y);
      for (int x = 0; x < width; ++x)
        if (row[x] < 128) {
          scene.image.Ink(x, y);
          x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        }
    }
    return x1 < x0 ? ShortRect{} : ShortRect{I16(x0), I16(y0), I16(x1 + 1), I16(y1 + 1)};
  }

 private:
  QRawFont font_;
};
