// Part Linking and the merges of its dialog: the next or previous system joined into row 0's
// system as further staves, with their content copied measure by measure.
#include <QApplication>
#include <cstring>
#include <vector>

#include "platform/bytes.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/staff_restructure.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/score_setup.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/barline_cleanup.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/part_staves.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/staff_respacing.h"
#include "score/model/staff_stream.h"

namespace {

// Runs the part linking dialog and joins a neighbouring system into the one under row 0.
// MergeSystem builds the result on a working score: it extends a local copy of the staff table,
// installs it, copies signatures and then measures into the new staves, deletes the neighbour and
// commits. Row 0 stays on the receiving system and row 3 on the neighbour for most of that path.
// Only after a successful commit is the whole system laid out again, on the live score.
constexpr int kOpeningsAndBarlines = 0xF;

}  // namespace

void CEMFDoc::OnEditPartLinking() {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  const BlockCursor* c = CursorRow(h, 0);
  // The system block and part block are both read below, so row 0 must stand at least at system
  // depth.
  if (!c || c->depth < kDepthSystem) return;
  const uint8_t* table = c->systemBlock + system_block::kStaffTable;
  const uint8_t* partTable = c->partBlock + part_block::kStaffTable;
  // The three copies are taken before the dialog runs, so they hold the tables as they were when
  // it opened.
  std::vector<uint8_t> systemCopy(table, table + staff_table::kSize);
  std::vector<uint8_t> partCopy(partTable, partTable + (part_block::kHeadingY - part_block::kStaffTable));
  std::vector<uint8_t> instruments(h->instruments, h->instruments + kInstrumentTableSize);
  CEMFView* view = GetActiveView();
  if (view) view->SetOverlayMode(1, true);
  if (StructureDialogs().RunPartLinkingDialog(*this, systemCopy, partCopy, instruments)) {
    UpdateStaffGroupFlags(score->GetPartStaffTable(0));
    ApplyPartBracketsToSystems(*score, 0);
    PlaybackBridge().EnablePlaybackRendering(1);
    ScoreMidi().RenderScorePlayback(score->GetHeader(), 1, 256);
  }
  // Reached after Cancel as well, so the overlay mode set for the dialog does not outlast it.
  if (view) view->SetOverlayMode(0, false);
  UpdateAllViews(nullptr, 0, nullptr);
}

int CEMFDoc::MergeNextSystem() { return MergeSystem(true); }
int CEMFDoc::MergePreviousSystem() { return MergeSystem(false); }

int CEMFDoc::MergeSystem(bool next) {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  BlockCursor* c = CursorRow(h, 0);
  if (!c || c->depth < kDepthSystem) return 0;
  ScoreEditAftercare().ClearSelection(*score);
  if (c->depth < kDepthStaff && !CursorEnterStaff(h, 0, 0)) return 0;
  // The position is kept as plain numbers because the merge moves row 0 onto the neighbour to
  // delete it, and the row is seated again from these afterwards.
  const int part = c->part, page = c->page, system = c->system;
  const int allowed = next ? restructure::CanMergeWithNextSystem(*score, 0)
                           : restructure::CanMergeWithPreviousSystem(*score, 0);
  if (!allowed) return 0;
  uint8_t kinds[kStaffKindTableSize];
  std::memcpy(kinds, h->staffKinds, sizeof kinds);
  // The distance stored with the system's last staff before the merge. It is given to whichever
  // staff ends up last, so a joined next system does not bring its own distance below the merged
  // one. An empty table gives 0.
  const int ownGap = [&] {
    const uint8_t* t = c->systemBlock + system_block::kStaffTable;
    const int n = staff_table::Count(t);
    return n > 0 ? static_cast<int>(Get16(staff_table::Entry(const_cast<uint8_t*>(t), n - 1), staff_table::kDistance))
                 : 0;
  }();
  // All refusals above return before this point; from here on every path runs down to the call
  // that enables rendering again.
  PlaybackBridge().EnablePlaybackRendering(0);
  bool done = false;
  int joinedFirst = 0;
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      ScoreHeader* w = work.GetHeader();
      std::memcpy(w->staffKinds, kinds, sizeof kinds);
      BlockCursor* wc = CursorRow(w, 0);
      // Row 3 on the neighbour: on this page, else the next page's first or the previous one's last
      // system. Staff insertions move the other rows, so it is seated again before each use.
      int otherPage = page, other = next ? system + 1 : system - 1;
      // Take "next" from system 3, the last on page 1: system 4 cannot be entered, so page 2,
      // system 0 is tried. If that page cannot be entered either, the index stays -1, seatOther
      // fails, and the joined count of 0 prevents the merge.
      if (!(CursorEnterPart(w, 3, part) && CursorEnterPage(w, 3, page) && CursorEnterSystem(w, 3, other))) {
        otherPage = next ? page + 1 : page - 1;
        other = -1;
        if (CursorEnterPart(w, 3, part) && CursorEnterPage(w, 3, otherPage))
          other = next ? 0 : CursorGetSystemCount(w, 3) - 1;
      }
      auto seatOther = [&] {
        return other >= 0 && CursorEnterPart(w, 3, part) && CursorEnterPage(w, 3, otherPage) &&
               CursorEnterSystem(w, 3, other);
      };
      const bool seated = seatOther();
      uint8_t table[staff_table::kSize];
      std::memcpy(table, wc->systemBlock + system_block::kStaffTable, sizeof table);
      const int own = staff_table::Count(table);
      const int joined = seated ? CursorGetStaffCount(w, 3) : 0;
      // The combined table must fit in kMaxEntries; otherwise nothing is committed and the result
      // is 0.
      if (joined > 0 && own + joined <= static_cast<int>(staff_table::kMaxEntries)) {
        uint8_t otherTable[staff_table::kSize];
        std::memcpy(otherTable, CursorRow(w, 3)->systemBlock + system_block::kStaffTable, sizeof otherTable);
        // Each joined staff gets a staff definition of its own, copied from the one it showed.
        joinedFirst = next ? own : 0;
        bool ok = true;
        for (int j = 0; j < joined && ok; ++j) {
          uint8_t* partBlock = wc->partBlock;
          // The count is read again on each pass because the copied definition goes in at this
          // index, which then becomes the new staff's id. With two own staves, two definitions and
          // two staves joined from the next system, the new entries 2 and 3 get ids 2 and 3;
          // joined from the previous system, they take entries 0 and 1 with the same ids.
          const int definitions = staff_table::Count(partBlock + part_block::kStaffTable);
          const int shown = staff_table::Entry(otherTable, j)[staff_table::kId];
          // An id beyond the definitions is clamped to the last one: id 5 with three definitions
          // copies definition 2.
          ok = PartStaffTableCopyStaff(partBlock, definitions, partBlock,
                                       std::min(shown, std::max(definitions - 1, 0))) >= 0;
          const int at = joinedFirst + j;
          if (ok) ok = PartStaffTableInsert(table, at, 0) >= 0;
          if (ok) {
            std::memcpy(staff_table::Entry(table, at), staff_table::Entry(otherTable, j), staff_table::kEntrySize);
            staff_table::Entry(table, at)[staff_table::kId] = static_cast<uint8_t>(definitions);
          }
        }
        const int total = staff_table::Count(table);
        if (ok && total > 0)
          Put16(staff_table::Entry(table, total - 1), staff_table::kDistance, static_cast<uint16_t>(ownGap));
        if (ok && SetSystemStaffTable(work, table, kDepthSystem)) {
          // Only the joined staves' own streams change before the commit: the old staves share
          // their streams with the version before it, which the commit writes out for Undo.
          CursorLeaveTo(w, 0, kDepthSystem);
          if (const ShortRect* sys = CursorGetSystemRect(w, 0)) {
            int top = sys->top;
            // All staves are walked, since each computed rectangle yields the top for the next
            // one, but only the joined staves have theirs stored.
            for (int k = 0; k < staff_table::Count(table); ++k) {
              RECT r{};
              top = ComputeStaffRect(work, &r, top, k, 0);
              const bool fresh = k >= joinedFirst && k < joinedFirst + joined;
              if (fresh && CursorEnterStaff(w, 0, k)) work.SetStaffRect(0, r);
              CursorLeaveTo(w, 0, kDepthSystem);
            }
          }
          for (int j = 0; j < joined; ++j) {
            // A staff that cannot be seated is skipped on its own; the others are still copied.
            if (!seatOther() || !CursorEnterStaff(w, 0, joinedFirst + j) || !CursorEnterStaff(w, 3, j)) continue;
            CopyOpeningSignatures(work, 0, 3, 1, kOpeningsAndBarlines);
          }
          for (int j = 0; j < joined; ++j) {
            if (!seatOther() || !CursorEnterStaff(w, 0, joinedFirst + j) || !CursorEnterStaff(w, 3, j)) continue;
            restructure::CopyStaffByMeasures(work, 0, 3);
          }
          // The joined system goes; row 0 follows its own system when it stood after it.
          if (seatOther() && CursorCopyPosition(w, 3, 0) && CursorLeaveTo(w, 0, kDepthSystem) &&
              DeleteCurrentSystem(work)) {
            // Row 0 stood on the deleted system. On the same page, joining system 2 into system 3
            // moves the merged system to index 2, while joining system 4 leaves it at 3.
            if (CursorEnterPart(w, 0, part) && CursorEnterPage(w, 0, page)) {
              CursorEnterSystem(w, 0, next ? system : system - 1);
              CursorEnterStaff(w, 0, 0);
            }
            UpdateStaffGroupFlags(work.GetPartStaffTable(0));
            ApplyPartBracketsToSystems(work, 0);
            // These are the bits OnEditTempo clears through kPartLayoutBits to have the heading
            // laid out again.
            w->rows[0].partBlock[part_block::kFlags] &= static_cast<uint8_t>(~0x0C);
            // A commit that returns nonzero still counts as failed when the edit was rolled back.
            done = CommitScoreEdit(work, 1, nullptr) != 0 && !m_bEditRolledBack;
          }
        }
      }
    }
  }
  // The header is fetched again because the commit may have changed what the score holds.
  h = score->GetHeader();
  const int systemAfter = next ? system : system - 1;
  if (done && CursorEnterPart(h, 0, part) && CursorEnterPage(h, 0, page) && CursorEnterSystem(h, 0, systemAfter) &&
      CursorEnterStaff(h, 0, 0)) {
    // These steps touch the old staves too, which had to wait until the commit had written out the
    // version sharing their streams.
    SystemUpdateStaffGaps(h, 0);
    CArpeggioCursor::LayoutSystem(score, 0);
    ScoreMergeCloseBarlines(h, 128, 1);
    score->PlaceBarlinesInScope(128);
    SystemAlignKeyTimeSignatures(h);
    PartRenumberMeasures(h, part);
  }
  PlaybackBridge().EnablePlaybackRendering(1);
  ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
  UpdateAllViews(nullptr, 0, nullptr);
  score->WarnTempoGraphStale();
  return done ? 1 : 0;
}
