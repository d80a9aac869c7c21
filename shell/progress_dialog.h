// The shared progress dialog of long operations. Operations nest: an operation that opens the
// dialog while another has it open reuses the same window. The bar's range is 0..1000 and its text
// is mirrored to the main frame's status bar. A cancellable dialog pumps the message queue when the
// bar moves and is cancelled by closing it; while it is open, input to every other window is
// blocked. A result of 0 from a pumping function is the user's cancel: the operation stops and
// calls CloseProgress as usual.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QProgressBar;
class QPushButton;

class CProgressDlg : public QDialog {
  Q_OBJECT

 public:
  enum { IDC_PROGRESS = 1168, IDC_TEXT = 1088, IDC_ICON = 1089 };

  CProgressDlg(QWidget* parent, bool cancellable);
  ~CProgressDlg() override;

  // nullptr keeps the text; then the text is copied into the status bar.
  void SetText(const QString* text);
  // 0 keeps the text.
  void SetTextId(unsigned id);
  // Pumps pending events of a cancellable dialog; false when the dialog is gone.
  bool PumpMessages();

  QString Text() const;
  bool IsCancellable() const { return cancellable_; }
  QProgressBar* Bar() const { return bar_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* Icon() const { return icon_; }

  int nesting = 0;
  int step = 10;

 public slots:
  // The Cancel button, Esc and the close box.
  void reject() override;

 private:
  bool cancellable_;
  QProgressBar* bar_;
  QLabel* text_;
  QPushButton* cancel_;
  QLabel* icon_;
  bool waitCursor_ = false;

  friend void DestroyProgressDialog(CProgressDlg* dialog);
};

// The current dialog; null when none is open and after the user cancelled.
extern QPointer<CProgressDlg> theProgressDlg;

// Non-zero while the dialog exists; 0 when it was cancelled.
int OpenProgress(unsigned textId, bool cancellable);
// 1 when a level was closed, 0 without a dialog.
int CloseProgress();
int SetProgressPos(int pos);
int OffsetProgressPos(int delta);
int StepProgress();
int SetProgressText(const QString& text);
int GetProgressPos();
// The previous step; 0 without a dialog.
int SetProgressStep(int step);
int SetProgressRange(int low, int high);
