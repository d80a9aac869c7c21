// METRONOME SETTINGS, PASTE SPECIAL, Program Change, Velocity and Duration and Track Properties:
// the arrows' limits, what typing may leave in a field, and what OK reads back.
#include "midi_views/widgets/midi_edit_dlgs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "midi/model/song_time.h"
#include "midi/model/tests/midi_test_support.h"
#include "midi_views/widgets/midi_pickers.h"

namespace {

// Fixture for the dialog tests: two output ports, a song of 1536 ticks, a snap grid of 96 ticks
// and a counter of beeps. The device tables, the masks and the beep hook are global, so the
// destructor puts them back for the next test.
class EditDialogsTest : public MidiDocTest {
 protected:
  // The copies are taken in the initialiser list, before the body writes over the global tables.
  EditDialogsTest() : saved_(TheMidiDeviceTables()), masks_(CurrentDeviceMasks()) {
    MidiDeviceTables& t = TheMidiDeviceTables();
    t.outputCount = 2;
    for (int i = 0; i < 2; ++i) {
      t.outputs[i] = MidiOutputPort{};
      std::snprintf(t.outputs[i].caps.name, sizeof t.outputs[i].caps.name, "Out %d", i);
      t.outputs[i].instrumentSets.push_back(MidiInstrumentSet{});
    }
    // The first value is the input mask and the second the output mask. Output mask 3 has bits 0
    // and 1 set, so both ports made above are enabled.
    CurrentDeviceMasks() = {1, 3};
    previous_ = SetMidiBeepHook([this] { ++beeps; });
    SetMidiTimeDisplayFormat(1);
    doc.songLength = 4 * 384;
    doc.sequence.BuildMeasureMap(doc.measureMap);
    // The grid decides the times expected below: 500 snaps to 480, and a time arrow steps from 96
    // to 192.
    doc.snapOn = 1;
    doc.snapStep = 96;
  }
  ~EditDialogsTest() override {
    SetMidiBeepHook(std::move(previous_));
    TheMidiDeviceTables() = saved_;
    CurrentDeviceMasks() = masks_;
  }
  // Replaces the whole text one key at a time. Posted events run after each key, so the field's
  // check of one character is finished before the next arrives.
  static void Type(QLineEdit* edit, const char* text) {
    edit->selectAll();
    for (const char* c = text; *c; ++c) {
      QTest::keyClick(edit, *c);
      QCoreApplication::processEvents();
    }
  }
  // Sends the focus event straight to the field, so its check on leaving runs without a shown or
  // active window.
  static void Leave(QLineEdit* edit) {
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }
  // Code 0 is the step that raises the value and any other code the step that lowers it, as on an
  // up-down control whose upper arrow subtracts in scroll bar terms.
  static void Press(QScrollBar* arrows, int code, int times = 1) {
    for (int i = 0; i < times; ++i)
      arrows->triggerAction(code == 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
  }
  int beeps = 0;

 private:
  MidiDeviceTables saved_;
  MidiDeviceMasks masks_;
  MidiBeepHook previous_;
};

TEST_F(EditDialogsTest, MetronomeSynchroZeroesTheLeadInAndTheArrowsKeepTo0To127) {
  CMetronomeSettingsDlg dialog;
  dialog.metronomeOn = true;
  dialog.primaryVolume = 126;
  dialog.secondaryVolume = 1;
  dialog.primaryPitch = 42;
  // The members are set first because InitDialog loads the controls from them.
  dialog.InitDialog();
  auto* leadIn = dialog.Control<QLineEdit>(CMetronomeSettingsDlg::kLeadInId);
  auto* synchro = dialog.Control<QCheckBox>(CMetronomeSettingsDlg::kSynchroOnId);
  auto* pitch = dialog.Control<QComboBox>(CMetronomeSettingsDlg::kPrimaryPitchId);
  EXPECT_EQ(dialog.Control<QComboBox>(CMetronomeSettingsDlg::kPortId)->count(), 2);  // no "All devices"
  EXPECT_EQ(dialog.Control<QComboBox>(CMetronomeSettingsDlg::kChannelId)->currentText(), "10");
  EXPECT_EQ(pitch->currentIndex(), 42);
  Type(leadIn, "3");
  Leave(leadIn);
  // Lead-in and synchro exclude each other: checking synchro turns the 3 into 0, and raising the
  // lead-in to 1 then clears the check.
  synchro->click();
  EXPECT_EQ(leadIn->text(), "0");
  Press(dialog.Control<QScrollBar>(CMetronomeSettingsDlg::kLeadInArrowsId), 0);
  EXPECT_EQ(leadIn->text(), "1");
  EXPECT_FALSE(synchro->isChecked());
  // Three steps from 126 reach 127 and stay there, and three steps down from 1 stay at 0. These
  // arrows stop at the limits and do not wrap.
  Press(dialog.Control<QScrollBar>(CMetronomeSettingsDlg::kPrimaryArrowsId), 0, 3);
  EXPECT_EQ(dialog.Control<QLineEdit>(CMetronomeSettingsDlg::kPrimaryVolumeId)->text(), "127");
  Press(dialog.Control<QScrollBar>(CMetronomeSettingsDlg::kSecondaryArrowsId), 1, 3);
  EXPECT_EQ(dialog.Control<QLineEdit>(CMetronomeSettingsDlg::kSecondaryVolumeId)->text(), "0");
  // 2 and 20 are accepted as they are typed. The last 0 would make 200, above 127, so that key
  // alone is taken back.
  Type(dialog.Control<QLineEdit>(CMetronomeSettingsDlg::kSecondaryVolumeId), "200");
  EXPECT_EQ(dialog.Control<QLineEdit>(CMetronomeSettingsDlg::kSecondaryVolumeId)->text(), "20");  // 200 does not fit
  // Another channel fills the pitch lists again and keeps the rows.
  QTest::keyClick(dialog.Control<QComboBox>(CMetronomeSettingsDlg::kChannelId), Qt::Key_Home);
  EXPECT_EQ(pitch->currentIndex(), 42);
  dialog.Control<QCheckBox>(CMetronomeSettingsDlg::kMetronomeOnId)->click();
  // Button 1 is OK. Its click copies the controls into the members, which is why they are checked
  // only afterwards.
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.leadIn, 1);
  EXPECT_EQ(dialog.primaryVolume, 127);
  EXPECT_EQ(dialog.secondaryVolume, 20);
  // The member counts channels from 0 while the list shows them from 1, so the first row gives 0
  // and the earlier "10" stood for 9.
  EXPECT_EQ(dialog.channel, 0);
  EXPECT_FALSE(dialog.metronomeOn);
  EXPECT_FALSE(dialog.synchroOn);
}

TEST_F(EditDialogsTest, PasteSpecialRepetitionsAndTheSnappedStartTime) {
  // Creates track 1 before the dialog opens, as the dialog is told to select it.
  doc.sequence.EnsureTrack(true, 1, false, false);
  CPasteSpecialDlg dialog(doc);
  dialog.track = 1;
  dialog.trackMode = 1;
  dialog.startTime = "0";
  dialog.InitDialog();
  auto* repetitions = dialog.Control<QLineEdit>(CPasteSpecialDlg::kRepetitionsId);
  EXPECT_EQ(dialog.Control<QComboBox>(CPasteSpecialDlg::kTrackId)->currentData().toInt(), 1);
  struct Typed {
    const char* text;
    const char* shown;
  } typed[] = {{"00", "1"}, {"101", "10"}, {"5x", "5"}};
  // The field takes 1 to 100. A lone 0 is refused and the 1 comes back, 101 loses its last digit,
  // and the letter after 5 is dropped.
  for (const Typed& t : typed) {
    Type(repetitions, t.text);
    EXPECT_EQ(repetitions->text(), t.shown) << t.text;
  }
  Type(repetitions, "7");
  QTest::keyClick(repetitions, Qt::Key_Home);
  // Leading zeros are allowed while the number stays in range: 07 and 007 both read as 7, unlike
  // the bare 0 refused above.
  QTest::keyClicks(repetitions, "00");
  EXPECT_EQ(repetitions->text(), "007");
  Type(repetitions, "99");
  auto* arrows = dialog.Control<QScrollBar>(CPasteSpecialDlg::kRepetitionsArrowsId);
  Press(arrows, 0, 3);
  EXPECT_EQ(repetitions->text(), "100");
  // 120 steps are more than the 99 between 100 and 1, so this also shows that the arrow stops at
  // 1.
  Press(arrows, 1, 120);
  EXPECT_EQ(repetitions->text(), "1");
  // Leaves 007 in the field, so that OK has to read it as the number 7.
  Type(repetitions, "7");
  QTest::keyClick(repetitions, Qt::Key_Home);
  QTest::keyClicks(repetitions, "00");
  auto* time = dialog.Control<QLineEdit>(CPasteSpecialDlg::kTimeId);
  // 500 lies between the grid points 480 and 576 and is nearer to 480. Snapping happens on
  // leaving, not while typing, and the lower arrow then goes one step of 96 to 384.
  Type(time, "500");
  Leave(time);
  EXPECT_EQ(time->text(), "480");  // the nearest grid point
  Press(dialog.Control<QScrollBar>(CPasteSpecialDlg::kTimeArrowsId), 1);
  EXPECT_EQ(time->text(), "384");
  dialog.Control<QAbstractButton>(CPasteSpecialDlg::kReplaceId)->click();
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.repetitions, 7);
  EXPECT_EQ(dialog.startTime, "384");
  EXPECT_EQ(dialog.pasteMode, 2);
  EXPECT_EQ(dialog.trackMode, 1);
  EXPECT_EQ(dialog.track, 1);
}

TEST_F(EditDialogsTest, ProgramChangeKeepsEachChannelsProgramAndABadTimeKeepsItOpen) {
  AddEnd(track, 4 * 384);  // the song's end bounds the time
  CProgramChangeDlg dialog(&doc);
  // Channels 0 and 1 start with different programs, so a switch of channel must show in the
  // program list.
  dialog.programs[0] = 5;
  dialog.programs[1] = 40;
  dialog.program = 5;
  dialog.time = 96;
  dialog.InitDialog();
  auto* programs = dialog.Control<QComboBox>(CProgramChangeDlg::kInstrumentId);
  auto* voices = dialog.Control<QComboBox>(CProgramChangeDlg::kVoiceId);
  ASSERT_EQ(programs->count(), 128);
  EXPECT_EQ(programs->currentIndex(), 5);
  // The new choice has to be kept for channel 0 at once, because the next key switches the list to
  // channel 1. Coming back must show 6, not the 5 it was loaded with.
  QTest::keyClick(programs, Qt::Key_Down);  // channel 1 takes program 6
  QTest::keyClick(voices, Qt::Key_Down);   // channel 2 shows its own
  EXPECT_EQ(programs->currentIndex(), 40);
  QTest::keyClick(voices, Qt::Key_Up);
  EXPECT_EQ(programs->currentIndex(), 6);
  auto* time = dialog.Control<QLineEdit>(CProgramChangeDlg::kTimeId);
  EXPECT_EQ(time->text(), "96");
  Press(dialog.Control<QScrollBar>(CProgramChangeDlg::kTimeArrowsId), 0);
  EXPECT_EQ(time->text(), "192");
  // setText bypasses the keyboard, so the bad text is still there when OK checks the time. OK then
  // beeps once and does not accept.
  time->setText("x");
  dialog.Control<QPushButton>(1)->click();
  EXPECT_NE(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(beeps, 1);
  // 200 is off the 96-tick grid yet comes back as 200: OK does not snap a time set this way.
  time->setText("200");
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.program, 6);
  EXPECT_EQ(dialog.channel, 0);
  EXPECT_EQ(dialog.time, 200);
}

TEST_F(EditDialogsTest, VelocityAndDurationWidenTheBarAndNeverShow0) {
  CVelocityDurationDlg dialog;
  dialog.InitDialog();
  auto* velocity = dialog.Control<QLineEdit>(CVelocityDurationDlg::kVelocityId);
  auto* bar = dialog.Control<QScrollBar>(CVelocityDurationDlg::kVelocityBarId);
  EXPECT_EQ(velocity->text(), "100");
  EXPECT_EQ(bar->maximum(), 200);
  // 350 is above the bar's maximum of 200. Leaving the field raises the maximum first, since a
  // scroll bar clamps its value to its range.
  Type(velocity, "350");
  Leave(velocity);
  EXPECT_EQ(bar->maximum(), 350);
  EXPECT_EQ(bar->value(), 350);
  Type(velocity, "0");
  EXPECT_EQ(velocity->text(), "350");  // no non-zero digit
  // The bar's lowest position is 1, so neither typing nor scrolling brings the velocity to 0.
  bar->triggerAction(QAbstractSlider::SliderToMinimum);
  EXPECT_EQ(velocity->text(), "1");
  auto* duration = dialog.Control<QScrollBar>(CVelocityDurationDlg::kDurationBarId);
  duration->triggerAction(QAbstractSlider::SliderPageStepSub);
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.velocity, 1);
  EXPECT_EQ(dialog.duration, 90);
  EXPECT_EQ(dialog.anchor, 0);
}

TEST_F(EditDialogsTest, TrackPropertiesTransposeLimitsAndTheTempoTracksButtons) {
  CTrackPropertiesDlg dialog;
  dialog.name = "Piano";
  dialog.track = 2;
  dialog.InitDialog();
  auto* transpose = dialog.Control<QLineEdit>(CTrackPropertiesDlg::kTransposeId);
  struct Typed {
    const char* text;
    const char* shown;
  } typed[] = {{"-65", "-6"}, {"65", "6"}, {"-64", "-64"}, {"64", "64"}, {"12ab", "12"}};
  // The limits are -64 and 64. A lone minus sign must pass as the start of a number: "-65" goes
  // through "-" and "-6" before the 5 is refused.
  for (const Typed& t : typed) {
    Type(transpose, t.text);
    EXPECT_EQ(transpose->text(), t.shown) << t.text;
  }
  Type(transpose, "64");
  // The refused keys above have already beeped, so the arrow at the limit is measured against the
  // count so far.
  const int before = beeps;
  Press(dialog.Control<QScrollBar>(CTrackPropertiesDlg::kTransposeArrowsId), 0);
  EXPECT_EQ(transpose->text(), "64");
  EXPECT_GT(beeps, before);
  EXPECT_TRUE(dialog.Control<QPushButton>(CTrackPropertiesDlg::kDuplicateId)->isEnabled());
  EXPECT_TRUE(dialog.Control<QPushButton>(CTrackPropertiesDlg::kDeleteId)->isEnabled());
  dialog.Control<QCheckBox>(CTrackPropertiesDlg::kTempoId)->setChecked(true);
  EXPECT_FALSE(dialog.Control<QPushButton>(CTrackPropertiesDlg::kDuplicateId)->isEnabled());
  EXPECT_FALSE(dialog.Control<QPushButton>(CTrackPropertiesDlg::kDeleteId)->isEnabled());
  EXPECT_FALSE(dialog.Control<QPushButton>(CTrackPropertiesDlg::kPianoRollId)->isEnabled());
  EXPECT_FALSE(transpose->isEnabled());
  // The button closes the dialog as accepted and records which action was chosen. The transpose of
  // 64 is still read back although its field is now disabled.
  dialog.Control<QPushButton>(CTrackPropertiesDlg::kNewTrackId)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.action, CTrackPropertiesDlg::kNewTrack);
  EXPECT_EQ(dialog.transpose, 64);
  EXPECT_TRUE(dialog.tempoTrack);

  // With track 0 and busy set, Duplicate and Delete are disabled from the start, while a new track
  // can still be made.
  CTrackPropertiesDlg tempoTrack;
  tempoTrack.track = 0;
  tempoTrack.busy = true;
  tempoTrack.InitDialog();
  EXPECT_FALSE(tempoTrack.Control<QPushButton>(CTrackPropertiesDlg::kDuplicateId)->isEnabled());
  EXPECT_FALSE(tempoTrack.Control<QPushButton>(CTrackPropertiesDlg::kDeleteId)->isEnabled());
  EXPECT_TRUE(tempoTrack.Control<QPushButton>(CTrackPropertiesDlg::kNewTrackId)->isEnabled());
}

}  // namespace
