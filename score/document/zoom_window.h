// The zoom window: one floating tool window of the main window that shows an enlarged piece of a
// page around a point, of the scanned page image (image mode) or of the score page (ENF mode), at
// one, two or three times the score view's zoom. It draws nothing itself: it keeps the options,
// the source point and up to eight score views (its clients) and asks the first live one to erase
// and paint it.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/win_types.h"

class CPageImage;
class DrawContext;

// What a score view answers when the zoom window paints (the erase and paint messages).
class ZoomWindowClient {
 public:
  virtual ~ZoomWindowClient() = default;
  // Non-zero when the client paints the whole window itself.
  virtual int OnZoomWindowErase(DrawContext* dc, int32_t value) = 0;
  // 1 when painted.
  virtual int OnZoomWindowPaint(DrawContext* dc, int32_t value) = 0;
};

// The option word (setting "ZoomWndFlags").
namespace zoom_flags {
constexpr uint32_t kImage = 0x100, kEnf = 0x200;
constexpr uint32_t kNormal = 0x1, kDouble = 0x2, kTriple = 0x4;
constexpr uint32_t kMouseTrack = 0x10000, kMouseClick = 0x20000;
constexpr uint32_t kSkipOnce = 0x8000;
constexpr uint32_t kDefault = 65796;
}  // namespace zoom_flags

// The zoom window's commands of the score view.
constexpr unsigned kCmdZoomWindowNone = 282;
constexpr unsigned kCmdZoomWindowImage = 283;
constexpr unsigned kCmdZoomWindowLast = 287;
constexpr unsigned kCmdZoomWindowShow = 288;

struct ZoomWindowOption {
  uint32_t group;      // the bits cleared; 0 for a separator
  uint32_t bits;
  unsigned menuCommand;
  unsigned textId;
  unsigned viewCommand;  // 0: none
};
extern const std::array<ZoomWindowOption, 10> kZoomWindowOptions;

class CZoomWindow {
 public:
  static constexpr int kClientSlots = 8;
  static constexpr int kSide = 256;

  CZoomWindow();
  ~CZoomWindow();
  CZoomWindow(const CZoomWindow&) = delete;
  CZoomWindow& operator=(const CZoomWindow&) = delete;

  // Creates the window, owned by `owner`, when it does not exist; non-zero when it exists.
  int Create(QWidget* owner);
  QWidget* Window() const { return window_; }
  bool IsVisible() const;
  // True when the window exists, is visible and `dc` paints into it.
  bool IsZoomWindowDC(const DrawContext& dc) const;
  void Show();
  void Hide();
  // Repaints with a new source point (page units; null keeps it); 1 when it repainted.
  int Refresh(const POINT* source, int32_t value, bool erase);
  // The client list: the number of leading slots that hold windows.
  int AddClient(QWidget* view);
  int RemoveClient(QWidget* view);
  // Swaps a client in slot 1-7 with the first; its former slot, 8 when it is not a client.
  int BringClientToFront(QWidget* view);
  QWidget* Client(int slot) const { return clients_[static_cast<size_t>(slot)]; }
  // The first slot that holds a live window, or null.
  QWidget* FirstLiveClient() const;
  // Applies an option row; the row, -1 outside 0-9.
  int SelectOption(int row);
  int FindOptionByCommand(unsigned command) const;
  uint32_t IsOptionOn(int row) const;
  int GetMagnification() const;
  uint32_t Flags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  // Loads the page of an image file when it changed (null: none); 1 when it was loaded now.
  int SetSourceImage(const QString* name, int page);
  const QString& SourceName() const { return name_; }
  // The page image when it holds one with bits, else null.
  CPageImage* GetLoadedImage() const;
  POINT SourcePoint() const { return source_; }
  int32_t PaintValue() const { return value_; }
  // Paints the window through its first client (the window's paint event).
  void Paint(DrawContext& dc);
  // The close box: the first client's Show/Hide command, else the window hides itself.
  void OnClose();
  // The window is going: its rectangle and the flags are stored.
  void OnDestroy();

 private:
  std::array<QPointer<QWidget>, kClientSlots> clients_{};
  uint32_t flags_ = zoom_flags::kDefault;
  QString name_;
  int page_ = 0;
  std::unique_ptr<CPageImage> image_;
  POINT source_{};
  int32_t value_ = 0;
  QPointer<QWidget> window_;
};

extern CZoomWindow theZoomWindow;

// Where the window opens: the stored rectangle (null: none, the 256 x 256 square at the top right
// of the work area) moved back inside the work area, its size kept.
RECT PlaceZoomWindow(const RECT& work, const RECT* stored);
