// The Virtual Drum Kit Definition dialog: its rows, the key capture and the drum choice, the
// duplicates refused on OK, and the "VDK" table it stores.
#include "midi_views/widgets/drum_kit_definition_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "settings/settings_records.h"
#include "shell/message_box.h"

namespace {

// The dialog works on the global theDrumKitSettings, so each test starts from the default table
// and puts the previous one back. The modal log and scripts are global too and are cleared, so
// nothing recorded or queued by another test is taken for this one's.
class DrumKitDefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = theDrumKitSettings;
    ResetDrumKitSettings(theDrumKitSettings);
    ClearModalLog();
    ClearModalScripts();
  }
  void TearDown() override {
    theDrumKitSettings = saved_;
    ClearModalScripts();
  }
  // Takes an int because callers also pass the key part of a stored key code; for letters that
  // value is the same as the Qt key. The release follows even when the press has already ended a
  // capture.
  static void Key(QWidget* to, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyPress(to, static_cast<Qt::Key>(key), modifiers);
    QTest::keyRelease(to, static_cast<Qt::Key>(key), modifiers);
  }
  // The first row with the note, or -1 if there is none. Rows move when their note changes, so
  // look the row up again after an edit.
  static int RowOfNote(const CDrumKitDefinitionDlg& d, int note) {
    const std::vector<DrumKeyRow> rows = d.Rows();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].note == note) return static_cast<int>(i);
    return -1;
  }
  // The Delete and Change Key buttons act on the list's current item, so select before clicking
  // them.
  static void Select(CDrumKitDefinitionDlg& d, int row) { d.list()->setCurrentItem(d.list()->topLevelItem(row)); }

 private:
  DrumKitSettings saved_{};
};

TEST_F(DrumKitDefinitionTest, TheDefaultRowsFromHighestToLowestNote) {
  CDrumKitDefinitionDlg d(1);
  const std::vector<DrumKeyRow> rows = d.Rows();
  ASSERT_EQ(rows.size(), 16u);
  EXPECT_EQ(rows.front().note, 81);
  EXPECT_EQ(rows.back().note, 35);
  // Read backwards the notes must not fall, so from the top the list runs from high to low.
  EXPECT_TRUE(std::is_sorted(rows.rbegin(), rows.rend(), [](auto& a, auto& b) { return a.note < b.note; }));
  const QTreeWidgetItem* last = d.list()->topLevelItem(15);
  EXPECT_EQ(last->text(0), "Acou Bass Drum");
  EXPECT_EQ(last->text(1), "Z");
  EXPECT_EQ(d.list()->topLevelItem(RowOfNote(d, 46))->text(1), ",");
  EXPECT_TRUE(d.kit().IsOn()) << "keys pressed in the dialog sound";
  EXPECT_TRUE(d.prompt()->isHidden());
  EXPECT_TRUE(d.drumList()->isHidden());
}

TEST_F(DrumKitDefinitionTest, AddCapturesAKeyThenChoosesTheDrum) {
  CDrumKitDefinitionDlg d(1);
  d.show();
  d.button(CDrumKitDefinitionDlg::kAddId)->click();
  EXPECT_EQ(d.mode(), CDrumKitDefinitionDlg::Mode::kKeyCapture);
  EXPECT_FALSE(d.prompt()->isHidden());
  EXPECT_FALSE(d.button(CDrumKitDefinitionDlg::kDefaultId)->isEnabled());
  // Note 0 sorts below every drum of the kit, so the unfinished row is the last one until its drum
  // is chosen.
  EXPECT_EQ(d.Rows().back(), (DrumKeyRow{0, 'A'})) << "a new row: the A key and note 0";
  // Shift alone and Alt combinations leave the capture open; Shift+Q ends it.
  Key(&d, Qt::Key_Shift, Qt::ShiftModifier);
  Key(&d, Qt::Key_Q, Qt::AltModifier);
  Key(&d, Qt::Key_F10);
  EXPECT_EQ(d.mode(), CDrumKitDefinitionDlg::Mode::kKeyCapture);
  Key(&d, Qt::Key_Q, Qt::ShiftModifier);
  EXPECT_EQ(d.Rows().back(), (DrumKeyRow{0, MakeVdkKeyCode('Q', true, false)}));
  // Then the drum of the new row.
  EXPECT_EQ(d.mode(), CDrumKitDefinitionDlg::Mode::kInstrumentChoice);
  EXPECT_FALSE(d.drumList()->isHidden());
  // Ends the choice directly with note 37 instead of picking an entry in the drum list.
  d.EndInstrumentChoice(37);
  EXPECT_EQ(d.mode(), CDrumKitDefinitionDlg::Mode::kIdle);
  const int row = RowOfNote(d, 37);
  ASSERT_GE(row, 0);
  EXPECT_EQ(d.list()->topLevelItem(row)->text(1), "Q + Shift");
  EXPECT_EQ(d.list()->currentItem(), d.list()->topLevelItem(row)) << "the row at its sorted place, selected";
  EXPECT_EQ(d.kit().NoteOfKey(MakeVdkKeyCode('Q', true, false)), 37) << "the dialog's kit has the key";
}

TEST_F(DrumKitDefinitionTest, EscAndCancelEndACaptureWithoutChange) {
  CDrumKitDefinitionDlg d(1);
  // Shown because isVisible below tells an ended capture from a closed dialog.
  d.show();
  Select(d, RowOfNote(d, 38));
  // Both ways out start from the same selected row, and its key must still be 'C' after each.
  for (const bool esc : {true, false}) {
    SCOPED_TRACE(esc ? "Esc" : "Cancel");
    d.button(CDrumKitDefinitionDlg::kChangeKeyId)->click();
    ASSERT_EQ(d.mode(), CDrumKitDefinitionDlg::Mode::kKeyCapture);
    if (esc) Key(&d, Qt::Key_Escape);
    else d.reject();
    EXPECT_EQ(d.mode(), CDrumKitDefinitionDlg::Mode::kIdle);
    EXPECT_TRUE(d.isVisible()) << "only the capture ended";
    EXPECT_EQ(d.Rows()[static_cast<size_t>(RowOfNote(d, 38))].key, 'C');
  }
  // Outside a capture Esc is Cancel.
  Key(&d, Qt::Key_Escape);
  EXPECT_FALSE(d.isVisible());
}

TEST_F(DrumKitDefinitionTest, OkRefusesDuplicatesAndStoresTheTable) {
  // Each case gives the full set of rows and the end of the message expected on OK. Keys are
  // checked before drums, so when both repeat only the key is reported. The modifiers are part of
  // a key code, so A and Ctrl+A are distinct.
  const struct {
    const char* name;
    std::vector<DrumKeyRow> rows;  // replacing the defaults
    QString message;               // empty: accepted
  } cases[] = {
      {"a key three times is named once",
       {{38, 'A'}, {40, 'A'}, {42, 'A'}, {44, 'B'}},
       LoadResString(300).replace("%s", "   A")},
      {"a drum twice",
       {{38, 'A'}, {38, 'B'}, {36, 'C'}},
       LoadResString(301).replace("%s", "\n   Acou Snare")},
      {"keys before drums", {{38, 'A'}, {38, 'A'}}, LoadResString(300).replace("%s", "   A")},
      {"distinct rows", {{38, 'A'}, {36, MakeVdkKeyCode('A', false, true)}}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetDrumKitSettings(theDrumKitSettings);
    ClearModalLog();
    // Queued before RunDrumKitDefinition, which runs the dialog modally: the script does the
    // user's work while that call is in progress.
    PushModalScript([&c](QDialog& dialog) {
      auto& d = static_cast<CDrumKitDefinitionDlg&>(dialog);
      // Each click removes the row at index 0 and the next one moves up, so the loop ends with an
      // empty list.
      while (d.list()->topLevelItemCount()) {
        Select(d, 0);
        d.button(CDrumKitDefinitionDlg::kDeleteId)->click();
      }
      // A row needs these steps in this order: Add opens the capture, the key ends it and opens
      // the drum choice, and EndInstrumentChoice files the row under its note.
      for (const DrumKeyRow& row : c.rows) {
        d.button(CDrumKitDefinitionDlg::kAddId)->click();
        Key(&d, row.key & kVdkKeyMask, (row.key & kVdkShift ? Qt::ShiftModifier : Qt::NoModifier) |
                                                 (row.key & kVdkCtrl ? Qt::ControlModifier : Qt::NoModifier));
        d.EndInstrumentChoice(row.note);
      }
      // Queued before accept, because a refusal opens its message box inside that call and
      // something has to close it. A script left unused is dropped in TearDown.
      PushModalScript([](QDialog& box) { box.done(IDOK); });
      d.accept();
    });
    const bool accepted = RunDrumKitDefinition(1, nullptr);
    EXPECT_EQ(accepted, c.message.isEmpty());
    if (!c.message.isEmpty()) {
      // Two entries: the dialog itself and the message box it opened.
      ASSERT_EQ(ModalLog().size(), 2);
      EXPECT_TRUE(ModalLog().back().endsWith(c.message)) << ModalLog().back().toStdString();
      // The table holds one 16-bit little-endian key code per note, at byte 2 * note: note 35 is
      // at byte 70. Its default 'Z' shows that a refused OK wrote nothing.
      EXPECT_EQ(GetLE16(theDrumKitSettings.bytes, 2 * 35), 'Z') << "the table unchanged";
      continue;
    }
    // OK stores the rows as the "VDK" table: one key per drum, nothing else.
    EXPECT_EQ(GetLE16(theDrumKitSettings.bytes, 2 * 38), 'A');
    EXPECT_EQ(GetLE16(theDrumKitSettings.bytes, 2 * 36), MakeVdkKeyCode('A', false, true));
    // Note 35 had a key by default but has no row now, so OK must clear its entry to 0.
    EXPECT_EQ(GetLE16(theDrumKitSettings.bytes, 2 * 35), 0);
  }
}

TEST_F(DrumKitDefinitionTest, DefaultAndDelete) {
  CDrumKitDefinitionDlg d(1);
  Select(d, 0);
  d.button(CDrumKitDefinitionDlg::kDeleteId)->click();
  EXPECT_EQ(d.Rows().size(), 15u);
  EXPECT_EQ(d.list()->currentItem(), d.list()->topLevelItem(0)) << "the row now at that index";
  // 'K' belonged to the deleted top row, note 81; a key without a drum gives 0.
  EXPECT_EQ(d.kit().NoteOfKey('K'), 0) << "the kit follows the rows";
  // 15 rows are left, so 14 is the last. Nothing moves up into its place, and the selection falls
  // back to 13.
  Select(d, 14);
  d.button(CDrumKitDefinitionDlg::kDeleteId)->click();
  EXPECT_EQ(d.list()->currentItem(), d.list()->topLevelItem(13)) << "the last row";
  d.button(CDrumKitDefinitionDlg::kDefaultId)->click();
  EXPECT_EQ(d.Rows().size(), 16u);
  EXPECT_EQ(d.kit().NoteOfKey('K'), 81);
}

}  // namespace
