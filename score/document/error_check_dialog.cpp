/*
 * Runs a search for wrong measures from a modeless dialog that stays open while the score is
 * edited. RunErrorCheck creates the dialog or reuses the open one; activation picks the document,
 * FindNextError searches it and fills in the labels, and OnContinue repeats the search. The mode
 * decides whether the button first steps past the shown measure, and the position itself lives in
 * the score's error mark, not in the dialog. Finish resets the marks of the open documents and
 * disposes of the dialog.
 */
#include "score/document/error_check_dialog.h"

#include <QApplication>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

#include "score/engine/current_store.h"
#include "platform/docview/app_base.h"
#include "platform/resources.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/engine/error_check.h"
#include "score/model/score_store.h"
#include "shell/message_box.h"
#include "shell/shell_services.h"

// Becomes null by itself when the dialog is destroyed, for instance along with its parent window.
QPointer<CErrorCheckDlg> theErrorCheckDlg;

namespace {

constexpr unsigned kCheckTitle = 57344;
constexpr unsigned kTooLongText = 57352, kTooShortText = 57353, kFinishedText = 57354;
constexpr unsigned kResumeText = 57355, kIgnoreText = 24600;
// The editing modes switched off while the check is active.
constexpr uint32_t kCheckEditModes = 0x30BFF8;

// The main frame's active document when it is a score document.
CEMFDoc* ActiveScoreDocument() {
  // Null when there is no application object, no active document, or one of another kind.
  AppBase* app = AppBase::Get();
  return app ? qobject_cast<CEMFDoc*>(app->GetActiveDocument()) : nullptr;
}

}  // namespace

CErrorCheckDlg::CErrorCheckDlg(QWidget* parent, CEMFDoc* commandDocument)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), commandDocument_(commandDocument) {
  setWindowTitle(QStringLiteral("Error Check"));
  setProperty("templateId", kTemplateId);
  setModal(false);
  // Each value label is named after its numeric control id, and its text can be selected with the
  // mouse.
  auto field = [this](int id) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::number(id));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
  };
  scorePart_ = field(IDC_SCORE_PART);
  part_ = field(IDC_PART);
  measure_ = field(IDC_MEASURE);
  voice_ = field(IDC_VOICE);
  message_ = field(IDC_MESSAGE);
  message_->setWordWrap(true);
  message_->setMinimumWidth(320);
  continue_ = new QPushButton(LoadResString(kResumeText), this);
  continue_->setObjectName(QString::number(IDC_CONTINUE));
  continue_->setDefault(true);
  quit_ = new QPushButton(QStringLiteral("Quit Check"), this);
  quit_->setObjectName(QString::number(IDC_QUIT));
  connect(continue_, &QPushButton::clicked, this, &CErrorCheckDlg::OnContinue);
  connect(quit_, &QPushButton::clicked, this, &CErrorCheckDlg::OnQuitCheck);

  auto* grid = new QGridLayout(this);
  const std::pair<const char*, QLabel*> rows[] = {
      {"Score Part:", scorePart_}, {"Part:", part_}, {"Measure:", measure_}, {"Voice:", voice_}};
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(rows[i].first), this), i, 0);
    grid->addWidget(rows[i].second, i, 1);
  }
  grid->addWidget(message_, 4, 0, 1, 2);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(continue_);
  buttons->addWidget(quit_);
  grid->addLayout(buttons, 5, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  // Comes last because SetMode needs the continue button. The button stays disabled until an
  // activation finds a score.
  SetMode(kNoDocument);
}

QLabel* CErrorCheckDlg::Static(int id) const {
  switch (id) {
    case IDC_SCORE_PART: return scorePart_;
    case IDC_PART: return part_;
    case IDC_MEASURE: return measure_;
    case IDC_VOICE: return voice_;
    case IDC_MESSAGE: return message_;
    default: return nullptr;
  }
}

void CErrorCheckDlg::SetMode(int mode) {
  mode_ = mode;
  continue_->setText(LoadResString(mode == kIgnore ? kIgnoreText : kResumeText));
  continue_->setEnabled(mode != kNoDocument);
}

// Turns Qt's window activation changes into OnActivate calls, after the base class has handled the
// event.
void CErrorCheckDlg::changeEvent(QEvent* event) {
  QDialog::changeEvent(event);
  if (event->type() == QEvent::ActivationChange) OnActivate(isActiveWindow());
}

void CErrorCheckDlg::OnActivate(bool active) {
  // The dialog is active from its creation on: showing it after a search is no new activation.
  if (active == active_) return;
  active_ = active;
  // Losing the focus turns Ignore back into Resume: the user may have corrected the measure
  // meanwhile, so the next press has to check it again instead of skipping it.
  if (!active) {
    document_ = nullptr;
    if (mode_ != kNoDocument) SetMode(kResume);
    return;
  }
  CEMFDoc* doc = ActiveScoreDocument();
  // The active document wins; the one whose command opened the dialog is only the fallback, and as
  // a QPointer it is null once that document is gone.
  if (!doc) doc = commandDocument_;
  if (!doc || !doc->GetScore() || !doc->GetScore()->GetScoreHeader()) {
    document_ = nullptr;
    SetMode(kNoDocument);
    return;
  }
  document_ = doc;
  SetMode(kResume);
  thePaletteManager.SetFlags(kCheckEditModes, 0);
  thePaletteManager.ClearToolSelection(1);
  thePaletteManager.RefreshCursor(0);
}

// Returns true also when there is no document or no score header, so callers treat having nothing
// to search like reaching the end.
bool CErrorCheckDlg::FindNextError() {
  CEMFDoc* doc = document_;
  CEMFScore* score = doc ? doc->GetScore() : nullptr;
  if (!score || !score->GetScoreHeader()) return true;
  SetCurrentScoreStore(doc->GetStore());
  QApplication::setOverrideCursor(Qt::WaitCursor);
  MeasureError error;
  const bool finished = FindNextMeasureError(*score, &error);
  // Override cursors are stacked in Qt, so this one is taken off before either return; otherwise
  // the wait cursor would stay.
  QApplication::restoreOverrideCursor();
  if (finished) return true;
  // The search counts parts, staves and voices from 0 and the dialog shows them from 1: voices 0
  // and 2 appear as "1, 3".
  scorePart_->setText(QString::number(error.part + 1));
  part_->setText(QString::number(error.staff + 1));
  measure_->setText(error.hasMeasureNumber ? QString::number(error.displayMeasure) : QString());
  QStringList voices;
  for (int v : error.voices) voices << QString::number(v + 1);
  voice_->setText(voices.join(QStringLiteral(", ")));
  message_->setText(LoadResString(error.tooLong ? kTooLongText : kTooShortText));
  // From now on the button skips this measure, until a deactivation sets it back to Resume.
  SetMode(kIgnore);
  for (View* view : doc->Views())
    if (auto* scoreView = qobject_cast<CEMFView*>(view)) scoreView->ScrollToCurrentError();
  doc->UpdateAllViews(nullptr, view_hint::kRepaint);
  return false;
}

void CErrorCheckDlg::OnContinue() {
  if (mode_ == kNoDocument || !document_) return;
  // Ignoring moves the score's error mark on by one before the search starts from it; Resume
  // leaves the mark alone, so the same place is checked again.
  if (mode_ == kIgnore) ++document_->GetScore()->ViewState().ErrorMark().flag;
  if (FindNextError()) Finish(true);
}

void CErrorCheckDlg::OnQuitCheck() { Finish(false); }

void CErrorCheckDlg::Finish(bool announce) {
  ResetErrorCheckAll();
  // Cleared at once because deleteLater destroys the dialog only later; a command given in between
  // must open a new one instead of raising this one. The deferred deletion is needed since this
  // can run inside a click of the dialog's own button.
  if (theErrorCheckDlg == this) theErrorCheckDlg = nullptr;
  hide();
  deleteLater();
  if (announce) ShowMessageBox(kCheckTitle, kFinishedText, 0, MB_ICONINFORMATION, nullptr);
}

void RunErrorCheck(CEMFDoc* commandDocument) {
  if (theErrorCheckDlg) {
    // Set before the window is activated, because OnActivate may fall back on this document.
    theErrorCheckDlg->SetCommandDocument(commandDocument);
    theErrorCheckDlg->show();
    theErrorCheckDlg->raise();
    theErrorCheckDlg->activateWindow();
    return;
  }
  auto* dialog = new CErrorCheckDlg(ShellFrame().MainWindow(), commandDocument);
  theErrorCheckDlg = dialog;
  // Called by hand, as the dialog is still hidden and gets no activation event. It picks the
  // document for the first search and marks the dialog active, so the real activation on show
  // returns early and leaves the found error and the Ignore mode standing.
  dialog->OnActivate(true);
  if (!dialog->FindNextError()) {
    dialog->show();
    return;
  }
  // Nothing to show: the dialog goes without ever having been visible, and the finished message is
  // given here because OnQuitCheck itself gives none.
  dialog->OnQuitCheck();
  ShowMessageBox(kCheckTitle, kFinishedText, 0, MB_ICONINFORMATION, nullptr);
}

// Also repaints the views, so that a highlighted measure does not stay on screen; documents
// without a score are passed over.
void ResetErrorCheckAll() {
  for (CEMFDoc* doc : OpenScoreDocuments()) {
    CEMFScore* score = doc->GetScore();
    if (!score) continue;
    score->ViewState().ErrorMark().Reset();
    doc->UpdateAllViews(nullptr, view_hint::kRepaint);
  }
}

void CEMFDoc::OnEditErrorCheck() { RunErrorCheck(this); }
