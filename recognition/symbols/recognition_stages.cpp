#include "recognition/symbols/recognition_stages.h"

#include "app/settings/settings_records.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/stem_passes.h"

void RecognitionStages::RunStemPass(StemPass pass, const RecognitionPage& page) {
  RunLocalizerStemPass(thePageLocalizer, pass, page, theScoreDocumentSettings.recognitionFlags);
}

void RecognitionStages::MarkStem(CLocStem& stem, COccupancyMap& map, int pass, const CLocalizerBase& params) {
  stem.MarkArea(map, pass != 0, params);
}

int RecognitionStages::DetectNoteHeads(CLocStem& stem, CLocalizerBase& /*params*/, int /*value*/) {
  return stem.noteCount;
}

void RecognitionStages::OutputStem(CLocStem& stem, ScoreHeader* header, int row, CLocalizerBase& params) {
  stem.OutputToScore(header, row, params, 0, -1, 0, 0, nullptr);
}

void RecognitionStages::RunRegionDriver(PageJobRecord* job, RecognitionPage& page) {
  RunRegionStemCandidates(thePageLocalizer, job, page);
}

void RecognitionStages::CheckStemClaims() { ::CheckStemClaims(thePageLocalizer, theScoreDocumentSettings.recognitionFlags); }

void RecognitionStages::DropNotesOverlapping(CLocStem& q, CLocStem& r, CLocalizerBase& /*params*/) {
  ::DropNotesOverlapping(q, r);
}

void RecognitionStages::OutputArpeggios(ScoreHeader* header, int row) { thePageLocalizer.arpeggioLinks.Output(header, row); }

RecognitionStages& TheRecognitionStages() {
  static RecognitionStages stages;
  return stages;
}
