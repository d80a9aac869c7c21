// The rendering's shell with the score documents and engines around it: the automatic drum track
// of the score document's drum pattern, the output set-up of the score document's MIDI service,
// and the staff joins and stem directions of the engine working on the header. The program's
// shell adds the progress dialog; tools and tests install it as it stands.
#pragma once

#include "playback/score_rendering.h"

class LinkedRenderingShell : public RenderingShellService {
 public:
  void AddAutomaticDrumTrack(ScoreStore* store, ScoreHeader* header) override;
  void PrepareOutput(ScoreStore* store) override;
  int GetStaffJoinLinks(ScoreHeader* header, int row, uint32_t address, int32_t* previous, int32_t* next) override;
  void SetChordStemDirection(ScoreHeader* header, int columnOffset, int direction) override;
};
