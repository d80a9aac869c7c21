/*
 * Shows a score page, or the page image above it, in a scrolling and zooming pane, and routes
 * commands, mouse input, painting and status text for it. Three coordinate systems meet here: page
 * units, scaled surface pixels, and client pixels, which are surface pixels less GetPageOrigin.
 * Changes arrive through OnUpdate; FullUpdate measures the extent, resizes the scroll axes and
 * recentres, and the paint that follows runs from AreaPaint through PaintArea and OnDraw to
 * PaintPages. The two panes of a split window reach each other through Partner, which returns the
 * view itself when there is no other.
 */
#include "score/document/emf_view.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLabel>
#include <QMdiArea>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPrinter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QTimerEvent>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>

#include "settings/settings_records.h"
#include "score/document/emf_doc_edit_commands.h"
#include "platform/bytes.h"
#include "platform/docview/main_frame_base.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/resources.h"
#include "platform/text.h"
#include "platform/ui/key_state.h"
#include "platform/ui/draw_context.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/draw_options.h"
#include "score/document/emf_splitter.h"
#include "score/engine/engine_entry_points.h"
#include "image/page/page_image.h"
#include "score/document/palette_manager.h"
#include "score/document/score_view_links.h"
#include "score/engine/draw_primitives.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"

namespace {

constexpr unsigned kPartFormat = 24694, kPageFormat = 24695, kVoiceFormat = 24696, kAllVoices = 24755;
constexpr int kAutoSaveInterval = 30000;
constexpr int kDefaultTool = 16403;
constexpr uint32_t kPrintInBlack = 0x200;
constexpr uint32_t kAreaSelection = 0x200;
constexpr uint32_t kFlagOffscreen = 0x1, kFlagPageImages = 0x4;
// The status-bar panes 1-5 by their indicator ids.
constexpr unsigned kStatusPaneIds[5] = {21, 22, 17, 18, 16};
constexpr int kOrientationLandscape = 2;

// The pane buttons' 7 x 8 pictures, one byte a row (bit 6 the leftmost pixel).
constexpr uint8_t kButtonBits[5][8] = {
    {0x00, 0x08, 0x1C, 0x3E, 0x7F, 0x00, 0x00, 0x00},  // previous page: up
    {0x00, 0x00, 0x00, 0x7F, 0x3E, 0x1C, 0x08, 0x00},  // next page: down
    {0x7F, 0x41, 0x41, 0x41, 0x41, 0x41, 0x7F, 0x00},  // one page
    {0x3E, 0x22, 0x3E, 0x00, 0x3E, 0x22, 0x3E, 0x00},  // pages stacked
    {0x00, 0x77, 0x55, 0x55, 0x55, 0x77, 0x00, 0x00},  // pages side by side
};

QIcon ButtonIcon(int i) {
  QImage image(7, 8, QImage::Format_Mono);
  image.setColor(0, qRgb(255, 255, 255));
  image.setColor(1, qRgb(0, 0, 0));
  // Column x reads bit 6 - x, so column 0 takes bit 6 and column 6 takes bit 0. A set bit selects
  // colour 1, black.
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 7; ++x) image.setPixel(x, y, (kButtonBits[i][y] >> (6 - x)) & 1);
  return QIcon(QPixmap::fromImage(image));
}

// A RECT excludes its right and bottom edge while a QRect built from two corner points includes
// them, hence the -1: 0,0,10,10 becomes the corners 0,0 and 9,9, still 10 wide. FromRect adds the
// 1 back.
QRect ToRect(const RECT& r) { return QRect(QPoint(r.left, r.top), QPoint(r.right - 1, r.bottom - 1)); }
RECT FromRect(const QRect& r) { return RECT{r.left(), r.top(), r.right() + 1, r.bottom() + 1}; }
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The scroll area of a view: its events go to the view, and the view moves the picture itself.
class EmfViewScrollArea final : public QAbstractScrollArea {
 public:
  explicit EmfViewScrollArea(CEMFView* view) : QAbstractScrollArea(view), view_(view) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Qt then paints no background before a paint event, so the view has to cover the exposed area
    // itself; PaintArea and the painters under it do that.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    connect(horizontalScrollBar(), &QScrollBar::actionTriggered, view, [view](int a) { view->AreaScrollAction(0, a); });
    connect(verticalScrollBar(), &QScrollBar::actionTriggered, view, [view](int a) { view->AreaScrollAction(1, a); });
  }

 protected:
  bool viewportEvent(QEvent* event) override {
    switch (event->type()) {
      case QEvent::Paint:
        view_->AreaPaint(static_cast<QPaintEvent*>(event)->rect());
        // Returning here keeps the base class from handling the event as well. The same holds for
        // a resize, which the view answers by setting the scroll ranges.
        return true;
      case QEvent::Resize:
        view_->AreaResize(static_cast<QResizeEvent*>(event)->size());
        return true;
      default:
        return QAbstractScrollArea::viewportEvent(event);
    }
  }
  void wheelEvent(QWheelEvent* event) override {
    // Ctrl and the wheel zoom about the point under the pointer.
    if (event->modifiers() & Qt::ControlModifier) {
      const int steps = event->angleDelta().y();
      // The sign of the delta counts, not its size: 120 and 240 both zoom in by one table entry.
      if (steps != 0) view_->WheelZoom(steps > 0 ? 1 : -1, event->position().toPoint());
      event->accept();
      return;
    }
    QAbstractScrollArea::wheelEvent(event);
    view_->AreaWheel();
  }
  // The view scrolls the picture in DoScroll.
  void scrollContentsBy(int, int) override {}

 private:
  CEMFView* view_;
};

// The controller panes around one paint of the pages: the display byte and pane heights for the
// painters, the view and document for the score's pane manager, the placed panes shown at the end.
// Outside these paints the painters see no controller, so paper and PDF never show the panes.
class ControllerPaint {
 public:
  ControllerPaint(CEMFView& view, CEMFScore& score) : score_(score) {
    ScoreDrawOptions& o = DrawOptions();
    o.controllerMode = theScoreViewSettings.controllerMode;
    o.paneHeights = theScoreViewSettings.controllerHeights;
    // The panes are placed in client pixels, so the page origin is passed negated: a surface
    // scrolled by 300 starts at -300 in the window.
    const QPoint origin = view.GetPageOrigin();
    score.SetPageOrigin(-origin.x(), -origin.y());
    score.AttachControllerPanes(&view, view.GetDoc());
  }
  ~ControllerPaint() {
    // Has to run before the mode and heights are cleared below, while the options still describe
    // the paint that placed the panes.
    score_.PositionControllerPanes(0, 0);
    DrawOptions().controllerMode = 0;
    DrawOptions().paneHeights = 0;
  }
  ControllerPaint(const ControllerPaint&) = delete;
  ControllerPaint& operator=(const ControllerPaint&) = delete;

 private:
  CEMFScore& score_;
};

// Scroll-bar actions as scroll codes.
int ScrollCode(int action) {
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: return 0;
    case QAbstractSlider::SliderSingleStepAdd: return 1;
    case QAbstractSlider::SliderPageStepSub: return 2;
    case QAbstractSlider::SliderPageStepAdd: return 3;
    case QAbstractSlider::SliderMove: return 5;
    case QAbstractSlider::SliderToMinimum: return 6;
    case QAbstractSlider::SliderToMaximum: return 7;
    // Code 8 means no movement. AreaScrollAction drops it, and OnScroll uses it for the axis that
    // is not meant to move.
    default: return 8;
  }
}

DcBrush SolidBrush(COLORREF color) {
  DcBrush brush;
  brush.CreateSolidBrush(color);
  return brush;
}

}  // namespace

// ---- Construction ----

CEMFView::CEMFView(QWidget* parent) : View(parent) {
  area_ = new EmfViewScrollArea(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(area_);
  setFocusPolicy(Qt::StrongFocus);
  // Mouse events go to the viewport, not to this widget; the filter brings them to eventFilter,
  // and tracking delivers moves without a pressed button.
  area_->viewport()->installEventFilter(this);
  area_->viewport()->setMouseTracking(true);

  // The stored index is clamped because it comes from the settings and is used to index the zoom
  // table.
  zoomIndex_ = std::clamp<int>(theImageViewSettings.bytes[1], 0, static_cast<int>(kZoomTable.size()) - 1);
  // The table holds percentages, so an entry of 150 becomes the ratio 150/100. The lower bound of
  // 1 keeps the ratio from being zero, by which Unscale could not divide.
  scale_ = CScaleRatio{std::max(kZoomTable[static_cast<size_t>(zoomIndex_)], 1), 100};

  // The pane buttons sit under the vertical scroll bar.
  auto* strip = new QWidget(area_);
  strip->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  auto* column = new QVBoxLayout(strip);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const int side = area_->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  constexpr unsigned kIds[5] = {kCmdPreviousPage, kCmdNextPage, kCmdScrollingOff, kCmdScrollingVertical,
                                kCmdScrollingHorizontal};
  for (int i = 0; i < 5; ++i) {
    auto* button = new QToolButton(strip);
    button->setCheckable(true);
    button->setIcon(ButtonIcon(i));
    button->setFixedSize(side, side);
    button->setObjectName(QStringLiteral("paneButton%1").arg(kIds[i]));
    button->setToolTip(HasResString(kIds[i]) ? LoadResString(kIds[i]).section('\n', -1) : QString());
    const unsigned id = kIds[i];
    connect(button, &QToolButton::clicked, this, [this, button, id] {
      // The buttons are checkable, so the click has already toggled this one. Undoing that first
      // keeps the click alone from marking a mode as chosen.
      button->setChecked(false);
      if (MdiChildFrame* frame = GetParentFrame()) DispatchCommand(*frame, id);
      else DispatchCommand(*this, id);
    });
    column->addWidget(button);
    button->setVisible(i < 3);
    buttons_[static_cast<size_t>(i)] = button;
  }
  area_->addScrollBarWidget(strip, Qt::AlignBottom);

  OnCommandRange(kCmdZoomFirst, kCmdZoomLast, [this](unsigned id) { OnViewZoom(id); });
  OnUpdateCommandRange(kCmdZoomFirst, kCmdZoomLast,
                       [this](CmdUI& ui) { ui.SetRadio(static_cast<int>(ui.Id() - kCmdZoomFirst) == zoomIndex_); });
  // A window with a part-name display of its own (Score Structure's) shows it in the menu; a choice
  // there makes it follow the program's setting again, which the document sets.
  OnUpdateCommandRange(edit_cmd::kPartNamesFirst, edit_cmd::kPartNamesLast, [this](CmdUI& ui) {
    // Bits 2 and 3 of the flags hold the program's setting: flags of 0x08 give mode 2. A negative
    // partNamesMode_ means the window has no setting of its own.
    const int mode = partNamesMode_ >= 0 ? partNamesMode_ : (theScoreViewSettings.flags >> 2) & 3;
    ui.SetRadio(static_cast<unsigned>(mode) + edit_cmd::kPartNamesFirst == ui.Id());
  });
  OnCommandRange(edit_cmd::kPartNamesFirst, edit_cmd::kPartNamesLast, [this](unsigned id) {
    // The window's own mode is dropped before the document gets the command, since OnDraw would
    // otherwise keep overriding the program's setting.
    partNamesMode_ = -1;
    if (CEMFDoc* doc = GetDoc()) DispatchCommand(*doc, id);
  });
  OnUpdateCommand(kCmdScrollingOff, [this](CmdUI& ui) { ui.SetCheck(displayMode_ == 0); });
  OnUpdateCommand(kCmdScrollingVertical, [this](CmdUI& ui) { ui.SetCheck(displayMode_ == 1); });
  OnUpdateCommand(kCmdScrollingHorizontal, [this](CmdUI& ui) { ui.SetCheck(displayMode_ == 2); });
  OnCommand(kCmdFilePrint, [this] { OnFilePrint(QApplication::queryKeyboardModifiers()); });
  OnCommand(kCmdFileSaveAsPdf, [this] { OnFileSaveAsPDF(QApplication::queryKeyboardModifiers()); });
  OnCommand(kCmdFilePrintPreview, [this] { OnFilePrintPreview(); });
  RegisterKeyCommands();
  OnUpdateCommand(kCmdFilePrintPreview, [this](CmdUI& ui) { ui.Enable(CanPrintPreview()); });
  OnCommand(kCmdMainView, [this] { OnMainView(); });
  OnCommandRange(kCmdScrollingOff, kCmdScrollingHorizontal, [this](unsigned id) { OnTrueScrolling(id); });
  OnCommand(kCmdNextPage, [this] { OnViewNextPage(QApplication::queryKeyboardModifiers()); });
  OnCommand(kCmdPreviousPage, [this] { OnViewPreviousPage(QApplication::queryKeyboardModifiers()); });
  OnCommand(kCmdGoTo, [this] { OnViewGoTo(); });
  OnCommand(kCmdAssociateImageFiles, [this] { OnViewAssociateImageFiles(); });
  OnCommandRange(kCmdZoomWindowNone, kCmdZoomWindowShow, [this](unsigned id) { OnViewZoomWindow(id); });
  OnUpdateCommandRange(kCmdZoomWindowNone, kCmdZoomWindowShow, [this](CmdUI& ui) { OnUpdateViewZoomWindow(ui); });
  RegisterPlaybackCommands();
  RegisterMouseCommands();

  // The timer merely asks the document every 30 seconds whether a save is due; the waiting time
  // the user set is checked elsewhere.
  autoSaveTimer_ = startTimer(kAutoSaveInterval);
  InstallKeyTracker();
}

CEMFView::~CEMFView() {
  if (autoSaveTimer_) killTimer(autoSaveTimer_);
  theZoomWindow.RemoveClient(this);
  // A preview still open at this point hands its zoom back to the settings, where the next view's
  // constructor reads it.
  if (preview_) theImageViewSettings.bytes[1] = static_cast<uint8_t>(preview_->zoomIndex);
  if (CEMFDoc* doc = GetDoc()) {
    doc->CountScoreViews(this);
    if (CEMFScore* score = doc->GetScore())
      if (score->activeView == this) score->activeView = nullptr;
  }
}

CEMFDoc* CEMFView::GetDoc() const { return qobject_cast<CEMFDoc*>(GetDocument()); }

CEMFScore* CEMFView::GetScore() const {
  CEMFDoc* doc = GetDoc();
  return doc ? doc->GetScore() : nullptr;
}

ScoreHeader* CEMFView::Header() const {
  CEMFScore* score = GetScore();
  return score ? score->GetHeader() : nullptr;
}

// Null while the view is not directly inside a score splitter; Partner then treats it as unpaired.
CEMFSplitter* CEMFView::Splitter() const { return qobject_cast<CEMFSplitter*>(parentWidget()); }

void CEMFView::SetPane(int index, int count) {
  paneIndex_ = index;
  paneCount_ = count;
  // Zero sizes refresh the scroll bars and pane buttons without recalculating the extent, as a
  // change of pane index needs.
  OnSize(0, 0);
}

View* CEMFView::GetPartnerView() const {
  CEMFView* partner = Partner();
  return partner == this ? nullptr : partner;
}

// From the top pane this gives the lower one, from the lower pane the top one. Callers recognise a
// single pane by comparing the result with the view itself, so it does not have to be tested for
// null; GetPartnerView offers the null form instead.
CEMFView* CEMFView::Partner() const {
  CEMFSplitter* splitter = Splitter();
  if (!splitter) return const_cast<CEMFView*>(this);
  CEMFView* top = splitter->Pane(0);
  if (top == this && splitter->count() > 1) return splitter->Pane(1);
  return top ? top : const_cast<CEMFView*>(this);
}

void CEMFView::OnInitialUpdate() {
  CEMFView* partner = Partner();
  CEMFDoc* doc = GetDoc();
  CEMFScore* score = GetScore();
  // A pane that joins an existing one takes over its zoom, cursor row and display mode, so both
  // show the same place at the same scale. It does not take a row of its own.
  if (partner != this) {
    scale_ = partner->scale_;
    zoomIndex_ = partner->zoomIndex_;
    row_ = partner->row_;
    displayMode_ = partner->displayMode_;
  } else if (doc && score) {
    row_ = doc->TakeFreeRow(this);
    doc->CountScoreViews();
    score->CopyCursorPosition(row_, 0, 256);
    // May create the image pane at once. CreateView then calls OnInitialUpdate on both panes, this
    // one included, before SplitRow returns; that nested call finds a partner and takes the branch
    // above. row_ must therefore be set before this line, because the new pane copies it.
    if (CEMFSplitter* splitter = Splitter()) splitter->SplitRow(64);
    score->activeView = this;
    ScoreHeader* header = score->GetHeader();
    const BlockCursor* row0 = CursorRow(header, 0);
    if (row0 && row0->partBlock && (row0->partBlock[part_block::kFlags] & 0x09)) score->RemeasureAllTexts();
  }
  // Sets the default tool just when none is selected, so opening another window keeps the tool in
  // use.
  if (!thePaletteManager.GetCurrentTool()) thePaletteManager.SelectTool(kDefaultTool);
  theZoomWindow.Create(window());
  theZoomWindow.AddClient(this);
  View::OnInitialUpdate();
}

// ---- Zoom ----

void CEMFView::SetZoom(int index, CEMFView* caller, const POINT* point) {
  // Ends the exchange between the panes. The first call has no caller and passes itself to the
  // partner; when there is one pane, the partner is this same view and the nested call returns
  // here.
  if (caller == this) return;
  index = std::clamp(index, 0, static_cast<int>(kZoomTable.size()) - 1);
  // Also stops at the ends of the table: zooming in from the last entry is clamped back to the
  // same index and changes nothing.
  if (index == zoomIndex_) return;
  zoomIndex_ = index;
  theImageViewSettings.bytes[1] = static_cast<uint8_t>(index);
  scale_ = CScaleRatio{std::max(kZoomTable[static_cast<size_t>(index)], 1), 100};
  // The rectangle was measured at the old scale and would lie elsewhere on the page at the new
  // one.
  trackerRect_ = RECT{};
  // Just the outermost call updates the panes. By then both have the new scale, which matters
  // because updating the score pane also resizes and scrolls the image pane.
  if (!caller) {
    CEMFView* partner = Partner();
    partner->SetZoom(index, this, point);
    imageKeys_ = {0, 0, -1, 0, 0, -1, 0, 0, -1};
    if (partner != this) partner->imageKeys_ = imageKeys_;
    ViewUpdateHint hint;
    // The fixed point travels as a rectangle of no size, which FullUpdate turns back into a point.
    // The empty rectangle stands for no point.
    hint.Set(point ? RECT{point->x, point->y, point->x, point->y} : RECT{}, 1, 0);
    CEMFView* scorePane = partner != this && IsImagePane() ? partner : this;
    CEMFView* imagePane = scorePane->Partner() != scorePane ? scorePane->Partner() : nullptr;
    // The score pane goes first. It sizes its partner with the extent the partner had so far, and
    // the partner's own update then puts its real extent in place.
    scorePane->OnUpdate(nullptr, view_hint::kFullUpdate, &hint);
    if (imagePane) imagePane->OnUpdate(nullptr, view_hint::kFullUpdate, &hint);
  }
  followOrigin_ = POINT{};
  followPageKey_ = -1;
}

// ---- Scrolling ----

QSize CEMFView::ClientSize() const { return area_->viewport()->size(); }

QWidget* CEMFView::Viewport() const { return area_->viewport(); }

RECT CEMFView::PaneClientRect() {
  const QSize client = ClientSize();
  return RECT{0, 0, client.width(), client.height()};
}

RECT CEMFView::PanePaintRect() {
  const QPoint origin = GetPageOrigin();
  // paintRect_ is kept in surface pixels; taking off the origin gives the client position. At an
  // origin of 300 a surface edge of 340 lies at 40.
  return RECT{paintRect_.left - origin.x(), paintRect_.top - origin.y(), paintRect_.right - origin.x(),
              paintRect_.bottom - origin.y()};
}

SIZE CEMFView::UpdateScrollSizes(int width, int height) {
  // The arguments are page units and the result is scaled pixels. A page 800 wide at 150/100 gives
  // 1200.
  const int scaledW = scale_.Scale(width), scaledH = scale_.Scale(height);
  const QSize client = ClientSize();
  view_scroll::Resize(axisX_, scaledW, client.width());
  view_scroll::Resize(axisY_, scaledH, client.height());
  // One missing dimension is enough to reset both axes, so an empty page leaves no stale position
  // behind.
  if (width == 0 || height == 0) {
    for (view_scroll::ScrollAxis* axis : {&axisX_, &axisY_}) {
      axis->steps = axis->limit = axis->position = axis->remainder = axis->lastRemainder = 0;
    }
  }
  hasScrollSizes_ = true;
  ApplyScrollBars();
  QPointer<CEMFView> self(this);
  // Queued so that it runs after the present layout pass. It cannot go round in a circle, since
  // OnSize with two zeros returns before it would call UpdateScrollSizes. The guarded pointer
  // covers a view closed in between.
  QMetaObject::invokeMethod(this, [self] {
    if (self) self->OnSize(0, 0);
  }, Qt::QueuedConnection);
  InvalidateAll(true);
  return SIZE{scaledW, scaledH};
}

void CEMFView::ApplyScrollBars() {
  // The class library's part: the limits follow the client size with the steps kept.
  const QSize client = ClientSize();
  // While this is set, AreaScrollAction ignores the bars, so the values written here are not taken
  // for scrolling by the user.
  settingBars_ = true;
  int i = 0;
  for (view_scroll::ScrollAxis* axis : {&axisX_, &axisY_}) {
    const int size = i == 0 ? client.width() : client.height();
    // With 1200 steps and a client 500 wide the limit is 700, and a position of 800 is pulled back
    // to 700. A client of 1300 leaves a limit of 0 and the axis cannot scroll.
    axis->limit = std::max(axis->steps - size, 0);
    if (axis->position >= axis->limit) {
      axis->position = axis->limit;
      if (axis->limit == 0) axis->remainder = 0;
    }
    QScrollBar* bar = i == 0 ? area_->horizontalScrollBar() : area_->verticalScrollBar();
    bar->setRange(0, axis->limit);
    bar->setPageStep(std::max(size, 1));
    // The bar counts in steps, the line amount in pixels, so it is divided by the pixels per step.
    // At least 1 remains, or the arrow buttons would not move at all.
    bar->setSingleStep(std::max(view_scroll::LineAmount(size) / axis->multiplier, 1));
    bar->setValue(axis->position);
    ++i;
  }
  settingBars_ = false;
}

int CEMFView::DoScroll(int dx, int dy, bool doScroll, bool track) {
  // An axis without a range does not move, whatever was asked of it.
  if (axisX_.limit <= 0) dx = 0;
  if (axisY_.limit <= 0) dy = 0;
  const view_scroll::ScrollMove mx = view_scroll::Move(axisX_, dx, track);
  const view_scroll::ScrollMove my = view_scroll::Move(axisY_, dy, track);
  // While the thumb is dragged, a request that changes neither axis counts as not scrolled and
  // saves the repaint.
  if (track && !mx.changed && !my.changed) return 0;
  if (!doScroll) return 1;
  ScrollWindow(mx.pixels, my.pixels);
  // Follows the axes after they have moved, so that the bars show the position reached and not the
  // one requested.
  ApplyScrollBars();
  return 1;
}

void CEMFView::ScrollWindow(int dx, int dy) {
  if (dx == 0 && dy == 0) return;
  QWidget* port = area_->viewport();
  // A shift as large as the viewport leaves no pixels worth moving, so everything is painted
  // again. A smaller one moves the picture, and Qt repaints the strip that was uncovered.
  if (std::abs(dx) >= port->width() || std::abs(dy) >= port->height()) port->update();
  else port->scroll(dx, dy);
}

int CEMFView::OnScroll(unsigned code, int position, bool doScroll) {
  const QSize client = ClientSize();
  // The code holds one scroll code per axis: the low byte is horizontal, the next one vertical.
  // 0x0108 leaves the horizontal axis alone and moves the vertical one a line forward.
  const unsigned codes[2] = {code & 0xFF, (code >> 8) & 0xFF};
  int delta[2] = {0, 0};
  bool tracked = false;
  for (int i = 0; i < 2; ++i) {
    const view_scroll::ScrollAxis& axis = i == 0 ? axisX_ : axisY_;
    const int size = i == 0 ? client.width() : client.height();
    switch (codes[i]) {
      case 0: delta[i] = -view_scroll::LineAmount(size); break;
      case 1: delta[i] = view_scroll::LineAmount(size); break;
      case 2: delta[i] = -view_scroll::PageAmount(size); break;
      case 3: delta[i] = view_scroll::PageAmount(size); break;
      case 5:
        // position comes from the bar and counts steps, so this difference does too, unlike the
        // pixel amounts of the other cases. tracked tells DoScroll which of the two it is getting.
        delta[i] = position - axis.position;
        tracked = true;
        break;
      case 6: delta[i] = -axis.Origin(); break;
      // The distance to the very end, including the part of a step left over there. With a
      // multiplier of 1, a limit of 700, no remainder and an origin of 250 the move is 450.
      case 7: delta[i] = axis.multiplier * axis.limit + axis.lastRemainder - axis.Origin(); break;
      default: break;
    }
  }
  // A thumb move counts steps; the other axis then stays.
  if (tracked) {
    if (codes[0] != 5) delta[0] = 0;
    if (codes[1] != 5) delta[1] = 0;
  }
  const int result = DoScroll(delta[0], delta[1], doScroll, tracked);
  if (result && doScroll) area_->viewport()->update();
  return result;
}

void CEMFView::AreaScrollAction(int vertical, int action) {
  // Skips what ApplyScrollBars causes while it writes to the bars.
  if (settingBars_) return;
  QScrollBar* bar = vertical ? area_->verticalScrollBar() : area_->horizontalScrollBar();
  const int code = ScrollCode(action);
  if (code == 8) return;
  const int requested = bar->sliderPosition();
  // Puts the code into the byte of its own axis and 8, no movement, into the other: a page forward
  // is 0x308 vertically and 0x803 horizontally.
  OnScroll(vertical ? (static_cast<unsigned>(code) << 8) | 8u : 0x800u | static_cast<unsigned>(code), requested, true);
  // Qt sends this signal before it takes the slider position over as the value, so writing the
  // position the axis really reached makes the bar adopt that one.
  bar->setSliderPosition((vertical ? axisY_ : axisX_).position);
  // Horizontal scrolling stays within this pane; vertical scrolling takes the partner along.
  if (vertical) OnVScroll();
}

void CEMFView::OnVScroll() {
  CEMFView* partner = Partner();
  if (partner == this) return;
  CEMFDoc* doc = GetDoc();
  // An image pane with no image for the page has nothing to line up, so it is left where it is.
  if (partner->IsImagePane() && !(doc && ViewLinks().HasImageForPage(*doc, row_))) return;
  // The origin can be handed over unchanged because both panes use the same scale.
  partner->ScrollToPagePoint(GetPageOrigin());
  partner->OnSize(0, 0);
  partner->area_->viewport()->update();
}

void CEMFView::WheelZoom(int step, QPoint client) {
  const QPoint origin = GetPageOrigin();
  // Client position plus origin gives the surface point at the old scale, as RecentreOnExtent
  // expects it. A pointer at 100 in a view scrolled by 300 keeps point 400 in place.
  const POINT keep{client.x() + origin.x(), client.y() + origin.y()};
  SetZoom(zoomIndex_ + step, nullptr, &keep);
}

void CEMFView::AreaWheel() {
  CEMFDoc* doc = GetDoc();
  if (!doc) return;
  // The document's view list may hold other kinds of view, which the cast leaves out. Score views
  // of the same document in other windows are repainted too.
  for (View* view : doc->Views())
    if (auto* score = qobject_cast<CEMFView*>(view)) score->InvalidateAll(true);
}

POINT CEMFView::GetOriginOffset() const { return POINT{axisX_.OriginOffset(), axisY_.OriginOffset()}; }

QPoint CEMFView::GetPageOrigin() const { return QPoint(axisX_.Origin(), axisY_.Origin()); }

SIZE CEMFView::GetScrollExtent() const {
  const QSize client = ClientSize();
  return SIZE{axisX_.Extent(client.width()), axisY_.Extent(client.height())};
}

void CEMFView::ScrollToPagePoint(QPoint point) {
  // Turns a target position into a move relative to the present origin, in pixels and not in thumb
  // steps. DoScroll ignores the axes that have no range.
  DoScroll(point.x() - axisX_.Origin(), point.y() - axisY_.Origin(), true, false);
}

void CEMFView::RecentreOnExtent(int clientWidth, int clientHeight, int oldWidth, int oldHeight, int oldX, int oldY,
                                const POINT* point) {
  // A point given (a click of the zoom tool, the wheel) stays where it is in the window; without
  // one the middle of what the window showed stays in its middle.
  const POINT centre = point ? *point
                             : POINT{oldX + std::min(clientWidth, oldWidth) / 2, oldY + std::min(clientHeight, oldHeight) / 2};
  const POINT at = point ? POINT{point->x - oldX, point->y - oldY} : POINT{clientWidth / 2, clientHeight / 2};
  const SIZE extent = GetScrollExtent();
  // Sets an axis to surface pixel c. Before the start it becomes 0, past the limit it becomes the
  // very end, and otherwise c is divided into whole steps and a rest: with a multiplier of 4,
  // pixel 702 is step 175 and remainder 2.
  auto place = [](view_scroll::ScrollAxis& axis, int c) {
    if (c < 0) {
      axis.position = axis.remainder = 0;
    } else if (c / axis.multiplier > axis.limit) {
      axis.position = axis.limit;
      axis.remainder = axis.lastRemainder;
    } else {
      axis.position = c / axis.multiplier;
      axis.remainder = c % axis.multiplier;
    }
  };
  // Scales the kept point with the extent and takes off its place in the window. If the width
  // grows from 1000 to 2000 with an origin of 300 and the point at 400, the new origin is 800 -
  // 100 = 700, and the point is again 100 pixels from the edge. An axis whose whole extent fits
  // the client is not placed.
  if (clientWidth < extent.cx) place(axisX_, MulDiv(centre.x, extent.cx, oldWidth) - at.x);
  if (clientHeight < extent.cy) place(axisY_, MulDiv(centre.y, extent.cy, oldHeight) - at.y);
  ApplyScrollBars();
  InvalidateAll(true);
}

POINT CEMFView::ClientToPagePoint(POINT point, int pageWidth, int pageHeight) const {
  const POINT page = scale_.UnscalePoint(point.x, point.y);
  // The inner max keeps the upper bound from falling below the lower one for a page of size 0,
  // which std::clamp does not allow.
  return POINT{std::clamp(page.x, 0, std::max(pageWidth - 1, 0)), std::clamp(page.y, 0, std::max(pageHeight - 1, 0))};
}

// Measures the page under the cursor of row_ as a strip of the continuous display. The length runs
// in the scrolling direction and includes the gap, so adding lengths gives the start of the next
// page. A page 800 high with a gap of 10 at 150/100 has a length of 1215.
void CEMFView::FillStrip(int* length, int* cross, int* across, ScoreHeader* header) {
  const uint8_t* format = CursorGetPageFormat(header, row_);
  const int width = format ? GetU16(format, page_format::kWidth) : 0;
  const int height = format ? GetU16(format, page_format::kHeight) : 0;
  // The extent is used to centre the page across the scrolling direction. With an extent of 1000,
  // a page 600 across and a margin of 20, the page starts at 200 - 20 = 180; a page too wide for
  // that starts at 0.
  const SIZE extent = GetScrollExtent();
  const bool vertical = displayMode_ == 1;
  *length = scale_.Scale((vertical ? height : width) + pageGap_);
  *across = scale_.Scale(vertical ? width : height);
  *cross = std::max(((vertical ? extent.cx : extent.cy) - *across) / 2 - pageMargin_, 0);
}

// Finds a page of the continuous display and leaves the cursor of row_ on it, so callers that need
// the old place must save it. Returns 0 when there is no such page or the score has no first page.
int CEMFView::FindStrip(int x, int y, int* position, int* length, int* cross, int* across) {
  ScoreHeader* header = Header();
  if (!header) return 0;
  CursorReset(header, row_);
  if (CursorEnterPart(header, row_, 0) <= 0 || CursorEnterPage(header, row_, 0) <= 0) return 0;
  *position = 0;
  FillStrip(length, cross, across, header);
  for (int passed = 0;; ++passed) {
    // With x at -1, y is the number of pages to pass over. Otherwise the coordinate along the
    // scrolling direction is looked up: with strips of 500, a y of 1200 passes two and stops at
    // the one that starts at 1000.
    const bool more = x == -1 ? passed < y : (displayMode_ == 1 ? y : x) >= *position + *length;
    if (!more) return 1;
    if (!NextStrip(position, length, cross, across)) return 0;
  }
}

int CEMFView::NextStrip(int* position, int* length, int* cross, int* across) {
  ScoreHeader* header = Header();
  if (!header) return 0;
  *position += *length;
  // When the part has no further page, the cursor leaves it and enters the first page of the next
  // part. Without a next part the result is 0, though the position has already moved past the last
  // strip.
  if (CursorEnterPage(header, row_, kNextIndex) <= 0) {
    CursorLeavePage(header, row_);
    if (CursorEnterPart(header, row_, kNextIndex) <= 0 || CursorEnterPage(header, row_, 0) <= 0) return 0;
  }
  FillStrip(length, cross, across, header);
  return 1;
}

void CEMFView::OnSize(int cx, int cy) {
  ApplyScrollBars();
  UpdatePaneButtons();
  // Two zeros mean that the bars and buttons were refreshed and the extent stays. SetPane and the
  // queued call of UpdateScrollSizes rely on stopping here.
  if (cx == 0 && cy == 0) return;
  SIZE extent{extentWidth_, extentHeight_};
  // In the continuous modes the surface is at least as large as the window, so the space beside
  // the pages belongs to it. The client size is turned into page units first, as UpdateScrollSizes
  // scales its arguments.
  if (displayMode_ != 0) {
    extent.cx = std::max<int>(extent.cx, scale_.Unscale(cx));
    extent.cy = std::max<int>(extent.cy, scale_.Unscale(cy));
  }
  // Before the first full update there is no extent to work with, and the axes are left alone.
  if (hasScrollSizes_) UpdateScrollSizes(extent.cx, extent.cy);
  followOrigin_ = POINT{};
  followPageKey_ = -1;
}

void CEMFView::AreaResize(const QSize& size) { OnSize(size.width(), size.height()); }

// ---- Updates ----

void CEMFView::InvalidateAll(bool erase) {
  (erase ? erasePending_ : noErasePending_) = true;
  lastInvalidation_ = Invalidation{QRect(), erase};
  area_->viewport()->update();
}

void CEMFView::InvalidatePage(const QRect& device, bool erase) {
  (erase ? erasePending_ : noErasePending_) = true;
  lastInvalidation_ = Invalidation{device, erase};
  // Unlike the full form this repaints just the given client rectangle. The erase request is
  // remembered apart from it, because the paint event does not carry one.
  area_->viewport()->update(device);
}

void CEMFView::OnUpdate(View* sender, intptr_t hint, void* hintObject) {
  (void)sender;
  CEMFScore* score = GetScore();
  const uint32_t bits = DocumentHost().AppModeBits();
  // In this state nothing is measured; the pane is just repainted, and OnDraw fills it with the
  // workspace colour.
  if (bits & view_mode::kBuilding) {
    if ((bits & view_mode::kPageSetup) && score) score->CopyCursorPosition(row_, 0, 64);
    InvalidateAll(true);
    return;
  }
  // The low 16 bits name the kind of update; the bits above them carry a detail that the kRows
  // case reads.
  switch (hint & 0xFFFF) {
    case view_hint::kRepaint: {
      if (IsImagePane()) return;
      // Sends the next page paint through the off-screen image, so the old picture stays until the
      // new one is complete. PaintPages clears the flag after the copy.
      viewFlags_ |= kFlagOffscreen;
      const auto* request = static_cast<const ViewUpdateHint*>(hintObject);
      if (request && !Empty(request->rect)) {
        RECT r = request->rect;
        if (scale_.numerator != scale_.denominator) r = scale_.ScaleRect(r);
        // Widens the area by a pixel to the right and below, so that an edge lost to rounding in
        // the scaling is still repainted.
        r.right += 1;
        r.bottom += 1;
        const QPoint origin = GetPageOrigin();
        // The scaled rectangle is a surface position, while the viewport is updated in client
        // pixels.
        InvalidatePage(ToRect(r).translated(-origin), request->erase != 0);
      } else {
        InvalidateAll(true);
      }
      return;
    }
    case view_hint::kRows: {
      auto** table = static_cast<View**>(hintObject);
      if (!table) return;
      if ((hint >> 16) == 0) {
        // Each score view enters itself in the slot of its cursor row, and rows outside the three
        // slots stay out of the table.
        if (row_ >= 0 && row_ < 3) table[row_] = this;
      } else if (!table[0] && IsImagePane()) {
        // The slot is borrowed for the address of this pane's image keys. Whoever sent such a
        // request must cast it back and must not use it as a view. The test for an empty slot lets
        // the first image pane win.
        table[0] = reinterpret_cast<View*>(imageKeys_.data());
      }
      return;
    }
    case view_hint::kTempoOnly:
      if (IsImagePane()) return;
      // The flag asks the next paint for the tempo alone. The update is made without erasing,
      // because the rest of the picture has to stay on screen.
      DocumentHost().AppModeBits() |= view_mode::kTempoOnly;
      InvalidateAll(false);
      return;
    default:
      FullUpdate(static_cast<const ViewUpdateHint*>(hintObject));
  }
}

void CEMFView::FullUpdate(const ViewUpdateHint* hint) {
  CEMFScore* score = GetScore();
  ScoreHeader* header = Header();
  if (!score || !header) return;
  score->CopyCursorPosition(row_, 0, 64);
  int width = 0, height = 0;
  if (displayMode_ == 0) {
    if (const uint8_t* format = CursorGetPageFormat(header, row_)) {
      width = GetU16(format, page_format::kWidth);
      height = GetU16(format, page_format::kHeight);
    }
  } else {
    const bool vertical = displayMode_ == 1;
    int sum = 0, largest = 0;
    {
      // The walk below moves the cursor of row_, whose part and page are read again further down,
      // so it runs under a guard that ends with this block.
      CCursorGuard guard(score, row_, false);
      CursorReset(header, row_);
      for (int part = 0; CursorEnterPart(header, row_, part) > 0; ++part) {
        const int pages = CursorGetPageCount(header, row_);
        for (int page = 0; page < pages && CursorEnterPage(header, row_, page) > 0; ++page) {
          const uint8_t* format = CursorGetPageFormat(header, row_);
          const int w = format ? GetU16(format, page_format::kWidth) : 0;
          const int h = format ? GetU16(format, page_format::kHeight) : 0;
          // Adds up the pages in the scrolling direction with a gap for each, as FillStrip counts
          // them: pages 800 and 600 high with a gap of 10 give 1420. Across that direction the
          // largest page decides.
          sum += (vertical ? h : w) + pageGap_;
          largest = std::max(largest, vertical ? w : h);
          CursorLeavePage(header, row_);
        }
        CursorLeavePart(header, row_);
      }
    }
    const int across = largest + scale_.Unscale(pageMargin_);
    width = vertical ? across : sum;
    height = vertical ? sum : across;
    const QSize client = ClientSize();
    width = std::max(width, scale_.Unscale(client.width()));
    height = std::max(height, scale_.Unscale(client.height()));
  }
  extentWidth_ = width;
  extentHeight_ = height;
  // Needed the first time just to have valid axes. Later the old extent must survive until
  // relayout has read it.
  if (!hasScrollSizes_) UpdateScrollSizes(width, height);
  CEMFDoc* doc = GetDoc();
  if (doc && ViewLinks().ResolveRowPageImage(*doc, row_)) viewFlags_ |= kFlagPageImages;

  const POINT* point = nullptr;
  POINT kept{};
  // A rectangle of four zeros means that no fixed point was given, and the middle of the view is
  // kept instead.
  if (hint && (hint->rect.left || hint->rect.top || hint->rect.right || hint->rect.bottom)) {
    kept = POINT{hint->rect.left, hint->rect.top};
    point = &kept;
  }
  auto relayout = [this, point](CEMFView& view) {
    const QSize client = view.ClientSize();
    // The extent and origin are read before UpdateScrollSizes changes them, since RecentreOnExtent
    // needs the proportion of old to new.
    const SIZE old = view.GetScrollExtent();
    const QPoint origin = view.GetPageOrigin();
    view.UpdateScrollSizes(view.extentWidth_, view.extentHeight_);
    view.RecentreOnExtent(client.width(), client.height(), old.cx, old.cy, origin.x(), origin.y(), point);
  };
  CEMFView* partner = Partner();
  if (partner != this && !IsImagePane()) {
    // Updates are off in both panes until they agree, so that no state is painted in which one has
    // moved and the other has not.
    setUpdatesEnabled(false);
    partner->setUpdatesEnabled(false);
    relayout(*this);
    // The partner is not recentred by itself but sized and then scrolled to this pane's origin,
    // which keeps both at the same place on the page.
    partner->UpdateScrollSizes(partner->extentWidth_, partner->extentHeight_);
    if (partner->axisY_.limit > 0) partner->ScrollToPagePoint(GetPageOrigin());
    setUpdatesEnabled(true);
    partner->setUpdatesEnabled(true);
    InvalidateAll(true);
    partner->InvalidateAll(true);
  } else if (partner != this) {
    if (displayMode_ == 0) LoadImagePaneImage();
    // The score pane sized this pane before its new extent was known; the pages of both panes
    // lie alike only with this pane's own extent.
    UpdateScrollSizes(extentWidth_, extentHeight_);
    InvalidateAll(true);
    partner->UpdateScrollSizes(partner->extentWidth_, partner->extentHeight_);
    partner->OnSize(0, 0);
  } else {
    relayout(*this);
  }
  staffContext_.Setup(*score, 0, &scale_);
  score->ViewState().SetCurrentPart(CursorGetPartIndex(header, row_));
  if (theZoomWindow.IsVisible()) theZoomWindow.Refresh(nullptr, 0, true);
  RefreshStatusPanes();
  ShowZoomPercent(scale_.numerator * 100 / std::max(scale_.denominator, 1));
}

void CEMFView::OnActivateView(bool activate, View* activated, View* deactivated) {
  if (activate) {
    RefreshStatusPanes();
    ShowZoomPercent(scale_.numerator * 100 / std::max(scale_.denominator, 1));
    CEMFView* partner = Partner();
    // Playback is followed by the score pane. When the image pane is activated it names its
    // partner, or nothing if it has none.
    QWidget* follow = IsImagePane() ? (partner != this ? partner : nullptr) : this;
    if (CEMFDoc* doc = GetDoc()) {
      // Another score's playback stops when this score's window becomes active.
      ScoreViewLinks& links = ViewLinks();
      ScoreStore* store = doc->GetStore();
      // If the playback already belongs to this score it goes on, and just the following window is
      // set anew.
      if (links.IsCurrentMidiOfScore(store)) {
        links.SetScoreFollowWindow(store, follow);
      } else {
        if (links.IsCurrentMidiBusy()) links.StopScoreMidi(store);
        links.SetScoreFollowWindow(store, follow);
        links.ShowPlaybackConsole();
      }
    }
    if (CEMFScore* score = GetScore()) score->ViewState().SetCurrentPart(CursorGetPartIndex(score->GetHeader(), row_));
    if (MainFrameBase* main = qobject_cast<MainFrameBase*>(window())) main->SelectWorkspace(1);
  }
  View::OnActivateView(activate, activated, deactivated);
}

void CEMFView::focusInEvent(QFocusEvent* event) {
  View::focusInEvent(event);
  // Makes keyboard focus decide the frame's active view, which the splitter asks for when it looks
  // for the active pane.
  if (MdiChildFrame* frame = GetParentFrame()) frame->SetActiveView(this);
}

bool CEMFView::eventFilter(QObject* watched, QEvent* event) {
  // Focus is taken before the press is handled further down, so that the pane clicked is already
  // the active view when its handler runs.
  if (watched == area_->viewport() && event->type() == QEvent::MouseButtonPress) setFocus(Qt::MouseFocusReason);
  if (watched == area_->viewport() && event->type() == QEvent::Leave) {
    MoveCursorLedger(POINT{}, POINT{}, false);
    if (paneCount_ == 2 && !IsImagePane()) OnMouseLeave();
  }
  if (watched == area_->viewport() && (event->type() == QEvent::Enter || event->type() == QEvent::MouseMove)) OnSetCursor();
  if (watched == area_->viewport() && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress))
    FollowPointerInZoomWindow(static_cast<QMouseEvent*>(event)->position().toPoint(),
                              event->type() == QEvent::MouseButtonPress);
  if (watched == area_->viewport()) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonRelease ||
        type == QEvent::MouseButtonDblClick || type == QEvent::MouseMove) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      NoteMouseButtons(mouse->buttons());
      // Built from the buttons held after the event. On a release, Qt no longer counts the
      // released button, so the handler sees just those still down.
      unsigned keys = 0;
      if (mouse->buttons() & Qt::LeftButton) keys |= kMkLeft;
      if (mouse->buttons() & Qt::RightButton) keys |= kMkRight;
      if (mouse->modifiers() & Qt::ShiftModifier) keys |= kMkShift;
      if (mouse->modifiers() & Qt::ControlModifier) keys |= kMkControl;
      const QPoint at = mouse->position().toPoint();
      const bool right = mouse->button() == Qt::RightButton;
      if (type == QEvent::MouseMove) OnMouseMove(keys, at);
      else if (type == QEvent::MouseButtonPress) right ? OnRButtonDown(keys, at) : OnLButtonDown(keys, at);
      else if (type == QEvent::MouseButtonDblClick) right ? OnRButtonDblClk(keys, at) : OnLButtonDblClk(keys, at);
      else right ? OnRButtonUp(keys, at) : OnLButtonUp(keys, at);
      // These events are finished here and do not reach the viewport's own handling. What is not
      // listed goes on to the base class.
      if (mouse->button() == Qt::LeftButton || right || type == QEvent::MouseMove) return true;
    }
  }
  return View::eventFilter(watched, event);
}

void CEMFView::timerEvent(QTimerEvent* event) {
  if (event->timerId() == autoSaveTimer_) OnAutoSaveTimer();
  // The second test leaves out a timer that is not running, whose id is 0. The caret timer is
  // treated the same way.
  if (event->timerId() == autoScrollTimer_ && autoScrollTimer_) OnAutoScrollTimer();
  if (event->timerId() == caretTimer_ && caretTimer_) OnCaretTimer();
  View::timerEvent(event);
}

void CEMFView::OnAutoSaveTimer() {
  if (CEMFDoc* doc = GetDoc()) doc->CheckAutoSave();
}

// ---- Painting ----

QImage* CEMFView::GetOffscreenImage(int width, int height) {
  // At least one pixel in each direction, because a QImage of size 0 is null and could not be
  // painted on.
  width = std::max(width, 1);
  height = std::max(height, 1);
  // The image is kept between paints and still holds the previous picture, so the caller has to
  // fill the area it draws. If it cannot be allocated the result is null, and PaintPages then
  // copies nothing.
  if (offscreen_.width() != width || offscreen_.height() != height)
    offscreen_ = QImage(width, height, QImage::Format_RGB32);
  return offscreen_.isNull() ? nullptr : &offscreen_;
}

void CEMFView::AreaPaint(const QRect& rect) {
  QPainter painter(area_->viewport());
  if (DocumentHost().AppModeBits() & kAppStepDrawing) {
    // The step-drawing prompt runs a modal loop after each object: the score is painted
    // off-screen outside the paint event, which shows the last picture meanwhile.
    if (stepImage_.isNull())
      painter.fillRect(rect, ToQColor(kWorkspaceColor));
    else
      painter.drawImage(rect.topLeft(), stepImage_, rect);
    // Starts an off-screen paint unless one is already queued. The paint event that StepPaint
    // causes finds the picture fresh and starts no other, which would otherwise go on without end.
    if (!stepImageFresh_ && !stepPaintPending_) {
      stepPaintPending_ = true;
      QTimer::singleShot(0, this, [this] { StepPaint(); });
    }
    stepImageFresh_ = false;
    return;
  }
  // Outside step drawing the stored picture is dropped, so a later run does not begin by showing
  // an outdated page.
  stepImage_ = QImage();
  PaintArea(painter, rect);
}

void CEMFView::StepPaint() {
  stepPaintPending_ = false;
  QImage image(area_->viewport()->size(), QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    // The new image has no earlier picture worth keeping, so the background must be drawn whatever
    // kind of update was asked for.
    erasePending_ = true;
    PaintArea(painter, image.rect());
  }
  // The picture is replaced once it is complete, and after the painter on it has been closed.
  // Paint events during the drawing still show the one before.
  stepImage_ = std::move(image);
  stepImageFresh_ = true;
  area_->viewport()->update();
}

void CEMFView::PaintArea(QPainter& painter, const QRect& rect) {
  DrawContext dc(&painter, rect);
  const QPoint origin = GetPageOrigin();
  // From here on the context takes surface coordinates, and the painters need not know how far the
  // view is scrolled.
  dc.SetViewportOrg(-origin.x(), -origin.y());
  // Erases when at least one request asked for it, and also when there was no request at all, as
  // when the system uncovers part of the window. Just a paint whose requests were all without
  // erasing keeps the background.
  const bool erase = erasePending_ || !noErasePending_;
  erasePending_ = noErasePending_ = false;
  // The surface area of the paint, cut to the scroll sizes.
  const SIZE extent = GetScrollExtent();
  const QRect surface = rect.translated(origin);
  const QRect sized = IsImagePane() ? surface : surface.intersected(QRect(0, 0, extent.cx, extent.cy));
  uint32_t& bits = DocumentHost().AppModeBits();
  if (erase) {
    const DcBrush workspace = SolidBrush(kWorkspaceColor);
    if (IsImagePane()) {
      dc.FillRect(FromRect(surface), workspace);
    } else {
      // The plain background is drawn here for the single page when it is painted straight to the
      // window. On the off-screen route it is filled in the image instead, so that the window does
      // not flash.
      if (displayMode_ == 0 && !(viewFlags_ & kFlagOffscreen) && !sized.isEmpty()) {
        dc.FillRect(FromRect(sized), SolidBrush(theScoreViewSettings.scorePaneBackground));
        // Once the background is gone the tempo alone would leave an empty page, so the whole page
        // is drawn after all.
        bits &= ~view_mode::kTempoOnly;
      }
      QRegion outside = QRegion(surface).subtracted(QRegion(0, 0, extent.cx, extent.cy));
      // What the window shows beyond the extent belongs to no page and gets the workspace colour;
      // the page painters below do not touch it.
      for (const QRect& r : outside) dc.FillRect(FromRect(r), workspace);
    }
  }
  if (sized.isEmpty()) return;
  paintRect_ = FromRect(sized);
  // The overlays follow the page because the page would cover them. They share its context and
  // therefore its surface coordinates.
  OnDraw(dc);
  PaintMouseOverlay(dc);
  PaintCursorLedger(dc);
  PaintCaret(dc);
}

void CEMFView::OnDraw(DrawContext& dc) {
  if (DocumentHost().AppModeBits() & view_mode::kBuilding) {
    dc.FillRect(paintRect_, SolidBrush(kWorkspaceColor));
    return;
  }
  if (IsImagePane()) {
    PaintImagePane(dc);
    PaintImagePaneMarker(dc);
    return;
  }
  ScoreDrawOptions& options = DrawOptions();
  const uint16_t flags = options.viewFlags;
  // Puts the window's own part-name mode into bits 2 and 3 and keeps the rest: flags of 0x05 with
  // mode 2 become 0x09. The options are shared by the program, so they are put back after the
  // paint.
  if (partNamesMode_ >= 0) options.viewFlags = static_cast<uint16_t>((flags & ~0x0C) | ((partNamesMode_ & 3) << 2));
  PaintPages(dc);
  options.viewFlags = flags;
}

void CEMFView::PaintTempoOnly(DrawContext& dc) {
  CEMFScore* score = GetScore();
  CCursorGuard guard(score, row_, false);
  // Cleared before drawing, so that the next paint shows the whole page again.
  DocumentHost().AppModeBits() &= ~view_mode::kTempoOnly;
  score->SeekStaffAddress(row_, 0);
  score->DrawScoreTempo(row_, &dc, &scale_, 0, 0);
}

void CEMFView::PaintPages(DrawContext& dc) {
  CEMFScore* score = GetScore();
  if (!score || !score->GetHeader()) return;
  // The context's logical origin is the surface origin, so the paint rectangle is already
  // absolute; the class library's origin offset is kept for the painters that ask for it.
  // The controller panes take part in this paint only: paper and PDF never show them.
  ControllerPaint panes(*this, *score);
  if (displayMode_ != 0) {
    PaintContinuous(dc);
  } else {
    const bool tempoOnly = DocumentHost().AppModeBits() & view_mode::kTempoOnly;
    const bool overControllers = (theScoreViewSettings.controllerMode & 0x0F) >= 2;
    // Direct painting needs one pixel per scroll step on both axes, no pending off-screen request
    // and a controller mode below 2; otherwise the page goes through the image.
    const bool direct = !(viewFlags_ & kFlagOffscreen) && axisX_.multiplier == 1 && axisY_.multiplier == 1 &&
                        !overControllers;
    const bool band = (thePaletteManager.GetFlags() & kAreaSelection) && !Empty(trackerRect_);
    auto drawPage = [this, score, band](DrawContext& target) {
      InvertCursorLedgerLines(nullptr, nullptr, nullptr, 0, 0);
      const uint16_t flags = theScoreViewSettings.flags;
      // The print setting must not affect the screen, so its bit is taken out of the shared
      // settings while the page is drawn and restored right after.
      theScoreViewSettings.flags = static_cast<uint16_t>(flags & ~kPrintInBlack);
      score->DrawPage(row_, &target, &scale_, overlayMode_);
      theScoreViewSettings.flags = flags;
      if (band) DrawBand(target, trackerRect_, &paintRect_);
    };
    if (tempoOnly) {
      PaintTempoOnly(dc);
    } else if (direct) {
      drawPage(dc);
    } else {
      // The same code also paints into the zoom window, whose size then decides how large the
      // image has to be.
      const QSize client = theZoomWindow.IsZoomWindowDC(dc) ? theZoomWindow.Window()->size() : ClientSize();
      const QPoint origin = GetPageOrigin();
      if (QImage* image = GetOffscreenImage(client.width(), client.height())) {
        {
          DrawContext offscreen(image);
          offscreen.SetViewportOrg(-origin.x(), -origin.y());
          // The reused image still shows the previous page, so the area to be painted is filled
          // first.
          offscreen.FillRect(paintRect_, SolidBrush(theScoreViewSettings.scorePaneBackground));
          drawPage(offscreen);
        }
        // The target is given in surface coordinates, since the context is shifted, and the source
        // in client pixels, since the image is as large as the window.
        dc.SetDIBitsToDevice(paintRect_.left, paintRect_.top, *image,
                             ToRect(paintRect_).translated(-origin));
      }
      viewFlags_ &= ~kFlagOffscreen;
    }
  }
  if (IsActiveScoreView()) RefreshStatusPanes();
  // Draws the remembered band over the finished page and forgets it, so it is drawn once per
  // request.
  if (!Empty(lastBandRect_)) {
    DrawBand(dc, lastBandRect_, nullptr);
    lastBandRect_ = RECT{};
  }
}

void CEMFView::DrawBand(DrawContext& dc, const RECT& band, const RECT* clip) const {
  if (band.right == band.left || band.bottom == band.top) return;
  DcPen pen;
  pen.CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
  const DcPen* oldPen = dc.SelectPen(&pen);
  // With a black pen this mode inverts the pixels beneath, so drawing the same band a second time
  // restores them.
  const int oldRop = dc.SetROP2(R2_NOTXORPEN);
  const RECT b{std::min(band.left, band.right), std::min(band.top, band.bottom), std::max(band.left, band.right),
               std::max(band.top, band.bottom)};
  if (!clip) {
    const POINT outline[5] = {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}, {b.left, b.top}};
    dc.Polyline(outline, 5);
  } else {
    // Grown by one pixel so that a side lying right on the edge of the painted area is still
    // drawn.
    const RECT grown{clip->left - 1, clip->top - 1, clip->right + 1, clip->bottom + 1};
    const RECT s{std::max(b.left, grown.left), std::max(b.top, grown.top), std::min(b.right, grown.right),
                 std::min(b.bottom, grown.bottom)};
    if (s.left <= s.right && s.top <= s.bottom) {
      auto side = [&dc](int x1, int y1, int x2, int y2) {
        const POINT line[2] = {{x1, y1}, {x2, y2}};
        dc.Polyline(line, 2);
      };
      // A side is drawn where the cut rectangle still ends at the band's own edge. For a band from
      // 0 to 100 and a clip starting at 50 the cut begins at 49, so no left side is drawn there.
      if (s.top == b.top) side(s.left, s.top, s.right, s.top);
      if (s.bottom == b.bottom) side(s.left, s.bottom, s.right, s.bottom);
      if (s.left == b.left) side(s.left, s.top, s.left, s.bottom);
      if (s.right == b.right) side(s.right, s.top, s.right, s.bottom);
    }
  }
  dc.SetROP2(oldRop);
  dc.SelectPen(oldPen);
}

void CEMFView::SetOverlayMode(int mode, bool repaint) {
  overlayMode_ = mode;
  if (repaint) InvalidateAll(true);
}

DrawContext* CEMFView::PrepareDC() {
  if (measureImage_.isNull()) measureImage_ = QImage(1, 1, QImage::Format_RGB32);
  // The old context is released first; assigning alone would build the new one while the old was
  // still open on the same image. The view owns the result, which is valid until the next call.
  measureDc_.reset();
  measureDc_ = std::make_unique<DrawContext>(&measureImage_);
  return measureDc_.get();
}

// ---- Status panes ----

bool CEMFView::IsActiveScoreView() const {
  MdiChildFrame* frame = GetParentFrame();
  if (!frame || frame->GetActiveView() != this) return false;
  QMdiArea* area = frame->mdiArea();
  // Qt reports no active child while another window has the focus. The current child is therefore
  // accepted too, and the status bar stays up to date in that case.
  return !area || area->activeSubWindow() == frame || area->currentSubWindow() == frame;
}

void CEMFView::RefreshStatusPanes() {
  ScoreHeader* header = Header();
  if (!header) return;
  // Part and page indexes count from 0 and are shown from 1, so the first page of eight reads as 1
  // and 8.
  ShowPartNumber(CursorGetPartIndex(header, row_) + 1, ScoreGetPartCount(header));
  ShowPageNumber(CursorGetPageIndex(header, row_) + 1, CursorGetPageCount(header, row_));
  const uint8_t* format = CursorGetPageFormat(header, row_);
  ShowAreaSize(format ? GetU16(format, page_format::kWidth) : 0, format ? GetU16(format, page_format::kHeight) : 0);
}

void CEMFView::SetStatusPane(int pane, const QString& text) const {
  QWidget* main = window();
  QWidget* bar = main ? main->findChild<QWidget*>(QStringLiteral("bar59393")) : nullptr;
  if (!bar || pane < 1 || pane > 5) return;
  // Panes count from 1 and the id table from 0. A bar without that label is left as it is.
  if (auto* label = bar->findChild<QLabel*>(QStringLiteral("pane%1").arg(kStatusPaneIds[pane - 1]))) {
    // Painted with the window's next update: a repaint here would nest in the view's own paint.
    label->setText(text);
    label->update();
  }
}

void CEMFView::ShowPartNumber(int number, int count) {
  // At most 31 characters of the resource text are used as the pattern; the page number is treated
  // the same way.
  SetStatusPane(1, QString::fromStdString(FormatPattern(LoadResString8(kPartFormat).substr(0, 31), {number, count})));
}

void CEMFView::ShowPageNumber(int number, int count) {
  SetStatusPane(2, QString::fromStdString(FormatPattern(LoadResString8(kPageFormat).substr(0, 31), {number, count})));
}

void CEMFView::ShowCursorPosition(int x, int y) { SetStatusPane(3, QStringLiteral("%1,%2").arg(x).arg(y)); }

void CEMFView::ShowAreaSize(int width, int height) {
  // Signs are dropped before display, and QChar 0xD7 is the multiplication sign: 800 and 600
  // appear as 800×600.
  SetStatusPane(4, QStringLiteral("%1%2%3").arg(std::abs(width)).arg(QChar(0xD7)).arg(std::abs(height)));
}

void CEMFView::ShowZoomPercent(int percent) { SetStatusPane(5, QStringLiteral("%1%").arg(percent)); }

void CEMFView::ClearStatusText() { SetStatusPane(3, QString()); }

// ---- Printing and the voice menu ----

void CEMFView::OnPrepareDC(QPrinter* printer) {
  ScoreHeader* header = Header();
  if (!printer || !header) return;
  // The orientation comes from the page under the cursor of row 0. Without a page format there,
  // the printer keeps the one it has.
  const uint8_t* format = CursorGetPageFormat(header, 0);
  if (!format) return;
  printer->setPageOrientation(GetU16(format, page_format::kSetup4) == kOrientationLandscape
                                  ? QPageLayout::Landscape
                                  : QPageLayout::Portrait);
}

void CEMFView::DrawVoiceMenuItem(QPainter& painter, const QRect& rect, int itemData, bool selected, bool checked) {
  painter.save();
  const QPalette palette = QApplication::palette();
  painter.fillRect(rect, selected ? palette.highlight() : palette.base());
  painter.setPen(selected ? palette.highlightedText().color() : palette.text().color());
  const QRect r = rect.adjusted(2, 2, -2, -2);
  // The tick takes a square as wide as the row is high. The text is moved right by the same amount
  // with or without a tick, so the entries line up.
  if (checked) {
    const QIcon check = QApplication::style()->standardIcon(QStyle::SP_DialogApplyButton);
    painter.drawPixmap(r.topLeft(), check.pixmap(r.height(), r.height()));
  }
  // Item 5 stands for all voices and has its own text and colour. The clamp below keeps the index
  // for the other items within the four voice colours.
  const QString text = itemData == 5 ? LoadResString(kAllVoices)
                                     : QString::fromStdString(FormatPattern(LoadResString8(kVoiceFormat), {itemData}));
  painter.drawText(r.adjusted(r.height(), 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
  const COLORREF color = itemData == 5 ? theScoreViewSettings.allVoicesColor
                                       : theScoreViewSettings.voiceColors[std::clamp(itemData, 1, 4) - 1];
  // The colour square ends at the right edge: with r.right() at 99 and a height of 16 it covers 84
  // to 99.
  const QRect square(r.right() - r.height() + 1, r.top(), r.height(), r.height());
  painter.fillRect(square, ToQColor(color));
  // A sunken edge: dark above and left, light below and right.
  painter.setPen(palette.dark().color());
  painter.drawLine(square.topLeft(), square.topRight());
  painter.drawLine(square.topLeft(), square.bottomLeft());
  painter.setPen(palette.light().color());
  painter.drawLine(square.bottomLeft(), square.bottomRight());
  painter.drawLine(square.topRight(), square.bottomRight());
  painter.restore();
}
