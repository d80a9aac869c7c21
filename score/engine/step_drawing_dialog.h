// The prompt of the drawing debug mode: the row painter shows it after each object it draws, with
// the object's record offset and tag in the caption.
#pragma once

#include <QDialog>

class CStepDrawingDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 176;
  CStepDrawingDlg(int recordOffset, const char tag[4], QWidget* parent = nullptr);
  // "%04d - %c%c%c%c" of the offset and the tag.
  static QString Caption(int recordOffset, const char tag[4]);
};

// The prompt after the object just drawn (its offset in the staff stream and its four-character
// tag); Cancel ends the mode (clears its bit of the application's mode word).
void StepDrawingStop(int recordOffset, const char tag[4]);
