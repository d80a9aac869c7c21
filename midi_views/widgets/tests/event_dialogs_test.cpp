// The Note Event, Create New Event and New View dialogs: what they show for a note, a kind mask and
// a song's tracks, what typing and the arrows do, and what OK and Cancel give back.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include "midi/model/song_time.h"
#include "midi/model/tests/midi_test_support.h"
#include "midi_views/widgets/midi_pickers.h"
#include "midi_views/widgets/new_event_dlg.h"
#include "midi_views/widgets/new_view_dlg.h"
#include "midi_views/widgets/note_event_dlg.h"

namespace {

class EventDialogsTest : public MidiDocTest {
 protected:
  EventDialogsTest() {
    previous_ = SetMidiBeepHook([this] { ++beeps; });
    SetMidiTimeDisplayFormat(2);
    doc.songLength = 8 * 384;
    doc.sequence.BuildMeasureMap(doc.measureMap);
  }
  ~EventDialogsTest() override {
    SetMidiBeepHook(std::move(previous_));
    SetMidiTimeDisplayFormat(1);
  }
  // A note dialog on a note of `channel` at pitch 38, shown.
  void Open(CNoteEventDlg& dialog, int channel) {
    note = AddNote(track, 38, 384, 480, channel);
    dialog.note = note;
    dialog.pitch = 38;
    dialog.channel = channel;
    dialog.track = 0;
    dialog.InitDialog();
  }
  int beeps = 0;
  CNoteEvent* note = nullptr;

 private:
  MidiBeepHook previous_;
};

TEST_F(EventDialogsTest, NoteEventShowsTheNoteAndDrumNamesOnADrumChannel) {
  CNoteEventDlg dialog;
  Open(dialog, 9);
  auto* pitches = dialog.Control<QComboBox>(CNoteEventDlg::kPitchId);
  auto* voices = dialog.Control<CChanComboBox>(CNoteEventDlg::kChannelId);
  ASSERT_EQ(pitches->count(), 96);
  EXPECT_EQ(pitches->currentIndex(), 107 - 38);
  EXPECT_TRUE(pitches->currentText().contains("Snare")) << pitches->currentText().toStdString();
  EXPECT_EQ(voices->Channel(), 9);
  EXPECT_EQ(dialog.Control<QLineEdit>(CNoteEventDlg::kStartId)->text(), "2:1:000");
  // A melodic voice names the keys; the same row stays chosen.
  QTest::keyClick(voices, Qt::Key_Home);
  EXPECT_EQ(pitches->currentText(), "D-3");
  EXPECT_EQ(pitches->currentIndex(), 107 - 38);
  // Cancel leaves the note's channel as it was.
  dialog.reject();
  EXPECT_EQ(note->GetChannel(), 9);
  EXPECT_EQ(dialog.channel, 9);
}

TEST_F(EventDialogsTest, NoteEventTypingIsCheckedTheSpinStopsAtTheEndsAndOkReadsTheFields) {
  CNoteEventDlg dialog;
  Open(dialog, 0);
  auto* start = dialog.Control<QLineEdit>(CNoteEventDlg::kStartId);
  auto* velocity = dialog.Control<QLineEdit>(CNoteEventDlg::kVelocityId);
  auto* pitches = dialog.Control<QComboBox>(CNoteEventDlg::kPitchId);
  auto* spin = dialog.Control<QScrollBar>(CNoteEventDlg::kPitchSpinId);
  start->setText("");
  QTest::keyClicks(start, "2:1:x");
  EXPECT_EQ(start->text(), "2:1:");  // the letter is taken back
  EXPECT_EQ(beeps, 1);
  QTest::keyClicks(start, "48");
  velocity->selectAll();
  QTest::keyClicks(velocity, "90");
  pitches->setCurrentIndex(1);
  spin->triggerAction(QAbstractSlider::SliderSingleStepSub);  // up: a semitone higher
  EXPECT_EQ(pitches->currentIndex(), 0);
  spin->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(pitches->currentIndex(), 0);  // stops at the first item
  pitches->setCurrentIndex(95);
  spin->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(pitches->currentIndex(), 95);  // and at the last
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.pitch, 12);
  EXPECT_EQ(dialog.start, 384 + 48);
  EXPECT_EQ(dialog.duration, 96);
  EXPECT_EQ(dialog.velocity, 90);
}

TEST_F(EventDialogsTest, CreateNewEventOffersTheKindsOfTheMaskAndTheDefinedControllers) {
  auto items = [](const QComboBox* combo) {
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i) texts << combo->itemText(i);
    return texts;
  };
  const QStringList channelKinds = {"Poly. key press.", "Control Change", "Program Change", "Channel Presure",
                                    "Pitch Bend Change"};
  struct Case {
    uint16_t mask;
    QStringList kinds;
  } cases[] = {
      {0x20, channelKinds},
      {0x1, {"Note On"}},
      {0x4, channelKinds + QStringList{"Meta Event"}},
  };
  for (const Case& c : cases) {
    CNewEventDlg dialog;
    dialog.kindMask = c.mask;
    dialog.InitDialog();
    EXPECT_EQ(items(dialog.Control<QComboBox>(CNewEventDlg::kTypeId)), c.kinds) << c.mask;
  }
  CNewEventDlg dialog;
  dialog.kindMask = 0x4;
  dialog.InitDialog();
  auto* types = dialog.Control<QComboBox>(CNewEventDlg::kTypeId);
  auto* subtypes = dialog.Control<QComboBox>(CNewEventDlg::kSubtypeId);
  EXPECT_EQ(types->currentText(), "Program Change");  // the preset
  EXPECT_FALSE(subtypes->isEnabled());
  types->setCurrentIndex(types->findText("Control Change"));
  EXPECT_TRUE(subtypes->isEnabled());
  EXPECT_FALSE(items(subtypes).contains("@ Undefined"));
  subtypes->setCurrentIndex(subtypes->findData(CNewEventDlg::kFirstController + 7));
  EXPECT_EQ(subtypes->currentText(), "@ Volume");
  dialog.accept();
  EXPECT_EQ(dialog.type, CNewEventDlg::kControlChange);
  EXPECT_EQ(dialog.subtype, 20587);
  types->setCurrentIndex(types->findText("Meta Event"));
  EXPECT_EQ(subtypes->count(), 15);
  types->setCurrentIndex(types->findText("Channel Presure"));
  EXPECT_FALSE(subtypes->isEnabled());
  EXPECT_EQ(subtypes->count(), 0);
}

TEST_F(EventDialogsTest, NewViewHidesTheTempoTrackOffersANewOneAndReadsTheRow) {
  doc.sequence.EnsureTrack(true, 1, false, false);
  doc.sequence.EnsureTrack(true, 2, false, false);
  doc.sequence.header().format = 1;
  auto rows = [](const QListWidget* list) {
    QStringList texts;
    for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
    return texts;
  };
  CNewViewDlg dialog(doc);
  dialog.InitDialog();
  auto* tracks = dialog.Control<QListWidget>(CNewViewDlg::kTrackId);
  auto* type = dialog.Control<QComboBox>(CNewViewDlg::kTypeId);
  ASSERT_EQ(tracks->count(), 3);
  EXPECT_EQ(rows(tracks).last(), "Track  3 : <new track>");
  EXPECT_TRUE(dialog.FirstTrackHidden());
  EXPECT_EQ(tracks->currentRow(), 0);  // track row 1: the second track
  EXPECT_TRUE(tracks->currentItem()->isSelected());
  // The event list shows the tempo track too.
  QTest::keyClick(type, Qt::Key_Down);
  EXPECT_EQ(tracks->count(), 4);
  EXPECT_EQ(tracks->row(tracks->selectedItems().first()), 1);
  // "Over view" takes no track.
  QTest::keyClick(type, Qt::Key_Down);
  EXPECT_FALSE(tracks->isEnabled());
  EXPECT_TRUE(tracks->selectedItems().isEmpty());
  QTest::keyClick(type, Qt::Key_Home);
  EXPECT_EQ(tracks->selectedItems().size(), 1);
  tracks->clearSelection();
  dialog.accept();
  EXPECT_EQ(dialog.trackRow, 0);  // no row: 0
  EXPECT_EQ(dialog.viewType, CNewViewDlg::kPianoRoll);

  // Asked for the hidden tempo track (New Window over the overview, whose track is 0): the first
  // offered row is chosen, so OK never opens the track the list hides.
  CNewViewDlg overview(doc);
  overview.trackRow = 0;
  overview.InitDialog();
  auto* offered = overview.Control<QListWidget>(CNewViewDlg::kTrackId);
  EXPECT_EQ(offered->currentRow(), 0);
  ASSERT_EQ(offered->selectedItems().size(), 1);
  overview.accept();
  EXPECT_EQ(overview.trackRow, 1);

  CNewViewDlg fixed(doc);
  fixed.newTrackOption = true;
  fixed.trackRow = 3;
  fixed.InitDialog();
  EXPECT_FALSE(fixed.Control<QComboBox>(CNewViewDlg::kTypeId)->isEnabled());
  EXPECT_EQ(fixed.Control<QListWidget>(CNewViewDlg::kTrackId)->currentRow(), 2);
}

}  // namespace
