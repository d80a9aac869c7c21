// The engine's chord editing, with the user closing the progress dialog while a chord's stems are
// measured: a transposition under way is cancelled in the middle of its first staff.
#pragma once

#include "score/engine/engine_services.h"
#include "score/model/chord_edit_services.h"
#include "shell/progress_dialog.h"

class CancellingChordEditing : public ChordEditService {
 public:
  int RelayoutChord(ScoreHeader* h, int column) override { return real.RelayoutChord(h, column); }
  int RelinkNoteTies(ScoreHeader* h, int id) override { return real.RelinkNoteTies(h, id); }
  bool NewNoteMarkEnabled() override { return real.NewNoteMarkEnabled(); }
  void SetChordStemDirection(ScoreHeader* h, int s, int d) override { real.SetChordStemDirection(h, s, d); }
  void UpdateLyricConnections(ScoreHeader* h, int row) override { real.UpdateLyricConnections(h, row); }
  void CheckGlissandos(ScoreHeader* h, int scope) override { real.CheckGlissandos(h, scope); }
  int ArticulationValue(int kind) override { return real.ArticulationValue(kind); }
  int RemoveArpeggioPartner(ScoreHeader* h, int at) override { return real.RemoveArpeggioPartner(h, at); }
  int MouseButtons() override { return real.MouseButtons(); }
  bool StemMetrics(ScoreHeader* h, int row, int code, bool grace, StemSymbolMetrics* out) override {
    if (theProgressDlg) theProgressDlg->reject();
    return real.StemMetrics(h, row, code, grace, out);
  }
  ChordEditService& real = EngineChordEditing();
};
