// Details of the score window a user meets: a second window's title, Score Structure's part names
// kept to the first window, Image Information on a score without page images.
#include <QApplication>
#include <QCoreApplication>

#include "platform/docview/command_target.h"
#include "score/document/emf_doc_edit_commands.h"
#include "score/document/emf_frame.h"
#include "score/engine/draw_options.h"
#include "score_doc_fixture.h"

namespace {

class ScoreWindowDetails : public ScoreDocTest {
 protected:
  void TearDown() override {
    docTemplate.CloseAllDocuments();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ScoreDocTest::TearDown();
  }
  // A second window of the view's document; its view.
  CEMFView* SecondWindow(CEMFView* view) {
    MdiChildFrame* frame = docTemplate.CreateNewFrame(view->GetDocument());
    if (!frame) return nullptr;
    docTemplate.InitialUpdateFrame(frame, view->GetDocument(), true);
    QApplication::processEvents();
    return qobject_cast<CEMFView*>(frame->GetActiveView());
  }

  DocTemplate docTemplate{129, [] { return new CEMFDoc; }, [] { return new CEMFFrame; }, [] { return new CEMFView; }};
};

TEST_F(ScoreWindowDetails, ASecondWindowIsNumberedInItsTitle) {
  CEMFView* first = OpenFixtureView(docTemplate);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetParentFrame()->windowTitle(), "fixture_score.enf");
  CEMFView* second = SecondWindow(first);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->GetParentFrame()->windowTitle(), "fixture_score.enf:1");
  EXPECT_EQ(second->GetParentFrame()->windowTitle(), "fixture_score.enf:2");
  second->GetParentFrame()->close();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(first->GetParentFrame()->windowTitle(), "fixture_score.enf");
}

TEST_F(ScoreWindowDetails, ScoreStructureShowsPartNamesInItsFirstWindowOnly) {
  const uint16_t saved = theScoreViewSettings.flags;
  const ScoreDrawOptions drawing = DrawOptions();
  theScoreViewSettings.flags = static_cast<uint16_t>(saved & ~0x0C);  // Do Not Show
  CEMFView* first = OpenFixtureView(docTemplate);
  ASSERT_NE(first, nullptr);
  CEMFView* second = SecondWindow(first);
  ASSERT_NE(second, nullptr);
  first->GetDoc()->OnEditScoreStructure();
  EXPECT_EQ(first->PartNamesMode(), 2);
  EXPECT_EQ(second->PartNamesMode(), -1);
  EXPECT_EQ(theScoreViewSettings.flags & 0x0C, 0) << "the program's setting (and what it saves) stays";
  // The first window's menu shows its own choice; choosing one there makes it follow the setting.
  EXPECT_EQ(UpdateCommand(*first, edit_cmd::kPartNamesFirst + 2).Check(), 1);
  EXPECT_EQ(UpdateCommand(*second, edit_cmd::kPartNamesFirst).Check(), 1);
  EXPECT_TRUE(DispatchCommand(*first, edit_cmd::kPartNamesFirst + 3));
  EXPECT_EQ(first->PartNamesMode(), -1);
  EXPECT_EQ((theScoreViewSettings.flags >> 2) & 3, 3);
  EXPECT_EQ(UpdateCommand(*first, edit_cmd::kPartNamesFirst + 3).Check(), 1);
  theScoreViewSettings.flags = saved;
  DrawOptions() = drawing;  // later tests draw as before
}

TEST_F(ScoreWindowDetails, ImageInformationIsOffWithoutAPageImage) {
  CEMFView* view = OpenFixtureView(docTemplate);
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(UpdateCommand(*view, edit_cmd::kImageInformation).Enabled());
}

}  // namespace
