// The score window as the program runs it, for tests that drive it as a user would: the real
// services, the main frame with its menus and palette bars, the fixture score opened by the
// application. Commands run as the menu runs them, tools come from the palette bars' buttons, and
// clicks reach the view's viewport.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMouseEvent>
#include <QToolButton>
#include <memory>

#include "app/main_frame.h"
#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "platform/docview/command_target.h"
#include "platform/testing/scratch_dir.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/emf_view.h"
#include "score/document/palette_bar.h"
#include "score/document/palette_manager.h"
#include "score/engine/music_font.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/staff_stream.h"

class ProgramWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    // The music font, as the program's start-up registers it.
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
    thePaletteManager.Reset();
    frame_ = std::make_unique<CMainFrame>();
    ASSERT_TRUE(frame_->Create());
    app_.SetMainFrame(frame_.get());
    ProgramShellWindows().RegisterDocTemplates(app_);
    frame_->resize(1600, 1100);
    frame_->show();
    QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf"), dir_.file("song.enf"));
    doc_ = qobject_cast<CEMFDoc*>(app_.OpenDocumentFile(dir_.file("song.enf")));
    ASSERT_NE(doc_, nullptr);
    for (View* v : doc_->Views())
      if (auto* view = qobject_cast<CEMFView*>(v); view && !view->IsImagePane()) view_ = view;
    ASSERT_NE(view_, nullptr);
    view_->SetZoom(8, nullptr, nullptr);  // 50 %
    QApplication::processEvents();
  }
  void TearDown() override {
    app_.Docs().CloseAllDocuments();
    QApplication::processEvents();
    app_.SetMainFrame(nullptr);
    frame_.reset();
    thePaletteManager.Reset();
    RemoveServices();
  }

  // A command as the menu or the toolbar runs it: only while its update enables it.
  void Run(unsigned id) {
    QAction* action = frame_->Action(id);
    ASSERT_NE(action, nullptr) << id;
    // A disabled action does not trigger: its state first, as opening the menu sets it.
    frame_->UpdateAction(action);
    action->trigger();
    QApplication::processEvents();
  }
  static void Press(unsigned tool) {
    int bar = -1;
    for (int id = palette::kFirstBar; id < palette::kFirstBar + palette::kBarCount && bar < 0; ++id)
      for (int button : PaletteBarButtons(id))
        if (button == static_cast<int>(tool)) bar = id;
    CPaletteBar* palette = thePaletteManager.GetBar(bar);
    ASSERT_NE(palette, nullptr) << tool;
    palette->Button(static_cast<int>(tool))->click();
  }
  // The pointer comes over a page point and clicks there.
  void Click(POINT page) { Drag(page, page); }
  // The button goes down at one page point and comes up at another (the same for a click).
  void Drag(POINT from, POINT to) {
    const auto device = [this](POINT page) {
      const POINT d = view_->Scale().ScalePoint(page.x, page.y);
      return QPoint(d.x, d.y) - view_->GetPageOrigin();
    };
    const QPoint down = device(from), up = device(to);
    const auto send = [this](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons) {
      QMouseEvent event(type, QPointF(at), QPointF(view_->Viewport()->mapToGlobal(at)), button, buttons,
                        Qt::NoModifier);
      QApplication::sendEvent(view_->Viewport(), &event);
    };
    send(QEvent::MouseMove, down, Qt::NoButton, Qt::NoButton);
    send(QEvent::MouseButtonPress, down, Qt::LeftButton, Qt::LeftButton);
    if (up != down) send(QEvent::MouseMove, up, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, up, Qt::LeftButton, Qt::NoButton);
    QApplication::processEvents();
  }
  // Row 0 on the first staff of the second system, its stream.
  uint8_t* SecondSystem() {
    ScoreHeader* header = doc_->GetScore()->GetHeader();
    return CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false) ? CursorStream(header, 0) : nullptr;
  }
  int Count(const char* tag) {
    int n = 0;
    ForEachRecord(SecondSystem(), 0, [&](int, uint8_t* rec) {
      n += TagIs(rec, tag);
      return true;
    });
    return n;
  }

  ScratchDir dir_;
  CNotationApp app_;
  std::unique_ptr<CMainFrame> frame_;
  CEMFDoc* doc_ = nullptr;
  CEMFView* view_ = nullptr;
};
