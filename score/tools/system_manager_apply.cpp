// The System Manager's apply: the checks, the question about lost notes, and the writing of the
// part, the staff kinds, the instruments and the systems of the scope in one score edit, and what
// follows it in the committed score (openings, barlines, the dropped voices) in one undo step.
#include <QApplication>
#include <QComboBox>
#include <algorithm>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_groups.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/part_staves.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/selection_marks.h"
#include "score/model/sign_propagation.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/undo_kinds.h"
#include "score/model/voice_channels.h"
#include "score/tools/system_manager_dialog.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"

namespace {

// Indexed by m_nApplyTo, so the order has to match the choices that member holds. Code 8 leaves
// the staff settings of the systems alone and reaches the part template; code 16 also lets part
// staves that no system shows be taken out of the part.
constexpr int kSmaScopeCodes[5] = {128, 4, 32, 8, 16};
constexpr unsigned kSmaAppTitle = 57344, kSmaLossQuestion = 47, kSmaDoNotShow = 30, kSmaOkNew = 24608, kSmaOk = 24604,
                   kSmaCancel = 24603, kSmaNoneChecked = 167, kSmaRemovedStillShown = 64030, kSmaNotEdited = 64031;
constexpr int kSmaStaves = static_cast<int>(staff_table::kMaxEntries);

uint8_t* SmaEntry(uint8_t* table, int i) { return staff_table::Entry(table, i); }

// Both pointers are staff entries, not whole tables. The four bytes hold one instrument per voice
// and together make up what the Voices category carries in an entry.
void SmaCopyVoices(uint8_t* to, const uint8_t* from) {
  std::memcpy(to + staff_table::kVoiceInstruments, from + staff_table::kVoiceInstruments, 4);
}
// Kind and distance travel together as the Spacing category; the distance is two bytes, hence the
// memcpy.
void SmaCopySpacing(uint8_t* to, const uint8_t* from) {
  to[staff_table::kKind] = from[staff_table::kKind];
  std::memcpy(to + staff_table::kDistance, from + staff_table::kDistance, 2);
}

// Stems on staff k of the system row 0 stands on, all voices or those flagged.
int SmaCountStems(ScoreHeader* h, int k, const uint8_t* voices) {
  // Entering the staff moves the cursor of row 0, so a caller that still needs the row's tables
  // copies them first, as LosesNotes does. A staff that cannot be entered counts as having no
  // stems.
  if (!CursorEnterStaff(h, 0, k)) return 0;
  int n = 0;
  ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "stem")) {
      // The low six bits hold the voice: a byte of 0x42 gives voice 2, counted when voices[2] is
      // set. A voice of 4 or above is counted only when no flags are passed, which also keeps the
      // index inside the four flags.
      const int v = rec[19] & 0x3F;
      n += !voices || (v < 4 && voices[v]);
    }
    return true;
  });
  return n;
}

}  // namespace

// The table a system of the scope gets: its own (renumbered) table taking the applied settings,
// or with Visibility the managed system's table with the settings that are not applied kept.
static void SmaTargetTable(const uint8_t* managed, const bool* cat, uint8_t* own, uint8_t* settingsSource,
                        bool removing, int removed, uint8_t* out) {
  using namespace staff_table;
  // A private copy, because unapplied settings are written into its entries below and the same
  // managed table has to serve the next system of the scope unchanged.
  uint8_t copy[kSize];
  std::memcpy(copy, managed, kSize);
  // For a staff in both tables each category is settled in one direction, after which the two
  // entries agree in it. With Voices on and Spacing off, `own` takes the managed instruments while
  // the copy takes this system's kind and distance. Either table can then be the result. Note that
  // `own` is changed in place.
  for (int k = 0; k < Count(own); ++k) {
    uint8_t* t = SmaEntry(own, k);
    const int found = StaffTableFindById(copy, t[kId]);
    if (found >= 0) {
      uint8_t* c = SmaEntry(copy, found);
      if (cat[CSystemManagerDlg::kVoices]) SmaCopyVoices(t, c); else SmaCopyVoices(c, t);
      if (cat[CSystemManagerDlg::kSpacing]) SmaCopySpacing(t, c); else SmaCopySpacing(c, t);
    } else {
      // The managed system does not show this staff, so its settings come from the source table.
      // That table is indexed by the id itself, which requires ids already renumbered to places
      // and a source whose entry i is staff i.
      const uint8_t* s = SmaEntry(settingsSource, t[kId]);
      if (cat[CSystemManagerDlg::kVoices]) SmaCopyVoices(t, s);
      if (cat[CSystemManagerDlg::kSpacing]) SmaCopySpacing(t, s);
    }
  }
  // A removal keeps each system's own selection of staves and takes out the one staff, even though
  // Visibility is on. A system that does not show the staff gets its own table back.
  if (removing) {
    std::memcpy(out, own, kSize);
    const int at = StaffTableFindById(out, removed);
    if (at >= 0) StaffTableRemove(out, at);
  } else {
    // With Visibility the copy decides which staves exist: those missing from it go, and those new
    // to this system arrive with the managed system's settings.
    std::memcpy(out, cat[CSystemManagerDlg::kVisibility] ? copy : own, kSize);
  }
}

// Runs the checks that need no change to the score first, then the question, then WriteToScore,
// and finally reloads the dialog from the result. Each exit before the write leaves the score's
// content as it was. With `confirming` false the question is skipped.
CSystemManagerDlg::Applied CSystemManagerDlg::Apply(bool confirming) {
  // A cell edit in progress is committed and the call ends there, so applying takes a second call.
  if (Editing()) {
    CommitEdit();
    return Applied::kNothing;
  }
  CEMFScore* score = doc_.GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  if (!h) return Applied::kNothing;
  const bool* cat = m_Categories;
  // Only the managed part's staves count for the visibility check.
  if (cat[kVisibility]) {
    bool any = false;
    for (int s = 0; s < m_nStaffCount; ++s) any |= StaffTicked(s);
    if (!any) {
      ShowMessageBox(kSmaAppTitle, kSmaNoneChecked, 0, MB_ICONSTOP, nullptr);
      return Applied::kNothing;
    }
  }
  // Old identifiers to new ones; a staff removed in the dialog has none, and no system may show it.
  int newOf[kSmaStaves];
  // m_Loaded[j] is the place staff j had when it was loaded, negative for a staff added since. If
  // staves 0, 1, 2 were loaded and 1 was taken out, m_Loaded is {0, 2} and newOf becomes {0, -1,
  // 1}.
  std::fill(std::begin(newOf), std::end(newOf), -1);
  for (int j = 0; j < m_nStaffCount; ++j)
    if (m_Loaded[j] >= 0 && m_Loaded[j] < kSmaStaves) newOf[m_Loaded[j]] = j;
  // Falls back to the preceding system when the managed number cannot be reached, but not below 0.
  if (!CursorGoToSystemNumber(h, m_nSystem)) CursorGoToSystemNumber(h, std::max(0, m_nSystem - 1));
  bool removedShown = false;
  const uint8_t* scorePart = h->rows[0].partBlock + part_block::kStaffTable;
  const int loadedCount = staff_table::Count(const_cast<uint8_t*>(scorePart));
  // Walks with code 32 whatever scope was chosen, because taking a staff out of the part concerns
  // every system that shows it. The work is done on a copy of each table, so the check leaves the
  // score untouched.
  ForEachSystemOfScope(h, 32, [&] {
    uint8_t t[staff_table::kSize];
    std::memcpy(t, CursorRow(h, 0)->systemBlock + system_block::kStaffTable, sizeof t);
    // Turns the score's own staff identifiers into places in the part's table, the numbering newOf
    // is indexed by.
    StaffIdsToPlaces(t, scorePart);
    for (int k = 0; k < staff_table::Count(t); ++k) {
      const int id = SmaEntry(t, k)[staff_table::kId];
      // The range test stands first so that an id beyond the part's staves is passed over without
      // reading newOf.
      removedShown |= id < loadedCount && newOf[id] < 0;
    }
  });
  if (removedShown) {
    ShowMessageBox(kSmaAppTitle, kSmaRemovedStillShown, 0, MB_ICONSTOP, nullptr);
    return Applied::kNothing;
  }
  // The question, whenever notes would go anywhere in the scope.
  if (confirming && (theApplicationSettings.flags & kAppShowConfirmations) && LosesNotes()) {
    int unticked = 0;
    // IDYES leaves this score alone and reports kNewScore to the caller, IDNO goes on with the
    // write, and any other answer cancels. The checkbox is stored before the answer is examined,
    // so it takes effect even when the user cancels.
    const int answer = ShowMessageBoxButtonIds(kSmaAppTitle, kSmaLossQuestion, kSmaDoNotShow, kSmaOkNew, kSmaOk, kSmaCancel, 0,
                                               &unticked, 0);
    if (unticked) theApplicationSettings.flags &= ~kAppShowConfirmations;
    else theApplicationSettings.flags |= kAppShowConfirmations;
    if (answer == IDYES) return Applied::kNewScore;
    if (answer != IDNO) return Applied::kNothing;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // A reference to the application's mode bits: the System Manager bit is set just for the write
  // and is cleared whether the write succeeds or fails.
  uint32_t& mode = DocumentHost().AppModeBits();
  mode |= app_mode::kSystemManager;
  const bool written = WriteToScore();
  mode &= ~app_mode::kSystemManager;
  QApplication::restoreOverrideCursor();
  // Done after a failed write too, since WriteToScore clears the selection before it can fail.
  doc_.UpdateAllViews(nullptr, 0, nullptr);
  if (!written) return Applied::kNothing;
  // `cat` points at m_Categories itself, so the ticks are copied by value here to survive the
  // reload and be put back after it.
  const bool categories[4] = {cat[0], cat[1], cat[2], cat[3]};
  ReloadCurrent();
  // The dropped voices have been dealt with, so every voice counts as retained again; otherwise
  // the next Apply would ask for the same removals once more.
  for (auto& s : m_Retained) std::fill(std::begin(s), std::end(s), 1);
  std::copy(std::begin(categories), std::end(categories), m_Categories);
  m_bHidden = false;
  m_nModified = 0;
  ApplyCheckBoxes();
  UpdateNavigationButtons(true);
  return Applied::kApplied;
}

// A dry run of the systems part of WriteToScore: it builds the same target tables on copies and
// counts the stems that would have no place in them. It moves the score's cursor but writes
// nothing.
bool CSystemManagerDlg::LosesNotes() {
  ScoreHeader* h = doc_.GetScore()->GetHeader();
  const int scope = kSmaScopeCodes[m_nApplyTo];
  // Matches the conditions in WriteToScore: code 8 skips the systems, and neither staves nor
  // voices go without Visibility or a removal.
  if (scope == 8 || !(m_Categories[kVisibility] || removing_)) return false;
  int newOf[kSmaStaves];
  std::fill(std::begin(newOf), std::end(newOf), -1);
  for (int j = 0; j < m_nStaffCount; ++j)
    if (m_Loaded[j] >= 0) newOf[m_Loaded[j]] = j;
  // Must be the same choice of source as in WriteToScore, or the question would be decided on
  // other tables than those written.
  uint8_t* source = m_nControlling == kSuper ? m_Part.data() + part_block::kStaffTable : m_Settings;
  int lost = 0;
  CursorGoToSystemNumber(h, m_nSystem);
  ForEachSystemOfScope(h, scope, [&] {
    uint8_t own[staff_table::kSize], target[staff_table::kSize];
    std::memcpy(own, CursorRow(h, 0)->systemBlock + system_block::kStaffTable, sizeof own);
    StaffIdsToPlaces(own, CursorRow(h, 0)->partBlock + part_block::kStaffTable);
    for (int k = 0; k < staff_table::Count(own); ++k) {
      const int id = SmaEntry(own, k)[staff_table::kId];
      // An id without a new place keeps its number.
      SmaEntry(own, k)[staff_table::kId] = static_cast<uint8_t>(id < kSmaStaves && newOf[id] >= 0 ? newOf[id] : id);
    }
    SmaTargetTable(m_SystemTable, m_Categories, own, source, removing_, removedStaff_, target);
    for (int k = 0; k < staff_table::Count(own); ++k) {
      const int id = SmaEntry(own, k)[staff_table::kId];
      // `k` is the staff's position in the system as it stands now, and `id` its place in the
      // part. A staff absent from the target loses every stem; one that stays loses those in
      // voices not retained. During a removal voices are not dropped, so they are not counted.
      if (StaffTableFindById(target, id) < 0) lost += SmaCountStems(h, k, nullptr);
      else if (id < kSmaStaves && !removing_) {
        uint8_t dropped[4];
        // Retained {1, 1, 0, 0} gives dropped {0, 0, 1, 1}, so only stems of voices 2 and 3 count.
        for (int v = 0; v < 4; ++v) dropped[v] = m_Retained[id][v] ? 0 : 1;
        lost += SmaCountStems(h, k, dropped);
      }
    }
  });
  return lost > 0;
}

// Works in two phases. The tables are changed in `work` and committed; then the committed score is
// adjusted, with systems found again by number because cursors and pointers of `work` do not carry
// over. False means the edit was refused, not committed or rolled back, and the second phase has
// not run.
bool CSystemManagerDlg::WriteToScore() {
  CEMFScore* score = doc_.GetScore();
  const int scope = kSmaScopeCodes[m_nApplyTo];
  const bool* cat = m_Categories;
  // Align template and system on copies: the working data stays as it is when nothing is applied.
  std::vector<uint8_t> part = m_Part;
  uint8_t systemTable[staff_table::kSize];
  std::memcpy(systemTable, m_SystemTable, sizeof systemTable);
  uint8_t* partTable = part.data() + part_block::kStaffTable;
  // When the active system controls, its settings flow into the template, but just for codes 16
  // and 8. When the template controls, they flow the other way, into the system table.
  if (m_nControlling == kActive && (scope == 16 || scope == 8) && (cat[kVoices] || cat[kSpacing])) {
    for (int s = 0; s < m_nStaffCount; ++s) {
      if (cat[kVoices]) SmaCopyVoices(SmaEntry(partTable, s), SmaEntry(m_Settings, s));
      if (cat[kSpacing]) SmaCopySpacing(SmaEntry(partTable, s), SmaEntry(m_Settings, s));
    }
  } else if (m_nControlling == kSuper && scope != 8) {
    for (int k = 0; k < staff_table::Count(systemTable); ++k) {
      // The system entry's id is used as an index into the part table, so the working tables have
      // to number staves by their place in the dialog.
      const uint8_t* p = SmaEntry(partTable, SmaEntry(systemTable, k)[staff_table::kId]);
      if (cat[kVoices]) SmaCopyVoices(SmaEntry(systemTable, k), p);
      if (cat[kSpacing]) SmaCopySpacing(SmaEntry(systemTable, k), p);
    }
  }
  int newOf[kSmaStaves];
  std::fill(std::begin(newOf), std::end(newOf), -1);
  for (int j = 0; j < m_nStaffCount; ++j)
    if (m_Loaded[j] >= 0) newOf[m_Loaded[j]] = j;

  ScoreHeader* current = score->GetHeader();
  CursorGoToSystemNumber(current, m_nSystem);
  ScoreEditAftercare().ClearSelection(*score);
  CEMFScore work(score->GetStore(), nullptr);
  if (!doc_.BeginScoreEdit(work)) {
    ShowMessageBox(kSmaAppTitle, kSmaNotEdited, 0, MB_ICONEXCLAMATION, nullptr);
    return false;
  }
  ScoreHeader* w = work.GetHeader();
  CursorGoToSystemNumber(w, m_nSystem);
  if (StaffKindTablesDiffer(w->staffKinds, m_Kinds.data())) std::memcpy(w->staffKinds, m_Kinds.data(), kStaffKindTableSize);
  std::memcpy(w->instruments, m_Instruments.data(), kInstrumentTableSize);

  // The part template: the working block, less the categories not applied for staves that were loaded.
  uint8_t* block = CursorRow(w, 0)->partBlock;
  // Taken before the block is overwritten. It supplies the values of categories not applied, and
  // its staff table is the key for translating the systems' identifiers to places and, further
  // down, back again.
  const std::vector<uint8_t> old(block, block + part_block::kSize);
  const int oldCount = staff_table::Count(old.data() + part_block::kStaffTable);
  // Replaces the stretch from the staff table up to the heading position; what lies outside it
  // keeps the score's values.
  std::memcpy(block + part_block::kStaffTable, part.data() + part_block::kStaffTable,
              part_block::kHeadingY - part_block::kStaffTable);
  auto* oldBlock = const_cast<uint8_t*>(old.data());
  uint8_t* oldTable = oldBlock + part_block::kStaffTable;
  for (int j = 0; j < m_nStaffCount; ++j) {
    const int i = m_Loaded[j];
    // A staff added in the dialog has no earlier values to return to, so it keeps the working ones
    // whatever is ticked.
    if (i < 0 || i >= oldCount) continue;
    if (!cat[kPartNames]) std::memcpy(PartStaffDefinition(block, j), PartStaffDefinition(oldBlock, i), kStaffDefinitionSize);
    if (!cat[kVoices]) {
      SmaCopyVoices(SmaEntry(block + part_block::kStaffTable, j), SmaEntry(oldTable, i));
      // One copy covers the staff's four voice records, which lie in a row from voice 0.
      std::memcpy(PartVoiceRecord(block, j, 0), PartVoiceRecord(oldBlock, i, 0), 4 * kVoiceRecordSize);
    }
    // The template takes new spacing only with codes 8 and 16. With code 128 and Spacing ticked,
    // the system changes while the template keeps its old kind and distance.
    if (!cat[kSpacing] || (scope != 8 && scope != 16)) SmaCopySpacing(SmaEntry(block + part_block::kStaffTable, j), SmaEntry(oldTable, i));
  }
  // The systems' identifiers become the part staves' new places, as the part's are.
  ForEachSystemOfScope(w, 32, [&] {
    // Edits the live tables of `work`. With newOf {0, -1, 1}, a system showing places 0 and 2 ends
    // up with ids 0 and 1. This has to precede SmaTargetTable, which matches ids against the
    // dialog's places.
    uint8_t* t = CursorRow(w, 0)->systemBlock + system_block::kStaffTable;
    StaffIdsToPlaces(t, oldTable);
    for (int k = 0; k < staff_table::Count(t); ++k) {
      const int id = SmaEntry(t, k)[staff_table::kId];
      if (id < kSmaStaves && newOf[id] >= 0) SmaEntry(t, k)[staff_table::kId] = static_cast<uint8_t>(newOf[id]);
    }
  });
  if (m_nStaffCount != oldCount) ScoreAssignVoiceChannels(w);

  // The systems of the scope.
  std::vector<int> processed;
  // Runs parallel to `processed`: fresh[i] flags, by staff id, the staves newly shown in system
  // processed[i].
  std::vector<std::vector<uint8_t>> fresh;
  const bool systems = (cat[kVisibility] || cat[kVoices] || cat[kSpacing] || removing_) && scope != 8;
  if (systems) {
    uint8_t* source = m_nControlling == kSuper ? block + part_block::kStaffTable : m_Settings;
    ForEachSystemOfScope(w, scope, [&] {
      uint8_t* own = CursorRow(w, 0)->systemBlock + system_block::kStaffTable;
      uint8_t target[staff_table::kSize];
      // `own` is the live table here, so applied settings reach the system in this call already,
      // even when no staff comes or goes.
      SmaTargetTable(systemTable, cat, own, source, removing_, removedStaff_, target);
      // Recorded before SetSystemStaffTable changes the selection. A system that showed 0 and 1
      // and now gets 0, 1, 2 ends with added[2] set.
      std::vector<uint8_t> shownBefore(kSmaStaves, 0);
      for (int k = 0; k < staff_table::Count(own); ++k) shownBefore[SmaEntry(own, k)[staff_table::kId] % kSmaStaves] = 1;
      std::vector<uint8_t> added(kSmaStaves, 0);
      if (cat[kVisibility] || removing_) {
        SetSystemStaffTable(work, target, kDepthSystem);
        // The pointer is fetched again after the system's staff table has been replaced.
        own = CursorRow(w, 0)->systemBlock + system_block::kStaffTable;
      }
      for (int k = 0; k < staff_table::Count(own) && k < staff_table::Count(target); ++k)
        if (SmaEntry(own, k)[staff_table::kId] == SmaEntry(target, k)[staff_table::kId]) {
          // The whole entry is taken from the target except the group bytes, which are saved and
          // put back because they belong to this system's own grouping.
          const uint8_t groups[2] = {SmaEntry(own, k)[staff_table::kGroups], SmaEntry(own, k)[staff_table::kGroups + 1]};
          std::memcpy(SmaEntry(own, k), SmaEntry(target, k), staff_table::kEntrySize);
          std::memcpy(SmaEntry(own, k) + staff_table::kGroups, groups, 2);
          const int id = SmaEntry(own, k)[staff_table::kId] % kSmaStaves;
          added[static_cast<size_t>(id)] = !shownBefore[static_cast<size_t>(id)];
        }
      CursorEnterStaff(w, 0, 0);
      processed.push_back(CursorGetSystemNumber(w));
      fresh.push_back(added);
    });
  }
  // Part staves that no system shows any more leave the part: with "All" and Visibility, and the
  // staff taken out by Remove.
  if ((scope == 16 && cat[kVisibility]) || removing_) {
    // Gathered over all systems after the loop above, so it reflects the staves they show now.
    bool shown[kSmaStaves] = {};
    ForEachSystemOfScope(w, 32, [&] {
      uint8_t* t = CursorRow(w, 0)->systemBlock + system_block::kStaffTable;
      for (int k = 0; k < staff_table::Count(t); ++k) shown[SmaEntry(t, k)[staff_table::kId] % kSmaStaves] = true;
    });
    // Runs from the last staff down, so a removal does not shift the places still to be tested
    // against `shown`. During a removal just the chosen staff qualifies, and the part keeps at
    // least one staff.
    for (int s = staff_table::Count(block + part_block::kStaffTable) - 1; s >= 0; --s) {
      if (shown[s] || (removing_ && s != removedStaff_) || staff_table::Count(block + part_block::kStaffTable) <= 1)
        continue;
      StaffDefinitionsRemoveAt(block, s);
      uint8_t* t = block + part_block::kStaffTable;
      // Template ids equal places again, and the systems are renumbered in the same pass so both
      // keep naming the same staves. If staff 2 of 0 to 3 goes, the former staff 3 becomes 2.
      for (int i = 0; i < staff_table::Count(t); ++i) SmaEntry(t, i)[staff_table::kId] = static_cast<uint8_t>(i);
      ForEachSystemOfScope(w, 32, [&] { StaffTableRenumber(CursorRow(w, 0)->systemBlock + system_block::kStaffTable, s, false); });
    }
    ScoreAssignVoiceChannels(w);
  }
  // With the same staves in the same places the staves keep the score's own identifiers.
  bool samePlaces = staff_table::Count(block + part_block::kStaffTable) == oldCount && m_nStaffCount == oldCount;
  // {0, 1, 2} over three old staves passes; {0, 2, 1} or any added staff, marked by a negative
  // entry, fails. Both counts are compared as well, since this loop cannot notice a staff missing
  // at the end.
  for (int j = 0; j < m_nStaffCount; ++j) samePlaces &= m_Loaded[j] == j;
  if (samePlaces) {
    // The inverse of StaffIdsToPlaces: each place is turned back into the identifier the old table
    // has there. Template and systems must both be restored, or their ids would no longer match.
    auto restore = [&](uint8_t* t) {
      for (int k = 0; k < staff_table::Count(t); ++k) {
        uint8_t* e = SmaEntry(t, k);
        e[staff_table::kId] = static_cast<uint8_t>(StaffIdAtPlace(oldTable, e[staff_table::kId]));
      }
    };
    restore(block + part_block::kStaffTable);
    ForEachSystemOfScope(w, 32, [&] { restore(CursorRow(w, 0)->systemBlock + system_block::kStaffTable); });
  }
  UpdateStaffGroupFlags(block + part_block::kStaffTable);
  ApplyPartBracketsToSystems(work, 0);
  const int committed = doc_.CommitScoreEdit(work, 1, nullptr);
  // Both results are tested, because a commit may report success and still have been rolled back.
  if (!committed || doc_.EditRolledBack()) return false;

  // With Visibility or Spacing the processed systems' barlines are cleaned and placed again: staves
  // came, went or moved.
  const bool relaid = !processed.empty() && (cat[kVisibility] || cat[kSpacing]);
  // The dropped voices.
  uint32_t drops[kSmaStaves][4] = {};
  bool anyDrop = false;
  // By the staves' identifiers in the committed score.
  auto idOf = [&](int place) { return samePlaces ? StaffIdAtPlace(oldTable, place) : place; };
  // A 1 marks a voice to remove. The assignment sits inside the |= expression, which evaluates its
  // right side each time; a short-circuiting || would stop filling the table after the first drop.
  for (int s = 0; s < m_nStaffCount; ++s)
    for (int v = 0; v < 4; ++v)
      if (idOf(s) < kSmaStaves) anyDrop |= (drops[idOf(s)][v] = m_Retained[s][v] ? 0u : 1u) != 0;
  // Unticked voices are removed only together with Visibility, the same rule LosesNotes counts by.
  const bool dropping = scope != 8 && cat[kVisibility] && anyDrop && !removing_;
  // In the committed score: staff gaps, arpeggios, the openings of newly shown staves, barlines and
  // signatures, the dropped voices, in one undo step of their own so that Redo brings them back.
  ScoreHeader* h = score->GetHeader();
  // Rendering stays off until the matching call near the end, so the changes between cause one
  // render instead of many. There is no return between the two calls, and a new one would have to
  // switch it on again.
  PlaybackBridge().EnablePlaybackRendering(0);
  CursorGoToSystemNumber(h, m_nSystem);
  // No step is opened when there is nothing to do, and `stepped` is also false when the step could
  // not be started.
  const bool stepped = (relaid || dropping) && score->BeginUndoStep(kUndoWholeScore) == kUndoWholeScore;
  for (size_t i = 0; i < processed.size(); ++i) {
    if (!CursorGoToSystemNumber(h, processed[i])) continue;
    SystemUpdateStaffGaps(h, 0);
    CArpeggioCursor::LayoutSystem(score, 0);
    if (cat[kVisibility] || cat[kSpacing]) {
      uint8_t signatures[kSmaStaves];
      std::fill(std::begin(signatures), std::end(signatures), 1);
      // Openings are filled just for systems that gained a staff. The flags are kept by place,
      // while the committed score may use its own identifiers, so idOf translates them first.
      if (std::any_of(fresh[i].begin(), fresh[i].end(), [](uint8_t b) { return b != 0; })) {
        std::vector<uint8_t> freshById(kSmaStaves, 0);
        for (int s = 0; s < kSmaStaves; ++s)
          if (fresh[i][static_cast<size_t>(s)] && idOf(s) < kSmaStaves) freshById[static_cast<size_t>(idOf(s))] = 1;
        // Positions the cursor again after the gap and arpeggio work, as FillNewStaffOpenings is
        // given no system number.
        CursorGoToSystemNumber(h, processed[i]);
        doc_.FillNewStaffOpenings(freshById.data(), signatures);
      }
    }
  }
  if (relaid) {
    CursorGoToSystemNumber(h, m_nSystem);
    // Code 128 keeps the barline work to its own scope; every other code is widened to 32.
    ScoreMergeCloseBarlines(h, scope == 128 ? 128 : 32, 1);
    score->PlaceBarlinesInScope(scope == 128 ? 128 : 32);
    if (scope == 128) PartPropagateKeySignatures(h, 1);
    PartPropagateTimeSignatures(h, 0);
  }
  // Voices are removed only where Undo can bring them back.
  if (dropping && stepped) {
    CursorGoToSystemNumber(h, m_nSystem);
    // Code 16 is passed as 32; the remaining codes go through unchanged, and 8 cannot get here.
    ScoreRemoveVoices(h, scope == 16 ? 32 : scope, drops, score->GetStore());
  }
  CursorGoToSystemNumber(h, m_nSystem);
  score->CheckGlissandos(32);
  if (stepped) {
    score->EndUndoStep(1);
    doc_.SetModifiedFlag(true);
  }
  PlaybackBridge().EnablePlaybackRendering(1);
  ScoreMidi().RenderScorePlayback(h, 0, 256);
  return true;
}

// Carries out the removal through Apply by forcing the dialog to the active system, All and
// Visibility alone, with removing_ narrowing the effect to this staff. The user's choices are
// saved first and put back afterwards.
void CSystemManagerDlg::RemoveStaffInUse(int staff) {
  const int controlling = m_nControlling, applyTo = m_nApplyTo;
  bool categories[4];
  std::copy(std::begin(m_Categories), std::end(m_Categories), categories);
  const bool hidden = m_bHidden;
  m_nControlling = kActive;
  m_nApplyTo = kAll;
  std::fill(std::begin(m_Categories), std::end(m_Categories), false);
  m_Categories[kVisibility] = true;
  m_bHidden = true;
  // Remembered so that the tick can be restored if nothing is applied.
  const bool wasShown = m_Shown[staff] != 0;
  if (wasShown) ShowStaff(staff, false);
  removing_ = true;
  removedStaff_ = staff;
  const Applied result = Apply(true);
  // Cleared before any way out of the method; left set, the next ordinary Apply would act as
  // another removal.
  removing_ = false;
  removedStaff_ = -1;
  // Returns before the saved choices are put back, so ApplyToNew starts from the forced ones.
  if (result == Applied::kNewScore) return ApplyToNew();
  if (result == Applied::kNothing && wasShown) ShowStaff(staff, true);
  m_nControlling = controlling;
  m_nApplyTo = applyTo;
  std::copy(std::begin(categories), std::end(categories), m_Categories);
  // After a successful apply the dialog has been reloaded and nothing is hidden; otherwise the
  // earlier state returns.
  m_bHidden = result == Applied::kApplied ? false : hidden;
  controlling_->setCurrentIndex(m_nControlling);
  applyTo_->setCurrentIndex(m_nApplyTo);
  RefreshRows();
}
