/*
 * Keeps one progress dialog for the whole program and lets nested operations share it.
 * OpenProgress creates it or raises its nesting count, and the position and text calls update it
 * and pump messages, which is where a cancel gets noticed. CloseProgress lowers the count and
 * destroys the dialog at zero, so opens and closes must be paired. A result of 0 from the opening,
 * position and text calls tells the operation that its dialog is gone.
 */
#include "shell/progress_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "shell/shell_services.h"
#include "platform/resources.h"

// A QPointer turns null when the dialog is deleted, for instance together with its parent window.
QPointer<CProgressDlg> theProgressDlg;

namespace {

constexpr unsigned kIdleText = 57345;
constexpr int kRangeHigh = 1000;

// An operation holds a dialog from its opening to its last close or the cancel; a dialog whose
// window went away meanwhile is reported to the next opening as a cancel.
bool operationOpen = false;

// Also runs when a nested operation opens or closes, so the outer one must set its range and
// position again afterwards.
void Rewind(CProgressDlg& dialog) {
  dialog.Bar()->setRange(0, kRangeHigh);
  dialog.Bar()->setValue(0);
}

int MoveTo(int pos) {
  QProgressBar* bar = theProgressDlg->Bar();
  // QProgressBar ignores a value outside its range, so the position is clamped to make the bar
  // stop at its end.
  bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
  // Pumping may cancel the dialog, so neither `bar` nor the global pointer may be relied on after
  // this call.
  return theProgressDlg->PumpMessages() ? 1 : 0;
}

}  // namespace

// Ends the dialog: the wait cursor, the current pointer, the status text and the window.
void DestroyProgressDialog(CProgressDlg* dialog) {
  // Override cursors stack, so the one set in the constructor must be restored exactly once; the
  // destructor tests the same flag.
  if (dialog->waitCursor_) {
    QApplication::restoreOverrideCursor();
    dialog->waitCursor_ = false;
  }
  if (theProgressDlg == dialog) theProgressDlg = nullptr;
  operationOpen = false;
  ShellFrame().SetStatusText(LoadResString(kIdleText));
  // The window is just hidden here; deleting it is left to the caller, since reject() and
  // CloseProgress need different ways.
  dialog->hide();
}

CProgressDlg::CProgressDlg(QWidget* parent, bool cancellable)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), cancellable_(cancellable) {
  setObjectName(QStringLiteral("progress"));
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  text_ = new QLabel(QStringLiteral("Time consuming operation, please wait..."), this);
  cancel_ = new QPushButton(LoadResString(24603), this);
  icon_ = new QLabel(this);
  icon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
  connect(cancel_, &QPushButton::clicked, this, &CProgressDlg::reject);

  auto* row = new QHBoxLayout;
  row->addWidget(text_, 1);
  row->addWidget(cancel_);
  row->addWidget(icon_);
  auto* column = new QVBoxLayout(this);
  column->addWidget(bar_);
  column->addLayout(row);
  cancel_->setVisible(cancellable);
  icon_->setVisible(!cancellable);
  Rewind(*this);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  waitCursor_ = true;
  // Input to every other window waits until the operation ends.
  setWindowModality(Qt::ApplicationModal);
}

CProgressDlg::~CProgressDlg() {
  // Covers a dialog deleted without passing through DestroyProgressDialog, which would otherwise
  // leave the wait cursor on.
  if (waitCursor_) QApplication::restoreOverrideCursor();
}

void CProgressDlg::SetText(const QString* text) {
  // Null keeps the label as it is and still repeats it in the status bar.
  if (text) text_->setText(*text);
  ShellFrame().SetStatusText(text_->text());
}

void CProgressDlg::SetTextId(unsigned id) {
  if (id == 0) {
    SetText(nullptr);
    return;
  }
  const QString text = LoadResString(id);
  SetText(&text);
}

QString CProgressDlg::Text() const { return text_->text(); }

bool CProgressDlg::PumpMessages() {
  if (!cancellable_) {
    // Nothing is dispatched; the dialog is painted in place so that it still shows the progress.
    repaint();
    return true;
  }
  if (theProgressDlg) QCoreApplication::processEvents(QEventLoop::AllEvents);
  // A click on Cancel handled inside processEvents has cleared the global pointer by now, so false
  // means cancelled.
  return theProgressDlg != nullptr;
}

void CProgressDlg::reject() {
  setResult(QDialog::Rejected);
  // A dialog that has already ended is no longer the current one, so a second reject does nothing.
  if (theProgressDlg != this) return;
  DestroyProgressDialog(this);
  // The call comes from the button's click, often inside this object's own PumpMessages, so
  // deleting at once would destroy an object still in use.
  deleteLater();
}

int OpenProgress(unsigned textId, bool cancellable) {
  // The window vanished during an operation: this opening fails once to report it, and the next
  // one creates a new dialog.
  if (operationOpen && !theProgressDlg) {
    operationOpen = false;
    return 0;
  }
  if (theProgressDlg) {
    // The inner operation's `cancellable` is ignored; the dialog keeps the mode it was created
    // with.
    ++theProgressDlg->nesting;
    theProgressDlg->SetTextId(textId);
    Rewind(*theProgressDlg);
    return theProgressDlg->PumpMessages() ? 1 : 0;
  }
  auto* dialog = new CProgressDlg(ShellFrame().MainWindow(), cancellable);
  dialog->SetTextId(textId);
  dialog->nesting = 1;
  theProgressDlg = dialog;
  operationOpen = true;
  dialog->show();
  // Paints at once, because the caller starts its work without returning to the event loop.
  dialog->repaint();
  return 1;
}

int CloseProgress() {
  // Read before the window is destroyed and set again afterwards, so that closing leaves the
  // current store unchanged.
  ScoreStore* store = ScoreStores().GetCurrentScoreStore();
  if (!theProgressDlg) {
    operationOpen = false;
    return 0;
  }
  // After two openings the first close brings the count to 1 and rewinds the bar; the second
  // brings it to 0 and destroys the dialog.
  if (--theProgressDlg->nesting > 0) {
    Rewind(*theProgressDlg);
    return 1;
  }
  // The pointer is copied because DestroyProgressDialog clears the global one before the delete.
  CProgressDlg* dialog = theProgressDlg;
  DestroyProgressDialog(dialog);
  delete dialog;
  ScoreStores().SetCurrentScoreStore(store);
  return 1;
}

int SetProgressPos(int pos) { return theProgressDlg ? MoveTo(pos) : 0; }

// Unlike StepProgress this stops at the end: 990 plus 20 in a range up to 1000 gives 1000.
int OffsetProgressPos(int delta) { return theProgressDlg ? MoveTo(theProgressDlg->Bar()->value() + delta) : 0; }

int StepProgress() {
  if (!theProgressDlg) return 0;
  const QProgressBar* bar = theProgressDlg->Bar();
  int pos = bar->value() + theProgressDlg->step;
  // Past either end the bar starts over, as the system's progress control does.
  if (pos > bar->maximum() || pos < bar->minimum()) pos = bar->minimum() + (pos - bar->maximum());
  return MoveTo(pos);
}

int SetProgressText(const QString& text) {
  if (!theProgressDlg) return 0;
  theProgressDlg->SetText(&text);
  return theProgressDlg->PumpMessages() ? 1 : 0;
}

int GetProgressPos() { return theProgressDlg ? theProgressDlg->Bar()->value() : 0; }

int SetProgressStep(int step) {
  if (!theProgressDlg) return 0;
  // Returns the previous step, so a caller can put it back later.
  return std::exchange(theProgressDlg->step, step);
}

int SetProgressRange(int low, int high) {
  if (!theProgressDlg) return 0;
  // Limits are reduced to unsigned 16-bit values, so 70000 becomes 4464. No messages are pumped
  // here, so a pending cancel goes unnoticed until the next update.
  theProgressDlg->Bar()->setRange(static_cast<uint16_t>(low), static_cast<uint16_t>(high));
  return 1;
}
