// The tool keys of a score document (Insert/Change, the delete modes, dot, multiple tie, cluster and
// beam tools), Properties from the Esc key, and the special edits of the selection, each one
// recorded undo step.
#include <QApplication>

#include "platform/ui/modal.h"
#include "score/engine/current_store.h"
#include "shell/shell_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/join_voices_dialog.h"
#include "score/document/palette_manager.h"
#include "score/engine/beam_selection.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_passes.h"
#include "score/engine/symbol_eraser.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score/model/stem_editing.h"
#include "score/model/undo_kinds.h"

namespace {

// Runs the tool keys and selection edits of a score document. Tool keys change the shared
// palette's mode bits and selected tool, then the cursor follows. Selection edits pass through
// RunSelectionEdit, which makes the store current, opens an undo step, runs the given action,
// closes the step and clears the selection. The stem flip command takes either path, depending on
// whether something is selected. RegisterEditCommands ties command ids to these handlers.
CPaletteManager& EditPalette() { return thePaletteManager; }
uint32_t EditModeWord() { return thePaletteManager.GetFlags() & palette::editModeMask; }
bool EditNoteToolSelected() { return EditPalette().FindSelectedTool(16404, 16408) != 0; }

// The chord columns of row 0's part holding a selected stem (row 0 left where it was); a whole
// selected system counts as the largest int.
int CountSelectedColumns(CScoreEngine& score) {
  ScoreHeader* h = score.Bind();
  CCursorGuard guard(&score, 0, true);
  int columns = 0;
  // A callback returning true ends up as the walk's own result, so true here can only mean the
  // whole-system case.
  const bool wholeSystem = WalkRowStaves(h, false, [&](int staff) {
    const BlockCursor* c = CursorRow(h, 0);
    if (staff == 0 && c->systemBlock && (c->systemBlock[0] & 0x80)) return true;
    // Both variables restart on each staff. Two selected stems under a column at offset 40 count
    // once: the first sets counted to 40 and the second finds it equal. A column on another staff
    // counts separately.
    int column = -1, counted = -1;
    ForEachRecord(CursorStream(h, 0), 0, [&](int at, uint8_t* rec) {
      if (IsColumnRecordTag(rec)) column = at;
      // A stem met before any column record has no column to belong to and is ignored.
      if (TagIs(rec, "stem") && (rec[record::kFlags] & record::kSelected) && column >= 0 && counted != column) {
        counted = column;
        ++columns;
      }
      return !TagIs(rec, "send");
    });
    return false;
  });
  return wholeSystem ? 0x7FFFFFFF : columns;
}

// The one chord column holding selected stems: its stems laid out again and put in voice order.
// The number changed, -1 when the layout failed.
int AlignColumnVoices(CScoreEngine& score) {
  ScoreHeader* h = score.Bind();
  CCursorGuard guard(&score, 0, true);
  // Stays 0 when no staff holds a selected stem below a column.
  int result = 0;
  WalkRowStaves(h, false, [&](int) {
    int column = -1, found = -1;
    ForEachRecord(CursorStream(h, 0), 0, [&](int at, uint8_t* rec) {
      if (IsColumnRecordTag(rec)) column = at;
      if (TagIs(rec, "stem") && (rec[record::kFlags] & record::kSelected) && column >= 0) found = column;
      // Stops at the first selected stem, since AlignSelectedChords comes here only after counting
      // exactly one column.
      return found < 0 && !TagIs(rec, "send");
    });
    if (found < 0) return false;
    CursorSetChordPosition(h, 0, found, 0, 0);
    // The stems are put in order only if the new layout succeeded; a negative value from either
    // call gives -1, which RunSelectionEdit does not count as a change.
    result = score.RelayoutChord(found, 1, 0, 0) < 0 || StaffOrderColumnStems(h, 0, found) < 0 ? -1 : 1;
    return true;
  });
  return result;
}

}  // namespace

// ---- Tool keys ----

void CEMFDoc::OnToggleInsertChangeMode() {
  const uint32_t mode = EditModeWord();
  // Coming from a mode that is neither insert nor change, the key enters insert first; only the
  // next press switches between the two.
  if (!(mode & (palette::kInsert | palette::kChange))) {
    // A current tool without a change mode cannot be switched to it, so the key returns to the
    // remembered note tool in insert mode, provided one is remembered.
    EditPalette().SetFlags(palette::editModeMask, palette::kInsert);
  } else if (!CPaletteManager::ToolHasChangeMode(EditPalette().GetCurrentTool()) && EditPalette().GetNoteTool() != 0) {
    EditPalette().ClearToolSelection(1);
    EditPalette().SelectTool(EditPalette().GetNoteTool());
    EditPalette().SetFlags(palette::editModeMask, palette::kInsert);
  } else {
    // One of the two bits is set here, so the XOR swaps them: insert alone becomes change alone,
    // and the reverse.
    EditPalette().SetFlags(palette::editModeMask, mode ^ (palette::kInsert | palette::kChange));
  }
  EditPalette().RefreshCursor(0);
}

void CEMFDoc::OnToggleDeleteMode() {
  const uint32_t mode = EditModeWord();
  // The low byte is compared as a number. Below kDeleteByGroup the key enters delete by group;
  // otherwise the XOR exchanges the two delete bits, so repeated presses alternate between them.
  if ((EditPalette().GetFlags() & 0xFF) < palette::kDeleteByGroup)
    EditPalette().SetFlags(palette::editModeMask, palette::kDeleteByGroup);
  else
    EditPalette().SetFlags(palette::editModeMask, mode ^ (palette::kDeleteByGroup | palette::kDeleteAny));
  EditPalette().RefreshCursor(0);
}

void CEMFDoc::OnSelectToolKey(int tool) {
  // The first press picks the tool in insert mode. Further presses with the same tool alternate
  // insert and delete by group, and from a mode with neither bit they go back to insert.
  if (EditPalette().GetCurrentTool() != tool) {
    EditPalette().ClearToolSelection(1);
    EditPalette().SelectTool(tool);
    OnSetEditMode(palette::kInsert);
    return;
  }
  const uint32_t insertOrGroup = palette::kInsert | palette::kDeleteByGroup;
  if (EditPalette().GetFlags() & insertOrGroup) {
    EditPalette().SetFlags(palette::editModeMask, EditModeWord() ^ insertOrGroup);
    EditPalette().RefreshCursor(0);
    return;
  }
  OnSetEditMode(palette::kInsert);
}

void CEMFDoc::OnToggleClusterTool() {
  // A second press with the cluster tool active goes back to the remembered note tool.
  if (EditPalette().FindSelectedTool(16400, 16409) && EditPalette().IsToolActive(16409))
    EditPalette().SelectTool(EditPalette().GetNoteTool());
  else
    EditPalette().SelectTool(16409);
  EditPalette().RefreshCursor(0);
}

void CEMFDoc::OnSelectBeamTool() {
  if (!EditNoteToolSelected()) return;
  // Repeated presses cycle 16410, 16411, 16412 and back to 16410, which is also the start when
  // none of them is active. Without a selected note tool the key does nothing.
  if (EditPalette().IsToolActive(16410)) EditPalette().SelectTool(16411);
  else if (EditPalette().IsToolActive(16411)) EditPalette().SelectTool(16412);
  else EditPalette().SelectTool(16410);
  EditPalette().RefreshCursor(0);
}

void CEMFDoc::OnToggleBeamNoteTool() {
  if (!EditNoteToolSelected()) return;
  if (const int beam = EditPalette().FindSelectedTool(16410, 16412)) {
    // The saved mode is read before SaveCurrentTool and put back after it, so that saving the tool
    // leaves it unchanged.
    const int savedMode = EditPalette().GetSavedMode();
    EditPalette().SaveCurrentTool();
    EditPalette().SetSavedMode(savedMode);
    EditPalette().SelectTool(beam);
  } else {
    // With no beam tool remembered yet, 16410 serves as the first one.
    if (EditPalette().GetSavedBeamTool() == 0) EditPalette().SetSavedBeamTool(16410);
    EditPalette().SelectTool(EditPalette().GetSavedBeamTool());
  }
  EditPalette().RefreshCursor(0);
}

void CEMFDoc::OnEditProperties() {
  // Shape editing is left through its own toggle before the mode bits are replaced by properties
  // mode.
  if (EditPalette().GetFlags() & palette::kEditShape) OnToggleEditMode(palette::kEditShape);
  EditPalette().SetFlags(palette::editModeMask, palette::kProperties);
  EditPalette().ClearToolSelection(1);
  EditPalette().RefreshCursor(0);
}

// ---- Special edits ----

int CEMFDoc::RunSelectionEdit(const std::function<int(CEMFScore&)>& action, bool resultIsFlag) {
  // Each early return below gives 0 and leaves the selection as it was, including when the undo
  // step cannot be opened.
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return 0;
  SetCurrentScoreStore(m_pStore);
  if (!ScoreHasSelection(score->Bind())) return 0;
  int result = 0;
  {
    CCursorGuard guard(score, 0, true);
    if (score->BeginUndoStep(kUndoWholeScore) != kUndoWholeScore) return 0;
    result = action(*score);
    // A count is reduced to changed or unchanged, so 3 closes the step with 1 and -1 with 0. With
    // resultIsFlag the action's value is handed over as it is.
    score->EndUndoStep(resultIsFlag ? result : result > 0);
  }
  RECT cleared{};
  // The selection is dropped even when the action changed nothing or failed; only a positive
  // result marks the document modified.
  score->ClearSelection(0, &cleared);
  ScoreSetSelection(score->Bind(), 32, 0);
  score->selectionCount = 0;
  if (result > 0) SetModifiedFlag(true);
  UpdateAllViews(nullptr, view_hint::kRepaint);
  return result;
}

void CEMFDoc::OnEditSpecialFlipStem() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  SetCurrentScoreStore(m_pStore);
  // Without a selection the command switches the stem flip mode of the pointer on or off instead,
  // and no undo step is opened.
  if (!ScoreHasSelection(score->Bind())) {
    EditPalette().SetFlags(palette::kStemFlip | palette::kObjectUnderPointer,
                       EditPalette().GetFlags() ^ (palette::kStemFlip | palette::kObjectUnderPointer));
    EditPalette().RefreshCursor(0);
    return;
  }
  RunSelectionEdit([](CEMFScore& s) { return s.FlipSelectedStems(); });
}

int CEMFDoc::AlignSelectedChords(int tolerance) {
  return RunSelectionEdit([tolerance](CEMFScore& s) {
    const int columns = CountSelectedColumns(s);
    // Merging needs at least two columns. A whole selected system also lands here, because its
    // count is the largest int.
    if (columns >= 2) return s.MergeSelectedChords(tolerance);
    if (columns == 1) return AlignColumnVoices(s);
    return 0;
  });
}

int& CEMFDoc::JoinVoicesTolerance() {
  // One value shared by all documents for as long as the program runs; JoinVoices writes through
  // the returned reference.
  static int tolerance = 6;
  return tolerance;
}

int CEMFDoc::JoinVoices(int tolerance, int mode) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return 0;
  int& remembered = JoinVoicesTolerance();
  int distance = tolerance;
  // A tolerance of -1 asks the user, starting from the remembered distance. Cancel returns before
  // anything is marked or remembered.
  if (tolerance == -1) {
    CJoinVoicesDlg dialog(remembered, ShellFrame().MainWindow());
    if (RunModal(dialog) != QDialog::Accepted) return 0;
    distance = dialog.Distance();
  }
  // A distance passed by a caller is remembered too: after a call with 4, the next dialog starts
  // at 4.
  remembered = distance;
  SetCurrentScoreStore(m_pStore);
  if (tolerance == -1) {
    // The menu command joins what the pass marks: the pass marks with the selection, and a
    // selection of the user's (Select All) would have every selected column joined with the ones
    // standing near it, notes of one voice after another among them.
    CCursorGuard guard(score, 0, true);
    ScoreHeader* header = score->Bind();
    for (int part = 0; part < ScoreGetPartCount(header); ++part) {
      RECT cleared;
      if (CursorEnterPart(header, 0, part)) score->ClearSelection(0, &cleared);
    }
  }
  {
    CJoinVoicesPass pass(score, 0);
    pass.SetDistance(distance, mode);
    pass.SetNoteheadWidth(NoteheadWidth());
    pass.RunOverScore();
  }
  // Each part's marked columns joined (or its one column split) as one step.
  ScoreHeader* h = score->Bind();
  CCursorGuard guard(score, 0, true);
  for (int part = 0; part < ScoreGetPartCount(h); ++part) {
    if (!CursorEnterPart(h, 0, part)) continue;
    // Runs once per part, so each part gets its own undo step. A part without selected columns
    // yields 0, which closes its step as unchanged.
    RunSelectionEdit([tolerance](CEMFScore& s) {
      const int columns = CountSelectedColumns(s);
      if (columns >= 2) return s.MergeSelectedChords(tolerance);
      if (columns == 1) return s.SplitSelectedChords();
      return 0;
    });
  }
  UpdateAllViews(nullptr, view_hint::kRepaint);
  // Tells that the pass was run, not that any voices were joined; the results of the single parts
  // are not collected.
  return 1;
}

int CEMFDoc::ApplyDefaultVoices() {
  return RunSelectionEdit([](CEMFScore& s) { return s.SetDefaultVoices(); });
}

int CEMFDoc::MoveSelectionToVoice(int voice) {
  return RunSelectionEdit([voice](CEMFScore& s) { return s.AssignSelectedStemsVoice(voice); });
}

void CEMFDoc::RegisterEditCommands() {
  using namespace edit_cmd;
  OnCommand(kToggleInsertChange, [this] { OnToggleInsertChangeMode(); });
  OnCommand(kToggleDelete, [this] { OnToggleDeleteMode(); });
  OnCommand(kDotTool, [this] { OnSelectToolKey(16432); });
  OnCommand(kMultipleTieTool, [this] { OnSelectToolKey(16415); });
  OnCommand(kClusterTool, [this] { OnToggleClusterTool(); });
  OnCommand(kBeamTool, [this] { OnSelectBeamTool(); });
  OnCommand(kBeamNoteTool, [this] { OnToggleBeamNoteTool(); });
  OnCommand(kEscProperties, [this] { OnEditProperties(); });

  OnCommand(kFlipStem, [this] { OnEditSpecialFlipStem(); });
  // The check mark follows the palette's stem flip mode, not the selection.
  OnUpdateCommand(kFlipStem, [](CmdUI& ui) { ui.SetCheck((EditPalette().GetFlags() & palette::kStemFlip) ? 1 : 0); });
  // The true makes the action's own return value close the undo step.
  OnCommand(kSwapStems, [this] { RunSelectionEdit([](CEMFScore& s) { return s.SwapSelectedStems(); }, true); });
  OnCommand(kBeamNotes, [this] { RunSelectionEdit([](CEMFScore& s) { return BeamSelectedNotes(s); }); });
  OnCommand(kSplitVoices, [this] { RunSelectionEdit([](CEMFScore& s) { return s.SplitSelectedVoices(); }); });
  OnCommand(kVerticalAlignment, [this] { AlignSelectedChords(0); });
  OnCommand(kDefaultVoices, [this] { ApplyDefaultVoices(); });
  OnCommand(kJoinVoices, [this] { OnEditJoinVoices(); });
  OnCommand(kErrorCheck, [this] { OnEditErrorCheck(); });
  RegisterViewOptionCommands();
  RegisterEngravingCommands();
  RegisterPlaybackCommands();
  RegisterHeaderAndMidiWindowCommands();
  RegisterDeletePasteCommands();
}
