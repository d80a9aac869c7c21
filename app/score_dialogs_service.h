// The program's dialogs of the score document. Tempo and New Score are the score tools' dialogs;
// the save dialog keeps the base's body. RunDrumSetDialog still answers Cancel until the drum set
// dialog is built.
#pragma once

#include "score/document/document_services.h"

class ProgramScoreDialogs final : public ScoreDialogsService {
 public:
  bool RunTempoDialog(TempoRequest& request) override;
  bool RunNewScoreDialog(NewScoreSettings& settings) override;
};

ScoreDialogsService& TheScoreDialogs();
