// The Score Structure dialog: the tree of the open scores in four columns of boxes, edited by
// dragging, inserting, removing, duplicating and joining, and validated by Apply to New; and the
// Item Properties dialog of one item.
#pragma once

#include <QDialog>
#include <QImage>
#include <QWidget>

#include "score/tools/structure_tree.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QScrollBar;

// The painted tree pane.
class CStructurePane : public QWidget {
 public:
  static constexpr int kRowHeight = 19, kGap = 40;
  explicit CStructurePane(QWidget* parent);
  void SetTree(StructureTree* tree) { m_pTree = tree; update(); }
  void SetGeometryFrom(QSize client);
  int ColumnWidth() const { return m_nColumnWidth; }
  int ScrollOffset() const { return m_nScroll; }
  void SetScrollOffset(int offset) { m_nScroll = offset; update(); }
  QRect ItemBox(int level, int order) const;
  // The cell under a pane point: (column, order), which may be empty; false outside the boxes.
  bool HitTest(QPoint point, StructurePos* cell) const;
  // The tree as the pane draws it.
  QImage Render() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  StructureTree* m_pTree = nullptr;
  int m_nColumnWidth = 100;
  int m_nScroll = 0;
};

class CScoreStructureDlg : public QDialog {
 public:
  // `collected` is filled (StructureSource) before the run and holds the result after Apply to New.
  CScoreStructureDlg(StructureTree& collected, QWidget* parent);

  StructureTree& Working() { return m_working; }
  CStructurePane* Pane() const { return m_pPane; }
  QScrollBar* ScrollBar() const { return m_pScroll; }

  // Mouse handling in pane coordinates (Qt modifiers).
  void OnLButtonDown(QPoint point, Qt::KeyboardModifiers keys);
  void OnMouseMove(QPoint point);
  void OnLButtonUp(QPoint point, Qt::KeyboardModifiers keys);
  void OnRButtonDown(QPoint point);

  // Commands: 1024-1029, 1040, 256-258 and 260.
  void OnCommand(int id);
  void InsertItemAt(int level, int order);
  void OnItemProperties();
  void UpdateButtons();
  void UpdateScrollBar();
  bool EnsureVisible(int order);
  void OnVScroll(int action);
  void accept() override;

 private:
  void ClearDrag();
  void Redraw();

  StructureTree& m_collected;
  StructureTree m_working;
  CStructurePane* m_pPane;
  QScrollBar* m_pScroll;
  QLabel* m_headers[4];
  QPushButton *m_pAdd, *m_pRemove, *m_pDuplicate, *m_pReset, *m_pArrange, *m_pJoin;
  QCheckBox* m_pShowVoices;
  // The drag.
  StructurePos m_pressed, m_lastCell;
  int m_nSelectedAtPress = 0;
  int m_nDragFlags = 0;  // bit 0 the pressed item was selected; bit 1 something moved
  bool m_bVoiceMixingRefused = false;
};

class CItemPropertiesDlg : public QDialog {
 public:
  CItemPropertiesDlg(const QString& name, const QString& info, bool nameEditable, QWidget* parent);
  QString Name() const;

 private:
  QLineEdit* m_pName;
  QPlainTextEdit* m_pInfo;
};

// How the dialog's context menus run (exec at the point); tests answer them. Returns the old one.
using StructureMenuRunner = QAction* (*)(QMenu& menu, QPoint global);
StructureMenuRunner SetStructureMenuRunner(StructureMenuRunner runner);

// The information text of the Item Properties dialog for an item of the working tree.
QString ItemPropertiesInfo(StructureTree& tree, const StructurePos& item);

// The Score Structure command: collects the open scores, runs the dialog and on Apply to New makes
// one new score per document of the result. 1 when the dialog was accepted.
int RunScoreStructureCommand(QWidget* parent);
