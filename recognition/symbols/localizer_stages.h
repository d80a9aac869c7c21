// The stages that the page localizer drives but that the later symbol passes provide: the
// bar-region analyser, the beam list, the mark lists, the stem passes after the stave set-up, the
// stem record's head finding, marking and output, the region driver, the line localizer and the
// score engine's chord layout. The null stages find nothing and write nothing, so a page runs
// through every step with what the localizer itself holds. A recognition session runs the
// program's stages (recognition_stages.h) unless it is given others.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct BarRegions;
struct PageJobRecord;
struct RecognitionPage;
struct ScoreHeader;
struct StaffContext;
struct TrBufTable;
class CLocalizerBase;
class CLocStem;
class CPageLocalizer;
class COccupancyMap;
class CSymbolList;

// The page-wide stem passes, in the order the localizer runs them.
enum class StemPass {
  kAssignAcrossStaves,
  kBuildBeams,
  kHeadCandidates,
  kSplitDoubleStems,
  kUnifyStemSides,
  kMergeOverlappingStems,
  kSettleStaveBorders,
  kAgreeStemEnds,
  kRemoveInvalidStems,
};

// The two ends of a beam of the beam list.
struct BeamEnds {
  int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// The mark lists: the two of the stem checks, then the thirteen of the mark candidates.
constexpr int kMarkLists = 15;

class LocalizerStages {
 public:
  virtual ~LocalizerStages() = default;

  // Bar-region analyser: one bar of a stave, kept out of the areas listed.
  // The default runs the page localizer's bar-region analyser.
  virtual int ScanBar(CPageLocalizer& loc, const StaffContext* context, const TrBufTable* buffers,
                      const BarRegions* regions, int stave, const CSymbolList& areas);
  // Drops the found rectangles that others contain and gives the stem candidates of the stave:
  // a 16-bit count, then left, top, right, bottom each; `words` is the length. Null when none.
  virtual const int16_t* StemCandidates(CPageLocalizer& loc, int stave, int* words);

  // Beam list.
  virtual int BeamCount() const { return 0; }
  virtual BeamEnds Beam(int /*i*/) const { return {}; }
  // Forgets every link to stem n of stave s (before the stave removes it).
  virtual void RemoveBeamStem(int /*s*/, int /*n*/) {}
  virtual void MarkBeams(COccupancyMap& /*map*/) {}
  virtual void OutputBeams(ScoreHeader* /*header*/, int /*row*/) {}

  // Mark list `list` (0 .. kMarkLists - 1): the first item meeting the rectangle replaces it.
  virtual bool FindIntersectingMark(int /*list*/, RECT* /*r*/) { return false; }
  virtual void MarkMarks(int /*list*/, COccupancyMap& /*map*/) {}
  virtual void OutputMarks(int /*list*/, ScoreHeader* /*header*/, int /*row*/) {}

  virtual void RunStemPass(StemPass /*pass*/, const RecognitionPage& /*page*/) {}

  // The stem record's own steps.
  virtual void MarkStem(CLocStem& /*stem*/, COccupancyMap& /*map*/, int /*pass*/, const CLocalizerBase& /*params*/) {}
  // Heads found on the stem.
  virtual int DetectNoteHeads(CLocStem& /*stem*/, CLocalizerBase& /*params*/, int /*value*/) { return 0; }
  virtual void DropNotesOverlapping(CLocStem& /*q*/, CLocStem& /*r*/, CLocalizerBase& /*params*/) {}
  // Writes the stem with its notes and sets its written flag.
  virtual void OutputStem(CLocStem& /*stem*/, ScoreHeader* /*header*/, int /*row*/, CLocalizerBase& /*params*/) {}

  // Region pass: the region driver with its stem candidates, then the checks of the stems' claims
  // on marks, dots and accidentals.
  virtual void RunRegionDriver(PageJobRecord* /*job*/, RecognitionPage& /*page*/) {}
  virtual void CheckStemClaims() {}

  // Line localizer: ties, slurs, hairpins and brackets.
  virtual void LocateLines(PageJobRecord* /*job*/, RecognitionPage& /*page*/, const TrBufTable* /*buffers*/) {}
  virtual int OutputLines(ScoreHeader* /*header*/, int /*row*/) { return 0; }

  // Score side.
  virtual void RelayoutChords(ScoreHeader* /*header*/, int /*row*/) {}
  virtual void OutputArpeggios(ScoreHeader* /*header*/, int /*row*/) {}

  // A sign within 6 line spacings above (bit 4) or below (bit 8) a rest, with its rectangle; the
  // default looks on the page (nothing without one).
  virtual int FindSignAboveBelow(const RecognitionPage* page, const RECT& rest, int spacing, int width, int y1, int y5,
                                 const TrBufTable* buffers, RECT* sign);
  // A mark (an augmentation dot) of size small..large in the window: the x where the next search
  // starts, 0 when none.
  virtual int FindStemFlag(const RecognitionPage* page, const RECT& window, const TrBufTable* buffers, int small,
                           int large, RECT* found);
};
