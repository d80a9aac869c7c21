#include "score/engine/page_image.h"

#include <algorithm>

#include "platform/save_file.h"
#include "platform/ui/draw_context.h"
#include "score/engine/scale_ratio.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"

namespace {

constexpr int kRow = 1;
// Beyond any real page at 400 %: a damaged format is refused rather than allocated.
constexpr int kMaxSide = 32767;
constexpr int kMaxZoom = 400;  // the largest step of the zoom table

}  // namespace

bool PaintPageImage(ScoreStore* store, ScoreHeader* header, int part, int page, int zoomPercent, QImage& image) {
  // The texts in the score's own styles, which live with its engine.
  CScoreEngine* own = FindScoreEngine(header);
  CScoreEngine engine(store, header);
  if (own && own != &engine) engine.TextStyles() = own->TextStyles();
  header = engine.Header();
  CursorReset(header, kRow);
  if (part < 0 || page < 0 || CursorEnterPart(header, kRow, part) <= 0 || CursorEnterPage(header, kRow, page) <= 0)
    return false;
  const uint8_t* format = CursorGetPageFormat(header, kRow);
  if (!format) return false;
  const CScaleRatio zoom{std::clamp(zoomPercent, 1, kMaxZoom), 100};
  const int width = zoom.Scale(GetU16(format, page_format::kWidth));
  const int height = zoom.Scale(GetU16(format, page_format::kHeight));
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
  // A page's image is tens of megabytes: one of the same size and format is painted over, since
  // touching fresh memory costs more than the painting.
  if (image.size() != QSize(width, height) || image.format() != QImage::Format_RGB32) {
    image = QImage();
    image = QImage(width, height, QImage::Format_RGB32);
    if (image.isNull()) return false;  // out of memory
  }
  image.fill(Qt::white);
  {
    DrawContext dc(&image);
    engine.DrawPage(kRow, &dc, &zoom, 0);
  }
  return true;
}

QImage PaintPageImage(ScoreStore* store, ScoreHeader* header, int part, int page, int zoomPercent) {
  QImage image;
  return PaintPageImage(store, header, part, page, zoomPercent, image) ? image : QImage();
}

bool SavePageImage(const QImage& image, const QString& path) {
  if (image.isNull()) return false;
  std::unique_ptr<SaveFile> file = MakeSaveFile(path);
  return file->Open() && image.save(file.get(), "PNG") && file->Commit();
}
