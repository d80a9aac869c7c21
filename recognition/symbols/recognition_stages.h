// The program's localizer stages: the stem passes, the head search, marking and output of the stem
// records, and the region pass with its stem candidates and claim checks, over what the page
// localizer holds.
#pragma once

#include "recognition/symbols/localizer_stages.h"

class RecognitionContext;

class RecognitionStages : public LocalizerStages {
 public:
  // The stages over the session's localizer, with its options.
  explicit RecognitionStages(RecognitionContext& context) : context_(context) {}

  // The page-wide stem passes; removals and insertions go through the page localizer, which keeps
  // the beam links.
  void RunStemPass(StemPass pass, const RecognitionPage& page) override;
  // Pass 0 wipes the stem with its flag, heads and accidentals; pass 1 the accidentals that the
  // later searches found.
  void MarkStem(CLocStem& stem, COccupancyMap& map, int pass, const CLocalizerBase& params) override;
  // The heads the stem passes found on the stem (the page they were sought on is the untouched one).
  int DetectNoteHeads(CLocStem& stem, CLocalizerBase& params, int value) override;
  void OutputStem(CLocStem& stem, ScoreHeader* header, int row, CLocalizerBase& params) override;
  // The region driver with the stem candidates as its follower, then the candidates inserted.
  void RunRegionDriver(PageJobRecord* job, RecognitionPage& page) override;
  // Dots in rests, accidentals that are key signatures, marks claimed twice.
  void CheckStemClaims() override;
  void DropNotesOverlapping(CLocStem& q, CLocStem& r, CLocalizerBase& params) override;
  // Every chord column of the page's staves laid out again by the score's engine (nothing
  // without one).
  void RelayoutChords(ScoreHeader* header, int row) override;
  // The arpeggio objects before their chords.
  void OutputArpeggios(ScoreHeader* header, int row) override;

 protected:
  RecognitionContext& context_;
};
