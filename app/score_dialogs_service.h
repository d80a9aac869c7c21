// The program's dialogs of the score document: the Drum Set and Automatic Drum Track dialogs of
// playback's links.
#pragma once

#include "score/document/document_services.h"

class ProgramScoreDialogs final : public ScoreDialogsService {
 public:
  bool RunDrumSetDialog(uint8_t* record) override;
  bool RunAutomaticDrumTrack(CDrumPattern& pattern) override;
};

ScoreDialogsService& TheScoreDialogs();
