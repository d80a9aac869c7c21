// The score option, print and image dialogs behind their seams after InstallServices: each seam
// answers with what the user chose in the program's dialog, not with its null answer.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <memory>
#include <QPushButton>
#include <QSlider>
#include <QTreeWidget>
#include <QRadioButton>

#include "app/control_bars.h"
#include "app/edit_dialogs_service.h"
#include "app/main_frame.h"
#include "app/notation_app.h"
#include "app/shell_windows.h"
#include "app/tests/program_dialogs_fixture.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/palette_manager.h"
#include "settings/settings_records.h"
#include "image/document/begin_recognition_dlg.h"
#include "image/document/part_name_dlg.h"
#include "image/document/image_edit_dialogs.h"
#include "image/document/image_window_services.h"
#include "platform/ui/modal.h"
#include "score/document/associate_images_dialog.h"
#include "score/document/document_services.h"
#include "score/document/go_to_dialog.h"
#include "score/document/report_print_dialogs.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/palette_tools.h"
#include "score/engine/stem_prop_dialog.h"
#include "score/tools/tests/dialog_test.h"

namespace {

// The dialogs' controls carry their numeric id as object name, so a script reaches a field by that
// number and its type. A wrong id or a wrong type gives null.
QLineEdit* EditOf(QDialog& d, int id) { return d.findChild<QLineEdit*>(QString::number(id)); }
QRadioButton* RadioOf(QDialog& d, int id) { return d.findChild<QRadioButton*>(QString::number(id)); }

// Counts exact matches only: both sides are compared as opaque RGB, so a pixel blended with its
// neighbour by smoothing is not counted.
int VoicePixels(const QImage& image, QColor color) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += QColor(image.pixel(x, y)).rgb() == color.rgb();
  return n;
}

}  // namespace

// Each block queues its script first and then calls the seam, because the call returns only after
// the dialog has closed. The values passed in differ from the ones the script enters, so a seam
// that leaves its argument alone cannot pass.
TEST_F(ProgramDialogs, OptionDialogSeamsAnswerWithTheUsersChoice) {
  {
    SCOPED_TRACE("Starting Measure");
    int value = 1;
    PushModalScript([](QDialog& d) {
      EditOf(d, 1152)->setText(QStringLiteral("-12"));
      PressOk(d);
    });
    ASSERT_TRUE(EditDialogs().RunStartingMeasure(&value));
    // Starting from 1, the field's "-12" must come back with its sign, so negative measure numbers
    // are accepted.
    EXPECT_EQ(value, -12);
  }
  {
    SCOPED_TRACE("Part Name");
    QString name = QStringLiteral("scan");
    PushModalScript([](QDialog& d) {
      EditOf(d, 1152)->setText(QStringLiteral("Violin"));
      PressOk(d);
    });
    ASSERT_TRUE(RunPartNameDialog(name));
    EXPECT_EQ(name, QStringLiteral("Violin"));
  }
  {
    SCOPED_TRACE("Go To");
    GoToRequest request;
    // Page 6 lies within the 9 pages given here. It comes back as typed, while the chosen radio
    // button is reported separately in target.
    request.pageCount = 9;
    PushModalScript([](QDialog& d) {
      RadioOf(d, 1057)->click();
      EditOf(d, 1152)->setText(QStringLiteral("6"));
      PressOk(d);
    });
    ASSERT_TRUE(RunGoToRequest(request, nullptr));
    EXPECT_EQ(request.target, 1);
    EXPECT_EQ(request.page, 6);
  }
  {
    SCOPED_TRACE("Associate Image Files");
    std::vector<ImageAssociation> list(2);
    // Pages count from zero in the list and from one on screen: page 1 is shown as "page 2".
    list[1].page = 1;
    PushModalScript([](QDialog& d) {
      auto* pages = d.findChild<QTreeWidget*>(QStringLiteral("1121"));
      EXPECT_TRUE(pages && pages->topLevelItem(1));
      // The expectation above does not end the script, so the item is tested again before use.
      // PressOk has to be reached in either case, or the dialog would stay open.
      if (pages && pages->topLevelItem(1)) {
        EXPECT_EQ(pages->topLevelItem(1)->text(0), QStringLiteral("part 1, page 2"));
      }
      PressOk(d);
    });
    EXPECT_TRUE(RunAssociateImages(list, 2, nullptr));
  }
  {
    SCOPED_TRACE("Arrange Systems");
    // The answer comes back in two parts: the return value says which radio button was chosen, and
    // the request's value takes the number typed, 6.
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
    // Only the mode is changed, from 2 to 3. The 15 minutes must come back as they went in, which
    // shows that the dialog was filled from the request.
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
    // Radio 0 is no control: it marks the row in which the dialog is cancelled.
    const struct {
      int radio;
      PastePartPlace place;
    } cases[] = {{1056, PastePartPlace::kAbove}, {1057, PastePartPlace::kBelow}, {0, PastePartPlace::kCancel}};
    for (const auto& c : cases) {
      // Capturing the row by reference is sound because the script runs inside RunPastePart,
      // before the loop moves on.
      PushModalScript([&](QDialog& d) {
        if (!c.radio) return d.reject();
        RadioOf(d, c.radio)->click();
        // Clicked after the place, so the test also shows that this button does not take the
        // choice away from 1056 or 1057.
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
    // The second entry, index 1, answers 2. That leaves 0 free to mean a cancelled dialog, as the
    // next call shows.
    EXPECT_EQ(RunPrintScopeDialog(nullptr), 2);
    PushModalScript([](QDialog& d) { d.reject(); });
    EXPECT_EQ(RunPrintScopeDialog(nullptr), 0);
    bool dontAsk = false;
    PushModalScript([](QDialog& d) {
      RadioOf(d, 1057)->click();
      d.findChild<QCheckBox*>(QStringLiteral("1040"))->setChecked(true);
      PressOk(d);
    });
    // The starting choice 0 is replaced by 1, and the ticked box is reported through the pointer.
    // Here a cancel answers -1, unlike the 0 of the scope dialog.
    EXPECT_EQ(RunPrintDriverDialog(0, &dontAsk, nullptr), 1);
    EXPECT_TRUE(dontAsk);
    PushModalScript([](QDialog& d) { d.reject(); });
    EXPECT_EQ(RunPrintDriverDialog(0, &dontAsk, nullptr), -1);
  }
  {
    SCOPED_TRACE("Rotate");
    double angle = 45.0;
    int mode = 1;
    PushModalScript([](QDialog& d) {
      // The fraction is the point: an angle cut to a whole number would come back as 45, the value
      // it started with.
      EditOf(d, 1152)->setText(QStringLiteral("45.9"));
      PressOk(d);
    });
    EXPECT_EQ(RunRotateDialog(angle, mode), 1);
    EXPECT_DOUBLE_EQ(angle, 45.9);
  }
  {
    SCOPED_TRACE("Convert To B/W's Preview loop");
    int level = 100;
    // Shared by both scripts: the first stores where the user left the dialog and the second
    // compares against it.
    QPoint left;
    PushModalScript([&](QDialog& d) {
      EXPECT_TRUE(d.findChild<QWidget*>(QStringLiteral("2033"))->isHidden());
      // Moved away from its opening place, so that a second dialog merely put at the default
      // position would not match.
      d.move(d.pos() + QPoint(25, 15));
      left = d.pos();
      d.findChild<QSlider*>(QStringLiteral("1156"))->setValue(150);
      // Preview closes the dialog with its own result and writes the slider's 150 to level. The
      // caller is expected to show the picture and run the dialog again.
      d.findChild<QPushButton*>(QStringLiteral("2012"))->click();
    });
    EXPECT_EQ(RunThresholdPreviewDialog(level), kThresholdPreview);
    EXPECT_EQ(level, 150);
    // The second run starts with the level and position of the first, so the user sees one dialog
    // that seems to have stayed open. Cancel ends the loop.
    PushModalScript([&](QDialog& d) {
      EXPECT_EQ(d.pos(), left);
      EXPECT_EQ(d.findChild<QSlider*>(QStringLiteral("1156"))->value(), 150);
      d.reject();
    });
    EXPECT_EQ(RunThresholdPreviewDialog(level), kThresholdCancel);
  }
  {
    SCOPED_TRACE("a grey image read for recognition");
    PushModalScript([](QDialog& d) {
      // The control that the preview form hides is visible in this form, which returns the level
      // itself instead of a result code.
      EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("2033"))->isHidden());
      d.findChild<QSlider*>(QStringLiteral("1156"))->setValue(200);
      PressOk(d);
    });
    EXPECT_EQ(RunThresholdDialog(128), 200);
  }
  {
    SCOPED_TRACE("Note Properties");
    uint8_t stem[36] = {'s', 't', 'e', 'm'};
    stem[21] = 0x40;
    stem[32] = 72;
    // Starts as true so that the false expected below must have been written by the dialog.
    bool all = true;
    PushModalScript([](QDialog& d) {
      d.findChild<QSlider*>(QStringLiteral("1156"))->setValue(60);
      PressOk(d);
    });
    ASSERT_TRUE(StemPropertiesRun().RunStemDialog(stem, &all));
    EXPECT_FALSE(all);
    EXPECT_EQ(stem[32], 60);
    // A script left in the queue would answer a dialog of some later test, so the queue must be
    // empty here.
    EXPECT_EQ(PendingModalScripts(), 0);
  }
}

TEST_F(ProgramDialogs, VoiceColorsPopUpMakesTheChosenVoiceCurrentOnTheToolBar) {
  // The view settings and palette flags are global to the process. They are kept here and put back
  // at the end for the tests that follow.
  const ScoreViewSettings savedView = theScoreViewSettings;
  const uint32_t savedFlags = thePaletteManager.GetFlags();
  // Voices count from 1 and the colours from 0, so index 2 is voice 3. The colour must not occur
  // on the button beforehand, which the count of 0 below confirms.
  theScoreViewSettings.voiceColors[2] = RGB(0, 180, 30);
  auto app = std::make_unique<CNotationApp>();
  auto frame = std::make_unique<CMainFrame>();
  ASSERT_TRUE(frame->Create());
  app->SetMainFrame(frame.get());
  ProgramShellWindows().RegisterDocTemplates(*app);
  // Queued before the open, so that a dialog raised while the score is created is accepted.
  PushModalScript([](QDialog& d) { PressOk(d); });
  auto* doc = qobject_cast<CEMFDoc*>(app->GetDocTemplate(1)->OpenDocumentFile(QString()));
  ASSERT_NE(doc, nullptr);
  doc->GetScore()->currentVoice = 1;
  // Being static, it can be written by the menu runner without a capture. It is set to -1, which
  // is no voice, so a menu without a checked item shows up as a failure.
  static int shown;
  shown = -1;
  const VoiceMenuRunner saved = theVoiceMenuRunner;
  // The user sees the current voice checked and picks the third item.
  theVoiceMenuRunner = [](QMenu& menu, QPoint) -> QAction* {
    for (QAction* a : menu.actions())
      if (a->isChecked()) shown = a->data().toInt();
    // Items count from 0, so the third one stands for voice 3.
    return menu.actions().at(2);
  };
  EXPECT_EQ(VoicePixels(frame->ScoreToolBar()->ButtonImage(32839), QColor(0, 180, 30)), 0);
  ASSERT_TRUE(DispatchCommand(*doc, 32839));
  theVoiceMenuRunner = saved;
  EXPECT_EQ(shown, 1) << "the current voice's item is checked";
  EXPECT_EQ(doc->GetScore()->currentVoice, 3);
  EXPECT_GT(VoicePixels(frame->ScoreToolBar()->ButtonImage(32839), QColor(0, 180, 30)), 3)
      << "the tool bar shows voice 3 in its colour";
  // The document closes while its frame is still there. The application then lets go of the frame,
  // which is destroyed before it because it was declared later.
  doc->OnCloseDocument();
  app->SetMainFrame(nullptr);
  thePaletteManager.SetFlags(~0u, savedFlags);
  theScoreViewSettings = savedView;
}
