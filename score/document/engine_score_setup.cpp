#include "score/document/engine_score_setup.h"

#include <optional>

#include "score/document/emf_score.h"
#include "score/engine/new_score_settings.h"
#include "score/engine/score_setup.h"

namespace {

// The engine of a score: the score itself when it is one, else a view of its store and header.
class EngineOf {
 public:
  explicit EngineOf(CScore& score) : engine_(dynamic_cast<CScoreEngine*>(&score)) {
    if (!engine_) engine_ = &view_.emplace(score.GetStore(), score.GetScoreHeader());
  }
  CScoreEngine& operator*() { return *engine_; }

 private:
  std::optional<CScoreEngine> view_;
  CScoreEngine* engine_;
};

}  // namespace

int EngineScoreSetup::ReflowPages(CScore& score, CScore& source, PositionHint* hint) {
  EngineOf target(score), from(source);
  return ::ReflowPages(*target, *from, hint);
}

int EngineScoreSetup::SetUpNewScore(CEMFScore& score, const NewScoreSettings& settings) {
  NewScoreSettings copy = settings;
  return ::SetUpNewScore(score, copy);
}

ScoreSetupService& TheEngineScoreSetup() {
  static EngineScoreSetup setup;
  return setup;
}
