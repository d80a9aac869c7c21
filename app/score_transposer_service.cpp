/*
 * Runs tie pairing and transposition as short-lived engine objects, built for one call on the
 * score passed in. The service itself keeps no state between the two calls.
 */
#include "app/score_transposer_service.h"

#include "score/document/structure_dialogs.h"
#include "score/engine/score_engine.h"
#include "score/engine/score_passes.h"
#include "score/engine/score_transposer.h"

namespace {

class ProgramTransposer final : public ScoreTransposerService {
 public:
  void PairTies(CScoreEngine& score) override {
    CTiePairingPass pass(&score, 0);
    pass.RunOverScore();
  }
  TransposeResult TransposeScore(CScoreEngine& score, const TransposeRange& r) override {
    // A score without a header fails here, before a transposer is built.
    if (!score.Header()) return TransposeResult::kFailed;
    CScoreTransposer transposer(&score, r.part, r.firstMeasure, r.lastMeasure, r.startKey, r.newKey, r.staff, r.voice,
                                r.adjustStems, r.moveRests, r.transposeSymbols, r.mode, r.strategy, r.oldClef);
    // A false answer from the transposer is reported as cancelled; kFailed is kept for the missing
    // header.
    return transposer.TransposeScore(r.a, r.b, r.c) ? TransposeResult::kDone : TransposeResult::kCancelled;
  }
};

}  // namespace

ScoreTransposerService& ProgramScoreTransposer() {
  static ProgramTransposer transposer;
  return transposer;
}
