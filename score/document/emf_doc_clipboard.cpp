// Edit/Copy and Edit/Paste of a score document through the "EMFD" clipboard block: parts and runs
// of systems are pasted as one whole-score edit, marked records of staves into the marked records
// they replace as one undo step.
#include "score/engine/current_store.h"
#include "shell/message_box.h"
#include "platform/clipboard.h"
#include "platform/resources.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/staff_paste.h"
#include "score/model/barlines.h"
#include "score/model/undo_kinds.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_stream.h"

namespace {
constexpr unsigned kClipboardTitle = 57344;
constexpr unsigned kMsgMasterSystemsDiffer = 24697;
constexpr unsigned kMsgDamagedClipboard = 26080;
}  // namespace

int CEMFDoc::OnEditCopyScore() {
  if (!m_pStore || !GetScore()) return 0;
  return ClipboardCopySelection(m_pStore);
}

namespace {

// The marked records of row 0's system deleted from every staff that holds some; the bytes removed.
int DeleteMarkedRecords(ScoreHeader* h, int* changed) {
  const int staff = CursorGetStaffIndex(h, 0);
  const int staves = CursorGetStaffCount(h, 0);
  int removed = 0;
  for (int k = 0; k < staves && CursorEnterStaff(h, 0, k); ++k) {
    uint8_t* s = CursorStream(h, 0);
    if (s && (s[0] & 0x80)) removed += StaffDeleteSelection(h, s, changed);
  }
  CursorEnterStaff(h, 0, staff);
  return removed;
}

// Records of staves pasted over the marked records of the score, one undo step. 1 when the score
// changed.
int PasteMarkedRecords(CEMFScore* score, const QByteArray& block, int position) {
  ScoreHeader* h = score->GetHeader();
  ShortPoint at{};
  if (ClipboardTargetKind(h, &at) != emfd::kRecords || !CursorMoveRowTo(h, 0, 3)) return 0;
  if (score->BeginUndoStep(kUndoWholeScore) != kUndoWholeScore) return 0;
  h = score->GetHeader();
  CursorMoveRowTo(h, 0, 3);
  const int wasOn = PlaybackBridge().EnablePlaybackRendering(0);
  int changed = 0;
  const int removed = DeleteMarkedRecords(h, &changed);
  int offset = 0;
  ClipboardReadStyles(score, block, &offset);
  const int pasted = PasteLocateStaff(h, at) ? PasteStaves(h, block, position, at.x, nullptr, &changed) : 0;
  if (changed) PartRenumberMeasures(h, CursorGetPartIndex(h, 0));
  PlaybackBridge().EnablePlaybackRendering(wasOn);
  // A deletion without a paste is still an edit that Undo gives back.
  score->EndUndoStep(pasted || removed > 0);
  if (pasted) ScoreSetSelection(h, 128, 0);
  return pasted || removed > 0 ? 1 : 0;
}

}  // namespace

int CEMFDoc::OnEditPasteScore() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return 0;
  const std::optional<QByteArray> block = ClipboardBlock(emfd::kFormat);
  if (!block) return 0;
  const QString problem = ClipboardCheckBlock(*block);
  if (!problem.isEmpty()) {
    ShowMessageBoxCaption(kClipboardTitle, LoadResString(kMsgDamagedClipboard).arg(problem), 0, MB_ICONSTOP,
                          nullptr);
    return 0;
  }
  int offset = 0;
  const int kind = ClipboardReadStyles(nullptr, *block, &offset);
  if (kind == emfd::kRecords) {
    SetCurrentScoreStore(m_pStore);
    const int edited = PasteMarkedRecords(score, *block, offset - 1);
    if (edited) {
      SetModifiedFlag();
      UpdateAllViews(nullptr, 0, nullptr);
    }
    return edited;
  }
  if (kind != emfd::kPart && kind != emfd::kSystem) return 0;
  ScoreHeader* h = score->GetHeader();
  if (!CursorDescendToFirstStaff(h, 0)) return 0;
  PlaybackBridge().EnablePlaybackRendering(0);
  int result = 0;
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      work.TextStyles() = score->TextStyles();
      ClipboardReadStyles(&work, *block, &offset);
      ScoreHeader* w = work.GetHeader();
      if (kind == emfd::kPart) {
        result = PastePart(m_pStore, w, *block, offset - 1, kNextIndex, nullptr);
      } else {
        const ShortRect* r = CursorGetSystemRect(w, 0);
        result = PasteSystems(m_pStore, w, *block, offset - 1, r ? r->bottom : 0, nullptr);
      }
      if (result == 1) {
        score->TextStyles() = work.TextStyles();
        result = CommitScoreEdit(work, 1, nullptr);
      }
    }
  }
  h = score->GetHeader();
  if (CursorDescendToFirstStaff(h, 0)) ScoreSetSelection(h, 32, 0);
  PlaybackBridge().EnablePlaybackRendering(1);
  ScoreMidi().RenderScorePlayback(h, 0, 256);
  if (result == 0 && kind == emfd::kSystem)
    ShowMessageBoxCaption(kClipboardTitle, LoadResString(kMsgMasterSystemsDiffer), 0, MB_ICONSTOP, nullptr);
  return result == 1 ? 1 : 0;
}
