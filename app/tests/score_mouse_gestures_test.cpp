// The score view's mouse gestures served by the program's mouse service, driven through the view's
// own handlers: the two-point pick of a span tool with M held, the caret and selection of an open
// text edit, the right button's edit of a text, the pause of playback by a drag, the MIDI-thru
// channel of the staff under the pointer, and the openings of a system Insert System put on the
// next page. The service itself leaves none of its methods at the null answer.
#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <cstring>

#include "app/tests/program_window_fixture.h"
#include "platform/bytes.h"
#include "platform/timer_library.h"
#include "platform/ui/modal.h"
#include "playback/midi_doc_base.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_view_follow.h"
#include "score/document/emf_view_mouse.h"
#include "score/document/score_text_editor.h"
#include "score/document/score_view_links.h"
#include "score/model/record_fields.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_definitions.h"

namespace {

constexpr unsigned kGesturePlayPause = 32869;
constexpr int kGestureCrescendoTool = 16504, kGestureTextTool = 16529;

class ProgramMouseGestures : public ProgramWindowTest {
 protected:
  void Key(Qt::Key key, bool down, const QString& text = QString(), Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent event(down ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, text);
    QApplication::sendEvent(view_, &event);
    QApplication::processEvents();
  }
  void Type(const QString& text) {
    for (const QChar c : text) {
      Key(Qt::Key(c.toUpper().unicode()), true, QString(c));
      Key(Qt::Key(c.toUpper().unicode()), false, QString(c));
    }
  }
  QPoint Device(POINT page) {
    const POINT d = view_->Scale().ScalePoint(page.x, page.y);
    return QPoint(d.x, d.y) - view_->GetPageOrigin();
  }
  void MoveTo(POINT page) {
    QMouseEvent event(QEvent::MouseMove, QPointF(Device(page)), QPointF(view_->Viewport()->mapToGlobal(Device(page))),
                      Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view_->Viewport(), &event);
    QApplication::processEvents();
  }
  void RightClick(POINT page) {
    MoveTo(page);
    const QPoint at = Device(page);
    const QPointF global(view_->Viewport()->mapToGlobal(at));
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view_->Viewport(), &press);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), global, Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(view_->Viewport(), &release);
    QApplication::processEvents();
  }
  // The second system's first staff in view; its page rectangle.
  RECT ShowSecondSystem() {
    SecondSystem();
    RECT staff{};
    EXPECT_TRUE(doc_->GetScore()->GetStaffRect(0, &staff));
    const POINT corner = view_->Scale().ScalePoint(staff.left - 100, staff.top - 300);
    view_->ScrollToRowPage(0, corner.x, corner.y);
    QApplication::processEvents();
    return staff;
  }
  // A text typed where the Text tool is clicked above the staff; its record offset in *offset.
  void EnterText(POINT at, const QString& text, int* offset) {
    ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeInsert));
    ASSERT_NO_FATAL_FAILURE(Press(kGestureTextTool));
    Click(at);
    CEMFScore* score = doc_->GetScore();
    EXPECT_TRUE(score->textEditor.IsOpen());
    Type(text);
    view_->Viewport()->repaint();
    *offset = score->textEditor.textOffset;
  }
};

// With M held, a span tool takes its two ends from two clicks: the first only marks a point, the
// second puts the hairpin in between.
TEST_F(ProgramMouseGestures, MHeldCrescendoPicksItsTwoEnds) {
  const RECT staff = ShowSecondSystem();
  const int line = (staff.bottom - staff.top) / 4;
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeInsert));
  ASSERT_NO_FATAL_FAILURE(Press(kGestureCrescendoTool));
  ASSERT_EQ(thePaletteManager.GetCurrentTool(), kGestureCrescendoTool);
  const int hairpins = Count("dyna");
  const POINT first{staff.left + 300, staff.top - 3 * line}, second{staff.left + 700, staff.top - 3 * line};
  // The pointer makes the staff active before M is held (while it is, moves follow nothing).
  MoveTo(POINT{staff.left + 300, (staff.top + staff.bottom) / 2});
  Key(Qt::Key_M, true, QStringLiteral("m"));
  Click(first);
  EXPECT_EQ(Count("dyna"), hairpins) << "the first point only";
  Click(second);
  Key(Qt::Key_M, false, QStringLiteral("m"));
  EXPECT_EQ(Count("dyna"), hairpins + 1) << "the second point closes the span";
  // The hairpin spans the two points.
  int left = -1, right = -1;
  ForEachRecord(SecondSystem(), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "dyna")) left = record::Extent(rec)->left, right = record::Extent(rec)->right;
    return true;
  });
  const POINT origin = doc_->GetScore()->GetStaffOrigin(0);
  // It reaches from the first note after the first point to the last before the second.
  EXPECT_GE(left + origin.x, first.x - 80);
  EXPECT_LE(right + origin.x, second.x + 80);
  EXPECT_GT(right - left, (second.x - first.x) / 3);
}

// In an open text edit a press puts the caret at the character under it and a drag selects.
TEST_F(ProgramMouseGestures, PressAndDragInsideAnOpenTextPlaceTheCaretAndSelect) {
  const RECT staff = ShowSecondSystem();
  const POINT at{staff.left + 400, staff.top - 200};
  int offset = -1;
  ASSERT_NO_FATAL_FAILURE(EnterText(at, QStringLiteral("Hello World"), &offset));
  ASSERT_GE(offset, 0);
  CEMFScore* score = doc_->GetScore();
  CScoreTextEditor& editor = score->Editor();
  ASSERT_EQ(editor.GetLineText(), "Hello World");
  ASSERT_EQ(editor.Column(), 13) << "the caret after the typed text";
  const RECT box = editor.TextRect();
  ASSERT_GT(box.right - box.left, 0) << "the edit was drawn";
  const POINT origin = score->GetStaffOrigin(0);
  const int width = box.right - box.left, y = origin.y + (box.top + box.bottom) / 2;
  auto pageX = [&](double share) { return origin.x + box.left + static_cast<int>(width * share); };

  Click(POINT{pageX(0.2), y});
  EXPECT_TRUE(score->textEditor.IsOpen()) << "the edit stays open";
  EXPECT_EQ(score->textEditor.textOffset, offset);
  EXPECT_GT(editor.Column(), 2);
  EXPECT_LT(editor.Column(), 7) << "the caret near the start";
  EXPECT_TRUE(editor.GetSelectedText().empty());

  Drag(POINT{pageX(0.05), y}, POINT{pageX(0.45), y});
  const std::string selected = editor.GetSelectedText();
  EXPECT_FALSE(selected.empty());
  EXPECT_LT(selected.size(), 11u);
  EXPECT_EQ(std::string("Hello World").find(selected), 0u) << selected;
  // Typing replaces the selection.
  Type(QStringLiteral("J"));
  EXPECT_EQ(editor.GetLineText().back(), 'd');
  EXPECT_EQ(editor.GetLineText().front(), 'J');
}

// The right button with the Text tool edits the text under the pointer; it puts no new text in.
TEST_F(ProgramMouseGestures, RightButtonWithTheTextToolEditsTheTextUnderThePointer) {
  const RECT staff = ShowSecondSystem();
  const POINT at{staff.left + 400, staff.top - 200};
  int offset = -1;
  ASSERT_NO_FATAL_FAILURE(EnterText(at, QStringLiteral("Dolce"), &offset));
  ASSERT_GE(offset, 0);
  Key(Qt::Key_Escape, true);
  Key(Qt::Key_Escape, false);
  CEMFScore* score = doc_->GetScore();
  ASSERT_FALSE(score->textEditor.IsOpen());
  EXPECT_TRUE(thePaletteManager.GetFlags() & palette::kInsert) << "Insert comes back after the edit";
  const int texts = Count("text");
  const uint8_t* rec = score->RecordAt(0, offset);
  ASSERT_NE(rec, nullptr);
  const POINT origin = score->GetStaffOrigin(0);
  const ShortRect* e = record::Extent(rec);
  RightClick(POINT{origin.x + (e->left + e->right) / 2, origin.y + (e->top + e->bottom) / 2});
  EXPECT_TRUE(score->textEditor.IsOpen());
  EXPECT_EQ(score->textEditor.textOffset, offset);
  EXPECT_EQ(score->Editor().GetLineText(), "Dolce");
  EXPECT_EQ(Count("text"), texts) << "no new text";
}

// A drag that starts while the score plays pauses it; the staff under the pointer gives the
// MIDI-thru its channel.
TEST_F(ProgramMouseGestures, ADragPausesPlaybackAndTheStaffUnderThePointerSetsTheThruChannel) {
  const RECT staff = ShowSecondSystem();
  const POINT at{staff.left + 400, staff.top - 200};
  int offset = -1;
  ASSERT_NO_FATAL_FAILURE(EnterText(at, QStringLiteral("Presto"), &offset));
  ASSERT_GE(offset, 0);
  Key(Qt::Key_Escape, true);
  Key(Qt::Key_Escape, false);
  ScoreStore* store = doc_->GetStore();
  // The timer library on its manual clock, so that the partner really plays.
  struct ManualClock {
    ManualClock() {
      timer_library::UseManualClock(true);
      InitializeDll();
    }
    ~ManualClock() {
      BeforeFreeDll();
      timer_library::UseManualClock(false);
    }
  } clock;
  ASSERT_NO_FATAL_FAILURE(Run(kGesturePlayPause));
  ASSERT_TRUE(ViewLinks().IsScoreMidiBusy(store)) << "the score plays";
  MidiDocBase* partner = CurrentMidiDocBase();
  ASSERT_NE(partner, nullptr);

  // The pointer goes from the first staff to the second: the thru channel follows.
  ScoreHeader* header = doc_->GetScore()->GetHeader();
  RECT lower = staff;
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 1, 0, false));
  ASSERT_TRUE(doc_->GetScore()->GetStaffRect(0, &lower));
  int port = -1, channel = -1;
  ASSERT_TRUE(VoiceGetChannel(header, 0, CursorGetStaffIndex(header, 0), 0, &port, &channel));
  MoveTo(POINT{staff.left + 500, (staff.top + staff.bottom) / 2});
  MoveTo(POINT{lower.left + 500, (lower.top + lower.bottom) / 2});
  EXPECT_EQ(partner->forcedChannel, channel == 255 ? 0 : channel);
  EXPECT_EQ(partner->forcedChannelCompanion, port == 255 ? 0 : port);

  // Shift gives Change with the selection bit, where the text drags.
  SecondSystem();
  MoveTo(POINT{staff.left + 500, (staff.top + staff.bottom) / 2});
  Key(Qt::Key_Shift, true, QString(), Qt::ShiftModifier);
  const uint8_t* text = nullptr;
  ForEachRecord(SecondSystem(), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "text")) text = rec;
    return text == nullptr;
  });
  ASSERT_NE(text, nullptr);
  const POINT origin = doc_->GetScore()->GetStaffOrigin(0);
  const ShortRect* e = record::Extent(text);
  const POINT grab{origin.x + (e->left + e->right) / 2, origin.y + (e->top + e->bottom) / 2};
  PlaybackSplitState() = 0;
  Drag(grab, POINT{grab.x, grab.y - 60});
  Key(Qt::Key_Shift, false);
  EXPECT_FALSE(ViewLinks().IsScoreMidiBusy(store)) << "the drag paused playback";
  EXPECT_EQ(PlaybackSplitState(), 1);
  ViewLinks().StopScorePlayback(store);
  PlaybackSplitState() = 0;
}

// Systems inserted below the last one fill the page until the re-flow carries the new system onto
// the next page: wherever it lands, each of its staves opens with the clef and key of the system
// above it.
TEST_F(ProgramMouseGestures, InsertSystemFillsTheOpeningsOfASystemTheReflowMoved) {
  ScoreHeader* h = doc_->GetScore()->GetHeader();
  auto systemCount = [&] {
    int n = 0;
    if (!CursorEnterPart(h, 1, 0)) return 0;
    const int pages = CursorGetPageCount(h, 1);
    for (int g = 0; g < pages; ++g) n += CursorEnterPage(h, 1, g) ? CursorGetSystemCount(h, 1) : 0;
    return n;
  };
  bool moved = false;
  for (int round = 0; round < 16 && !moved; ++round) {
    SCOPED_TRACE(round);
    const int before = systemCount();
    ASSERT_TRUE(CursorGoToSystemNumber(h, before - 1));
    const int lastPage = CursorGetPageIndex(h, 0);
    ASSERT_TRUE(DispatchCommand(*doc_, kCmdSystemInsertBelow));
    h = doc_->GetScore()->GetHeader();
    ASSERT_EQ(systemCount(), before + 1);
    ASSERT_TRUE(CursorGoToSystemNumber(h, before));
    moved = CursorGetPageIndex(h, 0) != lastPage;
    const int staves = CursorGetStaffCount(h, 0);
    ASSERT_GT(staves, 0);
    for (int staff = 0; staff < staves; ++staff) {
      ASSERT_TRUE(CursorGoToSystemNumber(h, before) && CursorEnterStaff(h, 0, staff));
      int clefs = 0, keys = 0;
      ForEachRecord(CursorStream(h, 0), 0, [&](int, uint8_t* rec) {
        clefs += TagIs(rec, "clef");
        keys += TagIs(rec, "kysg");
        return true;
      });
      EXPECT_EQ(clefs, 1) << "staff " << staff << (moved ? " of a system on the next page" : "");
      EXPECT_EQ(keys, 1) << "staff " << staff;
    }
  }
  EXPECT_TRUE(moved) << "the page never overflowed";
}

// Every method of the program's mouse service is its own: none answers with the null service's
// do-nothing default. The null service itself shows that the check sees a default.
TEST_F(ProgramMouseGestures, TheMouseServiceLeavesNoMethodAtItsNullAnswer) {
  CEMFScore& score = *doc_->GetScore();
  auto callEvery = [&](ScoreMouseService& service) {
    ScoreMouseService::ClearNullCalls();
    RECT r{};
    const POINT p{10, 10};
    service.BeginSelectionDrag(score, p, &r);
    service.IsSelectionDragActive(score);
    service.MoveSelectionDrag(score, p, &r);
    service.EndSelectionDrag(score, p, &r);
    service.BeginShapeEdit(score, p, &r);
    service.MoveShapeEdit(score, p, &r);
    service.PickSpanPoint(score, p, p, &r);
    service.PasteAtPoint(*doc_, p, false);
    service.TextButtonDown(score, p, POINT{});
    service.TextMouseMove(score, p, &r);
    service.StartTextEditAtCursor(score, kGestureTextTool, p);
    service.PauseScorePlayback(*doc_);
    service.SetForcedMidiChannel(0, 0);
    return ScoreMouseService::NullCalls();
  };
  EXPECT_EQ(callEvery(ScoreMouse()), std::vector<std::string>{});
  ScoreMouseService null;
  EXPECT_EQ(callEvery(null).size(), 13u);
  ScoreMouseService::ClearNullCalls();
}

// The Properties mode's click on a tuplet's bracket opens "Rhythmic Groups" on its two numbers; OK
// writes them into the tuplet.
TEST_F(ProgramMouseGestures, PropertiesOnATupletOpensRhythmicGroups) {
  ShowSecondSystem();
  POINT bracket{-1, -1};
  const POINT origin = doc_->GetScore()->GetStaffOrigin(0);
  ForEachRecord(SecondSystem(), 0, [&](int, uint8_t* rec) {
    if (!TagIs(rec, "tupl")) return true;
    const ShortRect* e = record::Extent(rec);
    bracket = POINT{origin.x + (e->left + e->right) / 2, origin.y + (e->top + e->bottom) / 2};
    return false;
  });
  ASSERT_GE(bracket.x, 0) << "the fixture's triplet";
  ASSERT_NO_FATAL_FAILURE(Run(kCmdEditModeProperties));
  QString caption;
  PushModalScript([&caption](QDialog& d) {
    caption = d.windowTitle();
    d.reject();
  });
  Click(bracket);
  ClearModalScripts();
  EXPECT_EQ(caption, QStringLiteral("Rhythmic Groups"));
}

}  // namespace
