/*
 * Sends synthetic mouse and key events to the scroll bars, the combo and its popup, the colour
 * label and the bitmap buttons, and checks the geometry, images and notifications that result. In
 * the scroll bar and combo fixtures a handler records what the control sends, so a test comparing
 * the whole list fails on an extra notification as well as on a lost one. The scroll bar fixture
 * also plays the owner, which moves the bar after each line step. It runs the auto-repeat on
 * manual ticks, so a held button repeats only when a test calls Tick.
 */
#include "midi_views/widgets/console_controls.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <vector>

namespace {

// sendEvent delivers at once, so the control has reacted when this returns. Releases pass
// Qt::NoButton, since no button is held any more by then.
void Mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
  QMouseEvent e(type, at, w->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
  QApplication::sendEvent(w, &e);
}

struct Sent {
  // In code, 0 and 1 are line steps toward the minimum and the maximum, 5 is a move of the dragged
  // thumb and 4 its release. A drag carries its position in pos; line steps carry 0.
  int code, pos;
  bool operator==(const Sent&) const = default;
};

// A horizontal bar 200 x 11 whose thumb (11 wide) travels from x 3 to 197, range 0..127; the
// owner answers each line step as a parent does.
class ScrollBarTest : public ::testing::Test {
 protected:
  ScrollBarTest() {
    CMCAutoRepeat::UseManualTicks(true);
    parent.resize(300, 100);
    parent.show();
    bar.Create(false, QRect(10, 10, 200, 11), &parent, 7);
    EXPECT_TRUE(bar.SetBitmaps(20817, 20819, 3, 0, 197, 11));
    bar.SetScrollRange(0, 127);
    QObject::connect(&bar, &CMCScrollBar::scrolled, [this](int code, int pos, int id) {
      EXPECT_EQ(id, 7);
      sent.push_back({code, pos});
      // Only line steps are answered. Drag codes are not, so a test can see that a drag alone
      // leaves the position as it was.
      if (answerSteps && code <= 1) bar.SetScrollPos(bar.GetScrollPos() + (code == 0 ? -1 : 1));
    });
  }
  ~ScrollBarTest() override { CMCAutoRepeat::UseManualTicks(false); }
  // Declared before bar so that bar is destroyed first: a parent widget deletes the children it
  // still has, and bar is a member, not a heap object.
  QWidget parent;
  CMCScrollBar bar;
  std::vector<Sent> sent;
  bool answerSteps = true;
};

TEST_F(ScrollBarTest, PositionsMapOntoTheTravelAndDragsClamp) {
  // The left edge travels 183 pixels, from 3 to 197 - 11 = 186, so position 64 lies at 3 + 64 *
  // 183 / 127 = 95.2, drawn at 95.
  const struct {
    int pos, left;
  } cases[] = {{0, 3}, {127, 186}, {64, 95}};
  for (const auto& c : cases) {
    bar.SetScrollPos(c.pos);
    EXPECT_EQ(bar.thumbRect().left(), c.left) << c.pos;
    EXPECT_EQ(bar.PosFromThumb(c.left), c.pos) << c.pos;
  }
  bar.SetScrollPos(0);
  // x 5 is on the thumb, which covers 3 to 13 at position 0, so this starts a drag and not a line
  // step.
  Mouse(&bar, QEvent::MouseButtonPress, {5, 5});
  EXPECT_TRUE(bar.dragging());
  Mouse(&bar, QEvent::MouseMove, {-40, 5});
  Mouse(&bar, QEvent::MouseMove, {400, 5});
  // The drag is already clamped to 127, so this move sends nothing and {5, 127} is expected once.
  Mouse(&bar, QEvent::MouseMove, {500, 5});
  EXPECT_EQ(bar.thumbRect().left(), 186);
  Mouse(&bar, QEvent::MouseButtonRelease, {500, 5}, Qt::NoButton);
  EXPECT_EQ(sent, std::vector<Sent>({{5, 0}, {5, 127}, {4, 127}}));
  EXPECT_EQ(bar.GetScrollPos(), 0);  // the owner moves the bar, not the mouse
}

TEST_F(ScrollBarTest, EqualEndsCentreTheThumbAndReportTheMinimum) {
  // Equal ends leave no span to divide by. The thumb sits in mid-travel at 3 + 91 = 94, and a drag
  // of 75 pixels still reports 5.
  bar.SetScrollRange(5, 5);
  bar.SetScrollPos(5);
  EXPECT_EQ(bar.thumbRect().left(), 3 + (186 - 3) / 2);
  Mouse(&bar, QEvent::MouseButtonPress, {bar.thumbRect().left() + 1, 5});
  Mouse(&bar, QEvent::MouseMove, {20, 5});
  Mouse(&bar, QEvent::MouseButtonRelease, {20, 5}, Qt::NoButton);
  EXPECT_EQ(sent, std::vector<Sent>({{5, 5}, {4, 5}}));
}

TEST_F(ScrollBarTest, HoldingOnTheTrackRepeatsUntilTheThumbReachesTheCursor) {
  bar.SetScrollPos(0);
  // The thumb moves 1.44 pixels a step: it reaches x 20 after 12 steps.
  Mouse(&bar, QEvent::MouseButtonPress, {20, 5});
  EXPECT_EQ(sent.size(), 1u);  // one step at once
  std::vector<int> firedAt;
  for (int tick = 1; tick <= 12; ++tick) {
    const size_t before = sent.size();
    bar.Tick();
    if (sent.size() > before) firedAt.push_back(tick);
  }
  EXPECT_EQ(firedAt, std::vector<int>({7, 10, 11, 12}));  // 35 ms, then 15 ms, then every 5 ms
  Mouse(&bar, QEvent::MouseMove, {20, 40});  // outside: the repeat pauses
  for (int tick = 0; tick < 5; ++tick) bar.Tick();
  // One step from the press and four from the ticks; the five ticks outside the bar added none.
  EXPECT_EQ(sent.size(), 5u);
  Mouse(&bar, QEvent::MouseMove, {20, 5});
  // Far more ticks than the 7 steps still needed, so it is the thumb that ends the movement: 11
  // steps bring it to 18.9, short of the cursor, and the twelfth to 20.
  for (int tick = 0; tick < 40; ++tick) bar.Tick();
  EXPECT_EQ(bar.GetScrollPos(), 12);
  EXPECT_GE(bar.thumbRect().left(), 20);
  EXPECT_EQ(sent.back(), (Sent{1, 0}));
  // Reaching the cursor stops the steps, but the repeat stays armed until the button is released.
  EXPECT_TRUE(bar.repeating());
  Mouse(&bar, QEvent::MouseButtonRelease, {20, 5}, Qt::NoButton);
  EXPECT_FALSE(bar.repeating());
}

TEST_F(ScrollBarTest, TowardTheMinimumStopsAtTheThumbsLeadingEdge) {
  bar.SetScrollPos(127);
  Mouse(&bar, QEvent::MouseButtonPress, {150, 5});
  for (int tick = 0; tick < 80; ++tick) bar.Tick();
  Mouse(&bar, QEvent::MouseButtonRelease, {150, 5}, Qt::NoButton);
  // Position 102 puts the thumb at about 150. With 1.44 pixels a step it cannot pass the cursor by
  // 2 pixels, which the lower bound allows for.
  EXPECT_LE(bar.thumbRect().left(), 150);
  EXPECT_GT(bar.thumbRect().left(), 147);
  EXPECT_EQ(sent.front(), (Sent{0, 0}));
}

TEST(ScaledScrollBarTest, LargeRangesAreHalved) {
  QWidget parent;
  CMCScaledScrollBar bar;
  bar.Create(false, QRect(0, 0, 100, 11), &parent, 3);
  bar.SetScrollRange(0, 100000);
  // Halved twice, 100000 is 25000 in the base class; the scaled GetScrollRange shifts it back.
  EXPECT_EQ(bar.shift(), 2);
  int min = -1, max = -1;
  bar.GetScrollRange(&min, &max);
  EXPECT_EQ(max, 100000);
  bar.CMCScrollBar::GetScrollRange(&min, &max);
  EXPECT_EQ(max, 25000);
  // 99999 >> 2 is 24999, and 24999 << 2 is 99996: the two low bits are lost. SetScrollPos returns
  // the position before the call.
  bar.SetScrollPos(99999);
  EXPECT_EQ(bar.GetScrollPos(), 99996);
  EXPECT_EQ(bar.SetScrollPos(4), 99996);
}

class ComboTest : public ::testing::Test {
 protected:
  ComboTest() {
    parent.setGeometry(100, 100, 300, 300);
    parent.show();
    combo.Create(false, QRect(10, 10, 80, 16), &parent, 21);
    for (int i = 0; i < 16; ++i) combo.AddString(QString("Item %1").arg(i));
    QObject::connect(&combo, &CMCComboBox::command, [this](int id, int code) {
      EXPECT_EQ(id, 21);
      codes.push_back(code);
    });
  }
  QWidget parent;
  CMCComboBox combo;
  std::vector<int> codes;
};

TEST_F(ComboTest, PopupShowsNineRowsWithTheSelectionOverTheControl) {
  EXPECT_EQ(combo.SetCurSel(12), 12);
  // One past the last item: the call gives -1 and item 12 stays selected.
  EXPECT_EQ(combo.SetCurSel(16), -1);
  EXPECT_EQ(combo.textField()->text(), "Item 12");
  EXPECT_EQ(combo.textField()->objectName(), "43");
  combo.ShowPopup();
  CMCComboPopup* popup = combo.popup();
  ASSERT_TRUE(popup->isVisible());
  QListWidget* list = popup->list();
  const int row = list->sizeHintForRow(0);
  EXPECT_EQ(popup->height(), 9 * row + 2);
  EXPECT_TRUE(popup->scrollBar()->isVisible());
  EXPECT_EQ(popup->width(), 80 + CMCComboPopup::kScrollBarWidth);
  // The row is moved into the popup's coordinates; adding the popup's top then makes it comparable
  // with the global middle of the control, which is 16 high.
  const QRect selected = list->visualItemRect(list->item(12)).translated(list->mapTo(popup, QPoint(0, 0)));
  const int controlMiddle = combo.mapToGlobal(QPoint(0, 8)).y();
  EXPECT_NEAR(popup->geometry().top() + selected.center().y(), controlMiddle, 2);

  // Hovering changes the list only until Esc.
  list->setCurrentRow(3);
  QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(list, &escape);
  EXPECT_FALSE(popup->isVisible());
  EXPECT_EQ(combo.GetCurSel(), 12);
  EXPECT_TRUE(codes.empty());

  combo.ShowPopup();
  // Reopening starts from the selection, 12, and not from the 3 left by the cancelled hover, so
  // this is row 13.
  const QRect item = list->visualItemRect(list->item(list->currentRow() + 1));
  Mouse(list->viewport(), QEvent::MouseButtonPress, item.center());
  EXPECT_EQ(codes, std::vector<int>({kCbnSelChange}));
  EXPECT_EQ(combo.GetCurSel(), 13);
  EXPECT_EQ(combo.textField()->text(), "Item 13");
  EXPECT_FALSE(popup->isVisible());
}

TEST_F(ComboTest, PopupNearTheScreensBottomMovesIntoTheWorkArea) {
  const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
  combo.SetCurSel(0);
  // Place takes the control's rectangle in screen coordinates. So close to the lower edge the rows
  // do not fit below it, and the popup is pushed up until the bottoms meet.
  combo.popup()->Place(QRect(work.left() + 10, work.bottom() - 10, 80, 16));
  EXPECT_EQ(combo.popup()->geometry().bottom(), work.bottom());
  combo.popup()->Place(QRect(work.left() + 10, work.top(), 80, 16));
  EXPECT_GE(combo.popup()->geometry().top(), work.top());
}

TEST(ComboReplaceTest, TakesTheDialogsComboAndItsItems) {
  QWidget dialog;
  auto* old = new QComboBox(&dialog);
  old->setObjectName("21129");
  old->setGeometry(5, 6, 90, 20);
  old->addItem("one", 1);
  old->addItem("two", 2);
  old->setCurrentIndex(1);
  CMCComboBox combo;
  ASSERT_TRUE(combo.ReplaceDlgItem(21129, &dialog));
  // The old combo gives up its name, so a lookup of 21129 finds the new one.
  EXPECT_EQ(old->objectName(), "10564");
  EXPECT_TRUE(old->isHidden());
  EXPECT_EQ(combo.objectName(), "21129");
  EXPECT_EQ(combo.geometry(), QRect(5, 6, 90, 20));
  EXPECT_EQ(combo.GetCount(), 2);
  EXPECT_EQ(combo.GetItemData(1).toInt(), 2);
  EXPECT_EQ(combo.GetCurSel(), 1);
  EXPECT_EQ(combo.textField()->text(), "two");
  EXPECT_FALSE(combo.ReplaceDlgItem(999, &dialog));
}

TEST(ColorLabelTest, NumberAndTextColourFollowTheSwatch) {
  QWidget parent;
  // The text is index + 1 padded to two characters, and empty for -1. The two greys are one step
  // apart and pin down where the text turns from black to white.
  const struct {
    int index;
    uint32_t colour;
    const char* text;
    Qt::GlobalColor textColor;
  } cases[] = {{-1, 0x00FFFF, "", Qt::black}, {0, 0x00FFFF, " 1", Qt::black}, {11, 0xFF0000, "12", Qt::white},
               {3, 0x616161, " 4", Qt::black}, {3, 0x606060, " 4", Qt::white}};
  for (const auto& c : cases) {
    CMCColorLabel label;
    ASSERT_TRUE(label.Create(c.index, c.colour, QRect(0, 0, 24, 18), &parent, 500));
    EXPECT_EQ(label.text(), c.text) << c.index;
    EXPECT_EQ(label.textColor(), QColor(c.textColor)) << c.colour;
    EXPECT_EQ(label.font().pixelSize(), 12);
  }
}

TEST(BitmapButtonTest, StatesPressedDisabledAndToggled) {
  QWidget parent;
  CMCToggleButton toggle(&parent);
  toggle.setObjectName("30");
  EXPECT_TRUE(toggle.SetBitmaps(20817, 20819));
  // The failed call leaves state 1 without images, which the last toggle check relies on.
  EXPECT_FALSE(toggle.SetBitmaps(20817, 20819, 1, 0));  // no such image
  toggle.resize(29, 21);
  std::vector<int> clicks;
  // Packs both values into one number: id 30 with code 0 gives 300.
  QObject::connect(&toggle, &CMCBitmapButton::command, [&clicks](int id, int code) { clicks.push_back(id * 10 + code); });
  const QPixmap* normal = theMCResourceCache().GetBitmap(20817);
  const QPixmap* pressed = theMCResourceCache().GetBitmap(20819);
  EXPECT_EQ(toggle.CurrentImage(), normal);
  QTest::mouseClick(&toggle, Qt::LeftButton);
  EXPECT_TRUE(toggle.checked());
  EXPECT_EQ(toggle.CurrentImage(), pressed);
  EXPECT_EQ(clicks, std::vector<int>({300}));
  toggle.SetState(5);
  EXPECT_EQ(toggle.state(), 0);
  toggle.SetState(1);
  EXPECT_EQ(toggle.CurrentImage(), nullptr);  // state 1 has no images: nothing drawn

  CMCBitmapButton button(&parent);
  button.SetBitmaps(20817, 20819);
  button.SetDisabledBitmaps(20781);
  button.setDown(true);
  EXPECT_EQ(button.CurrentImage(), pressed);
  button.setEnabled(false);
  EXPECT_EQ(button.CurrentImage(), theMCResourceCache().GetBitmap(20781));
  QSize size;
  EXPECT_NE(theMCResourceCache().GetBitmap(20781, &size), nullptr);
  EXPECT_EQ(size, QSize(32, 32));
  EXPECT_EQ(theMCResourceCache().GetBitmap(1), nullptr);
  EXPECT_NE(theMCResourceCache().GetCursor(219), nullptr);
}

}  // namespace
