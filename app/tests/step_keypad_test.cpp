// The Step Time Recording Keyboard window: the keypad's hot spots, clicks, keys shown pressed and
// Close.
#include "app/step_keypad.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <vector>

#include "app/playback_transport_service.h"
#include "app/shell_utilities.h"
#include "app/startup_services.h"
#include "midi/engine/engine_host.h"
#include "midi/engine/midi_recorder.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_view.h"
#include "platform/testing/scoped_service.h"
#include "playback/midi_doc_base.h"
#include "playback/links/playback_engine_host.h"
#include "playback/score_transport.h"

namespace {

// Commands the keypad sends in the fixture's tests, in order. RecordKeypadCommand fills it in
// place of the program's sender, and SetUp empties it for each test.
std::vector<unsigned> g_keypadSent;
bool RecordKeypadCommand(unsigned id) {
  g_keypadSent.push_back(id);
  return true;
}

void KeypadMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons) {
  // Qt reports no causing button for a move, only the buttons held. For a release the held buttons
  // no longer include the released one, so callers pass NoButton there.
  const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
  // sendEvent delivers at once, so the effect can be checked on the next line.
  QApplication::sendEvent(w, &e);
}

// The command sender is a static pointer shared by all keypad windows. It is swapped for the
// recording one during each test and put back afterwards, so the later recorder tests reach the
// program's own sender.
class StepKeypad : public testing::Test {
 protected:
  void SetUp() override {
    saved_ = CStepKeypadDlg::theCommandSender;
    CStepKeypadDlg::theCommandSender = RecordKeypadCommand;
    g_keypadSent.clear();
  }
  void TearDown() override { CStepKeypadDlg::theCommandSender = saved_; }
  CStepKeypadDlg dialog;

 private:
  bool (*saved_)(unsigned) = nullptr;
};

}  // namespace

TEST_F(StepKeypad, HotSpotsFindTheirKeysAndCodes) {
  CPictureStrip* strip = dialog.Strip();
  ASSERT_EQ(strip->HotSpots().size(), 20u);
  EXPECT_EQ(strip->Picture().size(), QSize(300, 236));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Step Time Recording Keyboard"));
  EXPECT_EQ(dialog.CheckBox()->text(), QStringLiteral("Do not display this window in the future"));
  // The points probe edges and gaps as well as centres: x = 198 still belongs to code 310 and x =
  // 199 does not. Two spots may share a code, as (70, 60) and (270, 200) both give 325.
  const struct {
    QPoint at;
    int code;  // -1: no spot
  } points[] = {
      {{150, 14}, 310},  {{198, 48}, 310},  {{199, 48}, -1},   {{275, 30}, 312},  {{125, 75}, 313},
      {{149, 75}, -1},   {{175, 125}, 321}, {{150, 210}, 316}, {{225, 220}, 323}, {{20, 60}, 324},
      {{70, 60}, 325},   {{270, 200}, 325}, {{20, 160}, 326},  {{70, 160}, 327},  {{270, 90}, 327},
      {{270, 125}, -1},  {{50, 120}, -1},
  };
  for (const auto& p : points) {
    const int spot = strip->HitTest(p.at);
    // HitTest returns an index into the hot spots, not a code, and is negative when nothing is
    // hit, so it is tested before it is used as an index.
    EXPECT_EQ(spot < 0 ? -1 : strip->HotSpots()[static_cast<size_t>(spot)].code, p.code) << p.at.x() << "," << p.at.y();
  }
  // Ctrl picks between spots that share a key: 39 gives 325 alone and 327 with Ctrl.
  const struct {
    int key, control, code;
  } keys[] = {{13, 0, 325}, {39, 0, 325}, {39, 1, 327}, {107, 0, 327}, {37, 1, 326}, {101, 0, 321}};
  for (const auto& k : keys) {
    const int spot = strip->FindKey(k.key, k.control);
    ASSERT_GE(spot, 0) << k.key;
    EXPECT_EQ(strip->HotSpots()[static_cast<size_t>(spot)].code, k.code) << k.key << " ctrl " << k.control;
  }
  EXPECT_EQ(strip->FindKey(13, 1), -1);
}

TEST_F(StepKeypad, AClickSendsOnlyWhenReleasedOnTheKeyPressed) {
  CPictureStrip* strip = dialog.Strip();
  const QPoint five(175, 125), six(225, 125), enter(270, 200);
  // Pressed on 5, released on 6: nothing.
  KeypadMouse(strip, QEvent::MouseButtonPress, five, Qt::LeftButton);
  EXPECT_TRUE(strip->ShownPressed());
  KeypadMouse(strip, QEvent::MouseMove, six, Qt::LeftButton);
  // Leaving the key only stops it from being drawn pressed. The press is still remembered, which
  // is why dragging back onto it counts below.
  EXPECT_FALSE(strip->ShownPressed());
  KeypadMouse(strip, QEvent::MouseButtonRelease, six, Qt::NoButton);
  EXPECT_TRUE(g_keypadSent.empty());
  EXPECT_EQ(strip->PressedSpot(), -1);
  // Dragged back onto 5 before the release: its code.
  KeypadMouse(strip, QEvent::MouseButtonPress, five, Qt::LeftButton);
  KeypadMouse(strip, QEvent::MouseMove, six, Qt::LeftButton);
  KeypadMouse(strip, QEvent::MouseMove, five, Qt::LeftButton);
  EXPECT_TRUE(strip->ShownPressed());
  KeypadMouse(strip, QEvent::MouseButtonRelease, five, Qt::NoButton);
  KeypadMouse(strip, QEvent::MouseButtonPress, enter, Qt::LeftButton);
  KeypadMouse(strip, QEvent::MouseButtonRelease, enter, Qt::NoButton);
  EXPECT_EQ(g_keypadSent, (std::vector<unsigned>{321, 325}));
  // Outside the step-entry codes nothing is sent.
  dialog.OnNotify(309);
  dialog.OnNotify(328);
  EXPECT_EQ(g_keypadSent.size(), 2u);
  // Pointing without a button raises the spot under the pointer.
  KeypadMouse(strip, QEvent::MouseMove, six, Qt::NoButton);
  EXPECT_EQ(strip->HoverSpot(), strip->HitTest(six));
}

TEST_F(StepKeypad, KeysPressedOnTheKeyboardShowPressedAndCloseHides) {
  CPictureStrip* strip = dialog.Strip();
  strip->HighlightKey(101, 0, true);
  EXPECT_EQ(strip->KeySpot(), strip->FindKey(101, 0));
  strip->HighlightKey(12, 0, true);  // no such key: unchanged
  EXPECT_EQ(strip->KeySpot(), strip->FindKey(101, 0));
  // Taken while the key is shown pressed, to compare with the picture after its release.
  const QImage pressed = strip->grab().toImage();
  strip->HighlightKey(101, 0, false);
  EXPECT_EQ(strip->KeySpot(), -1);
  EXPECT_NE(strip->grab().toImage(), pressed) << "the frame goes";

  dialog.show();
  dialog.CheckBox()->setChecked(true);
  dialog.CloseButton()->click();
  EXPECT_FALSE(dialog.isVisible());
  // Closing only hides the window, so the check box can still be read afterwards.
  EXPECT_EQ(dialog.CheckState(), 1);
  dialog.show();
  EXPECT_TRUE(dialog.isVisible()) << "shown again without being made again";
  dialog.reject();
  EXPECT_FALSE(dialog.isVisible());
}

namespace {

// topLevelWidgets also lists hidden windows, so an empty result means that the window was
// destroyed and not merely hidden.
std::vector<CStepKeypadDlg*> OpenKeypads() {
  std::vector<CStepKeypadDlg*> found;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* keypad = qobject_cast<CStepKeypadDlg*>(w)) found.push_back(keypad);
  return found;
}

// The recorder's step-time monitor makes the keypad window and closes it again; a closed window
// whose check box was ticked is not shown to later recordings.
TEST(StepKeypadOfRecorder, TheStepMonitorMakesAndClosesTheWindow) {
  ScopedService<MidiEngineHost> host{SetMidiEngineHost, &PlaybackEngineHost()};
  ScopedService<PlaybackTransportShell> shell{SetPlaybackTransportShell, &ProgramTransportShell()};
  // The wish is shared by the whole process and changed by the test, so it is saved here and put
  // back at the end.
  const bool wanted = IsStepMonitorWanted();
  SetStepMonitorWanted(true);
  MidiDocBase doc;
  SetCurrentMidDoc(&doc);
  ASSERT_TRUE(OpenKeypads().empty());
  TransportShell().ShowInputMonitor(true);
  EXPECT_TRUE(TransportShell().InputMonitorShown());
  ASSERT_EQ(OpenKeypads().size(), 1u);
  EXPECT_TRUE(OpenKeypads()[0]->isVisible());
  TransportShell().ShowInputMonitor(true);
  EXPECT_EQ(OpenKeypads().size(), 1u) << "one window";
  OpenKeypads()[0]->CheckBox()->setChecked(true);
  // The check box takes effect at this point: closing the window carries the tick over into the
  // stored wish.
  TransportShell().ShowInputMonitor(false);
  EXPECT_FALSE(TransportShell().InputMonitorShown());
  EXPECT_TRUE(OpenKeypads().empty());
  EXPECT_FALSE(IsStepMonitorWanted()) << "the ticked box switches the window off";
  TransportShell().ShowInputMonitor(true);
  EXPECT_TRUE(OpenKeypads().empty()) << "not wanted: step time without the window";
  TransportShell().ShowInputMonitor(false);
  // doc is a local object, so the current document is cleared before it goes out of scope.
  SetCurrentMidDoc(nullptr);
  SetStepMonitorWanted(wanted);
}

// In step time the key filter hands keypad keys and the keypad window's commands to the piano roll
// the recorder records into, and the window shows the key pressed until it is released.
TEST(StepKeypadOfRecorder, StepKeysReachTheRecordingPianoRollAndShowOnTheKeypad) {
  ScopedService<MidiEngineHost> host{SetMidiEngineHost, &PlaybackEngineHost()};
  ScopedService<PlaybackTransportShell> shell{SetPlaybackTransportShell, &ProgramTransportShell()};
  const bool wanted = IsStepMonitorWanted();
  SetStepMonitorWanted(true);
  // The document closes itself with its last view: a second view keeps it open.
  auto* doc = new CMidDoc;
  CMidView view, other;
  doc->AddView(&view);
  doc->AddView(&other);
  SetCurrentMidDoc(doc);
  CMidiRecorder& recorder = doc->recorder();
  // Neither key used below sets a 3, so any change made by a command is visible.
  recorder.stepNumerator = recorder.stepDenominator = 3;
  // Returns whether the filter took the key; a refused key must also leave the step length alone.
  auto key = [](QEvent::Type type, int k, Qt::KeyboardModifiers modifiers) {
    QKeyEvent event(type, k, modifiers);
    return FilterKeyMessage(&event);
  };
  // Having a view to record into is not enough: step entry starts only once the monitor is shown.
  recorder.set_view(&view);
  EXPECT_FALSE(ProgramCurrentMidiDoc().StepEntryActive()) << "not in step time";
  EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier));
  EXPECT_EQ(recorder.stepDenominator, 3);

  recorder.ShowMonitor(true);
  ASSERT_TRUE(ProgramCurrentMidiDoc().StepEntryActive());
  ASSERT_EQ(OpenKeypads().size(), 1u);
  CPictureStrip* strip = OpenKeypads()[0]->Strip();
  EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_2, Qt::KeypadModifier));
  EXPECT_EQ(recorder.stepNumerator, 1);
  EXPECT_EQ(recorder.stepDenominator, 4) << "keypad 2: a quarter";
  // Keypad digits are looked up as 0x60 plus the digit, so 2 is 0x62, just as 5 is 101 in the
  // tests above.
  EXPECT_EQ(strip->KeySpot(), strip->FindKey(0x62, 0));
  EXPECT_TRUE(key(QEvent::KeyRelease, Qt::Key_2, Qt::KeypadModifier));
  EXPECT_EQ(strip->KeySpot(), -1);
  // Keypad Enter is Return to the filter.
  EXPECT_TRUE(key(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier));
  // 0x0D is the 13 of the key table above, the spot with code 325.
  EXPECT_EQ(strip->KeySpot(), strip->FindKey(0x0D, 0));
  EXPECT_TRUE(key(QEvent::KeyRelease, Qt::Key_Enter, Qt::KeypadModifier));
  // A click on the window's whole-note key.
  OpenKeypads()[0]->OnNotify(316);
  EXPECT_EQ(recorder.stepDenominator, 1);

  // A view no longer among the document's windows takes nothing.
  doc->RemoveView(&view);
  EXPECT_FALSE(ProgramCurrentMidiDoc().StepEntryActive());
  EXPECT_FALSE(key(QEvent::KeyPress, Qt::Key_3, Qt::KeypadModifier));
  EXPECT_EQ(recorder.stepDenominator, 1);
  recorder.set_view(nullptr);
  recorder.ShowMonitor(false);
  // Cleared before the last view is removed, because that removal closes the document and doc must
  // not be used afterwards.
  SetCurrentMidDoc(nullptr);
  doc->RemoveView(&other);
  SetStepMonitorWanted(wanted);
}

}  // namespace
