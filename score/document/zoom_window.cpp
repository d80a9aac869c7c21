/*
 * Runs one floating magnifier window that draws nothing of its own beyond a grey background:
 * painting is handed to the first live client in a most-recent-first list of views. Create builds
 * the hidden window from stored settings, Show reveals it, and Refresh records a source point and
 * value and repaints at once. The option table, the flags word and the menu work together, each
 * choice replacing the bits of its group. When the widget dies, its rectangle and flags are
 * written back to the settings.
 */
#include "score/document/zoom_window.h"

#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QToolButton>

#include "shell/window_placement.h"
#include "settings/settings_profile.h"
#include "image/page/page_image.h"
#include "platform/docview/command_target.h"
#include "platform/resources.h"
#include "platform/ui/draw_context.h"

namespace {

constexpr SettingId kZoomFlagsSetting = 296;
constexpr SettingId kZoomRectSetting = 297;
constexpr unsigned kZoomCaption = 111;
constexpr COLORREF kZoomGrey = RGB(128, 128, 128);

// The window: its paint, close box and context menu go to the zoom window object.
class ZoomToolWindow final : public QWidget {
 public:
  ZoomToolWindow(CZoomWindow& owner, QWidget* parent) : QWidget(parent, Qt::Tool), owner_(owner) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(LoadResString(kZoomCaption));
    setObjectName(QStringLiteral("zoomWindow"));
    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("zoomWindowMenu"));
    menuButton_->setText(QStringLiteral("\u25BE"));
    menuButton_->setAutoRaise(true);
    menuButton_->setFixedSize(18, 18);
    connect(menuButton_, &QToolButton::clicked, this, [this] { ShowMenu(menuButton_->mapToGlobal(QPoint(0, 0))); });
  }
  // Runs while the QWidget part still exists, so the owner can still read the window's geometry to
  // save it.
  ~ZoomToolWindow() override { owner_.OnDestroy(); }

  // The ten option rows, checked as the flags say; choosing one selects it.
  QMenu* BuildMenu() {
    auto* menu = new QMenu(this);
    for (int row = 0; row < static_cast<int>(kZoomWindowOptions.size()); ++row) {
      const ZoomWindowOption& option = kZoomWindowOptions[static_cast<size_t>(row)];
      // Separators use up a row number too, so the row captured below stays a valid index into the
      // table.
      if (!option.bits) {
        menu->addSeparator();
        continue;
      }
      QAction* action = menu->addAction(LoadResString(option.textId));
      action->setCheckable(true);
      action->setChecked(owner_.IsOptionOn(row) != 0);
      action->setData(row);
      connect(action, &QAction::triggered, this, [this, row] { owner_.SelectOption(row); });
    }
    return menu;
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    DrawContext dc(&painter, event->rect());
    owner_.Paint(dc);
  }
  void closeEvent(QCloseEvent* event) override {
    // Ignoring the event stops Qt from hiding the window itself; the owner decides what closing
    // means.
    event->ignore();
    owner_.OnClose();
  }
  void contextMenuEvent(QContextMenuEvent* event) override { ShowMenu(event->globalPos()); }
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    menuButton_->move(width() - menuButton_->width(), 0);
  }

 private:
  void ShowMenu(const QPoint& at) {
    QMenu* menu = BuildMenu();
    // A new menu is built at each opening so that its check marks match the current flags; this
    // attribute frees it when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
  }

  CZoomWindow& owner_;
  QToolButton* menuButton_ = nullptr;
};

}  // namespace

// Rows with the same mask in the first column exclude one another, since choosing one clears the
// whole mask before setting its own bits. Rows of zeros divide the groups. Callers pass row
// numbers, so the order matters.
const std::array<ZoomWindowOption, 10> kZoomWindowOptions = {{
    {0xFF00, zoom_flags::kImage, 256, 289, 283},
    {0xFF00, zoom_flags::kEnf, 512, 290, 284},
    {0, 0, 0, 0, 0},
    {0xFF, zoom_flags::kNormal, 768, 291, 285},
    {0xFF, zoom_flags::kDouble, 1024, 292, 286},
    {0xFF, zoom_flags::kTriple, 1280, 293, 287},
    {0, 0, 0, 0, 0},
    {0xFF0000, zoom_flags::kMouseTrack, 1536, 294, 0},
    {0xFF0000, zoom_flags::kMouseClick, 1792, 295, 0},
    {0, 0, 0, 0, 0},
}};

CZoomWindow theZoomWindow;

// Keeps the size and moves the rectangle into the work area. The right and bottom edges are
// handled first and the left and top last, so a window larger than the area still shows its top
// left corner. With a work area of 0 to 1920, a stored left of 1800 and width of 300 become left
// 1620.
RECT PlaceZoomWindow(const RECT& work, const RECT* stored) {
  RECT r = stored ? *stored : RECT{work.right - CZoomWindow::kSide, work.top, work.right, work.top + CZoomWindow::kSide};
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (r.left + w > work.right) r.left = work.right - w;
  if (r.top + h > work.bottom) r.top = work.bottom - h;
  if (r.left < work.left) r.left = work.left;
  if (r.top < work.top) r.top = work.top;
  return RECT{r.left, r.top, r.left + w, r.top + h};
}

CZoomWindow::CZoomWindow() : image_(std::make_unique<CPageImage>()) {}

CZoomWindow::~CZoomWindow() = default;

int CZoomWindow::Create(QWidget* owner) {
  if (window_) return 1;
  RECT stored{};
  const bool hasStored = GetSettingRect(kZoomRectSetting, &stored);
  const RECT r = PlaceZoomWindow(GetWorkArea(), hasStored ? &stored : nullptr);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // The skip flag holds for a single refresh, so it is dropped here and again when the flags are
  // saved.
  flags_ = static_cast<uint32_t>(GetSettingInt(kZoomFlagsSetting)) & ~zoom_flags::kSkipOnce;
  auto* window = new ZoomToolWindow(*this, owner);
  window->setGeometry(r.left, r.top, std::max(w, 1), std::max(h, 1));
  window_ = window;
  return 1;
}

bool CZoomWindow::IsVisible() const { return window_ && window_->isVisible(); }

bool CZoomWindow::IsZoomWindowDC(const DrawContext& dc) const {
  const QPainter* painter = dc.Painter();
  // The cast matters: QWidget inherits QPaintDevice as a second base, so the addresses must be
  // compared as the same type.
  return IsVisible() && painter && painter->device() == static_cast<QPaintDevice*>(window_.data());
}

void CZoomWindow::Show() {
  if (!window_) return;
  window_->show();
  window_->update();
}

void CZoomWindow::Hide() {
  if (window_) window_->hide();
}

int CZoomWindow::Refresh(const POINT* source, int32_t value, bool erase) {
  (void)erase;  // every repaint of the window erases through its first client
  // The skip is used up even when the window is hidden, because this test comes before the
  // visibility test.
  if (flags_ & zoom_flags::kSkipOnce) {
    flags_ &= ~zoom_flags::kSkipOnce;
    return 0;
  }
  if (!IsVisible()) return 0;
  // Gives activation back to the parent window if the magnifier holds the focus.
  if (window_->hasFocus() && window_->parentWidget()) window_->parentWidget()->activateWindow();
  // A null source keeps the previous point, which lets an option change redraw the same spot.
  if (source) source_ = *source;
  value_ = value;
  window_->repaint();
  return 1;
}

int CZoomWindow::AddClient(QWidget* view) {
  if (clients_[0] != view) {
    // Shifting first and then removing the old entry moves a known view to the front and keeps the
    // others in order: A, B, C with C added becomes A, A, B, C, then C, A, B. If the list is full,
    // the last entry drops out.
    for (int i = kClientSlots - 1; i > 0; --i) clients_[static_cast<size_t>(i)] = clients_[static_cast<size_t>(i - 1)];
    // A client further down the list is not kept twice.
    for (int i = 1; i < kClientSlots; ++i)
      if (clients_[static_cast<size_t>(i)] == view) {
        for (int j = i; j < kClientSlots - 1; ++j) clients_[static_cast<size_t>(j)] = clients_[static_cast<size_t>(j + 1)];
        clients_[kClientSlots - 1] = nullptr;
        break;
      }
    clients_[0] = view;
  }
  // Counting stops at the first null slot, so a destroyed view in the middle hides the ones after
  // it from the count.
  int count = 0;
  while (count < kClientSlots && clients_[static_cast<size_t>(count)]) ++count;
  return count;
}

int CZoomWindow::RemoveClient(QWidget* view) {
  for (int i = 0; i < kClientSlots; ++i) {
    if (clients_[static_cast<size_t>(i)] != view || !view) continue;
    for (int j = i; j < kClientSlots - 1; ++j) clients_[static_cast<size_t>(j)] = clients_[static_cast<size_t>(j + 1)];
    clients_[kClientSlots - 1] = nullptr;
    break;
  }
  int count = 0;
  while (count < kClientSlots && clients_[static_cast<size_t>(count)]) ++count;
  return count;
}

int CZoomWindow::BringClientToFront(QWidget* view) {
  for (int i = 0; i < kClientSlots; ++i) {
    if (!view || clients_[static_cast<size_t>(i)] != view) continue;
    // Swaps rather than shifts: bringing C forward in A, B, C gives C, B, A. The result is the
    // slot the view had before, or kClientSlots if it was not found.
    if (i > 0) std::swap(clients_[0], clients_[static_cast<size_t>(i)]);
    return i;
  }
  return kClientSlots;
}

QWidget* CZoomWindow::FirstLiveClient() const {
  // A destroyed view's slot reads null and is skipped; the list ends at a slot never filled.
  for (const QPointer<QWidget>& client : clients_)
    if (client) return client;
  return nullptr;
}

int CZoomWindow::SelectOption(int row) {
  if (row < 0 || row >= static_cast<int>(kZoomWindowOptions.size())) return -1;
  const ZoomWindowOption& option = kZoomWindowOptions[static_cast<size_t>(row)];
  // A separator row has neither mask nor bits, so it leaves the flags as they are and its number
  // is still returned.
  flags_ = (flags_ & ~option.group) | option.bits;
  if (IsVisible()) {
    Refresh(nullptr, value_, true);
    // Refresh returns early when a skip is pending; this queued update still gets the new option
    // drawn.
    window_->update();
  }
  return row;
}

int CZoomWindow::FindOptionByCommand(unsigned command) const {
  for (int row = 0; row < static_cast<int>(kZoomWindowOptions.size()); ++row)
    if (kZoomWindowOptions[static_cast<size_t>(row)].viewCommand == command && command) return row;
  return -1;
}

uint32_t CZoomWindow::IsOptionOn(int row) const {
  if (row < 0 || row >= static_cast<int>(kZoomWindowOptions.size())) return 0;
  return kZoomWindowOptions[static_cast<size_t>(row)].bits & flags_;
}

int CZoomWindow::GetMagnification() const {
  // The low byte is compared as a whole, and any value other than double or triple counts as
  // single size.
  const uint32_t low = flags_ & 0xFF;
  return low == zoom_flags::kDouble ? 2 : low == zoom_flags::kTriple ? 3 : 1;
}

// Returns 1 only when a page was newly loaded; 0 covers a cleared source, an unchanged one and a
// failure alike.
int CZoomWindow::SetSourceImage(const QString* name, int page) {
  if (!name) {
    name_.clear();
    page_ = 0;
    image_->FreeImages();
    return 0;
  }
  // Requiring a loaded image means that a page which failed to load is tried again on the next
  // call with the same name.
  if (name->compare(name_, Qt::CaseInsensitive) == 0 && page == page_ && GetLoadedImage()) return 0;
  name_ = *name;
  page_ = page;
  image_->FreeImages();
  if (name_.isEmpty() || !QFileInfo(name_).isFile()) return 0;
  return image_->LoadPage(name_.toLocal8Bit().constData(), page_, 0) == PAGE_OK ? 1 : 0;
}

CPageImage* CZoomWindow::GetLoadedImage() const {
  return image_->GetImage() && image_->GetBits() ? image_.get() : nullptr;
}

void CZoomWindow::Paint(DrawContext& dc) {
  auto* client = dynamic_cast<ZoomWindowClient*>(FirstLiveClient());
  RECT clip{};
  dc.GetClipBox(&clip);
  // The client may erase the background itself; grey fills the clip area when it declines or there
  // is no client. Erasing comes before painting so the picture ends up on top.
  if (!client || !client->OnZoomWindowErase(&dc, value_)) dc.FillRect(clip, DcBrush(kZoomGrey));
  if (client) client->OnZoomWindowPaint(&dc, value_);
}

void CZoomWindow::OnClose() {
  if (QWidget* client = FirstLiveClient())
    if (auto* target = dynamic_cast<CommandTarget*>(client)) {
      // The show command goes to the view instead of hiding the window here, so the view's own
      // handler carries out the change. Hide is the fallback when no live client takes commands.
      DispatchCommand(*target, kCmdZoomWindowShow);
      return;
    }
  Hide();
}

void CZoomWindow::OnDestroy() {
  // The rectangle must be saved before the pointer is cleared; once it is null, Create can build a
  // new window.
  if (window_) SaveWindowRect(kZoomRectSetting, *window_);
  WriteSettingInt(kZoomFlagsSetting, static_cast<int>(flags_ & ~zoom_flags::kSkipOnce));
  window_ = nullptr;
}
