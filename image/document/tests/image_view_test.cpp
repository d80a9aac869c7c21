/*
 * Drives the image view through its mouse, key and command handlers and checks the outcome in the
 * page's pixels, the tracker frame and the texts sent to the shell's status panes. ShowPages opens
 * a document and sets the zoom, after which Drag and Click play the user. With the selection tool,
 * a first drag draws a frame, a drag from inside it lifts the content into a floating image, and a
 * click outside lays that image down on the page. Pixel counts before and after these steps show
 * what was erased, moved or copied, and Undo is checked against the earlier state.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include "image/document/page_bitmap.h"
#include "image/document/tests/image_window_fixtures.h"
#include "image/page/page_dib.h"
#include "platform/memory.h"

namespace {

using namespace image_window_test;

// The tests share doc_, which holds the document opened last. A test that opens several in a loop
// closes each one before the next ShowPages call replaces the pointer.
class ImageViewTest : public ImageWindowFixture {
 protected:
  // A document of the pages shown at 100 %.
  CImageView* ShowPages(const std::vector<ImageRecord*>& pages, int zoomIndex = 9) {
    doc_ = NewDocument(pages);
    CImageView* view = ViewOf(doc_);
    view->SetZoomIndex(zoomIndex);
    return view;
  }
  // A left or right drag between view points.
  static void Drag(CImageView* view, QPoint from, QPoint to, bool right = false) {
    // Points are given in the zoomed page's coordinates, while the handlers expect them relative
    // to the visible area, so the scroll position is subtracted. At 100 % the points equal image
    // pixels.
    const QPoint scroll = view->ScrollPosition();
    if (right) {
      view->OnRButtonDown(from - scroll);
      view->OnMouseMove(to - scroll, Qt::RightButton);
      view->OnRButtonUp(to - scroll);
    } else {
      view->OnLButtonDown(from - scroll);
      view->OnMouseMove(to - scroll, Qt::LeftButton);
      view->OnLButtonUp(to - scroll);
    }
  }
  static void Click(CImageView* view, QPoint at) {
    view->OnLButtonDown(at - view->ScrollPosition());
    view->OnLButtonUp(at - view->ScrollPosition());
  }
  ImageRecord* Page() const { return doc_->GetCurrentPage(); }

  CImageDoc* doc_ = nullptr;
};

TEST_F(ImageViewTest, ViewAndImageCoordinatesTruncate) {
  // Fractions are dropped in both directions. At 50 % (index 8) view 33 is image 66 and 101 pixels
  // cover 50, not 51; at 400 % (index 11) 33 / 4 = 8.25 gives 8; at 8 % (index 0) 3 / 0.08 = 37.5
  // gives 37.
  const struct {
    int zoomIndex;
    int viewX, imageX;
    int coveredWidth;  // of a 101-pixel image
  } cases[] = {{8, 33, 66, 50}, {7, 10, 30, 33}, {9, 33, 33, 101}, {11, 33, 8, 404}, {0, 3, 37, 8}};
  // ImgNew takes the height first, so this image is 101 pixels wide and 40 high. BlockPage and
  // GreyPage take the width first.
  CImageView* view = ShowPages({ImgNew(40, 101)});
  for (const auto& c : cases) {
    view->SetZoomIndex(c.zoomIndex);
    EXPECT_EQ(view->ViewToImagePoint({c.viewX, c.viewX}), QPoint(c.imageX, c.imageX)) << c.zoomIndex;
    EXPECT_EQ(view->ImageViewRect(Page()).right, c.coveredWidth) << c.zoomIndex;
    EXPECT_EQ(view->PageBitmap().width(), c.coveredWidth) << c.zoomIndex;
  }
}

TEST_F(ImageViewTest, ReducedPagesKeepThinLines) {
  // A one-pixel line every 8 rows survives at 12 %.
  ImageRecord* page = ImgNew(160, 200);
  // At 12 % the 160 rows shrink to 19, so a bitmap row stands for a little over 8 image rows and
  // has a line somewhere in it. Every bitmap row must come out black; picking single rows would
  // lose most of the lines.
  for (int y = 0; y < 160; y += 8)
    for (int x = 0; x < 200; ++x) SetBilevelPixel(GetImageRow(page, y), x);
  CImageView* view = ShowPages({page}, 2);
  const QImage& bitmap = view->PageBitmap();
  ASSERT_EQ(bitmap.size(), QSize(24, 19));
  for (int y = 0; y < bitmap.height(); ++y) EXPECT_EQ(qGray(bitmap.pixel(10, y)), 0) << y;
}

TEST_F(ImageViewTest, TooLargeAZoomFallsBackAStep) {
  CImageView* view = ShowPages({ImgNew(1000, 1000)});
  // The limit leaves room for 2000 x 2000 pixels of four bytes. Index 11 (400 %) would need 4000 x
  // 4000, so the view settles on index 10, whose bitmap just fits.
  SetScreenBitmapLimit(int64_t(2000) * 2000 * 4);
  view->SetZoomIndex(11);
  // The limit is not a setting of this view, so it is put back as soon as the zoom is done and
  // cannot affect later tests.
  SetScreenBitmapLimit(0);
  EXPECT_EQ(view->ZoomIndex(), 10);
  EXPECT_EQ(view->PageBitmap().size(), QSize(2000, 2000));
  EXPECT_EQ(shell_.panes[ImageWindowService::kZoomPane], QStringLiteral("200%"));
}

TEST_F(ImageViewTest, KeysScrollAndZoom) {
  doc_ = NewDocument({});
  CImageView* empty = ViewOf(doc_);
  EXPECT_TRUE(empty->OnKeyDown(Qt::Key_Right, Qt::NoModifier));
  EXPECT_EQ(empty->ScrollPosition(), QPoint(0, 0)) << "arrows do nothing without a page";
  doc_->OnCloseDocument();

  CImageView* view = ShowPages({ImgNew(1000, 2000)});
  QAbstractScrollArea* area = view->ScrollArea();
  // The steps below need room to scroll; if the window showed the whole page width, the arrow key
  // checks would mean nothing.
  ASSERT_GT(area->horizontalScrollBar()->maximum(), 300);
  view->OnKeyDown(Qt::Key_Right, Qt::NoModifier);
  EXPECT_EQ(view->ScrollPosition().x(), area->horizontalScrollBar()->singleStep());
  view->OnKeyDown(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(view->ScrollPosition().y(), area->verticalScrollBar()->pageStep());
  view->OnKeyDown(Qt::Key_Left, Qt::NoModifier);
  EXPECT_EQ(view->ScrollPosition().x(), 0);

  // The last rows cover the ends of the range: plus at 11 and minus at 0 keep the index, yet the
  // key still counts as handled.
  const struct {
    int from;
    int key;
    int to;
  } zooms[] = {{6, Qt::Key_Plus, 7}, {6, Qt::Key_Minus, 5}, {11, Qt::Key_Plus, 11}, {0, Qt::Key_Minus, 0}, {10, Qt::Key_Plus, 11}};
  for (const auto& z : zooms) {
    view->SetZoomIndex(z.from);
    EXPECT_TRUE(view->OnKeyDown(z.key, Qt::KeypadModifier));
    EXPECT_EQ(view->ZoomIndex(), z.to) << z.from;
  }
  view->SetZoomIndex(6);
  EXPECT_FALSE(view->OnKeyDown(Qt::Key_Plus, Qt::NoModifier)) << "only the keypad's plus zooms";
  EXPECT_EQ(view->ZoomIndex(), 6);
}

TEST_F(ImageViewTest, StatusPanes) {
  std::vector<ImageRecord*> pages;
  for (int i = 0; i < 5; ++i) pages.push_back(ImgNew(200, 100));
  CImageView* view = ShowPages(pages, 6);
  doc_->NextPage();
  EXPECT_EQ(shell_.panes[ImageWindowService::kPagePane], QStringLiteral("Page 2 / 5"));
  EXPECT_EQ(shell_.panes[ImageWindowService::kSizePane], QStringLiteral("100×200"));
  EXPECT_EQ(shell_.panes[ImageWindowService::kZoomPane], QStringLiteral("25%"));
  view->SetZoomIndex(9);
  // At 100 % and unscrolled, the mouse position equals the image position, so the pane shows the
  // same two numbers.
  view->OnMouseMove({12, 34}, Qt::NoButton);
  EXPECT_EQ(shell_.panes[ImageWindowService::kPositionPane], QStringLiteral("12,34"));
  EXPECT_EQ(shell_.penButton, 0);
  doc_->SetPenColor(0xFFFFFF);
  EXPECT_EQ(shell_.penButton, 0xFFFFFF);
}

TEST_F(ImageViewTest, DraggingASelectionMovesOrCopiesIt) {
  for (bool right : {false, true}) {
    CImageView* view = ShowPages({BlockPage(200, 150, 20, 20, 40, 40)});
    Drag(view, {10, 10}, {80, 80});
    ASSERT_EQ(view->Tracker().Rect(), (RECT{10, 10, 80, 80}));
    // The drag starts inside the frame and so moves it by (100, 50), from 10..80 to 110..180
    // across. The 40 x 40 block, 1600 pixels, goes with it to (120, 70); the right button leaves
    // the original in place.
    Drag(view, {45, 45}, {145, 95}, right);
    ASSERT_NE(doc_->Floating(), nullptr);
    EXPECT_EQ(view->Tracker().Rect(), (RECT{110, 60, 180, 130}));
    EXPECT_EQ(CountBlack(Page(), 20, 20, 60, 60), right ? 1600 : 0) << (right ? "copied" : "moved");
    Click(view, {5, 140});  // lays the selection down
    EXPECT_EQ(doc_->Floating(), nullptr);
    EXPECT_EQ(CountBlack(Page(), 120, 70, 160, 110), 1600);
    EXPECT_EQ(CountBlack(Page(), 0, 0, 200, 150), right ? 3200 : 1600);
    EXPECT_TRUE(doc_->IsModified());
    doc_->OnCloseDocument();
  }
}

TEST_F(ImageViewTest, AFloatingSelectionCannotBeResized) {
  CImageView* view = ShowPages({BlockPage(200, 150, 20, 20, 40, 40)});
  Drag(view, {10, 10}, {80, 80});
  // A short drag from inside lifts the selection and leaves its frame at (20, 20) to (90, 90). The
  // loop then pulls at the left edge, the bottom right corner and the top edge, where neither
  // frame nor floating state may change.
  Drag(view, {45, 45}, {55, 55});
  ASSERT_NE(doc_->Floating(), nullptr);
  const RECT before = view->Tracker().Rect();
  for (QPoint handle : {QPoint(before.left + 2, 50), QPoint(before.right - 2, before.bottom - 2), QPoint(50, before.top + 1)}) {
    Drag(view, handle, handle + QPoint(30, 30));
    EXPECT_EQ(view->Tracker().Rect(), before);
    EXPECT_NE(doc_->Floating(), nullptr);
  }
}

TEST_F(ImageViewTest, TransparentLayDownKeepsBothBlacks) {
  const struct {
    uint32_t mode;
    int blackLeft;  // of the page's small block under the moved selection
  } cases[] = {{CImageDoc::kOpaque, 0}, {CImageDoc::kTransparent, 100}};
  for (const auto& c : cases) {
    ImageRecord* page = BlockPage(200, 150, 20, 20, 20, 20);
    // A second black block of 10 x 10 is placed where the moved selection will have only white.
    // Opaque mode overwrites its 100 pixels with that white, transparent mode keeps them.
    for (int y = 115; y < 125; ++y)
      for (int x = 135; x < 145; ++x) SetBilevelPixel(GetImageRow(page, y), x);
    CImageView* view = ShowPages({page});
    doc_->SetSelectionMode(c.mode);
    Drag(view, {10, 10}, {60, 60});
    Drag(view, {30, 30}, {120, 100});  // the selection's white now covers the small block
    Click(view, {190, 5});
    EXPECT_EQ(CountBlack(Page(), 135, 115, 145, 125), c.blackLeft) << c.mode;
    EXPECT_EQ(CountBlack(Page(), 110, 90, 130, 110), 400) << "the moved block";
    EXPECT_EQ(CountBlack(Page(), 20, 20, 40, 40), 0) << "its place";
    doc_->OnCloseDocument();
  }
}

TEST_F(ImageViewTest, CancelAfterAMoveKeepsOnlyTheErasedSource) {
  ImageRecord* original = BlockPage(200, 150, 20, 20, 40, 40);
  SetBilevelPixel(GetImageRow(original, 120), 150);
  // The document works on a clone, so the original stays untouched and can be edited below into
  // the expected result.
  CImageView* view = ShowPages({CloneImage(original)});
  Drag(view, {10, 10}, {50, 50});
  Drag(view, {30, 30}, {130, 110});
  // Cancel drops the floating image without putting it back, so the source stays erased until Undo
  // restores its 1600 pixels.
  view->OnCancel();
  EXPECT_EQ(doc_->Floating(), nullptr);
  EXPECT_FALSE(view->HasFloatingBitmap());
  // The interior of the frame (11..48) was erased, nothing else changed.
  for (int y = 11; y < 49; ++y)
    for (int x = 11; x < 49; ++x) ClearBilevelPixel(GetImageRow(original, y), x);
  EXPECT_EQ(BilevelRows(Page()), BilevelRows(original));
  ImgDelete(original);
  doc_->Undo();
  EXPECT_EQ(CountBlack(Page(), 20, 20, 60, 60), 1600);
}

TEST_F(ImageViewTest, APasteLandsAtTheTopLeftOfTheVisibleArea) {
  CImageView* view = ShowPages({BlockPage(600, 500, 20, 20, 20, 20)});
  const QByteArray before = ImageBytes(Page());
  Drag(view, {10, 10}, {60, 60});
  view->OnCopy();
  ASSERT_TRUE(CImageDoc::ClipboardHasImage());
  view->ScrollTo({100, 80});
  // The expected positions below rely on the full scroll, which needs a page larger than the
  // visible area by at least this much.
  ASSERT_EQ(view->ScrollPosition(), QPoint(100, 80));
  view->OnPaste();
  ASSERT_NE(doc_->Floating(), nullptr);
  EXPECT_EQ(GetImageWidth(doc_->Floating()), 50);
  // The pasted image is 50 pixels wide and starts at (100, 80); the frame lies one pixel outside
  // it, hence 99 to 151 across.
  EXPECT_EQ(view->Tracker().Rect(), (RECT{99, 79, 151, 131}));
  Click(view, {350, 260});
  // The block was 10 pixels inside the copied area, so it lands at (110, 90). With the original,
  // the page then holds 2 * 400 black pixels.
  EXPECT_EQ(CountBlack(Page(), 110, 90, 130, 110), 400);
  EXPECT_EQ(CountBlack(Page(), 0, 0, 600, 500), 800);
  doc_->Undo();
  EXPECT_EQ(ImageBytes(Page()), before) << "undo of a paste";
}

TEST_F(ImageViewTest, CopyAndPasteRoundTripThroughTheClipboard) {
  CImageView* view = ShowPages({BlockPage(120, 90, 30, 30, 7, 9)});
  Drag(view, {25, 20}, {70, 60});
  view->OnCopy();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(data && data->hasFormat(QString::fromLatin1(kDibMimeType)));
  // The crop takes a corner and a size: 70 - 25 = 45 wide and 60 - 20 = 40 high. It is made before
  // the paste and belongs to the test, which deletes it.
  ImageRecord* expected = ImgCrop(Page(), 25, 20, 45, 40);
  view->OnPaste();
  ASSERT_NE(doc_->Floating(), nullptr);
  EXPECT_EQ(BilevelRows(doc_->Floating()), BilevelRows(expected));
  ImgDelete(expected);
}

TEST_F(ImageViewTest, AnOutsideImagePastesAsThePagesKind) {
  for (bool greyPage : {false, true}) {
    QImage outside(12, 8, QImage::Format_ARGB32);
    outside.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so drawing is finished before the
    // image goes to the clipboard. It leaves 4 * 3 = 12 dark pixels.
    QPainter(&outside).fillRect(2, 2, 4, 3, QColor(20, 20, 20));
    QGuiApplication::clipboard()->setImage(outside);
    CImageView* view = ShowPages({greyPage ? GreyPage(80, 60) : ImgNew(60, 80)});
    view->OnPaste();
    const ImageRecord* floating = doc_->Floating();
    ASSERT_NE(floating, nullptr);
    // The floating image takes the page's depth: on a grey page the value 20 is kept, on a one-bit
    // page it becomes black.
    EXPECT_EQ(GetImageBitCount(floating), greyPage ? 8 : 1);
    EXPECT_EQ(GetImageWidth(floating), 12);
    if (greyPage) {
      EXPECT_EQ(GetImageRow(floating, 3)[3], 20);
      EXPECT_EQ(GetImageRow(floating, 0)[0], 255);
    } else {
      EXPECT_EQ(CountBlack(floating, 0, 0, 12, 8), 12);
      EXPECT_TRUE(Black(floating, 2, 2));
    }
    EXPECT_EQ(doc_->GetTool(), CImageDoc::kSelectionTool);
    doc_->OnCloseDocument();
  }
}

TEST_F(ImageViewTest, LinesAndBrushStrokesAreDrawnInImagePixels) {
  // A black line of width 3 at 50 %, then a white brush of width 5 across a black field.
  ImageRecord* field = BlockPage(200, 150, 0, 80, 200, 40);
  CImageView* view = ShowPages({field}, 8);
  const QByteArray before = ImageBytes(Page());
  doc_->SetTool(CImageDoc::kLineTool);
  doc_->SetPenWidth(3);
  Drag(view, {5, 10}, {95, 10});  // image (10, 20) to (190, 20)
  // The pen width counts image pixels, whatever the zoom: width 3 around row 20 fills rows 19 to
  // 21. The columns near the line's ends are left out of the count.
  EXPECT_EQ(CountBlack(Page(), 20, 19, 180, 22), 160 * 3);
  EXPECT_EQ(CountBlack(Page(), 20, 17, 180, 19), 0);
  EXPECT_TRUE(doc_->CanUndo());
  doc_->Undo();
  EXPECT_EQ(ImageBytes(Page()), before);

  view->SetZoomIndex(9);
  doc_->SetTool(CImageDoc::kBrushTool);
  doc_->SetPenWidth(5);
  doc_->SetPenColor(0xFFFFFF);
  view->OnLButtonDown({10, 100});
  // Two moves make the stroke out of two joined pieces, where Drag would send only one. Width 5
  // around row 100 clears rows 98 to 102.
  view->OnMouseMove({50, 100}, Qt::LeftButton);
  view->OnMouseMove({90, 100}, Qt::LeftButton);
  view->OnLButtonUp({90, 100});
  EXPECT_EQ(CountBlack(Page(), 15, 98, 85, 103), 0) << "the white brush erases";
  EXPECT_EQ(CountBlack(Page(), 15, 104, 85, 110), 70 * 6);
  EXPECT_EQ(CountBlack(Page(), 15, 90, 85, 96), 70 * 6);
}

TEST_F(ImageViewTest, CropCutAndDelete) {
  CImageView* view = ShowPages({BlockPage(200, 150, 20, 20, 40, 40)});
  Drag(view, {10, 10}, {70, 50});
  EXPECT_TRUE(view->SelectionCommandEnabled());
  view->OnCut();
  EXPECT_EQ(CountBlack(Page(), 11, 11, 69, 49), 0);
  // Cut clears only the inside of the frame, rows 11 to 48. The block reaches down to row 59, so
  // rows 49 to 59 remain: 11 rows of 40 pixels.
  EXPECT_EQ(CountBlack(Page(), 20, 49, 60, 60), 40 * 11);
  EXPECT_TRUE(view->Tracker().IsEmpty());
  doc_->Undo();
  Drag(view, {10, 10}, {70, 50});
  view->OnDelete();
  EXPECT_EQ(CountBlack(Page(), 0, 0, 200, 150), 40 * 11);
  doc_->Undo();
  Drag(view, {15, 25}, {65, 45});
  view->OnCrop();
  EXPECT_EQ(GetImageWidth(Page()), 50);
  EXPECT_EQ(GetImageHeight(Page()), 20);
  // Crop keeps the whole 50 x 20 frame, unlike the erasing commands, which spare its border. The
  // block fills 40 of the 50 columns in all 20 rows.
  EXPECT_EQ(CountBlack(Page(), 0, 0, 50, 20), 40 * 20);
  EXPECT_FALSE(view->SelectionCommandEnabled());
}

}  // namespace

// A multi-page file shows its pages as thumbnails beside the page; a click goes to the page.
TEST_F(ImageViewTest, APageStripShowsTheOtherPages) {
  CImageView* single = ShowPages({BlockPage(64, 80, 0, 0, 10, 10)});
  EXPECT_TRUE(single->PageStrip()->isHidden()) << "one page needs no strip";

  std::vector<ImageRecord*> pages;
  for (int i = 0; i < 3; ++i) pages.push_back(BlockPage(64, 80, 10 * i, 10 * i, 20, 20));
  CImageView* view = ShowPages(pages);
  QListWidget* strip = view->PageStrip();
  ASSERT_FALSE(strip->isHidden());
  ASSERT_EQ(strip->count(), 3);
  EXPECT_FALSE(strip->item(2)->icon().isNull()) << "each page has its thumbnail";
  EXPECT_EQ(strip->currentRow(), 0);
  EXPECT_GE(view->ScrollArea()->geometry().left(), strip->geometry().right()) << "the strip is beside the page";

  // The signal is emitted directly, which tests the strip's connection to the document without
  // depending on where the item is drawn. PreviousPage then tests the opposite direction, from
  // document to strip.
  emit strip->itemClicked(strip->item(2));
  EXPECT_EQ(doc_->CurrentIndex(), 2);
  doc_->PreviousPage();
  EXPECT_EQ(strip->currentRow(), 1) << "the strip follows the page shown";
}
