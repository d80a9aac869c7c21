#include "ocr/zone_reading.h"

#include <algorithm>
#include <vector>

#include "ocr/blobify.h"
#include "ocr/char_classifier.h"
#include "ocr/char_result.h"
#include "ocr/word_search.h"
#include "ocr/zone_specks.h"

namespace ocr {

ZoneLines::~ZoneLines() {
  for (TextLine& l : lines) FreeShapeList(l.shapes);
  FreeShapeList(largeObjects);
}

int CleanZoneShapes(ShapeList* shapes, ZoneLines& out, double& w, double& h) {
  if (!out.largeObjects) out.largeObjects = NewShapeList();
  if (!out.largeObjects) return -1;
  ComputeStats(shapes, &w, &h, nullptr, nullptr);
  const int32_t before = shapes->count;
  RemoveFrames(shapes);
  const bool failed = RemoveRules(shapes, &out.underlines, w, h) < 0;
  RemoveLoneLines(shapes);
  ExtractLargeObjects(h, shapes, out.largeObjects, w);
  if (failed) return -1;
  if (shapes->count == 0) return 0;
  if (shapes->count != before) ComputeStats(shapes, &w, &h, nullptr, nullptr);
  if (AssembleCharacters(shapes, w, h) != 0) return -1;
  ComputeStats(shapes, &w, &h, nullptr, nullptr);
  return 0;
}

// Too small to read below 8 pixels of mean height, or of mean width below the width of a letter's
// stem. The design also set aside zones narrower than 8 pixels on average; on blurred scans of thin
// serif fonts the hairlines vanish and every letter comes apart into its stems, so whole lines of
// 9-point lyrics at 200 dpi (mean width 5.3, mean height 10.2 in FreeSerif) were handed out as
// images, unread, and with them any line of sound print that shared their zone. Measured on
// speckled 9- and 10-point lines in the training fonts at 200 dpi (`ocr_accuracy --point-size 9|10
// --blur 0.7 --impulse 0.5 --lines 100`), words read with the 8-pixel width and without: English
// 68.1 and 69.2 %, French 66.1 and 67.8 %, Dutch 66.7 and 67.4 %; clean lines read as before.
constexpr double kLeastPrintHeight = 8;
constexpr double kLeastPrintWidth = 4;

bool PrintTooSmall(double w, double h) { return w < kLeastPrintWidth || h < kLeastPrintHeight; }

void CutZoneLines(ShapeList* shapes, double h, ZoneLines& out) {
  while (ShapeList* line = NextTextLine(shapes, static_cast<int32_t>(h))) {
    out.lines.push_back(TextLine{});
    out.lines.back().shapes = line;
    LineMetrics(out.lines.back());
  }
}

int ArrangeZoneLines(ZoneLines& out) {
  const auto n = static_cast<int32_t>(out.lines.size());
  GroupLineBlocks(out.lines.data(), n);
  return CutNeighbourLineShapes(out.lines.data(), n);
}

void RecognizeZoneLines(ZoneLines& out, int32_t resolution) {
  out.rejected.clear();
  for (TextLine& l : out.lines) out.rejected.push_back(LineRecognition(l, resolution, out.speckled));
}

int BuildZoneLines(const ImageRecord* zone, int32_t resolution, ZoneLines& out) {
  ImageRecord cleaned{};
  ShapeList* shapes = Blobify(ZoneWithoutSpecks(zone, cleaned, &out.speckled));
  FreeImageData(&cleaned);
  if (!shapes) return -1;
  double w = 0, h = 0;
  if (CleanZoneShapes(shapes, out, w, h) != 0) {
    FreeShapeList(shapes);
    return -1;
  }
  if (shapes->count == 0 || PrintTooSmall(w, h)) {
    FreeShapeList(shapes);
    return 0;
  }
  CutZoneLines(shapes, h, out);
  FreeShapeList(shapes);
  if (ArrangeZoneLines(out) != 0) return -1;
  RecognizeZoneLines(out, resolution);
  return 0;
}

namespace {

// A word is left out too when the shapes read below 0.1 cover more than this share of the area of
// its shapes' boxes. An added rule: a score page's staff (its lines, stems and barlines one shape)
// is read so, and beside its brace or a beam, which the character networks read as "1" or "'" at
// 66-73 %, it made a word of two characters whose box covered the staff; the page analysis then
// wiped the rests and notes under it (crop rest_abc_quarter lost its rests, 7 of 11 notes in time;
// page 06 played 0.857 -> 0.791, page 41_blur 0.716 -> 0.605). In those words the unread staff
// covers 97-99 % of the area; the share is the three quarters of the design's line rejection. With
// the rule the crop keeps its rests (8 in time) and the pages play as before the networks changed
// (0.857, 0.716). The words read on the training fonts barely move (speckled lines at 200 dpi, 9
// points: English 79.6, French 79.4, Dutch 74.2 %, as without; 10 points: 80.3, 81.7, 80.7 %, French
// 81.8 without; clean at 300 dpi 98.8, 99.3, 100 %, as without).
constexpr double kMostUnread = 0.75;

double UnreadShare(const ShapeList* shapes) {
  double unread = 0, all = 0;
  for (int32_t i = 0; i < shapes->count; ++i) {
    const ShapeRecord* s = shapes->items[i];
    const double area = static_cast<double>(ShapeWidth(s)) * ShapeHeight(s);
    all += area;
    if (ShapeP(s) < 0.1) unread += area;
  }
  return all > 0 ? unread / all : 0;
}

// A line whose only word is one letter of one shape is no text. On a score page such a word is a
// dynamic of the music font below a staff, on a line with the beams and slurs around it, which
// read as nothing: networks trained on more typefaces, bold and slanted ones among them, read its
// "sf" and "f" as "K", "6" or "y" at 84-95 %, and the page analysis then painted out the music
// under the word. A measure number is a digit and stays a word; lines of text hold more words.
// Tuned pages of the recognition page set: page_38 played 0.996 -> 1.000 and its noise copy 0.867
// -> 0.872 F1 (the "f" under the staff no longer wipes a note), page_06 keeps its 0.989, no copy
// lower. Validation lines (four to seven words) read as before.
bool LoneLetter(const ShapeList* word) {
  if (word->count != 1) return false;
  const uint8_t c = ShapeChar(word->items[0]);
  return IsAsciiUpper(c) || IsAsciiLower(c) || (c >= 0xC0 && c != 0xD7 && c != 0xF7);
}

// Nor is a line whose only word is one shape that the italic networks read as a letter: with the
// italic networks trained on more typefaces, the slanted "f" of a music font below a staff read "6"
// in the upright mode and stayed a word (page_06), and the page analysis painted out the music
// under it. Measure numbers read as digits in both modes.
bool LetterInItalic(const ShapeList* word) {
  if (word->count != 1) return false;
  ShapeRecord* copy = CopyShape(word->items[0]);
  const CharResult* r = copy ? GetCharResult(copy) : nullptr;
  if (!r) {
    FreeShape(copy);
    return false;
  }
  double up = r->up, down = r->down;
  const int saved = GetItalicMode();
  SetItalicMode(1);
  ClassifyShape(copy, up, down, 0, ShapeWidth(copy), ShapeHeight(copy));
  SetItalicMode(saved);
  const uint8_t c = ShapeChar(copy);
  FreeShape(copy);
  return IsAsciiUpper(c) || IsAsciiLower(c);
}

}  // namespace

int32_t ReadLineWords(TextLine& line, const std::function<void(const LineWord&)>& onWord) {
  ShapeList* shapes = line.shapes;
  const int32_t interspace = static_cast<int32_t>(line.fixedPitch ? line.pitch : LetterWidth(line));
  std::vector<LineWord> kept;
  int32_t i = 0;
  while (i < shapes->count) {
    ShapeList* word = NewShapeList();
    if (!word) break;
    int32_t j = i;
    for (; j < shapes->count; ++j) {
      AddShape(word, shapes->items[j]);
      if (j + 1 == shapes->count) break;
      const ShapeRecord* last = shapes->items[j];
      const ShapeRecord* next = shapes->items[j + 1];
      int32_t gap;
      if (line.fixedPitch) {
        const int32_t cl = (last->minX + last->maxX) / 2, cn = (next->minX + next->maxX) / 2;
        gap = std::min(cn - interspace / 2, next->minX) - std::max(cl + interspace / 2, last->maxX);
      } else {
        gap = ShapeGap(last, next, line.slant);
      }
      if (gap >= line.wordSpace) break;
    }
    const bool lastWord = j + 1 >= shapes->count;
    const int32_t position = i == 0 ? kFirstWord : lastWord ? kLastWord : kMiddleWord;
    LineWord result{};
    result.score = WordOcr(word, interspace, static_cast<int32_t>(line.meanHeight), line.fixedPitch, position,
                           line.wordSpace, &result.italic, &result.notFound);
    i = j + 1;
    // A word that yields nothing usable (a mark no character fits) is left out; the words after it
    // are read. Ending the line there lost every later word of a line to one speck cluster or one
    // broken letter (on speckled 9-point English lines in the training fonts, two words in a
    // hundred).
    if (result.score == 0 || UnreadShare(word) > kMostUnread) {
      FreeShapeList(word);
      continue;
    }
    result.shapes = word;
    kept.push_back(result);
  }
  if (kept.size() == 1 && (LoneLetter(kept[0].shapes) || LetterInItalic(kept[0].shapes))) {
    FreeShapeList(kept[0].shapes);
    kept.clear();
  }
  for (const LineWord& w : kept) {
    onWord(w);
    FreeShapeList(w.shapes);
  }
  return static_cast<int32_t>(kept.size());
}

}  // namespace ocr
