// The rest classifier: whether a region of ink near a stave is a rest, and which. Block rests
// (whole and half) are solid blocks hanging from or standing on a line; the quarter rest is scored
// by features in weighted windows on the refined region.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/page/staff_list.h"
#include "recognition/symbols/region_driver.h"

struct RecognitionPage;
class RunCursor;

// The shared features of a rest type and its score.
struct RestFeatures {
  double score = 0;
  double heightRatio = 0, widthRatio = 0, columnShare = 0, lineFreeRows = 0;
};

// What the quarter scorer does with a score: accept, reject, or score the region once more as it
// was given.
enum class RestVerdict { kAccept, kReject, kRescore };
RestVerdict QuarterRestVerdict(double score, bool second);

// Whether (x, y) is ink; nothing is outside the page.
bool PageInk(const RecognitionPage& page, int x, int y);
// The run of row y (column x) holding x (y): [start, end) and whether it is ink. Outside the page
// a white run reaching far out.
bool PageRowRun(const RecognitionPage& page, int y, int x, int& start, int& end);
bool PageColumnRun(const RecognitionPage& page, int x, int y, int& start, int& end);
// PageRowRun (PageColumnRun with `columns`) of line n at position p, read through the cursor.
bool PageCursorRun(RunCursor& cursor, const RecognitionPage& page, bool columns, int n, int p, int& start, int& end);

// Black pixels per column (or row) of [left, right) x [top, bottom) into the buffer, nothing
// counted outside the page; the entry count, 0 when the buffer cannot hold them.
int ClippedProfile(const RecognitionPage& page, const RECT& r, bool columns, int16_t* buffer, int capacity);

// A feature's window and centre: lo, hi, centre (lo > hi: no window).
struct RestWindowRule {
  double lo, hi, centre;
};

// The rest classifier's thresholds and windows. Lengths are in staff spaces (s); a window adds
// 1 - |f - centre| to a score when the feature lies inside (lo, hi). The values are those the
// classifier was designed with for its music font; a change is measured on the page set.
struct RestClassifierParams {
  // Block rests (whole hanging from line 2, half standing on line 3).
  int blockMaxHeight = 5;                        // a region taller than this many s is no block
  RestWindowRule blockHeight{0.44, 0.91, 0.65};  // rows / s: about half a space, thicker than a line
  RestWindowRule blockWidth{0.923, 1.96, 1.5};   // columns / s
  RestWindowRule blockFill{0.89, 1.01, 1};       // black share of the box: a solid block
  double blockAccept = 0.85;                     // mean of the three windows a block needs
  double blockWideColumn = 0.85;                 // a column this share of the height long widens the block
  double blockLineReach = 0.5;                   // its centre within this much of the line it touches
  // Quarter rest.
  double quarterHeight = 2.55;     // nominal height in s, the unit of the height ratio
  double quarterMaxStroke = 1.0;   // longest thin straight stroke in s: longer is a stem or a slur
  double quarterEmptyRows = 0.05;  // share of empty rows a quarter may have
  double quarterAccept = 0.835;    // score accepted at once
  double quarterRescore = 0.7;     // a first score from here to the acceptance is tried on the given box
  // Feature windows: height ratio, width ratio, line-free rows, column share, peak column position
  // and height, lower body row and width, narrowest band row and width, upper body row and width,
  // straight stroke (no window).
  RestWindowRule quarter[13] = {
      {0.79, 1.432, 1.16},   {0.526, 1.006, 0.91},  {0.923, 1.01, 0.999}, {0.69, 1.01, 0.98},  {0.133, 0.843, 0.429},
      {0.699, 1.725, 1.274}, {0.022, 0.615, 0.374}, {0.601, 1.288, 1.001}, {-0.01, 0.43, 0.24}, {-0.01, 0.724, 0.271},
      {0.01, 0.524, 0.313},  {0.305, 1.14, 0.725},  {1, 0, 0.2},
  };
  // Flagged rests: nominal heights in s, the scores they need, and their windows (height ratio,
  // width ratio, column share, line-free rows, three per head (height / s, width / s, fill), stem
  // length / s, stem width / s).
  double eighthHeight = 1.7, sixteenthHeight = 2.55, thirtySecondHeight = 3.4;
  double eighthAccept = 0.87, sixteenthAccept = 0.85, thirtySecondAccept = 0.88;
  RestWindowRule eighth[9] = {
      {0.84, 1.31, 1.034}, {0.57, 1.01, 0.926}, {0.93, 1.01, 1}, {0.86, 1.01, 1},     {0.19, 1.83, 0.664},
      {0.29, 0.93, 0.586}, {0.7, 1.01, 1},      {0.39, 1.51, 1}, {-0.01, 0.456, 0.242},
  };
  RestWindowRule sixteenth[12] = {
      {0.83, 1.245, 1.098}, {0.64, 1.01, 0.882},  {0.99, 1.01, 1},     {0.79, 1.01, 1},
      {0.46, 0.851, 0.625}, {0.39, 0.81, 0.567},  {0.732, 1.01, 0.865}, {0.39, 0.82, 0.631},
      {0.39, 0.973, 0.599}, {0.69, 1.01, 0.836},  {0.89, 1.91, 1.611}, {0.08, 0.41, 0.21},
  };
  RestWindowRule thirtySecond[15] = {
      {0.99, 1.31, 1.15},    {0.49, 0.91, 0.882},  {0.99, 1.01, 1},       {0.99, 1.01, 1},      {0.34, 0.76, 0.625},
      {0.434, 0.81, 0.567},  {0.732, 1.01, 0.865}, {0.34, 0.81, 0.625},   {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865},
      {0.34, 0.76, 0.625},   {0.434, 0.81, 0.567}, {0.732, 1.01, 0.865},  {0.79, 1.31, 0.9},    {0.09, 0.41, 0.21},
  };
};
inline constexpr RestClassifierParams kRestClassifierParams{};

// One feature's part of a score: 1 - |f - centre| inside the open window (lo, hi), else 0; a
// feature without a window (lo > hi) always adds.
double RestWindow(double f, double lo, double hi, double centre);

class CStaveRestClassifier final : public CRestClassifier {
 public:
  // `buffer` holds `capacity` 16-bit values: one per row or column of any rectangle measured; without
  // one the classifier keeps its own for the page's rows and columns.
  CStaveRestClassifier(const RecognitionPage& page, int16_t* buffer = nullptr, int capacity = 0);

  // True for a rest: kind 2 to 7; for kinds 4 to 7 the box becomes the refined one and `confidence`
  // the score x 100; block rests leave the box alone with confidence 0. False: kind 0.
  bool Classify(RECT& box, int stave, int& kind, int& confidence) override;

  // False for a stave the page lacks or a stave without a spacing of 2 or more.
  bool LoadStave(const RECT& r, int stave);
  // Kind 2 (hanging) or 3 (standing), else 0; the box is not changed.
  int TestBlockRest(const RECT& r);
  // Refinement before the scorers.
  bool IsColumnClear(int x, int y0, int y1) const;
  void ExtendToEmptyColumns(RECT& r, int y0, int y1) const;
  void FitRows(RECT& r, int a, int b) const;
  void WidenAcrossLines(RECT& r) const;
  void TrimLineColumns(RECT& r) const;
  bool IsProfileRough(const RECT& r);
  // True with the refined rectangle when the quarter scorer accepts.
  bool ScoreQuarterRest(RECT& r);
  // The flagged rests (types 5, 6 and 7): true with the trimmed rectangle when accepted.
  bool ScoreEighthRest(RECT& r);
  bool ScoreSixteenthRest(RECT& r);
  bool ScoreThirtySecondRest(RECT& r);
  // The slanted stem climbed from its foot; false when no foot gives a stem (features 0).
  bool FindRestStem(const RECT& r);
  // The flag heads; false when the search fails (the head's features 0).
  bool FindEighthFlag(const RECT& r);
  bool FindFlagHead(const RECT& r, int which, bool thirtySecond);

  int32_t s = 0, T = 0, t = 0, E = 0, H = 0, W = 0;
  double blockScore = 0;
  bool hanging = false, standing = false;
  RestFeatures quarter;
  RestFeatures flagged[3];  // eighth, sixteenth, thirty-second
  // Stem and head boxes (empty when not found) and their features: height / s, width / s, fill.
  RECT stemBox{}, headBox[3]{};
  double stemLength = 0, stemWidth = 0;
  double head[3][3] = {};

 private:
  double QuarterScore(const RECT& r);
  // Step 1 of the flagged scorers: drops full bottom rows.
  void TrimFullBottom(RECT& r);
  // The sixteenth's and thirty-second's common start: trim, stem, shared features, heads 0..which.
  // False, without the head searches, when even perfect heads leave the score under `least`.
  bool StartFlagged(const RECT& given, int which, double k, const RestWindowRule* windows, double least, RECT& r);
  // The type's score over its windows: shared, head and stem features.
  double FlaggedScore(RestFeatures& f, int heads, const RestWindowRule* windows);
  void HeadFeatures(int which);
  int RightEdgeDown(const RECT& band, int left, int right) const;
  void SharedFeatures(const RECT& r, double k, RestFeatures& f);
  double StraightStrokeLength(const RECT& r) const;
  void LowerBodyFeatures(const RECT& r, double* out);
  void PeakColumnFeatures(const RECT& r, double* out);
  // Profiles of [left, right) x [top, bottom) into the buffer; the entry count, 0 when it does not fit.
  int Profile(const RECT& r, bool columns);
  int Rows(const RECT& r) { return Profile(r, false); }
  int Columns(const RECT& r) { return Profile(r, true); }
  void Lines(int x, int32_t* L) const;
  bool Ink(int x, int y) const;
  // The run of row y holding x: [start, end) and whether it is ink.
  bool RowRun(int y, int x, int& start, int& end) const;
  bool ColumnRun(int x, int y, int& start, int& end) const;

  const RestClassifierParams& params_ = kRestClassifierParams;
  const RecognitionPage& page_;
  const StaffList* staves_;
  StaffRecord stave_;
  std::vector<int16_t> own_;
  int16_t* buffer_;
  int capacity_;
};

// The program's classifiers (a recognition session holds them): rest and stemless head classifiers
// with their own profile buffers.
class RestClassifierFactory : public RegionClassifierFactory {
 public:
  std::unique_ptr<CRestClassifier> MakeRestClassifier(const RecognitionPage& page, int16_t* columns) override;
  // In stemless_heads.cpp.
  std::unique_ptr<CRegionClassifier> MakeRegionClassifier(const RecognitionPage& page, int16_t* columns) override;
};
