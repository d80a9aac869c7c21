// The New Score dialog in both modes: the first run's Organ, the part mode's four types, the
// stored paper, a Custom layout's staff table, the page check, Page Setup on A4, the Tempo button,
// and what Cancel and OK leave in ScoreDocumentSettings.
#include "score/tools/new_score_dialog.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>

#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"
#include "score/tools/tests/dialog_test.h"
#include "settings/resource_data.h"
#include "settings/settings_records.h"
#include "score/model/score_blocks.h"
#include "score/model/tests/score_fixture.h"
#include "score/tools/page_setup_dialog.h"
#include "shell/message_box.h"

namespace {

// Runs the New Score dialog modally, with scripts that fill it in and press OK or Cancel, and then
// checks what is left behind. A script is pushed before the run and acts while the dialog is open;
// the results are read afterwards from the dialog's settings, its staff table and the global
// theScoreDocumentSettings. The fixture resets that global for each test and restores it, because
// OK on a new score writes to it. Refused input, Cancel and the part mode must leave it byte for
// byte the same.
void Choose(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  // The dialog reacts to a user's choice through activated, which setCurrentIndex does not emit.
  emit list->activated(index);
}
// The layout edits: staves, systems, staff, system and line spacing.
void SetLayout(CNewScoreDlg& d, std::initializer_list<int> values) {
  int i = 0;
  // Edits are filled from index 0 in list order, and as text, so that values out of range reach
  // the dialog's own check on OK.
  for (int v : values) d.LayoutEdit(i++)->setText(QString::number(v));
}
QStringList Entries(QComboBox* list) {
  QStringList names;
  for (int i = 0; i < list->count(); ++i) names << list->itemText(i);
  return names;
}
QByteArray Remembered() {
  // The bytes are copied, so a snapshot taken before a run does not follow later changes.
  // Comparing raw bytes also catches a change in a field that no test names.
  return QByteArray(reinterpret_cast<const char*>(&theScoreDocumentSettings), sizeof theScoreDocumentSettings);
}

class NewScore : public DialogTest {
 protected:
  void SetUp() override {
    DialogTest::SetUp();
    // Must come before the next line, which overwrites the global; TearDown puts this copy back.
    saved_ = theScoreDocumentSettings;
    CResourceData(setting::kScoreDocument, &theScoreDocumentSettings, sizeof theScoreDocumentSettings);
  }
  void TearDown() override {
    DialogTest::TearDown();
    theScoreDocumentSettings = saved_;
  }
  RecordingMessages messages;
  // Declared after messages, so it is destroyed first and the service is released while the object
  // it points to still exists.
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};

 private:
  ScoreDocumentSettings saved_{};
};

}  // namespace

TEST_F(NewScore, AFirstRunOffersOrganOnAStoredPaperMadeLetter) {
  // Neither stored value may survive: the checks after the run expect paper 1 and orientation 1
  // instead of 4 and 2.
  theScoreDocumentSettings.pageType = 4;  // Custom
  theScoreDocumentSettings.pageOrientation = 2;
  CNewScoreDlg dialog;
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CNewScoreDlg&>(d);
    EXPECT_EQ(d.windowTitle(), "New Orvanta Document");
    EXPECT_EQ(Entries(dlg.SystemTypeList()), (QStringList{"Solo / Part", "Piano", "Vocal, Piano", "Solo, Piano",
                                                          "SA, TB", "Duet", "Organ", "Custom"}));
    EXPECT_EQ(dlg.SystemTypeList()->currentText(), "Organ");
    const char* shown[] = {"3", "3", "179", "260", "85"};
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(dlg.LayoutEdit(i)->text(), shown[i]) << i;
      EXPECT_FALSE(dlg.LayoutEdit(i)->isEnabled()) << "only Custom is typed";
    }
    EXPECT_EQ(dlg.TitleEdit()->text(), LoadResString(kNewScoreUntitled));
    EXPECT_TRUE(dlg.TempoButton()->isEnabled());
    PressOk(d);
  });
  ASSERT_EQ(dialog.RunForNewScore(), IDOK);
  const uint8_t* f = dialog.settings.pageFormat;
  EXPECT_EQ(Get16(f, page_format::kSetup), 1) << "Custom paper opens as Letter";
  EXPECT_EQ(Get16(f, page_format::kSetup4), 1) << "portrait";
  // Letter is 8.5 by 11 inches; at 300 units to the inch that is 2550 by 3300.
  EXPECT_EQ(Get16(f, page_format::kWidth), 2550);
  EXPECT_EQ(Get16(f, page_format::kHeight), 3300);
  EXPECT_EQ(Get16(f, page_format::kTopMargin), 400) << "the Organ's margins";
  EXPECT_EQ(dialog.settings.systemType, 6);
  EXPECT_EQ(staff_table::Count(dialog.settings.staffTable), 3);
  EXPECT_EQ(theScoreDocumentSettings.newSystemType, 6) << "remembered";
  EXPECT_EQ(theScoreDocumentSettings.pageType, 1);
}

TEST_F(NewScore, NewPartModeOffersTheFourSingleInstrumentTypes) {
  // The part mode lists four of the eight types, so a list position is not the type: "Duet" is
  // entry 2 but is stored as 5, its place in the full list.
  const int want[] = {0, 1, 5, 6};
  for (int entry = 0; entry < 4; ++entry) {
    SCOPED_TRACE(entry);
    const QByteArray before = Remembered();
    NewScoreSettings settings;
    settings.newScoreMode = 0;
    settings.title = "Sonata";
    settings.composer = "Anon";
    PushModalScript([entry](QDialog& d) {
      auto& dlg = static_cast<CNewScoreDlg&>(d);
      EXPECT_EQ(d.windowTitle(), "New Part Settings");
      EXPECT_EQ(dlg.ListLabel()->text(), "&System Type in Part");
      EXPECT_EQ(Entries(dlg.SystemTypeList()), (QStringList{"Solo / Part", "Piano", "Duet", "Organ"}));
      EXPECT_EQ(dlg.SystemTypeList()->currentIndex(), 0);
      EXPECT_EQ(dlg.TitleEdit()->text(), "Sonata");
      EXPECT_EQ(dlg.ComposerEdit()->text(), "Anon");
      EXPECT_FALSE(dlg.TitleEdit()->isEnabled());
      EXPECT_FALSE(dlg.ComposerEdit()->isEnabled());
      EXPECT_FALSE(dlg.TempoButton()->isEnabled());
      Choose(dlg.SystemTypeList(), entry);
      PressOk(d);
    });
    ASSERT_TRUE(RunNewScoreSettings(settings));
    EXPECT_EQ(settings.systemType, want[entry]);
    EXPECT_EQ(settings.title, "Sonata");
    EXPECT_EQ(Remembered(), before) << "a new part remembers nothing";
  }
}

TEST_F(NewScore, ACustomLayoutWritesTheStaffTable) {
  CNewScoreDlg dialog;
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CNewScoreDlg&>(d);
    Choose(dlg.SystemTypeList(), 1);  // Piano: two staves
    // Custom takes over the layout chosen before it, so passing through Piano first is what makes
    // the staff edit show 2.
    Choose(dlg.SystemTypeList(), 7);  // Custom starts from them
    EXPECT_TRUE(dlg.LayoutEdit(0)->isEnabled());
    EXPECT_EQ(dlg.LayoutEdit(0)->text(), "2");
    SetLayout(dlg, {3, 2, 150, 300, 90});
    PressOk(d);
  });
  ASSERT_EQ(dialog.RunForNewScore(), IDOK);
  uint8_t* t = dialog.settings.staffTable;
  ASSERT_EQ(staff_table::Count(t), 3);
  EXPECT_EQ(Get16(t, staff_table::kSet), 2);
  // The staff spacing of 150 follows the first two staves, and the last staff carries the system
  // spacing of 300, since the next system comes after it.
  const int distances[] = {150, 150, 300};
  for (int i = 0; i < 3; ++i) {
    const uint8_t* e = staff_table::Entry(t, i);
    EXPECT_EQ(e[staff_table::kId], i);
    EXPECT_EQ(e[staff_table::kVoiceInstruments + 3], i);
    EXPECT_EQ(Get16(e, staff_table::kDistance), distances[i]);
  }
  const uint8_t* third = staff_table::Entry(t, 2);
  EXPECT_EQ(third[staff_table::kKind], 0);
  EXPECT_EQ(Get16(third, staff_table::kGroups), 0) << "a staff beyond the template stays ungrouped";
  // Bit 0 is set on both grouped staves, bit 1 on the first alone and bit 2 on the last alone,
  // which gives 0x3 and 0x5.
  EXPECT_EQ(Get16(staff_table::Entry(t, 0), staff_table::kGroups), 0x3);
  EXPECT_EQ(Get16(staff_table::Entry(t, 1), staff_table::kGroups), 0x5);
  EXPECT_EQ(dialog.settings.systemType, 7);
  EXPECT_EQ(theScoreDocumentSettings.newLineSpacing, 90);
}

TEST_F(NewScore, ACustomLayoutOfOneStaffIsAClosedGroup) {
  CNewScoreDlg dialog;
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CNewScoreDlg&>(d);
    Choose(dlg.SystemTypeList(), 7);  // from Organ's three staves
    SetLayout(dlg, {1, 4, 150, 300, 90});
    PressOk(d);
  });
  ASSERT_EQ(dialog.RunForNewScore(), IDOK);
  // A single staff is both the first and the last of its group, so it needs the bits of both: 0x3
  // | 0x5 = 0x7. The mask leaves higher bits unchecked.
  EXPECT_EQ(Get16(staff_table::Entry(dialog.settings.staffTable, 0), staff_table::kGroups) & 0x7, 0x7);
}

TEST_F(NewScore, WhatTheDialogRefusesKeepsItOpen) {
  // The last two cases lie one step outside a limit, 37 over 36 and 29 under 30, and the message
  // names the range. The first keeps its staff count and staff spacing within those ranges, and is
  // refused with a different message for the layout as a whole.
  const struct {
    const char* name;
    std::initializer_list<int> layout;
    QString message;
  } cases[] = {
      {"32 systems of 3 staves at the largest spacings", {3, 32, 300, 500, 300}, LoadResString(38)},
      {"37 staves", {37, 2, 150, 300, 90}, "Please enter an integer between 1 and 36."},
      {"a staff spacing of 29", {2, 2, 29, 300, 90}, "Please enter an integer between 30 and 300."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray before = Remembered();
    messages.shown.clear();
    CNewScoreDlg dialog;
    PushModalScript([&](QDialog& d) {
      auto& dlg = static_cast<CNewScoreDlg&>(d);
      Choose(dlg.SystemTypeList(), 7);
      SetLayout(dlg, c.layout);
      PressOk(d);
      // The script ends without closing the dialog, and a run that ends this way counts as
      // cancelled, hence IDCANCEL below.
      EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    });
    EXPECT_EQ(dialog.RunForNewScore(), IDCANCEL);
    ASSERT_EQ(messages.shown.size(), 1);
    // The recorded string holds the message text after a '|'. Including the bar in the comparison
    // makes the whole text match and not just its end.
    EXPECT_TRUE(messages.shown.front().endsWith("|" + c.message)) << messages.shown.front().toStdString();
    EXPECT_EQ(Remembered(), before);
  }
}

TEST_F(NewScore, PageSetupOnA4TakesTheA4TemplateAndKeepsWhatWasTyped) {
  CNewScoreDlg dialog;
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CNewScoreDlg&>(d);
    Choose(dlg.SystemTypeList(), 0);  // Solo / Part
    EXPECT_EQ(dlg.LayoutEdit(3)->text(), "205");
    dlg.TitleEdit()->setText("Nocturne");
    // Pushed from inside the running script, so it serves the next modal dialog, the Page Setup
    // opened by the click below. That click returns after Page Setup has closed, so the new
    // spacing can be checked at once.
    PushModalScript([](QDialog& page) {
      auto& setup = static_cast<CPageSetupDlg&>(page);
      EXPECT_FALSE(setup.ScopeList()->isEnabled());
      // Paper entries count from 0 and the stored setup from 1: entry 1, A4, ends up as 2 in the
      // page format.
      setup.PaperList()->setCurrentIndex(1);
      setup.IndentList()->setCurrentIndex(4);
      PressOk(page);
    });
    dlg.PageSetupButton()->click();
    EXPECT_EQ(dlg.LayoutEdit(3)->text(), "220") << "the A4 set";
    EXPECT_EQ(dlg.TitleEdit()->text(), "Nocturne");
    PressOk(d);
  });
  ASSERT_EQ(dialog.RunForNewScore(), IDOK);
  EXPECT_EQ(Get16(dialog.settings.pageFormat, page_format::kSetup), 2);
  EXPECT_EQ(dialog.settings.firstSystemIndent, 4);
  EXPECT_EQ(dialog.settings.title, "Nocturne");
  EXPECT_EQ(dialog.settings.systemSpacing, 220);
}

TEST_F(NewScore, TheTempoButtonSetsTheTempo) {
  CNewScoreDlg dialog;
  dialog.settings.tempo = 120;
  PushModalScript([](QDialog& d) {
    PushModalScript([](QDialog& tempo) {
      EXPECT_EQ(tempo.windowTitle(), "Tempo");
      auto* edit = tempo.findChild<QLineEdit*>(QStringLiteral("1152"));
      EXPECT_EQ(edit->text(), "120");
      edit->setText("90");
      PressOk(tempo);
    });
    // The click runs the Tempo dialog to its end, so the new tempo is in place before OK is
    // pressed here.
    static_cast<CNewScoreDlg&>(d).TempoButton()->click();
    PressOk(d);
  });
  ASSERT_EQ(dialog.RunForNewScore(), IDOK);
  EXPECT_EQ(dialog.settings.tempo, 90);
}

TEST_F(NewScore, CancelLeavesTheSettingsAndOkStoresTheNewScoreFields) {
  const QByteArray before = Remembered();
  {
    CNewScoreDlg dialog;
    PushModalScript([](QDialog& d) {
      auto& dlg = static_cast<CNewScoreDlg&>(d);
      Choose(dlg.SystemTypeList(), 7);
      SetLayout(dlg, {4, 3, 160, 280, 80});
      d.reject();
    });
    EXPECT_EQ(dialog.RunForNewScore(), IDCANCEL);
    EXPECT_EQ(Remembered(), before);
  }
  CNewScoreDlg dialog;
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CNewScoreDlg&>(d);
    Choose(dlg.SystemTypeList(), 7);
    SetLayout(dlg, {4, 2, 160, 280, 80});
    PressOk(d);
  });
  ASSERT_EQ(dialog.RunForNewScore(), IDOK);
  const QByteArray after = Remembered();
  // left(9) covers offsets 0 to 8 and mid(36) those from 36 on, which leaves the 27 bytes between
  // them free to change.
  EXPECT_EQ(after.left(9), before.left(9));
  EXPECT_EQ(after.mid(36), before.mid(36)) << "only offsets 9 to 35 change";
  const auto* b = reinterpret_cast<const uint8_t*>(after.constData());
  // The typed layout follows in order: type 7, 4 staves and 2 systems as single bytes at 9, 10 and
  // 11, then the spacings 160, 280 and 80 as 16-bit little-endian values at 12, 14 and 16.
  EXPECT_EQ(b[9], 7);
  EXPECT_EQ(b[10], 4);
  EXPECT_EQ(b[11], 2);
  EXPECT_EQ(GetLE16(b, 12), 160);
  EXPECT_EQ(GetLE16(b, 14), 280);
  EXPECT_EQ(GetLE16(b, 16), 80);
  EXPECT_EQ(b[18], 1);
  EXPECT_EQ(GetLE16(b, 22), 300);
  EXPECT_EQ(GetLE16(b, 24), 2550);
  // The Custom type's margins for Letter (left, top, right, bottom 150, 400, 150, 0) as top,
  // bottom, left, right.
  EXPECT_EQ(GetLE16(b, 28), 400);
  EXPECT_EQ(GetLE16(b, 30), 0);
  EXPECT_EQ(GetLE16(b, 32), 150);
  EXPECT_EQ(GetLE16(b, 34), 150);
}
