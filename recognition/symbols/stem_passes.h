// The page-wide stem passes of the page localizer after the stave set-up (stems handed between
// staves, heads, double stems split, note-less stems dropped, stem sides unified, overlapping stems
// merged, stems of two staves settled, validation), the region pass with its stem candidates, and
// the checks of what the stems claim (dots in rests, accidentals that are key signatures, marks).
// Every removal goes through CPageLocalizer::RemoveStem, so the beam list forgets the stem.
//
// The localizer reaches them through its stages: RunStemPass(pass, page) runs
// RunLocalizerStemPass, RunRegionDriver(job, page) runs RunRegionStemCandidates and
// CheckStemClaims() runs CheckStemClaims, each on the page localizer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "recognition/symbols/localizer_stages.h"
#include "recognition/symbols/region_driver.h"

struct PageJobRecord;
struct RecognitionPage;
class CLocStave;
class CLocStem;
class CPageLocalizer;
class CLocalizerBase;

// The recognition option of recognised text (the score document settings' recognition flags).
constexpr uint32_t kRecognizeTextOption = 0x10;

// One pass of the page's stem walk; the stages' RunStemPass calls this with its pass.
// `recognitionFlags` are the score document settings' recognition flags.
void RunLocalizerStemPass(CPageLocalizer& loc, StemPass pass, const RecognitionPage& page, int recognitionFlags);

// Step 1 of the clean-up: the head search on every stem (a stem's exception skips it).
void RunHeadCandidatePass(CPageLocalizer& loc, const RecognitionPage& page, int recognitionFlags);
// A stem serving two voices becomes two; the new one follows it and is not looked at again.
void SplitDoubleStems(CPageLocalizer& loc, const RecognitionPage& page);
// The smaller group of stems with side objects (side 0 on a tie) loses its side objects.
void UnifyStemSides(CPageLocalizer& loc);
// Intersecting neighbours: the merge tests in order, else the first loses its overlapping notes.
void MergeOverlappingStems(CPageLocalizer& loc, const RecognitionPage& page);
// Stems that validation rejects go.
void RemoveInvalidStems(CPageLocalizer& loc, const RecognitionPage& page, int recognitionFlags);

// The merge tests of two stems in order; true when one absorbed the other, with `out` 1 when q
// is the one to remove.
bool TryMergeStems(const RecognitionPage& page, CLocStem& q, CLocStem& r, int* out, const CLocalizerBase& params);
// Empties q's notes that overlap a note of r at another position (a head both share stays);
// true when any went.
bool DropNotesOverlapping(CLocStem& q, const CLocStem& r);
// The stem takes the other stave's stem: its notes that it lacks (positioned against the other
// staff) and its stem line; `otherAbove` when the other stave lies above.
void MergeStemFrom(CLocStem& keeper, const CLocalizerBase& own, CLocStem& other, const CLocalizerBase& otherParams,
                   bool otherAbove);

// Line heights of stave s at x: the top line and the bottom line.
int StaveTopAt(const CLocalizerBase& params, int x);
int StaveBottomAt(const CLocalizerBase& params, int x);
// Stems reaching towards a neighbouring stave are copied to it (both copies flagged as moved).
void AssignStemsAcrossStaves(CPageLocalizer& loc);
// Stems found in two neighbouring staves: one stave keeps them.
void SettleStaveBorders(CPageLocalizer& loc, const RecognitionPage& page);

// The region driver's follower: gathers the notes that region classifiers find near a staff (boxes
// with position codes, 128 + the staff step from the bottom line) into candidate stems per stave.
class RegionStemCandidates : public RegionClassifierFollower {
 public:
  RegionStemCandidates(CPageLocalizer& loc, const RecognitionPage& page);
  ~RegionStemCandidates() override;

  bool Add(int stave, int count, const RECT* boxes, const int32_t* codes);
  void AddClassifierResult(int stave, CRegionClassifier& classifier) override;
  // Examines the candidates on the untouched page and inserts them; 0 without staves.
  int Process();
  int MeasureStrokes(int code, RECT box, int stave) const;
  void DropSecondNotes(CLocStem& stem) const;
  int InsertStem(int stave, const CLocStem& stem);
  void Clear();

  int StaveCount() const { return staves_; }
  const std::vector<std::unique_ptr<CLocStem>>& Candidates(int stave) const { return candidates_[stave]; }

 private:
  CPageLocalizer& loc_;
  const RecognitionPage& page_;
  int staves_ = 0;
  std::vector<std::vector<std::unique_ptr<CLocStem>>> candidates_;
};

// The region driver over the page with the stem candidates as its follower (the driver's flags
// less 0x20 and 0x40), then the candidates examined and inserted (`Process`). The localizer's
// region pass runs this as its region driver stage.
void RunRegionStemCandidates(CPageLocalizer& loc, PageJobRecord* job, RecognitionPage& page);
// The whole region pass: the candidates, the sign lists sorted, the claim checks (with the
// recognition flags of the score document settings).
void RunRegionPass(CPageLocalizer& loc, PageJobRecord* job, RecognitionPage& page);

// The claim checks, in the order the region pass runs them.
void DropDotsAtRests(CPageLocalizer& loc);
void DropAccidentalKeySignatures(CPageLocalizer& loc);
int CheckStemMarks(CPageLocalizer& loc, int recognitionFlags);
int SettleMarkClaims(CPageLocalizer& loc, int stave, int stem, int bit, int slot);
int ResolveMarksBetweenStaves(CPageLocalizer& loc);
int ClaimsBelow(CPageLocalizer& loc, const RECT& rect, int bit, int slot, int stave, CLocStem& q);
// All four, as the region pass runs them after the lists are sorted.
void CheckStemClaims(CPageLocalizer& loc, int recognitionFlags);
