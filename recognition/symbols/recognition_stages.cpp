#include "recognition/symbols/recognition_stages.h"

#include "app/settings/settings_records.h"
#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/stem_stave_passes.h"

void RecognitionStages::RunStemPass(StemPass pass, const RecognitionPage& page) {
  CPageLocalizer& loc = thePageLocalizer;
  const int flags = theScoreDocumentSettings.recognitionFlags;
  const int staves = loc.CountStaves();
  switch (pass) {
    case StemPass::kHeadCandidates:
      for (int s = 0; s < staves; ++s) {
        StaveStemHooks hooks;
        hooks.remove = [&loc, s](int i) { loc.RemoveStem(s, i); };
        hooks.insertAfter = [&loc, s](int i, const CLocStem& stem) { return loc.InsertStemAfter(s, i, stem) != 0; };
        try {
          RunStaveHeadPasses(page, *loc.GetStave(s), flags, hooks);
        } catch (const CLocExc&) {
          // The stave keeps what it had.
        }
      }
      break;
    case StemPass::kSettleStaveBorders:
      for (int s = 1; s < staves; ++s) {
        try {
          RunCrossStavePass(*loc.GetStave(s - 1), *loc.GetStave(s),
                            [&loc, s](int which, int i) { loc.RemoveStem(s - 1 + which, i); });
        } catch (const CLocExc&) {
        }
      }
      break;
    case StemPass::kAgreeStemEnds:
      loc.beamList.AgreeStemEnds();
      break;
    case StemPass::kRemoveInvalidStems:
      for (int s = 0; s < staves; ++s) {
        try {
          ValidateStaveStems(page, *loc.GetStave(s), flags, [&loc, s](int i) { loc.RemoveStem(s, i); });
        } catch (const CLocExc&) {
        }
      }
      break;
    default:  // the other page-wide passes are not built yet
      break;
  }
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

void RecognitionStages::RunRegionDriver(PageJobRecord* /*job*/, RecognitionPage& page) {
  using namespace region_flags;
  int ran = 1;
  try {
    ran = ::RunRegionDriver(page, kBands | kGaps | kRests | kPairs);
  } catch (const CLocExc&) {
    // The pass is skipped; the page goes on.
  }
  if (ran < 0) throw CLocLostLocalizerAllocateError{};  // the page fails
}

void RecognitionStages::OutputArpeggios(ScoreHeader* header, int row) { thePageLocalizer.arpeggioLinks.Output(header, row); }

RecognitionStages& TheRecognitionStages() {
  static RecognitionStages stages;
  return stages;
}
