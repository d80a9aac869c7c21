// The text lines of one zone image, cleaned, measured and recognised, and the words of a line: the
// core of a zone's recognition without its output protocol.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "image/image_record.h"
#include "ocr/shape_list.h"
#include "ocr/text_line.h"

namespace ocr {

struct ZoneLines {
  std::vector<TextLine> lines;
  std::vector<int32_t> rejected;  // per line: 1 when recognition rejected it as not text
  UnderlineTable underlines;
  ShapeList* largeObjects = nullptr;
  bool speckled = false;  // the zone was speckled (zone_specks.h)
  ZoneLines() = default;
  ZoneLines(const ZoneLines&) = delete;
  ZoneLines& operator=(const ZoneLines&) = delete;
  ~ZoneLines();
};

// Labels the zone, cleans its shapes, builds, measures and groups its lines and classifies them.
// 0, or -1 when labelling or memory failed (the zone then holds no lines).
int BuildZoneLines(const ImageRecord* zone, int32_t resolution, ZoneLines& out);

// The steps of BuildZoneLines, for a driver that reports progress between them.
// Cleans the labelled shapes (frames, rules, lone lines, large objects into out.largeObjects) and
// assembles characters; w and h become the mean character width and height. 0, or -1.
int CleanZoneShapes(ShapeList* shapes, ZoneLines& out, double& w, double& h);
// Whether print of mean character width w and height h (CleanZoneShapes) is too small to read.
bool PrintTooSmall(double w, double h);
// Moves the shapes into measured lines.
void CutZoneLines(ShapeList* shapes, double h, ZoneLines& out);
// Line blocks and the shapes reaching into the neighbour line. 0, or -1.
int ArrangeZoneLines(ZoneLines& out);
// Classifies every line, filling out.rejected.
void RecognizeZoneLines(ZoneLines& out, int32_t resolution);

struct LineWord {
  ShapeList* shapes;  // the reading's shapes, left to right (valid during the callback)
  double score;
  int32_t italic;
  int32_t notFound;
};
// Cuts the line into words at its word space and reads each with the word search. A word that
// yields nothing usable (score 0) is left out. Returns the number of words read.
int32_t ReadLineWords(TextLine& line, const std::function<void(const LineWord&)>& onWord);

}  // namespace ocr
