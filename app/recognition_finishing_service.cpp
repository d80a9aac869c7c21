/*
 * Turns a pass number into one clean-up step on a recognised score. A step is either an engine
 * pass built on the score or a call on the document, and the document's store is made current
 * before it runs. The serving object holds no state, so one instance is enough.
 */
#include "app/recognition_finishing_service.h"

#include "recognition/symbols/slur_voices.h"
#include "score/engine/current_store.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/score_passes.h"
#include "score/model/score_store.h"

namespace {

template <typename Pass>
void RunOverScore(CEMFScore& score) {
  Pass pass(&score, 0);
  pass.RunOverScore();
}

class DocumentFinishing final : public RecognitionFinishingService {
 public:
  void RunPass(CEMFDoc& doc, int pass, int tolerance) override {
    CEMFScore* score = doc.GetScore();
    // A document without a score or header is left alone, and the current store stays as it was.
    if (!score || !score->GetScoreHeader()) return;
    SetCurrentScoreStore(doc.GetStore());
    switch (pass) {
      case kMatchGuitarChords: doc.MatchGuitarChords(); break;
      case kStemEnds: RunOverScore<CChordExtentPass>(*score); break;
      case kSignatures: RunOverScore<CSignCollisionPass>(*score); break;
      // `tolerance` matters to this pass alone.
      case kJoinVoices: doc.JoinVoices(tolerance, 1); break;
      case kNoteSlurTies: RunOverScore<CPageBreakSlurPass>(*score); break;
      case kBeamsSlurs: RunOverScore<CSlurBeamPass>(*score); break;
      case kStemNotes: RunOverScore<CSharedHeadAccidentalPass>(*score); break;
      case kFinalPass: AssignSlurVoices(score->Bind(), 0); break;
      default: break;
    }
  }
};

DocumentFinishing theFinishing;

}  // namespace

RecognitionFinishingService& ProgramRecognitionFinishing() { return theFinishing; }
