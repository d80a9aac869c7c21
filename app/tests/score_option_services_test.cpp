// The score option, print and image dialogs behind their seams after InstallServices: each seam
// answers with what the user chose in the program's dialog, not with its null answer.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QRadioButton>

#include "app/tests/program_dialogs_fixture.h"
#include "image/document/begin_recognition_dlg.h"
#include "platform/ui/modal.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/structure_dialogs.h"
#include "score/tools/tests/dialog_test.h"

namespace {

QLineEdit* EditOf(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
QRadioButton* RadioOf(QDialog& d, int id) { return d.findChild<QRadioButton*>(QString::number(id)); }

}  // namespace

TEST_F(ProgramDialogs, OptionDialogSeamsAnswerWithTheUsersChoice) {
  {
    SCOPED_TRACE("Starting Measure");
    int value = 1;
    PushModalScript([](QDialog& d) {
      EditOf(d, 1152)->setText(QStringLiteral("-12"));
      PressOk(d);
    });
    ASSERT_TRUE(EditDialogs().RunStartingMeasure(&value));
    EXPECT_EQ(value, -12);
  }
  {
    SCOPED_TRACE("Part Name");
    QString name = QStringLiteral("scan");
    PushModalScript([](QDialog& d) {
      EditOf(d, 1152)->setText(QStringLiteral("Violin"));
      PressOk(d);
    });
    ASSERT_TRUE(RunPartName(name));
    EXPECT_EQ(name, QStringLiteral("Violin"));
  }
  {
    SCOPED_TRACE("Go To");
    GoToRequest request;
    request.pageCount = 9;
    PushModalScript([](QDialog& d) {
      RadioOf(d, 1057)->click();
      EditOf(d, 1152)->setText(QStringLiteral("6"));
      PressOk(d);
    });
    ASSERT_TRUE(ScoreViewDialogs().RunGoToDialog(request));
    EXPECT_EQ(request.target, 1);
    EXPECT_EQ(request.page, 6);
  }
  {
    SCOPED_TRACE("Arrange Systems");
    ArrangeSystemsRequest request{200, 4, 0};
    PushModalScript([](QDialog& d) {
      RadioOf(d, 1194)->click();
      EditOf(d, 1186)->setText(QStringLiteral("6"));
      PressOk(d);
    });
    EXPECT_EQ(StructureDialogs().RunArrangeSystemsDialog(request), kArrangeSystemsPerPage);
    EXPECT_EQ(request.value, 6);
  }
  {
    SCOPED_TRACE("Auto Save");
    AutoSaveRequest request{15, 75, 2, QStringLiteral("%sAutoSave.ENF")};
    PushModalScript([](QDialog& d) {
      RadioOf(d, 1059)->click();
      PressOk(d);
    });
    ASSERT_TRUE(StructureDialogs().RunAutoSaveDialog(request));
    EXPECT_EQ(request.mode, 3);
    EXPECT_EQ(request.minutes, 15);
  }
}
