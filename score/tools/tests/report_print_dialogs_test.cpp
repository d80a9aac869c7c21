// The report, paste, print and style library dialogs by script: the report's strings, Paste Part's
// end codes and its refusal without a placement, the print dialogs' choices, and the library's
// removals that Cancel puts back.
#include "score/document/report_print_dialogs.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <cstring>

#include "platform/testing/scoped_service.h"
#include "platform/ui/modal.h"
#include "score/model/tests/score_fixture.h"
#include "score/tools/tests/dialog_test.h"

namespace {

// Controls carry their numeric id as object name. The result is null when the id or the type W
// does not match, and the callers use it unchecked.
template <class W = QRadioButton>
W* Control(QDialog& d, int id) {
  return d.findChild<W*>(QString::number(id));
}

class ReportDialogs : public DialogTest {
 protected:
  // Declared before messagesOn so that it is built first and destroyed last; the service points at
  // it for as long as it is installed.
  RecordingMessages messages;
  ScopedService<ScoreMessageService> messagesOn{SetScoreMessageService, &messages};
};

TextStyleRecord Style(const char* name) {
  TextStyleRecord r{};
  // Copies one character less than the field holds, and the zeroed record supplies the terminator
  // even for a name that is cut.
  std::strncpy(reinterpret_cast<char*>(r.data()), name, text_style::kNameSize - 1);
  return r;
}

// Plain names in list order, so a comparison checks the order of the styles as well as which ones
// are there.
QStringList Names(const CTextStyleList& list) {
  QStringList names;
  for (int i = 0; i < list.GetSize(); ++i) names << QString::fromLatin1(list.GetName(i));
  return names;
}

}  // namespace

// The page is named only when a single system has that size. With two largest systems, or the
// three smallest ones here, the report gives the count and leaves the page out.
TEST_F(ReportDialogs, SystemReportNamesOneOrSeveralLargestSystems) {
  const struct {
    int largestCount;
    const char* largest;
  } cases[] = {
      {1, "Largest System Found = 5 parts found in 1 system on Page 3\r\n"},
      {2, "Largest System Found = 5 parts found in 2 systems\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.largestCount);
    CSystemReportDlg dialog;
    dialog.m_nSystems = 12, dialog.m_nPages = 4;
    dialog.m_nLargestParts = 5, dialog.m_nLargestCount = c.largestCount, dialog.m_nLargestPage = 3;
    dialog.m_nSmallestParts = 1, dialog.m_nSmallestCount = 3, dialog.m_nSmallestPage = 2;
    PushModalScript([](QDialog& d) {
      EXPECT_TRUE(Control<QPlainTextEdit>(d, CSystemReportDlg::IDC_HINT)->toPlainText().startsWith("Light leaking"));
      Control<QCheckBox>(d, CSystemReportDlg::IDC_DONT_SHOW)->setChecked(true);
      // Leaves by the button with id 4 instead of OK; the tick set above must still reach
      // m_bDontShow.
      Control<QPushButton>(d, 4)->click();
    });
    EXPECT_EQ(dialog.DoModal(), CSystemReportDlg::kOpenSuperSystem);
    EXPECT_EQ(dialog.m_bDontShow, 1);
    EXPECT_EQ(dialog.m_strReport, QStringLiteral("Number of Systems Found = 12  system(s) found on 4 pages\r\n") +
                                      QString::fromLatin1(c.largest) +
                                      QStringLiteral("Smallest System Found = 1 parts found in 3 systems\r\n"));
  }
}

// The end code is a sum of bits: 0x1000 for below, 0x2000 for overlapping voices, and 0 for above
// with added voices. A refused or cancelled run therefore needs another value, which is 2.
TEST_F(ReportDialogs, PastePartEncodesPlacementAndVoicesAndWantsAPlacement) {
  const struct {
    bool below, overlap;
    int code;
  } cases[] = {{false, false, 0}, {true, false, 0x1000}, {false, true, 0x2000}, {true, true, 0x3000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    PushModalScript([&](QDialog& d) {
      // Adding the voices is preset but the placement is not, which is why each case has to click
      // one.
      EXPECT_TRUE(Control(d, CPastePartDlg::kAdd)->isChecked());
      Control(d, c.below ? CPastePartDlg::kBelow : CPastePartDlg::kAbove)->click();
      if (c.overlap) Control(d, CPastePartDlg::kOverlap)->click();
      PressOk(d);
    });
    EXPECT_EQ(RunPastePartDialog(), c.code);
  }
  messages.shown.clear();
  PushModalScript([](QDialog& d) {
    // No placement was clicked, so OK is refused and the dialog stays open. The script then ends
    // without closing it, and the run counts as cancelled.
    PressOk(d);
    EXPECT_TRUE(d.isVisible());
  });
  EXPECT_EQ(RunPastePartDialog(), 2);
  ASSERT_EQ(messages.shown.size(), 1);
  // Only the end is compared, since the recorded entry holds more than the message text in front
  // of the bar.
  EXPECT_TRUE(messages.shown.front().endsWith("|Part placement not specified !"));
}

TEST_F(ReportDialogs, PrintDialogsGiveTheChosenScopeAndDriver) {
  CPrintScopeDlg scope;
  PushModalScript([](QDialog& d) {
    EXPECT_EQ(Control<QComboBox>(d, 1136)->currentText(), QStringLiteral("Print Current Score Part"));
    Control<QComboBox>(d, 1136)->setCurrentIndex(1);
    PressOk(d);
  });
  ASSERT_EQ(RunModal(scope), QDialog::Accepted);
  EXPECT_EQ(scope.m_nIndex, 1);

  CPrintDriverDlg driver;
  driver.m_nDriver = 1;
  PushModalScript([](QDialog& d) {
    // Driver 1 is the radio button 1057 and driver 0 is 1056, so the click below has to bring the
    // member from 1 to 0.
    EXPECT_TRUE(Control(d, 1057)->isChecked());
    Control(d, 1056)->click();
    Control<QCheckBox>(d, 1040)->setChecked(true);
    PressOk(d);
  });
  ASSERT_EQ(RunModal(driver), QDialog::Accepted);
  EXPECT_EQ(driver.m_nDriver, 0);
  EXPECT_EQ(driver.m_bDontShow, 1);
}

// The two styles removed are neighbours: taking out the first moves the second into its place, so
// a removal that simply walked forward would skip it.
TEST_F(ReportDialogs, StyleLibraryRemovesAdjacentStylesAndCancelPutsThemBack) {
  CTextStyleList library;
  library.SetSize(0);
  for (const char* name : {"Title", "Lyrics", "Lyric", "Tempo"}) library.Add(Style(name));
  // Cancel goes first because OK removes the styles for good. The second pass starts from the
  // order Cancel leaves, in which the two are still neighbours.
  for (bool ok : {false, true}) {
    SCOPED_TRACE(ok ? "OK" : "Cancel");
    CTextStylesLibDialog dialog(library);
    PushModalScript([&](QDialog& d) {
      auto& dlg = static_cast<CTextStylesLibDialog&>(d);
      for (auto* item : dlg.List()->findItems(QStringLiteral("Lyric"), Qt::MatchStartsWith)) item->setSelected(true);
      dlg.OnRemove();
      // The library itself has already changed here, before OK, so Cancel has real work to do.
      EXPECT_EQ(Names(library), (QStringList{"Title", "Tempo"}));
      dlg.List()->findItems(QStringLiteral("Tempo"), Qt::MatchExactly).front()->setSelected(true);
      // Without OK the script ends with the dialog still open, and the run ends as a cancel.
      if (ok) PressOk(d);
    });
    RunModal(dialog);
    if (ok) {
      EXPECT_EQ(Names(library), (QStringList{"Title", "Tempo"}));
      // After OK the styles selected at that moment are in m_Chosen; after Cancel it stays empty.
      EXPECT_EQ(Names(dialog.m_Chosen), QStringList{"Tempo"});
    } else {
      // The removed styles return at the end in their old order among themselves, not at their old
      // places.
      EXPECT_EQ(Names(library), (QStringList{"Title", "Tempo", "Lyrics", "Lyric"})) << "appended again";
      EXPECT_EQ(dialog.m_Chosen.GetSize(), 0);
    }
  }
}
