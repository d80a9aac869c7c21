// The score set-up of score documents: new scores and page reflow by the score engine.
#pragma once

#include "score/document/document_services.h"

class EngineScoreSetup final : public ScoreSetupService {
 public:
  int ReflowPages(CScore& score, CScore& source, PositionHint* hint) override;
  int SetUpNewScore(CEMFScore& score, const NewScoreSettings& settings) override;
};
ScoreSetupService& TheEngineScoreSetup();
