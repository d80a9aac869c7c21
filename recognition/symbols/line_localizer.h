// The line localizer: the line-like symbols of a page (ties, slurs, crescendo and decrescendo
// hairpins, tuplet brackets and volta brackets), found by scanning a band around every stave row
// by row and handing every long run that is no staff line to a fixed order of detectors.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/symbols/localizer_base.h"

struct PageJobRecord;
struct RecognitionPage;
struct ScoreHeader;
struct StaffList;
class CBeamList;
class CLineLocalizer;
class CPageLocalizer;

namespace line_kind {
constexpr int kTie = 16414, kSlur = 16436, kCrescendo = 16504, kDecrescendo = 16505, kTriplet = 16499,
              kEndingStart = 16468, kEndingEnd = 16469;
}  // namespace line_kind

// The recognition options the localizer reads (the score document settings' recognition flags).
namespace line_option {
constexpr uint32_t kEndings = 0x2, kTriplets = 0x80, kImplied = 0x200;
}  // namespace line_option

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

 private:
  uint32_t flags_ = 0;
};

LineOutputEngine& TheLineOutputEngine();
LineOutputEngine* SetLineOutputEngine(LineOutputEngine* engine);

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

  RECT box{};
  int32_t stave = 0;
  int32_t kind = 0;
  LineSegment first, second;
  int32_t scoreLink = 0;
  int32_t ends[4] = {};
  RECT extent{};
  int32_t cup = 0;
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
  // Refuses every seed until ties and slurs are recognised.
  bool FindCurve(RECT* seed, int downward);
  bool FindTupletBracket(RECT seed);
  int FindTupletNumber(RECT* area, int direction, const CLocalizerBase& params, bool trim) const;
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
  // Seeds handed to each detector (the tests count them).
  int32_t voltaTries = 0, tupletTries = 0, hairpinTries = 0;
  std::vector<int16_t> rowCounts;
};
