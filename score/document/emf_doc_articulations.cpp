// Edit/Special/Delete Selected Articulations.
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/engine/symbol_eraser.h"
#include "score/model/block_cursor.h"

bool CEMFDoc::CanDeleteSelectedArticulations() const {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return false;
  // A selected part is enough by itself: with selectionCount at 0 the command is still enabled as
  // long as row 0's part is selected.
  return score->selectionCount > 0 || score->IsPartSelected(0);
}

void CEMFDoc::OnEditSpecialDeleteSelectedArticulations() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  CSymbolEraser eraser(score, 0);
  eraser.options = CSymbolEraser::kKeepTies | CSymbolEraser::kKeepDynamics;
  // A zero result ends the command here, before the modified flag is set, so the document keeps
  // its state and no view repaints.
  if (!eraser.Run(nullptr)) return;
  SetModifiedFlag(true);
  ViewUpdateHint hint;
  UpdateAllViews(nullptr, view_hint::kRepaint, &hint);
}
