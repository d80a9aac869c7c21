// File/Recognize... in the program: the score and MIDI documents close first (Cancel keeps them,
// image documents stay), and an engraved page chosen in Begin Recognition becomes a score document
// with notes, named after the page.
#include <gtest/gtest.h>

#include <QLabel>
#include <cstring>
#include <memory>

#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "app/services.h"
#include "settings/settings_records.h"
#include "app/shell_windows.h"
#include "app/tests/score_note_count.h"
#include "image/document/begin_recognition_dlg.h"
#include "platform/docview/doc_template.h"
#include "platform/docview/document.h"
#include "platform/ui/modal.h"
#include "shell/message_box.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"
#include "score/engine/record_walk.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"

namespace {

const QString kRrPage = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/recognize/page_set/page_02.tif");
const QString kRrScore = QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf");

int RrCountNotes(ScoreHeader* header) { return CountScoreNotes(header); }

class RecognizeCommand : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    app_ = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app_);
    // The whole flag word is kept, because the tests change other bits of it besides the
    // confirmation bit that is forced on next.
    flags_ = theApplicationSettings.flags;
    theApplicationSettings.flags |= kAppShowConfirmations;
    ClearModalScripts();
  }
  void TearDown() override {
    // Has to come before the scripts are cleared, since clearing would hide a dialog that never
    // opened.
    EXPECT_EQ(PendingModalScripts(), 0) << "a scripted dialog was not shown";
    ClearModalScripts();
    // Documents close while the application and the services still exist; the application then
    // goes before the services do.
    app_->Docs().CloseAllDocuments();
    app_.reset();
    RemoveServices();
    theApplicationSettings.flags = flags_;
  }
  int Open(unsigned kind) const { return app_->CountOpenDocuments(kind); }

  std::unique_ptr<CNotationApp> app_;
  uint32_t flags_ = 0;
};

TEST_F(RecognizeCommand, CloseForRecognitionAsksForScoresAndKeepsImages) {
  ASSERT_NE(app_->OpenDocumentFile(kRrPage), nullptr);
  EXPECT_EQ(app_->CloseForRecognition(), 1) << "only an image document: nothing to ask";
  EXPECT_EQ(Open(doc_kind::kImage), 1);

  ASSERT_NE(app_->OpenDocumentFile(kRrScore), nullptr);
  // Cancel comes first because it leaves the score open for the second round. It gives 0 with one
  // score still open, and OK then gives 1 with none.
  for (const int answer : {IDCANCEL, IDOK}) {
    QString asked;
    PushModalScript([&asked, answer](QDialog& dialog) {
      // The longest label text is taken as the question, so the dialog's other labels do not
      // matter.
      for (QLabel* label : dialog.findChildren<QLabel*>())
        if (label->text().size() > asked.size()) asked = label->text();
      dialog.done(answer);
    });
    EXPECT_EQ(app_->CloseForRecognition(), answer == IDOK ? 1 : 0);
    EXPECT_TRUE(asked.contains("This will close all ENF and MIDI document windows.")) << asked.toStdString();
    EXPECT_EQ(Open(doc_kind::kScore), answer == IDOK ? 0 : 1);
    EXPECT_EQ(Open(doc_kind::kImage), 1) << "image documents stay open";
  }
}

TEST_F(RecognizeCommand, AnEngravedPageBecomesAScoreWithNotes) {
  // With only an image document open there is no closing question, so the single script pushed
  // next meets Begin Recognition.
  ASSERT_NE(app_->OpenDocumentFile(kRrPage), nullptr);
  PushModalScript([](QDialog& dialog) {
    auto* begin = qobject_cast<CBeginRecognitionDlg*>(&dialog);
    // A wrong dialog or a page that is not taken is rejected after the failure is recorded, so
    // that the modal run ends.
    if (!begin || begin->AddFile(kRrPage) != 1) {
      ADD_FAILURE() << "Begin Recognition with the page was expected";
      return dialog.reject();
    }
    begin->accept();
  });
  // Bit 0x10000 is kept apart from the rest of the word, so that it alone can be put back after
  // the run.
  const uint32_t limitQuestion = theApplicationSettings.flags & 0x10000;
  theApplicationSettings.flags &= ~0x10000u;  // no voice-limit question: the stored answer
  theApplicationSettings.flags |= 0x20000u;
  app_->OnFileRecognize();
  // The other bits stay as the recognition left them. Bit 0x20000 therefore remains set until
  // TearDown restores the whole word.
  theApplicationSettings.flags = (theApplicationSettings.flags & ~0x10000u) | limitQuestion;
  ASSERT_EQ(Open(doc_kind::kScore), 1);
  // The count of one has just been asserted, so the template's first document exists and is the
  // recognised score.
  auto* doc = dynamic_cast<CEMFDoc*>(app_->GetDocTemplate(doc_kind::kScore)->Documents().front());
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->GetTitle(), "page_02.enf");
  EXPECT_EQ(doc->m_pPageList, nullptr);
  EXPECT_EQ(app_->AppModeBits & app_mode::kNewScoreRoads, 0u);
  ScoreHeader* header = StoreGetCurrentHeader(doc->GetStore());
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(ScoreGetPartCount(header), 1);
  EXPECT_GT(RrCountNotes(header), 20) << "the page's notes are in the score";
  EXPECT_GT(doc->NoteheadWidth(), 10) << "the page's note-head width is kept for Join Voices";
  EXPECT_EQ(Open(doc_kind::kImage), 1) << "the page image stays open";
}

}  // namespace
