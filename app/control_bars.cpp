/*
 * Builds the toolbars and the status bar and routes their clicks to commands. A toolbar keeps its
 * button strip as one image: painting methods reload the strip, draw into a button's cell and then
 * call ApplyImages, which cuts the cells into icons. The status bar turns a click on a pane into a
 * command or the zoom popup through three replaceable functions, whose defaults look up the main
 * frame when they run.
 */
#include "app/control_bars.h"

#include <QAbstractItemView>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "app/button_icons.h"
#include "app/notation_app.h"
#include "app/shell_utilities.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/menu_resource.h"
#include "platform/resources.h"
#include "score/engine/music_font.h"

namespace {
constexpr unsigned kVoiceColor = 32839;
constexpr unsigned kVoiceVisibility = 33189;
constexpr unsigned kBlackPen = 33173;
constexpr unsigned kWidthPlace = 33194;
constexpr unsigned kWidthCombo = 19;
constexpr unsigned kGoTo = 32876;
constexpr unsigned kPageSetup = 32818;
constexpr unsigned kImageInformation = 32815;
constexpr unsigned kZoom8 = 270;
constexpr unsigned kZoomMenu = 130;
constexpr unsigned kCantFindMenu = 114;
constexpr int kItemHeight = 16;
constexpr int kComboWidth = 80;
constexpr int kLineWidths[] = {1, 2, 3, 4, 5, 7, 10, 15, 20, 30, 50};
// The panes are added in this order, and HandleClick gives each id its action.
constexpr unsigned kPaneIds[] = {21, 22, 17, 18, 16};

QColor FromColorRef(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QFont MusicFont24() {
  QFont font(QString::fromStdString(MusicFontFace));
  font.setPointSize(24);
  font.setStyleStrategy(QFont::NoAntialias);
  return font;
}

// Draws from the width in the item's UserRole data, because the combo's items have empty texts.
class WidthDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    CLineWidthCombo::DrawItem(*painter, option.rect, index.data(Qt::UserRole).toInt(),
                              option.state & QStyle::State_Selected, option.state & QStyle::State_HasFocus,
                              option.palette);
  }
  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {kComboWidth, kItemHeight}; }
};
}  // namespace

QImage LoadButtonStrip(unsigned resourceId) {
  QImage strip(QStringLiteral(":/resources/images/toolbar_%1.png").arg(resourceId));
  // One 32-bit format whatever the file holds, since QPainter cannot draw on an indexed image.
  return strip.isNull() ? strip : strip.convertToFormat(QImage::Format_ARGB32);
}

CommandToolBar::CommandToolBar(MainFrameBase& frame, unsigned resourceId, unsigned titleId, QSize cellSize)
    : QToolBar(LoadResString(titleId), &frame), resourceId_(resourceId), cellSize_(cellSize) {
  setObjectName(QStringLiteral("bar%1").arg(resourceId));
  setIconSize(cellSize);
  setAllowedAreas(Qt::AllToolBarAreas);
  int index = 0;
  for (const ToolbarButton& button : LoadToolbarResource(resourceId)) {
    if (!button.id) {
      addSeparator();
      continue;
    }
    QAction* action = frame.CommandAction(button.id, LoadResString(button.id));
    action->setToolTip(LoadResString(button.id));
    addAction(action);
    // Separators have no cell in the strip, so only buttons advance the index: button, separator,
    // button use cells 0 and 1, and with 16-pixel cells the second starts at x = 16.
    imageIndex_[button.id] = index++;
    actions_[button.id] = action;
  }
  // ApplyImages cuts from the strip, so the strip must be loaded first.
  ReloadStrip();
  ApplyImages();
}

QAction* CommandToolBar::ButtonAction(unsigned command) const {
  const auto it = actions_.find(command);
  return it == actions_.end() ? nullptr : it->second;
}

bool CommandToolBar::ReloadStrip() {
  strip_ = LoadButtonStrip(resourceId_);
  return !strip_.isNull();
}

// The strip is a single row, so only x depends on the index.
QRect CommandToolBar::Cell(unsigned command) const {
  const auto it = imageIndex_.find(command);
  if (it == imageIndex_.end()) return {};
  return QRect(QPoint(it->second * cellSize_.width(), 0), cellSize_);
}

QImage CommandToolBar::ButtonImage(unsigned command) const {
  const QRect cell = Cell(command);
  return cell.isEmpty() || strip_.isNull() ? QImage() : strip_.copy(cell);
}

void CommandToolBar::ApplyImages() {
  for (const auto& [id, action] : actions_) {
    // The button's own picture (desktop icon, music glyph, ...) before the strip's cell.
    auto face = faces_.find(id);
    // A null icon is remembered as well, so ButtonIcon is asked once for each command. Later
    // painting in the strip shows only on buttons whose remembered icon is null.
    if (face == faces_.end()) face = faces_.emplace(id, ButtonIcon(id, iconSize())).first;
    if (!face->second.isNull()) {
      action->setIcon(face->second);
      continue;
    }
    const QImage image = ButtonImage(id);
    // Without a cell image the action keeps the icon it has.
    if (!image.isNull()) action->setIcon(QIcon(QPixmap::fromImage(image)));
  }
}

CVoiceToolBar::CVoiceToolBar(MainFrameBase& frame) : CommandToolBar(frame, 134, 66, QSize(16, 15)) {}

void CVoiceToolBar::SetVoiceButtons(int voice, bool mark) {
  const QRect color = Cell(kVoiceColor), visibility = Cell(kVoiceVisibility);
  // Reloading throws away what the last call painted, so each call starts from the plain strip.
  // Both cells must exist, as they are repainted together.
  if (color.isEmpty() || visibility.isEmpty() || !ReloadStrip()) return;
  // Voices 1 to 4 use entries 0 to 3 of the table; any other number takes the colour for all
  // voices, which keeps the index in range.
  const COLORREF voiceColor =
      voice >= 1 && voice <= 4 ? theScoreViewSettings.voiceColors[voice - 1] : theScoreViewSettings.allVoicesColor;
  const QColor face = palette().button().color();
  QPainter p(&strip_);
  const QFont music = MusicFont24();
  // Voice Color: the voice's mark in its colour and the voice's number (A for all).
  p.fillRect(color, face);
  p.setPen(FromColorRef(voiceColor));
  p.setFont(music);
  p.drawText(QPoint(color.left(), color.bottom()), QStringLiteral(">"));
  QFont small;
  small.setPixelSize(9);
  small.setStyleStrategy(QFont::NoAntialias);
  p.setFont(small);
  p.drawText(QPoint(color.left() + 8, color.bottom() - 2), voice == 5 ? QStringLiteral("A") : QString::number(voice));
  // Voice Visibility: the mark in black and the visibility sign, red while marked.
  p.fillRect(visibility, face);
  p.setFont(music);
  p.setPen(Qt::black);
  p.drawText(QPoint(visibility.left(), visibility.bottom()), QStringLiteral(">"));
  p.setPen(mark ? QColor(255, 0, 0) : QColor(Qt::black));
  // The marker hangs 6 pixels below the bottom line; a font whose marker would fall outside the
  // button is lifted until it fits.
  const QRect marker = QFontMetrics(music).boundingRect(QLatin1Char('?'));
  // The baseline may not push the marker's lowest pixel below the cell. With the cell's bottom at
  // 14, a marker reaching 2 below its baseline gives min(20, 12) = 12, while one ending 8 above it
  // gives min(20, 22) = 20, the full 6 pixels down.
  const int baseline = std::min(visibility.bottom() + 6, visibility.bottom() - marker.bottom());
  p.drawText(QPoint(visibility.left() + 8, baseline), QStringLiteral("?"));
  // The painter has to finish before ApplyImages copies cells out of the same image.
  p.end();
  ApplyImages();
  update();
}

CLineWidthCombo::CLineWidthCombo(QWidget* parent) : QComboBox(parent) {
  setObjectName(QStringLiteral("combo%1").arg(kWidthCombo));
  setItemDelegate(new WidthDelegate(this));
  setFixedSize(kComboWidth, kItemHeight + 6);
}

void CLineWidthCombo::DrawItem(QPainter& painter, const QRect& rect, int width, bool selected, bool focus,
                               const QPalette& palette) {
  painter.save();
  painter.fillRect(rect, selected ? palette.highlight() : palette.base());
  // An item without width data reads as 0 and shows only its background.
  if (width > 0) {
    // The band stops growing at 10 pixels so that it fits the row; the number beside it tells the
    // wider lines apart. In a 16-pixel row at top 0, width 3 covers rows 6 to 8, and width 50 is
    // drawn 10 high from row 3.
    const int band = std::min(width, 10);
    const int top = rect.top() + (rect.height() - band) / 2;
    painter.fillRect(QRect(QPoint(rect.left() + 7, top), QPoint(rect.right() - 21, top + band - 1)), Qt::black);
    painter.setPen(selected ? palette.highlightedText().color() : palette.text().color());
    QFont font = painter.font();
    font.setPixelSize(9);
    painter.setFont(font);
    const int middle = rect.top() + rect.height() / 2;
    painter.drawText(QRect(rect.right() - 24, middle - 7, 20, 14), Qt::AlignCenter, QString::number(width));
  }
  if (focus) {
    painter.setPen(QPen(palette.text().color(), 1, Qt::DotLine));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so
    // the rectangle is shrunk to stay inside the row.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
  }
  painter.restore();
}

CColorToolBar::CColorToolBar(MainFrameBase& frame) : CommandToolBar(frame, 133, 67, QSize(16, 15)) {}

// Needs the placeholder button from the toolbar resource; without it no combo is made and
// WidthCombo() stays null.
bool CColorToolBar::CreateWidthCombo() {
  QAction* place = ButtonAction(kWidthPlace);
  if (!place) return false;
  combo_ = new CLineWidthCombo(this);
  for (int width : kLineWidths) {
    combo_->addItem(QString());
    combo_->setItemData(combo_->count() - 1, width, Qt::UserRole);
  }
  // The combo takes the place of its button.
  QAction* widget = insertWidget(place, combo_);
  widget->setData(kWidthCombo);
  removeAction(place);
  return true;
}

int CColorToolBar::SetPenColorButton(COLORREF color) {
  const QRect cell = Cell(kBlackPen);
  // As with the voice buttons, a fresh strip keeps the new line from being drawn over an older
  // one.
  if (cell.isEmpty() || !ReloadStrip()) return 1;
  QPainter p(&strip_);
  p.fillRect(cell, palette().button().color());
  p.setPen(QPen(FromColorRef(color), 2, Qt::SolidLine, Qt::FlatCap));
  // The ends are inset from the cell's edges, leaving room for the two-pixel pen.
  p.drawLine(QPoint(cell.right() - 2, cell.top() + 1), QPoint(cell.left() + 1, cell.bottom() - 1));
  p.end();
  ApplyImages();
  update();
  return 1;
}

namespace {

// A status-bar indicator: disabled (its view is not the active one) it shows its frame and no text,
// so a window never shows the fields another kind of window left there.
class StatusPane final : public QLabel {
 public:
  using QLabel::QLabel;

 protected:
  void paintEvent(QPaintEvent* event) override {
    if (isEnabled()) QLabel::paintEvent(event);
    else QFrame::paintEvent(event);
  }
};

}  // namespace

CMainStatusBar::CMainStatusBar(QWidget* parent) : QStatusBar(parent), toolPane_(new QLabel(this)) {
  setObjectName(QStringLiteral("bar59393"));
  toolPane_->setObjectName(QStringLiteral("paneTool"));
  toolPane_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  toolPane_->hide();
  addPermanentWidget(toolPane_);
  for (unsigned id : kPaneIds) {
    auto* pane = new StatusPane(this);
    pane->setObjectName(QStringLiteral("pane%1").arg(id));
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // Measured from the indicator's own string plus 6 pixels, so the pane has its width before any
    // text is set.
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(LoadResString(id)) + 6);
    // Permanent widgets are not covered by the status bar's temporary messages.
    addPermanentWidget(pane);
    panes_.push_back({id, pane});
  }
  // Queued, so the command runs from the event loop after the mouse handler has returned. The
  // frame is the call's context object: if it is destroyed first, the call is dropped.
  post_ = [this](unsigned id) {
    auto* frame = qobject_cast<MainFrameBase*>(window());
    if (!frame) return;
    QMetaObject::invokeMethod(frame, [frame, id] { DispatchCommand(*frame, id); }, Qt::QueuedConnection);
  };
  // Runs at once, because HandleClick needs the answer to choose its fallback.
  send_ = [this](unsigned id) {
    auto* frame = qobject_cast<MainFrameBase*>(window());
    return frame && DispatchCommand(*frame, id);
  };
  zoomMenu_ = [this](QPoint global) {
    auto* frame = qobject_cast<MainFrameBase*>(window());
    const std::vector<MenuResourceItem> items = LoadMenuResource(kZoomMenu);
    if (!frame || items.empty()) return false;
    // A local menu: its submenus go when it does, but addAction takes no ownership of the frame's
    // actions.
    QMenu root;
    // A std::function because the lambda calls itself for nested popups.
    std::function<void(QMenu*, const std::vector<MenuResourceItem>&)> build = [&](QMenu* menu, const auto& list) {
      for (const MenuResourceItem& item : list) {
        if (item.kind == MenuResourceItem::Popup) build(menu->addMenu(item.text), item.children);
        else if (item.kind == MenuResourceItem::Separator) menu->addSeparator();
        else menu->addAction(frame->CommandAction(item.id, item.text));
      }
    };
    build(&root, items);
    // Only the submenu that holds the zoom command is shown, not the whole resource menu.
    QMenu* popup = FindMenuContainingCommand(&root, kZoom8);
    if (!popup) return false;
    // The actions are brought up to date before the popup appears, so their state is current when
    // it opens.
    for (QAction* action : popup->actions()) frame->UpdateAction(action);
    // Blocks until the popup closes. The result is true even if the user picks nothing, since
    // false means that there was no menu to show.
    popup->exec(global);
    return true;
  };
}

void CMainStatusBar::SetToolText(const QString& text) {
  if (toolPane_->text() != text) toolPane_->setText(text);
  toolPane_->setVisible(!text.isEmpty());
}

QLabel* CMainStatusBar::Pane(unsigned id) const {
  for (const auto& [paneId, pane] : panes_)
    if (paneId == id) return pane;
  return nullptr;
}

bool CMainStatusBar::HandleClick(QPoint pos) {
  for (const auto& [id, pane] : panes_) {
    // `pos` and the panes' geometry are both in status bar coordinates. A disabled or hidden pane
    // takes no click, which then goes to the base class.
    if (!pane->isEnabled() || !pane->isVisible() || !pane->geometry().contains(pos)) continue;
    if (id == 21 || id == 22 || id == 17) {
      // Set before posting, because the command runs later and must find the bits in place. Pane
      // 21 sets 0x100, pane 22 sets 0x200 and pane 17 sets both.
      if (theApp) theApp->AppModeBits |= id == 21 ? 0x100u : id == 22 ? 0x200u : 0x300u;
      post_(kGoTo);
      return true;
    }
    if (id == 18) {
      // Image information is posted only when no handler takes page setup.
      if (!send_(kPageSetup)) post_(kImageInformation);
      return true;
    }
    // Only pane 16 gets this far. mapToGlobal is needed because the popup is placed in screen
    // coordinates.
    if (!zoomMenu_(mapToGlobal(pos))) {
      CMessageBoxDlg box(window());
      box.ShowPlain(LoadResString(57344), LoadResString(kCantFindMenu), MB_ICONEXCLAMATION);
    }
    return true;
  }
  return false;
}

void CMainStatusBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && HandleClick(event->position().toPoint())) return;
  QStatusBar::mousePressEvent(event);
}
