/*
 * Builds the client area of a score window and keeps its two panes in proportion. CreateClient
 * puts the first view into a splitter and settles whether the window should open maximized, and
 * the first show event carries that out. Once the splitter holds two panes, a resize of the
 * unminimized window divides the height afresh, which overrides a divider position set by hand.
 */
#include "score/document/emf_frame.h"

#include <QStyle>
#include <algorithm>

#include "settings/settings_records.h"
#include "platform/docview/app_base.h"
#include "platform/docview/main_frame_base.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"

namespace {
constexpr uint16_t kOpenMaximized = 0x20;
}  // namespace

CEMFFrame::CEMFFrame(QWidget* parent) : MdiChildFrame(parent) {}

CEMFFrame::~CEMFFrame() = default;

void CEMFFrame::CreateClient(View* view) {
  splitter_ = new CEMFSplitter(this);
  setWidget(splitter_);
  if (auto* score = qobject_cast<CEMFView*>(view)) splitter_->AddFirstView(score);
  else splitter_->addWidget(view);
  SetActiveView(view);
  MainFrameBase* main = AppBase::Get() ? AppBase::Get()->MainFrame() : nullptr;
  maximizeOnShow_ = (theScoreViewSettings.flags & kOpenMaximized) && !(main && main->MDIGetActive());
}

int CEMFFrame::IdealImagePaneHeight(int height, int scrollBarHeight) {
  const int room = height - scrollBarHeight - 10;
  // A height of 500 with a 17-pixel bar leaves 473 and gives 236. Negative room rounds downward:
  // -5 becomes -3.
  const int half = room >= 0 ? room / 2 : -((-room + 1) / 2);
  return std::max(half, 20);
}

void CEMFFrame::showEvent(QShowEvent* event) {
  MdiChildFrame::showEvent(event);
  if (shown_) return;
  shown_ = true;
  if (maximizeOnShow_) showMaximized();
}

void CEMFFrame::resizeEvent(QResizeEvent* event) {
  MdiChildFrame::resizeEvent(event);
  if (!splitter_ || splitter_->count() < 2 || isMinimized()) return;
  const int height = splitter_->height();
  const int top = IdealImagePaneHeight(height, style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  splitter_->setSizes({top, std::max(height - top - splitter_->handleWidth(), 0)});
}
