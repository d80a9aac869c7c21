// A score set-up without the score engine, for document tests: a commit takes the parts of the
// working copy over as they stand (their streams shared, the pages as they are), and a new score
// is the least one of its settings (one part, one A4 page, the settings' systems of empty staves).
#pragma once

#include "score/document/document_services.h"

class PlainScoreSetup : public ScoreSetupService {
 public:
  int ReflowPages(CScore& score, CScore& source, PositionHint* hint) override;
  int SetUpNewScore(CEMFScore& score, const NewScoreSettings& settings) override;
};
