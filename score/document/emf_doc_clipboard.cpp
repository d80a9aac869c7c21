// Edit/Copy and Edit/Paste of a score document through the "EMFD" clipboard block: parts and runs
// of systems are pasted as one whole-score edit.
#include "app/common/message_box.h"
#include "platform/clipboard.h"
#include "platform/resources.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/score_clipboard.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/selection_marks.h"

namespace {
constexpr unsigned kClipboardTitle = 57344;
constexpr unsigned kMsgMasterSystemsDiffer = 24697;
constexpr unsigned kMsgDamagedClipboard = 26080;
}  // namespace

int CEMFDoc::OnEditCopyScore() {
  if (!m_pStore || !GetScore()) return 0;
  return ClipboardCopySelection(m_pStore);
}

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
