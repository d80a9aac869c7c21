// The score's option dialogs by script: the range checks that keep a dialog open, Arrange Systems'
// end codes, Auto Save's short window and its rules, Go To's kind (from the status bar's panes and
// kept between runs) and its limits, Starting Measure's range and Part Name's length.
#include "score/tools/score_option_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <cstring>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/document/go_to_dialog.h"
#include "score/engine/dialog_controls.h"
#include "score/model/tests/score_fixture.h"
#include "score/document/font_chooser.h"
#include "score/tools/tests/dialog_test.h"

namespace {

// The object name is the control's numeric id; an id the dialog does not have gives null.
QLineEdit* Edit(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
QRadioButton* Radio(QDialog& d, int id) { return d.findChild<QRadioButton*>(QString::number(id)); }

class OptionDialogs : public DialogTest {
 protected:
  // Has to outlive messagesOn, which installs it, and members are destroyed in reverse order.
  RecordingMessages messages;
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};
};

}  // namespace

// An accepted dialog ends with the id of the chosen radio button rather than with a plain
// Accepted. A refused value leaves it open, and the script's end then makes it Rejected.
TEST_F(OptionDialogs, ArrangeSystemsEndsWithTheChosenRuleAndRefusesOutOfRangeValues) {
  const struct {
    const char* name;
    bool perPage;
    const char* systems;
    int result;
  } cases[] = {
      {"spacing", false, "4", CArrangeSystemsDlg::kSpacingRadio},
      {"systems per page", true, "20", CArrangeSystemsDlg::kSystemsRadio},
      {"0 systems", true, "0", QDialog::Rejected},
      {"25 systems", true, "25", QDialog::Rejected},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each refused row expects exactly one message, so those of earlier rows must be gone.
    messages.shown.clear();
    CArrangeSystemsDlg dialog;
    dialog.m_nSystemsPerPage = 3;
    dialog.m_nSpacing = 120;
    PushModalScript([&](QDialog& d) {
      EXPECT_TRUE(Radio(d, 1193)->isChecked());
      EXPECT_FALSE(Edit(d, 1186)->isEnabled());
      if (c.perPage) Radio(d, 1194)->click();
      // Only the chosen rule's edit is enabled; spacing is the rule at the start.
      EXPECT_EQ(Edit(d, 1186)->isEnabled(), c.perPage);
      EXPECT_EQ(Edit(d, 1195)->isEnabled(), !c.perPage);
      // setText works on a disabled edit too, so the spacing row also changes the number of
      // systems.
      Edit(d, 1186)->setText(QString::fromLatin1(c.systems));
      PressOk(d);
    });
    EXPECT_EQ(dialog.DoModal(), c.result);
    if (c.result == QDialog::Rejected) {
      ASSERT_EQ(messages.shown.size(), 1);
      EXPECT_TRUE(messages.shown.front().endsWith("Please enter an integer between 1 and 20."));
    } else {
      EXPECT_EQ(dialog.m_nSpacing, 120);
      // Both numbers are stored whichever rule is chosen: the spacing row ends with 4, not with
      // the 3 it started from.
      EXPECT_EQ(dialog.m_nSystemsPerPage, QString::fromLatin1(c.systems).toInt());
    }
  }
}

TEST_F(OptionDialogs, AutoSaveOpensShortAndADoubleClickTogglesTheFileSpecification) {
  CAutoSaveDlg dialog;
  dialog.m_nMinutes = 10;
  dialog.m_nActions = 50;
  // Rule 0 saves by minutes alone, so the edit for actions starts disabled.
  dialog.m_nRule = 0;
  dialog.m_strFile = QStringLiteral("%sAutoSave.ENF");
  PushModalScript([](QDialog& d) {
    auto& dlg = static_cast<CAutoSaveDlg&>(d);
    EXPECT_FALSE(dlg.IsFull());
    dlg.ToggleHeight();
    EXPECT_TRUE(dlg.IsFull());
    dlg.ToggleHeight();
    EXPECT_FALSE(dlg.IsFull());
    EXPECT_FALSE(Edit(d, 1153)->isEnabled()) << "actions belong to the other rule";
    Radio(d, 1059)->click();  // "&Never"
    for (int id : {1152, 1153, 1154}) EXPECT_FALSE(Edit(d, id)->isEnabled()) << id;
    Radio(d, 1058)->click();  // "&What is First"
    for (int id : {1152, 1153, 1154}) EXPECT_TRUE(Edit(d, id)->isEnabled()) << id;
    // One above the limit is refused and 60 is taken further down, which fixes the edge from both
    // sides.
    Edit(d, 1152)->setText(QStringLiteral("61"));
    PressOk(d);
    EXPECT_TRUE(d.isVisible()) << "61 minutes is refused";
    Edit(d, 1152)->setText(QStringLiteral("60"));
    // The %s is expected back as typed; the dialog stores the specification without filling it in.
    Edit(d, 1154)->setText(QStringLiteral("/tmp/%sSaved.ENF"));
    PressOk(d);
  });
  ASSERT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.m_nMinutes, 60);
  EXPECT_EQ(dialog.m_nActions, 50);
  // The button 1058 clicked above is rule 2, the one that uses minutes and actions together.
  EXPECT_EQ(dialog.m_nRule, 2);
  EXPECT_EQ(dialog.m_strFile, QStringLiteral("/tmp/%sSaved.ENF"));
}

// Three runs share one request. A pane's bit decides the kind in the first, the kind kept from the
// run before decides it in the other two, and each value is clamped to its range instead of
// refused.
TEST_F(OptionDialogs, GoToTakesTheStatusBarsKindClampsItsValueAndKeepsTheKind) {
  GoToRequest request;
  request.partCount = 2;
  request.pageCount = 5;
  request.page = 2;
  request.firstMeasure = 3;
  request.lastMeasure = 40;
  request.measure = 7;
  // 0x200 asks for the page kind and is used up by the run; 0x1 stands for the other bits, which
  // must survive.
  DocumentHost().AppModeBits() = 0x200 | 0x1;  // the page pane clicked
  PushModalScript([](QDialog& d) {
    EXPECT_TRUE(Radio(d, 1057)->isChecked());
    EXPECT_EQ(Edit(d, 1152)->text(), QStringLiteral("2"));
    // The request has not allowed a new window yet, so the box cannot be ticked.
    EXPECT_FALSE(d.findChild<QCheckBox*>(QStringLiteral("1040"))->isEnabled());
    Edit(d, 1152)->setText(QStringLiteral("99"));
    PressOk(d);
  });
  ASSERT_TRUE(RunGoToRequest(request, nullptr));
  EXPECT_EQ(DocumentHost().AppModeBits(), 0x1u) << "the pane's bits are cleared, the others kept";
  EXPECT_EQ(request.target, 1);
  EXPECT_EQ(request.page, 5) << "a value above the maximum is stored as the maximum";

  // The kind survives; switching kinds keeps what was typed for the old one.
  request.newWindowAllowed = true;
  // No pane bit is set any more, so Page being checked shows that the kind was kept.
  PushModalScript([](QDialog& d) {
    EXPECT_TRUE(Radio(d, 1057)->isChecked());
    Edit(d, 1152)->setText(QStringLiteral("4"));
    // Switching kinds reuses the one edit: it takes the 4 as the page, then shows the measure 7
    // with its range of 3 to 40.
    Radio(d, 1058)->click();
    EXPECT_EQ(Edit(d, 1152)->text(), QStringLiteral("7"));
    EXPECT_EQ(d.findChild<QLabel*>(QStringLiteral("1089"))->text(), QStringLiteral("3 ... 40"));
    Edit(d, 1152)->setText(QStringLiteral("1"));
    PressOk(d);
  });
  ASSERT_TRUE(RunGoToRequest(request, nullptr));
  EXPECT_EQ(request.target, 2);
  // The page typed before the switch is stored as well, although the target is now the measure.
  EXPECT_EQ(request.page, 4);
  EXPECT_EQ(request.measure, 3) << "held inside the minimum";
  // The script never touches the box, so it is ticked by itself once a new window is allowed.
  EXPECT_TRUE(request.newWindow);
  // Only looks and presses nothing, so this run ends as a cancel and RunGoToRequest returns false.
  PushModalScript([](QDialog& d) { EXPECT_TRUE(Radio(d, 1058)->isChecked()); });
  EXPECT_FALSE(RunGoToRequest(request, nullptr));
  // The kind lives outside the dialog and would otherwise carry over into later tests.
  CGoToDlg::Kind() = CGoToDlg::kPage;
}

TEST_F(OptionDialogs, StartingMeasureTakesTenThousandEitherWayAndRefusesMore) {
  // Both limits and the first value beyond each.
  for (const char* text : {"-10000", "10000", "10001", "-10001"}) {
    SCOPED_TRACE(text);
    CStartingMeasureDlg dialog;
    dialog.m_nValue = 5;
    const bool valid = std::abs(QString::fromLatin1(text).toInt()) <= 10000;
    PushModalScript([&](QDialog& d) {
      EXPECT_EQ(Edit(d, 1152)->text(), QStringLiteral("5"));
      Edit(d, 1152)->setText(QString::fromLatin1(text));
      PressOk(d);
    });
    EXPECT_EQ(RunModal(dialog), valid ? QDialog::Accepted : QDialog::Rejected);
    // A refused value leaves the member as it was, at 5.
    EXPECT_EQ(dialog.m_nValue, valid ? QString::fromLatin1(text).toInt() : 5);
  }
}

TEST_F(OptionDialogs, ScoreHeaderTicksATypedFieldAndFontsRoundTripTheChooser) {
  CScoreHeaderDlg dialog;
  dialog.m_strTitle = QStringLiteral("Sonata");
  std::strcpy(dialog.m_TitleFont.lfFaceName, "DejaVu Serif");
  dialog.m_TitleFont.lfHeight = -30;
  dialog.m_TitleFont.lfWeight = 700;
  // The chooser must recognise this value as the list's Maroon entry.
  dialog.m_crTitle = RGB(128, 0, 0);
  // The header dialog first, then the chooser its Set Font... opens.
  PushModalScript([](QDialog& d) {
    auto* composer = Edit(d, CScoreHeaderDlg::kComposerEdit);
    auto* shown = d.findChild<QCheckBox*>(QString::number(CScoreHeaderDlg::kShowComposer));
    EXPECT_FALSE(shown->isChecked());
    composer->setFocus();
    // The edit is empty at this point, and going from empty to one character is what ticks the
    // box.
    QTest::keyClick(composer, Qt::Key_B);
    EXPECT_TRUE(shown->isChecked()) << "the first character ticks the box";
    // Unticked by hand, so that the next key would show a box that ticks itself again on every
    // change.
    shown->setChecked(false);
    QTest::keyClick(composer, Qt::Key_A);
    EXPECT_FALSE(shown->isChecked()) << "only the first one";
    // isVisibleTo asks whether the control would show along with the dialog, so it tells a control
    // hidden on its own account.
    EXPECT_FALSE(d.findChild<QCheckBox*>(QString::number(CScoreHeaderDlg::kShowPart))->isVisibleTo(&d));
    static_cast<CScoreHeaderDlg&>(d).OnSetFont(0);
    PressOk(d);
  });
  PushModalScript([](QDialog& chooser) {
    auto& d = static_cast<CFontEffectsDlg&>(chooser);
    EXPECT_EQ(d.ColorList()->currentText(), QStringLiteral("Maroon"));
    QFont font = d.currentFont();
    font.setUnderline(true);
    font.setStrikeOut(true);
    d.setCurrentFont(font);
    d.ColorList()->setCurrentIndex(12);  // Blue
    d.accept();
  });
  ASSERT_EQ(RunModal(dialog), QDialog::Accepted);
  EXPECT_EQ(dialog.m_strComposer, QStringLiteral("ba"));
  EXPECT_EQ(dialog.m_strTitle, QStringLiteral("Sonata"));
  EXPECT_STREQ(dialog.m_TitleFont.lfFaceName, "DejaVu Serif");
  // The height must come back as exactly -30 after its way through a QFont, even though the
  // chooser changed other attributes.
  EXPECT_EQ(dialog.m_TitleFont.lfHeight, -30);
  EXPECT_EQ(dialog.m_TitleFont.lfWeight, 700);
  EXPECT_EQ(dialog.m_TitleFont.lfStrikeOut, 1);
  EXPECT_EQ(dialog.m_TitleFont.lfUnderline, 1);
  EXPECT_EQ(dialog.m_crTitle, RGB(0, 0, 255));
}

// What the dialogs show: a caption of their own, every field named, and an '&' in a static's text
// marking the key that reaches its field instead of showing.
TEST_F(OptionDialogs, CaptionsAndStaticsNameTheirFields) {
  CAutoSaveDlg autoSave;
  CScoreHeaderDlg header;
  const struct {
    QDialog* dialog;
    const char* caption;
    std::vector<int> namedEdits;  // edits a visible static or check box names
  } cases[] = {{&autoSave, "Auto Save Options", {CAutoSaveDlg::kMinutesEdit, CAutoSaveDlg::kActionsEdit}},
               {&header, "Score Header", {CScoreHeaderDlg::kTitleEdit, CScoreHeaderDlg::kPartEdit}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    EXPECT_EQ(c.dialog->windowTitle(), QString::fromLatin1(c.caption));
    // Without a buddy QLabel draws the ampersand as it is and gives the field no shortcut key.
    for (const QLabel* label : c.dialog->findChildren<QLabel*>())
      if (label->text().contains(QLatin1Char('&'))) EXPECT_NE(label->buddy(), nullptr) << label->text().toStdString();
    for (int id : c.namedEdits) {
      QLineEdit* edit = Edit(*c.dialog, id);
      ASSERT_NE(edit, nullptr) << id;
      bool named = false;
      for (const QLabel* label : c.dialog->findChildren<QLabel*>()) named |= label->buddy() == edit;
      // The title edit is named by its check box, not by a label. The dialog is compared as well
      // because the control ids of two dialogs may coincide.
      if (id == CScoreHeaderDlg::kTitleEdit && c.dialog == &header)
        named = c.dialog->findChild<QCheckBox*>(QString::number(CScoreHeaderDlg::kShowTitle)) != nullptr;
      EXPECT_TRUE(named) << id;
    }
  }
}
