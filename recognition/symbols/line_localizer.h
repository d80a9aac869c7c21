// The line localizer: the line-like symbols of a page (ties, slurs, crescendo and decrescendo
// hairpins, tuplet brackets and volta brackets), found by scanning a band around every stave row
// by row and handing every long run that is no staff line to a fixed order of detectors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/symbols/localizer_base.h"
#include "recognition/symbols/recognition_options.h"

struct PageJobRecord;
struct RecognitionPage;
struct ScoreHeader;
struct StaffList;
class CLineCandidate;
class CBeamList;
class CLineLocalizer;
class NumberInk;
class CPageLocalizer;
class LocalizerStages;

namespace line_kind {
constexpr int kTie = 16414, kSlur = 16436, kCrescendo = 16504, kDecrescendo = 16505, kTriplet = 16499,
              kEndingStart = 16468, kEndingEnd = 16469;
}  // namespace line_kind

// What the score side made of a curve: the ends' verdict (19 tie, 23 slur, -1 nothing) and the
// notes it joins, each as its stem's page x and its staff step (-1: no note).
struct CurveResolution {
  int result = -1;
  int notes[2][2] = {{-1, -1}, {-1, -1}};
};

// A tie or slur handed to the score side: its extent and end points, the side it bends to (2 for
// a cup, 1 for an arch), the page's staves and work buffers, and whether the notes are sought
// further out.
struct CurvePlacement {
  RECT extent{};
  RECT ends{};
  int side = 1;
  StaffList* staffList = nullptr;
  const TrBufTable* buffers = nullptr;
  int stave = 0;
  int extended = 0;  // slurs may be entered
  int unit = 4;      // dpi / 64
  CurveResolution* resolution = nullptr;  // filled in when given
  LocalizerStages* stages = nullptr;  // the session's: a slur is not entered over a mark they hold
};

// One record of a staff as the tie join walks it.
struct TieWalkRecord {
  enum Tag { kOther, kStem, kNote, kTieStart, kTieEnd, kSlurStart, kSlurEnd };
  int tag = kOther;
  int32_t offset = 0;
  int noteCount = 0;  // stems: the high nibble of byte 18
  int position = 0;   // notes: byte 9
  int tieFlags = 0;   // notes: byte 11
  int id = 0;         // tie ends: the 16-bit value at 16
  int width = 0;      // right - left of the record's rectangle
};

// A staff's records for the tie join, read again after every join that changed them.
class TieWalkStaff {
 public:
  virtual ~TieWalkStaff() = default;
  virtual std::vector<TieWalkRecord> Read() = 0;
  // Ties the two notes (record offsets) with the direction; true when they were tied.
  virtual bool Join(int32_t first, int32_t second, int direction) = 0;
  // The tie's side at the note from the page image: -1, 0 or 1.
  virtual int DirectionAtNote(int32_t note) = 0;
};

// Joins the two notes of every tie of the staff whose ends are notes of the same position; the
// number of joins made.
int WalkTiedNotes(TieWalkStaff& staff);

// What the output asks of the score engine and of the palette manager, over row 0 of the score
// whose header is given. The null service keeps the palette flags and writes nothing.
class LineOutputEngine {
 public:
  virtual ~LineOutputEngine() = default;
  virtual uint32_t PaletteFlags() { return flags_; }
  // flags = (flags AND NOT mask) OR bits; the new flags.
  virtual uint32_t SetPaletteFlags(uint32_t mask, uint32_t bits) { return flags_ = (flags_ & ~mask) | bits; }
  // The palette symbol over the rectangle on the current staff; the rectangle's top <= bottom is
  // passed on as a flag. 1 when written.
  virtual int InsertSymbolInRect(ScoreHeader* /*header*/, int /*id*/, const RECT& /*r*/) { return 0; }
  virtual int InsertTupletInRect(ScoreHeader* /*header*/, int /*id*/, const RECT& /*r*/) { return 0; }
  // The ending bits of the palette tool (start 16468, end 16469).
  virtual int EndingBits(int id) { return id == line_kind::kEndingStart ? 0x0F : id == line_kind::kEndingEnd ? 0xF0 : 0; }
  // Negative on failure.
  virtual int SetBarlineEnding(ScoreHeader* /*header*/, int /*position*/, int /*ending*/, int /*count*/) { return -1; }
  virtual int NumberEndings(ScoreHeader* /*header*/) { return 0; }
  virtual int UpdateEndingBarlines(ScoreHeader* /*header*/, int /*position*/, int /*ending*/) { return 0; }
  virtual int PlaceBarline(ScoreHeader* /*header*/, int /*offset*/) { return 0; }
  // Places a tie or slur on the row's current staff and sets the kind to what was written (the
  // tie 16414 when two notes were tied, else the slur 16436); 0 when nothing was written.
  virtual int PlaceTieOrSlur(ScoreHeader* /*header*/, int /*row*/, const CurvePlacement& /*curve*/, int* /*kind*/) {
    return 0;
  }
  // The placement's engine steps on the row's staff: ties two notes (record offsets; the second -1
  // for a tie running on past the system) with the direction, true when tied; lays out the slur
  // whose start record stands at `slur` between two staff points, its offset or negative.
  virtual bool TieCurveNotes(ScoreHeader* /*header*/, int /*row*/, int32_t /*first*/, int32_t /*second*/,
                             int /*direction*/) {
    return false;
  }
  virtual int PlaceSlur(ScoreHeader* /*header*/, int /*row*/, int32_t /*slur*/, int /*side*/, POINT /*start*/,
                        POINT /*end*/) {
    return -1;
  }
  // Runs the walk over every staff of the row's current page (staves counted across the page);
  // the direction at a note comes from the localizer. The number of joins.
  virtual int JoinTiedNotes(ScoreHeader* /*header*/, int /*row*/, const CLineLocalizer& /*localizer*/) { return 0; }

 private:
  uint32_t flags_ = 0;
};


// The output's palette mode: the edit-mode bits are saved, Insert is set, and the saved bits come
// back when the guard ends, whichever way the output leaves.
class ScopedInsertMode {
 public:
  static constexpr uint32_t kModeMask = 0x30BFF8, kInsert = 0x10;
  explicit ScopedInsertMode(LineOutputEngine& engine) : engine_(engine), saved_(engine.PaletteFlags() & kModeMask) {
    engine_.SetPaletteFlags(kModeMask, kInsert);
  }
  ~ScopedInsertMode() { Restore(); }
  void Restore() {
    if (!restored_) engine_.SetPaletteFlags(kModeMask, saved_);
    restored_ = true;
  }
  ScopedInsertMode(const ScopedInsertMode&) = delete;
  ScopedInsertMode& operator=(const ScopedInsertMode&) = delete;

 private:
  LineOutputEngine& engine_;
  uint32_t saved_;
  bool restored_ = false;
};

struct LineSegment {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  double length = 0.0;
  // The height of the line through the two end points at column x.
  int YAt(int x) const;
};

// One end tracer of a curve: the curve's orientation, the end it follows, whether it runs outside
// the staff, and the blob test's factors.
struct CurveTracer {
  bool cup = false;       // the curve rises to its ends (traced upward)
  bool right = false;     // follows the right end
  bool outside = false;   // outside the staff: gaps of 3 pixels bridged, room limits in the blob test
  bool blobAtTwice = false;  // the blob test takes a run of exactly twice the width
  double narrowLimit = 1.0;  // outside tracers: the narrow run limit in head widths
  RECT seed{};            // the seed, for the refinement's first call
};

// Ties, slurs and hairpins.
class CLineCandidate {
 public:
  virtual ~CLineCandidate() = default;
  CLineCandidate() = default;
  // Copies every field but the score link.
  CLineCandidate(const CLineCandidate& other);
  CLineCandidate& operator=(const CLineCandidate& other);

  bool IsHairpin() const { return kind == line_kind::kCrescendo || kind == line_kind::kDecrescendo; }
  bool CheckCrescendoShape(const CLineLocalizer& localizer) const;
  bool CheckDecrescendoShape(const CLineLocalizer& localizer) const;
  // True when the hairpin is rejected; otherwise the stave is set.
  bool AssignHairpinStave(const CLineLocalizer& localizer, int stave, int staveCount);
  bool IsCurve() const { return kind == line_kind::kTie || kind == line_kind::kSlur; }
  // Extent and kind again from the box and the ends (beam thickness t).
  void UpdateExtent();
  void UpdateKind(int t);
  // True when this (new) curve is not to be kept beside the existing one, which may have taken
  // its ends or all its fields.
  bool MergeWith(CLineCandidate& existing) const;
  bool RejectOutsideShape(const CLineLocalizer& localizer) const;
  int LeftReach() const { return box.left - ends[0]; }
  int RightReach() const { return ends[2] - box.right; }

  RECT box{};
  int32_t stave = 0;
  int32_t kind = 0;
  LineSegment first, second;
  int32_t scoreLink = 0;
  int32_t ends[4] = {};
  RECT extent{};
  int32_t cup = 0;
  CurveResolution resolution;  // the last output's
};

class CTupletCandidate {
 public:
  virtual ~CTupletCandidate() = default;
  void SetLeftPart(const RECT& r);
  void SetRightPart(const RECT& r);
  RECT GapRect(int width) const;
  bool HasLeft() const { return leftPart.right > leftPart.left; }
  bool HasRight() const { return rightPart.right > rightPart.left; }
  bool Complete() const { return HasLeft() && HasRight(); }
  bool MergeHalf(CTupletCandidate& other, CLineLocalizer& localizer);
  void Complete(CLineLocalizer& localizer, const CLocalizerBase& params);

  int32_t direction = 0;
  int32_t stave = 0;
  RECT box{};
  RECT leftPart{};
  RECT rightPart{};
  CLineLocalizer* numberCheck = nullptr;
};

class CVoltaCandidate {
 public:
  virtual ~CVoltaCandidate() = default;
  int OutputStart(ScoreHeader* header, int row, const CLineLocalizer& localizer);
  int OutputEnd(ScoreHeader* header, int row, const CLineLocalizer& localizer);

  int32_t stave = 0;
  RECT box{};
  int32_t endingNumber = 1;
  uint8_t startHook = 0;
  uint8_t endHook = 0;
};

class CLineLocalizer : public CLocalizerBase {
 public:
  explicit CLineLocalizer(CPageLocalizer* owner);
  ~CLineLocalizer();
  CLineLocalizer(const CLineLocalizer&) = delete;
  CLineLocalizer& operator=(const CLineLocalizer&) = delete;

  void Clear();
  // The detection run of one page on the page's run-length blocks. A stave whose parameters or
  // scan fail is skipped; the others run.
  void Locate(PageJobRecord* job, const RecognitionPage& page, StaffList& staffList, const TrBufTable* buffers);
  // The candidates into the score; the low byte holds the last volta output's result.
  int Output(ScoreHeader* header, int row);

  // The stave band: top and bottom rows of stave s.
  void StaveBand(int s, int* top, int* bottom) const;
  void ScanBand(int top, int bottom);
  void ClassifySeed(RECT seed, int downward);
  void PairCurves();

  // Detectors.
  bool FindCrescendo(RECT* seed);
  bool FindDecrescendo(RECT* seed);
  bool TraceLineLeftEnd(POINT* point, const POINT& other) const;
  bool TraceLineRightEnd(const POINT& other, POINT* point) const;
  // Ties and slurs: the seed's curve traced to both ends and kept, merged or rejected; true when
  // a new curve was appended.
  bool FindCurve(RECT* seed, int downward);
  bool FindCupInStaff(const RECT& seed);
  bool FindArchInStaff(const RECT& seed);
  bool FindCupOutside(const RECT& seed);
  bool FindArchOutside(const RECT& seed);
  // One end of a curve followed row by row from `start`; false when the start is white.
  bool TraceCurveEnd(const CurveTracer& tracer, POINT start, POINT* end, bool firstCall) const;
  // The vertical room on the side of y at x: the neighbouring stave's line (or the page's edge)
  // and this stave's line, each a tenth of a line spacing inward.
  void CurveLimits(int x, int y, int* upper, int* lower) const;
  // False when more than 0.4 of the seed's black columns are thicker than 0.8 beam thickness.
  bool MostlyThickColumns(const RECT& seed) const;
  bool JoinCurve(const CLineCandidate& candidate);
  bool MergesWithCurve(const CLineCandidate& candidate);
  bool RejectInStaffShape(const CLineCandidate& candidate) const;
  bool RejectCrossedCurve(const CLineCandidate& candidate) const;
  // The mean black density of the parts of the curve beyond its seed.
  double BeyondSeedDensity(const CLineCandidate& candidate) const;
  // A short curve with the number 3 beside it becomes a tuplet candidate; true when it did.
  bool TakeAsTupletSlur(const CLineCandidate& candidate);
  // Ties and slurs into the score (the score side places them and gives the final kind).
  int OutputCurve(CLineCandidate& c, ScoreHeader* header, int row, int extended);
  // The tie and slur candidates whose first output wrote nothing, once more.
  void OutputCurvesAgain(ScoreHeader* header, int row);
  int JoinTiedNotes(ScoreHeader* header, int row);
  // The side of a tie at a note whose head stands at the page point: -1 above, 1 below, 0 when the
  // page does not tell.
  int TieDirectionAtNote(POINT note) const;
  bool FindTupletBracket(RECT seed);
  int FindTupletNumber(RECT* area, int direction, const CLocalizerBase& params, bool trim) const;
  int FindNumberIn(const NumberInk& ink, RECT* area, int direction, const CLocalizerBase& params, bool trim) const;
  void ExtendLine(RECT* rect, bool bridge, int* top) const;
  void CompleteTuplets();
  void FindBeamedTriplets(const CBeamList& beams);
  bool FindVolta(RECT seed);
  double MeanLineThickness(int x0, int y, int x1, const CLocalizerBase& params) const;

  // Measures of a stave's parameters.
  static int TopLineAt(const CLocalizerBase& p, int x);
  static int BottomLineAt(const CLocalizerBase& p, int x) { return TopLineAt(p, x) + p.H(); }
  int TopLine(int x) const { return TopLineAt(*this, x); }
  int BottomLine(int x) const { return BottomLineAt(*this, x); }
  int HeadWidth() const { return Wo(); }
  // Parameters of stave s: the localizer's own stave's, or the page localizer's.
  const CLocalizerBase& StaveParams(int s) const;
  // The output into the score: the session's line output, or one that writes nothing without an
  // owner.
  LineOutputEngine& OutputEngine() const;
  bool MeetsTuplet(const RECT& r) const;
  bool MeetsVolta(const RECT& r) const;

  // Run access.
  bool Black(int x, int y) const;
  int RowRun(int& x, int& end, int y) const;
  int ColumnRun(int& y, int& end, int x) const;
  // Black pixels of each row (columns) of [x0, x1) x [y0, y1).
  void RowCounts(int x0, int y0, int x1, int y1, std::vector<int16_t>& out) const;
  void ColumnCounts(int x0, int y0, int x1, int y1, std::vector<int16_t>& out) const;

  const RecognitionPage* page = nullptr;
  const StaffRecord* staffRecord = nullptr;
  StaffList* staffList = nullptr;
  int32_t currentStave = -1;
  int32_t staveCount = 0;
  std::vector<std::unique_ptr<CLineCandidate>> curves;
  std::vector<std::unique_ptr<CTupletCandidate>> tuplets;
  std::vector<std::unique_ptr<CVoltaCandidate>> voltas;
  int32_t minimumExtension = 0;
  const TrBufTable* workBuffers = nullptr;
  uint32_t options = 0;  // the recognition flags of the run
  CPageLocalizer* owner = nullptr;
  mutable LineOutputEngine ownerless;  // the output without an owner
  // Seeds handed to each detector (the tests count them).
  int32_t voltaTries = 0, tupletTries = 0, hairpinTries = 0;
  std::vector<int16_t> rowCounts;
};
