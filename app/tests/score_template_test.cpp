#include <gtest/gtest.h>

#include <QFile>

#include "app/document_kinds.h"
#include "app/notation_app.h"
#include "app/score_pages_view.h"
#include "app/services.h"
#include "app/shell_windows.h"
#include "platform/docview/document.h"
#include "platform/testing/scratch_dir.h"
#include "score/document/emf_doc.h"

namespace {

TEST(ScoreTemplate, AScoreFileOpensAsAScoreDocumentShowingItsPages) {
  InstallServices();
  {
    ScratchDir dir;
    const QString path = dir.file("fixture.enf");
    ASSERT_TRUE(QFile::copy(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf", path));
    CNotationApp app;
    ProgramShellWindows windows;
    windows.RegisterDocTemplates(app);
    Document* doc = app.OpenDocumentFile(path);
    ASSERT_NE(qobject_cast<CEMFDoc*>(doc), nullptr);
    auto* view = qobject_cast<ScorePagesView*>(doc->FirstView());
    ASSERT_NE(view, nullptr);
    EXPECT_GT(view->PageCount(), 0);
    EXPECT_EQ(view->ViewKind(), doc_kind::kScore);
    app.Docs().CloseAllDocuments();
  }
  RemoveServices();
}

}  // namespace
