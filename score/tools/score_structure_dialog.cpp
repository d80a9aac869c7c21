/*
 * Shows the open scores as a four-column tree of boxes and lets the user rebuild it before new
 * scores are made from the result. The pane paints the tree and turns points into cells; its mouse
 * events go up to the dialog, which changes the selection, order and parents. Buttons and menus
 * meet in one command handler. All edits go to a working copy, and the collected tree is
 * overwritten only when Apply to New passes validation, so Reset and Cancel still have the
 * original. After a change in rows the dialog updates the next order first, then the scroll bar,
 * which is computed from it.
 */
#include "score/tools/score_structure_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "score/document/emf_doc_edit_commands.h"
#include "settings/settings_records.h"
#include "score/tools/structure_requests.h"
#include "shell/message_box.h"

using namespace structure;

namespace {
// Base of the validation texts: accept() adds the nonzero result code to it, so result 2 loads
// string 1153. The result codes and the string ids must stay in step.
constexpr unsigned kMsgFirstFault = 1151, kMsgVoiceMixing = 1164, kDoNotShowAgain = 124, kAppTitle = 57344;
constexpr unsigned kInfoDerived = 1158, kInfoDerivedRemoved = 1159, kInfoNew = 1160, kInfoChildOf = 1161,
                   kInfoNoParent = 1162, kInfoOriginal = 1163;
// While this bit is set in the application settings, the voice mixing message may appear; ticking
// the box's check clears it.
constexpr uint32_t kAppVoiceMixingInfo = 0x2;
const QColor kItemBrush(240, 255, 240), kSelectedBrush(240, 240, 255), kSelectedFrame(0, 0, 255);

QAction* ExecMenu(QMenu& menu, QPoint global) { return menu.exec(global); }
// Both popup menus of the dialog run through this pointer, so a replacement can choose an action
// without a real menu on screen.
StructureMenuRunner g_menuRunner = ExecMenu;
QAction* RunModalMenu(QMenu& menu, QPoint global) { return g_menuRunner(menu, global); }

// A COLORREF keeps red in the low byte, the reverse of Qt's packed order: 0x0000FF gives
// QColor(255, 0, 0).
QColor FromColorRef(COLORREF c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
QString Formatted(unsigned id, const QString& arg) {
  QString text = LoadResString(id);
  return text.replace(QStringLiteral("%s"), arg);
}
}  // namespace

StructureMenuRunner SetStructureMenuRunner(StructureMenuRunner runner) {
  StructureMenuRunner old = g_menuRunner;
  // Null puts the standard runner back, so RunModalMenu has a function to call whatever was passed
  // in.
  g_menuRunner = runner ? runner : ExecMenu;
  return old;
}

// ---- The pane ----

CStructurePane::CStructurePane(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("pane1119"));
  setMouseTracking(false);
}

// Four columns have three gaps between them, so one gap is added before dividing: 640 wide gives
// (640 + 40) / 4 = 170, and the last box area ends at 4 * 170 - 40 = 640. The lower limit of 48
// keeps boxes wider than nothing and HitTest's divisor above zero.
void CStructurePane::SetGeometryFrom(QSize client) { m_nColumnWidth = std::max((client.width() + kGap) / 4, kGap + 8); }

// Takes the item's order, which is its row, not its index in the level's list. With 170-pixel
// columns and no scrolling, level 1 and order 2 give x 171, y 39, width 128 and height 17.
QRect CStructurePane::ItemBox(int level, int order) const {
  const int x = level * m_nColumnWidth, y = order * kRowHeight - m_nScroll;
  return QRect(x + 1, y + 1, m_nColumnWidth - kGap - 2, kRowHeight - 2);
}

// The cell's index is a row, so callers pass it to FindItemAtOrder to get a real item. With
// 170-pixel columns, x = 200 is column 1, but x = 150 lies in the gap after column 0 (from 130)
// and fails. At scroll 19, y = 25 becomes 44 and gives row 2.
bool CStructurePane::HitTest(QPoint p, StructurePos* cell) const {
  *cell = {};
  if (!m_pTree || p.x() <= 0) return false;
  const int column = p.x() / m_nColumnWidth;
  if (p.x() >= (column + 1) * m_nColumnWidth - kGap || column >= m_pTree->ShownLevels()) return false;
  const int y = p.y() + m_nScroll;
  // Division rounds toward zero, so without this test a y of -5 would count as row 0.
  if (y < 0) return false;
  *cell = {column, y / kRowHeight};
  return true;
}

QImage CStructurePane::Render() const {
  // An image with no width or height is null and cannot be painted on, hence at least one pixel
  // each way.
  QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
  image.fill(palette().color(QPalette::Base));
  if (!m_pTree) return image;
  QPainter painter(&image);
  painter.setFont(QFont(QStringLiteral("Arial"), 8));
  const QRect view = rect();
  for (int level = 0; level < m_pTree->ShownLevels(); ++level) {
    const StructureLevel& items = m_pTree->Level(level);
    for (int i = 0; i < items.Count(); ++i) {
      const StructureItem& it = items.items[static_cast<size_t>(i)];
      const QRect box = ItemBox(level, it.order);
      if (box.intersects(view)) {
        // The filled rectangle is one pixel larger on all sides; the box drawn over it leaves a
        // blue rim.
        if (it.IsSelected()) painter.fillRect(box.adjusted(-1, -1, 1, 1), kSelectedFrame);
        painter.setPen(Qt::black);
        painter.setBrush(it.IsSelected() ? kSelectedBrush : kItemBrush);
        // With a one-pixel pen drawRect covers one pixel more than the given width and height, so
        // the rectangle is shrunk to stay inside the box.
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(FromColorRef(it.colour));
        const QRect text = QRect(box.left() + 2, box.top() + 1, box.width() - 4, box.height() - 1);
        painter.save();
        // Keeps a long name inside its box. The restore below lifts the clip again, otherwise the
        // connecting line would be cut off.
        painter.setClipRect(text);
        painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, it.name);
        painter.restore();
      }
      StructurePos parent;
      // Runs even when the box itself is outside the view, because the line to its parent may
      // still cross the visible part.
      if (m_pTree->FindParent({level, i}, &parent)) {
        const QRect to = ItemBox(parent.level, m_pTree->Item(parent).order);
        const QPoint from(box.left(), box.center().y()), end(to.right() + 1, to.center().y());
        // The selected item's line is a wide blue stroke with the thin black one drawn on top, so
        // this must come first.
        if (it.IsSelected()) {
          painter.setPen(QPen(kSelectedFrame, 2));
          painter.drawLine(from, end);
        }
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(from, end - QPoint(1, 0));
      }
    }
  }
  return image;
}

void CStructurePane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.drawImage(0, 0, Render());
}

namespace {
// Walks up the parents because the pane keeps no pointer to its dialog. A pane placed elsewhere
// gets null, and its mouse events then do nothing.
CScoreStructureDlg* DialogOf(QWidget* pane) {
  for (QWidget* w = pane->parentWidget(); w; w = w->parentWidget())
    if (auto* d = dynamic_cast<CScoreStructureDlg*>(w)) return d;
  return nullptr;
}
}  // namespace

void CStructurePane::mousePressEvent(QMouseEvent* e) {
  CScoreStructureDlg* d = DialogOf(this);
  if (!d) return;
  if (e->button() == Qt::LeftButton) d->OnLButtonDown(e->position().toPoint(), e->modifiers());
  else if (e->button() == Qt::RightButton) d->OnRButtonDown(e->position().toPoint());
}

// Qt sends a double click in place of the second press. Without passing it on, the second release
// would find no pressed item, since the first release cleared the drag.
void CStructurePane::mouseDoubleClickEvent(QMouseEvent* e) { mousePressEvent(e); }

void CStructurePane::mouseMoveEvent(QMouseEvent* e) {
  if (CScoreStructureDlg* d = DialogOf(this)) d->OnMouseMove(e->position().toPoint());
}

void CStructurePane::mouseReleaseEvent(QMouseEvent* e) {
  if (e->button() != Qt::LeftButton) return;
  if (CScoreStructureDlg* d = DialogOf(this)) d->OnLButtonUp(e->position().toPoint(), e->modifiers());
}

// ---- The dialog ----

CScoreStructureDlg::CScoreStructureDlg(StructureTree& collected, QWidget* parent)
    : QDialog(parent), m_collected(collected) {
  setObjectName(QStringLiteral("dialog132"));
  setWindowTitle(QStringLiteral("Score Structure"));
  auto* layout = new QGridLayout(this);
  static const char* kHeaders[4] = {"ENF Documents", "Score Parts", "Parts", "Voices"};
  auto* headers = new QHBoxLayout;
  for (int i = 0; i < 4; ++i) {
    m_headers[i] = new QLabel(QString::fromLatin1(kHeaders[i]), this);
    m_headers[i]->setAlignment(Qt::AlignCenter);
    headers->addWidget(m_headers[i]);
  }
  layout->addLayout(headers, 0, 0);
  m_pPane = new CStructurePane(this);
  m_pPane->setFixedSize(640, 380);
  m_pScroll = new QScrollBar(Qt::Vertical, this);
  m_pScroll->setObjectName(QStringLiteral("scroll1168"));
  layout->addWidget(m_pPane, 1, 0);
  layout->addWidget(m_pScroll, 1, 1);
  auto* buttons = new QVBoxLayout;
  auto button = [&](int id, const char* text) {
    auto* b = new QPushButton(QString::fromLatin1(text), this);
    b->setObjectName(QStringLiteral("button%1").arg(id));
    // Qt makes push buttons in a dialog auto-default, so Enter would press whichever has the
    // focus; switching it off leaves Enter to Apply to New.
    b->setAutoDefault(false);
    buttons->addWidget(b);
    // Ids 1 and 2 end the dialog and are connected to accept and reject below; the larger ones are
    // commands.
    if (id > 2) connect(b, &QPushButton::clicked, this, [this, id] { OnCommand(id); });
    return b;
  };
  QPushButton* apply = button(1, "Apply to &New");
  apply->setDefault(true);
  connect(apply, &QPushButton::clicked, this, &QDialog::accept);
  connect(button(2, "Cancel"), &QPushButton::clicked, this, &QDialog::reject);
  m_pAdd = button(1024, "&Add");
  m_pRemove = button(1025, "Re&move");
  m_pDuplicate = button(1026, "&Duplicate");
  m_pReset = button(1027, "&Reset");
  m_pArrange = button(1028, "Arran&ge");
  m_pJoin = button(1029, "&Join");
  m_pShowVoices = new QCheckBox(QStringLiteral("Show &Voices"), this);
  m_pShowVoices->setObjectName(QStringLiteral("check1040"));
  // Uses clicked, which a program's setChecked does not emit, so setting the initial state below
  // does not run the command.
  connect(m_pShowVoices, &QCheckBox::clicked, this, [this] { OnCommand(1040); });
  buttons->addWidget(m_pShowVoices);
  buttons->addStretch();
  layout->addLayout(buttons, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Drag & drop to reorder or reconnect. | Ctrl + Click or Shift + Click for "
                                              "multiselection. | Right click for other functions menu."),
                               this),
                    2, 0, 1, 3);
  connect(m_pScroll, &QScrollBar::actionTriggered, this, [this](int action) { OnVScroll(action); });

  // Start: the working copy of the collected tree, arranged.
  m_working = m_collected;
  m_working.UpdateNextOrder();
  m_pPane->SetTree(&m_working);
  m_pPane->SetGeometryFrom(m_pPane->size());
  // 42 is the gap plus the two pixels ItemBox takes off, so each header is as wide as the boxes
  // below it: 170 - 42 = 128. The same 42 is the spacing between headers.
  for (int i = 0; i < 4; ++i) m_headers[i]->setFixedWidth(m_pPane->ColumnWidth() - 42);
  headers->setSpacing(42);
  UpdateScrollBar();
  m_pShowVoices->setChecked(m_working.ShownLevels() == 4);
  UpdateButtons();
  // Must come last: the arrange command uses the pane, the scroll bar and the working tree set up
  // above.
  OnCommand(1028);
}

void CScoreStructureDlg::Redraw() { m_pPane->update(); }

// Leaves m_bVoiceMixingRefused alone, because a refused drag is cleared here at once while its
// message waits for the button release.
void CScoreStructureDlg::ClearDrag() {
  m_pressed = {};
  m_lastCell = {};
  m_nSelectedAtPress = 0;
  m_nDragFlags = 0;
}

// Add stays enabled with nothing selected, as it then offers a menu of levels. Voices can be
// removed but not added, duplicated or joined; joining needs at least two selected items, the
// first being a document or score part.
void CScoreStructureDlg::UpdateButtons() {
  const int n = m_working.CountSelected();
  StructurePos first;
  const bool any = m_working.FindFirstSelected(&first);
  const bool voice = any && first.level == kVoice;
  m_pAdd->setEnabled(n <= 1 && !voice);
  m_pRemove->setEnabled(n > 0);
  m_pDuplicate->setEnabled(n == 1 && !voice);
  m_pJoin->setEnabled(n >= 2 && !voice && any && first.level <= kScorePart);
}

// Works in pixels, not rows. In a pane 380 high, 20 rows take 380 and need no scrolling; 21 rows
// take 399 and give a range of 0 to 20. NextOrder must be up to date before the call.
void CScoreStructureDlg::UpdateScrollBar() {
  const int range = m_working.NextOrder() * CStructurePane::kRowHeight;
  const int page = m_pPane->height();
  if (page < range) {
    m_pScroll->setRange(0, range - page + 1);
    m_pScroll->setPageStep(page);
    m_pScroll->setSingleStep(CStructurePane::kRowHeight);
    m_pScroll->setValue(m_pPane->ScrollOffset());
    m_pScroll->setEnabled(true);
  } else {
    // Once everything fits the bar is disabled, so an old offset would leave the top rows out of
    // reach.
    if (m_pPane->ScrollOffset() != 0) m_pPane->SetScrollOffset(0);
    m_pScroll->setRange(0, 0);
    m_pScroll->setEnabled(false);
  }
}

// Called before the bar has taken its new value, so the position is worked out from the pane's
// offset, with the bar's own slider position used for a drag. Page steps go right to the first or
// last position.
void CScoreStructureDlg::OnVScroll(int action) {
  const int last = std::max(0, m_working.NextOrder() * CStructurePane::kRowHeight - m_pPane->height() + 1);
  int pos = m_pPane->ScrollOffset();
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: pos -= CStructurePane::kRowHeight; break;
    case QAbstractSlider::SliderSingleStepAdd: pos += CStructurePane::kRowHeight; break;
    case QAbstractSlider::SliderPageStepSub:
    case QAbstractSlider::SliderToMinimum: pos = 0; break;
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderToMaximum: pos = last; break;
    case QAbstractSlider::SliderMove: pos = m_pScroll->sliderPosition(); break;
    default: return;
  }
  pos = std::clamp(pos, 0, last);
  if (pos == m_pPane->ScrollOffset()) return;
  m_pPane->SetScrollOffset(pos);
  // The pane already has the new offset; the bar is only brought into line, without emitting
  // signals of its own.
  QSignalBlocker block(m_pScroll);
  m_pScroll->setValue(pos);
}

// Scrolls as little as needed and returns true if it had to. In a pane 380 high at offset 0, row
// 20 spans 380 to 399, so the offset becomes 19; a row above the view is put at the top.
bool CScoreStructureDlg::EnsureVisible(int order) {
  const int y = order * CStructurePane::kRowHeight, offset = m_pPane->ScrollOffset();
  if (y < offset) {
    m_pPane->SetScrollOffset(y);
  } else if (y + CStructurePane::kRowHeight <= offset + m_pPane->height()) {
    return false;
  } else {
    m_pPane->SetScrollOffset(y + CStructurePane::kRowHeight - m_pPane->height());
  }
  QSignalBlocker block(m_pScroll);
  m_pScroll->setValue(m_pPane->ScrollOffset());
  return true;
}

// Pressing an already selected item leaves the selection alone so that the whole group can be
// dragged; OnLButtonUp settles what the click meant if nothing moved. Pressing an unselected item
// changes the selection at once.
void CScoreStructureDlg::OnLButtonDown(QPoint point, Qt::KeyboardModifiers keys) {
  ClearDrag();
  const bool shift = keys & Qt::ShiftModifier, ctrl = keys & Qt::ControlModifier;
  StructurePos cell, item;
  if (m_pPane->HitTest(point, &cell) && m_working.FindItemAtOrder(cell.level, cell.index, &item)) {
    m_pressed = item;
    m_lastCell = cell;
    m_nSelectedAtPress = m_working.CountSelected();
    const bool selected = m_working.Item(item).IsSelected();
    m_nDragFlags = selected ? 1 : 0;
    if (!selected) {
      if (shift && !ctrl) {
        StructurePos anchor;
        // A Shift range needs its start in the same column; otherwise the range is just the
        // pressed item.
        if (!m_working.FindFirstSelected(&anchor) || anchor.level != item.level) anchor = item;
        m_working.ClearSelection(-1);
        m_working.SelectRange(anchor, item);
      } else if (ctrl && !shift) {
        m_working.ClearSelection(item.level);
        m_working.Item(item).SetSelected(true);
      } else {
        m_working.ClearSelection(-1);
        m_working.Item(item).SetSelected(true);
      }
    }
    m_pPane->setCursor(Qt::SizeAllCursor);
  } else if (!ctrl) {
    m_working.ClearSelection(-1);
  }
  Redraw();
}

// Acts once per cell entered. In the pressed item's own column the selection moves by rows; one
// column to the left it is reconnected to the item under the mouse; other columns change nothing
// in the tree.
void CScoreStructureDlg::OnMouseMove(QPoint point) {
  if (m_pressed.level < 0) return;
  StructurePos cell;
  if (!m_pPane->HitTest(point, &cell) || cell == m_lastCell) return;
  bool moved = false;
  const int level = m_pressed.level;
  if (cell.level == level) {
    // The distance is measured from the pressed item's present row, not from where the drag began:
    // item on row 3, mouse on row 5 gives a move of 2.
    const int delta = cell.index - m_working.Item(m_pressed).order;
    if (delta != 0 && m_working.MoveSelection(level, delta)) {
      m_nDragFlags |= 2;
      moved = true;
      EnsureVisible(m_working.Item(m_pressed).order);
    }
  } else if (cell.level == level - 1) {
    StructurePos target;
    if (m_working.FindItemAtOrder(cell.level, cell.index, &target)) {
      // The voice check works on the changed tree, so the parents are set first and this copy puts
      // them back if the result mixes voice sources.
      const StructureTree snapshot = m_working.MakeSnapshot();
      // Parents are stored as ids, not list positions, so the connection holds when items are
      // reordered.
      const int16_t parent = m_working.Item(target).id;
      for (StructureItem& it : m_working.Level(level).items)
        if (it.IsSelected()) it.parent = parent;
      if (m_working.CheckVoiceSources(m_collected) == kMixedVoiceSources) {
        QApplication::beep();
        m_working.CopyLevelsFrom(snapshot);
        ClearDrag();
        // Only noted here; OnLButtonUp shows the message, so no box opens while the button is
        // still down.
        m_bVoiceMixingRefused = true;
        Redraw();
        return;
      }
      m_nDragFlags |= 2;
      Redraw();
    }
  }
  m_lastCell = cell;
  // After a move the pressed item has already been brought into view. If nothing moved and nothing
  // scrolled, the rows and the scroll bar are unchanged and a redraw is enough.
  if (!moved && !EnsureVisible(cell.index)) {
    Redraw();
    return;
  }
  m_working.UpdateNextOrder();
  UpdateScrollBar();
  Redraw();
}

void CScoreStructureDlg::OnLButtonUp(QPoint point, Qt::KeyboardModifiers keys) {
  StructurePos cell;
  // Counts as a click only if an item was pressed and bit 1 is clear; after a drag the selection
  // stays as it is.
  if (m_pressed.level >= 0 && m_pPane->HitTest(point, &cell) && !(m_nDragFlags & 2)) {
    const bool shift = keys & Qt::ShiftModifier, ctrl = keys & Qt::ControlModifier;
    StructureItem& item = m_working.Item(m_pressed);
    if (ctrl && !shift) {
      // Bit 0 holds the state before the press, which may itself have selected the item, so Ctrl
      // toggles from the old state.
      item.SetSelected(!(m_nDragFlags & 1));
    } else if (!(shift && !ctrl)) {
      m_working.ClearSelection(-1);
      // A plain click on the sole selected item deselects it: count 1 and bit 0 set give false.
      // With three selected, the clicked one stays and the others are cleared. Shift alone skips
      // this and keeps the range made on the press.
      item.SetSelected(!(m_nSelectedAtPress <= 1 && (m_nDragFlags & 1)));
    }
    Redraw();
  }
  m_pPane->unsetCursor();
  if (m_bVoiceMixingRefused && (theApplicationSettings.flags & kAppVoiceMixingInfo)) {
    int check = 0;
    ShowMessageBox(kAppTitle, kMsgVoiceMixing, kDoNotShowAgain, MB_ICONINFORMATION, &check);
    if (check) theApplicationSettings.flags &= ~kAppVoiceMixingInfo;
  }
  m_bVoiceMixingRefused = false;
  UpdateButtons();
  ClearDrag();
}

void CScoreStructureDlg::OnRButtonDown(QPoint point) {
  StructurePos cell, item;
  if (m_pPane->HitTest(point, &cell) && m_working.FindItemAtOrder(cell.level, cell.index, &item)) {
    m_working.ClearSelection(item.level);
    // The menu's commands act on the first selected item, so the selection must be made before one
    // is chosen.
    m_working.Item(item).SetSelected(true);
    m_pPane->repaint();
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("menu132Item"));
    for (const auto& [id, text] : std::initializer_list<std::pair<int, const char*>>{
             {1024, "&Insert"}, {1025, "&Remove"}, {1026, "&Duplicate"}, {0, nullptr}, {260, "&Properties"}}) {
      if (!text) {
        menu.addSeparator();
        continue;
      }
      QAction* action = menu.addAction(QString::fromLatin1(text));
      action->setData(id);
    }
    if (QAction* chosen = RunModalMenu(menu, m_pPane->mapToGlobal(point))) OnCommand(chosen->data().toInt());
  } else {
    Redraw();
  }
  UpdateButtons();
}

void CScoreStructureDlg::InsertItemAt(int level, int order) {
  m_working.ClearSelection(-1);
  const int index = m_working.InsertNewItem(level, order);
  if (index < 0) return;
  StructureLevel& items = m_working.Level(level);
  if (level > 0) {
    int parent = -1;
    // The new item takes its parent from the nearest item above it that has one, then from the
    // nearest below, then from the first item one column to the left. For parents 5, new, 7 the
    // result is 5. If that column is empty too, the parent stays -1.
    for (int i = index - 1; i >= 0 && parent < 0; --i) parent = items.items[static_cast<size_t>(i)].parent;
    for (int i = index + 1; i < items.Count() && parent < 0; ++i) parent = items.items[static_cast<size_t>(i)].parent;
    if (parent < 0 && m_working.Level(level - 1).Count() > 0) parent = m_working.Level(level - 1).items[0].id;
    items.items[static_cast<size_t>(index)].parent = static_cast<int16_t>(parent);
  } else {
    // A new document gets a score part of its own, connected by this id. That part goes in at row
    // 0, and the Arrange below then lays out the rows.
    const int16_t docId = items.items[static_cast<size_t>(index)].id;
    const int sp = m_working.InsertNewItem(kScorePart, 0);
    if (sp >= 0) m_working.Level(kScorePart).items[static_cast<size_t>(sp)].parent = docId;
  }
  m_working.Level(level).items[static_cast<size_t>(index)].SetSelected(true);
  m_working.UpdateNextOrder();
  if (level == 0) m_working.Arrange();
  UpdateScrollBar();
  Redraw();
  UpdateButtons();
}

void CScoreStructureDlg::OnCommand(int id) {
  StructurePos first;
  const bool any = m_working.FindFirstSelected(&first);
  switch (id) {
    case 1024:
      if (any) {
        if (first.level == kPart && m_working.Level(kPart).Count() >= 3) return;
        InsertItemAt(first.level, m_working.Item(first).order);
      } else {
        QMenu menu(this);
        menu.setObjectName(QStringLiteral("menu132Insert"));
        for (const auto& [cmd, text] : std::initializer_list<std::pair<int, const char*>>{
                 {256, "&Document"}, {257, "&Score Part"}, {258, "&Part"}}) {
          menu.addAction(QString::fromLatin1(text))->setData(cmd);
        }
        if (QAction* chosen = RunModalMenu(menu, m_pAdd->mapToGlobal(QPoint(0, m_pAdd->height()))))
          OnCommand(chosen->data().toInt());
      }
      return;
    case 256:
    case 257:
    case 258:
      if (id == 258 && m_working.Level(kPart).Count() >= 3) return;
      // The menu ids follow the level order, so subtracting 256 gives the level: 258 becomes 2,
      // the parts.
      InsertItemAt(id - 256, 0);
      return;
    case 1025: {
      if (!any) return;
      int removed = 0;
      StructurePos p = first;
      while (m_working.FindNextSelected(&p)) removed += m_working.RemoveWithChildren(p);
      if (removed) {
        m_working.UpdateNextOrder();
        UpdateScrollBar();
        Redraw();
        UpdateButtons();
      }
      return;
    }
    case 1026: {
      if (!any) return;
      const int order = m_working.Item(first).order;
      m_working.ClearSelection(-1);
      // The copy goes into the row after the original: order 4 gives 5. The selection was cleared
      // first, so that the new item can be selected in its place.
      const int made = m_working.DuplicateWithChildren(first, first.level, order + 1);
      if (made >= 0) {
        m_working.Level(first.level).items[static_cast<size_t>(made)].SetSelected(true);
        m_working.UpdateNextOrder();
      }
      UpdateScrollBar();
      Redraw();
      UpdateButtons();
      return;
    }
    case 1029:
      if (any) m_working.JoinSelected(first.level);
      UpdateScrollBar();
      Redraw();
      return;
    case 1027: {
      const int shown = m_working.ShownLevels();
      m_working = m_collected;
      // The assignment also replaces the number of shown levels, so the present one is put back to
      // agree with the Show Voices box. The case then runs on into Arrange.
      m_working.SetShownLevels(shown);
      UpdateScrollBar();
      Redraw();
      UpdateButtons();
      [[fallthrough]];
    }
    case 1028:
      m_working.Arrange();
      UpdateScrollBar();
      Redraw();
      return;
    case 1040:
      // Changes only how many columns are shown; painting and hit testing both stop at this count.
      m_working.SetShownLevels(m_pShowVoices->isChecked() ? 4 : 3);
      UpdateScrollBar();
      Redraw();
      UpdateButtons();
      return;
    case 260: OnItemProperties(); return;
    default: return;
  }
}

// The link tells the origin: the item's own id means original, -1 means new, and another id names
// the source in the same column. The source is looked up in the working tree, so its current name
// appears, or a separate text if it has been removed.
QString ItemPropertiesInfo(StructureTree& tree, const StructurePos& pos) {
  const StructureItem& item = tree.Item(pos);
  QString info;
  if (item.link == item.id) info = LoadResString(kInfoOriginal);
  else if (item.link == -1) info = LoadResString(kInfoNew);
  else if (const StructureItem* from = tree.FindItemById(pos.level, item.link)) info = Formatted(kInfoDerived, from->name);
  else info = LoadResString(kInfoDerivedRemoved);
  // Level 0 has no column to its left to search. A parent id that is no longer found gives the
  // same text as no parent.
  const StructureItem* parent = item.parent != -1 && pos.level > 0 ? tree.FindItemById(pos.level - 1, item.parent) : nullptr;
  info += parent ? Formatted(kInfoChildOf, parent->name) : LoadResString(kInfoNoParent);
  return info;
}

void CScoreStructureDlg::OnItemProperties() {
  StructurePos first;
  if (!m_working.FindFirstSelected(&first)) return;
  CItemPropertiesDlg dialog(m_working.Item(first).name, ItemPropertiesInfo(m_working, first), first.level != kVoice, this);
  if (RunModal(dialog) == QDialog::Accepted) m_working.Item(first).name = dialog.Name();
  Redraw();
}

// Levels are sorted before validation, and voice sources are checked only on a valid tree. On a
// fault QDialog::accept is not reached, so the dialog stays open and m_collected is unchanged.
void CScoreStructureDlg::accept() {
  m_working.SortLevels();
  int result = m_working.Validate();
  if (result == kOk) result = m_working.CheckVoiceSources(m_collected);
  if (result == kOk) {
    m_collected = m_working;
    QDialog::accept();
    return;
  }
  QString text = LoadResString(kMsgFirstFault + static_cast<unsigned>(result));
  // The limits are written into the texts here by hand, so they must match the ones Validate
  // applies.
  if (result == kTooManyScoreParts) text.replace(QStringLiteral("%d"), QStringLiteral("32"));
  if (result == kTooManyParts) text.replace(QStringLiteral("%d"), QStringLiteral("3"));
  if (result == kTooManyVoices) text.replace(QStringLiteral("%d"), QStringLiteral("4"));
  StructurePos bad;
  if (m_working.FindFirstSelected(&bad)) EnsureVisible(m_working.Item(bad).order);
  Redraw();
  UpdateButtons();
  ShowMessageBoxCaption(kAppTitle, text, 0, MB_ICONEXCLAMATION, nullptr);
}

// ---- Item Properties ----

CItemPropertiesDlg::CItemPropertiesDlg(const QString& name, const QString& info, bool nameEditable, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("dialog133"));
  setWindowTitle(QStringLiteral("Item Properties"));
  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("&Name:"), this), 0, 0);
  m_pName = new QLineEdit(name, this);
  m_pName->setObjectName(QStringLiteral("edit1152"));
  // The caller passes false for a voice, whose name can then be seen but not edited.
  m_pName->setEnabled(nameEditable);
  layout->addWidget(m_pName, 0, 1);
  m_pInfo = new QPlainTextEdit(info, this);
  m_pInfo->setObjectName(QStringLiteral("edit1153"));
  m_pInfo->setReadOnly(true);
  m_pInfo->setFixedHeight(48);
  layout->addWidget(m_pInfo, 1, 0, 1, 2);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName(QStringLiteral("button1"));
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  cancel->setObjectName(QStringLiteral("button2"));
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  layout->addWidget(ok, 0, 2);
  layout->addWidget(cancel, 1, 2);
}

QString CItemPropertiesDlg::Name() const { return m_pName->text(); }

// The collected tree is held by reference in the dialog and so must outlive it; the source is kept
// because BuildRequests needs it together with the edited tree. Cancel returns 0 before any
// request is built.
int RunScoreStructureCommand(QWidget* parent) {
  StructureTree collected;
  StructureSource source(collected);
  CScoreStructureDlg dialog(collected, parent);
  if (RunModal(dialog) != QDialog::Accepted) return 0;
  std::vector<NewScoreRequest> requests;
  BuildRequests(source, collected, requests);
  ScoreAssembler assembler;
  assembler.CreateScores(requests);
  return 1;
}
