// The edit rules every MIDI dialog shares: numbers that do not fit are refused like letters, a
// refused keystroke goes back with the beep, an up-down control wraps, the tempo field keeps to
// what a tempo event can hold.
#include "midi_views/widgets/midi_dialog_base.h"

#include <gtest/gtest.h>

#include <QFocusEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "midi_views/widgets/midi_pickers.h"

namespace {

class EditRulesTest : public ::testing::Test {
 protected:
  EditRulesTest() { previous_ = SetMidiBeepHook([this] { ++beeps; }); }
  ~EditRulesTest() override { SetMidiBeepHook(std::move(previous_)); }
  static void Leave(QLineEdit& edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&edit, &out);
  }
  int beeps = 0;

 private:
  MidiBeepHook previous_;
};

TEST(FieldNumberTest, DigitsWithinTheRangeAndNothingThatOverflows) {
  struct Case {
    const char* text;
    int lo, hi;
    std::optional<int> want;
  } cases[] = {
      {"007", 1, 100, 7},
      {"100", 1, 100, 100},
      {"101", 1, 100, std::nullopt},
      {"0", 1, 100, std::nullopt},
      {"", 0, 100, std::nullopt},
      {"12a", 0, 100, std::nullopt},
      {"-3", -5, 5, std::nullopt},
      {"2147483647", 0, INT_MAX, INT_MAX},
      {"2147483648", 0, INT_MAX, std::nullopt},
      {"99999999999999999999999", 0, INT_MAX, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFieldNumber(QString::fromLatin1(c.text), c.lo, c.hi), c.want) << c.text;
}

TEST_F(EditRulesTest, ARefusedKeystrokeGoesBackWithTheBeepAndLeavingRestoresTheShownText) {
  QLineEdit edit;
  MidiEditRules rules(&edit, [](const QString& t) { return t.isEmpty() || ParseFieldNumber(t, 0, 999).has_value(); });
  rules.typingKeepsUndo = true;
  rules.Show("12");
  edit.end(false);
  QTest::keyClicks(&edit, "3x");
  EXPECT_EQ(edit.text(), "123");
  EXPECT_EQ(beeps, 1);
  QTest::keyClick(&edit, '4');
  EXPECT_EQ(edit.text(), "123");  // 1234 does not fit
  EXPECT_EQ(beeps, 2);
  rules.Refuse();  // a check on leaving: back to what was shown
  EXPECT_EQ(edit.text(), "12");
  EXPECT_EQ(beeps, 3);
}

TEST_F(EditRulesTest, AnUpDownStepsItsFieldWrapsAtBothEndsAndTakesTheArrowKeys) {
  QWidget parent;
  auto* edit = new QLineEdit(&parent);
  auto* rules = new MidiEditRules(edit, nullptr);
  MidiUpDown spin(&parent, rules, 1, 5);
  rules->Show("4");
  spin.triggerAction(QAbstractSlider::SliderSingleStepSub);  // the upper arrow
  EXPECT_EQ(edit->text(), "5");
  spin.triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(edit->text(), "1");
  QTest::keyClick(edit, Qt::Key_Down);
  EXPECT_EQ(edit->text(), "5");
  MidiUpDown wide(&parent, rules, 0, 10000);
  rules->Show("9999");
  wide.triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(edit->text(), "10000");  // base 10, no separators
}

TEST_F(EditRulesTest, TheTempoFieldRefusesWhatATempoEventCannotHold) {
  QWidget parent;
  auto* edit = new QLineEdit(&parent);
  auto* bar = new QScrollBar(Qt::Horizontal, &parent);
  MidiTempoField tempo(edit, bar);
  tempo.Show(25);
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(tempo.Tempo(), 20);  // the page stops at the range's end
  EXPECT_EQ(edit->text(), "20");
  // Sixty-fourth beats: 20 of them are fewer than 4 quarters a minute.
  tempo.SetDenominatorPower(6);
  EXPECT_FALSE(tempo.InLimits(20));
  EXPECT_TRUE(tempo.InLimits(64));
  EXPECT_FALSE(tempo.Commit());
  EXPECT_GE(beeps, 1);
  tempo.SetDenominatorPower(2);
  edit->selectAll();
  QTest::keyClicks(edit, "400");
  Leave(*edit);
  EXPECT_EQ(tempo.Tempo(), 400);
  EXPECT_EQ(bar->maximum(), 400);  // widened to show it
  EXPECT_FALSE(tempo.InLimits(3));
  EXPECT_FALSE(tempo.InLimits(60000001));
}

}  // namespace
