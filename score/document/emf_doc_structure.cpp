// Edit/System, Edit/Staff, Edit/Score-Part/Remove and Edit/Format Score: whole-score transactions
// on a working copy, finished on the document's own score.
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "shell/message_box.h"
#include "platform/resources.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/staff_restructure.h"
#include "score/engine/new_score_settings.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_clipboard.h"
#include "score/engine/score_engine.h"
#include "platform/text.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/structure_support.h"
#include "score/model/barline_cleanup.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/part_staves.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/selection_marks.h"
#include "score/model/sign_propagation.h"
#include "score/model/signs.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace {

// These numbers are passed unchanged to the message boxes, the string resources and the main
// command queue, so each must stay in step with the table it indexes.
constexpr unsigned kStructureTitle = 57344;
constexpr unsigned kMsgDeletePart = 41;
constexpr unsigned kCmdArrangeSystems = 63001;
// In two's complement -9 has every bit set except 0x8, the bit CopyOpeningSignatures tests for
// barlines. Clefs (0x1), keys (0x2) and time signatures (0x4) are therefore still copied.
constexpr int kAllOpeningsButBarlines = -9;
constexpr unsigned kMsgTooManyParts = 26081;

// Clears bits 0x04 and 0x08 in the flags of row 0's part and keeps the other six. It does nothing
// while row 0 is in no part. The handlers here call it on the working copy, before
// CommitScoreEdit, so that the commit sees the cleared bits.
void ClearPartLayoutBits(ScoreHeader* h) {
  BlockCursor* c = CursorRow(h, 0);
  if (c && c->depth >= kDepthPart) c->partBlock[part_block::kFlags] &= static_cast<uint8_t>(~0x0C);
}

// Row 3 on the first system of row 0's part.
bool RowThreeOnFirstSystem(ScoreHeader* h) {
  // Only row 3 is moved, and the levels must be entered from the outside in. When one of them
  // fails, row 3 stays where the last successful step put it, so callers use it only after true.
  const int part = CursorGetPartIndex(h, 0);
  return part >= 0 && CursorEnterPart(h, 3, part) && CursorEnterPage(h, 3, 0) && CursorEnterSystem(h, 3, 0);
}

// A system of a part by its number counted across the part's pages, on a row; false past the last.
bool EnterPartSystem(ScoreHeader* h, int row, int part, int number) {
  // Numbers start at 0. With 3 systems on the first page and 4 on the second, number 5 becomes 2
  // after the first page and enters system 2 of the second. The row is moved even when the result
  // is false.
  if (number < 0 || !CursorEnterPart(h, row, part)) return false;
  const int pages = CursorGetPageCount(h, row);
  for (int g = 0; g < pages; ++g) {
    if (!CursorEnterPage(h, row, g)) return false;
    const int systems = CursorGetSystemCount(h, row);
    if (number < systems) return CursorEnterSystem(h, row, number);
    number -= systems;
  }
  return false;
}

// The number of a part's system counted across its pages (row 3 walks the pages before it).
int PartSystemNumber(ScoreHeader* h, int part, int page, int system) {
  // The inverse of EnterPartSystem: with 3 systems on page 0, system 2 of page 1 gives 2 + 3 = 5.
  // Row 3 loses its place, so a caller that needs it must set it again afterwards.
  int number = system;
  if (!CursorEnterPart(h, 3, part)) return number;
  for (int g = 0; g < page && CursorEnterPage(h, 3, g); ++g) number += CursorGetSystemCount(h, 3);
  return number;
}

// Ends the pause that the system commands begin with EnablePlaybackRendering(0). They call it
// whether or not the commit worked, because otherwise rendering would stay off after a failed
// edit.
void FinishRendering(CEMFScore* score) {
  PlaybackBridge().EnablePlaybackRendering(1);
  ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
  score->WarnTempoGraphStale();
}

}  // namespace

// Walks the source stream from the source row's current record to its end record and inserts each
// chosen record behind the target's first one. The caller must therefore have placed the source
// row on the first record wanted. The bits of kinds are 0x1 clef, 0x2 key, 0x4 time and 0x8
// barline; the result is the number of records copied.
int CEMFDoc::CopyOpeningSignatures(CScore& score, int targetRow, int sourceRow, int keepClef, int kinds) {
  ScoreHeader* h = score.Bind();
  if (!CursorStream(h, targetRow) || !CursorStream(h, sourceRow)) return 0;
  // Behind the target's staff-begin record.
  int at = StreamRecordAt(CursorStream(h, targetRow), 0)[record::kLength];
  int from = CursorGetRecordOffset(h, sourceRow);
  if (from < 0) from = 0;
  int copied = 0;
  for (;;) {
    // Opening a gap in the target can shift stream data, so the source pointer is fetched again on
    // each round and the record's bytes are held in a vector of their own while the gap is made.
    uint8_t* source = CursorStream(h, sourceRow);
    if (from > StreamSendOffset(source)) break;
    uint8_t* rec = StreamRecordAt(source, from);
    const int kind = RecordGetKind(rec);
    const int length = rec[record::kLength];
    // A length of 0 would leave the offset unchanged and the loop would never end, so it stops the
    // walk just as the end record does.
    if (kind == kKindSend || kind < 0 || length <= 0) break;
    // Each kind is taken only when its bit is set in kinds. A clef whose value has bit 0x80 set is
    // passed over even when clefs are wanted.
    const bool take = (kind == kKindBarl && (kinds & 0x8)) ||
                      (kind == kKindClef && (kinds & 0x1) && !(rec[clef::kValue] & 0x80)) ||
                      (kind == kKindKysg && (kinds & 0x2)) || (kind == kKindTmsg && (kinds & 0x4));
    if (take) {
      std::vector<uint8_t> bytes(rec, rec + length);
      CursorSeekRecord(h, targetRow, at);
      // When no room can be made the copying stops, and the records already inserted stay and are
      // counted in the result.
      if (!StreamOpenGap(h, targetRow, length)) break;
      uint8_t* copy = StreamRecordAt(CursorStream(h, targetRow), at);
      std::memcpy(copy, bytes.data(), bytes.size());
      // With keepClef 0 a copied clef keeps its place in the order but gets the value 1, the same
      // value the callers give InsertStartClef when there is no opening to copy.
      if (kind == kKindClef && !keepClef && copy[clef::kValue] != 1) copy[clef::kValue] = 1;
      // Moving past the new record keeps the copies in source order; inserting each one at the
      // same offset would reverse them.
      at += length;
      CursorSeekRecord(h, targetRow, at);
      ++copied;
    }
    from += length;
  }
  return copied;
}

// Puts a clef at the left end of row 0's staff, one unit inside the edge. With a page span
// starting at 120 and a stream rectangle starting at 100, x becomes 121; y is the rectangle's top.
// Nothing is placed when the staff has no span or the insertion returns a negative offset.
void CEMFDoc::InsertStartClef(int clef) {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  uint8_t* s = CursorStream(h, 0);
  int left = 0, right = 0;
  if (!s || !StaffPageSpan(h, 0, &left, &right)) return;
  const ShortRect* r = StreamRect(s);
  const ShortPoint at{static_cast<int16_t>(std::max<int>(left, r->left) + 1), r->top};
  const int offset = StaffInsertClef(h, at, clef);
  if (offset < 0) return;
  score->PlaceClef(offset, Get16(StreamRecordAt(CursorStream(h, 0), offset), record::kLeft), 0);
}

// Looks only at the pages behind row 0's page, within the same part, and stops at the first one
// with an image. Row 3 does the walking and is not put back.
bool CEMFDoc::HasLaterPageWithImage() {
  ScoreHeader* h = GetScore()->GetHeader();
  const BlockCursor* c = CursorRow(h, 0);
  if (!c || c->depth < kDepthPage) return false;
  const int pages = CursorGetPageCount(h, 0);
  bool found = false;
  for (int p = c->page + 1; p < pages && !found; ++p) {
    if (!CursorEnterPart(h, 3, c->part) || !CursorEnterPage(h, 3, p)) break;
    found = HasImageForPage(3) != 0;
  }
  return found;
}

// The structural change is made and committed on a working copy; the openings, the edge barlines
// and the indent are then added to the document's own score. That second half finds its systems by
// part-wide number, since positions read before the commit may no longer hold.
void CEMFDoc::OnEditSystemInsert(bool above) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  ScoreHeader* h = score->GetHeader();
  ScoreSetSelection(h, 16, 0);
  const BlockCursor* c = CursorRow(h, 0);
  if (c->depth < kDepthSystem) return;
  const int part = c->part, page = c->page, system = c->system;
  // The re-flow of the commit may carry systems onto other pages: they are found again by number.
  const int number = PartSystemNumber(h, part, page, system);
  PlaybackBridge().EnablePlaybackRendering(0);
  // A negative value means that no indent was read, and the step that sets it again is then
  // skipped.
  double indent = -1;
  bool done = false;
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      ScoreHeader* w = work.GetHeader();
      // Read before the insertion, because a system inserted above the first one becomes the first
      // itself and has to take over this indent.
      if (RowThreeOnFirstSystem(w)) indent = GetSystemIndent(work, 3);
      RECT rect{};
      const ShortRect* old = CursorGetSystemRect(w, 0);
      // The values are copied out because the pointer leads into the score that the insertion is
      // about to change. Without a rectangle, all zeros are passed on.
      if (old) rect = RECT{old->left, old->top, old->right, old->bottom};
      if (InsertScoreSystem(work, above ? -1 : kNextIndex, &rect)) {
        BlockCursor* wc = CursorRow(w, 0);
        // Row 0 now stands on the new system. Inserted above, it has pushed the old one to the
        // next higher index; inserted below, the old one is at the next lower index.
        if (CursorEnterPart(w, 3, wc->part) && CursorEnterPage(w, 3, wc->page) &&
            CursorEnterSystem(w, 3, wc->system + (above ? 1 : -1))) {
          // The staves the insertion built give way to those of the neighbour's table.
          while (CursorGetStaffCount(w, 0) > 0 && CursorEnterStaff(w, 0, 0) && RemoveStaffBlock(w)) {
          }
          CursorLeaveStaff(w, 0);
          // The table has to be in place before SystemBuildStaves runs, which makes the staves
          // from it. The new system thus shows the same staves as its neighbour.
          std::memcpy(wc->systemBlock + system_block::kStaffTable,
                      CursorRow(w, 3)->systemBlock + system_block::kStaffTable, staff_table::kSize);
          SystemBuildStaves(w);
        }
        ClearPartLayoutBits(w);
        done = CommitScoreEdit(work, 1, nullptr) != 0;
      }
    }
  }
  // The header is fetched again after the commit instead of relying on the pointer taken before
  // it; the other handlers do the same.
  h = score->GetHeader();
  if (done) {
    // Row 0 on the new system, row 3 on the old neighbour, wherever the re-flow put them.
    const int fresh = above ? number : number + 1;
    if (EnterPartSystem(h, 0, part, fresh) && CursorEnterStaff(h, 0, 0)) {
      score->PlaceStaffEdgeBarlines();
      if (EnterPartSystem(h, 3, part, above ? fresh + 1 : fresh - 1)) {
        const int staves = CursorGetStaffCount(h, 0);
        for (int k = 0; k < staves; ++k) {
          // Both rows must stand on the same staff index before anything is copied; an index that
          // one of the systems lacks is skipped.
          if (!CursorEnterStaff(h, 0, k) || !CursorEnterStaff(h, 3, k)) continue;
          // Row 3 is scanned as the source, and zero means there is no opening to copy. The low 16
          // bits are handed on as keepClef, so the copied clefs keep their values only when those
          // bits are not all zero.
          const int opening = StaffScanOpening(h, 3);
          if (opening) {
            CopyOpeningSignatures(*score, 0, 3, opening & 0xFFFF, kAllOpeningsButBarlines);
          } else {
            InsertStartClef(1);
          }
        }
      }
    }
    if (indent >= 0 && RowThreeOnFirstSystem(h)) SetFirstSystemIndent(*score, indent);
  }
  if (!above) {
    PartPropagateTimeSignatures(h, 0);
    // After an insertion below, row 0 goes back to the system that was current. After an insertion
    // above it is left in the new system.
    if (EnterPartSystem(h, 0, part, number)) CursorEnterStaff(h, 0, 0);
  }
  // The edge barlines were numbered before the openings went in front of them: numbered again as
  // any later edit of the part would, or undoing that edit would not give this version back.
  if (done) PartRenumberMeasures(h, part);
  FinishRendering(score);
  if (done && HasLaterPageWithImage()) DocumentHost().PostMainCommand(kCmdArrangeSystems);
}

// The current system is deleted on a working copy, and the measure numbers and the first system's
// indent are then put right on the document's score. The indent is read beforehand, so if the
// first system itself is removed, the one that follows inherits it.
void CEMFDoc::OnEditSystemRemove() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  ScoreHeader* h = score->GetHeader();
  ScoreSetSelection(h, 16, 0);
  if (CursorGetDepth(h, 0) < kDepthSystem) return;
  // A part keeps at least one system. The only system of a page may go if the part has another
  // page; the command's enabling rule below tests the same thing.
  if (CursorGetSystemCount(h, 0) <= 1 && CursorGetPageCount(h, 0) < 2) return;
  // Later systems keep their places against the page images.
  const bool lastOfPart = CursorGetPageIndex(h, 0) == CursorGetPageCount(h, 0) - 1 &&
                          CursorGetSystemIndex(h, 0) == CursorGetSystemCount(h, 0) - 1;
  // Nothing follows the last system of the part, so there is no later place to preserve and the
  // image search is skipped.
  const bool release = !lastOfPart && HasLaterPageWithImage();
  PlaybackBridge().EnablePlaybackRendering(0);
  double indent = -1;
  bool done = false;
  {
    // Declared outside the working copy's block, so it is destroyed after the copy is, and before
    // row 0 is read again below.
    CCursorGuardSet guards(score);
    {
      CEMFScore work(m_pStore, nullptr);
      if (BeginScoreEdit(work)) {
        ScoreHeader* w = work.GetHeader();
        if (RowThreeOnFirstSystem(w)) indent = GetSystemIndent(work, 3);
        // This has to come before the deletion, while the system whose space is concerned still
        // exists.
        if (release) ReleaseSystemSpace(work);
        if (DeleteCurrentSystem(work)) {
          ClearPartLayoutBits(w);
          done = CommitScoreEdit(work, 1, nullptr) != 0;
        }
      }
    }
  }
  h = score->GetHeader();
  if (done) {
    // The removed system's place: the system now there, or the last one before it.
    if (CursorGetDepth(h, 0) < kDepthSystem) CursorDescendToFirstStaff(h, 0);
    PartRenumberMeasures(h, CursorGetPartIndex(h, 0));
    if (indent >= 0 && RowThreeOnFirstSystem(h)) SetFirstSystemIndent(*score, indent);
    UpdateAllViews(nullptr, 0, nullptr);
  }
  FinishRendering(score);
}

// Asks for confirmation first and refuses to remove the last part. The commit runs only if both
// earlier steps succeeded; the playback is rendered again in either case.
void CEMFDoc::OnEditScorePartRemove() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  const int answer = ShowMessageBoxCaption(kStructureTitle, LoadResString(kMsgDeletePart), 0,
                                           MB_YESNO | MB_ICONQUESTION, nullptr);
  if (answer != IDYES) return;
  if (ScoreGetPartCount(score->GetHeader()) < 2) return;
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work) && DeleteScorePart(work)) CommitScoreEdit(work, 1, nullptr);
  }
  ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
}

// Edits a local copy of the current system's staff table and hands it to SetSystemStaffTable on
// the working copy. The new staff either shows a definition that the part already has but this
// system leaves out, or gets a new definition. After the commit it receives its opening signatures
// from the staff it was inserted next to.
void CEMFDoc::OnEditStaffInsert(bool above) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  ScoreHeader* h = score->GetHeader();
  ScoreSetSelection(h, 16, 0);
  BlockCursor* c = CursorRow(h, 0);
  if (c->depth < kDepthStaff) return;
  uint8_t table[staff_table::kSize];
  std::memcpy(table, c->systemBlock + system_block::kStaffTable, sizeof table);
  // Checked before anything is changed, since every path below adds one entry to this table.
  if (staff_table::Count(table) >= kMaxStaves) return;
  uint8_t kinds[kStaffKindTableSize];
  std::memcpy(kinds, h->staffKinds, sizeof kinds);
  const int e = c->staff;
  const int part = c->part, page = c->page, system = c->system;
  PlaybackBridge().EnablePlaybackRendering(0);
  bool done = false;
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      ScoreHeader* w = work.GetHeader();
      std::memcpy(w->staffKinds, kinds, sizeof kinds);
      BlockCursor* wc = CursorRow(w, 0);
      uint8_t* partTable = wc->partBlock + part_block::kStaffTable;
      const int n = staff_table::Count(table);
      // The id in a system's entry is an index into the part's staff table. So e counts staves
      // within this system, while d counts definitions within the part.
      const int d = staff_table::Entry(table, e)[staff_table::kId];
      const int definitions = staff_table::Count(partTable);
      // True when the definition next to d is not shown in this system. With ids 0 and 2 and the
      // current staff at d = 2, above gives 0 + 2 <= 2, so definition 1 can be shown. With ids 0
      // and 1 and d = 1 the test 0 + 2 <= 1 fails and a new definition is needed. At the outer
      // staves the part's own first and last definitions are the limit.
      bool free = false;
      if (above)
        free = (e == 0 && d > 0) || (e > 0 && staff_table::Entry(table, e - 1)[staff_table::kId] + 2 <= d);
      else
        free = (e < n - 1 && staff_table::Entry(table, e + 1)[staff_table::kId] >= d + 2) ||
               (e == n - 1 && d < definitions - 1);
      const int at = above ? e : e + 1;
      const int shown = above ? d - 1 : d + 1;
      if (free) {
        PartStaffTableInsert(table, at, 0);
        std::memcpy(staff_table::Entry(table, at), staff_table::Entry(partTable, shown), staff_table::kEntrySize);
        // The id is written after the copy because here it must name the definition shown,
        // whatever the part's own entry holds in that field.
        staff_table::Entry(table, at)[staff_table::kId] = static_cast<uint8_t>(shown);
      } else {
        // The new definition's index (a table showing numbers past the definitions appends it).
        const int newDefinition = std::min(above ? d : d + 1, definitions);
        // Every system's references from the new definition on move up one.
        const int pages = CursorGetPageCount(w, 0);
        for (int p = 0; p < pages && CursorEnterPage(w, 3, p); ++p) {
          if (p == 0 && !CursorEnterPart(w, 3, wc->part)) break;
          const int systems = CursorGetSystemCount(w, 3);
          for (int s = 0; s < systems && CursorEnterSystem(w, 3, s); ++s) {
            uint8_t* t = CursorRow(w, 3)->systemBlock + system_block::kStaffTable;
            for (int k = 0; k < staff_table::Count(t); ++k)
              if (staff_table::Entry(t, k)[staff_table::kId] >= newDefinition) ++staff_table::Entry(t, k)[staff_table::kId];
          }
        }
        // The local table was copied out before the edit, so the walk over the systems did not
        // reach it and its ids have to be shifted separately.
        for (int k = 0; k < n; ++k)
          if (staff_table::Entry(table, k)[staff_table::kId] >= newDefinition) ++staff_table::Entry(table, k)[staff_table::kId];
        uint8_t voices[4];
        // Saved before the insertion, because inserting above moves entry e down one place. The
        // new staff gets the instruments the current staff has in this system, which may differ
        // from those in the part's definition.
        std::memcpy(voices, staff_table::Entry(table, e) + staff_table::kVoiceInstruments, 4);
        // The new definition starts as a duplicate of the current staff's. The clamp keeps the
        // source index inside the part's table when the system's id lies past its end.
        PartStaffTableCopyStaff(wc->partBlock, newDefinition, wc->partBlock, std::clamp(d, 0, definitions - 1));
        PartStaffTableInsert(table, at, 0);
        std::memcpy(staff_table::Entry(table, at), staff_table::Entry(partTable, newDefinition),
                    staff_table::kEntrySize);
        staff_table::Entry(table, at)[staff_table::kId] = static_cast<uint8_t>(newDefinition);
        std::memcpy(staff_table::Entry(table, at) + staff_table::kVoiceInstruments, voices, 4);
      }
      if (SetSystemStaffTable(work, table, kDepthSystem)) {
        ClearPartLayoutBits(w);
        done = CommitScoreEdit(work, 1, nullptr) != 0;
      }
    }
  }
  h = score->GetHeader();
  // Inserted above, the new staff is at e and the old one at e + 1; inserted below, the old one
  // stays at e and the new one is at e + 1. Row 0 visits the old staff first, to read its opening.
  if (done && CursorEnterPart(h, 0, part) && CursorEnterPage(h, 0, page) && CursorEnterSystem(h, 0, system) &&
      CursorEnterStaff(h, 0, above ? e + 1 : e)) {
    const int opening = StaffScanOpening(h, 0);
    // Row 3 keeps the position of the opening as the source for the copy, since row 0 now moves on
    // to the new staff.
    if (opening) CursorCopyPosition(h, 0, 3);
    if (CursorEnterStaff(h, 0, above ? e : e + 1)) {
      if (opening)
        CopyOpeningSignatures(*score, 0, 3, opening & 0xFFFF, kAllOpeningsButBarlines);
      else
        InsertStartClef(1);
    }
    SystemUpdateStaffGaps(h, 0);
    CArpeggioCursor::LayoutSystem(score, 0);
    ScoreMergeCloseBarlines(h, 128, 1);
    score->PlaceBarlinesInScope(128);
    PartPropagateKeySignatures(h, 1);
  }
  // From here on the steps also run after a failed edit, because rendering was switched off before
  // the attempt.
  PlaybackBridge().EnablePlaybackRendering(1);
  UpdateStaffGroupFlags(score->GetPartStaffTable(0));
  ApplyPartBracketsToSystems(*score, 0);
  ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
  // The commit has already re-flowed every system, which is all Format Score would add; running it
  // would leave a second undo step.
  if (above && done) UpdateAllViews(nullptr, 0, nullptr);
}

// Takes the current staff out of the local copy of the system's table and lets SetSystemStaffTable
// apply the shorter table on the working copy. The part's own staff table is not edited here. A
// system keeps at least one staff.
void CEMFDoc::OnEditStaffRemove() {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  ScoreHeader* h = score->GetHeader();
  ScoreSetSelection(h, 16, 0);
  BlockCursor* c = CursorRow(h, 0);
  if (c->depth < kDepthStaff || CursorGetStaffCount(h, 0) < 2) return;
  uint8_t table[staff_table::kSize];
  std::memcpy(table, c->systemBlock + system_block::kStaffTable, sizeof table);
  StaffTableRemove(table, c->staff);
  uint8_t kinds[kStaffKindTableSize];
  std::memcpy(kinds, h->staffKinds, sizeof kinds);
  const int part = c->part;
  // Taken before the commit, whose re-flow may carry the system to another page; the number finds
  // it again afterwards.
  const int number = CursorGetSystemNumber(h);
  PlaybackBridge().EnablePlaybackRendering(0);
  bool done = false;
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      ScoreHeader* w = work.GetHeader();
      std::memcpy(w->staffKinds, kinds, sizeof kinds);
      if (SetSystemStaffTable(work, table, kDepthSystem)) {
        ClearPartLayoutBits(w);
        done = CommitScoreEdit(work, 1, nullptr) != 0;
      }
    }
  }
  h = score->GetHeader();
  if (done && CursorEnterPart(h, 0, part) && CursorGoToSystemNumber(h, number)) {
    SystemUpdateStaffGaps(h, 0);
    CArpeggioCursor::LayoutSystem(score, 0);
  }
  ScoreMergeCloseBarlines(h, 128, 1);
  score->PlaceBarlinesInScope(128);
  // A glissando into the removed staff's next system has lost its partner.
  score->CheckGlissandos(32);
  PlaybackBridge().EnablePlaybackRendering(1);
  UpdateStaffGroupFlags(score->GetPartStaffTable(0));
  ApplyPartBracketsToSystems(*score, 0);
  ScoreMidi().RenderScorePlayback(h, 0, 256);
}

// The working copy is changed in nothing but the two layout bits. The re-flow comes from the
// commit itself, which also makes it one undo step.
void CEMFDoc::OnEditFormatScore() {
  CEMFScore work(m_pStore, nullptr);
  if (!BeginScoreEdit(work)) return;
  ClearPartLayoutBits(work.GetHeader());
  CommitScoreEdit(work, 1, nullptr);
}

// Inserts a part with one page on a working copy, then dresses it on the document's score with
// clefs, signatures, edge barlines and indent. Row 0 ends on the new part and row 3 on the part
// that was current.
void CEMFDoc::OnEditScorePartInsert(bool before) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  NewScoreSettings settings;
  LoadNewScoreDefaults(settings, settings.systemType);
  settings.newScoreMode = 0;
  // The dialog shows the score's own title and composer, which the new part keeps.
  const ScoreHeader* texts = score->GetHeader();
  // strnlen bounds the read by the size of the field, so a text that fills it without a closing
  // zero is still read correctly.
  settings.title = FromCp1252(std::string_view(texts->title, strnlen(texts->title, sizeof texts->title)));
  settings.composer = FromCp1252(std::string_view(texts->composer, strnlen(texts->composer, sizeof texts->composer)));
  // Cancelling leaves before any change to the score has been made.
  if (!ScoreDialogs().RunNewScoreDialog(settings)) return;
  ScoreHeader* h = score->GetHeader();
  const int part = CursorGetPartIndex(h, 0);
  const bool full = ScoreGetPartCount(h) >= kMaxParts;
  bool inserted = false;
  if (!full) {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      ScoreHeader* w = work.GetHeader();
      InsertScorePart(work, settings);
      if (InsertScorePartBlock(work, before ? -1 : kNextIndex, "", "")) {
        CursorSetPageFormat(w, 0, settings.pageFormat);
        // The settings are applied only once the new part has a page to hold them; the page format
        // is set before that page is inserted.
        if (ScoreInsertPage(m_pStore, w, kNextIndex)) ApplyNewScoreSettings(work, settings);
        const std::string name = settings.partName.left(127).toStdString();
        std::memset(CursorRow(w, 0)->partBlock + part_block::kName, 0, part_block::kNameSize);
        std::memcpy(CursorRow(w, 0)->partBlock + part_block::kName, name.data(), name.size());
        PartResetVoices(w, 0);
        inserted = CommitScoreEdit(work, 1, nullptr) != 0;
      }
    }
  }
  h = score->GetHeader();
  if (full) {
    // The model takes no 33rd part: nothing is moved or set up on a neighbour.
    ShowMessageBoxCaption(kStructureTitle, LoadResString(kMsgTooManyParts), 0, MB_ICONEXCLAMATION, nullptr);
  } else if (inserted) {
    // With part 2 current, inserting before gives the new part 2 and the old one 3; inserting
    // after gives the new one 3 and leaves the old one at 2.
    const int fresh = before ? part : part + 1;
    const int old = before ? part + 1 : part;
    if (CursorEnterPart(h, 3, old) && CursorDescendToFirstStaff(h, 3) && CursorEnterPart(h, 0, fresh) &&
        CursorDescendToFirstStaff(h, 0)) {
      // The step leads from the new part back to the old one: up by one when inserted before it,
      // down by one when inserted after it.
      if (settings.insertClefs) PrepareInsertedPart(settings, before ? 1 : -1);
      CursorCopyPosition(h, 0, 1);
      score->PlaceAllStaffEdgeBarlines();
      if (settings.firstSystemIndent > 0)
        ApplyFirstSystemIndent(*score, kDepthPart, IndentChoiceInches(settings.firstSystemIndent));
      // The steps above may move row 0, so it is returned to the first staff of the new part.
      CursorEnterPart(h, 0, fresh);
      CursorDescendToFirstStaff(h, 0);
    }
  }
  PartPropagateKeySignatures(h, 0);
  PartPropagateTimeSignatures(h, 1);
  ScoreMidi().RenderScorePlayback(h, 0, 256);
  // The part-wide steps walk row 3: it returns to the part that was current.
  if (inserted && CursorEnterPart(h, 3, before ? part + 1 : part)) CursorDescendToFirstStaff(h, 3);
}

// Expects row 0 in the new part; step is the distance to the neighbour that supplies key and time.
// The clefs come from the chosen system type, not from the neighbour. Both rows are entered afresh
// after the clef step, as the copy reads from row 3 and writes to row 0.
void CEMFDoc::PrepareInsertedPart(const NewScoreSettings& settings, int step) {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  const int part = CursorGetPartIndex(h, 0);
  if (part < 0) return;
  score->ApplyAutomaticClefsToPart(settings.systemType);
  if (CursorEnterPart(h, 0, part) && CursorDescendToFirstStaff(h, 0) && CursorEnterPart(h, 3, part + step) &&
      CursorDescendToFirstStaff(h, 3))
    restructure::CopyOpeningKeyAndTime(h, 3, h, 0);
}

// Gives new, still empty staves of the current system an opening taken from a staff nearby, in one
// walk down and one walk up. Both mark arrays are indexed by staff definition and need kMaxStaves
// entries. The caller's signatureMarks is changed: each staff filled here is marked as well.
void CEMFDoc::FillNewStaffOpenings(const uint8_t* newStaffMarks, uint8_t* signatureMarks) {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  const BlockCursor* c = CursorRow(h, 0);
  if (!c || c->depth < kDepthSystem || !newStaffMarks || !signatureMarks) return;
  CCursorGuard keep(score, 0, true);
  // Copied as values because c points at row 0 itself, which the walks below move.
  const int part = c->part, page = c->page, system = c->system;
  const int staves = CursorGetStaffCount(h, 0);
  // The clamp keeps a stray id from indexing past the mark arrays.
  auto definition = [&](int k) {
    const uint8_t* t = CursorRow(h, 0)->systemBlock + system_block::kStaffTable;
    return std::clamp<int>(staff_table::Entry(const_cast<uint8_t*>(t), k)[staff_table::kId], 0, kMaxStaves - 1);
  };
  // A stem or a barline counts as content; clefs and signatures alone do not. Returning false from
  // the callback ends the walk at the first hit.
  auto holdsContent = [&] {
    bool found = false;
    ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
      found = TagIs(rec, "stem") || TagIs(rec, "barl");
      return !found;
    });
    return found;
  };
  auto enter = [&](int row, int k) {
    return CursorEnterPart(h, row, part) && CursorEnterPage(h, row, page) && CursorEnterSystem(h, row, system) &&
           CursorEnterStaff(h, row, k);
  };
  std::vector<bool> filled(static_cast<size_t>(std::max(staves, 0)), false);
  // The walk down fills staves from above; the walk up then serves those that had no marked staff
  // above them. With 4 staves the upward walk visits 3, 2, 1, 0.
  for (const bool downward : {true, false}) {
    bool source = false;  // row 3 stands on the source's opening signatures
    for (int i = 0; i < staves; ++i) {
      const int k = downward ? i : staves - 1 - i;
      // A staff filled going down holds its openings but no content yet: the upward walk passes it.
      if (filled[static_cast<size_t>(k)] || !enter(0, k)) continue;
      const int d = definition(k);
      const bool content = holdsContent();
      // The first staff of a walk has no neighbour behind it, so it can only serve as a source and
      // is never filled in this direction.
      if (i == 0) {
        const int opening = content && signatureMarks[d] ? StaffScanOpening(h, 0) : 0;
        source = opening != 0;
        if (source) CursorCopyPosition(h, 0, 3);
        continue;
      }
      if (content) {
        // A marked staff with content replaces the source, or cancels it when it has no opening.
        // An unmarked one leaves the earlier source in force.
        if (signatureMarks[d]) {
          const int opening = StaffScanOpening(h, 0);
          source = opening != 0;
          if (source) CursorCopyPosition(h, 0, 3);
        }
        continue;
      }
      const int neighbour = downward ? k - 1 : k + 1;
      // The neighbour is the staff just passed. Reading its definition moves row 0 there, so the
      // last test brings row 0 back to staff k before anything is inserted.
      if (!newStaffMarks[d] || !enter(0, neighbour) || !signatureMarks[definition(neighbour)] || !enter(0, k)) continue;
      // keepClef is 0 here, so every copied clef becomes 1, unlike in the insert handlers, which
      // can keep the source's clefs.
      if (source)
        CopyOpeningSignatures(*score, 0, 3, 0, kAllOpeningsButBarlines);
      else
        InsertStartClef(1);
      // Marking the filled staff lets the next one accept it as a neighbour. If staff 0 is marked
      // with content and 1 and 2 are new, 1 is filled and marked, then 2 is filled too, both from
      // staff 0, where row 3 still stands.
      signatureMarks[d] = 1;
      filled[static_cast<size_t>(k)] = true;
    }
  }
}

// The leading :: is needed: inside the class the plain name would find this method, which takes no
// score. The result is 1 even without a score.
int CEMFDoc::ApplyFirstSystemNameIndent() {
  if (CEMFScore* score = GetScore(); score && score->GetHeader()) ::ApplyFirstSystemNameIndent(*score);
  return 1;
}

int CEMFDoc::ApplySystemNameIndents() {
  if (CEMFScore* score = GetScore(); score && score->GetHeader()) ::ApplySystemNameIndents(*score);
  return 1;
}

// Binds the command ids to the handlers and sets when the structure commands are enabled. The
// enabling rules mirror limits the handlers check again for themselves, so the two must be changed
// together.
void CEMFDoc::RegisterStructureCommands() {
  OnCommand(kCmdScorePartInsertBefore, [this] { OnEditScorePartInsert(true); });
  OnCommand(kCmdScorePartInsertAfter, [this] { OnEditScorePartInsert(false); });
  OnCommand(kCmdSystemInsertAbove, [this] { OnEditSystemInsert(true); });
  OnCommand(kCmdSystemInsertBelow, [this] { OnEditSystemInsert(false); });
  OnCommand(kCmdSystemRemove, [this] { OnEditSystemRemove(); });
  OnUpdateCommand(kCmdSystemRemove, [this](CmdUI& ui) {
    ScoreHeader* h = GetScore() ? GetScore()->GetHeader() : nullptr;
    ui.Enable(h && CursorGetDepth(h, 0) >= kDepthSystem &&
              (CursorGetSystemCount(h, 0) > 1 || CursorGetPageCount(h, 0) > 1));
  });
  OnCommand(kCmdStaffInsertAbove, [this] { OnEditStaffInsert(true); });
  OnCommand(kCmdStaffInsertBelow, [this] { OnEditStaffInsert(false); });
  // Looks the table up afresh on each call, as edits can replace it. Null, when row 0 is in no
  // system, disables the staff commands. The update handlers capture this lambda by value because
  // it is a local that is gone when they run.
  auto staffTable = [this]() -> const uint8_t* {
    ScoreHeader* h = GetScore() ? GetScore()->GetHeader() : nullptr;
    const BlockCursor* c = CursorRow(h, 0);
    return c && c->depth >= kDepthSystem ? c->systemBlock + system_block::kStaffTable : nullptr;
  };
  // Two ids, not a range: View/Show Active Staff (32918) lies between them.
  for (const unsigned id : {kCmdStaffInsertAbove, kCmdStaffInsertBelow})
    OnUpdateCommand(id, [staffTable](CmdUI& ui) {
      const uint8_t* t = staffTable();
      ui.Enable(t && staff_table::Count(t) < kMaxStaves);
    });
  OnCommand(kCmdStaffRemove, [this] { OnEditStaffRemove(); });
  OnUpdateCommand(kCmdStaffRemove, [staffTable](CmdUI& ui) {
    const uint8_t* t = staffTable();
    ui.Enable(t && staff_table::Count(t) > 1);
  });
  OnCommand(kCmdScorePartRemove, [this] { OnEditScorePartRemove(); });
  OnUpdateCommand(kCmdScorePartRemove,
                  [this](CmdUI& ui) { ui.Enable(GetScore() && ScoreGetPartCount(GetScore()->GetHeader()) > 1); });
  OnCommand(kCmdFormatScore, [this] { OnEditFormatScore(); });
  OnCommand(kCmdEditTranspose, [this] { OnEditTranspose(); });
  OnCommand(kCmdEditArrangeSystems, [this] { OnEditArrangeSystems(); });
  OnCommand(kCmdEditPartLinking, [this] { OnEditPartLinking(); });
  OnCommand(kCmdFilePageSetup, [this] { OnFilePageSetup(); });
  OnCommand(kCmdEditInstrumentTemplates, [this] { OnEditInstrumentTemplates(); });
  OnCommand(kCmdEditSystemManager, [this] {
    // The keys are read at the moment the command runs, and the argument is true only while Shift
    // and Control are both held.
    const Qt::KeyboardModifiers held = QGuiApplication::keyboardModifiers();
    OnEditSystemManager((held & Qt::ShiftModifier) && (held & Qt::ControlModifier));
  });
  OnCommand(kCmdOptionsAutoSave, [this] { OnOptionsAutoSave(); });
  OnCommand(kCmdEditScoreStructure, [this] { OnEditScoreStructure(); });
  OnCommand(kCmdEditCopy, [this] { OnEditCopyScore(); });
  OnCommand(kCmdEditPaste, [this] { OnEditPasteScore(); });
  OnUpdateCommand(kCmdEditPaste, [](CmdUI& ui) { ui.Enable(ClipboardHasScore() != 0); });
}
