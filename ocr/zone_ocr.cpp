/*
 * Turns a zone image into a stream of output events. AreaOcrDeskewed straightens the zone when it
 * leans and hands it to AreaOcr, which cleans and cuts it, then calls ReadLine for each accepted
 * line. The callbacks, the output mode and the current zone live in the shared Reading() record
 * and are looked up again for each event, so a change takes effect at once.
 */
#include "ocr/zone_ocr.h"

#include <QObject>
#include <algorithm>
#include <cmath>
#include <vector>

#include "image/library_report.h"
#include "image/rotation.h"
#include "image/skew.h"
#include "ocr/blobify.h"
#include "ocr/char_result.h"
#include "ocr/library_report.h"
#include "ocr/reading_context.h"
#include "ocr/statistics.h"
#include "ocr/word_search.h"
#include "ocr/zone_reading.h"
#include "ocr/zone_specks.h"
#include "platform/window_message.h"

namespace ocr {

namespace {

int32_t Round(double v) { return static_cast<int32_t>(v + 0.5); }

// The default output callback passes on characters only; other events are dropped, and so are
// characters while no target is set.
int PostCharacters(int32_t code, intptr_t value) {
  QObject* target = Reading().outputTarget;
  if (code == kOutChar && target) PostWindowMessage(target, kWmChar, static_cast<uintptr_t>(value), 0);
  return 0;
}
int AcceptProgress(int32_t) { return 0; }

bool FullMode() { return Reading().outputMode == kOutputFull; }

void SendImage(const ImageRecord* image) { SendOutput(kOutImage, reinterpret_cast<intptr_t>(image)); }

// Paragraph mode: the left and right margins of the lines but the last are both straight.
bool ParagraphMode(const std::vector<TextLine>& lines) {
  // The last line is left out because a paragraph's closing line is often short; a lone line
  // stands for itself.
  const auto n = static_cast<int32_t>(lines.size() > 1 ? lines.size() - 1 : lines.size());
  if (n == 0) return false;
  std::vector<int32_t> starts(n), ends(n), widths(n);
  for (int32_t i = 0; i < n; ++i) {
    starts[i] = lines[i].startX;
    ends[i] = lines[i].endX;
    widths[i] = lines[i].endX - lines[i].startX;
  }
  double mean = 0, startVar = 0, endVar = 0, ignored = 0;
  SampleStats(widths.data(), n, nullptr, nullptr, &mean, &ignored);
  SampleStats(starts.data(), n, nullptr, nullptr, &ignored, &startVar);
  SampleStats(ends.data(), n, nullptr, nullptr, &ignored, &endVar);
  return !(std::sqrt(startVar) > 0.05 * mean || std::sqrt(endVar) > 0.1 * mean);
}

double TrimmedMeanWidth(const std::vector<TextLine>& lines) {
  const auto n = static_cast<int32_t>(lines.size() > 1 ? lines.size() - 1 : lines.size());
  std::vector<int32_t> widths(n);
  for (int32_t i = 0; i < n; ++i) widths[i] = lines[i].endX - lines[i].startX;
  double mean = 0;
  if (n > 0) SampleStats(widths.data(), n, nullptr, nullptr, &mean, nullptr);
  return mean;
}

// One rule must span the whole word, give or take 8 pixels at each end, and lie 0 to 10 pixels
// below the base line: a word from 100 to 180 matches a rule from 108 to 172. The word must not be
// empty.
bool WordUnderlined(const ShapeList* word, int32_t base, const UnderlineTable& table) {
  const int32_t first = word->items[0]->minX, last = word->items[word->count - 1]->maxX;
  for (int32_t i = 0; i < table.count; ++i) {
    const UnderlineEntry& e = table.entries[i];
    if (first >= e.fromX - 8 && last <= e.toX + 8 && base <= e.y && e.y <= base + 10) return true;
  }
  return false;
}

}  // namespace

int32_t SetOutputMode(int32_t mode) { return std::exchange(Reading().outputMode, mode); }
int32_t GetOutputMode() { return Reading().outputMode; }
OutputCallback SetOutputCallback(OutputCallback callback) {
  // Where none was installed the caller gets the default, so the result can be called or installed
  // again.
  const OutputCallback previous = std::exchange(Reading().output, callback);
  return previous ? previous : PostCharacters;
}
CharBoxCallback SetCharBoxCallback(CharBoxCallback callback) { return std::exchange(Reading().charBox, callback); }
ProgressCallback SetProgressCallback(ProgressCallback callback) {
  const ProgressCallback previous = std::exchange(Reading().progress, callback);
  return previous ? previous : AcceptProgress;
}
QObject* SetOutputTarget(QObject* target) {
  QObject* previous = Reading().outputTarget;
  Reading().outputTarget = target;
  return previous;
}

bool ReportProgress(int32_t percent) {
  const ProgressCallback progress = Reading().progress;
  return (progress ? progress : AcceptProgress)(percent) != 0;
}
void SendOutput(int32_t code, intptr_t value) {
  const OutputCallback output = Reading().output;
  (output ? output : PostCharacters)(code, value);
}

PageBox ZoneBoxToPage(const ImageRecord* zone, int32_t minX, int32_t minY, int32_t maxX, int32_t maxY) {
  const double c = std::cos(zone->angle), s = std::sin(zone->angle);
  const double tx = zone->offsetX, ty = zone->offsetY;
  // The inverted start values let the first corner set every side. All four corners are mapped,
  // since on a tilted zone any of them can be outermost.
  PageBox box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  const int32_t xs[2] = {minX, maxX}, ys[2] = {minY, maxY};
  for (const int32_t X : xs) {
    for (const int32_t Y : ys) {
      const int32_t x = -Round(c * (tx - X) - s * (ty - Y));
      const int32_t y = -Round(c * (ty - Y) + s * (tx - X));
      box.left = std::min(box.left, x);
      box.right = std::max(box.right, x);
      box.top = std::min(box.top, y);
      box.bottom = std::max(box.bottom, y);
    }
  }
  if (zone->stretched) {
    box.top /= 2;
    box.bottom /= 2;
  }
  return box;
}

void ReadLine(TextLine& line, const UnderlineTable& underlines) {
  if (FullMode()) {
    SendOutput(kOutFontSize, line.fontSize);
    SendOutput(kOutFontKind, line.fixedPitch ? 0 : 1);
  }
  const int32_t base = Round(line.BaselineAt(line.startX));
  bool underline = false, italic = false, first = true;
  int32_t state = 0;
  // ReadLineWords reads the whole line before handing over its first word, and frees each word's
  // shapes once this function returns, so no pointer to them may be kept.
  ReadLineWords(line, [&](const LineWord& w) {
    const bool wordUnderline = WordUnderlined(w.shapes, base, underlines);
    const bool wordItalic = w.italic != 0;
    if (FullMode()) {
      // Attributes that end are closed before the space and those that begin are opened after it,
      // so the space between a plain and an italic word stays plain.
      if (underline && !wordUnderline) SendOutput(kOutUnderline, 0);
      if (italic && !wordItalic) SendOutput(kOutItalic, 0);
    }
    if (!first) SendOutput(kOutChar, ' ');
    first = false;
    if (FullMode()) {
      const int32_t shapes = w.shapes->count;
      int32_t wordState = 0;
      // Short words need less: a score of 0.3 passes for three shapes but makes a word of four
      // doubtful. Doubt outranks a missing dictionary entry, which is not reported for a single
      // shape.
      if (w.score < (shapes < 4 ? 0.2 : 0.5))
        wordState = 2;
      else if (w.notFound && shapes > 1)
        wordState = 1;
      if (wordState != state) SendOutput(kOutConfidence, wordState);
      if (wordUnderline && !underline) SendOutput(kOutUnderline, 1);
      if (wordItalic && !italic) SendOutput(kOutItalic, 1);
      state = wordState;
    }
    underline = wordUnderline;
    italic = wordItalic;
    for (int32_t i = 0; i < w.shapes->count; ++i) {
      const ShapeRecord* s = w.shapes->items[i];
      const uint8_t c = ShapeChar(s);
      SendOutput(kOutChar, c);
      // Boxes can only be mapped while AreaOcr has set the current zone. Their edges are
      // inclusive, hence the added 1: 10 to 19 is 10 wide.
      const ReadingContext& r = Reading();
      if (r.charBox && r.currentZone) {
        const PageBox b = ZoneBoxToPage(r.currentZone, s->minX, s->minY, s->maxX, s->maxY);
        r.charBox(c, Round(ShapeQ(s) * 100), b.left, b.top, b.right - b.left + 1, b.bottom - b.top + 1);
      }
    }
  });
  if (!FullMode()) return;
  if (underline) SendOutput(kOutUnderline, 0);
  if (italic) SendOutput(kOutItalic, 0);
  if (state != 0) SendOutput(kOutConfidence, 0);
}

void AreaOcr(ImageRecord* zone, int32_t a, int32_t b) {
  Reading().currentZone = zone;
  ImageRecord cleaned{};
  bool speckled = false;
  ShapeList* shapes = Blobify(ZoneWithoutSpecks(zone, cleaned, &speckled));
  FreeImageData(&cleaned);
  if (!shapes) {
    ReportLibraryError("AreaOcr", "Error while blobifying subzone");
    Reading().currentZone = nullptr;
    return;
  }
  if (shapes->count == 0) {
    FreeShapeList(shapes);
    ReportProgress(b);
    Reading().currentZone = nullptr;
    return;
  }
  ZoneLines zoneLines;
  zoneLines.speckled = speckled || Reading().speckledPage;
  // Frees what the zone holds; with `end`, closes the zone.
  const auto finish = [&](bool end) {
    // The lines and large objects belong to zoneLines, whose destructor frees them when AreaOcr
    // returns. A cancelled zone passes false and gets neither the zone end nor the final progress
    // value.
    FreeShapeList(shapes);
    shapes = nullptr;
    Reading().currentZone = nullptr;
    if (!end) return;
    if (Reading().outputMode != kOutputChars) SendOutput(kOutBlockEnd, 2);
    ReportProgress(b);
  };
  if (ReportProgress(a + (b - a) / 10)) return finish(false);
  double w = 0, h = 0;
  if (CleanZoneShapes(shapes, zoneLines, w, h) != 0) {
    ReportLibraryError("AreaOCR", "Out of memory during lines table allocation");
    return finish(true);
  }
  const auto largeObjects = [&] {
    // Only a successful CleanZoneShapes guarantees that this list exists, so the call must come
    // after it.
    if (FullMode())
      for (int32_t i = 0; i < zoneLines.largeObjects->count; ++i)
        if (const ImageRecord* image = GetShapeImg(zoneLines.largeObjects->items[i])) SendImage(image);
  };
  if (shapes->count == 0) {
    largeObjects();
    return finish(true);
  }
  if (PrintTooSmall(w, h)) {
    if (FullMode()) SendImage(zone);
    return finish(true);
  }
  CutZoneLines(shapes, h, zoneLines);
  if (zoneLines.lines.empty()) {
    largeObjects();
    return finish(true);
  }
  if (ReportProgress(a + (b - a) / 5)) return finish(false);
  if (ArrangeZoneLines(zoneLines) != 0) {
    ReportLibraryError("AreaOCR", "Out of memory during lines table reallocation");
    return finish(true);
  }
  const bool paragraph = ParagraphMode(zoneLines.lines);
  const double meanWidth = TrimmedMeanWidth(zoneLines.lines);
  RecognizeZoneLines(zoneLines, GetImageXResolution(zone));
  const auto n = static_cast<int32_t>(zoneLines.lines.size());
  for (int32_t i = 0; i < n; ++i) {
    // The caller can cancel before each line, but text already sent stays sent. Integer division
    // gives coarse steps: ten lines from 0 to 100 report 30, then 40 from the seventh on.
    if (ReportProgress(a + ((25 * i / n) * 7 / 100 + 3) * (b - a) / 10)) return finish(false);
    if (zoneLines.rejected[i]) continue;
    TextLine& line = zoneLines.lines[i];
    ReadLine(line, zoneLines.underlines);
    if (i + 1 == n || Reading().outputMode == kOutputChars) continue;
    // The paragraph goes on only if the next line has the same font size and this one is nearly
    // full: at a mean width of 1000, a line of 790 ends it.
    if (paragraph && zoneLines.lines[i + 1].fontSize == line.fontSize &&
        line.endX - line.startX >= static_cast<int32_t>(0.8 * meanWidth))
      SendOutput(kOutLineEnd, 1);
    else
      SendOutput(kOutBlockEnd, 1);
  }
  if (FullMode()) {
    for (int32_t i = 0; i < n; ++i) {
      if (!zoneLines.rejected[i]) continue;
      const ImageRecord* image = GetListImage(zoneLines.lines[i].shapes);
      // Rejected lines leave as pictures after all the text; those 15 pixels or less either way
      // are dropped.
      if (image && GetImageWidth(image) > 15 && GetImageHeight(image) > 15) SendImage(image);
    }
  }
  largeObjects();
  finish(true);
}

void AreaOcrDeskewed(ImageRecord* zone, int32_t a, int32_t b) {
  const double angle = Deskew(zone);
  ReportLibraryMessage("FindSkewing", 3, "Angle pour redresser la zone: %f degres\n", angle);
  if (std::fabs(angle) < 0.1 || angle == kSkewError) return AreaOcr(zone, a, b);
  ImageRecord rotated{};
  if (Rotate(&rotated, zone, angle, 1) != IMG_OK) {
    FreeImageData(&rotated);
    ReportLibraryError("AreaOcr", "Error while deskewing zone");
    return;
  }
  // AreaOcr maps boxes through the rotated copy as its current zone, so the copy must outlive the
  // call.
  AreaOcr(&rotated, a, b);
  FreeImageData(&rotated);
}

}  // namespace ocr
