// The MIDI input monitor (dialog 188): the last 16 lines of what the program's inputs receive, the
// thru switch and a button that closes every input. Lines arrive from the input thread as posted
// messages and are added here, on the user-interface thread.
#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QListWidget;
class QPushButton;

class CMidiInMonitorDlg : public QDialog {
 public:
  static constexpr int kMaxLines = 16;
  enum ControlId { kListId = 1120, kThruId = 1040, kOutputId = 1137, kInputId = 1136, kCloseInputsId = 1025 };

  explicit CMidiInMonitorDlg(QWidget* parent = nullptr);
  ~CMidiInMonitorDlg() override;

  QListWidget* list() const { return list_; }
  QCheckBox* thru() const { return thru_; }
  // One monitor line: a new line for data, appended to the last one for buffered data.
  void AddLine(uint32_t kind, uint32_t message, uint32_t timestamp);

 public slots:
  void done(int result) override;

 protected:
  void customEvent(QEvent* event) override;

 private:
  QListWidget* list_;
  QCheckBox* thru_;
  QComboBox* output_;
  QComboBox* input_;
  QPushButton* closeInputs_;
};
