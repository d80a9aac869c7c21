/*
 * Runs the life of a score document: a store that holds the score's versions, a score object bound
 * to one header of that store, and a playback partner in the MIDI service. A new document takes
 * one of several routes picked by the application's mode bits, while opening reads an ENF file. An
 * edit is a pair of calls: BeginScoreEdit fills a spare header, and CommitScoreEdit turns it into
 * a new version or rolls it back. Undo and redo move between versions and share one refresh. The
 * current store is global state, so it is set before such work. A registry of live documents
 * supplies backup numbers and finds a document by header.
 */
#include "score/document/emf_doc.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <array>

#include "score/engine/current_store.h"
#include "shell/message_box.h"
#include "shell/progress_dialog.h"
#include "shell/shell_services.h"
#include "settings/settings_records.h"
#include "image/document/recognition_page_list.h"
#include "image/document/recognition_page_preparer.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "score/document/auto_save.h"
#include "score/document/emf_score.h"
#include "score/document/engine_score_setup.h"
#include "score/document/palette_manager.h"
#include "score/engine/new_score_settings.h"
#include "score/engine/score_setup.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/model_services.h"
#include "score/model/record_kinds.h"
#include "score/model/score_removal.h"
#include "score/model/live_scores.h"
#include "score/model/score_store.h"
#include "score/model/selection_marks.h"
#include "score/model/spare_header.h"
#include "score/model/staff_definitions.h"
#include "score/model/undo_journal.h"
#include "score/model/voice_channels.h"

namespace {

constexpr unsigned kAppTitle = 57344;
constexpr unsigned kMsgBackupCreated = 37;
constexpr unsigned kMsgBadImageAssociations = 77;
constexpr unsigned kMsgSeparateNiffFiles = 24719;
constexpr unsigned kMsgEditUndone = 26760;
constexpr unsigned kMsgExportFailed = 24745;
constexpr unsigned kSaveFilters = 66;
// The NIFF hint box.
constexpr unsigned kNiffHintCaption = 63046, kNiffHintText = 63047, kNiffHintCheck = 63051;
constexpr unsigned kNiffExport = 63048, kNiffErrorCheck = 63049, kCancelCaption = 24603;
// The articulation question.
constexpr unsigned kArticulationText = 303, kArticulationCheck = 30, kRemoveArticulations = 304,
                   kLeaveArticulations = 305;
// Bits of theApplicationSettings.flags. The ask bit is cleared by the question's check box; the
// leave bit keeps the last answer, which then applies to later MIDI exports without asking.
constexpr uint32_t kAppAskArticulations = 0x40000;
constexpr uint32_t kAppLeaveArticulations = 0x80000;
constexpr uint32_t kAppNiffHint = 0x4000000;

// The update hint by which views write themselves into a table at their cursor row.
constexpr intptr_t kRowsHint = 2;

// The values double as the save dialog's filter numbers, because DoSave clamps the chosen filter
// into this range and stores it as the format. ExportMidi also computes with them, so renumbering
// needs a change in both places.
enum SaveFormat { kEnf = 1, kMidi0 = 2, kMidi1 = 3, kNiffLime = 4, kNiffSibelius = 5, kNiff = 6, kFfin = 7 };

// The function-local static is built on the first call, so the list exists however early a
// document is made. It does not own its entries: the constructor adds a document and the
// destructor takes it out.
std::vector<CEMFDoc*>& Registry() {
  static std::vector<CEMFDoc*> docs;
  return docs;
}

// Gives the lowest number from 1 that no registered document uses: with 1 and 3 taken the result
// is 2. The constructor calls this in its initialiser list, before the new document is registered,
// so its own unset number is never compared.
int FreeBackupNumber() {
  for (int n = 1;; ++n) {
    const auto& docs = Registry();
    if (std::none_of(docs.begin(), docs.end(), [n](const CEMFDoc* d) { return d->BackupNumber() == n; })) return n;
  }
}

// Row 0 of a header on part, page, system and staff 0.
void RowToStart(ScoreHeader* h) {
  // Each deeper level is entered only if the one above succeeded, so a score without pages leaves
  // the row in its part and goes no further.
  CursorLeavePart(h, 0);
  if (CursorEnterPart(h, 0, 0) && CursorEnterPage(h, 0, 0) && CursorEnterSystem(h, 0, 0)) CursorEnterStaff(h, 0, 0);
}

}  // namespace

// ---- Life ----

CEMFDoc::CEMFDoc() : m_pSetup(&TheEngineScoreSetup()), m_nBackupNumber(FreeBackupNumber()) {
  Registry().push_back(this);
  // The palettes come back to their saved places.
  thePaletteManager.SaveRestoreBarLayout(0);
  // The empty path makes DoSave ask for a file, and true lets an ENF target become the document's
  // own path.
  OnCommand(kCmdFileSaveAs, [this] { DoSave(QString(), true); });
  OnCommand(kCmdEditUndo, [this] { OnEditUndo(); });
  OnCommand(kCmdEditRedo, [this] { OnEditRedo(); });
  OnUpdateCommand(kCmdEditUndo, [this](CmdUI& ui) { ui.Enable(m_pStore && StoreCanUndo(m_pStore) != 0); });
  OnUpdateCommand(kCmdEditRedo, [this](CmdUI& ui) { ui.Enable(m_pStore && StoreCanRedo(m_pStore) != 0); });
  // Numbered or lettered rehearsal marks, until the score view takes these commands.
  OnCommandRange(kCmdRehearsalNumbers, kCmdRehearsalLetters, [this](unsigned id) { OnViewRehearsalMarks(id); });
  OnUpdateCommandRange(kCmdRehearsalNumbers, kCmdRehearsalLetters, [](CmdUI& ui) {
    const bool lettered = theScoreViewSettings.rehearsalFlags & 1;
    // Bit 0 of the flags means letters. With it set, the letters command compares true with true
    // and is marked, while the numbers command compares true with false and is not.
    ui.SetRadio(lettered == (ui.Id() == kCmdRehearsalLetters));
  });
  // The limit of two matches rows 1 and 2 of the table that TakeFreeRow and CountScoreViews have
  // the views fill.
  OnUpdateCommand(kCmdNewWindow, [this](CmdUI& ui) { ui.Enable(m_nExtraViews < 2); });
  OnCommand(kCmdDeleteSelectedArticulations, [this] { OnEditSpecialDeleteSelectedArticulations(); });
  OnUpdateCommand(kCmdDeleteSelectedArticulations,
                  [this](CmdUI& ui) { ui.Enable(CanDeleteSelectedArticulations()); });
  RegisterStructureCommands();
  RegisterEditModeCommands();
  RegisterEditCommands();
}

CEMFDoc::~CEMFDoc() {
  // The last score document keeps the palettes' places and hides them.
  if (Registry().size() == 1) {
    // The size was tested while this document is still listed, so 1 means that no other one is
    // open.
    thePaletteManager.SaveRestoreBarLayout(1);
    thePaletteManager.ShowPaletteBars(0);
  }
  CEMFDoc::DeleteContents();
  auto& docs = Registry();
  docs.erase(std::remove(docs.begin(), docs.end(), this), docs.end());
}

QString CEMFDoc::AutoSavePath() const { return AutoSavePathFor(m_nBackupNumber); }

bool CEMFDoc::IsModified() const { return Document::IsModified(); }

// Each call with true counts as an edit, even on a document already modified, and may write a
// backup at once. A call with false deletes the backup file. Without a score only the base class's
// flag changes.
void CEMFDoc::SetModifiedFlag(bool modified) {
  if (m_pScore) {
    if (modified) {
      ++m_pScore->m_nEditCount;
      CheckAutoSave();
    } else {
      DeleteAutoSaveFile(AutoSavePath());
      m_pScore->ForgetAutoSavePath();
    }
  }
  Document::SetModifiedFlag(modified);
}

// Gives the first of rows 1 and 2 that is empty or already held by the asking view, and 0 when
// other views hold both. With another view in row 1 and row 2 empty the answer is 2. Row 0 is
// never offered.
int CEMFDoc::TakeFreeRow(View* asking) {
  std::array<View*, 3> rows{};
  UpdateAllViews(nullptr, kRowsHint, rows.data());
  for (int row = 1; row <= 2; ++row)
    if (!rows[static_cast<size_t>(row)] || rows[static_cast<size_t>(row)] == asking) return row;
  return 0;
}

// The result is 0 to 2 and is kept in m_nExtraViews, which decides whether the New Window command
// is enabled. Row 0 is not counted.
int CEMFDoc::CountScoreViews(View* leaving) {
  std::array<View*, 3> rows{};
  UpdateAllViews(leaving, kRowsHint, rows.data());
  m_nExtraViews = (rows[1] ? 1 : 0) + (rows[2] ? 1 : 0);
  return m_nExtraViews;
}

// Gives 1 only when a backup was written. The job record, which pairs the backup with the
// document's own path, follows a successful AutoSave, so a failed backup records no job.
int CEMFDoc::CheckAutoSave() {
  // A backup in the middle of a long operation would nest its progress dialog.
  if (!m_pScore || theProgressDlg || !m_pScore->IsAutoSaveDue()) return 0;
  const QString path = AutoSavePath();
  if (!m_pScore->AutoSave(path)) return 0;
  theLastAutoSavedFile = GetPathName();
  WriteAutoSaveJob(path, GetPathName());
  ShellFrame().SetStatusText(LoadResString(kMsgBackupCreated));
  return 1;
}

// The order matters: controllers are refreshed while score and store both exist, then the partner
// goes, then the score, and last the store whose header the score was using. A second call finds
// both pointers empty and only clears the current store.
void CEMFDoc::DeleteContents() {
  if (m_pScore) {
    SetCurrentScoreStore(m_pStore);
    // The base class's setter is called directly, so the change is not counted as an edit and
    // cannot start an auto-save during teardown.
    if (m_pScore->RefreshControllers(true) == 1) Document::SetModifiedFlag(true);
    ScoreMidi().DestroyPartner(m_pStore);
    m_pScore.reset();  // deletes the backup it wrote
  }
  if (m_pStore) ScoreStoreDestroy(m_pStore);
  m_pStore = nullptr;
  SetCurrentScoreStore(nullptr);
}

// The document must hold no store on entry, because m_pStore is overwritten without freeing an
// earlier one. When ScoreStoreInit gives no header the result is false, yet store and score remain
// until DeleteContents releases them.
bool CEMFDoc::CreateStoreAndScore() {
  m_pStore = ScoreStoreCreate();
  SetCurrentScoreStore(m_pStore);
  if (!m_pStore) return false;
  DocumentHost().AttachStore(m_pStore);
  ScoreHeader* header = ScoreStoreInit(m_pStore);
  m_pScore = std::make_unique<CEMFScore>(m_pStore, header);
  return header != nullptr;
}

void CEMFDoc::OnCloseDocument() {
  if (m_pStore && m_pScore) {
    ScoreMidiService& midi = ScoreMidi();
    // Reached when playback data changed but the score did not. It has to run before the base
    // class closes the document, since the store is still needed here.
    if (midi.HasPartner(m_pStore) && !IsModified() && midi.PartnerModified(m_pStore)) midi.RefreshPartner(m_pStore);
  }
  Document::OnCloseDocument();
}

// ---- New documents ----

bool CEMFDoc::OnNewDocument() {
  if (!Document::OnNewDocument()) return false;
  const uint32_t bits = DocumentHost().AppModeBits();
  m_bPageImagesAssociated = (bits & app_mode::kRecognition) ? 1 : 0;
  return RunNewRoad(bits) != 0;
}

// The first matching bit wins, so the order of the tests is the priority when several are set.
// With none set the New Score dialog runs, starting from a tempo of 120; cancelling it gives 0 and
// OnNewDocument fails.
int CEMFDoc::RunNewRoad(uint32_t bits) {
  if (bits & app_mode::kMidiConversion) return NewScoreFromMidi();
  if (bits & app_mode::kRecognition) {
    const int result = NewScoreByRecognition();
    DocumentHost().PostViewCommand(*this, kCmdZoom25);
    return result;
  }
  if (bits & app_mode::kSystemManager) return NewScoreFromSystemManager();
  if (bits & app_mode::kStructure) return NewScoreFromStructure();
  if (bits & app_mode::kNiffImport) return NewScoreFromNiff();
  NewScoreSettings settings;
  LoadNewScoreDefaults(settings, settings.systemType);
  settings.tempo = 120;
  if (!ScoreDialogs().RunNewScoreDialog(settings)) return 0;
  return NewScoreFromSettings(settings);
}

int CEMFDoc::NewScoreFromSettings(const NewScoreSettings& settings) {
  if (!CreateStoreAndScore()) return 0;
  ScoreMidiService& midi = ScoreMidi();
  midi.DestroyPartner(m_pStore);
  midi.CreatePartner(m_pStore);
  midi.RenamePartner(m_pStore, GetPathName(), GetTitle());
  // Rendering stays off while the score is built and is switched on again before the failure
  // return, so neither outcome leaves it off. The finished score is then rendered once below.
  PlaybackBridge().EnablePlaybackRendering(0);
  const int built = m_pSetup->SetUpNewScore(*m_pScore, settings);
  ScoreHeader* header = m_pScore->GetHeader();
  if (built) {
    ScoreResetVoices(header);
    ScoreAssignVoiceChannels(header);
    if (settings.insertClefs) m_pScore->ApplyAutomaticClefsToPart(settings.systemType);
    m_pScore->PlaceAllStaffEdgeBarlines();
    m_pScore->InsertInitialTimeSignature();
    UndoStartHistory(m_pStore);
    if (settings.firstSystemIndent > 0)
      ApplyFirstSystemIndent(*m_pScore, kDepthScore, IndentChoiceInches(settings.firstSystemIndent));
  }
  PlaybackBridge().EnablePlaybackRendering(1);
  if (!built) return 0;
  midi.RenderScorePlayback(header, 1, 256);
  midi.PrepareOutput(m_pStore);
  // OnCloseDocument reads this flag. Clearing it after the render keeps a fresh score from
  // counting as changed in playback.
  midi.SetPartnerModified(m_pStore, false);
  return 1;
}

int CEMFDoc::NewScoreFromMidi() {
  // A reference, so clearing bits below changes the application's own mode word and not a copy.
  uint32_t& bits = DocumentHost().AppModeBits();
  UpdateAllViews(nullptr, 0, nullptr);
  QString path, title;
  if (!CreateStoreAndScore() || !ScoreRoads().ConvertMidiDocument(*this, &path, &title)) {
    DeleteContents();
    // Cleared on failure as well as on success; otherwise the next new document would be sent down
    // this route again.
    bits &= ~app_mode::kNewScoreRoads;
    return 0;
  }
  ScoreMidiService& midi = ScoreMidi();
  ScoreHeader* header = m_pScore->GetHeader();
  midi.RenderScorePlayback(header, 0, 256);
  ApplyFirstSystemNameIndent();
  ApplySystemNameIndents();
  SetModifiedFlag(true);
  UndoStartHistory(m_pStore);
  midi.PrepareOutput(m_pStore);
  // The score stays untitled under the MIDI file's name: a plain Save must not write ENF over the
  // MIDI file. Save As proposes the name.
  const QString name = title.isEmpty() ? QFileInfo(path).completeBaseName() : title;
  // completeBaseName drops only the last suffix, so "song.v2.mid" yields "song.v2" when the
  // conversion supplied no title.
  if (!name.isEmpty()) SetTitle(name);
  // Save As starts beside the MIDI file, not in the folder used last.
  if (!path.isEmpty()) m_strProposedPath = QDir(QFileInfo(path).absolutePath()).filePath(QFileInfo(path).completeBaseName());
  midi.RenamePartner(m_pStore, path, GetTitle());
  midi.SetPartnerModified(m_pStore, false);
  ++theScoreDocumentSettings.midiConversionCount;
  SetModifiedFlag(true);
  // Posted and not called, so the save dialog opens after this function has finished setting up
  // the document.
  DocumentHost().PostMainCommand(kCmdFileSaveAs);
  bits &= ~app_mode::kNewScoreRoads;
  return 1;
}

int CEMFDoc::NewScoreByRecognition() {
  if (!CreateStoreAndScore()) return 0;
  const int result = ScoreRoads().NewScoreByRecognition(*this);
  if (result) {
    // A recognised score shows the palettes at their default places.
    thePaletteManager.LoadDefaultBarLayout();
    thePaletteManager.SaveRestoreBarLayout(0);
  }
  return result;
}

void CEMFDoc::OnViewRehearsalMarks(unsigned id) {
  uint8_t& flags = theScoreViewSettings.rehearsalFlags;
  // Only bit 0 changes: flags of 6 become 7 for letters and return to 6 for numbers.
  flags = static_cast<uint8_t>(id == kCmdRehearsalLetters ? flags | 1 : flags & ~1);
  thePaletteManager.UpdateRehearsalButtons(1);
  thePaletteManager.RefreshCursor(0);
  for (View* view : Views()) view->update();
}

int CEMFDoc::NewScoreFromSystemManager() {
  uint32_t& bits = DocumentHost().AppModeBits();
  const int result = CreateStoreAndScore() ? ScoreRoads().NewScoreFromSystemManager(*this) : 0;
  bits &= ~app_mode::kNewScoreRoads;
  return result;
}

int CEMFDoc::NewScoreFromStructure() {
  uint32_t& bits = DocumentHost().AppModeBits();
  int result = CreateStoreAndScore() ? ScoreRoads().NewScoreFromStructure(*this) : 0;
  // This must happen before the fallback below: with the bit still set, RunNewRoad would come
  // straight back here.
  bits &= ~app_mode::kStructure;
  if (result < 0) {
    // No structure request is running: a plain new score.
    DeleteContents();
    return RunNewRoad(bits);
  }
  if (m_pScore && m_pScore->GetHeader()) {
    RowToStart(m_pScore->GetHeader());
    // Stems linked across systems are checked again over the whole score.
    m_pScore->CheckGlissandos(32);  // the whole score
  }
  return result;
}

int CEMFDoc::NewScoreFromNiff() {
  uint32_t& bits = DocumentHost().AppModeBits();
  QString path;
  int result = 0;
  if (CreateStoreAndScore()) {
    ScoreMidi().CreatePartner(m_pStore);
    result = ScoreRoads().NewScoreFromNiff(*this, &path);
  }
  bits &= ~app_mode::kNiffImport;
  if (result) {
    // As with MIDI conversion only a title is set, so the document's path is not pointed at the
    // NIFF file.
    SetTitle(QFileInfo(path).completeBaseName());
    SetModifiedFlag(true);
    ScoreMidi().RenamePartner(m_pStore, GetPathName(), GetTitle());
  }
  return result;
}

// ---- Opening ----

bool CEMFDoc::OnOpenDocument(const QString& path) {
  if (!Document::OnOpenDocument(path)) return false;
  m_pStore = ScoreStoreCreate();
  SetCurrentScoreStore(m_pStore);
  if (!m_pStore) return false;
  DocumentHost().AttachStore(m_pStore);
  // The score starts without a header, so GetHeader is used only after ReadEnf has succeeded. A
  // failed read returns with store and score still held, for DeleteContents to release.
  m_pScore = std::make_unique<CEMFScore>(m_pStore, nullptr);
  if (!m_pScore->ReadEnf(path)) return false;

  const QFileInfo info(path);
  m_strFolder = info.absolutePath() + '/';
  theDirSaveEMF = m_strFolder;
  openingPath_ = info.absoluteFilePath();
  // A bad association only brings a warning; the score still opens. The check is left out
  // altogether when opening for the CD writer.
  if (!(DocumentHost().AppModeBits() & app_mode::kOpenForCdWriter) && !CheckImageAssociations())
    ShowMessageBoxCaption(kAppTitle, LoadResString(kMsgBadImageAssociations), 0, MB_ICONEXCLAMATION, nullptr);

  // Link identifiers of this score stay above those the program hands out.
  const uint16_t mark = m_pScore->GetRecordIdMark();
  // With a stored mark of 500 and a program counter of 300, the mark first becomes 501, then the
  // counter is raised to 501 and the mark to 502. With a counter of 900 the mark stays 501 and the
  // counter is untouched.
  m_pScore->SetRecordIdMark(static_cast<uint16_t>(mark + 1));
  if (mark > CurrentRecordId()) {
    SetRecordIdCounter(static_cast<uint16_t>(mark + 1));
    m_pScore->SetRecordIdMark(static_cast<uint16_t>(mark + 2));
  }

  ScoreHeader* header = m_pScore->GetHeader();
  ScoreMidiService& midi = ScoreMidi();
  midi.CreatePartner(m_pStore);
  midi.RenderScorePlayback(header, 1, 256);
  midi.PrepareOutput(m_pStore);
  midi.SetPartnerModified(m_pStore, false);

  m_bPageImagesAssociated = 0;
  CursorLeavePart(header, 0);
  // One page with a non-empty text settles the flag: the break ends the page loop, and the flag,
  // tested before the next part is entered, ends this one.
  for (int part = 0; !m_bPageImagesAssociated && CursorEnterPart(header, 0, part); ++part) {
    for (int page = 0; CursorEnterPage(header, 0, page); ++page) {
      const uint8_t* text = PageGetText(header, 0);
      if (text && text[0]) {
        m_bPageImagesAssociated = 1;
        break;
      }
    }
    CursorLeavePart(header, 0);
  }
  // The scan left row 0 outside any part, so it is put back on the first staff before the history
  // starts.
  RowToStart(header);
  UndoStartHistory(m_pStore);
  thePaletteManager.SetFlags(palette::editModeMask, palette::kHand);
  thePaletteManager.RefreshCursor(0);
  return true;
}

// ---- The transaction ----

int CEMFDoc::BeginScoreEdit(CScore& work) {
  m_bEditRolledBack = 0;
  SetCurrentScoreStore(m_pStore);
  ScoreHeader* spare = m_pStore ? StoreAllocSpareHeader(m_pStore) : nullptr;
  // From here the caller's edits through work go to the spare header, while m_pScore stays on the
  // current version. A null spare is handed over too, so work never keeps an earlier header.
  work.SetScoreHeader(spare);
  if (!spare) return 0;
  const int filled = StoreFillSpareHeader(m_pStore);
  const int followed = filled ? StoreFollowIntoSpare(m_pStore) : 0;
  // Only the low 16 bits of each result count: 1 passes, 0x10000 would be taken as failure. After
  // a 0 the caller must not commit, as RelayoutScoreOfHeader shows.
  return (filled & 0xFFFF) && (followed & 0xFFFF) ? 1 : 0;
}

// Steps back first, so that the failed version is no longer current, then binds the score to the
// restored header, and only then drops the failed version so that redo cannot reach it. The flag
// tells the caller that the edit did not survive.
void CEMFDoc::RollBackCommit() {
  ScoreHeader* header = nullptr;
  UndoStep(m_pStore, &header);
  m_pScore->SetScoreHeader(StoreGetCurrentHeader(m_pStore));
  UndoDropNewest(m_pStore);
  m_bEditRolledBack = 1;
}

// There are three outcomes. The result is 0, with a message, when no snapshot could be pushed or
// the new version could not be completed. It is 1 with m_bEditRolledBack set when ReflowPages gave
// 0, and 1 with the flag clear when the version stays. A caller that must know whether its edit
// survived has to read the flag as well as the result.
int CEMFDoc::CommitScoreEdit(CScore& work, int repaint, PositionHint* hint) {
  SetCurrentScoreStore(m_pStore);
  ScoreHeader* next = UndoPushScoreSnapshot(m_pStore);
  if (!next) {
    // The ring is as it was: the copy goes and the score stays on the current version.
    StoreFreeSpareHeader(m_pStore);
    work.SetScoreHeader(nullptr);
    m_pScore->SetScoreHeader(StoreGetCurrentHeader(m_pStore));
    m_bEditRolledBack = 1;
    ShowMessageBoxCaption(kAppTitle, LoadResString(kMsgEditUndone), 0, MB_ICONEXCLAMATION, nullptr);
    return 0;
  }
  m_pScore->SetScoreHeader(next);
  const int copied = StoreCopySpareHeaderData(m_pStore);
  const int laidOut = copied ? m_pSetup->ReflowPages(*m_pScore, work, hint) : 0;
  // The spare is freed only after ReflowPages, which still works with the header bound to work.
  // From here until the next line work points at freed blocks.
  const int freed = StoreFreeSpareHeader(m_pStore);
  work.SetScoreHeader(nullptr);  // its blocks are gone
  SetCurrentScoreStore(m_pStore);
  const int followed = copied && freed ? StoreFollowAfterCommit(m_pStore) : 0;
  if (!copied || !freed || !followed) {
    // A half-built version never stays current.
    RollBackCommit();
    ShowMessageBoxCaption(kAppTitle, LoadResString(kMsgEditUndone), 0, MB_ICONEXCLAMATION, nullptr);
    return 0;
  }
  if (!laidOut) RollBackCommit();
  SetModifiedFlag(true);
  if (repaint) UpdateViewsAfterCommit();
  return 1;
}

// The page origin is read before the update and put back after it, so a relayout does not move the
// user's place in the first view or its partner.
void CEMFDoc::UpdateViewsAfterCommit() {
  View* first = FirstView();
  const QPoint origin = first ? first->GetPageOrigin() : QPoint();
  UpdateAllViews(nullptr, 0, nullptr);
  if (!first) return;
  first->ScrollToPagePoint(origin);
  if (View* partner = first->GetPartnerView()) partner->ScrollToPagePoint(origin);
}

void CEMFDoc::OnEditUndo() {
  if (!m_pScore || !m_pStore) return;
  // Text being typed is closed first, while the version it belongs to is still current.
  m_pScore->FinishTextEdit();
  SetCurrentScoreStore(m_pStore);
  ScoreHeader* switched = nullptr;
  UndoStep(m_pStore, &switched);
  ScoreHeader* header = StoreGetCurrentHeader(m_pStore);
  m_pScore->SetScoreHeader(header);
  if (header) {
    // Row 0 back on a block at every level where its index went stale.
    if (CursorGetPartIndex(header, 0) < 0) CursorEnterPart(header, 0, 0);
    // The levels are checked from part down to staff, because each is entered inside the one above
    // it.
    if (CursorGetPageIndex(header, 0) < 0) CursorEnterPage(header, 0, 0);
    if (CursorGetSystemIndex(header, 0) < 0) CursorEnterSystem(header, 0, 0);
    if (CursorGetStaffIndex(header, 0) < 0) CursorEnterStaff(header, 0, 0);
  }
  ScoreEditAftercare().NormalizeBeamGroups(*m_pScore, 0);
  AfterVersionSwitch();
}

void CEMFDoc::OnEditRedo() {
  if (!m_pScore || !m_pStore) return;
  m_pScore->FinishTextEdit();
  SetCurrentScoreStore(m_pStore);
  ScoreHeader* switched = nullptr;
  UndoRedoStep(m_pStore, &switched);
  m_pScore->SetScoreHeader(StoreGetCurrentHeader(m_pStore));
  AfterVersionSwitch();
}

void CEMFDoc::AfterVersionSwitch() {
  ScoreEditAftercareService& aftercare = ScoreEditAftercare();
  CArpeggioCursor::LayoutAll(m_pScore.get(), 0);
  // The low four bits of controllerMode select the panes: 0x13 gives 3, so the controllers are
  // rebuilt, and 0x10 gives 0, so they are not.
  if ((theScoreViewSettings.controllerMode & 0x0F) != 0) m_pScore->RefreshControllers(true);
  UpdateAllViews(nullptr, 0, nullptr);
  // Undo and redo count as edits too, so stepping back to the state last saved still leaves the
  // document modified.
  SetModifiedFlag(true);
  aftercare.ClearSelection(*m_pScore);
  // The version switched to may carry the marks of a selection made before it was kept.
  ScoreSetSelection(m_pScore->Bind(), kDepthScore, 0);
}

// ---- Saving ----

bool CEMFDoc::DoSave(const QString& path, bool replace) {
  // Set back each time, so an export format chosen earlier does not carry over to a plain save. A
  // call with a path therefore writes ENF.
  m_nSaveFormat = kEnf;
  QString target = path;
  if (target.isEmpty()) {
    QString name = QFileInfo(GetPathName()).fileName();
    if (name.isEmpty() && replace) name = GetTitle();
    // Cuts the extension, so "Suite.enf" is proposed as "Suite" and the format follows from the
    // dialog's filter.
    const qsizetype dot = name.lastIndexOf('.');
    if (dot >= 0) name.truncate(dot);
    // Never the process's current folder: the score folder, else the document's own, else Documents.
    QString folder = theDirSaveEMF;
    if (folder.isEmpty() && !GetPathName().isEmpty()) folder = QFileInfo(GetPathName()).absolutePath();
    if (folder.isEmpty()) folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    QString proposed = QDir(folder).filePath(name);
    // The proposal left by a MIDI conversion applies only while the document has no path: for
    // /music/a.mid it is /music/a.
    if (GetPathName().isEmpty() && !m_strProposedPath.isEmpty()) proposed = m_strProposedPath;
    int filter = kEnf;
    target = ScoreDialogs().RunSaveDialog(proposed, LoadFilterList(kSaveFilters), "enf", &filter);
    if (target.isEmpty()) return false;
    theDirSaveEMF = QFileInfo(target).absolutePath();
    // The format has to be set before OnSaveDocument, which chooses its writer from it. The clamp
    // keeps an out-of-range filter within 1 to 7.
    m_nSaveFormat = std::clamp(filter, static_cast<int>(kEnf), static_cast<int>(kFfin));
  }
  if (!OnSaveDocument(target)) return false;
  // Only an ENF save with replace moves the document to the new path; exports and saved copies
  // leave its name alone.
  if (m_nSaveFormat == kEnf && replace) {
    m_strProposedPath.clear();
    SetPathName(target, true);
    ScoreMidi().RenamePartner(m_pStore, GetPathName(), GetTitle());
  }
  return true;
}

bool CEMFDoc::OnSaveDocument(const QString& path) {
  if (!m_pScore) return false;
  switch (m_nSaveFormat) {
    case kEnf: return SaveEnf(path) != 0;
    case kNiffLime:
    case kNiffSibelius:
    case kNiff: return SaveNiff(path) != 0;
    case kFfin: {
      QApplication::setOverrideCursor(Qt::WaitCursor);
      // The export calls give nonzero on failure, the reverse of SaveEnf and SaveNiff.
      const int failed = ScoreExport().ExportFfin(*m_pScore, path);
      QApplication::restoreOverrideCursor();
      if (failed) ReportExportFailure(path);
      return failed == 0;
    }
    // A MIDI export answers false even when the file was written, so DoSave gives false as well
    // and nothing takes the score for saved.
    default: ExportMidi(path); return false;
  }
}

int CEMFDoc::SaveEnf(const QString& path) {
  const int panes = theScoreViewSettings.controllerMode & 0x0F;
  // In pane modes 2 and 3 edits can still be pending in the controllers; they must reach the score
  // before it is written or the file would lack them.
  if (panes == 2 || panes == 3) m_pScore->ApplyControllerEdits(nullptr);
  if (!m_pScore->WriteEnf(path)) return 0;
  // This also deletes the auto-save backup, so it comes only after the file has been written.
  SetModifiedFlag(false);
  ScoreMidi().SetPartnerModified(m_pStore, false);
  return 1;
}

int CEMFDoc::SaveNiff(const QString& path) {
  ScoreHeader* header = m_pScore->GetHeader();
  const int parts = header ? ScoreGetPartCount(header) : 0;
  if (parts > 1)
    ShowMessageBoxCaption(kAppTitle, LoadResString(kMsgSeparateNiffFiles).replace("%d", QString::number(parts)), 0,
                          MB_OK, nullptr);
  // IDNO runs the error check in place of the export, and an answer other than IDYES cancels. The
  // check box is honoured only when the export goes ahead, so cancelling never turns the hint off.
  if (m_nSaveFormat == kNiffSibelius && (theApplicationSettings.flags & kAppNiffHint)) {
    int check = 0;
    const int answer = ShowMessageBoxButtonIds(kNiffHintCaption, kNiffHintText, kNiffHintCheck, kNiffExport,
                                               kNiffErrorCheck, kCancelCaption, MB_ICONEXCLAMATION, &check, 0);
    if (answer == IDNO) {
      ScoreExport().RunErrorCheck(*this);
      return 0;
    }
    if (answer != IDYES) return 0;
    if (check) theApplicationSettings.flags &= ~kAppNiffHint;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Lime gives version 0; Sibelius and plain NIFF both give 1 and differ only in the last argument
  // below.
  const int version = m_nSaveFormat == kNiffLime ? 0 : 1;
  const int failed = ScoreExport().ExportNiffParts(*m_pScore, path, version, m_nSaveFormat == kNiffSibelius);
  QApplication::restoreOverrideCursor();
  if (failed) ReportExportFailure(path);
  return failed == 0 ? 1 : 0;
}

int CEMFDoc::ExportMidi(const QString& path) {
  uint32_t& flags = theApplicationSettings.flags;
  if (flags & kAppAskArticulations) {
    int check = 0;
    const int answer = ShowMessageBoxButtonIds(kAppTitle, kArticulationText, kArticulationCheck, kRemoveArticulations,
                                               kLeaveArticulations, 0, MB_ICONQUESTION, &check, 1);
    if (answer == IDYES)
      flags &= ~kAppLeaveArticulations;
    else
      flags |= kAppLeaveArticulations;
    if (check) flags &= ~kAppAskArticulations;
  }
  ScoreMidiService& midi = ScoreMidi();
  // Worked out after the question, so a new answer takes effect in this very export.
  const bool without = (flags & kAppLeaveArticulations) == 0;
  if (without) midi.SetRenderWithoutArticulations(m_pStore, true);
  bool written;
  {
    CCursorGuardSet rows(m_pScore.get());
    ScoreHeader* header = m_pScore->GetHeader();
    midi.RenderScorePlayback(header, 0, 256);
    // The format number less one: kMidi0 passes 1 and kMidi1 passes 2.
    written = midi.ExportMidiFile(m_pStore, path, m_nSaveFormat - 1);
    if (without) {
      midi.SetRenderWithoutArticulations(m_pStore, false);
      // The render above left articulations out for the file, so playback is rendered again with
      // the setting switched back.
      midi.RenderScorePlayback(header, 0, 256);
    }
  }
  if (!written) ReportExportFailure(path);
  return 0;
}

void CEMFDoc::ReportExportFailure(const QString& path) {
  ShowMessageBoxCaption(kAppTitle, LoadResString(kMsgExportFailed).arg(path), 0, MB_ICONSTOP, nullptr);
}

// ---- Documents by header ----

const std::vector<CEMFDoc*>& OpenScoreDocuments() { return Registry(); }

// The search makes each document's store current before asking for its header. After a hit the
// found document's store stays current; after a miss it is that of the last document tried.
// Callers that need another store must set it again.
CEMFDoc* FindScoreDocument(ScoreHeader* header) {
  for (CEMFDoc* doc : Registry()) {
    SetCurrentScoreStore(doc->GetStore());
    if (doc->GetScore() && doc->GetScore()->GetHeader() == header) return doc;
  }
  return nullptr;
}

CEMFScore* GetScoreObjectOfHeader(ScoreHeader* header) {
  if (!header) {
    ScoreStore* store = GetCurrentScoreStore();
    // The header is read before the lookup, since FindScoreDocument changes the current store.
    header = store ? StoreGetCurrentHeader(store) : nullptr;
    if (!header) return nullptr;
  }
  CEMFDoc* doc = FindScoreDocument(header);
  return doc ? doc->GetScore() : nullptr;
}

// The result points into the score object, so it must not be kept beyond that score's life. It is
// null when the live score found is not a CEMFScore.
CDrumPattern* GetDrumPatternOfHeader(ScoreHeader* header) {
  CEMFDoc* doc = FindScoreDocument(header);
  // A score read by a tool has no document: its live score object holds the pattern.
  CEMFScore* score = doc ? doc->GetScore() : dynamic_cast<CEMFScore*>(FindLiveScore(header));
  return score ? &score->DrumPattern() : nullptr;
}

int AttachHeaderToDocument(ScoreHeader* header, ScoreHeader* other) {
  CEMFDoc* doc = FindScoreDocument(header);
  if (!doc) return 0;
  // The score needs no null test, because FindScoreDocument returns only documents that have one.
  doc->GetScore()->SetScoreHeader(other);
  return 1;
}

void SaveUndoSnapshot(ScoreHeader* header, QString* path) {
  if (CEMFDoc* doc = FindScoreDocument(header)) doc->GetScore()->WriteSnapshotFile(path);
}

int LoadUndoSnapshot(ScoreHeader* header, const QString& path) {
  CEMFDoc* doc = FindScoreDocument(header);
  return doc ? doc->GetScore()->ReadSnapshotFile(path) : 0;
}

int RelayoutScoreOfHeader(ScoreHeader* header) {
  CEMFDoc* doc = FindScoreDocument(header);
  if (!doc) return 0;
  {
    CScore work(doc->GetStore(), nullptr);
    // An edit without changes, made only to pass the score through the layout in CommitScoreEdit.
    // The inner block ends work before the steps below, which fetch the header again because a
    // commit replaces it. They run, and the result is 1, even if the edit could not begin.
    if (doc->BeginScoreEdit(work)) doc->CommitScoreEdit(work, 0, nullptr);
  }
  CEMFScore* score = doc->GetScore();
  PlaybackBridge().EnablePlaybackRendering(0);
  ScoreMergeCloseBarlines(score->GetHeader(), 32, 1);
  PlaybackBridge().EnablePlaybackRendering(1);
  ScoreMidi().RenderScorePlayback(score->GetHeader(), 0, 256);
  return 1;
}

// Gives 0 both for a missing file and for one that could not be removed.
int DeleteFileIfExists(const QString& path) {
  if (!QFileInfo::exists(path)) return 0;
  return QFile::remove(path) ? 1 : 0;
}

// Unlike CheckAutoSave this asks neither whether a backup is due nor whether a progress dialog is
// up: each modified document with a score is written.
void WriteAllAutoSaveBackups() {
  for (CEMFDoc* doc : Registry()) {
    if (!doc->IsModified() || !doc->GetScore()) continue;
    if (doc->GetScore()->AutoSave(doc->AutoSavePath())) WriteAutoSaveJob(doc->AutoSavePath(), doc->GetPathName());
  }
}
