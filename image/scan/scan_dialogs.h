// The small windows around scanning: whether a scanner is there at all, the next-page question
// of a multi-page scan, the two choices after a scan, and the warning before recognition.
#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// 1 when SANE starts and lists a local device, else 0.
int HasTwainDriver();

// "Scan" (template 204): Next Page (IDOK), Finish (ends with 1024), Cancel.
class CScanNextPageDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 204, IDC_COUNT = 1088, IDC_FINISH = 1024 };
  explicit CScanNextPageDlg(int pagesScanned, QWidget* parent = nullptr);
  QLabel* CountLabel() const { return count_; }

 private:
  QLabel* count_;
};

// The choice after the program's scan dialog (template 182): "Save As and Begin Recognition"
// (IDOK), "Open Pages in Image Editor" (1024), "Cancel".
class CScanChoiceDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 182, IDC_OPEN_IN_EDITOR = 1024 };
  explicit CScanChoiceDlg(QWidget* parent = nullptr);
};

// The choice after each page scanned through the scanner's own interface (template 20780): save
// and recognise (IDOK), open in the image editor (1024), scan the next page (1025), Cancel.
class CTwainScanChoiceDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 20780, IDC_OPEN_IN_EDITOR = 1024, IDC_NEXT_PAGE = 1025 };
  explicit CTwainScanChoiceDlg(QWidget* parent = nullptr);
  void EnableNextPage(bool on);
  QPushButton* Button(int code) const;
};

// The warning before scanned pages are recognised (template 193): the open scores will be closed;
// OK goes on. It beeps when it opens.
class CScanWarningDlg : public QDialog {
  Q_OBJECT

 public:
  enum { kTemplateId = 193 };
  explicit CScanWarningDlg(QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;
};
