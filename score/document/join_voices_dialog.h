// The Join Voices dialog: the greatest horizontal distance, 1 to 20, at which offset voices are
// joined into one chord column.
#pragma once

#include <QDialog>

class QLineEdit;

class CJoinVoicesDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 224;
  static constexpr int kEditId = 1152;
  static constexpr int kMinDistance = 1, kMaxDistance = 20;

  explicit CJoinVoicesDlg(int distance, QWidget* parent = nullptr);
  // The distance accepted by OK.
  int Distance() const { return m_nDistance; }
  QLineEdit* Edit() const { return edit_; }

  void accept() override;

 private:
  int m_nDistance;
  QLineEdit* edit_;
};
