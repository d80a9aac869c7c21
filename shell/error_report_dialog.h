// The Error Report dialog: the entries of the image library's error stack, each with its code,
// reporting function, line, two further values and the text of its code. It only lists.
#pragma once

#include <QDialog>

class QPlainTextEdit;

// Reads entry `index` of the error stack (the image library's GetImageErrorEntry).
using ErrorEntryReader = void (*)(int index, int* code, char* name, int nameSize, int* line, long* value1,
                                  long* value2);

class ErrorReportDialog : public QDialog {
  Q_OBJECT

 public:
  enum { IDD = 11005, IDC_ICON = 11015, IDC_LOG = 11016, IDC_SAVE_LOG = 11017, IDC_TO_CLIPBOARD = 11018,
         IDC_CLEAR_LOG = 11019 };

  // `parent` null: the main window.
  explicit ErrorReportDialog(ErrorEntryReader reader, QWidget* parent = nullptr);

  // Lists `count` entries (none when negative), sounds the error beep and runs the dialog.
  int Run(int count);
  QPlainTextEdit* Log() const { return log_; }

  // The line of one entry as listed, at most 255 characters.
  static QString EntryLine(int index, const char* name, int line, int code, long value1, long value2);

 private:
  void Fill();

  ErrorEntryReader reader_;
  int count_ = -1;
  QPlainTextEdit* log_;
};
