// File Settings and Measure Settings: the tempo field's rules, the lists, and the Measure Settings
// dialog's jump, repeat and ending rules with what OK reads back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>

#include "midi_views/widgets/file_settings_dlg.h"
#include "midi_views/widgets/measure_settings_dlg.h"
#include "midi_views/widgets/midi_pickers.h"

namespace {

// Both dialogs beep when they refuse input. The fixture swaps its own counter in for the beep and
// puts the earlier hook back when it goes, because its hook holds a pointer to the fixture.
class SongSettingsTest : public ::testing::Test {
 protected:
  SongSettingsTest() { previous_ = SetMidiBeepHook([this] { ++beeps; }); }
  ~SongSettingsTest() override { SetMidiBeepHook(std::move(previous_)); }
  // The dialogs act on a field when it loses focus; sending the event straight to the edit does
  // this without a second widget to take the focus.
  static void Leave(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }
  // Replaces the text key by key; a refusal's posted selection happens between keys.
  static void Type(QLineEdit* edit, const char* text) {
    edit->selectAll();
    // Empty text would send no key at all, so Delete removes the selected text instead.
    if (!*text) QTest::keyClick(edit, Qt::Key_Delete);
    for (const char* c = text; *c; ++c) {
      QTest::keyClick(edit, *c);
      QCoreApplication::processEvents();
    }
  }
  int beeps = 0;

 private:
  MidiBeepHook previous_;
};

TEST_F(SongSettingsTest, FileSettingsShowsTheSongAndTheTempoFieldKeepsItsRules) {
  CFileSettingsDlg dialog;
  dialog.beatsPerMinute = 25;
  // The note value is a power of two, 2^3 = 8, and the numerator index counts from zero, so 5
  // shows as 6.
  dialog.denominatorPower = 3;
  dialog.numeratorIndex = 5;
  dialog.keyIndex = 7;
  dialog.timeBase = "96";
  dialog.InitDialog();
  auto* tempo = dialog.Control<QLineEdit>(CFileSettingsDlg::kTempoId);
  auto* bar = dialog.Control<QScrollBar>(CFileSettingsDlg::kTempoBarId);
  EXPECT_EQ(dialog.Control<QComboBox>(CFileSettingsDlg::kNumeratorId)->currentText(), "6");
  EXPECT_EQ(dialog.Control<QComboBox>(CFileSettingsDlg::kDenominatorId)->currentText(), "8");
  EXPECT_EQ(dialog.Control<QComboBox>(CFileSettingsDlg::kKeyId)->currentText(), "key of C");
  EXPECT_EQ(dialog.Control<QComboBox>(CFileSettingsDlg::kTimeBaseId)->currentText(), "96");
  EXPECT_EQ(bar->minimum(), 20);
  EXPECT_EQ(bar->maximum(), 300);
  // A page step down from 25 stops at the bar's minimum, 20; the cases below start from that
  // tempo.
  bar->triggerAction(QAbstractSlider::SliderPageStepSub);
  EXPECT_EQ(tempo->text(), "20");
  struct Typed {
    const char* text;
    const char* shown;
    bool beeps;
  } typed[] = {{"0", "20", true}, {"00", "20", true}, {"", "", false}};
  // A leading zero is refused with a beep and the field shows 20 again; an empty field is accepted
  // quietly while typing. The empty case comes last because the Leave below needs the field empty.
  for (const Typed& t : typed) {
    const int before = beeps;
    Type(tempo, t.text);
    EXPECT_EQ(tempo->text(), t.shown) << t.text;
    EXPECT_EQ(beeps > before, t.beeps) << t.text;
  }
  Leave(tempo);  // leaving it empty goes back to the last tempo
  EXPECT_EQ(tempo->text(), "20");
  Type(tempo, "1x");
  EXPECT_EQ(tempo->text(), "1");
  // 400 lies above the bar's range of 20 to 300. Leaving the field takes the number and raises the
  // bar's maximum to match.
  Type(tempo, "400");
  Leave(tempo);
  EXPECT_EQ(bar->maximum(), 400);
  EXPECT_EQ(bar->value(), 400);
  // Three quarter beats a minute do not fit a tempo event.
  Type(tempo, "3");
  const int before = beeps;
  dialog.Control<QComboBox>(CFileSettingsDlg::kDenominatorId)->setCurrentIndex(2);
  // A tempo event holds microseconds per quarter note in 24 bits, at most 16,777,215. Three beats
  // a minute need 60,000,000 / 3 = 20,000,000, so OK is refused and the last good tempo, 400,
  // returns.
  dialog.Control<QPushButton>(1)->click();
  EXPECT_GT(beeps, before);
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(tempo->text(), "400");
  dialog.Control<QComboBox>(CFileSettingsDlg::kTimeBaseId)->setCurrentIndex(11);
  dialog.Control<QComboBox>(CFileSettingsDlg::kIdentificationId)->setCurrentIndex(2);
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.beatsPerMinute, 400);
  EXPECT_EQ(dialog.timeBase, "480");
  EXPECT_EQ(dialog.denominatorPower, 2);
  EXPECT_EQ(dialog.keyIndex, 7);
  EXPECT_EQ(dialog.identification, FileSettingsValues::kNumeric);
}

TEST_F(SongSettingsTest, MeasureSettingsJumpGroupFollowsItsRules) {
  CMeasureSettingsDlg dialog;
  dialog.tempo = 120;
  dialog.InitDialog();
  // Check boxes and radio buttons share this base class, so one lookup serves both.
  auto box = [&](int id) { return dialog.Control<QAbstractButton>(id); };
  auto* number = dialog.Control<QLineEdit>(CMeasureSettingsDlg::kMeasureNumberId);
  EXPECT_FALSE(number->isEnabled());
  EXPECT_FALSE(box(CMeasureSettingsDlg::kToMeasureId)->isEnabled());
  // Turning Jump on picks To Measure and fills in measure 1; al fine stays disabled under that
  // kind of jump.
  box(CMeasureSettingsDlg::kJumpId)->click();
  EXPECT_TRUE(box(CMeasureSettingsDlg::kToMeasureId)->isChecked());
  EXPECT_TRUE(number->isEnabled());
  EXPECT_EQ(number->text(), "1");
  EXPECT_FALSE(box(CMeasureSettingsDlg::kAlFineId)->isEnabled());
  // d. c.: every al box may be checked, one at a time.
  box(CMeasureSettingsDlg::kDaCapoId)->click();
  EXPECT_FALSE(number->isEnabled());
  EXPECT_TRUE(number->text().isEmpty());
  box(CMeasureSettingsDlg::kAlFineId)->click();
  box(CMeasureSettingsDlg::kAlSegnoId)->click();
  EXPECT_FALSE(box(CMeasureSettingsDlg::kAlFineId)->isChecked());
  EXPECT_TRUE(box(CMeasureSettingsDlg::kAlSegnoId)->isChecked());
  // d. s. clears al segno and al coda and keeps al fine.
  box(CMeasureSettingsDlg::kAlFineId)->click();
  box(CMeasureSettingsDlg::kDalSegnoId)->click();
  EXPECT_TRUE(box(CMeasureSettingsDlg::kAlFineId)->isChecked());
  EXPECT_FALSE(box(CMeasureSettingsDlg::kAlSegnoId)->isChecked());
  EXPECT_FALSE(box(CMeasureSettingsDlg::kAlSegnoId)->isEnabled());
  // al coda after al fine clears al fine.
  box(CMeasureSettingsDlg::kToCodaId)->click();
  box(CMeasureSettingsDlg::kAlCodaId)->click();
  EXPECT_FALSE(box(CMeasureSettingsDlg::kAlFineId)->isChecked());
  EXPECT_TRUE(box(CMeasureSettingsDlg::kAlCodaId)->isChecked());
  // on pass counts from 1 and stops at its up-down's range by wrapping.
  box(CMeasureSettingsDlg::kOnPassId)->click();
  auto* pass = dialog.Control<QLineEdit>(CMeasureSettingsDlg::kOnPassNumberId);
  EXPECT_EQ(pass->text(), "1");
  // The bar's add step counts the number down, so one step from 1 wraps round to 5.
  dialog.Control<QScrollBar>(CMeasureSettingsDlg::kOnPassSpinId)->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(pass->text(), "5");
  // Jump off clears the kind, on pass and the measure number.
  box(CMeasureSettingsDlg::kJumpId)->click();
  EXPECT_FALSE(box(CMeasureSettingsDlg::kOnPassId)->isChecked());
  EXPECT_FALSE(box(CMeasureSettingsDlg::kToCodaId)->isChecked());
  // With Jump off, OK reads back fixed values instead of the last ones shown: no kind, 65535 for
  // the measure and 0 for the pass.
  dialog.accept();
  EXPECT_EQ(dialog.jumpKind, MeasureSettingsValues::kNoKind);
  EXPECT_EQ(dialog.toMeasure, 65535);
  EXPECT_EQ(dialog.onPassNumber, 0);
}

TEST_F(SongSettingsTest, MeasureSettingsRepeatPassesAndEndingRows) {
  CMeasureSettingsDlg dialog;
  dialog.tempo = 120;
  dialog.InitDialog();
  auto* passes = dialog.Control<QLineEdit>(CMeasureSettingsDlg::kPassesId);
  auto* endings = dialog.Control<QListWidget>(CMeasureSettingsDlg::kEndingPassesId);
  EXPECT_FALSE(passes->isEnabled());
  dialog.Control<QAbstractButton>(CMeasureSettingsDlg::kRepeatFirstId)->click();
  EXPECT_EQ(passes->text(), "2");
  Type(passes, "0");
  EXPECT_EQ(passes->text(), "0");  // taken while typing
  // Read after the typing, so the comparison below counts only a beep made on leaving the field.
  const int before = beeps;
  Leave(passes);
  EXPECT_EQ(passes->text(), "2");  // refused on leaving
  EXPECT_GT(beeps, before);
  Type(passes, "7");
  Leave(passes);
  // The member already holds the number here, before OK.
  EXPECT_EQ(dialog.passes, 7);
  EXPECT_FALSE(endings->isEnabled());
  dialog.Control<QAbstractButton>(CMeasureSettingsDlg::kEndingFirstId)->click();
  ASSERT_EQ(endings->count(), 10);
  EXPECT_TRUE(endings->item(0)->isSelected());
  // An empty selection is allowed: the mask is read back as 0 and the ending stays on, with no row
  // chosen in its place.
  endings->clearSelection();
  dialog.accept();
  EXPECT_EQ(dialog.endingPasses, 0u);
  EXPECT_TRUE(dialog.endingFirst);
  EXPECT_TRUE(dialog.repeatFirst);
  EXPECT_EQ(dialog.passes, 7);
}

}  // namespace
