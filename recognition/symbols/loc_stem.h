// The recognition's record of a candidate stem (`CLocStem`) with what was found at its ends and the
// note heads on it (`CLocNote`), and the stave's fixed table of 256 stem slots (`CLocStave`).
#pragma once

#include <cstdint>
#include <new>
#include <type_traits>

#include "platform/win_types.h"
#include "recognition/symbols/localizer_base.h"

struct RecognitionPage;
struct ScoreHeader;
class COccupancyMap;
struct ShortRect;

constexpr int kStemSlots = 256;
constexpr int kMaxNotes = 16;
constexpr int kMaxHeadTrials = 56;
constexpr int kMarkSlots = 12;

// A traced beam at one stem end (also the result of the beam tracer).
struct CBeamLink {
  int32_t found = 0;
  int32_t x0 = 0, y0 = 0;  // at the stem
  int32_t x1 = 0, y1 = 0;
  int32_t thickness = 0;   // negative when the trace went upwards
  int32_t count = 0;       // stacked beams, 1 to 4
  double slope = 0.0;
  double offset = 0.0;
  void Reset() { *this = CBeamLink(); }

  // Line geometry and the beam list's operations (stem_links.cpp).
  int YAt(int x) const;
  void SetXRange(int a, int b);
  int UpdateSlope();
  void FitCount(const CLocalizerBase& params);
  int TryJoin(const CBeamLink& other, int tolerance, const RecognitionPage& page);
};

struct CBeamStack {
  int32_t leftCount = 0, rightCount = 0;
  int32_t y0 = 0;
  int32_t lastLeftY = 0, lastRightY = 0;
  int32_t step = 0;
  double slope = 0.0;
};

struct CHeadTrial {
  RECT rect;
  int32_t side = 0;  // 0 left of the stem, 1 right of it
  int32_t position = 0;
};

// The head classifiers' thresholds and rules beside a stem. Features are shares of the head
// window or ratios to the stave's nominal head widths; the values are those the classifiers were
// designed with for their music font. A change is measured on the page set.
struct StemHeadParams {
  // Filled heads: a window whose inner columns are this full is a solid head (score 1); one under
  // half of it is no head.
  double filledSolid = 0.975;
  // Width / nominal filled width, column profile rising to the middle, row profile rising to the
  // split, middle columns' ink, the inset middle's ink, rows of three or more gaps, white at the
  // stem-side edge and short stem-side columns.
  TrapezoidShape filled[7] = {{1.15, 0.6, 1.55, 0.75, 1.3}, {1.0, -0.2, 1.0, -0.15, 1.0},
                              {1.0, -0.15, 1.0, 0.0, 1.0},  {0.5, 0.6, 1.0, 0.8, 1.0},
                              {1.75, 0.91, 1.0, 0.96, 1.0}, {1.0, 0.0, 1.5, 0.0, 2.5},
                              {1.15, 0.0, 0.525, 0.0, 0.425}};
  double filledAccept = 0.85;  // the rules' mean a filled head must exceed
  // Open heads, first the outline: width / nominal open width, mean column ink / height, balance
  // of the halves, rows showing the inside; the outline must reach `openOutlineAccept`.
  TrapezoidShape openOutline[4] = {{1.0, 0.66, 1.5, 0.75, 1.25}, {1.0, 0.2, 0.9, 0.25, 0.75},
                                   {1.0, 0.44, 1.0, 0.66, 1.0},  {1.0, 0.0, 0.33, 0.0, 0.25}};
  double openOutlineAccept = 0.75;
  // Then the hollow: its share of the head's rows (capped on a line, where the line closes it),
  // its edges widening above the middle and narrowing below; the mean of all seven rules must
  // exceed `openAccept`.
  double onLineHollowCap = 0.95;
  TrapezoidShape openHollow[3] = {{1.0, 0.33, 1.0, 0.5, 0.95}, {1.0, 0.1, 1.0, 0.25, 1.0}, {1.0, 0.1, 1.0, 0.25, 1.0}};
  double openAccept = 0.9;
};
inline constexpr StemHeadParams kStemHeadParams{};

struct CLocNote {
  int32_t used = 0;
  RECT rect;
  int32_t leftSide = 0;
  int32_t kind = 0;  // 0 open, 1 filled
  double score = 0.0;
  int32_t position = 0;
  RECT accidentalRect;
  int32_t accidental = -1;
  int32_t searchPass = 0;
  int32_t dots = 0;
  RECT dotsRect;
  int32_t crossStave = 0;
  void Reset() { *this = CLocNote(); }

  // The two head classifiers over a head rectangle (stem_heads.cpp); 1 when accepted, with kind
  // and score set.
  int Classify(const RecognitionPage& page, int leftSide, int position, const RECT& trial, const RECT& stemRect,
               const CLocalizerBase& params);
  // One classification of a trial window; `filledToo` 0 tries the open-head scorer only.
  int ClassifyWindow(const RecognitionPage& page, int leftSide, int position, const RECT& trial,
                     const RECT& stemRect, const CLocalizerBase& params, bool filledToo);
  int ScoreOpenHead(const RecognitionPage& page, const RECT& head, int position, int leftSide,
                    const CLocalizerBase& params);
  int ScoreFilledHead(const RecognitionPage& page, const RECT& head, int leftSide, const CLocalizerBase& params);
};

class CLocStem {
 public:
  CLocStem() { Reset(); }

  void Reset();
  CLocNote& GetNote(int i);
  void AddNote(int position, const RECT& rect);
  void RemoveNote(int i);
  void RemoveNotesOfKind(int filled);
  void SortNotes();
  void UpdateNotesRect();
  void UpdateExtent(bool withNotes);
  const CBeamLink& GetBeamLink(int end) const;
  bool HasBeamStack() const { return HasBeamStackAt(0) || HasBeamStackAt(1); }
  bool HasBeamStackAt(int end) const {
    return beamStacks[end & 1].leftCount > 0 || beamStacks[end & 1].rightCount > 0;
  }
  // Traces beams at both ends of the stem rectangle; 1 when either end got a link.
  int FindBeamsAtEnds(const RecognitionPage& page, CLocalizerBase& params);

  // Beam links and stacks for the beam list (stem_links.cpp).
  void FitLinkCount(const CLocalizerBase& params, int end);
  int GetStackSide(int end, int side, int* x, int* yTop, int* yBottom) const;
  int SetBeamStack(int y, int xl, int xr, int d, double slope, int end);
  CBeamStack ClearBeamStack(int end);
  // The stem follows the beam that its links hold at `end` (beam_output.cpp).
  void AgreeBeamEnd(int end, const CLocalizerBase& params);

  // Head search (stem_heads.cpp).
  int FindHeads(const RecognitionPage& page, CLocalizerBase& params, int recognitionFlags);
  int CollectHeads(const RecognitionPage& page, CLocalizerBase& params);
  int LayHeadTrials(const RecognitionPage& page, const CLocalizerBase& params);
  // The staff and ledger lines beside the stem between y0 and y1 in the columns x0..x1: y and
  // position of each, topmost first; the count of ledger lines and their rectangle.
  int FindLedgerLines(const RecognitionPage& page, const CLocalizerBase& params, int x0, int x1, int y0, int y1,
                      int* ys, int* positions, int maxLines, int* ledgers, RECT* ledgerArea) const;
  void AddTrial(const RECT& rect, int position, int side);
  void ResolveHeads(const CLocalizerBase& params);
  int DetectAccidentals(const RecognitionPage& page, const CLocalizerBase& params, int pass);
  void UpdateDirection();
  // The part of the stem where flags may start: its free end up to its heads.
  RECT FlagSearchRect(int hangsDown, int spacing) const;
  int FindHeadDots(const RecognitionPage& page, const CLocalizerBase& params);

  // Pairs, splitting and validation (stem_validation.cpp).
  int IsDoubleStem(const CLocalizerBase& params) const;
  int Validate(const RecognitionPage& page, const CLocalizerBase& params, int recognitionFlags);
  int PruneChordNotes(const int* marks);
  void SetChordDots();
  int TrimDotsByRect(const RECT& r);
  int DropAccidentalsInRect(const RECT& r, int* stop);
  int DropOverlappingAccidentals(CLocStem& other, const CLocalizerBase& params);
  int ClearTenutoOnLedgers(const RECT& r, const CLocalizerBase& params);
  int DetectArticulations(const RecognitionPage& page, const CLocalizerBase& params, int recognitionFlags);
  void DropSideNotes(int side);
  int ClipEnds(int top, int bottom);

  // Splitting a stem that serves two voices, and the passes over neighbouring stems
  // (stem_pairs.cpp). `loser` is 1 when this stem is to be dropped, 0 when the other is.
  void Split(const RecognitionPage& page, CLocStem& newStem);
  void SplitByKind(CLocStem& newStem);
  // Marks (indexed by note slot) 1 for a head both stems share, 2 for heads in conflict; true when
  // anything was marked, with the lowest and highest shared positions.
  bool MatchNotes(CLocStem& other, int* marks, int* otherMarks, int* lowShared, int* highShared);
  int PairScore(const CLocStem& other, const CLocalizerBase& params) const;
  int ResolveSharedHeads(const RecognitionPage& page, CLocStem& other, int* loser, const CLocalizerBase& params);
  int CutAtNeighbourHeads(CLocStem& other, int* loser, const CLocalizerBase& params);
  int DropHeadsUnderFlag(CLocStem& other, int* loser, const CLocalizerBase& params);
  // Re-positions the heads that lie on the staff of `params` (a neighbouring stave's) against that
  // staff, with the cross-stave mark -1 (fromTop) or +1.
  void PositionsFromNeighbour(CLocStem& other, const CLocalizerBase& params, bool fromTop);

  // Horizontal strokes (ledger lines) crossing the box, at most `limit`; 0 for a box narrower or
  // lower than 4 pixels (region_pass.cpp).
  int CountStrokes(const RecognitionPage& page, const RECT& box, int limit) const;

  // Further beams of a stem end's stack (stem_beam_stacks.cpp).
  int ExtendBeamStack(const RecognitionPage& page, int end, const CLocalizerBase& params);
  int ExtendBeamStackForBeam(const RecognitionPage& page, int end, const CLocalizerBase& params);

  // Output into the score (stem_output.cpp).
  void OutputToScore(ScoreHeader* header, int row, const CLocalizerBase& params, int staveOffset, int beamNumber,
                     int beamMainEnd, int stemEnd, const CBeamLink* beam);
  int MarkArea(COccupancyMap& map, bool headsOnly, const CLocalizerBase& params) const;
  // `playback`: the articulation playback values of the stave's parameters.
  void WriteStemRecord(ScoreHeader* header, const ShortRect& rect, int value, bool beamFlag, RECT& extent,
                       const uint8_t (&playback)[4]) const;
  void WriteNoteRecord(ScoreHeader* header, int crossStave, int stemX, const CLocNote& note, RECT& extent,
                       const ShortRect& staff, int yShift) const;
  void WriteBeamRecord(ScoreHeader* header, int number, const CBeamLink& link, const ShortRect& staff, int yShift) const;

  int32_t state;
  int32_t moved;
  RECT stem;
  RECT extent;
  int32_t direction;  // 0 heads at the bottom (stem up), 1 heads at the top
  CBeamStack beamStacks[2];  // 0 top end, 1 bottom end
  CBeamLink beamLinks[2];
  CHeadTrial trials[kMaxHeadTrials];
  int32_t trialCount;
  CLocNote notes[kMaxNotes];
  int32_t ordered[kMaxNotes];  // note slots in staff-position order, -1 past the note count
  int32_t noteCount;
  RECT notesRect;
  RECT headsRect;
  int32_t flagSearch;
  int32_t wholeNote;
  int32_t leftHeads, rightHeads;
  int32_t ledgerCount;
  RECT ledgerRect;
  int32_t dotCount;
  int32_t dotsRight;
  RECT markRects[kMarkSlots];
  int32_t marks;
  int32_t flagCount;
  RECT flagRect;
  // An object attached beside the stem: how many, on which side (1 right), its rectangle.
  int32_t sideCount;
  int32_t sideFlag;
  RECT sideRect;
  int32_t written;
};

class CLocStave {
 public:
  CLocStave() { ResetStems(); }
  CLocStave(const CLocStave&) = delete;
  CLocStave& operator=(const CLocStave&) = delete;

  CLocStem& GetStem(int n);
  CLocStem& AppendStem();
  void InsertStemAt(int n, const CLocStem& stem);
  void InsertStemSorted(CLocStem& stem);
  void RemoveStem(int n);
  void ResetStems();
  int StemCount() const { return count_; }

  // Appends a stem for every non-empty candidate (a 16-bit count, then left, top, right, bottom
  // each) and traces its beams; `words` is the candidate list's length in 16-bit values.
  void SetUp(const RecognitionPage& page, const TrBufTable& buffers, const int16_t* candidates, int words);
  void FindBeamsOfAllStems(const RecognitionPage& page);
  // The head search on every stem; a stem's exception skips that stem. The stems whose search
  // failed are counted.
  int FindHeadsOfAllStems(const RecognitionPage& page, int recognitionFlags);

  CLocalizerBase params;

 private:
  // The slots from ready_ on are set up (reset) when first reached: the table is 0.9 MB a stave,
  // and setting it all up for every stave of every page, as a new stave and ResetStems did, took
  // a quarter of a page's recognition in page faults and stores.
  CLocStem& Slot(int n) {
    while (ready_ <= n) new (&SlotAt(ready_++)) CLocStem();
    return SlotAt(n);
  }
  CLocStem& SlotAt(int n) { return std::launder(reinterpret_cast<CLocStem*>(stems_))[n]; }
  alignas(CLocStem) unsigned char stems_[sizeof(CLocStem) * kStemSlots];
  int32_t count_ = 0;
  int32_t ready_ = 0;
};
static_assert(std::is_trivially_destructible_v<CLocStem> && std::is_trivially_copyable_v<CLocStem>,
              "stem slots are set up in place and dropped without destruction");
