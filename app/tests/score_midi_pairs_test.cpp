#include <gtest/gtest.h>

#include <QFile>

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

// A score opened or made through the program's templates gets its MIDI partner, named after it,
// and loses it when the document closes.
TEST(ScoreMidiPairs, AScoreOpenedOrMadeHasItsPartnerUntilItCloses) {
  InstallServices();
  {
    ScratchDir dir;
    const QString path = dir.file("Waltz.enf");
    ASSERT_TRUE(QFile::copy(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf", path));
    CNotationApp app;
    ProgramShellWindows windows;
    windows.RegisterDocTemplates(app);
    const struct {
      const char* road;
      QString path;
      const char* midiTitle;
    } cases[] = {{"open", path, "Waltz.mid"}, {"new", QString(), "ENF1"}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.road);
      auto* doc = qobject_cast<CEMFDoc*>(c.path.isEmpty() ? app.GetDocTemplate(1)->OpenDocumentFile(QString())
                                                          : app.OpenDocumentFile(c.path));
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
      EXPECT_EQ(app.CountOpenDocuments(30), 0);
      app.Docs().CloseAllDocuments();
      EXPECT_EQ(ScoreMidiPairCount(), 0);
    }
  }
  RemoveServices();
}

}  // namespace
