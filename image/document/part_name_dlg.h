// The Part Name dialog of the Begin Recognition dialog: the name of a part of the pages listed,
// at most 64 characters.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

class CPartNameDlg : public QDialog {
 public:
  static constexpr int kTemplateId = 160, kEdit = 1152, kMaxLength = 64;
  explicit CPartNameDlg(QWidget* parent = nullptr);
  void accept() override;
  QString m_strName;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* edit_;
};

// The dialog on `name`; false on Cancel, else the name typed.
bool RunPartNameDialog(QString& name);
