// Delete, Cut, Paste and Paste Replace of the score selection: a selected part, selected systems
// (one whole-score edit) or the marked records of staves (one undo step); Select All.
#include "score/engine/current_store.h"
#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "platform/clipboard.h"
#include "platform/resources.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/engine/beam_selection.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/score_setup.h"
#include "score/engine/staff_paste.h"
#include "score/model/barlines.h"
#include "score/model/beam_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"

namespace {

constexpr unsigned kMsgDamagedPaste = 26080;

// A refusal in a plain box (no check box), captioned with the program's title.
void ShowRefusal(unsigned textId) {
  CMessageBoxDlg box;
  box.ShowPlain(QString(), LoadResString(textId), MB_OK | MB_ICONSTOP);
}

bool PasteControllersShown() { return (theScoreViewSettings.controllerMode & 0x0F) != 0; }

// Row 0 onto the first system marked in the score (staff 0); false when none is.
bool SeekSelectedSystem(ScoreHeader* h) {
  return WalkRowStaves(h, true, [&](int staff) {
    const BlockCursor* c = CursorRow(h, 0);
    return staff == 0 && c->systemBlock && (c->systemBlock[0] & 0x80);
  });
}

// Row 0 onto the first staff whose stream holds marked records, in score order.
bool SeekMarkedStaff(ScoreHeader* h) {
  return WalkRowStaves(h, true, [&](int) {
    const uint8_t* stream = CursorStream(h, 0);
    return stream && (stream[0] & 0x80);
  });
}

// Deletes the marked systems of row 0's part from row 0's system on; 3 when any went, 0 otherwise
// (string 45 when the part would be left without a system).
int DeleteMarkedSystems(CScoreEngine& s) {
  ScoreHeader* h = s.Bind();
  const int part = CursorGetPartIndex(h, 0);
  int result = 0;
  for (;;) {
    const BlockCursor* c = CursorRow(h, 0);
    if (c->systemBlock && (c->systemBlock[0] & 0x80)) {
      if (s.CountPartSystems(0) <= 1) {
        ShowRefusal(edit_msg::kLastSystem);
        break;
      }
      const int number = CursorGetSystemNumber(h);
      if (!DeleteCurrentSystem(s)) break;
      h = s.Bind();
      result = 3;
      // The next system has moved into the deleted one's place.
      if (!CursorGoToSystemNumber(h, number) || CursorGetPartIndex(h, 0) != part) break;
    } else if (!CursorNextSystemInPart(h, 0, 0x7FFF)) {
      break;
    }
  }
  return result;
}

// The marked records of row 0's staff and the later staves of its system deleted; 1 when any went.
int DeleteMarkedStaffRecords(ScoreHeader* h) {
  const int first = CursorGetStaffIndex(h, 0);
  const int staves = CursorGetStaffCount(h, 0);
  int removed = 0, changed = 0;
  for (int t = first; t < staves; ++t) {
    if (!CursorEnterStaff(h, 0, t)) continue;
    uint8_t* stream = CursorStream(h, 0);
    if (!stream || !(stream[0] & 0x80)) continue;
    const int wasOn = PlaybackBridge().EnablePlaybackRendering(0);
    const int bytes = StaffDeleteSelection(h, stream, &changed);
    PlaybackBridge().EnablePlaybackRendering(wasOn);
    if (bytes <= 0) continue;
    removed += bytes;
    TrimBeamsAtBarlines(h, 0);
    NoticeStaffChanged(h, 0);
    if (NormalizeBeamGroups(h, 0)) UpdateChordsOfMarkedStems(h, 0);
    // Beam continuations whose start went with the selection go too; their stems get flags.
    RepairBeams(h);
  }
  CursorEnterStaff(h, 0, first);
  if (removed) PartRenumberMeasures(h, CursorGetPartIndex(h, 0));
  return removed > 0 ? 1 : 0;
}

}  // namespace

bool CEMFDoc::HasObjectSelection() const {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return false;
  return score->selectionCount > 0 || ScoreHasSelection(score->Bind()) || score->IsPartSelected(0);
}

int CEMFDoc::DeleteSelection(int undo, CEMFScore* target) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return 0;
  CEMFScore* s = target ? target : score;
  if (PasteControllersShown()) score->RefreshControllers(true);
  ScoreHeader* h = s->Bind();
  int result = 0;
  if (s->IsPartSelected(0)) {
    if (ScoreGetPartCount(h) <= 1) {
      ShowRefusal(edit_msg::kLastPart);
      return 0;
    }
    OnEditScorePartRemove();
    return 5;
  }
  if (SeekSelectedSystem(h)) {
    if (s->CountPartSystems(0) <= 1) {
      ShowRefusal(edit_msg::kLastSystem);
    } else if (undo) {
      PlaybackBridge().EnablePlaybackRendering(0);
      {
        CEMFScore work(m_pStore, nullptr);
        if (BeginScoreEdit(work)) {
          result = DeleteMarkedSystems(work);
          if (result) {
            work.ClearPartLayoutBits(0);
            if (!CommitScoreEdit(work, 1, nullptr)) result = 0;
          }
        }
      }
      PlaybackBridge().EnablePlaybackRendering(1);
      h = score->Bind();
      if (CursorGetDepth(h, 0) < kDepthStaff) CursorDescendToFirstStaff(h, 0);
      ScoreMidi().RenderScorePlayback(h, 0, 256);
      PartRenumberMeasures(h, CursorGetPartIndex(h, 0));
    } else {
      result = DeleteMarkedSystems(*s);
    }
  } else if (SeekMarkedStaff(h)) {
    if (!undo) {
      result = DeleteMarkedStaffRecords(h);
    } else if (s->BeginUndoStep(kUndoWholeScore) == kUndoWholeScore) {
      h = s->Bind();
      result = DeleteMarkedStaffRecords(h);
      ScoreSetSelection(h, 128, 0);
      s->EndUndoStep(result);
    }
  }
  RECT cleared{};
  score->ClearSelection(0, &cleared);
  if (CursorGetDepth(score->Bind(), 0) >= kDepthPart) ScoreSetSelection(score->Bind(), 32, 0);
  score->selectionCount = 0;
  UpdateAllViews(nullptr, view_hint::kRepaint);
  // A paste that replaces the selection warns once, at its end.
  if (undo) score->WarnTempoGraphStale();
  return result;
}

int CEMFDoc::CutSelection() {
  CEMFScore* score = GetScore();
  if (!m_pStore || !score || !score->GetScoreHeader()) return 0;
  SetCurrentScoreStore(m_pStore);
  ClipboardCopySelection(m_pStore);
  return DeleteSelection(1, nullptr);
}

int CEMFDoc::PasteAtPoint(const POINT* target, bool replace) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return 0;
  if (PasteControllersShown()) score->RefreshControllers(true);
  const std::optional<QByteArray> block = ClipboardBlock(emfd::kFormat);
  if (!block) return 0;
  const QString problem = ClipboardCheckBlock(*block);
  if (!problem.isEmpty()) {
    ShowMessageBoxCaption(edit_msg::kTitle, LoadResString(kMsgDamagedPaste).arg(problem), 0, MB_ICONSTOP, nullptr);
    return 0;
  }
  SetCurrentScoreStore(m_pStore);
  int offset = 0;
  const int kind = ClipboardReadStyles(nullptr, *block, &offset);
  const int position = offset - 1;
  ScoreHeader* h = score->Bind();
  ShortPoint at{};
  if (!target) {
    // The paste replaces the selection, which must be of the clipboard's kind.
    if (ClipboardTargetKind(h, &at) != kind) return 0;
    CursorMoveRowTo(h, 0, 3);
  } else {
    at = ShortPoint{static_cast<int16_t>(target->x), static_cast<int16_t>(target->y)};
  }

  if (kind == emfd::kRecords) {
    if (score->BeginUndoStep(kUndoWholeScore) != kUndoWholeScore) return 0;
    h = score->Bind();
    int removed = 0, changed = 0;
    if (!target) {
      removed = DeleteSelection(0, nullptr) != 0;
    }
    if (!PasteLocateStaff(h, at)) {
      score->EndUndoStep(removed);
      return removed ? kind : 0;
    }
    if (target && replace) {
      int count = 0, width = 0;
      ClipboardMeasureStaves(*block, position, &count, &width);
      removed |= PasteClearRange(h, count, at.x, width, &changed);
    }
    int styles = 0;
    ClipboardReadStyles(score, *block, &styles);
    const int wasOn = PlaybackBridge().EnablePlaybackRendering(0);
    const int pasted = PasteStaves(h, *block, position, at.x, nullptr, &changed);
    PlaybackBridge().EnablePlaybackRendering(wasOn);
    if (pasted || changed) PartRenumberMeasures(h, CursorGetPartIndex(h, 0));
    score->EndUndoStep(pasted || removed);
    ScoreSetSelection(h, 128, 0);
    score->WarnTempoGraphStale();
    return pasted || removed ? kind : 0;
  }
  if (kind != emfd::kPart && kind != emfd::kSystem) return 0;

  PastePartPlace place = PastePartPlace::kBelow;
  if (kind == emfd::kPart && !replace) {
    place = EditDialogs().RunPastePart();
    if (place == PastePartPlace::kCancel) return 0;
  }
  if (CursorGetDepth(h, 0) < kDepthStaff) CursorDescendToFirstStaff(h, 0);
  const int partIndex = CursorGetPartIndex(h, 0);
  PlaybackBridge().EnablePlaybackRendering(0);
  int result = 0;
  bool refused = false;
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      work.TextStyles() = score->TextStyles();
      int styles = 0;
      ClipboardReadStyles(&work, *block, &styles);
      ScoreHeader* w = work.Bind();
      if (kind == emfd::kPart) {
        result = PastePart(m_pStore, w, *block, position, place == PastePartPlace::kAbove ? -1 : kNextIndex, nullptr);
        if (result == 1 && replace) {
          // The replaced part: where it was before the new one went in front of it or after it.
          w = work.Bind();
          if (!CursorEnterPart(w, 0, partIndex) || !DeleteScorePart(work)) result = 0;
        }
      } else {
        int dropY = at.y;
        if (replace && !target) {
          // The selected systems go first; the pasted ones take their place.
          if (!DeleteMarkedSystems(work)) result = -1;
          const ShortRect* r = CursorGetSystemRect(work.Bind(), 0);
          dropY = r ? r->top : 0;
        } else if (target) {
          if (!PasteLocateStaff(w, at)) result = -1;
        } else {
          const ShortRect* r = CursorGetSystemRect(w, 0);
          dropY = r ? r->bottom : 0;
        }
        if (result == 0) {
          result = PasteSystems(m_pStore, work.Bind(), *block, position, dropY, nullptr);
          refused = result == 0;
        }
      }
      if (result == 1) {
        ScoreSetSelection(work.Bind(), 32, 0);
        score->TextStyles() = work.TextStyles();
        result = CommitScoreEdit(work, 1, nullptr);
      }
      // Otherwise the working copy goes without a step: the score and its modified flag stay.
    }
  }
  PlaybackBridge().EnablePlaybackRendering(1);
  h = score->Bind();
  if (result == 1) {
    if (CursorEnterPart(h, 0, kind == emfd::kPart && place == PastePartPlace::kBelow && !replace ? partIndex + 1 : partIndex))
      CursorDescendToFirstStaff(h, 0);
    PartRenumberMeasures(h, CursorGetPartIndex(h, 0));
    ScoreMidi().RenderScorePlayback(h, 0, 256);
  }
  if (refused)
    ShowRefusal(edit_msg::kMasterSystemsDiffer);
  score->WarnTempoGraphStale();
  return result == 1 ? kind : 0;
}

// ---- The Edit commands of the score window ----

void CEMFDoc::FinishSelectionEdit(int result) {
  if (result != 1 && result != 3 && result != 5) return;
  SetModifiedFlag(true);
  UpdateAllViews(nullptr, result == 1 ? view_hint::kRepaint : view_hint::kFullUpdate);
}

void CEMFDoc::OnEditPasteCommand(bool replace) {
  if (!ClipboardHasScore()) return;
  const uint32_t bit = replace ? palette::kPasteReplace : palette::kPaste;
  CEMFScore* score = GetScore();
  if (!replace && score && score->GetScoreHeader() && HasObjectSelection()) {
    FinishSelectionEdit(PasteAtPoint(nullptr, false));
    return;
  }
  // The next click pastes; the command again gives the mode before back.
  if (thePaletteManager.GetFlags() & bit) {
    thePaletteManager.SetFlags(palette::editModeMask,
                               static_cast<uint32_t>(thePaletteManager.GetSavedMode()) & palette::editModeMask);
  } else {
    thePaletteManager.SetSavedMode(static_cast<int>(thePaletteManager.GetFlags() & palette::editModeMask));
    thePaletteManager.SetFlags(palette::editModeMask, bit);
  }
  thePaletteManager.RefreshCursor(0);
}

void CEMFDoc::OnUpdateEditScoreCommand(CmdUI& ui) {
  switch (ui.Id()) {
    case edit_cmd::kDelete:
    case edit_cmd::kCut:
      ui.Enable(HasObjectSelection());
      break;
    case edit_cmd::kPaste:
      ui.Enable(ClipboardHasScore() != 0);
      ui.SetCheck((thePaletteManager.GetFlags() & palette::kPaste) ? 1 : 0);
      break;
    case edit_cmd::kPasteReplace:
      ui.Enable(ClipboardHasScore() != 0);
      ui.SetCheck((thePaletteManager.GetFlags() & palette::kPasteReplace) ? 1 : 0);
      break;
    default: break;
  }
}

void CEMFDoc::OnEditScoreCommand(unsigned id) {
  switch (id) {
    case edit_cmd::kDelete:
      if (HasObjectSelection()) FinishSelectionEdit(DeleteSelection(1, nullptr));
      break;
    case edit_cmd::kCut:
      if (HasObjectSelection()) FinishSelectionEdit(CutSelection());
      break;
    case edit_cmd::kPaste: OnEditPasteCommand(false); break;
    case edit_cmd::kPasteReplace: OnEditPasteCommand(true); break;
    default: break;
  }
}

void CEMFDoc::OnEditSelectAll() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetScoreHeader()) return;
  ScoreHeader* h = score->Bind();
  if (CursorGetDepth(h, 0) < kDepthPart) return;
  ScoreSetSelection(h, 32, 1);
  UpdateAllViews(nullptr, view_hint::kRepaint);
}

void CEMFDoc::RegisterDeletePasteCommands() {
  for (const unsigned id : {edit_cmd::kDelete, edit_cmd::kCut, edit_cmd::kPasteReplace}) {
    OnCommand(id, [this, id] { OnEditScoreCommand(id); });
    OnUpdateCommand(id, [this](CmdUI& ui) { OnUpdateEditScoreCommand(ui); });
  }
  // Paste itself stays the document's paste after row 0; the score window's Paste comes through the
  // view (OnEditScoreCommand). Its update shows the paste-at-click mode.
  OnUpdateCommand(edit_cmd::kPaste, [this](CmdUI& ui) { OnUpdateEditScoreCommand(ui); });
  OnCommand(edit_cmd::kSelectAll, [this] { OnEditSelectAll(); });
  OnUpdateCommand(edit_cmd::kDefaultVoices, [this](CmdUI& ui) { ui.Enable(HasObjectSelection()); });
}
