/*
 * Connects the localizer's stage calls to the functions and stem methods that do the work, handing
 * them the session's localizer and option flags where they need them. Most stages only forward and
 * keep no state besides the session reference. The chord relayout has logic of its own: it walks
 * the record stream of one staff after another.
 */
#include "recognition/symbols/recognition_stages.h"

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/region_driver.h"
#include "recognition/symbols/stem_passes.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "score/model/staff_stream.h"

void RecognitionStages::RunStemPass(StemPass pass, const RecognitionPage& page) {
  RunLocalizerStemPass(context_.Localizer(), pass, page, context_.options.flags);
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
  RunRegionStemCandidates(context_.Localizer(), job, page);
}

void RecognitionStages::CheckStemClaims() { ::CheckStemClaims(context_.Localizer(), context_.options.flags); }

void RecognitionStages::DropNotesOverlapping(CLocStem& q, CLocStem& r, CLocalizerBase& /*params*/) {
  ::DropNotesOverlapping(q, r);
}

void RecognitionStages::RelayoutChords(ScoreHeader* header, int row) {
  if (!header) return;
  for (int s = 0; SeekPageStaff(header, row, s) == 1; ++s) {
    uint8_t* stream = CursorStream(header, row);
    // The end offset is read again on every turn, because a relayout can replace the stream; a
    // null stream ends this staff only.
    for (int at = 0; stream && at < StreamSendOffset(stream);) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      const int length = rec[record::kLength];
      // A zero length would keep the offset in place and loop forever, so the rest of the staff is
      // left.
      if (length == 0) break;
      if (RecordGetKind(rec) == kKindVrte) {
        StoreLayout(header).RelayoutRecognisedChord(header, row, at);
        stream = CursorStream(header, row);  // the layout may have moved the staff's block
      }
      // The length was copied before the relayout, since rec may point into a block that has moved
      // by now.
      at += length;
    }
  }
}

void RecognitionStages::OutputArpeggios(ScoreHeader* header, int row) {
  context_.Localizer().arpeggioLinks.Output(header, row);
}
