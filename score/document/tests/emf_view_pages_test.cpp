// A score window's pages: the continuous layouts and their painting, page navigation, the
// full-page display, and printing (the page range of one part or of all parts, the colours on
// paper, Save as PDF with each page in its own orientation, a failed PDF save that keeps the old
// file).
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QMdiArea>
#include <QFile>
#include <QPrintPreviewDialog>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

#include "platform/bytes.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/main_frame_base.h"
#include "platform/ui/testing/dialog_answers.h"
#include "platform/testing/save_file_doubles.h"
#include "score/document/emf_frame.h"
#include "score/document/go_to_dialog.h"
#include "score/document/report_print_dialogs.h"
#include "score/document/emf_view.h"
#include "score/document/palette_manager.h"
#include "score/document/view_scroll.h"
#include "score/document/testing/image_compare.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score_doc_fixture.h"

namespace {

using view_scroll::ScrollAxis;

// A score view that remembers row 0's part and page for each page it prints.
class PrintRecordingView : public CEMFView {
 public:
  void OnPrint(DrawContext& dc, PrintInfo& info) override {
    ScoreHeader* h = GetScore()->GetHeader();
    pages.emplace_back(CursorGetPartIndex(h, 0), CursorGetPageIndex(h, 0));
    CEMFView::OnPrint(dc, info);
  }
  std::vector<std::pair<int, int>> pages;
};

// The view settings' word each time the engine paints a staff row.
class PrintFlagsSpy : public ScoreDrawServices {
 public:
  int PaintRow(CScoreEngine& engine, int row, DrawContext* dc, CStaffContext& ctx) override {
    seen.push_back(theScoreViewSettings.flags);
    return ScoreDrawServices::PaintRow(engine, row, dc, ctx);
  }
  std::vector<uint16_t> seen;
};

// Answers the real Print, Print Driver and Go To dialogs while it lives: the scope and driver given
// (0 and -1 Cancel), and Go To with what it was shown kept and the answer given (none: Cancel).
class FakePrintDialogs {
 public:
  int scope = 1, scopeAsked = 0;
  int driver = 0, driverAskedWith = -1;
  bool tickDontAsk = false;
  std::vector<GoToRequest> shown;
  const GoToRequest* goTo = nullptr;

 private:
  DialogAnswerer<CPrintScopeDlg> scope_{[this](CPrintScopeDlg& d) {
    ++scopeAsked;
    d.m_nIndex = scope == 2 ? 1 : 0;
    return scope > 0;
  }};
  DialogAnswerer<CPrintDriverDlg> driver_{[this](CPrintDriverDlg& d) {
    driverAskedWith = d.m_nDriver;
    if (driver < 0) return false;
    d.m_nDriver = driver;
    d.m_bDontShow = tickDontAsk ? 1 : 0;
    return true;
  }};
  DialogAnswerer<CGoToDlg> goTo_{[this](CGoToDlg& d) {
    GoToRequest r;
    r.part = d.m_nCur[0], r.page = d.m_nCur[1], r.measure = d.m_nCur[2];
    r.partCount = d.m_nMax[0], r.pageCount = d.m_nMax[1];
    r.firstMeasure = d.m_nMin[2], r.lastMeasure = d.m_nMax[2];
    r.newWindowAllowed = d.m_bNewView != 0;
    shown.push_back(r);
    if (!goTo) return false;
    CGoToDlg::Kind() = goTo->target;
    d.m_nCur[0] = goTo->part, d.m_nCur[1] = goTo->page, d.m_nCur[2] = goTo->measure;
    d.m_bNewView = goTo->newWindow ? 1 : 0;
    return true;
  }};
};

class PrintTest : public ScoreDocTest {
 protected:
  void SetUp() override {
    ScoreDocTest::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    savedFlags_ = theScoreViewSettings.flags;
  }
  void TearDown() override {
    docTemplate.CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    theScoreViewSettings.flags = savedFlags_;
    ScoreDocTest::TearDown();
  }

  // A dense score of `pages` pages (page 2 landscape when asked), with a second part of one page
  // when `parts` is 2, written and opened in a window; its view.
  PrintRecordingView* OpenScore(int pages, bool landscapeSecond, int parts = 1) {
    const QString path = dir.file("Printed.enf");
    ScoreStore* store = ScoreStoreCreate();
    bool ok = false;
    {
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ok = BuildDenseScore(score, 2, pages);
      ScoreHeader* h = score.GetHeader();
      if (ok && landscapeSecond) {
        uint8_t format[page_format::kSize];
        std::memcpy(format, h->pageFormat, sizeof format);
        Put16(format, page_format::kSetup4, 2);
        Put16(format, page_format::kWidth, 3508);
        Put16(format, page_format::kHeight, 2480);
        ok = CursorReset(h, 0) && CursorEnterPart(h, 0, 0) > 0 && CursorEnterPage(h, 0, 1) > 0 &&
             CursorSetPageFormat(h, 0, format);
      }
      if (ok && parts == 2) {
        CursorReset(h, 0);
        ok = CursorEnterPart(h, 0, 0) > 0 && ScoreInsertPart(store, h, kNextIndex, "Voice", "V.") &&
             ScoreInsertPage(store, h, 0);
        EXPECT_TRUE(ok) << "second part";
      }
      CursorReset(h, 0);
      ok = ok && score.WriteEnf(path) == 1;
      EXPECT_TRUE(ok) << "written";
    }
    ScoreStoreDestroy(store);
    if (!ok) return nullptr;
    auto* doc = qobject_cast<CEMFDoc*>(docTemplate.OpenDocumentFile(path));
    EXPECT_NE(doc, nullptr) << LastMessage().toStdString();
    return doc ? dynamic_cast<PrintRecordingView*>(doc->FirstView()) : nullptr;
  }

  // The leftmost column and the top row holding a pixel darker than mid grey.
  static QPoint FirstInk(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    int left = grey.width(), top = grey.height();
    for (int y = 0; y < grey.height(); ++y) {
      const uchar* line = grey.constScanLine(y);
      for (int x = 0; x < std::min(left, grey.width()); ++x)
        if (line[x] < 128) {
          left = x;
          top = std::min(top, y);
          break;
        }
    }
    return QPoint(left, top);
  }
  static QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) return {};
    return QString::fromUtf8(process.readAllStandardOutput());
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; },
                          [] { return new PrintRecordingView; }};
  FakePrintDialogs printDialogs;

 private:
  uint16_t savedFlags_ = 0;
};

// Pages printed to a PDF file in the temporary folder, as the page loop prints them.
int PrintToScratchPdf(CEMFView& view, CEMFView::PrintInfo& info, const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  return view.PrintPages(printer, info, info.minPage, info.maxPage);
}

TEST_F(PrintTest, TheScopeDecidesWhetherThePagesOfOnePartOrOfAllAreCounted) {
  PrintRecordingView* view = OpenScore(2, false, 2);
  ASSERT_NE(view, nullptr);
  struct Case {
    int scope;
    int prepared, maxPage;
    std::vector<std::pair<int, int>> pages;
  };
  const Case cases[] = {
      {1, 1, 2, {{0, 0}, {0, 1}}},
      {2, 1, 3, {{0, 0}, {0, 1}, {1, 0}}},
      {0, 0, 0, {}},
  };
  for (const Case& c : cases) {
    printDialogs.scope = c.scope;
    printDialogs.scopeAsked = 0;
    view->pages.clear();
    CEMFView::PrintInfo info;
    EXPECT_EQ(view->OnPreparePrinting(info), c.prepared) << "scope " << c.scope;
    EXPECT_EQ(printDialogs.scopeAsked, 1) << "a score of two parts asks";
    if (!c.prepared) continue;
    EXPECT_EQ(info.minPage, 1);
    EXPECT_EQ(info.maxPage, c.maxPage);
    EXPECT_EQ(PrintToScratchPdf(*view, info, dir.file("scope.pdf")), c.maxPage);
    EXPECT_EQ(view->pages, c.pages) << "scope " << c.scope;
    EXPECT_EQ(view->Row(), 1) << "the view's own row does not move";
  }
  // A page past the last one ends the print.
  CEMFView::PrintInfo beyond;
  printDialogs.scope = 2;
  ASSERT_EQ(view->OnPreparePrinting(beyond), 1);
  beyond.currentPage = 4;
  EXPECT_FALSE(view->LocatePrintPage(beyond));
  EXPECT_FALSE(beyond.continuePrinting);
}

TEST_F(PrintTest, AOnePartScoreAsksNoScopeAndTheDriverQuestionFollowsItsFlag) {
  PrintRecordingView* view = OpenScore(2, false);
  ASSERT_NE(view, nullptr);
  struct Case {
    uint32_t appFlags;
    int driver;
    bool tick;
    int prepared;
    uint32_t appFlagsAfter;
    int askedWith;
  };
  const Case cases[] = {
      {0, 0, false, 1, 0, -1},          // not asked
      {0x40, 1, false, 1, 0x40, 1},     // asked from the stored choice
      {0x40, 0, true, 1, 0, 1},         // "Do not show again" clears the flag
      {0x40, -1, false, 0, 0x40, 1},    // Cancel ends the print
  };
  for (const Case& c : cases) {
    theApplicationSettings.flags = c.appFlags;
    theScoreViewSettings.flags |= 0x100;
    printDialogs.driver = c.driver;
    printDialogs.tickDontAsk = c.tick;
    printDialogs.driverAskedWith = -1;
    CEMFView::PrintInfo info;
    EXPECT_EQ(view->OnPreparePrinting(info), c.prepared);
    EXPECT_EQ(theApplicationSettings.flags, c.appFlagsAfter);
    EXPECT_EQ(printDialogs.driverAskedWith, c.askedWith);
    if (c.prepared) {
      EXPECT_EQ(info.maxPage, 2);
      EXPECT_TRUE(theScoreViewSettings.flags & 0x100);
    }
  }
  EXPECT_EQ(printDialogs.scopeAsked, 0);
}

TEST_F(PrintTest, PaperShowsNoActiveStaffAndPrintInBlackKeepsTheScreenColours) {
  PrintRecordingView* view = OpenScore(1, false);
  ASSERT_NE(view, nullptr);
  PrintFlagsSpy spy;
  ScopedService<ScoreDrawServices> spyInstalled{SetScoreDrawServices, &spy};
  struct Case {
    uint16_t flags;
    uint16_t onPaper;  // colour mode and Show Active Staff while the page is drawn
  };
  const Case cases[] = {
      {0x0242, 0x0000},  // Print in Black, part colours, active staff: black, no active staff
      {0x0042, 0x0002},  // colours kept without Print in Black; the active staff never shows
      {0x0001, 0x0001},
  };
  for (const Case& c : cases) {
    theScoreViewSettings.flags = c.flags;
    CEMFView::PrintInfo info;
    ASSERT_EQ(view->OnPreparePrinting(info), 1);
    const uint16_t before = theScoreViewSettings.flags;
    spy.seen.clear();
    EXPECT_EQ(PrintToScratchPdf(*view, info, dir.file("colours.pdf")), 1);
    ASSERT_FALSE(spy.seen.empty());
    for (const uint16_t seen : spy.seen) EXPECT_EQ(seen & 0x43, c.onPaper) << std::hex << c.flags;
    EXPECT_EQ(theScoreViewSettings.flags, before) << "the screen's colour mode is back";
  }
}

TEST_F(PrintTest, SaveAsPdfWritesEveryPageInItsOwnOrientation) {
  const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
  const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
  if (pdfinfo.isEmpty() || pdftotext.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
  PrintRecordingView* view = OpenScore(3, true);
  ASSERT_NE(view, nullptr);
  const QString target = dir.file("Printed.pdf");
  dialogs.answers.push_back({target, 1});
  view->OnFileSaveAsPDF({});
  EXPECT_EQ(view->PdfFlag(), 0);
  ASSERT_EQ(dialogs.proposedPaths.size(), 1u);
  EXPECT_TRUE(dialogs.proposedPaths[0].endsWith("/Printed.pdf")) << dialogs.proposedPaths[0].toStdString();
  ASSERT_TRUE(QFile::exists(target)) << LastMessage().toStdString();
  const QString info = Run(pdfinfo, {"-f", "1", "-l", "3", target});
  EXPECT_TRUE(info.contains(QRegularExpression("Pages:\\s+3\\b"))) << info.toStdString();
  for (int page = 1; page <= 3; ++page) {
    const QRegularExpression size(QStringLiteral("Page\\s+%1 size:\\s+([\\d.]+) x ([\\d.]+)").arg(page));
    const QRegularExpressionMatch m = size.match(info);
    ASSERT_TRUE(m.hasMatch()) << page << info.toStdString();
    const bool landscape = m.captured(1).toDouble() > m.captured(2).toDouble();
    EXPECT_EQ(landscape, page == 2) << "page " << page;
  }
  const QString text = Run(pdftotext, {target, "-"});
  EXPECT_TRUE(text.contains("Study")) << text.left(400).toStdString();
  EXPECT_TRUE(text.contains("la")) << "the lyrics";
}

TEST_F(PrintTest, APdfPageRasterisedLooksLikeThePaintedPage) {
  const QString pdftoppm = QStandardPaths::findExecutable("pdftoppm");
  if (pdftoppm.isEmpty()) GTEST_SKIP() << "poppler-utils are not installed";
  PrintRecordingView* view = OpenScore(3, true);
  ASSERT_NE(view, nullptr);
  const QString target = dir.file("Compared.pdf");
  dialogs.answers.push_back({target, 1});
  view->OnFileSaveAsPDF({});
  ASSERT_TRUE(QFile::exists(target)) << LastMessage().toStdString();
  // Paper shows the page at 97 %: rasterised at 300 x 50 / 97 dots per inch, a page of 300 units
  // an inch matches the page painted at 50 %.
  const double dpi = 300.0 * 50 / 97;
  ASSERT_EQ(QProcess::execute(pdftoppm, {"-f", "1", "-l", "1", "-r", QString::number(dpi, 'f', 6), "-png", "-singlefile",
                                         target, dir.file("raster")}),
            0);
  const QImage raster(dir.file("raster.png"));
  ASSERT_FALSE(raster.isNull());
  ScoreStore* store = ScoreStoreCreate();
  QImage painted;
  {
    CEMFScore read(store);
    ASSERT_EQ(read.ReadEnf(dir.file("Printed.enf")), 1);
    painted = PaintPageImage(store, read.GetHeader(), 0, 0, 50);
  }
  ScoreStoreDestroy(store);
  ASSERT_FALSE(painted.isNull());
  // The printer's margins move the page: the first ink of both pictures is brought together.
  const QPoint shift = FirstInk(raster) - FirstInk(painted);
  const QImage paper = raster.copy(QRect(shift, painted.size()));
  EXPECT_GT(InkPixels(paper), 20000);
  // Paper's lines fall on the printer's own grid, a fraction of a pixel away from the screen's:
  // the pages are compared reduced to a tenth, where only misplaced or missing symbols differ.
  auto reduced = [](const QImage& image) {
    return image.scaled(image.size() / 10, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  };
  const QString failure = CompareWithReference(reduced(paper), reduced(painted), QStringLiteral("pdf_page_actual.png"), 0);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}

TEST_F(PrintTest, ShiftAndCtrlOpenThePrintPreviewInsteadOfPrinting) {
  PrintRecordingView* view = OpenScore(2, false);
  ASSERT_NE(view, nullptr);
  for (const bool pdf : {false, true}) {
    ClearModalLog();
    view->pages.clear();
    PushModalScript([](QDialog& dialog) {
      EXPECT_NE(qobject_cast<QPrintPreviewDialog*>(&dialog), nullptr) << "the print preview";
      dialog.reject();
    });
    if (pdf) view->OnFileSaveAsPDF(Qt::ShiftModifier | Qt::ControlModifier);
    else view->OnFilePrint(Qt::ShiftModifier | Qt::ControlModifier);
    EXPECT_EQ(ModalLog().size(), 1) << ModalLog().join('|').toStdString();
    EXPECT_TRUE(dialogs.answers.empty());
    EXPECT_EQ(view->PdfFlag(), 0);
  }
}

TEST_F(PrintTest, AFailedPdfSaveShowsItsMessageAndKeepsTheOldFile) {
  PrintRecordingView* view = OpenScore(1, false);
  ASSERT_NE(view, nullptr);
  const QString target = dir.file("Old.pdf");
  {
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old bytes");
  }
  FailingSaves failing(SaveStep::kCommit);
  dialogs.answers.push_back({target, 1});
  view->OnFileSaveAsPDF({});
  EXPECT_EQ(Load(target), QByteArray("old bytes"));
  EXPECT_TRUE(LastMessage().contains("There was an error found when converting to PDF.")) << LastMessage().toStdString();
  // Cancel in the file dialog prints nothing and says nothing.
  ClearModalLog();
  view->OnFileSaveAsPDF({});
  EXPECT_TRUE(ModalLog().isEmpty());
}

}  // namespace

namespace {

// The view's surface region painted as the window paints it.
QImage PaintSurface(CEMFView& view, const QRect& region) {
  QImage image(region.size(), QImage::Format_RGB32);
  image.fill(Qt::magenta);
  DrawContext dc(&image);
  dc.SetViewportOrg(-region.left(), -region.top());
  view.SetPaintRect(RECT{region.left(), region.top(), region.right() + 1, region.bottom() + 1});
  view.OnDraw(dc);
  return image;
}

int CountPixels(const QImage& image, int row, const std::function<bool(QRgb)>& test) {
  int n = 0;
  for (int x = 0; x < image.width(); ++x) n += test(image.pixel(x, row));
  return n;
}

bool IsWorkspace(QRgb p) { return p == qRgb(0x80, 0x80, 0x80); }
bool IsBlack(QRgb p) { return qGray(p) < 40; }

TEST_F(PrintTest, ContinuousStripsPaintPagesWithFrameShadowAndWorkspaceBetween) {
  PrintRecordingView* view = OpenScore(3, false);
  ASSERT_NE(view, nullptr);
  theScoreViewSettings.scorePaneBackground = 0xFFFFFF;
  view->SetZoom(6, nullptr, nullptr);  // 25 %
  view->OnTrueScrolling(kCmdScrollingVertical);
  ASSERT_EQ(view->DisplayMode(), 1);
  // At 25 % a strip is (3508 + 200) / 4 = 927 long and its page starts 25 into it: page 1 has its
  // bottom edge at 902, page 2 starts at 952, and the third strip ends at 2781.
  const int width = view->DocumentExtent().cx / 4;
  struct Case {
    int margin;
    bool frame, shadow;
  };
  for (const Case& c : {Case{3, true, true}, Case{1, true, false}, Case{0, false, false}}) {
    view->SetPageMargin(c.margin);
    const QImage edge = PaintSurface(*view, QRect(0, 900, width, 6));
    EXPECT_EQ(CountPixels(edge, 2, IsBlack) > 100, c.frame) << "margin " << c.margin;
    EXPECT_EQ(CountPixels(edge, 3, IsBlack) > 100, c.shadow) << "margin " << c.margin;
    EXPECT_EQ(CountPixels(edge, 5, IsWorkspace), width) << "the gap, margin " << c.margin;
  }
  const QImage gap = PaintSurface(*view, QRect(0, 906, width, 40));
  for (int y = 0; y < gap.height(); ++y) ASSERT_EQ(CountPixels(gap, y, IsWorkspace), width) << "gap row " << y;
  const QImage below = PaintSurface(*view, QRect(0, 2790, width, 60));
  for (int y = 0; y < below.height(); ++y) ASSERT_EQ(CountPixels(below, y, IsWorkspace), width) << "below row " << y;
  const QImage page2 = PaintSurface(*view, QRect(0, 960, width, 300));
  int ink = 0;
  for (int y = 0; y < page2.height(); ++y) ink += CountPixels(page2, y, IsBlack);
  EXPECT_GT(ink, 500) << "page 2 is drawn";

  // Horizontal: the gap between pages 1 and 2 is a column band of workspace.
  view->OnTrueScrolling(kCmdScrollingHorizontal);
  ASSERT_EQ(view->DisplayMode(), 2);
  const QImage column = PaintSurface(*view, QRect(660, 0, 10, 200));
  for (int y = 0; y < column.height(); ++y) ASSERT_EQ(CountPixels(column, y, IsWorkspace), 10) << "row " << y;
}

TEST_F(PrintTest, TrueScrollingCommandsSwitchModesAndTheirButtons) {
  PrintRecordingView* view = OpenScore(2, false);
  ASSERT_NE(view, nullptr);
  struct Case {
    int from;
    unsigned command;
    int to;
  };
  const Case cases[] = {
      {0, kCmdScrollingOff, 1},
      {2, kCmdScrollingOff, 0},
      {1, kCmdScrollingOff, 0},
      {0, kCmdScrollingHorizontal, 2},
      {1, kCmdScrollingVertical, 1},
  };
  for (const Case& c : cases) {
    view->SetDisplayMode(c.from);
    view->SetFollowingOrigin(POINT{5, 5}, 7);
    view->OnTrueScrolling(c.command);
    EXPECT_EQ(view->DisplayMode(), c.to) << c.from << " " << c.command;
    const bool unchanged = c.from == c.to && c.command != kCmdScrollingOff;
    EXPECT_EQ(view->FollowingPageKey(), unchanged ? 7 : -1) << "a mode change resets the following";
    if (unchanged) continue;
    EXPECT_EQ(view->PaneButton(0)->isVisibleTo(view), c.to == 0);
    EXPECT_EQ(view->PaneButton(3)->isVisibleTo(view), c.to != 0);
    EXPECT_EQ(view->PaneButton(2)->isChecked(), c.to != 0);
    EXPECT_EQ(view->PaneButton(3)->isChecked(), c.to == 1);
    EXPECT_EQ(view->PaneButton(4)->isChecked(), c.to == 2);
  }
}

TEST_F(PrintTest, NextAndPreviousPageStepThroughThePartsAndGoToOnCtrl) {
  PrintRecordingView* view = OpenScore(2, false, 2);
  ASSERT_NE(view, nullptr);
  ScoreHeader* h = view->GetScore()->GetHeader();
  auto where = [&] {
    return std::vector<int>{CursorGetPartIndex(h, view->Row()), CursorGetPageIndex(h, view->Row())};
  };
  ASSERT_EQ(where(), (std::vector<int>{0, 0}));
  view->OnViewNextPage({});
  EXPECT_EQ(where(), (std::vector<int>{0, 1}));
  view->OnViewNextPage({});
  EXPECT_EQ(where(), (std::vector<int>{1, 0}));
  view->OnViewNextPage({});
  EXPECT_EQ(where(), (std::vector<int>{1, 0})) << "the last page stays";
  // From part 2's first page back to part 1's last page, its last system and last staff.
  view->OnViewPreviousPage({});
  EXPECT_EQ(where(), (std::vector<int>{0, 1}));
  EXPECT_EQ(CursorGetSystemIndex(h, 0), 1);
  EXPECT_EQ(CursorGetStaffIndex(h, 0), 1);
  const ScrollAxis& y = view->Axis(1);
  ASSERT_GT(y.limit, 0);
  EXPECT_EQ(y.position, y.limit) << "Previous shows the bottom";
  view->OnViewNextPage({});
  view->OnViewPreviousPage(Qt::ShiftModifier);
  EXPECT_EQ(where(), (std::vector<int>{0, 1}));
  EXPECT_EQ(view->Axis(1).position, 0) << "with Shift the top";
  view->OnViewPreviousPage({});
  view->OnViewPreviousPage({});
  EXPECT_EQ(where(), (std::vector<int>{0, 0})) << "the first page stays";

  // Ctrl+Next opens Go To with the row's place; a page chosen there is shown.
  GoToRequest answer;
  answer.target = 1;
  answer.part = 1;
  answer.page = 2;
  printDialogs.goTo = &answer;
  view->OnViewNextPage(Qt::ControlModifier);
  ASSERT_EQ(printDialogs.shown.size(), 1u);
  EXPECT_EQ(printDialogs.shown[0].part, 1);
  EXPECT_EQ(printDialogs.shown[0].page, 1);
  EXPECT_EQ(printDialogs.shown[0].partCount, 2);
  EXPECT_EQ(printDialogs.shown[0].pageCount, 2);
  EXPECT_EQ(where(), (std::vector<int>{0, 1}));
}

TEST_F(PrintTest, GoToAMeasureShowsItsSystem) {
  PrintRecordingView* view = OpenScore(2, false);
  ASSERT_NE(view, nullptr);
  ScoreHeader* h = view->GetScore()->GetHeader();
  view->OnViewGoTo();  // cancelled: what the dialog is given
  ASSERT_EQ(printDialogs.shown.size(), 1u);
  const GoToRequest shown = printDialogs.shown[0];
  EXPECT_EQ(shown.measure, 1);
  EXPECT_EQ(shown.firstMeasure, 1);
  ASSERT_GT(shown.lastMeasure, 4) << "two pages of two systems";
  GoToRequest answer;
  answer.target = 2;
  printDialogs.goTo = &answer;
  struct Case {
    int measure, page, system;
  };
  const Case cases[] = {{shown.lastMeasure, 1, 1}, {1, 0, 0}, {shown.lastMeasure + 5, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measure);
    answer.measure = c.measure;
    view->OnViewGoTo();
    EXPECT_EQ(CursorGetPageIndex(h, 0), c.page);
    EXPECT_EQ(CursorGetSystemIndex(h, 0), c.system);
  }
  printDialogs.goTo = nullptr;
  view->OnViewGoTo();
  EXPECT_EQ(printDialogs.shown.back().measure, 1);
}

TEST_F(PrintTest, GoToOpensANewWindowOnTheTargetWhileARowIsFree) {
  PrintRecordingView* view = OpenScore(2, false);
  ASSERT_NE(view, nullptr);
  auto* doc = qobject_cast<CEMFDoc*>(view->GetDocument());
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = view->GetScore()->GetHeader();
  GoToRequest answer;
  answer.target = 1;
  answer.part = 1;
  answer.page = 2;
  answer.newWindow = true;
  printDialogs.goTo = &answer;
  // The first window holds one of the two view rows: one more window may be opened, on the
  // other row; a second request stays in this window.
  for (const bool allowed : {true, false}) {
    SCOPED_TRACE(allowed);
    view->OnViewGoTo();
    EXPECT_EQ(printDialogs.shown.back().newWindowAllowed, allowed);
    ASSERT_EQ(doc->Views().size(), 2u);
    auto* opened = dynamic_cast<CEMFView*>(doc->Views().back());
    ASSERT_NE(opened, nullptr);
    EXPECT_NE(opened->Row(), view->Row());
    EXPECT_EQ(CursorGetPageIndex(h, opened->Row()), 1) << "the new window shows page 2";
  }
  EXPECT_EQ(doc->m_nExtraViews, 2);
}

// The main frame's bar layouts the views ask for.
struct WorkspaceRecorder : MainFrameBase {
  std::vector<std::pair<int, bool>> switches;
  void SwitchWorkspace(int type, bool force) override { switches.emplace_back(type, force); }
};

// The print preview brings its own bars (workspace 4) and the Hand; Esc leaves it as Main View
// does, which brings the score's bars back even from the preview's.
TEST_F(PrintTest, ThePreviewHasItsBarsAndEscLeavesIt) {
  PrintRecordingView* view = OpenScore(2, false);
  ASSERT_NE(view, nullptr);
  WorkspaceRecorder main;
  main.MdiArea()->addSubWindow(view->GetParentFrame());
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  view->OnFilePrintPreview();
  QCoreApplication::sendPostedEvents();
  QApplication::processEvents();
  ASSERT_FALSE(view->CanPrintPreview());
  EXPECT_EQ(main.switches, (std::vector<std::pair<int, bool>>{{4, false}}));
  EXPECT_EQ(thePaletteManager.GetFlags() & palette::editModeMask, palette::kHand);
  ASSERT_TRUE(DispatchCommand(*view->GetParentFrame(), 2));  // Esc
  EXPECT_TRUE(view->CanPrintPreview()) << "back to the main view";
  EXPECT_EQ(main.switches.back(), (std::pair<int, bool>{1, true}));
  // Outside the preview Esc is the Properties mode again.
  ASSERT_TRUE(DispatchCommand(*view->GetParentFrame(), 2));
  EXPECT_TRUE(thePaletteManager.GetFlags() & palette::kProperties);
  thePaletteManager.Reset();
  main.MdiArea()->removeSubWindow(view->GetParentFrame());
}

TEST_F(PrintTest, FullPagesThenMainViewRestoreZoomAndMode) {
  PrintRecordingView* view = OpenScore(2, false);
  ASSERT_NE(view, nullptr);
  view->SetZoom(9, nullptr, nullptr);
  EXPECT_TRUE(view->CanPrintPreview());
  view->OnFilePrintPreview();
  QCoreApplication::sendPostedEvents();
  QApplication::processEvents();
  EXPECT_FALSE(view->CanPrintPreview());
  EXPECT_EQ(view->DisplayMode(), 2);
  EXPECT_EQ(view->ZoomIndex(), 4) << "16 %";
  view->OnMainView();
  EXPECT_TRUE(view->CanPrintPreview());
  EXPECT_EQ(view->DisplayMode(), 0);
  EXPECT_EQ(view->ZoomIndex(), 9);
}

}  // namespace
