// Unify Signatures, the unify question after a recognition and the System Report that follows it.
#include <algorithm>
#include <string>

#include "platform/text.h"
#include "score/engine/current_store.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/unify_choices.h"
#include "score/engine/row_guard.h"
#include "score/engine/unifiable_signatures.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/score_store.h"
#include "score/model/sign_propagation.h"
#include "score/model/undo_kinds.h"
#include "settings/settings_records.h"

namespace unify_ids {

constexpr unsigned kSaveAs = 57604, kSystemManager = 32819;
// ApplicationSettings: ask the unify question; show System Reports.
constexpr uint32_t kAskUnify = 0x100000, kShowSystemReport = 0x200000;
// ScoreDocumentSettings word 42: unify after recognition.
constexpr uint16_t kUnifyAfterRecognitionBit = 0x400;

}  // namespace unify_ids

// Walks every part, page and system on row 0, which the guard covers, and notes the largest and
// smallest number of staves and how many systems have each. Pages are counted on across parts,
// from 1. Without a header the default numbers are returned.
SystemReportNumbers CountSystemReport(ScoreHeader* header) {
  SystemReportNumbers n;
  if (!header) return n;
  RowGuard guard(header, 0);
  CursorReset(header, 0);
  for (int part = 0; CursorEnterPart(header, 0, part) > 0; ++part) {
    for (int page = 0; CursorEnterPage(header, 0, page) > 0; ++page) {
      ++n.pages;
      for (int system = 0; CursorEnterSystem(header, 0, system) > 0; ++system) {
        const int staves = CursorGetStaffCount(header, 0);
        // The first system sets both extremes. The count is raised in this test, which is why the
        // one for the smallest compares with 1 instead of 0.
        if (n.systems++ == 0 || staves > n.largestStaves) {
          // The tally restarts at 0 because this same system is counted just below. Systems of 2,
          // 4 and 4 staves end with largest 4, found twice, and smallest 2, found once.
          n.largestStaves = staves, n.largestSystems = 0, n.largestPage = n.pages;
        }
        if (n.systems == 1 || staves < n.smallestStaves) {
          n.smallestStaves = staves, n.smallestSystems = 0, n.smallestPage = n.pages;
        }
        if (staves == n.largestStaves) ++n.largestSystems;
        if (staves == n.smallestStaves) ++n.smallestSystems;
        CursorLeaveSystem(header, 0);
      }
      CursorLeavePage(header, 0);
    }
    CursorLeavePart(header, 0);
  }
  return n;
}

// Runs the chosen steps in one undo step with playback rendering paused, then renders once at the
// end. A basis of 0 in the choice is passed on as 1 and any other value as 0.
int CEMFDoc::UnifySignatures(const UnifyScoreChoice& choice) {
  if (!m_pScore || !m_pScore->GetHeader()) return 0;
  SetCurrentScoreStore(m_pStore);
  PlaybackBridge().EnablePlaybackRendering(0);
  const int step = m_pScore->BeginUndoStep(kUndoWholeScore);
  SetCurrentScoreStore(m_pStore);
  if (choice.clefs) {
    PartPropagateClefs(m_pScore->GetHeader(), choice.clefBasis == 0 ? 1 : 0);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, 1, nullptr);
  }
  if (choice.keyAndTime) {
    const int basis = choice.keyBasis == 0 ? 1 : 0;
    PartPropagateTimeSignatures(m_pScore->GetHeader(), basis);
    PartPropagateKeySignatures(m_pScore->GetHeader(), basis);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, 1, nullptr);
  }
  if (choice.insertRests) {
    FillEmptyMeasuresWithRests(m_pScore->GetHeader(), 1);
    SetModifiedFlag(true);
    UpdateAllViews(nullptr, 1, nullptr);
  }
  PlaybackBridge().EnablePlaybackRendering(1);
  ScoreMidi().RenderScorePlayback(m_pScore->GetHeader(), 1, 256);
  // Ended here only if the step returned is the whole-score kind that was asked for.
  if (step == kUndoWholeScore) m_pScore->EndUndoStep(1);
  return 1;
}

bool CEMFDoc::AsksUnifyQuestion() const {
  return m_pScore && ScoreHasUnifiableSignatures(*m_pScore) && (theApplicationSettings.flags & unify_ids::kAskUnify);
}

int CEMFDoc::UnifyQuestionFlags() const {
  return (theScoreDocumentSettings.recognitionFlags & unify_ids::kUnifyAfterRecognitionBit) ? kUnifyQuestionUnify : 0;
}

// Stores the answer in the settings first, then acts on the stored bit. An answer with Unify but
// without AskAgain sets the unify bit, clears the ask bit and unifies at once; later calls then
// follow the stored bit without an answer.
void CEMFDoc::UnifyAfterRecognition(const int* answer) {
  if (!m_pScore || !ScoreHasUnifiableSignatures(*m_pScore)) return;
  uint32_t& app = theApplicationSettings.flags;
  uint16_t& word = theScoreDocumentSettings.recognitionFlags;
  // Without an answer (not asked, or Cancel) both bits stay; the stored answer decides below.
  if (answer && (app & unify_ids::kAskUnify)) {
    if (*answer & kUnifyQuestionUnify) word |= unify_ids::kUnifyAfterRecognitionBit;
    else word &= static_cast<uint16_t>(~unify_ids::kUnifyAfterRecognitionBit);
    if (!(*answer & kUnifyQuestionAskAgain)) app &= ~unify_ids::kAskUnify;
  }
  if (!(word & unify_ids::kUnifyAfterRecognitionBit)) return;
  UnifyScoreChoice choice;
  choice.keyAndTime = true;
  choice.keyBasis = 1;  // the topmost staff line of each system
  UnifySignatures(choice);
}

bool CEMFDoc::ShowsSystemReport() const { return theApplicationSettings.flags & unify_ids::kShowSystemReport; }

// With reports switched off, Save As runs at once and the result is 0, whatever the answer.
// Otherwise the answer is carried out and returned, and dontShow is stored last, for every answer.
int CEMFDoc::FollowSystemReport(int answer, bool dontShow) {
  uint32_t& app = theApplicationSettings.flags;
  if (!(app & unify_ids::kShowSystemReport)) {
    SetModifiedFlag(true);
    DocumentHost().RunMainCommand(unify_ids::kSaveAs);
    return 0;
  }
  switch (answer) {
    case kReportOpenEnf:
      SetModifiedFlag(true);
      DocumentHost().PostMainCommand(unify_ids::kSaveAs);
      break;
    case kReportImageEditor: {
      SetModifiedFlag(true);
      std::vector<ImageAssociation> list;
      FillImageAssociationList(&list);
      QString previous;
      for (const ImageAssociation& entry : list) {
        // Entries are compared with the one before, so a run of pages from one image file opens it
        // once: a, a, b opens a and b.
        if (entry.path == previous) continue;
        previous = entry.path;
        // The named string keeps the bytes alive while LocatePageImage reads them through the
        // pointer.
        const std::string text = ToCp1252(entry.path);
        const QString file = LocatePageImage(reinterpret_cast<const uint8_t*>(text.c_str()));
        if (!file.isEmpty()) DocumentHost().OpenImageFile(file);
      }
      break;
    }
    case kReportSuperSystem:
      SetModifiedFlag(true);
      // Set before the command runs, so that the flag is already there when the command is
      // handled.
      m_bSystemManagerFromReport = 1;
      DocumentHost().RunMainCommand(unify_ids::kSystemManager);
      DocumentHost().RunMainCommand(unify_ids::kSaveAs);
      break;
    default:
      break;
  }
  if (dontShow) app &= ~unify_ids::kShowSystemReport;
  return answer;
}
