// The Tempo dialog of the metronome mark tool and of a mark's properties: the mark's beat and
// beats per minute, no visibility to choose.
#pragma once

#include "score/engine/palette_dispatch.h"

class ProgramTempoDialog final : public TempoDialogService {
 public:
  bool RunTempoDialog(MetronomeValues* values) override;
};

TempoDialogService& TheTempoDialog();
