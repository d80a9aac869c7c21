// A page of a score painted into an image the way the score window shows it: white paper, the
// page at a zoom percent (100 % = one pixel per page unit).
#pragma once

#include <QImage>
#include <QString>

struct ScoreStore;
struct ScoreHeader;

// Page `page` of part `part`, painted with cursor row 1 (which is left on that page); the zoom is
// kept within 1-400 %. A null image when the part or page does not exist, the page format has no
// size or the image cannot be allocated.
QImage PaintPageImage(ScoreStore* store, ScoreHeader* header, int part, int page, int zoomPercent);
// The same into `image`, whose buffer is painted over when it already has the page's size and
// format (and is not shared). False when there is no page to paint (the image is left as it was)
// or no memory for it.
bool PaintPageImage(ScoreStore* store, ScoreHeader* header, int part, int page, int zoomPercent, QImage& image);

// Writes the image as a PNG through a save file: an old file is replaced only when all was written.
bool SavePageImage(const QImage& image, const QString& path);
