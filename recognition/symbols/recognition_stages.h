// The program's localizer stages: the stem passes, the head search, marking and output of the stem
// records, and the region pass with the rest classifier, over what the page localizer holds.
#pragma once

#include "recognition/symbols/localizer_stages.h"

class RecognitionStages : public LocalizerStages {
 public:
  // Every stave's heads, removals, splits and pairs run at the head-candidates pass; the
  // cross-stave pass settles the stave borders; the beam ends agree with their stems; invalid
  // stems go. Removals and insertions go through the page localizer, which keeps the beam links.
  void RunStemPass(StemPass pass, const RecognitionPage& page) override;
  // Pass 0 wipes the stem with its flag, heads and accidentals; pass 1 the accidentals that the
  // later searches found.
  void MarkStem(CLocStem& stem, COccupancyMap& map, int pass, const CLocalizerBase& params) override;
  // The heads the stem passes found on the stem (the page they were sought on is the untouched one).
  int DetectNoteHeads(CLocStem& stem, CLocalizerBase& params, int value) override;
  void OutputStem(CLocStem& stem, ScoreHeader* header, int row, CLocalizerBase& params) override;
  // The region driver over the staff bands and the gaps with the installed rest classifier;
  // CLocLostLocalizerAllocateError when its buffers could not be had.
  void RunRegionDriver(PageJobRecord* job, RecognitionPage& page) override;
  // The arpeggio objects before their chords.
  void OutputArpeggios(ScoreHeader* header, int row) override;
};

RecognitionStages& TheRecognitionStages();
