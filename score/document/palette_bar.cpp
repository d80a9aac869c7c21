/*
 * Builds the floating tool windows from a fixed table that lists the command ids of each bar, and
 * lays the buttons out in a grid. A click goes to the shared palette manager, which owns the tool
 * state and sets the checked and enabled looks of the buttons in return; the one command that is
 * not a palette tool is dispatched to the frame instead. Hiding buttons or changing the column
 * count takes effect on the grid only when Reflow runs afterwards.
 */
#include "score/document/palette_bar.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QGridLayout>
#include <QIcon>
#include <QPixmap>
#include <QToolButton>
#include <map>

#include "platform/docview/main_frame_base.h"
#include "platform/docview/view.h"
#include "platform/resources.h"
#include "score/document/palette_manager.h"

namespace {

// Both ends are included, so Range(16400, 16409) gives ten ids; a `last` below `first` gives an
// empty list.
std::vector<int> Range(int first, int last) {
  std::vector<int> ids;
  for (int id = first; id <= last; ++id) ids.push_back(id);
  return ids;
}

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> ids;
  for (const auto& part : parts) ids.insert(ids.end(), part.begin(), part.end());
  return ids;
}

// Each id 16536-16545 is followed by its twin 26 higher (16536, 16562, 16537, 16563 and so on).
// One of the two sets is hidden, so the shown one keeps its order in the same cells.
std::vector<int> TextAndToolsButtons() {
  std::vector<int> ids{16529, 16530, 16531, palette::kEditShapeCommand};
  for (int k = 0; k < 10; ++k) {
    ids.push_back(16536 + k);
    ids.push_back(16562 + k);
  }
  for (int id : {16534, 16535, 16532, 16533, 16549, 16550, 16551}) ids.push_back(id);
  return ids;
}

// The order of the ids is the order of the buttons in the grid, and an id may stand on two bars.
// The map is built on the first call because the global palette manager already asks for it while
// static objects are being constructed, when a plain global here might not exist yet.
const std::map<int, std::vector<int>>& BarButtons() {
  static const std::map<int, std::vector<int>> bars{
      {16384, Join({Range(16400, 16409), {16410, 16412, 16411, 16413, 16432, 16433}, Range(16414, 16421)})},
      {16385, Join({{16431}, Range(16422, 16430), {16432, 16433}})},
      {16386, Join({{16436, 16399, 16548, 16439, 16434, 16435, 16437, 16438, 16440, 16416, 16418, 16420},
                    Range(16441, 16446),
                    {16556, 16557}})},
      {16387, Join({{16447, 16448, 16450, 16451, 16449, 16553}, Range(16452, 16455), {16546, 16547}})},
      {16388, {16456, 16457, 16459, 16460, 16461, 16458, 16468, 16469, 16473, 16465, 16463, 16470, 16462, 16464,
               16559, 16560, 16467, 16466, 16471, 16472}},
      {16389, Join({Range(16474, 16481),
                    {16497, 16482, 16490, 16483, 16491, 16484, 16492, 16485, 16493, 16486, 16494, 16487, 16495,
                     16488, 16496, 16489}})},
      {16390, Join({Range(16498, 16502), {16561, 16503}})},
      {16391, Join({{16504, 16505, 16506, 16507, 16554, 16508, 16509, 16510, 16511, 16558},
                    Range(16512, 16515),
                    {16555, 16516, 16517}})},
      {16392, Join({Range(16518, 16527), {16552, 16528}})},
      {16393, TextAndToolsButtons()},
      {16394, {16572}},
  };
  return bars;
}

// The tooltip: the second line of the command's string ("status text\ntooltip").
QString Tooltip(int commandId) {
  const QString text = LoadResString(static_cast<unsigned>(commandId));
  const int lineBreak = text.indexOf(QLatin1Char('\n'));
  // A string without a line break serves whole as the tooltip.
  return lineBreak < 0 ? text : text.mid(lineBreak + 1);
}

}  // namespace

// An unknown bar id gets a shared empty list, so callers can loop over the result unchecked.
const std::vector<int>& PaletteBarButtons(int barId) {
  static const std::vector<int> none;
  const auto& bars = BarButtons();
  const auto it = bars.find(barId);
  return it == bars.end() ? none : it->second;
}

QSize PaletteButtonImageSize(int barId) {
  switch (barId) {
    case 16384: return {16, 17};
    case 16386: return {16, 16};
    case 16387: return {16, 32};
    case 16388: return {16, 30};
    case 16391: return {40, 15};
    case 16392: return {62, 15};
    default: return {16, 15};
  }
}

CPaletteBar::CPaletteBar(int barId, QWidget* frame)
    : QWidget(frame, Qt::Tool | Qt::WindowCloseButtonHint), barId_(barId), grid_(new QGridLayout(this)) {
  setObjectName(QStringLiteral("bar%1").arg(barId));
  setWindowTitle(LoadResString(static_cast<unsigned>(barId)));
  grid_->setContentsMargins(2, 2, 2, 2);
  grid_->setSpacing(0);
  // The layout fixes the window to its own size, so the shape depends on the column count and not
  // on dragging the border.
  grid_->setSizeConstraint(QLayout::SetFixedSize);
  const QSize imageSize = PaletteButtonImageSize(barId);
  for (int id : PaletteBarButtons(barId)) {
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(id));
    button->setIconSize(imageSize);
    const QString image = QStringLiteral(":/resources/images/palette/%1.png").arg(id);
    if (QFile::exists(image)) {
      button->setIcon(QIcon(image));
    } else {
      // A button without a symbol (the stateless articulation button, the reserved tool) stays blank.
      QPixmap blank(imageSize);
      // The pixels of a new pixmap are undefined until it is filled.
      blank.fill(Qt::transparent);
      button->setIcon(QIcon(blank));
    }
    button->setToolTip(Tooltip(id));
    button->setStatusTip(LoadResString(static_cast<unsigned>(id)).section(QLatin1Char('\n'), 0, 0));
    // These two ids lie outside the tool range 16400-16572 and have no flag byte that a checked
    // look could show.
    button->setCheckable(id != palette::kNoStateButton && id != palette::kEditShapeCommand);
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QToolButton::clicked, this, [this, id] { OnButton(id); });
    buttons_.emplace_back(id, button);
  }
  Reflow();
}

QToolButton* CPaletteBar::Button(int commandId) const {
  for (const auto& [id, button] : buttons_) {
    if (id == commandId) return button;
  }
  return nullptr;
}

int CPaletteBar::ShownButtonCount() const {
  int count = 0;
  // isHidden() tells the button's own state, so the count also holds while the whole bar is off
  // screen.
  for (const auto& entry : buttons_) count += entry.second->isHidden() ? 0 : 1;
  return count;
}

void CPaletteBar::SetButtonHidden(int commandId, bool hidden) {
  if (QToolButton* button = Button(commandId)) button->setHidden(hidden);
}

void CPaletteBar::SetFlat(bool flat) {
  for (const auto& entry : buttons_) entry.second->setAutoRaise(flat);
}

// Takes all buttons out of the grid and puts the shown ones back in table order. Hidden buttons
// use up no cell: with 3 columns the fifth shown button has index 4 and lands in row 1, column 1.
// At least one column is assumed, which also keeps the division valid.
void CPaletteBar::Reflow() {
  const int columns = std::max(1, m_nColumns);
  for (const auto& entry : buttons_) grid_->removeWidget(entry.second);
  int index = 0;
  for (const auto& [id, button] : buttons_) {
    if (button->isHidden()) continue;
    grid_->addWidget(button, index / columns, index % columns);
    ++index;
  }
  // The layout has to be up to date before adjustSize asks it for the new size.
  grid_->activate();
  adjustSize();
}

void CPaletteBar::OnButton(int commandId) {
  auto* frame = thePaletteManager.GetFrame();
  if (commandId == palette::kEditShapeCommand) {
    if (frame) DispatchCommand(*frame, static_cast<unsigned>(commandId));
  } else {
    thePaletteManager.SelectTool(commandId);
  }
  // After a click the palette comes to the top and the keys go back to the score.
  raise();
  if (frame) {
    if (View* view = frame->GetActiveView()) view->setFocus();
  }
}

// Accepting the event keeps it from travelling on to the parent.
void CPaletteBar::contextMenuEvent(QContextMenuEvent* event) {
  thePaletteManager.ShowContextMenu(this, event->globalPos());
  event->accept();
}
