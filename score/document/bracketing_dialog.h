// The Bracketing Options dialog: the bracket, brace and barline groups of a part's staves, edited on
// a private copy of its staff table. Each row of the list shows a staff with its groups as nested
// bands: the bracket band, the brace band inside it and the barline strip at the right.
#pragma once

#include <QDialog>
#include <QStyledItemDelegate>
#include <vector>

class CScore;
class QCheckBox;
class QListWidget;
class QPushButton;

// Draws a row of the part list (24 pixels high) from the group bits it is given.
class BracketRowDelegate : public QStyledItemDelegate {
 public:
  static constexpr int kRowHeight = 24;
  // Item data roles: the group bits and the staff's name (the display text is the ordinal).
  static constexpr int kGroupsRole = Qt::UserRole + 1, kNameRole = Qt::UserRole + 2;
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // One row: background, bands by `groups`, the staff number and name.
  static void PaintRow(QPainter* painter, const QRect& row, bool selected, const QPalette& palette, int groups,
                       int ordinal, const QString& name);
};

class CBracketingDlg : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 190;
  enum : int {
    IDC_LIST = 1120, IDC_BRACKET_SET = 1024, IDC_BRACKET_CLEAR = 1029, IDC_BRACE_SET = 1025, IDC_BRACE_CLEAR = 1030,
    IDC_BARLINE_SET = 1027, IDC_BARLINE_CLEAR_ALL = 1028, IDC_BREAK_BARLINES = 1041, IDC_CLEAR_SELECTED = 1026,
    IDC_CORRECTION = 1040,
  };
  // Group kinds of SetGroup.
  enum Kind : int { kBarline = 1, kBracket = 16, kBrace = 256 };

  // `table`: a staff table (440 bytes) copied in; `score` names the staves (may be null).
  CBracketingDlg(CScore* score, int value, const uint8_t* table, QWidget* parent = nullptr);

  // The edited table and the break-barlines answer (after OK).
  const uint8_t* Table() const { return table_.data(); }
  bool BreakBarlines() const { return m_bBreakBarlines; }

  void SetGroup(int kind);
  void ClearGroup(uint16_t mask);
  void ClearAllBarlines();
  // The bracket and brace check: IDOK when sound (or repaired with fix); otherwise the wrong
  // staff's row is selected alone and the message asks Retry or Cancel, the answer returned.
  int CheckGroups(bool fix);
  void EnableButtons();
  void OnBreakBarlinesClicked();
  void OnCorrectionClicked();

  QListWidget* List() const { return list_; }
  QPushButton* Button(int id) const;
  QCheckBox* BreakBox() const { return breakBox_; }
  QCheckBox* CorrectionBox() const { return correctionBox_; }

 public slots:
  void accept() override;

 private:
  std::vector<int> SelectedRows() const;
  int Count() const;
  // Rows show the table again.
  void Repaint();

  CScore* score_;
  int value_;
  std::vector<uint8_t> table_;
  bool m_bBreakBarlines = false;
  QListWidget* list_;
  QCheckBox* breakBox_;
  QCheckBox* correctionBox_;
  std::vector<std::pair<int, QPushButton*>> buttons_;
};
