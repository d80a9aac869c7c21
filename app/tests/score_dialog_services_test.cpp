// The program's New Score, Page Setup and Tempo dialogs behind the document's seams: each seam
// answers with what the user chose (the null objects cannot), and the commands that open them
// build and change scores through them.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <cstring>
#include <memory>

#include "app/notation_app.h"
#include "app/services.h"
#include "app/tests/program_dialogs_fixture.h"
#include "app/shell_windows.h"
#include "platform/bytes.h"
#include "platform/docview/command_target.h"
#include "platform/docview/doc_template.h"
#include "platform/ui/modal.h"
#include "settings/settings_records.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/engine/new_score_settings.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/tempo_dialog.h"
#include "score/model/block_cursor.h"
#include "score/tools/new_score_dialog.h"
#include "score/tools/page_setup_dialog.h"
#include "score/tools/structure_requests.h"

namespace {

// Clicks the real button instead of calling accept(), so whatever is connected to it runs. The
// dialog must hold a QDialogButtonBox with an Ok button.
void PressDialogOk(QDialog& d) { d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click(); }
// The id is the widget's object name, a number written as text; a name that no line edit carries
// gives null.
QLineEdit* EditOf(QDialog& d, const char* id) { return d.findChild<QLineEdit*>(QString::fromLatin1(id)); }
// setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user. It is
// emitted by hand so that handlers listening for the user's choice run too.
void ChooseEntry(QComboBox* list, int index) {
  list->setCurrentIndex(index);
  emit list->activated(index);
}


}  // namespace

// Each script is queued before the call that opens its dialog, since a modal call returns only
// once the dialog has closed.
TEST_F(ProgramDialogs, EachSeamAnswersWithTheUsersChoice) {
  {
    SCOPED_TRACE("the metronome mark tool");
    // Starts at a tempo other than 90, so the value read back must have come from the edit.
    MetronomeValues values{4, 120};
    PushModalScript([](QDialog& d) {
      EditOf(d, "1152")->setText("90");
      PressDialogOk(d);
    });
    ASSERT_TRUE(RunMetronomeTempo(&values));
    EXPECT_EQ(values.tempo, 90);
  }
  {
    SCOPED_TRACE("the Tempo command");
    TempoRequest request;
    PushModalScript([](QDialog& d) {
      d.findChild<QComboBox*>(QStringLiteral("1136"))->setCurrentIndex(3);
      PressDialogOk(d);
    });
    ASSERT_TRUE(ScoreDialogs().RunTempoDialog(request));
    EXPECT_EQ(request.beat, 3);
  }
  {
    SCOPED_TRACE("New Score");
    NewScoreSettings settings;
    PushModalScript([](QDialog& d) {
      // The script picks only the type; the two staves per system checked below have to follow
      // from that choice.
      ChooseEntry(static_cast<CNewScoreDlg&>(d).SystemTypeList(), 1);
      PressDialogOk(d);
    });
    ASSERT_TRUE(ScoreDialogs().RunNewScoreDialog(settings));
    EXPECT_EQ(settings.systemType, 1);
    EXPECT_EQ(settings.stavesPerSystem, 2);
  }
  {
    SCOPED_TRACE("Page Setup");
    PageSetupRequest request;
    const int letter[] = {1, 1, 1, 3, 300, 3, 2550, 3300, 100, 100, 100, 100};
    // Writes twelve 16-bit fields, value i at byte 2 * i, so the last one fills bytes 22 and 23.
    for (int i = 0; i < 12; ++i) Put16(request.format, 2 * i, letter[i]);
    PushModalScript([](QDialog& d) {
      // Entry 1 shows up as 2 in kSetup, and the width changes with the paper although the script
      // never enters one.
      static_cast<CPageSetupDlg&>(d).PaperList()->setCurrentIndex(1);
      PressDialogOk(d);
    });
    ASSERT_TRUE(StructureDialogs().RunPageSetupDialog(request));
    EXPECT_EQ(Get16(request.format, page_format::kSetup), 2);
    EXPECT_EQ(Get16(request.format, page_format::kWidth), 2485);
  }
}

// One score goes through New, Insert After, Page Setup and Tempo in turn, so each step relies on
// what the one before it left behind.
TEST_F(ProgramDialogs, CommandsBuildAndChangeScoresThroughThem) {
  auto app = std::make_unique<CNotationApp>();
  ProgramShellWindows().RegisterDocTemplates(*app);
  // File > New: Piano's layout taken as a Custom one of three systems, titled "Test".
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CNewScoreDlg&>(d);
    // The order matters: entry 1 brings in the two staves, and entry 7 then keeps them, as the
    // staff counts below confirm. Only after that is the number of systems typed in.
    ChooseEntry(dialog.SystemTypeList(), 1);
    ChooseEntry(dialog.SystemTypeList(), 7);
    dialog.LayoutEdit(1)->setText("3");
    dialog.TitleEdit()->setText("Test");
    PressDialogOk(d);
  });
  auto* doc = qobject_cast<CEMFDoc*>(app->GetDocTemplate(1)->OpenDocumentFile(QString()));
  ASSERT_NE(doc, nullptr);
  ScoreHeader* h = doc->GetScore()->GetHeader();
  EXPECT_STREQ(h->title, "Test");
  ASSERT_EQ(ScoreGetPartCount(h), 1);
  // The part is entered before the page, and both before the systems of that page are counted.
  ASSERT_TRUE(CursorEnterPart(h, 3, 0) && CursorEnterPage(h, 3, 0));
  EXPECT_EQ(CursorGetSystemCount(h, 3), 3);
  for (int s = 0; s < 3; ++s) {
    ASSERT_TRUE(CursorSeekStaff(h, 3, 0, 0, s, 0, 0, false));
    EXPECT_EQ(CursorGetStaffCount(h, 3), 2);
  }
  // Edit > Score-Part > Insert After with Organ: a part of three staves after the first.
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CNewScoreDlg&>(d);
    EXPECT_EQ(dialog.TitleEdit()->text(), "Test");
    ChooseEntry(dialog.SystemTypeList(), 3);
    PressDialogOk(d);
  });
  ASSERT_TRUE(DispatchCommand(*doc, 32829));
  // Fetched again after the command, so the checks read the score's present header even if the
  // command replaced it.
  h = doc->GetScore()->GetHeader();
  ASSERT_EQ(ScoreGetPartCount(h), 2);
  ASSERT_TRUE(CursorSeekStaff(h, 3, 1, 0, 0, 0, 0, false));
  EXPECT_EQ(CursorGetStaffCount(h, 3), 3);
  EXPECT_STREQ(h->title, "Test");
  // File > Page Setup on A4 landscape for the new part only.
  EXPECT_EQ(CursorGetPartIndex(h, 0), 1);
  // The first part's format is copied out instead of kept as a pointer. If the command rewrote
  // those bytes in place, a kept pointer would compare the new format with itself and the check
  // would always pass. The seeks here use cursor 3, while the check above reads the part of cursor
  // 0.
  uint8_t firstPart[page_format::kSize];
  ASSERT_TRUE(CursorSeekStaff(h, 3, 0, 0, 0, 0, 0, false));
  std::memcpy(firstPart, CursorGetPageFormat(h, 3), sizeof firstPart);
  PushModalScript([](QDialog& d) {
    auto& dialog = static_cast<CPageSetupDlg&>(d);
    dialog.PaperList()->setCurrentIndex(1);
    dialog.OrientationList()->setCurrentIndex(1);
    dialog.ScopeList()->setCurrentIndex(1);
    PressDialogOk(d);
  });
  ASSERT_TRUE(DispatchCommand(*doc, 32818));
  h = doc->GetScore()->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 3, 1, 0, 0, 0, 0, false));
  // Landscape turns the sheet: 2485, the width this paper has in the Page Setup check of the
  // previous test, is the height here.
  EXPECT_EQ(Get16(CursorGetPageFormat(h, 3), page_format::kWidth), 3514);
  EXPECT_EQ(Get16(CursorGetPageFormat(h, 3), page_format::kHeight), 2485);
  EXPECT_EQ(Get16(CursorGetPageFormat(h, 3), page_format::kSetup4), 2);
  ASSERT_TRUE(CursorSeekStaff(h, 3, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(std::memcmp(CursorGetPageFormat(h, 3), firstPart, sizeof firstPart), 0) << "the first part keeps its page";
  // Edit > Tempo... 90, and Undo.
  const int before = h->tempo;
  PushModalScript([](QDialog& d) {
    EditOf(d, "1152")->setText("90");
    PressDialogOk(d);
  });
  ASSERT_TRUE(DispatchCommand(*doc, 32889));
  EXPECT_EQ(doc->GetScore()->GetHeader()->tempo, 90);
  // A single Undo has to restore the tempo saved in `before`, so the command must count as one
  // step.
  ASSERT_TRUE(DispatchCommand(*doc, kCmdEditUndo));
  EXPECT_EQ(doc->GetScore()->GetHeader()->tempo, before);
  app->Docs().CloseAllDocuments();
}

// Edit > Score Structure... shows dialog 132; the program's structure road builds a new score from
// the running assembler's request and, without one, leaves File New to a plain new score.
TEST_F(ProgramDialogs, ScoreStructureRunsThroughTheProgramsSeams) {
  auto app = std::make_unique<CNotationApp>();
  ProgramShellWindows().RegisterDocTemplates(*app);
  PushModalScript([](QDialog& d) { PressDialogOk(d); });
  auto* source = qobject_cast<CEMFDoc*>(app->GetDocTemplate(1)->OpenDocumentFile(QString()));
  ASSERT_NE(source, nullptr);
  QString shown;
  // The dialog is only identified by its object name and then cancelled; `shown` stays empty if
  // none appears.
  PushModalScript([&shown](QDialog& d) {
    shown = d.objectName();
    d.reject();
  });
  ASSERT_TRUE(DispatchCommand(*source, kCmdEditScoreStructure));
  EXPECT_EQ(shown, "dialog132");

  StructureTree tree;
  // The source gets the tree first, then the tree is arranged and its levels sorted, and only then
  // are requests built from it. The one open score gives one request.
  StructureSource collected(tree);
  tree.Arrange();
  tree.SortLevels();
  std::vector<NewScoreRequest> requests;
  ASSERT_EQ(BuildRequests(collected, tree, requests), 1);
  ASSERT_EQ(requests.size(), 1u);
  // The lambda limits the assembler's life to the opening of the new document. It is gone once the
  // lambda returns, which the last check, expecting -1, depends on.
  auto* made = [&]() -> CEMFDoc* {
    ScoreAssembler assembler;
    assembler.request = requests.front();
    // Set by hand just before the open; the check after the lambda expects the open to have
    // cleared it again.
    theApp->AppModeBits |= app_mode::kStructure;
    return qobject_cast<CEMFDoc*>(app->GetDocTemplate(1)->OpenDocumentFile(QString()));
  }();
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(theApp->AppModeBits & app_mode::kStructure, 0u);
  ScoreHeader* from = source->GetScore()->Bind();
  ScoreHeader* to = made->GetScore()->Bind();
  // The new score is compared with its source by the number of parts and the staff count of the
  // first part, not by its music.
  ASSERT_EQ(ScoreGetPartCount(to), ScoreGetPartCount(from));
  ASSERT_TRUE(CursorEnterPart(from, 3, 0) && CursorEnterPart(to, 3, 0));
  EXPECT_EQ(staff_table::Count(CursorGetStaffTable(to, 3)), staff_table::Count(CursorGetStaffTable(from, 3)));
  EXPECT_EQ(ScoreRoads().NewScoreFromStructure(*made), -1) << "no request is running";
  app->Docs().CloseAllDocuments();
}
