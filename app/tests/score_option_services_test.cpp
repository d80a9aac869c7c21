// The score option, print and image dialogs behind their seams after InstallServices: each seam
// answers with what the user chose in the program's dialog, not with its null answer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QRadioButton>

#include "app/tests/program_dialogs_fixture.h"
#include "image/document/begin_recognition_dlg.h"
#include "image/document/image_window_services.h"
#include "image/threshold_prompt.h"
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

TEST_F(ProgramDialogs, PrintPasteAndImageSeamsAnswerWithTheUsersChoice) {
  {
    SCOPED_TRACE("Paste Part");
    const struct {
      int radio;
      PastePartPlace place;
    } cases[] = {{1056, PastePartPlace::kAbove}, {1057, PastePartPlace::kBelow}, {0, PastePartPlace::kCancel}};
    for (const auto& c : cases) {
      PushModalScript([&](QDialog& d) {
        if (!c.radio) return d.reject();
        RadioOf(d, c.radio)->click();
        RadioOf(d, 1059)->click();  // "Overlap" is carried, not used
        PressOk(d);
      });
      EXPECT_EQ(EditDialogs().RunPastePart(), c.place);
    }
  }
  {
    SCOPED_TRACE("print scope and driver");
    PushModalScript([](QDialog& d) {
      d.findChild<QComboBox*>(QStringLiteral("1136"))->setCurrentIndex(1);
      PressOk(d);
    });
    EXPECT_EQ(ScoreViewDialogs().RunPrintScopeDialog(), 2);
    PushModalScript([](QDialog& d) { d.reject(); });
    EXPECT_EQ(ScoreViewDialogs().RunPrintScopeDialog(), 0);
    bool dontAsk = false;
    PushModalScript([](QDialog& d) {
      RadioOf(d, 1057)->click();
      d.findChild<QCheckBox*>(QStringLiteral("1040"))->setChecked(true);
      PressOk(d);
    });
    EXPECT_EQ(ScoreViewDialogs().RunPrintDriverDialog(0, &dontAsk), 1);
    EXPECT_TRUE(dontAsk);
    PushModalScript([](QDialog& d) { d.reject(); });
    EXPECT_EQ(ScoreViewDialogs().RunPrintDriverDialog(0, &dontAsk), -1);
  }
  {
    SCOPED_TRACE("Rotate");
    double angle = 45.0;
    int mode = 1;
    PushModalScript([](QDialog& d) {
      EditOf(d, 1152)->setText(QStringLiteral("45.9"));
      PressOk(d);
    });
    EXPECT_EQ(ImageDialogs().RunRotateDialog(angle, mode), 1);
    EXPECT_DOUBLE_EQ(angle, 45.9);
  }
  {
    SCOPED_TRACE("Convert To B/W's Preview loop");
    int level = 100;
    QPoint left;
    PushModalScript([&](QDialog& d) {
      EXPECT_TRUE(d.findChild<QWidget*>(QStringLiteral("2033"))->isHidden());
      d.move(d.pos() + QPoint(25, 15));
      left = d.pos();
      d.findChild<QSlider*>(QStringLiteral("1156"))->setValue(150);
      d.findChild<QPushButton*>(QStringLiteral("2012"))->click();
    });
    EXPECT_EQ(ImageDialogs().RunThresholdDialog(level), ImageDialogsService::kThresholdPreview);
    EXPECT_EQ(level, 150);
    PushModalScript([&](QDialog& d) {
      EXPECT_EQ(d.pos(), left);
      EXPECT_EQ(d.findChild<QSlider*>(QStringLiteral("1156"))->value(), 150);
      d.reject();
    });
    EXPECT_EQ(ImageDialogs().RunThresholdDialog(level), ImageDialogsService::kThresholdCancel);
  }
  {
    SCOPED_TRACE("a grey image read for recognition");
    PushModalScript([](QDialog& d) {
      EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("2033"))->isHidden());
      d.findChild<QSlider*>(QStringLiteral("1156"))->setValue(200);
      PressOk(d);
    });
    EXPECT_EQ(AskThresholdLevel(128), 200);
    EXPECT_EQ(PendingModalScripts(), 0);
  }
}
