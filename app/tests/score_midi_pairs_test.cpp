#include <gtest/gtest.h>

#include <QFile>
#include <memory>

#include "app/notation_app.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "midi/views/mid_doc.h"
#include "platform/docview/doc_template.h"
#include "platform/testing/scratch_dir.h"
#include "playback/midi_pair_registry.h"
#include "score/document/emf_doc.h"
#include "score/document/emf_score.h"

namespace {

// The program's services and templates, and a score file to open.
class ProgramPairs : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallServices();
    app_ = std::make_unique<CNotationApp>();
    ProgramShellWindows().RegisterDocTemplates(*app_);
    waltz_ = dir_.file("Waltz.enf");
    ASSERT_TRUE(QFile::copy(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf", waltz_));
  }
  void TearDown() override {
    app_.reset();
    RemoveServices();
  }
  ScratchDir dir_;
  std::unique_ptr<CNotationApp> app_;
  QString waltz_;
};

// A score opened or made through the program's templates gets its MIDI partner, named after it,
// and loses it when the document closes.
TEST_F(ProgramPairs, AScoreOpenedOrMadeHasItsPartnerUntilItCloses) {
  const struct {
    bool open;
    const char* midiTitle;
  } cases[] = {{true, "Waltz.mid"}, {false, "ENF1"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.midiTitle);
    Document* made = c.open ? app_->OpenDocumentFile(waltz_) : app_->GetDocTemplate(1)->OpenDocumentFile(QString());
    auto* doc = qobject_cast<CEMFDoc*>(made);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(ScoreMidiPairCount(), 1);
    const ScoreMidiPair& pair = ScoreMidiPairAt(0);
    EXPECT_EQ(pair.store, doc->GetStore());
    EXPECT_EQ(pair.header, doc->GetScore()->GetHeader());
    auto* partner = dynamic_cast<CMidDoc*>(pair.midiDoc);
    ASSERT_NE(partner, nullptr);
    EXPECT_EQ(partner->GetTitle().toStdString(), c.midiTitle);
    EXPECT_EQ(partner->scoreLink.store, doc->GetStore());
    EXPECT_FALSE(partner->IsModified());
    EXPECT_EQ(partner->GetDocTemplate(), nullptr);
    EXPECT_EQ(app_->CountOpenDocuments(30), 0);
    app_->Docs().CloseAllDocuments();
    EXPECT_EQ(ScoreMidiPairCount(), 0);
  }
}

}  // namespace
