// The SELECT dialog: the range, the tracks and the voices a selection takes, and how each rule
// moves the others.
#include "midi_views/widgets/select_events_dlg.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFocusEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "midi/model/song_time.h"
#include "midi/model/tests/midi_test_support.h"
#include "midi_views/widgets/midi_pickers.h"

namespace {

class SelectEventsTest : public MidiDocTest {
 protected:
  SelectEventsTest() {
    SetMidiTimeDisplayFormat(1);
    for (int n = 1; n < 5; ++n) doc.sequence.EnsureTrack(true, n, false, false);
    AddNote(doc.sequence.GetTrack(2), 60, 0, 1536);
    doc.songLength = 1536;
    doc.sequence.BuildMeasureMap(doc.measureMap);
    doc.snapOn = 1;
    doc.snapStep = 96;
  }
  // The dialog on a range, the whole song 0..1536, track 2 current.
  void Open(CSelectEventsDlg& d, int32_t from, int32_t to) {
    d.from = from;
    d.to = to;
    d.fromText = QString::number(from);
    d.toText = QString::number(to);
    d.fullEnd = 1536;
    d.currentTrack = 2;
    d.InitDialog();
  }
  static void TypeAndLeave(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
  }
  static int SelectedRows(const QListWidget* list) { return static_cast<int>(list->selectedItems().size()); }
};

TEST_F(SelectEventsTest, AnEmptyRangeWidensToTheWholeSongWhenATrackIsChosen) {
  CSelectEventsDlg dialog(doc);
  Open(dialog, 384, 384);
  auto* tracks = dialog.Control<QListWidget>(CSelectEventsDlg::kTracksId);
  ASSERT_EQ(tracks->count(), 5);
  EXPECT_EQ(SelectedRows(tracks), 0);
  tracks->item(1)->setSelected(true);
  EXPECT_EQ(dialog.from, 0);
  EXPECT_EQ(dialog.to, 1536);
  EXPECT_EQ(dialog.Control<QLineEdit>(CSelectEventsDlg::kToId)->text(), "1536");
  EXPECT_TRUE(dialog.Control<QCheckBox>(CSelectEventsDlg::kFullId)->isChecked());
  // Deselecting every row collapses the range to its start.
  tracks->clearSelection();
  EXPECT_EQ(dialog.to, dialog.from);
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.eventMask, 0x1FFFFu);
  for (int n = 0; n < 5; ++n) EXPECT_FALSE(doc.sequence.GetTrack(n)->IsSelected()) << n;
}

TEST_F(SelectEventsTest, AllSelectsEveryTrackTheWholeSongAndEveryVoice) {
  CSelectEventsDlg dialog(doc);
  Open(dialog, 384, 768);
  dialog.Control<QPushButton>(CSelectEventsDlg::kAllButtonId)->click();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_EQ(dialog.from, 0);
  EXPECT_EQ(dialog.to, 1536);
  EXPECT_EQ(dialog.eventMask, 0x1FFFFu);
  for (int n = 0; n < 5; ++n) EXPECT_TRUE(doc.sequence.GetTrack(n)->IsSelected()) << n;
}

TEST_F(SelectEventsTest, TheEndsPushEachOtherAndSnapToTheGrid) {
  CSelectEventsDlg dialog(doc);
  Open(dialog, 384, 768);
  auto* from = dialog.Control<QLineEdit>(CSelectEventsDlg::kFromId);
  auto* to = dialog.Control<QLineEdit>(CSelectEventsDlg::kToId);
  TypeAndLeave(to, "250");  // up to the grid: 288, before From
  EXPECT_EQ(dialog.to, 288);
  EXPECT_EQ(dialog.from, 288);
  EXPECT_EQ(from->text(), "288");
  TypeAndLeave(to, "700");
  EXPECT_EQ(to->text(), "768");
  auto* fromSpin = dialog.Control<QScrollBar>(CSelectEventsDlg::kFromSpinId);
  TypeAndLeave(from, "740");  // nearest grid point
  EXPECT_EQ(dialog.from, 768);
  fromSpin->triggerAction(QAbstractSlider::SliderSingleStepSub);  // one snap step later, past To
  EXPECT_EQ(dialog.from, 864);
  EXPECT_EQ(dialog.to, 864);
  EXPECT_EQ(to->text(), "864");
  // A letter is taken back.
  QTest::keyClick(from, 'x');
  EXPECT_EQ(from->text(), "864");
}

TEST_F(SelectEventsTest, VoicesTwoAndFourGiveTheirBitsOnly) {
  CSelectEventsDlg dialog(doc);
  Open(dialog, 0, 384);
  auto* all = dialog.Control<QCheckBox>(CSelectEventsDlg::kVoicesAllId);
  auto* voices = dialog.Control<QListWidget>(CSelectEventsDlg::kVoicesId);
  EXPECT_TRUE(all->isChecked());
  EXPECT_TRUE(voices->isHidden());
  all->click();
  EXPECT_FALSE(voices->isHidden());
  ASSERT_EQ(SelectedRows(voices), 1);
  EXPECT_TRUE(voices->item(0)->isSelected());
  voices->clearSelection();  // nothing chosen: All again
  EXPECT_TRUE(all->isChecked());
  EXPECT_TRUE(voices->isHidden());
  all->click();
  voices->item(1)->setSelected(true);
  voices->item(3)->setSelected(true);
  voices->item(0)->setSelected(false);
  dialog.Control<QListWidget>(CSelectEventsDlg::kTracksId)->item(2)->setSelected(true);
  dialog.Control<QPushButton>(1)->click();
  EXPECT_EQ(dialog.eventMask, 0x000Au);
  EXPECT_TRUE(doc.sequence.GetTrack(2)->IsSelected());
  EXPECT_FALSE(doc.sequence.GetTrack(1)->IsSelected());
}

// The range the dialog opens with sets the Full box and picks the rows at once.
TEST_F(SelectEventsTest, TheOpeningRangeRunsTheRangeRule) {
  const struct {
    int32_t from, to;
    bool trackSelectedBefore;
    bool full;
    int selectedRows;
  } cases[] = {
      {384, 768, false, false, 1},  // a range and no row: the current track's row
      {0, 1536, false, true, 1},    // the whole song
      {384, 384, true, false, 0},   // an empty range deselects every row
      {0, 768, true, false, 1},     // rows already chosen stay as they are
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << ".." << c.to);
    doc.sequence.GetTrack(3)->SetSelected(c.trackSelectedBefore);
    CSelectEventsDlg dialog(doc);
    Open(dialog, c.from, c.to);
    auto* tracks = dialog.Control<QListWidget>(CSelectEventsDlg::kTracksId);
    EXPECT_EQ(dialog.Control<QCheckBox>(CSelectEventsDlg::kFullId)->isChecked(), c.full);
    EXPECT_EQ(SelectedRows(tracks), c.selectedRows);
    if (c.selectedRows == 1 && !c.trackSelectedBefore)
      EXPECT_EQ(tracks->selectedItems().front()->data(Qt::UserRole).toInt(), 2) << "the current track";
    doc.sequence.GetTrack(3)->SetSelected(false);
  }
}

}  // namespace
