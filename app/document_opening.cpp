// The application's templates by kind bit, opening a file with the template of its extension while
// keeping the MIDI family apart, and the commands that open or make documents.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>

#include "shell/confirmation.h"
#include "shell/message_box.h"
#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "app/score_controllers.h"
#include "app/score_midi_pairs.h"
#include "playback/midi_pair_registry.h"
#include "settings/settings_records.h"
#include "app/shell_utilities.h"
#include "app/shell_windows.h"
#include "image/import/pdf_import.h"
#include "platform/docview/framework_messages.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "platform/ui/key_state.h"
#include "platform/ui/modal.h"
#include "platform/win_types.h"
#include "score/document/emf_doc.h"

namespace {
constexpr unsigned kReloadQuestion = 26;
constexpr unsigned kOnlyDocument = 27;
constexpr unsigned kCloseAllOfKind = 28;
constexpr unsigned kSelectFolder = 24621;
constexpr unsigned kNiffFilter = 24738;
constexpr int kIdYes = 6;
constexpr unsigned kFailedToOpen = 24850;
constexpr unsigned kScoreAndMidiKinds = 24703;

const QString kMidi = QStringLiteral("MIDI");

// The filter pairs of the open dialog, in filter-index order.
QStringList OpenFilters() {
  // The position is the meaning: ChooseOpenDialogStart and the open commands use 1 for scores, 2
  // for MIDI and 3 for images, so reordering this list breaks them.
  return {QStringLiteral("Orvanta Files (*.enf)"), QStringLiteral("MIDI Files (*.rmi *.mid *.midi)"),
          QStringLiteral("Image Files (*.tif *.pdf *.bmp)"), QStringLiteral("All files (*)")};
}

bool ScoreMidiFamilyOpen() {
  return theApp->CountOpenDocuments(doc_kind::kMidi) > 0 || CountUnboundScoreMidiPairs() > 0 ||
         CountScoreMidiViews() > 0;
}

void CloseMidiPartnersOfScores() {
  DestroyScoreMidDoc(nullptr);
  if (DocTemplate* scores = theApp->GetDocTemplate(doc_kind::kScore)) {
    // A copy, so the loop stays valid if closing a partner window changes the template's list.
    const std::vector<Document*> docs = scores->Documents();
    for (Document* doc : docs) CloseMidiPartnerWindows(doc);
  }
}

// Whether `path` can be opened as a document of `kind`: it opens for reading and starts as a file of
// its kind does. Checked before any window is closed for it.
bool LooksReadable(unsigned kind, const QString& path) {
  QFile file(path);
  if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) return false;
  // A file shorter than four bytes gives a shorter array and so matches none of the four-byte
  // marks.
  const QByteArray head = file.read(4);
  if (kind == doc_kind::kScore) return head == "ENF " || head == "EMNF";
  if (kind & doc_kind::kMidi) return head == "MThd" || head == "RIFF";
  if (kind == doc_kind::kImage) {
    // The header may lie further into the file, so the first four bytes do not decide for a PDF.
    if (path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) return PdfHeaderOffset(path) >= 0;
    // The lengths are given because these marks contain a zero byte, which would end an ordinary
    // string.
    return head == QByteArray("II*\0", 4) || head == QByteArray("MM\0*", 4) || head.startsWith("BM");
  }
  return true;
}

// The kind a view was made for, set by its template.
unsigned KindOfView(const View* view) {
  if (!view) return 0;
  const unsigned kind = view->ViewKind();
  // Views that report kind 0 fall back on the "viewKind" property; if that is missing too, the
  // result is 0.
  return kind ? kind : view->property("viewKind").toUInt();
}
}  // namespace

int CNotationApp::CountOpenDocuments(unsigned mask) const {
  int count = 0;
  // Bit i of the mask stands for the i-th template, so the registration order must match the kind
  // bits: mask 30 counts templates 1 to 4.
  const auto& templates = const_cast<CNotationApp*>(this)->Docs().Templates();
  for (size_t i = 0; i < templates.size(); ++i)
    if (mask & (1u << i)) count += static_cast<int>(templates[i]->Documents().size());
  return count;
}

DocTemplate* CNotationApp::GetDocTemplate(unsigned mask) const {
  const auto& templates = const_cast<CNotationApp*>(this)->Docs().Templates();
  // With several bits set, the template of the lowest one is returned.
  for (size_t i = 0; i < templates.size(); ++i)
    if (mask & (1u << i)) return templates[i].get();
  return nullptr;
}

unsigned CNotationApp::IsActiveViewKind(unsigned mask) const { return mask & KindOfView(GetActiveView()); }

Document* CNotationApp::ActiveDocumentOrNull() const { return GetActiveDocument(); }

bool CNotationApp::CloseTemplates(unsigned mask) {
  const auto& templates = Docs().Templates();
  for (size_t i = 0; i < templates.size(); ++i) {
    if (!(mask & (1u << i)) || templates[i]->Documents().empty()) continue;
    // Each template is saved and closed before the next is looked at. A refused save stops the
    // run, with the earlier templates already closed, so callers must give up on false.
    if (!templates[i]->SaveAllModified()) return false;
    templates[i]->CloseAllDocuments();
  }
  return true;
}

// Works in a fixed order: a document already open is handled first, then the file is checked, then
// conflicting documents are closed with the user's consent, and only then is the file opened.
Document* CNotationApp::OpenDocumentFile(const QString& path) {
  const unsigned kind = DocumentKindOfPath(path);
  DocTemplate* docTemplate = GetDocTemplate(kind);
  if (!docTemplate) return AppBase::OpenDocumentFile(path);
  Document* match = nullptr;
  if (docTemplate->MatchDocType(path, &match) == DocTemplate::yesAlreadyOpen && match) {
    bool reload = false;
    // Only a modified document raises the reload question; an unmodified one is simply brought to
    // the front.
    if (match->IsModified()) {
      const QString text = LoadResString(kReloadQuestion).replace(QStringLiteral("%1"), match->GetTitle());
      reload = ShowMessageBoxCaption(57344, text, 0, MB_YESNO, nullptr) == kIdYes;
    }
    if (reload) {
      // Closing the open copy lets the code below read the file again from disk.
      match->OnCloseDocument();
    } else {
      if (View* view = match->FirstView())
        if (MdiChildFrame* frame = view->GetParentFrame()) frame->ActivateFrame();
      if (MainFrame()) MainFrame()->activateWindow();
      return match;
    }
  }
  // A kind that makes no documents yet, or a file that cannot be read, fails before anything is
  // closed.
  auto* kindTemplate = dynamic_cast<KindTemplate*>(docTemplate);
  // A template that is no KindTemplate skips the first test and is judged by the file alone.
  if ((kindTemplate && !kindTemplate->MakesDocuments()) || !LooksReadable(kind, path)) {
    FrameworkMessages().ShowMessage(LoadResString(kFailedToOpen).arg(QDir::toNativeSeparators(path)), MB_ICONEXCLAMATION);
    return nullptr;
  }
  if (kind == doc_kind::kMidiOverview) {
    // A MIDI document has to be the only one, so documents of every kind count here.
    if (CountOpenDocuments(doc_kind::kAll) > 0 || CountUnboundScoreMidiPairs() > 0) {
      // Declining is not reported as a failure: the active document is returned, or null when
      // there is none.
      if (AskConfirmation(kOnlyDocument, kMidi) != IDOK) return ActiveDocumentOrNull();
      if (!CloseTemplates(doc_kind::kAll)) return ActiveDocumentOrNull();
      DestroyScoreMidDoc(nullptr);
    }
  } else if (kind == doc_kind::kScore) {
    // Other scores stay open; only the MIDI side has to go, including the partner windows of the
    // open scores.
    if (ScoreMidiFamilyOpen()) {
      if (AskConfirmation(kCloseAllOfKind, kMidi) != IDOK) return ActiveDocumentOrNull();
      if (!CloseTemplates(doc_kind::kMidi)) return ActiveDocumentOrNull();
      CloseMidiPartnersOfScores();
    }
  } else if (CountOpenDocuments(doc_kind::kMidi) > 0 || CountUnboundScoreMidiPairs() > 0) {
    // An image leaves scores and their partner windows alone and displaces only MIDI documents and
    // unbound pairs.
    if (AskConfirmation(kCloseAllOfKind, kMidi) != IDOK) return ActiveDocumentOrNull();
    if (!CloseTemplates(doc_kind::kMidi)) return ActiveDocumentOrNull();
    DestroyScoreMidDoc(nullptr);
  }
  Document* doc = docTemplate->OpenDocumentFile(path, true);
  if (doc && kind == doc_kind::kScore) RenameScoreMidiPartner(doc);
  // The document's own path is preferred; the requested one stands in when the document has none.
  if (doc) AddToRecentFileList(doc->GetPathName().isEmpty() ? path : doc->GetPathName());
  return doc;
}

void CNotationApp::OnFileOpen() {
  QFileDialog dialog(MainFrame(), QString());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setOption(QFileDialog::ReadOnly, false);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  const QStringList filters = OpenFilters();
  dialog.setNameFilters(filters);
  const OpenDialogStart start =
      ChooseOpenDialogStart(AppModeBits, IsActiveViewKind(doc_kind::kAll), theApplicationSettings.openFilterIndex);
  // The index counts from 1, the list from 0. A stored index past the end falls back to the first
  // filter.
  dialog.selectNameFilter(filters.value(start.filterIndex - 1, filters.front()));
  QString folder;
  // Holding Shift and Ctrl lets the user browse for a start folder; cancelling that falls back to
  // the stored one.
  if (ShiftAndCtrlHeld()) {
    QApplication::beep();
    if (BrowseForFolder(kSelectFolder, folder) != 1) folder.clear();
  }
  if (folder.isEmpty() && start.folderSetting) folder = GetSettingString(start.folderSetting);
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  if (RunModal(dialog) != QDialog::Accepted) return;
  // Stored only once the dialog is accepted. A filter not found in the list gives -1 + 1 = 0,
  // which reads as the first filter next time.
  theApplicationSettings.openFilterIndex = static_cast<uint8_t>(filters.indexOf(dialog.selectedNameFilter()) + 1);
  // The files are opened one after another, so each may raise its own questions and close what the
  // one before it opened.
  for (const QString& path : dialog.selectedFiles()) OpenDocumentFile(path);
}

void CNotationApp::OnFileOpenEnf() {
  // The bit makes ChooseOpenDialogStart keep the index set here instead of deriving one from the
  // active view.
  AppModeBits |= app_bits::kPresetOpenFilter;
  theApplicationSettings.openFilterIndex = 1;
  OnFileOpen();
}

void CNotationApp::OnFileOpenImage() {
  AppModeBits |= app_bits::kPresetOpenFilter;
  theApplicationSettings.openFilterIndex = 3;
  OnFileOpen();
}

void CNotationApp::OnFileNew() { OnFileNewScore(); }

void CNotationApp::OnFileNewScore() {
  if (ScoreMidiFamilyOpen() && AskConfirmation(kCloseAllOfKind, kMidi) != IDOK) return;
  // Even after the user agrees, a refused save ends the command before a new score is made.
  if (!CloseTemplates(doc_kind::kMidi)) return;
  CloseMidiPartnersOfScores();
  // The empty path asks the template for a new document.
  if (DocTemplate* scores = GetDocTemplate(doc_kind::kScore)) scores->OpenDocumentFile(QString(), true);
}

void CNotationApp::OnFileNewMidi() {
  if ((CountOpenDocuments(doc_kind::kAll) > 0 || CountUnboundScoreMidiPairs() > 0) &&
      AskConfirmation(kOnlyDocument, kMidi) != IDOK)
    return;
  // Scores and images are closed too, not just the MIDI family.
  if (!CloseTemplates(doc_kind::kAll)) return;
  DestroyScoreMidDoc(nullptr);
  CreateScoreMidDoc(nullptr, nullptr);
}

void CNotationApp::OnFileImport() {
  QFileDialog dialog(MainFrame(), QString());
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  dialog.setDefaultSuffix(QStringLiteral("nif"));
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  // The resource string is split at '|' and only its first part becomes the filter.
  const QStringList parts = LoadResString(kNiffFilter).split('|', Qt::SkipEmptyParts);
  if (!parts.isEmpty()) dialog.setNameFilter(parts.front());
  if (RunModal(dialog) != QDialog::Accepted) return;
  for (const QString& path : dialog.selectedFiles()) {
    // The path and the bit must be in place before the new score is made. Each selected file goes
    // through File New separately.
    NiffImportPath = path;
    AppModeBits |= app_bits::kNiffImport;
    OnFileNewScore();
    // A refused File New leaves the bit set: the next File New would import again.
    AppModeBits &= ~app_bits::kNiffImport;
  }
}

void CNotationApp::OnConvertMidiToEnf() {
  // Asks nothing and closes nothing: the score is made from the current MIDI document.
  AppModeBits |= app_mode::kMidiConversion;
  // The bit is up only while the template makes the document, so later new scores do not start as
  // conversions.
  if (DocTemplate* scores = GetDocTemplate(doc_kind::kScore)) scores->OpenDocumentFile(QString(), true);
  AppModeBits &= ~app_mode::kMidiConversion;
}

int CNotationApp::CloseForRecognition() {
  // Images are not counted or closed, so the page to be recognized can stay open.
  if ((CountOpenDocuments(doc_kind::kScore | doc_kind::kMidi) > 0 ||
       CountUnboundScoreMidiPairs() > 0) &&
      AskConfirmation(kCloseAllOfKind, LoadResString(kScoreAndMidiKinds).left(16)) != IDOK)
    return 0;
  if (!CloseTemplates(doc_kind::kScore | doc_kind::kMidi)) return 0;
  DestroyScoreMidDoc(nullptr);
  return 1;
}

void CNotationApp::OnFileRecognize() {
  // The page image being looked at is offered first.
  const Document* image = IsActiveViewKind(doc_kind::kImage) ? GetActiveDocument() : nullptr;
  // Read before anything is closed, since closing documents can change which one is active.
  const QString page = image ? image->GetPathName() : QString();
  if (!CloseForRecognition()) return;
  // Set only after the closing succeeded, so a refused command leaves the earlier offer as it was.
  CEMFDoc::PageImageToOffer() = page;
  AppModeBits |= app_mode::kRecognition;
  if (DocTemplate* scores = GetDocTemplate(doc_kind::kScore)) scores->OpenDocumentFile(QString(), true);
}
