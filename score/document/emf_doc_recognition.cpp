// The recognition road of the score document: the pages to recognise, the engine's prepare step
// over them, a new score from them or further parts of an open one, and the clean-up after it.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdlib>
#include <utility>

#include "score/engine/current_store.h"
#include "shell/message_box.h"
#include "shell/shell_services.h"
#include "settings/settings_records.h"
#include "image/document/begin_recognition_dlg.h"
#include "image/document/image_info_dialogs.h"
#include "image/document/recognition_options.h"
#include "image/document/recognition_page_list.h"
#include "image/document/recognition_page_preparer.h"
#include "image/page/page_holder.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/recognition_page_job.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_passes.h"
#include "score/model/guitar_chord_library.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_store.h"
#include "platform/geometry.h"
#include "score/model/staff_definitions.h"
#include "score/model/undo_journal.h"
#include "score/model/voice_channels.h"

namespace {

constexpr unsigned kAppTitle = 57344;
constexpr unsigned kDroppedVoicesText = 127;
constexpr unsigned kDontShowAgain = 30;
constexpr unsigned kContinueButton = 57357;
constexpr unsigned kReRecognizeButton = 57358;
constexpr unsigned kRecognitionFailed = 40;
constexpr unsigned kUnifyAfterRecognition = 61473;
constexpr unsigned kSystemReport = 61479;
// The first bit decides whether the dropped-voice question is shown, the second keeps the last
// answer for when it is not.
constexpr uint32_t kAskDroppedVoices = 0x10000;
constexpr uint32_t kDroppedVoicesContinue = 0x20000;
constexpr uint8_t kNoVoiceLimit = 4;

// The page prompts of the program: the correction dialog, the information dialog and the wait
// cursor.
class DocumentPagePrompts final : public RecognitionPagePrompts {
 public:
  // xDpi and yDpi go both ways: the dialog opens on them and only an accepted dialog overwrites
  // them, so a cancel leaves the caller's values as they were.
  bool CorrectResolution(const QString& file, int page, int* xDpi, int* yDpi) override {
    CResolutionCorrectionDlg dialog(file, page, *xDpi, *yDpi, ShellFrame().MainWindow());
    if (RunModal(dialog) != QDialog::Accepted) return false;
    *xDpi = dialog.XResolution();
    *yDpi = dialog.YResolution();
    return true;
  }
  void ShowInformation(CPageImage& image, const QString& file, int page) override {
    ShowPageImageInfo(image, QFile::encodeName(file).constData(), page);
  }
  // Qt stacks override cursors, so each call with true needs one call with false, or the wait
  // cursor stays.
  void PageBusy(bool busy) override {
    if (busy) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
  }
};

// Whether the part on the row opens in 4/2: its first time signature, on the first staff, before
// the first stem.
bool RdOpensInFourTwo(ScoreHeader* header, int row) {
  RowGuard guard(header, row);
  // No part is entered here, so the caller must already have one entered on the row;
  // RecognitionRoad does that just before the call.
  if (!CursorEnterPage(header, row, 0) || !CursorEnterSystem(header, row, 0) || !CursorEnterStaff(header, row, 0))
    return false;
  bool fourTwo = false;
  ForEachRecord(CursorStream(header, row), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "tmsg")) {
      // The first time signature settles the answer, whatever it is: a staff with 4/4 and then 4/2
      // before its first stem gives false.
      fourTwo = rec[time_sig::kNumerator] == 4 && rec[time_sig::kDenominator] == 2;
      return false;
    }
    return !TagIs(rec, "stem");
  });
  return fourTwo;
}

// The staves of two- and three-staff parts panned apart: 64 and 192, or 0, 64 and 192, in all
// four voices.
void RdSetDefaultPans(ScoreHeader* header) {
  static const uint8_t kTwo[] = {64, 192}, kThree[] = {0, 64, 192};
  RowGuard guard(header, 3);
  for (int part = 0; part < ScoreGetPartCount(header); ++part) {
    CursorReset(header, 3);
    if (!CursorEnterPart(header, 3, part)) continue;
    uint8_t* block = header->rows[3].partBlock;
    const int staves = staff_table::Count(block + part_block::kStaffTable);
    // Parts with one staff or with more than three keep the pans they have.
    if (staves != 2 && staves != 3) continue;
    for (int staff = 0; staff < staves; ++staff)
      for (int voice = 0; voice < 4; ++voice)
        PartVoiceRecord(block, staff, voice)[voice_record::kPan] = (staves == 2 ? kTwo : kThree)[staff];
  }
}

// Byte 40 of the document settings: the voice limit of the recognition.
uint8_t& VoiceLimitSetting() {
  // A reference into the raw bytes of the settings record, so RecognitionRoad can write the limit
  // through it as well as read it.
  return reinterpret_cast<uint8_t*>(&theScoreDocumentSettings)[recognition_option_fields::kPassMode];
}

// Any part whose voice limit byte says a stem was refused for it.
bool RdVoicesDropped(ScoreHeader* header) {
  RowGuard guard(header, 3);
  for (int part = 0; part < ScoreGetPartCount(header); ++part) {
    CursorReset(header, 3);
    if (CursorEnterPart(header, 3, part) && (header->rows[3].partBlock[part_block::kVoiceLimit] & 0x80)) return true;
  }
  return false;
}

// Continue (true) or Re-Recognize: asked while the ask bit is set, else the stored answer.
bool RdContinueWithDroppedVoices() {
  uint32_t& flags = theApplicationSettings.flags;
  if (flags & kAskDroppedVoices) {
    int check = 0;
    const int answer = ShowMessageBoxButtonIds(kAppTitle, kDroppedVoicesText, kDontShowAgain, kContinueButton,
                                               kReRecognizeButton, 0, MB_ICONEXCLAMATION, &check, 0);
    // Any answer but Yes counts as Re-Recognize. The answer is stored before the ask bit may go,
    // so with the box ticked later runs repeat this very answer without a dialog.
    if (answer == IDYES) flags |= kDroppedVoicesContinue;
    else flags &= ~kDroppedVoicesContinue;
    if (check) flags &= ~kAskDroppedVoices;
  }
  return (flags & kDroppedVoicesContinue) != 0;
}

}  // namespace

// The distance between two staff lines, measured on the first staff of the first part; 0 when that
// staff cannot be entered or has no rectangle.
int RecognizedLineSpacing(ScoreHeader* header) {
  RowGuard guard(header, 3);
  CursorReset(header, 3);
  if (!CursorEnterPart(header, 3, 0) || !CursorEnterPage(header, 3, 0) || !CursorEnterSystem(header, 3, 0) ||
      !CursorEnterStaff(header, 3, 0))
    return 0;
  const ShortRect* rect = CursorGetStaffRect(header, 3);
  // Five staff lines enclose four spaces, so a staff 80 high gives 20. The division drops any
  // remainder.
  return rect ? (rect->bottom - rect->top) / 4 : 0;
}

// One string shared by all documents. A path left here is used up by the next
// ChooseRecognitionPages that finds no ready page list.
QString& CEMFDoc::ImageFileToRecognize() {
  static QString file;
  return file;
}

QString& CEMFDoc::PageImageToOffer() {
  static QString file;
  return file;
}

// A list placed here takes precedence over both the scanned file and the dialog in
// ChooseRecognitionPages, which moves it out and so leaves null behind.
std::unique_ptr<CRecognitionPageList>& CEMFDoc::PagesToRecognize() {
  static std::unique_ptr<CRecognitionPageList> pages;
  return pages;
}

// The preparer was built on the page list and on a bare pointer to the prompts, so it has to go
// before both of them.
void CEMFDoc::DropPageList() {
  pagePreparer_.reset();
  pagePrompts_.reset();
  m_pPageList.reset();
}

namespace {

// The folder of the first page file of a list, looking into score-part entries.
QString FirstPageFolder(CRecognitionPageList& list) {
  // The walk uses the list's own position, as GetNext takes no argument. RecognitionRoad therefore
  // calls this only once recognition has finished with the list.
  for (RecognitionPageItem* item = list.GetFirst(); item; item = list.GetNext()) {
    if (item->Kind() == 2 && !item->path.isEmpty()) return QFileInfo(item->path).absolutePath();
    if (item->group) {
      const QString folder = FirstPageFolder(*item->group);
      if (!folder.isEmpty()) return folder;
    }
  }
  return {};
}

}  // namespace

// Takes the pages from the first source that has them: a list handed over, the scanned file, or
// else the dialog. Returns 1 with the list, prompts and preparer ready, or 0 with all three
// dropped after a cancel.
int CEMFDoc::ChooseRecognitionPages() {
  DropPageList();
  m_nHeadWidthSum = m_nHeadWidthPages = 0;
  m_pPageList = std::make_unique<CRecognitionPageList>();
  QString& file = ImageFileToRecognize();
  QWidget* window = ShellFrame().MainWindow();
  // The offer is taken out even when a ready list or a scanned file wins, so an old offer cannot
  // turn up in a later dialog.
  const QString offered = std::exchange(PageImageToOffer(), QString());
  if (PagesToRecognize()) {
    m_pPageList = std::move(PagesToRecognize());
  } else if (file.isEmpty()) {
    CBeginRecognitionDlg dialog(m_pPageList.get(), window);
    if (!offered.isEmpty()) {
      dialog.AddFile(offered);
      dialog.UpdateButtons();
    }
    if (RunModal(dialog) != QDialog::Accepted) {
      DropPageList();
      return 0;
    }
  } else {
    // The scanned file is one score part named after it.
    m_pPageList->Append(new RecognitionPageItem(QFileInfo(file).completeBaseName(), 0, new CRecognitionPageList));
    int pages = 0;
    // A return of 0 means the count succeeded. Pages are numbered from 1, so a file of three pages
    // adds entries 1, 2 and 3 after the part entry.
    if (CountImageFilePages(QFile::encodeName(file).constData(), &pages) == 0)
      for (int page = 1; page <= pages; ++page) m_pPageList->Append(new RecognitionPageItem(file, page, nullptr));
    // The name is a reference to the shared string, so it is cleared only after the entries are
    // made, yet before the options dialog, whose cancel must not leave the file waiting for the
    // next run.
    file.clear();
    CRecognitionOptionsDlg options(window);
    if (RunModal(options) != QDialog::Accepted) {
      DropPageList();
      return 0;
    }
  }
  pagePrompts_ = std::make_unique<DocumentPagePrompts>();
  pagePreparer_ = std::make_unique<RecognitionPagePreparer>(*m_pPageList, pagePrompts_.get());
  pagePreparer_->MeasurePages();
  return 1;
}

int CEMFDoc::PrepareImageRecognition(PageJobRecord* job, int which, int again) {
  if (!pagePreparer_ || !job) return 0;
  // A repeat needs a current page in the list; without one the request falls back to 0.
  if (again && !m_pPageList->GetCurrent()) which = 0;
  return PrepareRecognitionPageJob(*pagePreparer_, job, which, again);
}

// The old score object goes before its store is initialised again, and the new one is built on the
// header that this returns. Header pointers fetched earlier must not be used afterwards.
void CEMFDoc::RenewScoreObject() {
  m_pScore.reset();
  ScoreHeader* header = ScoreStoreInit(m_pStore);
  m_pScore = std::make_unique<CEMFScore>(m_pStore, header);
}

int CEMFDoc::RecognitionRoad() {
  // The new-score bit is cleared on all three ways out of this method; a further return has to
  // clear it too.
  uint32_t& bits = DocumentHost().AppModeBits();
  if (!ChooseRecognitionPages() || !m_pStore || !m_pScore) {
    DropPageList();
    bits &= ~app_mode::kNewScoreRoads;
    return 0;
  }
  ScoreMidiService& midi = ScoreMidi();
  midi.DestroyPartner(m_pStore);
  midi.CreatePartner(m_pStore);
  // repaint() draws at once instead of waiting for the event loop, which the long recognition
  // below would hold up.
  if (QWidget* window = ShellFrame().MainWindow()) window->repaint();
  // No stem is marked for a new layout while the recogniser fills the score.
  midi.ResetVoicesDropped(m_pStore);
  // Marking is switched on again on the failure path and, on success, only after
  // FinishRecognition.
  midi.RenderMarkingOff(m_pStore);
  int result = ScoreRoads().RecognizeImageFiles(*this);
  // The tests run in this order, so the user is asked only after a successful run with a limit in
  // force, when either the playback partner or a part block reports refused voices.
  if (result >= 0 && VoiceLimitSetting() != kNoVoiceLimit &&
      (midi.WereVoicesDropped(m_pStore) || RdVoicesDropped(StoreGetCurrentHeader(m_pStore))) &&
      !RdContinueWithDroppedVoices()) {
    // Once more without the voice limit, on a score made anew.
    RenewScoreObject();
    midi.DestroyPartner(m_pStore);
    midi.CreatePartner(m_pStore);
    midi.ResetVoicesDropped(m_pStore);
    VoiceLimitSetting() = kNoVoiceLimit;
    // The sums start again, or the head widths of the first run would mix with those of the
    // second.
    m_nHeadWidthSum = m_nHeadWidthPages = 0;
    result = ScoreRoads().RecognizeImageFiles(*this);
  }
  // Name and folder are copied out before the list is dropped. For a scanned waltz.tif the first
  // entry is the part named waltz, so the title below becomes waltz.enf.
  const QString name = m_pPageList->Count() > 0 ? m_pPageList->GetFirst()->path : QString();
  const QString pageFolder = FirstPageFolder(*m_pPageList);
  DropPageList();
  if (result < 0) {
    ShowMessageBox(kAppTitle, kRecognitionFailed, 0, MB_ICONEXCLAMATION, nullptr);
    bits &= ~app_mode::kNewScoreRoads;
    midi.RenderMarkingOn(m_pStore);
    return 0;
  }

  ScoreHeader* header = StoreGetCurrentHeader(m_pStore);
  // This must be set before FinishRecognition, which derives its voice-joining tolerance from it.
  m_nRecognizedLineSpacing = RecognizedLineSpacing(header);
  CursorReset(header, 3);
  CursorEnterPart(header, 3, 0);
  // An opening 4/2 halves the tempo, for instance 120 to 60. The stored tempo may be negative, so
  // the playback service gets its absolute value.
  if (RdOpensInFourTwo(header, 3)) header->tempo = static_cast<int16_t>(header->tempo / 2);
  midi.SetOpeningTempo(m_pStore, std::abs(header->tempo));
  midi.PrepareOutput(m_pStore);
  m_pScore->SetScoreHeader(header);
  m_pScore->NormalizeStaffGroups(3);
  ++theScoreDocumentSettings.recognitionCount;
  StoreSetRecordMode(m_pStore, 1);
  StoreSetUndoEnabled(m_pStore, 1);
  // Untitled until the user saves it: Save asks where, proposing <page>.enf beside the page.
  const QString title = QFileInfo(name + QStringLiteral(".enf")).fileName();
  m_strProposedPath = pageFolder.isEmpty() || name.isEmpty() ? QString() : QDir(pageFolder).filePath(title);
  SetTitle(title);
  midi.RenamePartner(m_pStore, GetPathName(), GetTitle());
  midi.SetPartnerModified(m_pStore, false);
  DocumentHost().PostMainCommand(kUnifyAfterRecognition);
  DocumentHost().PostMainCommand(kSystemReport);
  m_pScore->RebuildTempoBuffer();
  ScoreAssignVoiceChannels(header);
  ScoreResetVoiceRecords(header);
  // The pans are written after the voice records are reset, so the reset cannot overwrite them,
  // and before the playback is rendered.
  RdSetDefaultPans(header);
  midi.RenderScorePlayback(header, 0, 256);
  FinishRecognition();
  midi.RenderMarkingOn(m_pStore);
  {
    RowGuard guard(header, 3);
    for (int part = 0; part < ScoreGetPartCount(header); ++part) {
      CursorReset(header, 3);
      if (!CursorEnterPart(header, 3, part)) continue;
      uint8_t* block = header->rows[3].partBlock;
      // Keeps the refused-voice bit 0x80, clears the other bits and sets the limit to 4: 0x83
      // becomes 0x84, and 0x02 becomes 0x04.
      block[part_block::kVoiceLimit] = static_cast<uint8_t>((block[part_block::kVoiceLimit] & 0x84) | 0x04);
      block[part_block::kFlags] &= 0x7F;
    }
  }
  // Never saved: closing it asks like any changed document.
  SetModifiedFlag(true);
  bits &= ~app_mode::kNewScoreRoads;
  return 1;
}

// Adds to the open score, so unlike RecognitionRoad it keeps the title and tempo and does not ask
// about dropped voices. It returns 0 after a cancel or a failed run.
int CEMFDoc::RecognizeIntoScore() {
  if (!m_pStore || !m_pScore || !ChooseRecognitionPages()) return 0;
  const int result = ScoreRoads().RecognizeImageFiles(*this);
  if (result >= 0) m_nRecognizedLineSpacing = RecognizedLineSpacing(StoreGetCurrentHeader(m_pStore));
  FinishRecognition();
  DropPageList();
  if (result < 0) {
    ShowMessageBox(kAppTitle, kRecognitionFailed, 0, MB_ICONEXCLAMATION, nullptr);
    return 0;
  }
  ++theScoreDocumentSettings.recognitionCount;
  ScoreHeader* header = StoreGetCurrentHeader(m_pStore);
  // The part count after the run decides how undo begins: a single part goes through
  // UndoStartHistory, while several parts get record mode and undo switched on, as in
  // RecognitionRoad.
  if (ScoreGetPartCount(header) == 1) {
    UndoStartHistory(m_pStore);
  } else {
    StoreSetRecordMode(m_pStore, 1);
    StoreSetUndoEnabled(m_pStore, 1);
  }
  SetModifiedFlag(true);
  m_bPageImagesAssociated = 1;
  ScoreAssignVoiceChannels(header);
  ScoreResetVoiceRecords(header);
  ScoreMidi().RenderScorePlayback(header, 0, 256);
  return 1;
}

void CEMFDoc::TakeRecognizedHeadWidth(int width) {
  // Pages without a measured width count in neither field: 12, 0 and 14 leave a sum of 26 over 2
  // pages.
  if (width <= 0) return;
  m_nHeadWidthSum += width;
  ++m_nHeadWidthPages;
}

int CEMFDoc::MatchGuitarChords() {
  if (!m_pScore || !m_pScore->GetScoreHeader()) return 0;
  SetCurrentScoreStore(m_pStore);
  CGuitarChordLibrary library;
  return MatchScoreGuitarChords(*m_pScore, library);
}

// Runs the finishing passes in a fixed order over the recognised score and returns 1 in every
// case. Both recognition roads call it after storing the line spacing.
int CEMFDoc::FinishRecognition() {
  using Pass = RecognitionFinishingService;
  RecognitionFinishingService& passes = RecognitionFinishing();
  passes.RunPass(*this, Pass::kMatchGuitarChords, 0);
  passes.RunPass(*this, Pass::kStemEnds, 0);
  passes.RunPass(*this, Pass::kSignatures, 0);
  // Joining of offset voices: tolerance from the recognised line spacing.
  const int join = reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings)[recognition_option_fields::kJoinOffsetVoices];
  if (join == 0) {
    UpdateAllViews(nullptr, 1, nullptr);
  } else {
    // With a line spacing of 20, setting 1 gives 20 / 8 = 2, setting 2 gives 5 and setting 3 gives
    // 10, all in whole numbers. A spacing of 0 gives no tolerance at all.
    const int tolerance =
        join == 1 ? m_nRecognizedLineSpacing / 8 : (join - 1) * m_nRecognizedLineSpacing / 4;
    passes.RunPass(*this, Pass::kJoinVoices, tolerance);
  }
  // This pass runs only when row 0 stands in a part that has more than one page.
  ScoreHeader* header = m_pStore ? StoreGetCurrentHeader(m_pStore) : nullptr;
  if (header && CursorGetDepth(header, 0) >= kDepthPart && CursorGetPageCount(header, 0) > 1)
    passes.RunPass(*this, Pass::kNoteSlurTies, 0);
  passes.RunPass(*this, Pass::kBeamsSlurs, 0);
  passes.RunPass(*this, Pass::kStemNotes, 0);
  passes.RunPass(*this, Pass::kFinalPass, 0);
  return 1;
}
