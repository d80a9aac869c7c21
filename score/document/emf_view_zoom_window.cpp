// The score view's side of the zoom window: its commands, and the erase and paint through which
// the zoom window shows an enlarged piece of the view's page, of the score or of its scan.
#include <QMetaObject>
#include <algorithm>

#include "settings/settings_records.h"
#include "image/page/page_image.h"
#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "platform/ui/draw_context.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "score/document/zoom_window.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/score_removal.h"

namespace {

// Bit of theScoreViewSettings.flags that OnZoomWindowPaint masks out for the length of its
// DrawPage call.
constexpr uint16_t kZoomPrintInBlack = 0x200;

// The product is formed in 64 bits, so a large coordinate times a percentage does not overflow.
// The quotient is cut toward zero: 333 at 150 percent gives 499. The denominator must not be zero.
int ZoomMulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(static_cast<int64_t>(value) * numerator / denominator);
}

}  // namespace

// The zoom window and a split score view exclude each other: hiding the window splits an undivided
// view again, and showing it takes one of two panes away. A command that arrives in the image pane
// is carried out on the partner's splitter.
void CEMFView::OnViewZoomWindow(unsigned id) {
  CZoomWindow& zoom = theZoomWindow;
  if (!zoom.Window()) return;
  CEMFView* partner = Partner();
  CEMFView* scorePane = IsImagePane() && partner != this ? partner : this;
  const bool visible = zoom.IsVisible();
  if (id == kCmdZoomWindowNone || (id == kCmdZoomWindowShow && visible)) {
    zoom.Hide();
    if (CEMFSplitter* splitter = scorePane->Splitter(); splitter && splitter->count() < 2) {
      // The height is measured now, but the split runs from the event loop after this handler has
      // returned. The QPointer turns null if the splitter is destroyed in between, and the split
      // is then skipped.
      const int half = scorePane->ClientSize().height() / 2;
      QPointer<CEMFSplitter> target(splitter);
      QMetaObject::invokeMethod(splitter, [target, half] {
        if (target) target->SplitRow(half);
      }, Qt::QueuedConnection);
    }
    return;
  }
  if (id != kCmdZoomWindowShow) {
    const int row = zoom.FindOptionByCommand(id);
    zoom.SelectOption(row);
    // A visible window just takes the new option. A hidden one goes on to be shown with it, unless
    // the command belongs to no option.
    if (row < 0 || visible) return;
  }
  if (CEMFSplitter* splitter = scorePane->Splitter(); splitter && splitter->count() == 2) splitter->DeleteView(0);
  zoom.Show();
}

void CEMFView::OnUpdateViewZoomWindow(CmdUI& ui) {
  const CZoomWindow& zoom = theZoomWindow;
  const unsigned id = ui.Id();
  const bool visible = zoom.IsVisible();
  if (id == kCmdZoomWindowNone) {
    ui.Enable(zoom.Window() != nullptr);
    ui.SetRadio(!visible);
  } else if (id == kCmdZoomWindowShow) {
    ui.SetCheck(visible ? 1 : 0);
  } else {
    const bool on = zoom.IsOptionOn(zoom.FindOptionByCommand(id)) != 0;
    const bool source = id == kCmdZoomWindowImage || id == kCmdZoomWindowImage + 1;
    // The two image commands carry their mark only while the window is visible; other options keep
    // theirs while it is hidden.
    ui.SetRadio(on && (visible || !source));
  }
}

// Erases nothing itself: the result tells whether the chosen source, scan or score, is there to
// fill the window. The score case repeats the display and controller mode tests of
// OnZoomWindowPaint, so change both together.
int CEMFView::OnZoomWindowErase(DrawContext* dc, int32_t value) {
  (void)value;
  const CZoomWindow& zoom = theZoomWindow;
  if (!dc || !zoom.IsVisible()) return 0;
  if (zoom.Flags() & zoom_flags::kImage) return zoom.GetLoadedImage() ? 1 : 0;
  if (zoom.Flags() & zoom_flags::kEnf)
    return displayMode_ == 0 && (theScoreViewSettings.controllerMode & 0x0F) == 0 ? 1 : 0;
  return 0;
}

int CEMFView::OnZoomWindowPaint(DrawContext* dc, int32_t value) {
  CZoomWindow& zoom = theZoomWindow;
  if (!dc || !zoom.IsVisible()) return 0;
  // The view's own zoom and the window's magnification multiply: 100 percent magnified 2 times
  // gives 200.
  const int percent = kZoomTable[static_cast<size_t>(zoomIndex_)] * zoom.GetMagnification();
  const QSize client = zoom.Window()->size();
  const POINT source = zoom.SourcePoint();
  // Puts the source point in the middle of the window. A source x of 400 at 200 percent in a
  // window 300 wide gives 800 - 150 = 650, the enlarged page coordinate at the left edge.
  const int ox = ZoomMulDiv(source.x, percent, 100) - client.width() / 2;
  const int oy = ZoomMulDiv(source.y, percent, 100) - client.height() / 2;
  CEMFScore* score = GetScore();
  ScoreHeader* header = score ? score->GetHeader() : nullptr;
  if ((zoom.Flags() & zoom_flags::kEnf) && displayMode_ == 0 && (theScoreViewSettings.controllerMode & 0x0F) == 0 &&
      header) {
    dc->SetViewportOrg(-ox, -oy);
    const RECT rect{ox, oy, ox + client.width(), oy + client.height()};
    if (QImage* image = GetOffscreenImage(client.width(), client.height())) {
      {
        // Both contexts get the same origin, so the fill, the page and the final copy share
        // enlarged page coordinates. The inner scope ends the memory context before its image is
        // copied.
        DrawContext memory(image);
        memory.SetViewportOrg(-ox, -oy);
        memory.FillRect(rect, DcBrush(theScoreViewSettings.scorePaneBackground));
        const uint16_t flags = theScoreViewSettings.flags;
        // The settings are shared by the whole program, so the flags are put back right after the
        // page is drawn.
        theScoreViewSettings.flags = static_cast<uint16_t>(flags & ~kZoomPrintInBlack);
        CScaleRatio scale{std::max(percent, 1), 100};
        score->DrawPage(row_, &memory, &scale, 0);
        theScoreViewSettings.flags = flags;
      }
      dc->SetDIBitsToDevice(rect.left, rect.top, *image, QRect(0, 0, client.width(), client.height()));
    }
  } else if ((zoom.Flags() & zoom_flags::kImage) && header) {
    CEMFDoc* doc = GetDoc();
    const uint8_t* text = PageGetText(header, row_);
    const QString file = doc && text && text[0] ? doc->LocatePageImage(text) : QString();
    const int loaded = zoom.SetSourceImage(&file, std::max(PageGetNumberValue(header, row_), 1));
    if (CPageImage* image = zoom.GetLoadedImage()) {
      // A nonzero value reuses the earlier rendering, unless SetSourceImage reports a load.
      if (value == 0 || loaded) RenderPageImage(*image, zoom.Window(), percent);
      dc->SetViewportOrg(-ox, -oy);
      image->Draw(*dc, -1, true);
    }
  }
  return 1;
}

void CEMFView::FollowPointerInZoomWindow(QPoint device, bool click) {
  CZoomWindow& zoom = theZoomWindow;
  const uint32_t wanted = click ? zoom_flags::kMouseClick : zoom_flags::kMouseTrack;
  if (!zoom.IsVisible() || !(zoom.Flags() & wanted)) return;
  const QPoint origin = GetPageOrigin();
  ScoreHeader* header = Header();
  const uint8_t* format = header ? CursorGetPageFormat(header, row_) : nullptr;
  // Without a page format the point is converted with a page size of zero.
  const int width = format ? GetU16(format, page_format::kWidth) : 0;
  const int height = format ? GetU16(format, page_format::kHeight) : 0;
  const POINT page = ClientToPagePoint(POINT{device.x() + origin.x(), device.y() + origin.y()}, width, height);
  zoom.BringClientToFront(this);
  zoom.Refresh(&page, 1, false);
}
