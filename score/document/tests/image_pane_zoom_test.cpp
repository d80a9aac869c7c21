// The image pane's page images (three cached pages, the least recently drawn replaced, a failed
// load shown as workspace) and the zoom window (its options, placement, clients, skip-once, the
// image it holds, its exclusion of the image pane, and what the score views paint into it).
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QFile>
#include <algorithm>
#include <cstring>
#include <memory>

#include "image/page/page_image.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/draw_context.h"
#include "score/document/emf_frame.h"
#include "score/document/emf_splitter.h"
#include "score/document/emf_view.h"
#include "score/document/score_view_links.h"
#include "score/document/zoom_window.h"
#include "score/engine/music_font.h"
#include "score/model/block_cursor.h"
#include "score/model/score_removal.h"
#include "score_doc_fixture.h"

namespace {

// The folder comes from a string macro set at build time. One test loads this file directly by
// name, another copies it beside the score it opens.
const QString kPaneScan = QStringLiteral(ORVANTA_TEST_DATA "/scan_a.tif");

// Pages have images (or not, by part and page) and nothing plays.
class PaneLinks : public ScoreViewLinks {
 public:
  // Both arguments are ignored, so flipping the flag changes the answer for the whole document at
  // once.
  bool HasImageForPage(CEMFDoc&, int) override { return hasImage; }
  bool hasImage = true;
};

// An image pane whose loads are counted; a load of page `failPage` fails.
class CountingPane : public CEMFView {
 public:
  int LoadSlotImage(int row, CPageImage& target) override {
    // The slot asks by row, while the tests think in pages, so the row is turned into a page index
    // first. The page is logged before the failure check, so a failed load counts as an attempt
    // too.
    const int page = CursorGetPageIndex(GetScore()->GetHeader(), row);
    loads.push_back(page);
    if (page == failPage) return 0;
    // At 8 % this blank page of 2480 x 3508 is about 198 x 280 pixels, which is what the sampled
    // positions and strip lengths in the tests rest on.
    return target.CreateBlank(2480, 3508, 1) == PAGE_OK ? 1 : 0;
  }
  std::vector<int> loads;
  // Page indexes start at 0, so -1 matches no page and every load goes through.
  int failPage = -1;
};

class ImagePaneTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    // These settings are globals shared with other tests. They are copied here before being
    // changed and put back in TearDown.
    saved_ = theScoreViewSettings;
    savedZoom_ = theImageViewSettings.bytes[1];
    theScoreViewSettings.imagePaneBackground = RGB(255, 255, 255);
    theScoreViewSettings.scorePaneBackground = RGB(255, 255, 255);
    theScoreViewSettings.extraColor = RGB(0, 0, 0);
    theScoreViewSettings.controllerMode = 0;
    host.bits = 0;
  }
  void TearDown() override {
    // Documents close first, then the deferred deletions are forced through, because no event loop
    // runs here to do it. Only then does the zoom window go, so views still waiting for deletion
    // do not outlive it.
    docTemplate.CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete theZoomWindow.Window();
    theScoreViewSettings = saved_;
    theImageViewSettings.bytes[1] = savedZoom_;
    ScoreDocTest::TearDown();
  }
  // A score of `pages` A4 pages written and opened.
  CEMFDoc* OpenPages(int pages, bool window) {
    // The score is written to disk and read back, so the tests work on a document that came
    // through the normal open path. Null means that building, writing or opening failed. Without a
    // window the caller adds its own views; with one, the template supplies frame and view.
    const QString path = dir.file("Pages.enf");
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      // The score works on the store, so this block ends its life before the store is destroyed
      // below.
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(score, 1, pages) && score.WriteEnf(path) == 1;
    }
    ScoreStoreDestroy(store);
    if (!ok) return nullptr;
    if (!window) {
      CEMFDoc* doc = Open(path);
      if (doc) doc->SetAutoDelete(false);  // the tests' own views come and go
      return doc;
    }
    auto* doc = qobject_cast<CEMFDoc*>(docTemplate.OpenDocumentFile(path));
    // A fixed frame size, followed by the pending layout events, gives the splitter tests known
    // heights to split.
    if (doc) Frame(doc)->resize(900, 700);
    QApplication::processEvents();
    return doc;
  }
  static CEMFFrame* Frame(CEMFDoc* doc) {
    // The document must have at least one view, since front() on an empty list is undefined. A
    // first view of another class gives null.
    auto* view = qobject_cast<CEMFView*>(doc->Views().front());
    return view ? qobject_cast<CEMFFrame*>(view->GetParentFrame()) : nullptr;
  }
  // An image pane of `height` pixels on the document at 8 % in the vertical layout, allowed to
  // load page images, its slots free.
  static std::unique_ptr<CountingPane> MakePane(CEMFDoc* doc, int height) {
    auto pane = std::make_unique<CountingPane>();
    doc->AddView(pane.get());
    pane->resize(300, height);
    pane->show();
    QApplication::processEvents();
    pane->SetZoom(0, nullptr, nullptr);
    pane->SetDisplayMode(1);
    pane->OnUpdate(nullptr, view_hint::kFullUpdate, nullptr);
    pane->SetPane(0, 2);
    // Loading is allowed only after the pane has been shown, zoomed and updated. The load log is
    // not cleared here, and the first slot test expects exactly {0, 1, 2, 3} from its first paint,
    // so a load during this setup would break it.
    pane->SetViewFlags(pane->ViewFlags() | 0x4);
    pane->FreeImageSlots();
    return pane;
  }
  // Paints the surface rectangle of a view into an image of its size.
  static QImage PaintPane(CEMFView& view, const RECT& rect) {
    QImage image(rect.right - rect.left, rect.bottom - rect.top, QImage::Format_RGB32);
    // Magenta is none of the expected colours, so a spot the view leaves unpainted cannot pass for
    // paper or workspace.
    image.fill(Qt::magenta);
    {
      QPainter painter(&image);
      DrawContext dc(&painter, QRect(0, 0, image.width(), image.height()));
      // Moves the surface so that the rectangle's corner falls on the image's origin. For {0, 612,
      // 300, 632} the image is 300 x 20 and surface row 612 becomes row 0.
      dc.SetViewportOrg(-rect.left, -rect.top);
      view.SetPaintRect(rect);
      view.PaintImagePane(dc);
    }
    return image;
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
  PaneLinks links;
  // Declared after the links it points to, so it is destroyed before them.
  ScopedService<ScoreViewLinks> linksInstalled{SetScoreViewLinks, &links};

 private:
  ScoreViewSettings saved_{};
  uint8_t savedZoom_ = 0;
};

TEST_F(ImagePaneTest, FourPagesShareThreeSlotsAndTheLeastRecentIsReloaded) {
  CEMFDoc* doc = OpenPages(4, false);
  ASSERT_NE(doc, nullptr);
  // Four strips of 296 pixels need 1184, so a height of 1200 has room for all four pages.
  std::unique_ptr<CountingPane> pane = MakePane(doc, 1200);  // four A4 pages at 8 %
  // Strips are 8 % of (3508 + 200) = 296 pixels long.
  const int strip = 296;
  PaintPane(*pane, RECT{0, 0, 300, 4 * strip});
  EXPECT_EQ(pane->loads, (std::vector<int>{0, 1, 2, 3}));
  std::vector<int> cached;
  // The keys come in threes per slot: the second is the page held, the third its age, and a
  // negative age marks a free slot. Pages can sit in any slot, hence the sort before comparing.
  for (int i = 0; i < 3; ++i)
    if (pane->ImageKeys()[static_cast<size_t>(3 * i + 2)] >= 0) cached.push_back(pane->ImageKeys()[static_cast<size_t>(3 * i + 1)]);
  std::sort(cached.begin(), cached.end());
  EXPECT_EQ(cached, (std::vector<int>{1, 2, 3}));
  struct Step {
    int page;
    bool loads;
  };
  // Page 0 replaces page 1, the least recently drawn; pages 2 and 3 are still held; page 1 then
  // replaces page 0, drawn before 2 and 3.
  const Step steps[] = {{0, true}, {2, false}, {3, false}, {1, true}, {3, false}, {0, true}};
  // From least to most recently drawn, the slots go from {1, 2, 3} to {2, 3, 0}, {3, 0, 2}, {0, 2,
  // 3}, {2, 3, 1}, {2, 1, 3} and finally {1, 3, 0}. The last step therefore drops page 2. Each
  // step builds on the one before, so their order matters.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.page);
    pane->loads.clear();
    // A band of 20 pixels, well inside one strip, draws that page alone and leaves the ages of the
    // others to the replacement rule.
    PaintPane(*pane, RECT{0, s.page * strip + 20, 300, s.page * strip + 40});
    EXPECT_EQ(pane->loads.size(), s.loads ? 1u : 0u);
    std::vector<int> ages;
    for (int i = 0; i < 3; ++i) ages.push_back(pane->ImageKeys()[static_cast<size_t>(3 * i + 2)]);
    std::sort(ages.begin(), ages.end());
    // The ages stay a ranking without ties or gaps after a hit as well as after a load; a tie
    // would leave the next replacement undecided.
    EXPECT_EQ(ages, (std::vector<int>{0, 1, 2}));
  }
}

TEST_F(ImagePaneTest, AFailedLoadOrAPageWithoutImageShowsTheWorkspace) {
  CEMFDoc* doc = OpenPages(2, false);
  ASSERT_NE(doc, nullptr);
  std::unique_ptr<CountingPane> pane = MakePane(doc, 700);
  struct Case {
    const char* name;
    bool hasImage;
    int failPage;
    QRgb page1, page2;  // the middle of each page
  };
  // pixel() returns a full alpha byte for an RGB32 image, so the workspace colour needs one before
  // it can be compared.
  const QRgb white = qRgb(255, 255, 255), grey = 0xFF000000u | kWorkspaceColor;
  const Case cases[] = {
      {"both load", true, -1, white, white},
      {"page 2 fails", true, 1, white, grey},
      {"no page has an image", false, -1, grey, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    links.hasImage = c.hasImage;
    pane->failPage = c.failPage;
    // Without this, page 2 would still be cached from the first case and show white although its
    // load is set to fail.
    pane->FreeImageSlots();
    const QImage shot = PaintPane(*pane, RECT{0, 0, 300, 2 * 296});
    // A page is 280 pixels high at 8 %, so 140 below its top edge is the middle. The second page
    // is sampled one strip of 296 lower.
    EXPECT_EQ(shot.pixel(150, 8 + 140), c.page1);
    EXPECT_EQ(shot.pixel(150, 296 + 8 + 140), c.page2);
    if (c.failPage >= 0) {
      int held = 0;
      for (int i = 0; i < 3; ++i) held += pane->ImageKeys()[static_cast<size_t>(3 * i + 2)] >= 0;
      EXPECT_EQ(held, 1) << "the failed page's slot is freed";
    }
  }
}

TEST_F(ImagePaneTest, TheMarkerFollowsInTheImagePaneOnlyAndGoesWhenTheMouseLeaves) {
  CEMFDoc* doc = OpenPages(1, false);
  ASSERT_NE(doc, nullptr);
  std::unique_ptr<CountingPane> pane = MakePane(doc, 400);
  std::unique_ptr<CountingPane> other = MakePane(doc, 400);
  other->SetPane(1, 2);
  for (CountingPane* view : {pane.get(), other.get()}) view->DrawImagePaneMarker(100, 50, 81, 81);
  // The marker is given as a corner and a size and kept as edges: 100 + 81 = 181 and 50 + 81 =
  // 131.
  EXPECT_EQ(QRect(QPoint(pane->ImagePaneMarker().left, pane->ImagePaneMarker().top),
                  QPoint(pane->ImagePaneMarker().right, pane->ImagePaneMarker().bottom)),
            QRect(QPoint(100, 50), QPoint(181, 131)));
  EXPECT_EQ(other->ImagePaneMarker().right, 0) << "the score pane has no marker";
  QImage shot(400, 400, QImage::Format_RGB32);
  shot.fill(Qt::white);
  {
    QPainter painter(&shot);
    DrawContext dc(&painter, shot.rect());
    pane->PaintImagePaneMarker(dc);
  }
  // Row 50 is the marker's top edge and is drawn, while row 90 lies inside it and keeps the white:
  // the marker is an outline, not a filled box.
  EXPECT_EQ(shot.pixel(140, 50), qRgb(0, 0, 0));
  EXPECT_EQ(shot.pixel(140, 90), qRgb(255, 255, 255));
  other->OnMouseLeave();
  EXPECT_EQ(pane->ImagePaneMarker().right, 0) << "leaving the score pane removes the marker everywhere";
}

TEST(ZoomWindowOptions, GroupsExcludeOneAnotherAndRowsMapToCommands) {
  CZoomWindow zoom;
  EXPECT_EQ(zoom.Flags(), 0x10104u) << "image, zoom 3x, Mouse Track";
  EXPECT_EQ(zoom.GetMagnification(), 3);
  struct Case {
    int row;
    uint32_t flags;
    int magnification;
  };
  const Case cases[] = {
      {4, 0x10102, 2}, {3, 0x10101, 1}, {1, 0x10201, 1}, {0, 0x10101, 1}, {8, 0x20101, 1}, {7, 0x10101, 1},
      {5, 0x10104, 3}, {2, 0x10104, 3}, {10, 0x10104, 3}, {-1, 0x10104, 3},
  };
  // One window runs through all the cases, so each starts from the flags the last one left. Row 4
  // turns 0x10104 into 0x10102, replacing only the zoom bit; row 1 swaps 0x100 for 0x200, and row
  // 8 swaps 0x10000 for 0x20000. Row 2 returns its number but changes no flag, and rows outside 0
  // to 9 return -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    EXPECT_EQ(zoom.SelectOption(c.row), c.row >= 0 && c.row < 10 ? c.row : -1);
    EXPECT_EQ(zoom.Flags(), c.flags);
    EXPECT_EQ(zoom.GetMagnification(), c.magnification);
  }
  // Row 2 has no command, so the offset changes after it: 284 - 283 gives row 1, but 285 - 282
  // gives row 3.
  for (unsigned command = 282; command <= 288; ++command)
    EXPECT_EQ(zoom.FindOptionByCommand(command), command >= 283 && command <= 284 ? int(command) - 283
                                                 : command >= 285 && command <= 287 ? int(command) - 282
                                                                                    : -1);
  // The answer is the option's own flag bit rather than 1, and 0 for an option that is off or a
  // row out of range.
  EXPECT_EQ(zoom.IsOptionOn(5), 0x4u);
  EXPECT_EQ(zoom.IsOptionOn(3), 0u);
  EXPECT_EQ(zoom.IsOptionOn(12), 0u);
}

TEST(ZoomWindowOptions, PlacementAtTheTopRightOrBackInsideTheWorkArea) {
  const RECT work{0, 20, 1000, 800};
  struct Case {
    const char* name;
    bool stored;
    RECT rect, expected;
  };
  // A window with no stored place is 256 pixels square: 1000 - 256 = 744. A stored one keeps its
  // size and is shifted: 1200 is 200 too far right and 900 is 100 too low, so {900, 700} moves to
  // {700, 600}.
  const Case cases[] = {
      {"empty profile", false, {}, {744, 20, 1000, 276}},
      {"inside", true, {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"beyond the right and bottom", true, {900, 700, 1200, 900}, {700, 600, 1000, 800}},
      {"before the left and top", true, {-50, 0, 250, 200}, {0, 20, 300, 220}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const RECT r = PlaceZoomWindow(work, c.stored ? &c.rect : nullptr);
    EXPECT_EQ(QRect(r.left, r.top, r.right - r.left, r.bottom - r.top),
              QRect(c.expected.left, c.expected.top, c.expected.right - c.expected.left,
                    c.expected.bottom - c.expected.top));
  }
}

TEST(ZoomWindowOptions, ClientsSkipOnceAndTheImageHeld) {
  CZoomWindow zoom;
  std::vector<std::unique_ptr<QWidget>> views;
  for (int i = 0; i < 9; ++i) {
    views.push_back(std::make_unique<QWidget>());
    EXPECT_EQ(zoom.AddClient(views.back().get()), std::min(i + 1, 8));
  }
  EXPECT_EQ(zoom.Client(0), views[8].get());
  EXPECT_EQ(zoom.Client(7), views[1].get()) << "the ninth view drops the first";
  // View 0 was dropped, and 8, one past the last slot, reports that it was not found. A found view
  // reports the slot it had.
  EXPECT_EQ(zoom.BringClientToFront(views[0].get()), 8);
  EXPECT_EQ(zoom.BringClientToFront(views[4].get()), 4);
  EXPECT_EQ(zoom.Client(0), views[4].get());
  // Moving to the front swaps two slots and shifts nothing: view 8 takes slot 4, which view 4
  // left, and the slots between stay as they were.
  EXPECT_EQ(zoom.Client(4), views[8].get());
  EXPECT_EQ(zoom.RemoveClient(views[1].get()), 7) << "the last slot empties";
  EXPECT_EQ(zoom.Client(7), nullptr);
  views[4].reset();
  EXPECT_EQ(zoom.FirstLiveClient(), zoom.Client(1)) << "a destroyed view is skipped";

  QWidget owner;
  ASSERT_EQ(zoom.Create(&owner), 1);
  zoom.Show();
  zoom.SetFlags(zoom.Flags() | zoom_flags::kSkipOnce);
  const POINT point{120, 340};
  EXPECT_EQ(zoom.Refresh(&point, 5, true), 0);
  EXPECT_EQ(zoom.SourcePoint().x, 0) << "the skipped refresh keeps the point";
  // The same call now works because the first one used up the skip flag.
  EXPECT_EQ(zoom.Refresh(&point, 5, true), 1);
  EXPECT_EQ(zoom.SourcePoint().y, 340);
  EXPECT_EQ(zoom.PaintValue(), 5);
  {
    // Only a painter on the visible window is the zoom window's.
    QImage image(4, 4, QImage::Format_RGB32);
    DrawContext imageDc(&image);
    EXPECT_FALSE(zoom.IsZoomWindowDC(imageDc));
    bool seen = false;
    // Qt lets a painter open on a widget only during its paint event, so the check runs in an
    // event filter. A local class cannot use the function's variables, hence the two pointers.
    struct Probe : QObject {
      CZoomWindow* zoom;
      bool* seen;
      bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() != QEvent::Paint) return false;
        QPainter painter(zoom->Window());
        DrawContext dc(&painter, QRect());
        *seen = zoom->IsZoomWindowDC(dc);
        // Returning true stops the window's own painting. As seen starts false, the test also
        // fails if no paint event arrives.
        return true;
      }
    } probe;
    probe.zoom = &zoom;
    probe.seen = &seen;
    zoom.Window()->installEventFilter(&probe);
    zoom.Window()->grab();
    zoom.Window()->removeEventFilter(&probe);
    EXPECT_TRUE(seen);
  }
  zoom.Hide();
  EXPECT_EQ(zoom.Refresh(&point, 5, true), 0) << "a hidden window is not repainted";

  const QString name = kPaneScan;
  QString other = name;
  other.replace("scan_a", "SCAN_A");
  EXPECT_EQ(zoom.SetSourceImage(&name, 1), 1);
  EXPECT_NE(zoom.GetLoadedImage(), nullptr);
  EXPECT_EQ(zoom.SetSourceImage(&other, 1), 0) << "the same name in other case is not loaded again";
  EXPECT_NE(zoom.GetLoadedImage(), nullptr);
  // Zero is returned both for an image already held and for a failed load, so only GetLoadedImage
  // tells them apart. The failed load also lets go of the image held before.
  EXPECT_EQ(zoom.SetSourceImage(&name, 2), 0) << "no second page";
  EXPECT_EQ(zoom.GetLoadedImage(), nullptr);
  EXPECT_EQ(zoom.SetSourceImage(nullptr, 0), 0);
  EXPECT_TRUE(zoom.SourceName().isEmpty());
  // The window is deleted while its owner and the zoom object still exist.
  delete zoom.Window();
}

TEST_F(ImagePaneTest, TheZoomWindowAndTheImagePaneExcludeEachOther) {
  CEMFDoc* doc = OpenPages(2, true);
  ASSERT_NE(doc, nullptr);
  CEMFSplitter* splitter = Frame(doc)->Splitter();
  auto* view = qobject_cast<CEMFView*>(doc->Views().front());
  ASSERT_NE(theZoomWindow.Window(), nullptr) << "the first score view makes the window";
  EXPECT_EQ(theZoomWindow.Client(0), view);
  ASSERT_EQ(splitter->SplitRow(200), 1);
  ASSERT_EQ(splitter->count(), 2);
  // The option is switched on while the window is hidden, so the missing radio mark below comes
  // from visibility and not from the flag.
  theZoomWindow.SelectOption(0);
  EXPECT_FALSE(UpdateCommand(*view, 283).Check()) << "no radio mark while the window is hidden";

  DispatchCommand(*view, 284);  // ENF
  EXPECT_TRUE(theZoomWindow.IsVisible());
  EXPECT_EQ(splitter->count(), 1) << "the image pane goes";
  EXPECT_TRUE(UpdateCommand(*view, 284).Check());
  EXPECT_TRUE(UpdateCommand(*view, 288).Check());

  DispatchCommand(*view, 288);  // hide
  EXPECT_FALSE(theZoomWindow.IsVisible());
  // Pending events run before the splitter is counted and measured.
  QApplication::processEvents();
  ASSERT_EQ(splitter->count(), 2) << "hiding splits again";
  EXPECT_NEAR(splitter->sizes()[0], splitter->Pane(1)->height(), 30) << "at half the height";
  EXPECT_TRUE(UpdateCommand(*view, 282).Check());
}

TEST_F(ImagePaneTest, BothPanesLayThePagesOutAlikeInTheContinuousModes) {
  CEMFDoc* doc = OpenPages(2, true);
  ASSERT_NE(doc, nullptr);
  CEMFSplitter* splitter = Frame(doc)->Splitter();
  ASSERT_EQ(splitter->SplitRow(300), 1);
  ASSERT_EQ(splitter->count(), 2);
  CEMFView* score = splitter->Pane(1);
  for (const unsigned mode : {kCmdScrollingVertical, kCmdScrollingHorizontal}) {
    SCOPED_TRACE(mode);
    // The mode is set on the score pane alone, so equal widths show that the image pane followed
    // it.
    score->OnTrueScrolling(mode);
    QApplication::processEvents();
    const SIZE a = splitter->Pane(0)->GetScrollExtent(), b = score->GetScrollExtent();
    // Both panes have the window's width: the pages lie at the same place across the vertical
    // layout and along the horizontal one.
    EXPECT_EQ(a.cx, b.cx);
  }
}

TEST_F(ImagePaneTest, TheZoomWindowShowsThePageOrTheScanOrItsGrey) {
  ASSERT_TRUE(QFile::copy(kPaneScan, dir.file("page.tif")));
  CEMFDoc* doc = OpenPages(1, true);
  ASSERT_NE(doc, nullptr);
  auto* view = qobject_cast<CEMFView*>(doc->Views().front());
  ScoreHeader* h = doc->GetScore()->GetHeader();
  // The stored path names a folder from another machine; only its last part matches the copy lying
  // beside the opened score. The scan cases therefore depend on the image being found by file
  // name.
  std::strcpy(reinterpret_cast<char*>(PageGetText(h, view->Row())), "C:\\scans\\page.tif");
  PageSetNumberValue(h, view->Row(), 1);
  view->SetZoom(9, nullptr, nullptr);  // 100 %
  theZoomWindow.Window()->resize(100, 100);
  struct Case {
    const char* name;
    int row;  // the option row chosen
    int mode;
    QPoint source;
    QRgb centre;
  };
  const QRgb white = qRgb(255, 255, 255), black = qRgb(0, 0, 0), grey = qRgb(128, 128, 128);
  const Case cases[] = {
      {"scan: inside the box", 0, 0, {20, 25}, black},
      {"scan: beside the box", 0, 0, {45, 60}, white},
      {"score: the page's margin", 1, 0, {20, 20}, white},
      {"score in a continuous mode: grey", 1, 1, {20, 20}, grey},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The zoom window is global and keeps its options, so each case sets both the source and the
    // 1x zoom.
    theZoomWindow.SelectOption(c.row);
    theZoomWindow.SelectOption(3);  // zoom normal
    view->SetDisplayMode(c.mode);
    theZoomWindow.Show();
    const POINT source{c.source.x(), c.source.y()};
    theZoomWindow.Refresh(&source, 0, true);
    const QImage shot = theZoomWindow.Window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    // At 1x a window of 100 pixels reaches 50 to each side of the source point, so that point
    // appears at (50, 50).
    EXPECT_EQ(shot.pixel(50, 50), c.centre);
    EXPECT_EQ(view->OnZoomWindowErase(nullptr, 0), 0);
  }
  theZoomWindow.Hide();
}

}  // namespace
