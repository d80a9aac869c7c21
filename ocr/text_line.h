// Text lines of a zone: the cleaning of a zone's shapes (frames, rules, lone lines, large
// objects), the assembly of stacked character parts, the cutting of the shapes into lines, and the
// metrics and recognition of one line.
#pragma once

#include <cstdint>
#include <vector>

#include "ocr/shape_list.h"

namespace ocr {

struct TextLine {
  ShapeList* shapes = nullptr;  // owned, left to right
  int32_t startX = 0;
  int32_t endX = 0;
  double slope = 0;     // y per x of both lines
  double baseline = 0;  // intercept: y = baseline + slope x
  double topLine = 0;
  double meanWidth = 0;
  double meanHeight = 0;
  int32_t fixedPitch = 0;
  double pitch = 0;
  double pitchDeviation = 0;
  int32_t fontSize = 0;  // points, even
  int32_t wordSpace = 0;
  double slant = 0;      // x per y of the letters' stems leaning right (0 upright)

  double BaselineAt(double x) const { return baseline + slope * x; }
  double TopLineAt(double x) const { return topLine + slope * x; }
};

struct UnderlineEntry {
  int32_t y, fromX, toX;
};
struct UnderlineTable {
  static constexpr int32_t kCapacity = 100;
  int32_t count = 0;
  UnderlineEntry entries[kCapacity];
};

// Zone cleaning and line building.
void RemoveFrames(ShapeList* shapes);
void RemoveLoneLines(ShapeList* shapes);
void ExtractLargeObjects(double meanHeight, ShapeList* shapes, ShapeList* largeObjects, double meanWidth);
// The number of rules recorded in the table; -1 when memory ran out (the list stays whole).
int32_t RemoveRules(ShapeList* shapes, UnderlineTable* underlines, double meanWidth, double meanHeight);
// 0, or -1 when memory ran out.
int AssembleCharacters(ShapeList* shapes, double meanWidth, double meanHeight);
// The next line's shapes moved out of the zone's list; nullptr when no line is left (or on failure).
ShapeList* NextTextLine(ShapeList* shapes, double meanHeight);
// The 8-connected pieces of a shape's points, merged where their x ranges overlap by half, in page
// coordinates; nullptr on failure.
ShapeList* LabelShapePieces(const ShapeRecord* points);
// 0, or -1 when memory ran out.
int MergeOverlappingShapes(ShapeList* list);
// Whether more than n of the shape's points lie on the line y = slope x + intercept, rounded.
bool CountPointsOnLine(double slope, double intercept, int32_t n, const ShapeRecord* shape);
// A shape's points by row, for asking the same of many lines: the same answer, reading only the
// rows the line crosses.
class ShapeRows {
 public:
  void Assign(const ShapeRecord* shape);
  bool CountOnLine(double slope, double intercept, int32_t n) const;

 private:
  int32_t minX_ = 0, maxX_ = 0, minY_ = 0, maxY_ = 0;
  std::vector<int32_t> starts_;  // of each row's points in xs_, one more than the rows
  std::vector<int32_t> xs_;
};
// Groups consecutive lines of agreeing size and gives the lines of a block its means.
void GroupLineBlocks(TextLine* lines, int32_t count);
// Cuts the shapes that reach from one line into the next. 0, or -1 when memory ran out.
int CutNeighbourLineShapes(TextLine* lines, int32_t count);

// Line metrics and recognition.
void ComputeStats(const ShapeList* shapes, double* meanWidth, double* meanHeight, double* widthVariance,
                  double* heightVariance);
void LineMetrics(TextLine& line);
void LineBaselines(TextLine& line);
// Whether a pitch deviating so little marks fixed-pitch print.
bool EvenPitch(double pitch, double deviation);
int EstimatePitch(const ShapeList* shapes, int32_t meanWidth, double* pitch, double* deviation);
int32_t LeftEdge(const ShapeRecord* shape);
int32_t RightEdge(const ShapeRecord* shape);
// How far the stems of the line's letters lean right (x per y): the slant among a few that gathers
// the ink into the fewest columns, 0 for upright print.
double LineSlant(const ShapeList* shapes);
// The white between two shapes of a line, left to right: LeftEdge(b) - RightEdge(a) measured along
// the slant (the ink of both sheared upright).
int32_t ShapeGap(const ShapeRecord* a, const ShapeRecord* b, double slant);
// The letter width that a line's words are read with: the mean width, but no less than a share of
// the line's height (see line_metrics.cpp).
double LeastLetterWidth(double meanWidth, double referenceHeight);
double LetterWidth(const TextLine& line);
int32_t WordSpaceProportional(const ShapeList* shapes, double meanWidth, double referenceHeight, bool speckled = false,
                              double slant = 0);
int32_t WordSpaceFixed(const ShapeList* shapes, double pitch);
// 1 when the line is rejected as not text, else 0. A resolution of 0 is read as 300 dpi.
int LineRecognition(TextLine& line, int32_t resolution, bool speckled = false);

}  // namespace ocr
