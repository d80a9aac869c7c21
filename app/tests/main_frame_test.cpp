/*
 * Drives a real CMainFrame through its control bars, workspaces, status bar panes, menus and
 * toolbar images. The fixture builds a fresh frame for each of its tests and hands it to a
 * CNotationApp, since view activation and menus run through both. Tests read state back from the
 * widgets: a switch of workspace is judged by which bars are hidden, a colour by counting pixels.
 * Settings, mode bits and the palette manager are global, so tests that change them put them back
 * or reset them. Where a result depends on window activation or a timer, events are processed
 * before it is checked.
 */
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <QPainter>
#include <QToolBar>

#include "app/control_bars.h"
#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "app/shell_windows.h"
#include "platform/docview/document.h"
#include "platform/docview/mdi_child_frame.h"
#include "platform/docview/view.h"
#include "settings/settings_records.h"
#include "platform/profile.h"
#include "platform/ui/modal.h"
#include "shell/message_box.h"
#include "midi_views/transport_bar.h"
#include "midi_views/widgets/console_controls.h"
#include "platform/win_types.h"
#include "score/document/palette_manager.h"

namespace {

using Bar = CMainFrame::Bar;

// A palette as the palette manager makes one: a bar of the frame under a palette id.
QToolBar* AddPalette(CMainFrame& frame) {
  auto* palette = new QToolBar(QStringLiteral("palette"), &frame);
  // The palette's id is one that GetControlBar does not answer for, so a palette is not reachable
  // as a control bar.
  palette->setObjectName(QStringLiteral("bar16384"));
  frame.addToolBar(Qt::RightToolBarArea, palette);
  return palette;
}

class MainFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Stored layouts outlive a frame, so they are removed before one is built; otherwise a layout
    // saved by an earlier test could replace the defaults.
    ProfileRemoveSection(QStringLiteral("ControlBars"));
    runCount_ = theApplicationSettings.runCount;
    theApplicationSettings.runCount = 0;
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create());
    app_.SetMainFrame(frame_.get());
  }
  void TearDown() override {
    // The app lets go of the frame before it is destroyed, so it never holds a dangling pointer.
    app_.SetMainFrame(nullptr);
    frame_.reset();
    theApplicationSettings.runCount = runCount_;
    ClearModalScripts();
  }
  // Asks isHidden, not isVisible: many tests never show the frame, and a child of an unshown
  // window is not visible even when its own state is shown. The id must be one GetControlBar
  // knows, as the result is not checked for null.
  bool Shown(unsigned id) { return !frame_->GetControlBar(id)->isHidden(); }
  std::vector<bool> Visibility() {
    std::vector<bool> v;
    // The order of these ids is the column order of the defaults table in
    // EachWorkspaceStartsWithItsDefaultBars; change both together.
    for (unsigned id : {16395u, 128u, 134u, 131u, 133u, 1170u, 244u, 59393u, 901u}) v.push_back(Shown(id));
    return v;
  }

  CNotationApp app_;
  std::unique_ptr<CMainFrame> frame_;
  uint16_t runCount_ = 0;
};

TEST_F(MainFrameTest, ControlBarsByIdAndTheMainToolbarsWindowIdIsNotOne) {
  for (unsigned id : {128u, 131u, 133u, 134u, 244u, 901u, 1170u, 16395u, 59393u})
    EXPECT_NE(frame_->GetControlBar(id), nullptr) << id;
  for (unsigned id : {59392u, 0u, 16384u, 132u}) EXPECT_EQ(frame_->GetControlBar(id), nullptr) << id;
  EXPECT_EQ(frame_->MainToolBar(), frame_->GetControlBar(128));
}

TEST_F(MainFrameTest, EachWorkspaceStartsWithItsDefaultBars) {
  // One row per workspace, columns as in Visibility(). Row 4, for example, leaves just the last
  // two bars, 59393 and 901.
  const std::vector<bool> defaults[5] = {
      {true, true, true, false, false, true, false, true, false},
      {true, true, true, true, false, true, false, true, false},
      {true, true, true, false, false, true, true, true, false},
      {false, true, false, false, true, false, false, true, false},
      {false, false, false, false, false, false, false, true, true},
  };
  EXPECT_EQ(frame_->CurrentWorkspace(), 0);
  EXPECT_EQ(Visibility(), defaults[0]);
  // Workspace 0 comes last so that it is checked on return as well as at the start.
  for (int ws : {1, 2, 3, 4, 0}) {
    frame_->SwitchWorkspace(ws, true);
    EXPECT_EQ(frame_->CurrentWorkspace(), ws);
    EXPECT_EQ(Visibility(), defaults[ws]) << "workspace " << ws;
  }
}

TEST_F(MainFrameTest, PrintPreviewKeepsItsBarsUntilForced) {
  frame_->SwitchWorkspace(4, false);
  // While workspace 4 is current a selection is ignored; only the SwitchWorkspace call with true
  // below leaves it.
  frame_->SelectWorkspace(1);
  EXPECT_EQ(frame_->CurrentWorkspace(), 4);
  EXPECT_TRUE(Shown(901));
  frame_->SwitchWorkspace(1, true);
  EXPECT_EQ(frame_->CurrentWorkspace(), 1);
  EXPECT_FALSE(Shown(901));
  // Kinds map to workspaces; others select nothing.
  const struct {
    // The rows run in order on one frame. Kind 0 selects nothing, and its expected 1 is what the
    // rows before it left, so moving that row changes its expected value.
    unsigned kind;
    int workspace;
  } kinds[] = {{30, 2}, {32, 3}, {1, 1}, {4, 1}, {0, 1}};
  for (const auto& k : kinds) {
    frame_->SelectWorkspace(k.kind);
    EXPECT_EQ(frame_->CurrentWorkspace(), k.workspace) << k.kind;
  }
}

TEST_F(MainFrameTest, AWorkspaceKeepsItsOwnLayoutAndResetBringsTheDefaultsBack) {
  frame_->SwitchWorkspace(1, false);
  frame_->GetControlBar(128)->hide();
  // Leaving a workspace keeps its bars as they stand, and entering one applies its own: 128 hidden
  // in 1 is shown in 2, and hidden again on the return to 1.
  frame_->SwitchWorkspace(2, false);
  EXPECT_TRUE(Shown(128));
  frame_->SwitchWorkspace(1, false);
  EXPECT_FALSE(Shown(128));
  frame_->OnResetToolsAndPalettes();
  EXPECT_EQ(frame_->CurrentWorkspace(), 1);
  EXPECT_TRUE(Shown(128));
  frame_->SwitchWorkspace(2, false);
  frame_->GetControlBar(128)->hide();
  frame_->OnResetToolsAndPalettes();
  frame_->SwitchWorkspace(1, false);
  EXPECT_TRUE(Shown(128)) << "every workspace is back to its defaults";
}

TEST_F(MainFrameTest, PalettesAreNoPartOfAWorkspace) {
  QToolBar* palette = AddPalette(*frame_);
  for (bool visible : {false, true}) {
    palette->setVisible(visible);
    // The order covers a first entry into a workspace, a return to one already visited, and
    // workspace 3, whose default bars differ most from those of 0 and 1.
    for (int ws : {1, 0, 1, 3, 0}) {
      frame_->SwitchWorkspace(ws, false);
      EXPECT_EQ(!palette->isHidden(), visible) << "workspace " << ws;
    }
  }
}

TEST_F(MainFrameTest, ActivatingAViewSelectsItsWorkspaceAndClosingTheLastReturnsToNone) {
  // The null argument stands in the place of the child frame factory, which OpenLateActiveWindow
  // below fills in.
  app_.AddDocTemplate(std::make_unique<KindTemplate>(129, 1, [] { return new Document; }, nullptr,
                                                     [] { return new View; }));
  frame_->show();
  frame_->activateWindow();
  Document* first = app_.GetDocTemplate(1)->OpenDocumentFile(QString());
  Document* second = app_.GetDocTemplate(1)->OpenDocumentFile(QString());
  ASSERT_TRUE(first && second);
  QApplication::processEvents();
  EXPECT_EQ(frame_->CurrentWorkspace(), 1);
  first->OnCloseDocument();
  QApplication::processEvents();
  EXPECT_EQ(frame_->CurrentWorkspace(), 1) << "one view is left";
  second->OnCloseDocument();
  // The second round handles what the handlers of the first may have queued.
  QApplication::processEvents();
  QApplication::processEvents();
  EXPECT_EQ(frame_->CurrentWorkspace(), 0);
}

// While a score window is active the status bar tells the mode and the tool a click uses; with no
// score window the pane goes.
TEST_F(MainFrameTest, TheToolPaneTellsTheModeAndToolOfAScoreWindow) {
  app_.AddDocTemplate(std::make_unique<KindTemplate>(129, doc_kind::kScore, [] { return new Document; }, nullptr,
                                                     [] { return new View; }));
  frame_->show();
  frame_->activateWindow();
  Document* doc = app_.GetDocTemplate(doc_kind::kScore)->OpenDocumentFile(QString());
  ASSERT_NE(doc, nullptr);
  QApplication::processEvents();
  // The palette manager is global, so it is reset here and again at the end to keep this test's
  // tool and mode out of others.
  thePaletteManager.Reset();
  thePaletteManager.SetFlags(palette::kRestoring, palette::kRestoring);
  thePaletteManager.SelectTool(16416);
  // The first argument is the mask and the second the bits to put under it, so this replaces the
  // edit mode and leaves the chosen tool alone.
  thePaletteManager.SetFlags(palette::editModeMask, palette::kHand);
  frame_->UpdateToolPane();
  QLabel* pane = frame_->MainStatusBar()->ToolPane();
  // Tool 16416 is already chosen but Hand mode does not name it; the same tool appears as Sharp
  // once the mode is Insert.
  EXPECT_EQ(pane->text(), "Hand: drag to move the page");
  EXPECT_FALSE(pane->isHidden());
  thePaletteManager.SetFlags(palette::editModeMask, palette::kInsert);
  frame_->UpdateToolPane();
  EXPECT_EQ(pane->text(), "Insert: Sharp");
  thePaletteManager.SelectTool(16416);  // the chosen tool clicked again: off
  frame_->UpdateToolPane();
  EXPECT_EQ(pane->text(), "Insert: No tool: choose one in the palette");
  doc->OnCloseDocument();
  QApplication::processEvents();
  frame_->UpdateToolPane();
  EXPECT_TRUE(pane->isHidden());
  thePaletteManager.Reset();
}

// A frame that makes its view active only after it is shown, as the MIDI windows' split frames do.
class LateActiveFrame : public MdiChildFrame {
 public:
  void CreateClient(View* view) override {
    setWidget(view);
    // The zero timer fires on a later pass of the event loop, after CreateClient has returned.
    // Passing the frame as context drops the call if the frame is destroyed first.
    QTimer::singleShot(0, this, [this, view] { SetActiveView(view); });
  }
};

class PianoRollKindView : public View {
 public:
  unsigned ViewKind() const override { return doc_kind::kPianoRoll; }
};

// Opens a window of a template whose view becomes active only after it is shown.
template <class KindView>
void OpenLateActiveWindow(CNotationApp& app, CMainFrame& frame, unsigned templateId, unsigned kind) {
  app.AddDocTemplate(std::make_unique<KindTemplate>(
      templateId, kind, [] { return new Document; }, [] { return new LateActiveFrame; }, [] { return new KindView; }));
  frame.show();
  frame.activateWindow();
  ASSERT_NE(app.GetDocTemplate(1)->OpenDocumentFile(QString()), nullptr);
  // The late activation needs the event loop to run; the second round takes up whatever follows
  // from it.
  QApplication::processEvents();
  QApplication::processEvents();
}

TEST_F(MainFrameTest, AWindowWhoseViewBecomesActiveLaterBringsItsMenu) {
  // A failed ASSERT in the helper only returns from the helper; this wrapper ends the test as
  // well.
  ASSERT_NO_FATAL_FAILURE(
      OpenLateActiveWindow<PianoRollKindView>(app_, *frame_, kTemplateIds[2], doc_kind::kPianoRoll));
  QStringList menus;
  for (QAction* action : frame_->menuBar()->actions()) menus << action->text();
  EXPECT_TRUE(menus.contains(QStringLiteral("Edit")) && menus.contains(QStringLiteral("Window")))
      << menus.join(QStringLiteral(", ")).toStdString();
}

class KaraokeKindView : public View {
 public:
  unsigned ViewKind() const override { return doc_kind::kKaraoke; }
};

// The karaoke window brings its own menu (266): text sizes, ball frequencies and the dashes option.
TEST_F(MainFrameTest, AKaraokeWindowBringsItsMenu) {
  ASSERT_NO_FATAL_FAILURE(OpenLateActiveWindow<KaraokeKindView>(app_, *frame_, kTemplateIds[4], doc_kind::kKaraoke));
  QStringList options;
  // Without an Options menu the list stays empty and the comparison below fails, so no separate
  // check is needed.
  for (QAction* action : frame_->menuBar()->actions())
    if (action->text() == QStringLiteral("Options") && action->menu())
      for (QAction* item : action->menu()->actions()) options << item->text();
  EXPECT_EQ(options, (QStringList{"Text size", "Ball frequency", "Show dashes and underlines"}));
}

TEST_F(MainFrameTest, LayoutsPersistAcrossARestart) {
  frame_->SwitchWorkspace(1, false);
  frame_->GetControlBar(131)->hide();
  // Switching away makes workspace 1 keep its bars before the frame closes.
  frame_->SwitchWorkspace(0, false);
  frame_->close();
  app_.SetMainFrame(nullptr);
  // The new frame is constructed before the assignment destroys the old one, so both exist for a
  // moment.
  frame_ = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame_->Create());
  EXPECT_TRUE(frame_->WorkspaceValid(1));
  frame_->SwitchWorkspace(1, false);
  // Bar 131 is shown by default in workspace 1, so finding it hidden proves the layout was read
  // back; 134 shows that the other bars were not lost.
  EXPECT_FALSE(Shown(131));
  EXPECT_TRUE(Shown(134));
}

TEST_F(MainFrameTest, StatusBarPanesAskForGoToOrFallThrough) {
  frame_->resize(900, 600);
  frame_->show();
  QApplication::processEvents();
  CMainStatusBar* bar = frame_->MainStatusBar();
  std::vector<unsigned> posted;
  bar->SetCommandPoster([&](unsigned id) { posted.push_back(id); });
  // Answers that no command was handled, while the poster above records the ids it is given.
  bar->SetCommandSender([](unsigned) { return false; });
  bool zoomShown = false;
  // The runner's result tells whether the popup could be shown. It reads zoomShown by reference,
  // so setting the variable later changes the next click.
  bar->SetZoomMenuRunner([&](QPoint) { return zoomShown; });
  // Panes 21, 22 and 17 post the same command and differ in the mode bits they set; 18 posts
  // another and sets none. A disabled pane returns false and leaves both untouched.
  const struct {
    unsigned pane;
    bool enabled;
    uint32_t bits;
    std::vector<unsigned> posted;
  } cases[] = {{21, true, 0x100, {32876}}, {22, true, 0x200, {32876}}, {17, true, 0x300, {32876}},
               {21, false, 0, {}},         {18, true, 0, {32815}}};
  for (const auto& c : cases) {
    // A click leaves its bits in the app, so each case starts from zero.
    theApp->AppModeBits = 0;
    posted.clear();
    QLabel* pane = bar->Pane(c.pane);
    pane->setEnabled(c.enabled);
    EXPECT_EQ(bar->HandleClick(pane->geometry().center()), c.enabled) << c.pane;
    EXPECT_EQ(theApp->AppModeBits, c.bits) << c.pane;
    EXPECT_EQ(posted, c.posted) << c.pane;
  }
  // The zoom pane: the popup, or message 114 when it cannot be shown.
  QString message;
  // The script answers the message box that the first zoom click brings up; it must be queued
  // before the click, which does not return until the dialog closes.
  PushModalScript([&](QDialog& d) {
    for (QLabel* label : d.findChildren<QLabel*>())
      if (label->text().contains("menu")) message = label->text();
    d.done(IDOK);
  });
  QLabel* zoom = bar->Pane(16);
  zoom->setEnabled(true);
  EXPECT_TRUE(bar->HandleClick(zoom->geometry().center()));
  EXPECT_EQ(message, "Can't find menu.");
  zoomShown = true;
  zoom->setEnabled(true);  // the frame's pane update ran while the message was up
  EXPECT_TRUE(bar->HandleClick(zoom->geometry().center()));
  // Zero proves the message was really shown, since a script stays pending until a dialog uses it.
  EXPECT_EQ(PendingModalScripts(), 0);
  theApp->AppModeBits = 0;
}

// A disabled indicator (its kind of view is not the active one) shows no text: a MIDI window never
// shows the fields an image window left in the panes.
TEST_F(MainFrameTest, DisabledPanesShowNoText) {
  frame_->resize(900, 600);
  frame_->show();
  QApplication::processEvents();
  for (unsigned id : {16u, 17u, 18u, 21u, 22u}) {
    QLabel* pane = frame_->MainStatusBar()->Pane(id);
    ASSERT_NE(pane, nullptr);
    pane->setText(QString());
    pane->setEnabled(false);
    // The pane drawn with no text is the reference: a disabled pane holding 888 must match it
    // pixel for pixel.
    const QImage empty = pane->grab().toImage();
    pane->setText(QStringLiteral("888"));
    EXPECT_EQ(pane->grab().toImage(), empty) << id;
    pane->setEnabled(true);
    EXPECT_NE(pane->grab().toImage(), empty) << id << ": enabled, the text shows";
    EXPECT_EQ(pane->text(), QStringLiteral("888")) << "the text is kept for when its view is active again";
  }
}

// Pixels of `color` in `image`, within columns [from, to).
int CountColor(const QImage& image, QColor color, int from = 0, int to = 1000) {
  // The end column is exclusive and clamped to the image's width, so the default covers a small
  // button image. Alpha is ignored: a transparent pixel counts by its colour values.
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = from; x < std::min(to, image.width()); ++x)
      if (QColor(image.pixel(x, y)).rgb() == color.rgb()) ++n;
  return n;
}

TEST_F(MainFrameTest, VoiceAndPenButtonsShowTheirColours) {
  const ScoreViewSettings saved = theScoreViewSettings;
  theScoreViewSettings.allVoicesColor = RGB(0, 200, 0);
  theScoreViewSettings.voiceColors[0] = RGB(0, 0, 210);
  CVoiceToolBar* score = frame_->ScoreToolBar();
  // Voice 5 takes the all-voices colour, while voice 1 below takes voiceColors[0]: voices count
  // from one, the array from zero. The second argument turns the red mark of 33189 on or off.
  score->SetVoiceButtons(5, true);
  const QImage color = score->ButtonImage(32839), visibility = score->ButtonImage(33189);
  EXPECT_GT(CountColor(color, QColor(0, 200, 0), 8), 3) << "the A in the all-voices colour";
  EXPECT_EQ(CountColor(color, QColor(0, 0, 210)), 0);
  EXPECT_GT(CountColor(visibility, QColor(255, 0, 0)), 0) << "a red mark";
  score->SetVoiceButtons(1, false);
  EXPECT_GT(CountColor(score->ButtonImage(32839), QColor(0, 0, 210), 8), 3);
  EXPECT_EQ(CountColor(score->ButtonImage(33189), QColor(255, 0, 0)), 0);
  theScoreViewSettings = saved;

  CColorToolBar* image = frame_->ImageToolBar();
  // Two colours in a row show that the button is redrawn for the new one and keeps nothing of the
  // old.
  image->SetPenColorButton(RGB(255, 0, 0));
  image->SetPenColorButton(RGB(0, 0, 255));
  const QImage pen = image->ButtonImage(33173);
  EXPECT_GT(CountColor(pen, QColor(0, 0, 255)), 5);
  EXPECT_EQ(CountColor(pen, QColor(255, 0, 0)), 0) << "only the last colour";
  ASSERT_NE(image->WidthCombo(), nullptr);
  EXPECT_EQ(image->WidthCombo()->count(), 11);
}

TEST(LineWidthCombo, ItemsDrawBandsOfTheirWidthUpToTen) {
  // Pairs of line width and expected black rows. Up to 10 they agree; 50 is still drawn as 10,
  // which fits the 16-pixel item.
  for (const auto& [width, band] : {std::pair{1, 1}, {5, 5}, {10, 10}, {50, 10}}) {
    QImage item(80, 16, QImage::Format_RGB32);
    item.fill(Qt::white);
    QPainter p(&item);
    QPalette palette;
    palette.setColor(QPalette::Base, Qt::white);
    CLineWidthCombo::DrawItem(p, item.rect(), width, false, false, palette);
    p.end();
    int rows = 0;
    // Counts the rows that are exactly black in a single column, each match adding one.
    for (int y = 0; y < 16; ++y) rows += QColor(item.pixel(20, y)) == QColor(Qt::black);
    EXPECT_EQ(rows, band) << width;
  }
}

TEST_F(MainFrameTest, TheMiniConsoleTakesItsNarrowShapeDockedAtASide) {
  auto* bar = qobject_cast<QToolBar*>(frame_->GetControlBar(1170));
  ASSERT_NE(bar, nullptr);
  CTransportBar* transport = TheTransportBar();
  ASSERT_NE(transport, nullptr);
  ASSERT_TRUE(bar->isAncestorOf(transport));
  ASSERT_TRUE(transport->wide());
  // The starting size is the reference for the docks that must bring the wide shape back.
  const QSize wide = transport->size();
  const struct {
    Qt::ToolBarArea area;
    bool wide;
  } docks[] = {{Qt::LeftToolBarArea, false}, {Qt::TopToolBarArea, true}, {Qt::RightToolBarArea, false},
               {Qt::BottomToolBarArea, true}};
  for (const auto& d : docks) {
    // Adding a toolbar the frame already has moves it to the new area. The areas alternate between
    // side and top or bottom, so every step is a change of shape.
    frame_->addToolBar(d.area, bar);
    EXPECT_EQ(transport->wide(), d.wide) << d.area;
    EXPECT_EQ(transport->size(), d.wide ? wide : QSize(CTransportBar::kNarrowWidth, CTransportBar::kNarrowHeight))
        << d.area;
    // The slider must follow the shape too, not just the bar around it.
    EXPECT_EQ(transport->slider()->geometry(), transport->SliderRect(d.wide)) << d.area;
  }
}

}  // namespace
