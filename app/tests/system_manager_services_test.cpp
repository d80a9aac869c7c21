// The System Manager, Part Linking and the System Manager's new-score road as the program installs
// them: both dialogs run through the structure dialogs seam answered by scripts, and the roads
// object builds a score from a stored request.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <memory>

#include "app/notation_app.h"
#include "app/shell_windows.h"
#include "app/tests/program_dialogs_fixture.h"
#include "platform/docview/doc_template.h"
#include "score/document/document_services.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/document/structure_dialogs.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/tools/new_score_dialog.h"
#include "score/tools/relink_parts_dialog.h"
#include "score/tools/system_manager_dialog.h"

namespace {

class SystemManagerServices : public ProgramDialogs {
 protected:
  void SetUp() override {
    ProgramDialogs::SetUp();
    app = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app);
    PushModalScript([](QDialog& d) {
      auto& dialog = static_cast<CNewScoreDlg&>(d);
      dialog.SystemTypeList()->setCurrentIndex(1);  // a two-staff system
      emit dialog.SystemTypeList()->activated(1);
      d.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
    doc = qobject_cast<CEMFDoc*>(app->GetDocTemplate(1)->OpenDocumentFile(QString()));
    ASSERT_NE(doc, nullptr);
  }
  void TearDown() override {
    if (app) app->Docs().CloseAllDocuments();
    app.reset();
    ProgramDialogs::TearDown();
  }
  int Staves() {
    ScoreHeader* h = doc->GetScore()->GetHeader();
    return CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false) ? CursorGetStaffCount(h, 0) : -1;
  }

  std::unique_ptr<CNotationApp> app;
  CEMFDoc* doc = nullptr;
};

TEST_F(SystemManagerServices, DialogsAndRoadAreTheProgramsOwn) {
  ASSERT_EQ(Staves(), 2);
  // System Manager: the lower staff taken out of the first system.
  PushModalScript([](QDialog& d) {
    auto* dialog = dynamic_cast<CSystemManagerDlg*>(&d);
    if (!dialog) {
      ADD_FAILURE() << "not the System Manager";
      return d.reject();
    }
    dialog->SetApplyTo(CSystemManagerDlg::kSystem);
    dialog->ToggleRow(dialog->m_nFirstRow + 1);
    dialog->SetCategory(CSystemManagerDlg::kVisibility, true);
    dialog->OkButton()->click();
  });
  SystemManagerRequest request;
  EXPECT_EQ(StructureDialogs().RunSystemManagerDialog(*doc, request), 1);
  EXPECT_EQ(Staves(), 1);

  // Part Linking: the system's staff linked to the part's second staff.
  PushModalScript([](QDialog& d) {
    auto* dialog = dynamic_cast<CRelinkPartsDlg*>(&d);
    if (!dialog) {
      ADD_FAILURE() << "not Re-link parts";
      return d.reject();
    }
    dialog->SetTicked(0, false);
    dialog->SetTicked(1, true);
    dialog->accept();
  });
  doc->OnEditPartLinking();
  ScoreHeader* h = doc->GetScore()->GetHeader();
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(staff_table::Entry(CursorRow(h, 0)->systemBlock + system_block::kStaffTable, 0)[staff_table::kId], 1);

  // The road: Apply to New's request stored in the document, then File New.
  PushModalScript([](QDialog& d) {
    auto* dialog = dynamic_cast<CSystemManagerDlg*>(&d);
    if (!dialog) {
      ADD_FAILURE() << "not the System Manager";
      return d.reject();
    }
    dialog->SetApplyTo(CSystemManagerDlg::kAll);
    dialog->SetCategory(CSystemManagerDlg::kSpacing, true);
    dialog->ApplyNewButton()->click();
  });
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  doc->OnEditSystemManager(false);
  ASSERT_FALSE(doc->m_pRequestStaffTable.empty());
  EXPECT_TRUE(DocumentHost().AppModeBits() & app_mode::kSystemManager);
  auto* made = qobject_cast<CEMFDoc*>(app->GetDocTemplate(1)->OpenDocumentFile(QString()));
  ASSERT_NE(made, nullptr);
  ASSERT_NE(made->GetScore(), nullptr);
  EXPECT_EQ(ScoreGetPartCount(made->GetScore()->GetHeader()), 1);
  EXPECT_TRUE(doc->m_pRequestStaffTable.empty());
}

}  // namespace
