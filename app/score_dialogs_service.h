// The program's dialogs of the score document: Tempo and New Score are the score tools' dialogs,
// Drum Set and Automatic Drum Track those of playback's links; the save dialog keeps the base's body.
#pragma once

#include "score/document/document_services.h"

class ProgramScoreDialogs final : public ScoreDialogsService {
 public:
  bool RunTempoDialog(TempoRequest& request) override;
  bool RunNewScoreDialog(NewScoreSettings& settings) override;
  bool RunDrumSetDialog(uint8_t* record) override;
  bool RunAutomaticDrumTrack(CDrumPattern& pattern) override;
};

ScoreDialogsService& TheScoreDialogs();
