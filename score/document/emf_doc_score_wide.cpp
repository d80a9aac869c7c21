// Score-wide commands through dialogs: Transpose, Arrange Systems, Page Setup, Instrument
// Templates, System Manager and Auto Save.
#include <QApplication>
#include <QGuiApplication>
#include <algorithm>
#include <cstring>
#include <vector>

#include "shell/message_box.h"
#include "shell/progress_dialog.h"
#include "settings/settings_records.h"
#include "platform/docview/app_base.h"
#include "platform/docview/command_target.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_scanner.h"
#include "score/engine/structure_support.h"
#include "score/model/staff_definitions.h"
#include "score/engine/system_locator.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/undo_journal.h"

namespace {

constexpr unsigned kScoreWideTitle = 57344;
constexpr unsigned kMsgTransposeProgress = 261;
constexpr unsigned kMsgTransposeConflict = 24744;
constexpr unsigned kArrangeErrorCaption = 61493, kArrangeErrorText = 61494;
constexpr int kUndoWholeScoreLevel = 32;
// Page Setup's scope list (Score, Part, Page) as depths.
constexpr int kScopeDepths[] = {kDepthScore, kDepthPart, kDepthPage, kDepthSystem, kDepthStaff};
constexpr uint16_t kViewPrintInBlack = 0x200;
constexpr uint32_t kAppPageSetup = 0x20;

// Clears bits 0x04 and 0x08 of the part's flags and leaves the rest. Nothing happens while row 0
// stands above the parts.
void ClearLayoutBitsOfRowPart(ScoreHeader* h) {
  BlockCursor* c = CursorRow(h, 0);
  if (c && c->depth >= kDepthPart) c->partBlock[part_block::kFlags] &= static_cast<uint8_t>(~0x0C);
}

// The wait cursor while it lives.
class ArrangeWaitCursor {
 public:
  ArrangeWaitCursor() {
    // Without a GUI application there is no cursor to set. The flag remembers whether one was set,
    // so the destructor restores only what this object pushed.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
      on_ = true;
    }
  }
  ~ArrangeWaitCursor() {
    if (on_) QGuiApplication::restoreOverrideCursor();
  }
  // A copy would restore the same override cursor a second time.
  ArrangeWaitCursor(const ArrangeWaitCursor&) = delete;
  ArrangeWaitCursor& operator=(const ArrangeWaitCursor&) = delete;

 private:
  bool on_ = false;
};

uint8_t* LastStaffEntry(uint8_t* table) {
  const int n = staff_table::Count(table);
  return n > 0 ? staff_table::Entry(table, n - 1) : nullptr;
}

// The distance stored with the last staff serves as the gap below the whole system; an empty table
// gives 0.
int SystemGap(uint8_t* table) {
  const uint8_t* last = LastStaffEntry(table);
  // The cast brings back the sign: a gap of -5 is stored as 65531 and read here as -5 again.
  return last ? static_cast<int16_t>(Get16(last, staff_table::kDistance)) : 0;
}

void SetSystemGap(uint8_t* table, int gap) {
  if (uint8_t* last = LastStaffEntry(table)) Put16(last, staff_table::kDistance, static_cast<uint16_t>(gap));
}

// The number of the last measure of row 0's part that holds notes or rests: the measure of the
// last barline before its last stem (barlines number the measure after them); 1 when none.
int LastMeasureOfPart(CScoreEngine& score) {
  ScoreHeader* h = score.Header();
  constexpr int kScratchRow = 3;
  RowGuard keep(h, kScratchRow);
  // Stems before the first numbered barline belong to measure 1. With a stem, barline 2, a stem
  // and barline 3 but no stem after it, the result is 2.
  int measure = 1, last = 1;
  // The part comes from row 0, while the walk itself uses row 3, so the user's position is not
  // moved.
  const int part = CursorGetPartIndex(h, 0);
  CursorLeaveTo(h, kScratchRow, kDepthScore);
  if (part < 0 || !CursorEnterPart(h, kScratchRow, part)) return last;
  for (int page = 0; CursorEnterPage(h, kScratchRow, page ? kNextIndex : 0); ++page)
    for (int system = 0; CursorEnterSystem(h, kScratchRow, system ? kNextIndex : 0); ++system) {
      // Only the first staff of each system is scanned, so notes that stand on lower staves alone
      // do not extend the result.
      if (!CursorEnterStaff(h, kScratchRow, 0)) continue;
      ForEachRecord(CursorStream(h, kScratchRow), 0, [&](int, uint8_t* rec) {
        // Barlines numbered 0 leave the count as it is, and negative numbers count by their
        // absolute value.
        if (TagIs(rec, "barl") && Get16(rec, barline::kMeasure) != 0) measure = std::abs(Get16(rec, barline::kMeasure));
        if (TagIs(rec, "stem")) last = std::max(last, measure);
        return true;
      });
    }
  return last;
}

}  // namespace

// ---- Transpose ----

void PrepareTransposeRequest(CScoreEngine& score, TransposeRequest& request) {
  // Fills the request before the dialog opens. Its measure numbers are display numbers, which
  // TransposeRangeFor turns back into the engine's own numbers afterwards.
  ScoreHeader* h = score.Header();
  request.score = &score;
  int systemMeasure = 1;
  {
    CSystemLocator here(&score, 0);
    systemMeasure = std::max(here.measure, 1);
  }
  request.firstMeasure = score.ToDisplayMeasure(1);
  request.lastMeasure = score.ToDisplayMeasure(LastMeasureOfPart(score));
  int first = 0, last = 0;
  if (GetSelectedMeasureRange(score, &first, &last)) {
    request.selectionFirst = score.ToDisplayMeasure(first);
    request.selectionLast = score.ToDisplayMeasure(last);
  }
  request.hasSelection = ScoreHasSelection(h) != 0;
  // The key and clef at the selection's first measure, else at the current one; right after
  // opening row 0 stands above the staves: then on the part's first staff from its start.
  RowGuard keep(h, 0);
  // The unconverted number is used here, because the key and clef lookups below work on the
  // engine's numbering.
  int measure = first > 0 ? first : systemMeasure;
  if (CursorGetDepth(h, 0) < kDepthStaff) {
    const int part = CursorGetDepth(h, 0) >= kDepthPart ? CursorGetPartIndex(h, 0) : 0;
    // If the part has no such staff, the request keeps the staff, key and clef it came with.
    if (!CursorSeekStaff(h, 0, part, 0, 0, 0, 0, false)) return;
    if (first <= 0) measure = 1;
  }
  request.currentStaffId = score.GetStaffId(0, CursorGetStaffIndex(h, 0));
  CScoreCursor scan(&score, 0);
  request.key = scan.GetKeyAtMeasure(measure, request.currentStaffId);
  request.clef = scan.GetClefAtMeasure(measure, request.currentStaffId);
}

// Translates the dialog's answers into the engine's terms: display measures become engine
// measures, and staff and voice numbers that start at 1 become indexes that start at 0.
TransposeRange TransposeRangeFor(CScoreEngine& score, const TransposeRequest& request) {
  TransposeRange range;
  range.part = std::max(CursorGetPartIndex(score.Header(), 0), 0);
  // Scope 1 is the selection and scope 2 the typed measures; any other scope keeps the range's
  // initial measures. A selection without measure numbers is passed on as -1.
  if (request.scope == 1) {
    range.firstMeasure = request.selectionFirst ? score.FromDisplayMeasure(request.selectionFirst) : -1;
    range.lastMeasure = request.selectionLast ? score.FromDisplayMeasure(request.selectionLast) : -1;
  } else if (request.scope == 2) {
    range.firstMeasure = score.FromDisplayMeasure(request.typedFirst);
    range.lastMeasure = score.FromDisplayMeasure(request.typedLast);
  }
  // The staff chosen, with the key at the range's start on it; without one the key and clef of the
  // current system's first measure on the current staff.
  range.startKey = request.key;
  range.oldClef = request.clef;
  // Staff 0 means that none was chosen; staff 3 becomes index 2. The key is then read again, as it
  // may differ from the one on the current staff.
  if (request.staff > 0) {
    range.staff = request.staff - 1;
    CScoreCursor scan(&score, 0);
    // The first measure can be -1 here, so the lookup starts at measure 1 at the earliest.
    range.startKey = scan.GetKeyAtMeasure(std::max(range.firstMeasure, 1), range.staff);
  } else if (request.scope == 1) {
    // -2 tells a selection without a chosen staff apart from every real staff index.
    range.staff = -2;
  }
  // The same shift as for the staff: voice 1 becomes 0, and a request of 0 becomes -1.
  range.voice = request.voice - 1;
  range.mode = request.mode;
  const uint16_t flags = request.options.flags;
  range.adjustStems = flags & kTransposeAdjustStems;
  range.moveRests = flags & kTransposeMoveRests;
  range.transposeSymbols = flags & kTransposeSymbols;
  range.strategy = request.options.strategy;
  range.c = (flags & kTransposeAskChord) ? 1 : 0;
  // Mode 0 has no target key, so the new key equals the starting one. This has to be set before
  // the switch, where mode 1 takes the difference: from -1 to 2 gives 3.
  range.newKey = request.mode == 0 ? range.startKey : request.values[0];
  switch (request.mode) {
    case 0: range.a = request.values[0], range.b = request.values[3]; break;
    case 1: range.a = range.newKey - range.startKey, range.b = request.values[1]; break;
    default: range.a = request.values[2], range.b = request.values[1]; break;
  }
  return range;
}

void CEMFDoc::OnEditTranspose() {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  if (!h || CursorGetDepth(h, 0) < kDepthPart) return;
  TransposeRequest request;
  request.options = theTransposeSettings;
  PrepareTransposeRequest(*score, request);
  // A cancelled dialog leaves both the score and the stored transpose settings untouched.
  if (!StructureDialogs().RunTransposeSheet(request)) return;
  theTransposeSettings = request.options;
  {
    CCursorGuard keep(score, 0, false);
    ScoreTransposer().PairTies(*score);
  }
  const TransposeRange range = TransposeRangeFor(*score, request);

  score->BeginUndoStep(kUndoWholeScoreLevel);
  OpenProgress(kMsgTransposeProgress, true);
  {
    CScoreCursor count(score, 0);
    // At least 1, so that the progress range is not empty.
    SetProgressRange(0, std::max(count.CountPartStaves(range.part), 1));
  }
  SetProgressStep(1);
  // Playback rendering stays off while the notes change and is switched on again before the result
  // is examined, so every outcome leaves it on.
  PlaybackBridge().EnablePlaybackRendering(0);
  const TransposeResult result = ScoreTransposer().TransposeScore(*score, range);
  PlaybackBridge().EnablePlaybackRendering(1);
  CloseProgress();
  switch (result) {
    case TransposeResult::kFailed:
      score->EndUndoStep(0);
      break;
    case TransposeResult::kSignatureConflict:
    case TransposeResult::kCancelled: {
      // A half-transposed score is taken back at once and must not come back through Redo.
      score->EndUndoStep(1);
      ScoreHeader* switched = nullptr;
      UndoStep(m_pStore, &switched);
      UndoDropRedo(m_pStore);
      // Undo can put another header in place, so the score object is pointed at the store's
      // current one.
      score->SetScoreHeader(StoreGetCurrentHeader(m_pStore));
      if (result == TransposeResult::kSignatureConflict)
        ShowMessageBoxCaption(kScoreWideTitle, LoadResString(kMsgTransposeConflict), 0, MB_ICONEXCLAMATION, nullptr);
      break;
    }
    case TransposeResult::kDone: {
      SetModifiedFlag(true);
      ViewUpdateHint hint;
      hint.Set(RECT{}, 0, 1);
      UpdateAllViews(nullptr, 1, &hint);
      ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
      score->EndUndoStep(1);
      break;
    }
  }
}

// ---- Arrange Systems ----

void CEMFDoc::OnEditArrangeSystems() {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  if (!h || CursorGetDepth(h, 0) < kDepthPart) return;
  ArrangeSystemsRequest request;
  // The dialog starts from the gap in the part's own staff table, which both kinds of arrangement
  // below can update.
  request.gap = SystemGap(CursorRow(h, 0)->partBlock + part_block::kStaffTable);
  request.systemsOnPage = CursorGetDepth(h, 0) >= kDepthPage ? CursorGetSystemCount(h, 0) : 0;
  const int choice = StructureDialogs().RunArrangeSystemsDialog(request);
  if (choice != kArrangeFixedSpacing && choice != kArrangeSystemsPerPage) return;
  // The index is read before the edit begins, because the work score has to enter the same part on
  // its own cursor.
  const int part = CursorGetPartIndex(h, 0);
  ArrangeWaitCursor wait;
  CEMFScore work(m_pStore, nullptr);
  if (!BeginScoreEdit(work)) return;
  ScoreHeader* w = work.GetHeader();
  if (!CursorEnterPart(w, 0, part)) return;
  uint8_t* templateTable = CursorRow(w, 0)->partBlock + part_block::kStaffTable;
  const int pages = CursorGetPageCount(w, 0);
  // Moves row 0 of the work score to the system and returns its staff table, or null if it cannot
  // be entered. The part must be entered beforehand.
  auto systemTable = [w](int page, int system) -> uint8_t* {
    if (!CursorEnterPage(w, 0, page) || !CursorEnterSystem(w, 0, system)) return nullptr;
    return CursorRow(w, 0)->systemBlock + system_block::kStaffTable;
  };
  if (choice == kArrangeFixedSpacing) {
    SetSystemGap(templateTable, request.value);
    for (int p = 0; p < pages; ++p) {
      // The previous page left row 0 inside a system, so each page starts again from the part.
      CursorEnterPart(w, 0, part);
      const int systems = CursorEnterPage(w, 0, p) ? CursorGetSystemCount(w, 0) : 0;
      for (int s = 0; s < systems; ++s)
        if (uint8_t* t = systemTable(p, s)) SetSystemGap(t, request.value);
    }
    CommitScoreEdit(work, 1, nullptr);
    return;
  }
  // Used below as divisor and modulus, so it must not be 0.
  const int n = std::max(request.value, 1);
  int sum = 0, k = 0, lastGap = 0;
  std::vector<std::pair<int, int>> group;
  // Gives every system of the collected group the same gap, one less than the share unless that is
  // 0, then empties the group. The gap is remembered for the part's own table.
  auto spread = [&](int gap) {
    if (gap != 0) --gap;
    for (const auto& [p, s] : group)
      if (uint8_t* t = systemTable(p, s)) SetSystemGap(t, gap);
    group.clear();
    lastGap = gap;
  };
  int free = 0;
  for (int p = 0; p < pages; ++p) {
    CursorEnterPart(w, 0, part);
    if (!CursorEnterPage(w, 0, p)) break;
    const uint8_t* format = CursorGetPageFormat(w, 0);
    // The height between the margins: a page 1000 high with margins of 50 and 50 leaves 900.
    // Without a page format it is 0, and the first system then ends in the error below.
    free = format ? Get16(format, page_format::kHeight) - Get16(format, page_format::kTopMargin) -
                        Get16(format, page_format::kBottomMargin)
                  : 0;
    const int systems = CursorGetSystemCount(w, 0);
    for (int s = 0; s < systems; ++s) {
      // A full group is spread when the next system arrives. With three systems per page, 900 free
      // and 600 used, the share is (900 - 600) / 3 = 100, stored as 99.
      if (n > 1 && k == 0 && sum > 0) {
        spread((free - sum) / n);
        sum = 0;
      }
      uint8_t* t = systemTable(p, s);
      if (!t) continue;
      group.emplace_back(p, s);
      // k counts the systems of the current group and returns to 0 when the group is full; systems
      // without a table were skipped above and do not count.
      k = (k + 1) % n;
      sum += StaffTableHeight(t, w->staffKinds, true) + staff_table::Count(t) + 2;
      // The systems do not fit the page. The edit is still committed, so groups already spread
      // keep their new gaps, while the part's own gap stays as it was.
      if (sum > free) {
        ShowMessageBoxCaption(kArrangeErrorCaption, LoadResString(kArrangeErrorText), 0, MB_ICONSTOP, nullptr);
        CommitScoreEdit(work, 1, nullptr);
        return;
      }
      // A system alone on its page takes all the remaining height: 900 free and 300 used give 600.
      // The group logic is bypassed, so lastGap stays 0 and the part's table is not changed.
      if (n == 1) {
        SetSystemGap(t, free - sum);
        group.clear();
        sum = 0;
      }
    }
  }
  // No further system arrives to trigger the last group. When it is full, k is back at 0 and the
  // division is by n; as k stays below n, the divisor is never 0.
  if (n > 1 && sum > 0) spread((free - sum) / (n - k));
  CursorEnterPart(w, 0, part);
  if (lastGap != 0) SetSystemGap(CursorRow(w, 0)->partBlock + part_block::kStaffTable, lastGap);
  CommitScoreEdit(work, 1, nullptr);
}

// ---- Page Setup ----

void CEMFDoc::OnFilePageSetup() {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  if (!h) return;
  ScoreEditAftercare().ClearSelection(*score);
  PageSetupRequest request;
  request.score = score;
  request.printInBlack = (theScoreViewSettings.flags & kViewPrintInBlack) != 0;
  if (const uint8_t* format = CursorGetPageFormat(h, 0)) std::memcpy(request.format, format, sizeof request.format);
  {
    // Reading the indent needs row 0 on the first staff of the part's first system, so the move is
    // confined to this block with its guard.
    CRecordPosGuard guard(score, 0, true);
    const int part = std::max(CursorGetPartIndex(h, 0), 0);
    if (CursorEnterPart(h, 0, part) && CursorEnterPage(h, 0, 0) && CursorEnterSystem(h, 0, 0) &&
        CursorEnterStaff(h, 0, 0))
      request.indent = GetFirstSystemIndent(*score, 0);
  }
  if (!StructureDialogs().RunPageSetupDialog(request)) return;
  if (request.printInBlack)
    theScoreViewSettings.flags |= kViewPrintInBlack;
  else
    theScoreViewSettings.flags &= static_cast<uint16_t>(~kViewPrintInBlack);
  // The accepted page type, orientation and size are also stored in the program's settings,
  // whichever scope was chosen.
  ScoreDocumentSettings& defaults = theScoreDocumentSettings;
  defaults.pageType = static_cast<uint8_t>(Get16(request.format, page_format::kSetup));
  defaults.pageOrientation = static_cast<uint8_t>(Get16(request.format, page_format::kSetup4));
  defaults.pageWidth = GetU16(request.format, page_format::kWidth);
  defaults.pageHeight = GetU16(request.format, page_format::kHeight);
  uint32_t& modeBits = DocumentHost().AppModeBits();
  // The bit is set during the edit and the indent change and cleared after rendering; a return
  // added in between would leave it set.
  modeBits |= kAppPageSetup;
  // The index is held within the five entries of the table, so an odd value from the dialog cannot
  // read past it.
  const int depth = kScopeDepths[std::clamp(request.scopeIndex, 0, 4)];
  {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      SetPageFormatAtDepth(work, request.format, depth);
      ClearLayoutBitsOfRowPart(work.GetHeader());
      CommitScoreEdit(work, 1, nullptr);
    }
  }
  // The header is fetched again, because the edit committed above may have changed which one is
  // current.
  h = score->GetHeader();
  // Choice 0 keeps the indent in the request, the others look theirs up. A negative result leaves
  // the indent alone.
  const double indent = request.indentIndex == 0 ? request.indent : IndentChoiceInches(request.indentIndex);
  // The indent is set for the whole score or for the part; the page, system and staff scopes also
  // act on the part.
  if (indent >= 0 && h) ApplyFirstSystemIndent(*score, depth == kDepthScore ? kDepthScore : kDepthPart, indent);
  ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
  modeBits &= ~kAppPageSetup;
  UpdateAllViews(nullptr, 0, nullptr);
}

// ---- Instrument Templates, Stave Templates, System Manager ----

CEMFView* CEMFDoc::GetActiveView() const {
  std::vector<CEMFView*> views;
  for (View* v : Views())
    if (auto* view = qobject_cast<CEMFView*>(v)) views.push_back(view);
  if (views.empty()) return nullptr;
  for (CEMFView* view : views)
    if (view->hasFocus()) return view;
  // Searched from the end, so of several views in the active window the last in the list wins.
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->isActiveWindow()) return *it;
  return views.front();
}

void CEMFDoc::OnEditInstrumentTemplates() {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  if (!h) return;
  ScoreEditAftercare().ClearSelection(*score);
  // The dialog edits a copy, so a cancel leaves the score's instruments as they were.
  std::vector<uint8_t> instruments(h->instruments, h->instruments + kInstrumentTableSize);
  const BlockCursor* c = CursorRow(h, 0);
  // The dialog opens on the template of voice 1 of row 0's staff.
  const int current =
      c->depth >= kDepthStaff
          ? staff_table::Entry(c->systemBlock + system_block::kStaffTable, c->staff)[staff_table::kVoiceInstruments]
          : 0;
  CEMFView* view = GetActiveView();
  if (view) view->SetOverlayMode(1, true);
  // The size test guards the fixed-length copy below: a table of another length is ignored as if
  // the dialog had been cancelled.
  if (StructureDialogs().RunInstrumentTemplatesDialog(score, instruments, current) &&
      instruments.size() == kInstrumentTableSize) {
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      std::memcpy(work.GetHeader()->instruments, instruments.data(), kInstrumentTableSize);
      // Runs on the new table before the commit, so the clamping belongs to the same edit.
      ScoreClampInstrumentIndexes(work.GetHeader());
      CommitScoreEdit(work, 1, nullptr);
    }
    ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
  }
  if (view) view->SetOverlayMode(0, true);
}

// One command with two dialogs: stave templates are edited in place and the method returns early,
// while the System Manager can prepare the request for a new score.
void CEMFDoc::OnEditSystemManager(bool staveTemplates) {
  CEMFScore* score = GetScore();
  ScoreHeader* h = score ? score->GetHeader() : nullptr;
  if (!h) return;
  ScoreEditAftercare().ClearSelection(*score);
  if (staveTemplates) {
    QApplication::beep();
    std::vector<uint8_t> kinds(h->staffKinds, h->staffKinds + kStaffKindTableSize);
    if (!StructureDialogs().RunStaveTemplatesDialog(kinds) || kinds.size() != kStaffKindTableSize) return;
    CEMFScore work(m_pStore, nullptr);
    if (BeginScoreEdit(work)) {
      std::memcpy(work.GetHeader()->staffKinds, kinds.data(), kStaffKindTableSize);
      CommitScoreEdit(work, 1, nullptr);
    }
    ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
    return;
  }
  CEMFView* view = GetActiveView();
  if (view) view->SetOverlayMode(1, true);
  SystemManagerRequest request;
  const int result = StructureDialogs().RunSystemManagerDialog(*this, request);
  if (result == kSystemManagerNewScore) {
    // The count is held to the capacity of a staff table, as the arrays filled below are.
    m_nRequestStaffCount = std::clamp(request.staffCount, 0, static_cast<int>(staff_table::kMaxEntries));
    // The request is local and the new score is made through a posted command, so everything it
    // needs is copied or moved into the document first.
    std::copy(std::begin(request.staves), std::end(request.staves), std::begin(m_anRequestStaves));
    for (size_t i = 0; i < staff_table::kMaxEntries; ++i)
      std::copy(std::begin(request.voices[i]), std::end(request.voices[i]), std::begin(m_anRequestVoices[i]));
    m_bRequestStaffDefs = request.staffDefs;
    m_bRequestInstruments = request.instruments;
    m_bRequestStaffKinds = request.staffKinds;
    m_bRequestPartTable = request.partTable;
    m_pRequestStaffTable = std::move(request.staffTable);
    m_pRequestPartStaffTable = std::move(request.partStaffTable);
    m_pRequestStaffKinds = std::move(request.kinds);
    m_pRequestInstruments = std::move(request.instrumentTable);
    // The mode bit is set before the command is posted, so it is already there when the command
    // runs.
    DocumentHost().AppModeBits() |= app_mode::kSystemManager;
    DocumentHost().PostMainCommand(ID_FILE_NEW);
  }
  if (view) view->SetOverlayMode(0, true);
  m_bSystemManagerFromReport = 0;
}

// ---- Score Structure ----

void CEMFDoc::OnEditScoreStructure() {
  StructureDialogs().RunScoreStructure(*this);
  // Whatever the dialog ended with, the first view shows part names only: that window alone and
  // for this run, the program's Show Part Names setting stays as the user chose it.
  if (auto* view = qobject_cast<CEMFView*>(FirstView())) {
    // The two low bits of the command number serve as the view's mode.
    view->SetPartNamesMode(kCmdViewPartNamesOnly & 3);
    // Row 0 need not stand in a part, so both the header and the part block are checked before the
    // flag bits are cleared.
    if (CEMFScore* score = GetScore(); score && score->GetScoreHeader())
      if (uint8_t* part = score->GetRowPartBlock(0)) part[0] = static_cast<uint8_t>(part[0] & ~0x0C);
    UpdateAllViews(nullptr, view_hint::kRepaint);
  }
}

// ---- Auto Save ----

void CEMFDoc::OnOptionsAutoSave() {
  // The dialog works on this copy of the settings, and all four values are written back only when
  // it is accepted.
  AutoSaveRequest request;
  request.minutes = theScoreDocumentSettings.autoSaveMinutes;
  request.edits = theScoreDocumentSettings.autoSaveEdits;
  request.mode = theScoreDocumentSettings.autoSaveMode;
  request.path = theAutoSaveFile;
  if (!StructureDialogs().RunAutoSaveDialog(request)) return;
  theScoreDocumentSettings.autoSaveMinutes = request.minutes;
  theScoreDocumentSettings.autoSaveEdits = request.edits;
  theScoreDocumentSettings.autoSaveMode = request.mode;
  theAutoSaveFile = request.path;
}
