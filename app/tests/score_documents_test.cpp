// The program's score documents as the shell reaches them, in a running score window.
#include <gtest/gtest.h>

#include <set>

#include "app/document_kinds.h"
#include "app/score_controllers.h"
#include "app/tests/program_window_fixture.h"
#include "platform/testing/scoped_service.h"
#include "playback/score_transport.h"
#include "score/model/controller_graph.h"

namespace {

// The controller panes of scores made while it is installed; a pane of a score in `changing` reports
// a change at every refresh.
std::set<const CScore*> changing;
std::set<const CScore*> refreshed;

class ChangingPanes final : public ControllerGraphService {
  struct Panes final : ControllerGraphManager {
    int RefreshPanes() override {
      refreshed.insert(score);
      return changing.count(score) ? 1 : 0;
    }
  };

 public:
  std::unique_ptr<ControllerGraphManager> CreateGraphManager(CScore*) override { return std::make_unique<Panes>(); }
};

using ScoreDocumentsTest = ProgramWindowTest;

TEST_F(ScoreDocumentsTest, ControllerRefreshMarksOnlyTheScoreWhosePanesChanged) {
  ChangingPanes panes;
  ScopedService installed(SetControllerGraphService, &panes);
  CEMFDoc* scores[2] = {};
  for (int i = 0; i < 2; ++i) {
    const QString path = dir_.file(QStringLiteral("score%1.enf").arg(i));
    ASSERT_TRUE(QFile::copy(dir_.file("song.enf"), path));
    scores[i] = qobject_cast<CEMFDoc*>(app_.OpenDocumentFile(path));
    ASSERT_NE(scores[i], nullptr);
    ASSERT_FALSE(scores[i]->IsModified());
  }
  EXPECT_EQ(ScoreDocuments().ScoreDocuments(), (std::vector<Document*>{doc_, scores[0], scores[1]}));
  changing = {scores[1]->GetScore()};
  refreshed.clear();
  RefreshAllScoreControllers(true);
  EXPECT_EQ(refreshed, (std::set<const CScore*>{scores[0]->GetScore(), scores[1]->GetScore()}));
  EXPECT_FALSE(doc_->IsModified());
  EXPECT_FALSE(scores[0]->IsModified());
  EXPECT_TRUE(scores[1]->IsModified());
  changing.clear();
  scores[1]->SetModifiedFlag(false);
  app_.Docs().CloseAllDocuments();
}

TEST_F(ScoreDocumentsTest, CountsThePianoRollOfAScore) {
  EXPECT_EQ(CountScoreMidiViews(), 0);
  ASSERT_EQ(OpenScoreMidiWindow(doc_->GetStore(), doc_->GetScore()->GetHeader(), 1, 127), 1);
  QApplication::processEvents();
  EXPECT_EQ(CountScoreMidiViews(doc_), 1);
  EXPECT_EQ(CountScoreMidiViews(), 1);
  EXPECT_EQ(theApp->CountOpenDocuments(doc_kind::kScore), 1);
}

TEST_F(ScoreDocumentsTest, ControllerPanesTakingTheMousePutThePaletteToolAsideUntilTheyLeave) {
  const uint8_t saved = theScoreViewSettings.controllerMode;
  ASSERT_NO_FATAL_FAILURE(Press(16405));  // a note value
  const uint32_t mode = thePaletteManager.GetFlags() & 0x30BFF8;
  ASSERT_EQ(thePaletteManager.GetCurrentTool(), 16405);
  SetControllerDisplayMode(2);
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), 0);
  EXPECT_EQ(thePaletteManager.GetFlags() & 0x30BFF8, 0u);
  SetControllerDisplayMode(0);
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), 16405);
  EXPECT_EQ(thePaletteManager.GetFlags() & 0x30BFF8, mode);
  theScoreViewSettings.controllerMode = saved;
}

}  // namespace
