/*
 * Renders the current page of an image document into a bitmap at the chosen zoom and paints that
 * bitmap, scrolled, with a floating selection on top. ImageScrollArea passes its paint, mouse, key
 * and resize events to CImageView. Changes come together in OnUpdate, which refreshes the
 * thumbnail strip, renders the page, sets the scroll ranges from the new bitmap and then updates
 * the status panes; Paint merely draws what was prepared. Selections live in the tracker in view
 * coordinates, so each zoom change must convert them through image coordinates. Printing and PDF
 * output share PrintPages, which works from the document's pages and not from the screen bitmap.
 */
#include "image/document/image_view.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "shell/message_box.h"
#include "shell/shell_services.h"
#include "settings/settings_records.h"
#include "image/document/image_doc.h"
#include "image/document/image_window_services.h"
#include "image/document/page_bitmap.h"
#include "image/document/page_thumbnail.h"
#include "image/image_api.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"

namespace {

constexpr unsigned kPageText = 24695;
constexpr unsigned kNoPdfPrinter = 61490;
// The twelve ids match the twelve zoom steps, so an id minus kZoomFirst is a zoom index: 276 is
// index 6, or 25%.
constexpr unsigned kZoomFirst = 270;
constexpr unsigned kZoomLast = 281;

// A bilevel page as a 1-bit picture for the printer (a grey one as it is).
QImage PrintablePage(const ImageRecord* page) {
  if (GetImageBitCount(page) != 1) return PageToBitmap(page);
  const int width = GetImageWidth(page), height = GetImageHeight(page);
  QImage mono(width, height, QImage::Format_Mono);
  if (mono.isNull()) return {};
  // Bit 0 prints white and bit 1 black.
  mono.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  // Just the bytes that hold pixels are copied, 126 for a width of 1001, because QImage pads its
  // own rows to a multiple of four bytes.
  const int bytes = (width + 7) / 8;
  for (int y = 0; y < height; ++y) std::copy_n(GetImageRow(page, y), bytes, mono.scanLine(y));
  return mono;
}

}  // namespace

ImageScrollArea::ImageScrollArea(CImageView& view) : QAbstractScrollArea(&view), view_(view) {
  // Without tracking, moves would arrive only while a button is held, and the cursor shape
  // couldn't follow the pointer.
  viewport()->setMouseTracking(true);
  // Qt no longer clears the background, so Paint has to cover the whole rectangle it is given, the
  // area around the page included.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  setFocusPolicy(Qt::StrongFocus);
}

void ImageScrollArea::paintEvent(QPaintEvent* event) {
  QPainter painter(viewport());
  view_.Paint(painter, event->rect());
}

void ImageScrollArea::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) view_.OnLButtonDown(event->position().toPoint());
  else if (event->button() == Qt::RightButton) view_.OnRButtonDown(event->position().toPoint());
}

void ImageScrollArea::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) view_.OnLButtonUp(event->position().toPoint());
  else if (event->button() == Qt::RightButton) view_.OnRButtonUp(event->position().toPoint());
}

void ImageScrollArea::mouseMoveEvent(QMouseEvent* event) {
  view_.OnMouseMove(event->position().toPoint(), event->buttons());
  viewport()->setCursor(view_.CursorAt(event->position().toPoint()));
}

void ImageScrollArea::keyPressEvent(QKeyEvent* event) {
  // Keys the view doesn't take go on to the base class.
  if (!view_.OnKeyDown(event->key(), event->modifiers())) QAbstractScrollArea::keyPressEvent(event);
}

void ImageScrollArea::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // The scroll ranges depend on the viewport size, so a resize goes through the full update.
  view_.OnUpdate(nullptr, 0, nullptr);
}

// The shift amounts aren't needed, as Paint reads the scroll bars itself and draws from the
// prepared bitmap.
void ImageScrollArea::scrollContentsBy(int dx, int dy) {
  (void)dx, (void)dy;
  viewport()->update();
}

namespace {
// The page strip's thumbnails.
constexpr int kThumbWidth = 96, kThumbHeight = 128, kStripMargin = 8;
}  // namespace

CImageView::CImageView() : area_(new ImageScrollArea(*this)), strip_(new QListWidget(this)) {
  // The settings hold the zoom as an index, not a percentage; clamping keeps a stored value inside
  // kZoomPercents. The destructor writes it back.
  zoomIndex_ = std::clamp<int>(theImageViewSettings.bytes[1], 0, kZoomCount - 1);
  strip_->setViewMode(QListView::IconMode);
  strip_->setFlow(QListView::TopToBottom);
  strip_->setWrapping(false);
  strip_->setMovement(QListView::Static);
  strip_->setIconSize(QSize(kThumbWidth, kThumbHeight));
  strip_->setFixedWidth(kThumbWidth + 2 * kStripMargin + strip_->verticalScrollBar()->sizeHint().width());
  // A click on a thumbnail leaves the keyboard focus where it was, so arrow and zoom keys go on
  // working on the page.
  strip_->setFocusPolicy(Qt::NoFocus);
  strip_->hide();
  connect(strip_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (CImageDoc* doc = GetImageDocument()) doc->GoToPage(strip_->row(item));
  });
  RegisterCommands();
}

CImageView::~CImageView() { theImageViewSettings.bytes[1] = static_cast<uint8_t>(zoomIndex_); }

// Null without a document or with one of another class; callers check for it.
CImageDoc* CImageView::GetImageDocument() const { return qobject_cast<CImageDoc*>(GetDocument()); }

void CImageView::resizeEvent(QResizeEvent* event) {
  View::resizeEvent(event);
  LayOut();
}

void CImageView::LayOut() {
  // isHidden reports the strip's own hide state, even before the window is on screen, where
  // isVisible would still be false.
  const int strip = strip_->isHidden() ? 0 : strip_->width();
  strip_->setGeometry(0, 0, strip, height());
  area_->setGeometry(rect().adjusted(strip, 0, 0, 0));
}

// Pages are compared by address with those of the last call, so adding, removing or reordering
// them rebuilds the strip. Without a document the list is empty and the strip is cleared and
// hidden.
void CImageView::UpdatePageStrip() {
  CImageDoc* doc = GetImageDocument();
  std::vector<const ImageRecord*> pages;
  for (int i = 0; doc && i < doc->PageCount(); ++i) pages.push_back(doc->GetPage(i));
  if (pages != stripPages_) {
    // Thumbnails are made again only when the pages themselves changed.
    stripPages_ = pages;
    const QSignalBlocker quiet(strip_);
    strip_->clear();
    if (pages.size() > 1) {
      // One thumbnail widget, not put on screen, draws the pages in turn; its picture becomes the
      // item's icon.
      PageThumbnail thumbnail;
      thumbnail.resize(kThumbWidth, kThumbHeight);
      for (size_t i = 0; i < pages.size(); ++i) {
        thumbnail.SetImage(pages[i]);
        auto* item = new QListWidgetItem(QIcon(QPixmap::fromImage(thumbnail.Picture())), QString::number(i + 1), strip_);
        item->setTextAlignment(Qt::AlignHCenter);
      }
    }
    const bool shown = pages.size() > 1;
    // The two flags are equal exactly when the state has to change: the strip is wanted but
    // hidden, or not wanted but showing. Otherwise no new layout is needed.
    if (shown == strip_->isHidden()) {
      strip_->setVisible(shown);
      LayOut();
    }
  }
  if (doc && strip_->count() > 0) {
    const QSignalBlocker quiet(strip_);
    // The strip has one item per page in page order, so the row is the page index.
    strip_->setCurrentRow(doc->CurrentIndex());
  }
}

// Binds command ids to the methods that carry them out. Crop, copy and cut are enabled by one
// shared test, paste by what the clipboard holds.
void CImageView::RegisterCommands() {
  OnCommandRange(kZoomFirst, kZoomLast, [this](unsigned id) { SetZoomIndex(int(id - kZoomFirst)); });
  OnUpdateCommandRange(kZoomFirst, kZoomLast, [this](CmdUI& ui) { ui.SetRadio(int(ui.Id() - kZoomFirst) == zoomIndex_); });
  OnCommand(34106, [this] { OnSaveAsPdf(); });
  OnCommand(57607, [this] { OnFilePrint(); });
  OnCommand(32805, [this] { OnCrop(); });
  OnCommand(57634, [this] { OnCopy(); });
  OnCommand(57635, [this] { OnCut(); });
  OnCommand(57632, [this] { OnDelete(); });
  OnCommand(57637, [this] { OnPaste(); });
  OnCommand(2, [this] { OnCancel(); });
  for (unsigned id : {32805u, 57634u, 57635u})
    OnUpdateCommand(id, [this](CmdUI& ui) { ui.Enable(SelectionCommandEnabled()); });
  OnUpdateCommand(57637, [](CmdUI& ui) { ui.Enable(CImageDoc::ClipboardHasImage()); });
}

QPoint CImageView::ScrollPosition() const {
  return {area_->horizontalScrollBar()->value(), area_->verticalScrollBar()->value()};
}

void CImageView::ScrollTo(QPoint position) {
  area_->horizontalScrollBar()->setValue(position.x());
  area_->verticalScrollBar()->setValue(position.y());
}

// Takes view coordinates, with the scroll position already added. Fractions are cut off, so a
// round trip can lose a pixel: at 33% view x 100 becomes image x 303, and 303 * 0.33 = 99.99 comes
// back as 99.
QPoint CImageView::ViewToImagePoint(QPoint view) const {
  const double inverse = 1.0 / (ZoomPercent() * 0.01);
  return {int(view.x() * inverse), int(view.y() * inverse)};
}

RECT CImageView::ViewToImageRect(const RECT& view) const {
  const QPoint a = ViewToImagePoint({view.left, view.top}), b = ViewToImagePoint({view.right, view.bottom});
  return {a.x(), a.y(), b.x(), b.y()};
}

RECT CImageView::ImageToViewRect(const RECT& image) const {
  const double z = ZoomPercent() * 0.01;
  return {int(image.left * z), int(image.top * z), int(image.right * z), int(image.bottom * z)};
}

// The origin is 0,0, so right and bottom are the scaled size: 2480 by 3508 pixels at 25% give 620
// by 877. A null image gives an empty rectangle.
RECT CImageView::ImageViewRect(const ImageRecord* image) const {
  if (!image) return {};
  return ImageToViewRect({0, 0, GetImageWidth(image), GetImageHeight(image)});
}

// The selection must be converted to image coordinates before zoomIndex_ changes and back
// afterwards, since both conversions use the current zoom. An index out of range is clamped, and
// the rendering is left to the document's view update.
void CImageView::SetZoomIndex(int index) {
  index = std::clamp(index, 0, kZoomCount - 1);
  // A selection keeps its place on the page.
  const RECT image = ViewToImageRect(tracker_.Rect());
  const bool hadRect = !tracker_.IsEmpty();
  zoomIndex_ = index;
  if (hadRect) tracker_.SetRect(ImageToViewRect(image));
  if (CImageDoc* doc = GetImageDocument()) doc->UpdateAllViews(nullptr);
}

void CImageView::ZoomStep(int delta) {
  CImageDoc::BusyState busy;
  SetZoomIndex(zoomIndex_ + delta);
}

void CImageView::RenderPageBitmap() {
  const ImageRecord* page = GetImageDocument() ? GetImageDocument()->GetCurrentPage() : nullptr;
  pageBitmap_ = QImage();
  // A new bitmap carries no tool feedback yet; OnUpdate uses this flag to decide whether to draw
  // the selection frame again.
  feedbackDrawn_ = false;
  if (!page) return;
  const QRect source(0, 0, GetImageWidth(page), GetImageHeight(page));
  // Tries smaller zoom steps until a bitmap can be made, say 200% after 400% failed, and leaves
  // zoomIndex_ at the step that worked. If step 0 fails too, the bitmap stays null and Paint fills
  // the area with the workspace colour.
  for (;;) {
    const RECT r = ImageViewRect(page);
    pageBitmap_ = StretchPage(page, source, QSize(r.right, r.bottom));
    // A page too large for a screen bitmap at this zoom is shown one step smaller.
    if (!pageBitmap_.isNull() || zoomIndex_ == 0) break;
    const RECT image = ViewToImageRect(tracker_.Rect());
    // The index is lowered directly and not through SetZoomIndex, which would ask for another
    // update in the middle of this one.
    --zoomIndex_;
    if (!tracker_.IsEmpty()) tracker_.SetRect(ImageToViewRect(image));
  }
}

// Needs the bitmap from RenderPageBitmap. For a page 877 high in a client area 600 high the range
// is 0 to 277, with steps of 87 and 8; a page that fits gets the range 0 to 0. Steps are at least
// 1, so tiny pages don't end up with none.
void CImageView::UpdateScrollSizes() {
  const QSize total = pageBitmap_.size();
  const QSize client = area_->viewport()->size();
  QScrollBar* h = area_->horizontalScrollBar();
  QScrollBar* v = area_->verticalScrollBar();
  h->setRange(0, std::max(0, total.width() - client.width()));
  v->setRange(0, std::max(0, total.height() - client.height()));
  h->setPageStep(std::max(1, total.width() / 10));
  v->setPageStep(std::max(1, total.height() / 10));
  h->setSingleStep(std::max(1, total.width() / 100));
  v->setSingleStep(std::max(1, total.height() / 100));
}

void CImageView::RenderFloatingBitmap() {
  CImageDoc* doc = GetImageDocument();
  const ImageRecord* floating = doc ? doc->Floating() : nullptr;
  if (!floating) return;
  const ImageRecord* shown = floating;
  ImageRecord* thresholded = nullptr;
  // A grey floating image over a bilevel page shows as it would be laid down.
  floatingThresholded_ = doc->IsCurrentPageBilevel() && GetImageBitCount(floating) == 8;
  if (floatingThresholded_) {
    thresholded = ImgNewEmpty();
    // ThresholdImage returns 0 on success; otherwise the grey image itself is shown.
    if (thresholded && ThresholdImage(thresholded, floating, AutoThresholdLevel(floating)) == 0) shown = thresholded;
  }
  // A small image can scale to nothing, as 5 pixels at 8% do, so the size passed on is at least 1
  // by 1.
  const RECT r = ImageViewRect(shown);
  floatingBitmap_ = StretchPage(shown, QRect(0, 0, GetImageWidth(shown), GetImageHeight(shown)),
                                QSize(std::max(1, r.right), std::max(1, r.bottom)));
  // Must come after StretchPage, because shown may point at this image.
  ImgDelete(thresholded);
}

// The order matters. Rendering may lower the zoom, so the scroll sizes and the zoom pane follow
// it. Without a current page the bitmap is dropped and the panes are left alone.
void CImageView::OnUpdate(View* sender, intptr_t hint, void* hintObject) {
  (void)sender, (void)hint, (void)hintObject;
  UpdatePageStrip();
  CImageDoc* doc = GetImageDocument();
  if (!doc || !doc->GetCurrentPage()) {
    pageBitmap_ = QImage();
    area_->viewport()->update();
    return;
  }
  RenderPageBitmap();
  UpdateScrollSizes();
  // Leaving the selection tool empties the rectangle unless the tracker is in a mode of its own.
  // The next line then drops a floating image that has no rectangle left.
  if (doc->GetTool() != CImageDoc::kSelectionTool && tracker_.Mode() == 0) EmptyRect();
  if (doc->Floating() && tracker_.IsEmpty()) doc->DropFloating();
  // A bitmap whose floating image is gone is discarded, and one that still has its image is
  // rendered again at the present zoom. A floating image without a bitmap is left as it is.
  if (!floatingBitmap_.isNull() || doc->Floating()) {
    if (!doc->Floating()) {
      floatingBitmap_ = QImage();
      floatingThresholded_ = false;
    } else if (!floatingBitmap_.isNull()) {
      RenderFloatingBitmap();
    }
  }
  // The selection frame stays drawn over a page rendered again.
  if (doc->GetTool() == CImageDoc::kSelectionTool && !tracker_.IsEmpty() && floatingBitmap_.isNull() && !feedbackDrawn_)
    DrawFeedback(nullptr);
  ShowZoom();
  ShowPage();
  const ImageRecord* page = doc->GetCurrentPage();
  ShowSize(GetImageWidth(page), GetImageHeight(page), false);
  ImageWindow().SetPenColorButton(doc->PenColor());
  // OnUpdate runs many times; comboHooked_ keeps the signal from being connected again on each
  // run, which would call the handler repeatedly.
  if (QComboBox* combo = ImageWindow().PenWidthCombo(); combo && !comboHooked_) {
    connect(combo, &QComboBox::activated, this, [this] {
      if (CImageDoc* d = GetImageDocument()) d->SyncPenWidthCombo();
    });
    comboHooked_ = true;
  }
  doc->SyncPenWidthCombo();
  area_->viewport()->update();
}

void CImageView::Paint(QPainter& painter, const QRect& clientRect) {
  const QColor workspace = palette().color(QPalette::Dark);
  if (pageBitmap_.isNull()) {
    painter.fillRect(clientRect, workspace);
    return;
  }
  const QPoint scroll = ScrollPosition();
  painter.save();
  // With the painter shifted by the scroll position, the page and the floating image are drawn in
  // view coordinates.
  painter.translate(-scroll);
  if (!floatingBitmap_.isNull()) DrawWithFloating(painter);
  else painter.drawImage(QPoint(0, 0), pageBitmap_);
  painter.restore();
  // The workspace colour right of and below the page.
  const QRect page(-scroll, pageBitmap_.size());
  // Subtracting the page from the rectangle to repaint leaves the parts around it: a page 620 wide
  // in an 800 wide client leaves a band from x = 620.
  QRegion rest(clientRect);
  rest -= QRegion(page);
  for (const QRect& part : rest) painter.fillRect(part, workspace);
}

void CImageView::ShowZoom() { ImageWindow().SetPaneText(ImageWindowService::kZoomPane, QString::asprintf("%d%%", ZoomPercent())); }

void CImageView::ShowPosition(QPoint image) {
  ImageWindow().SetPaneText(ImageWindowService::kPositionPane, QString::asprintf("%d,%d", image.x(), image.y()));
}

void CImageView::ShowSize(int width, int height, bool positive) {
  // Turns a size with a negative side, such as -40 by 25, into 40 by 25.
  if (positive) width = std::abs(width), height = std::abs(height);
  ImageWindow().SetPaneText(ImageWindowService::kSizePane, QString::number(width) + QChar(0xD7) + QString::number(height));
}

void CImageView::ShowPage() {
  const CImageDoc* doc = GetImageDocument();
  if (!doc) return;
  // The resource text serves as the printf pattern, so it must take two integers: the page number
  // counted from 1, then the page count.
  const QByteArray pattern = LoadResString(kPageText).toLatin1().left(32);
  ImageWindow().SetPaneText(ImageWindowService::kPagePane,
                            QString::asprintf(pattern.constData(), doc->CurrentIndex() + 1, doc->PageCount()));
}

// Plus and minus zoom just from the keypad. At the last or first step they change nothing but
// still count as taken, as do arrow keys without a page.
bool CImageView::OnKeyDown(int key, Qt::KeyboardModifiers modifiers) {
  const bool keypad = modifiers & Qt::KeypadModifier;
  if (keypad && key == Qt::Key_Plus) {
    if (zoomIndex_ <= 10) ZoomStep(1);
    return true;
  }
  if (keypad && key == Qt::Key_Minus) {
    if (zoomIndex_ >= 1) ZoomStep(-1);
    return true;
  }
  if (key == Qt::Key_Escape) {
    OnCancel();
    return true;
  }
  if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down) return false;
  if (!GetImageDocument() || !GetImageDocument()->GetCurrentPage()) return true;
  // Shift scrolls by the page step, about a tenth of the page, instead of about a hundredth.
  const bool page = modifiers & Qt::ShiftModifier;
  QScrollBar* bar = key == Qt::Key_Left || key == Qt::Key_Right ? area_->horizontalScrollBar() : area_->verticalScrollBar();
  const int step = page ? bar->pageStep() : bar->singleStep();
  bar->setValue(bar->value() + (key == Qt::Key_Left || key == Qt::Key_Up ? -step : step));
  return true;
}

int CImageView::PrintPages(QPrinter& printer, int first, int last) {
  CImageDoc* doc = GetImageDocument();
  if (!doc) return 0;
  QPainter painter;
  if (!painter.begin(&printer)) return 0;
  int printed = 0;
  for (int m = first; m <= last; ++m) {
    const ImageRecord* page = doc->GetPage(m - 1);
    if (!page) break;
    // begin has already opened the first sheet, so a new one is asked for from the second page on.
    if (printed > 0 && !printer.newPage()) break;
    const QRect area = painter.viewport();
    // Fits the page by its width to height ratio. For 2000 by 1000 pixels r is 2; in an area of
    // 600 by 800, 2 * 800 exceeds 600, so the width stays 600, the height becomes 300 and the top
    // margin 250.
    const double r = double(GetImageWidth(page)) / GetImageHeight(page);
    int width = area.width(), height = area.height();
    if (r * area.height() < area.width()) width = int(r * area.height());
    else height = int(area.width() / r);
    const QRect target(area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
    painter.drawImage(target, PrintablePage(page));
    ++printed;
  }
  painter.end();
  return printed;
}

void CImageView::OnFilePrint() {
  CImageDoc* doc = GetImageDocument();
  if (!doc || doc->PageCount() == 0) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setMinMax(1, doc->PageCount());
  dialog.setFromTo(1, doc->PageCount());
  if (RunModal(dialog) != QDialog::Accepted) return;
  // All pages are printed unless the dialog reports a page range; its end is capped at the page
  // count.
  int first = 1, last = doc->PageCount();
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0)
    first = printer.fromPage(), last = std::min(last, printer.toPage());
  // Created after the dialog has closed, so the busy state covers the printing alone.
  CImageDoc::BusyState busy;
  PrintPages(printer, first, last);
}

void CImageView::OnSaveAsPdf() {
  CImageDoc* doc = GetImageDocument();
  if (!doc || doc->PageCount() == 0) return;
  printingToPdf_ = true;
  // The title is the second line of the resource text, since section counts from 0.
  QFileDialog dialog(this, LoadResString(57604).section(QLatin1Char('\n'), 1, 1));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setOption(QFileDialog::DontUseNativeDialog, IsHeadless());
  dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  // A document without a path lends its title instead. scan.v2.tif suggests scan.v2.pdf, as just
  // the last extension is replaced.
  const QString source = doc->GetPathName().isEmpty() ? doc->GetTitle() : doc->GetPathName();
  dialog.selectFile(QFileInfo(source).completeBaseName() + QStringLiteral(".pdf"));
  if (RunModal(dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    std::unique_ptr<QPrinter> printer = ImageWindow().CreatePdfPrinter(dialog.selectedFiles().front());
    if (!printer) {
      CMessageBoxDlg box(ShellFrame().MainWindow());
      box.ShowPlain(QString(), LoadResString(kNoPdfPrinter), MB_OK);
    } else {
      CImageDoc::BusyState busy;
      PrintPages(*printer, 1, doc->PageCount());
    }
  }
  // Reached after cancelling and after a failed printer as well, so the flag is cleared on each of
  // these paths.
  printingToPdf_ = false;
}
