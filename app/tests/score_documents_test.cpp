// The program's score documents as the shell reaches them, in a running score window.
#include <gtest/gtest.h>

#include <QPrinter>
#include <QRegularExpression>
#include <set>

#include "app/command_line.h"
#include "app/document_kinds.h"
#include "app/score_controllers.h"
#include "app/tests/program_window_fixture.h"
#include "platform/testing/scoped_service.h"
#include "midi_views/mid_doc.h"
#include "platform/docview/mdi_child_frame.h"
#include "playback/midi_pair_registry.h"
#include "playback/score_transport.h"
#include "score/model/controller_graph.h"

namespace {

// The controller panes of scores made while it is installed; a pane of a score in `changing` reports
// a change at every refresh.
std::set<const CScore*> changing;
// Collects each score whose panes were asked, changed or not. It is global, so it is cleared just
// before the call under test to keep earlier refreshes out.
std::set<const CScore*> refreshed;

class ChangingPanes final : public ControllerGraphService {
  struct Panes final : ControllerGraphManager {
    int RefreshPanes() override {
      refreshed.insert(score);
      return changing.count(score) ? 1 : 0;
    }
  };

 public:
  // The argument is not passed on: RefreshPanes goes by the inherited `score`, which therefore has
  // to be set before the first refresh.
  std::unique_ptr<ControllerGraphManager> CreateGraphManager(CScore*) override { return std::make_unique<Panes>(); }
};

using ScoreDocumentsTest = ProgramWindowTest;

TEST_F(ScoreDocumentsTest, ControllerRefreshMarksOnlyTheScoreWhosePanesChanged) {
  // The fixture's doc_ is already open at this point, so its panes do not come from this service.
  // That is why doc_ is in the document list below but not in the expected `refreshed` set.
  ChangingPanes panes;
  ScopedService installed(SetControllerGraphService, &panes);
  CEMFDoc* scores[2] = {};
  for (int i = 0; i < 2; ++i) {
    const QString path = dir_.file(QStringLiteral("score%1.enf").arg(i));
    // Each score gets a file of its own, so that the two opens yield two separate documents.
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
  // `changing` is global and would otherwise keep a pointer to a score that is about to close. The
  // modified flag is dropped so that no document closes with unsaved changes.
  changing.clear();
  scores[1]->SetModifiedFlag(false);
  app_.Docs().CloseAllDocuments();
}

TEST_F(ScoreDocumentsTest, CountsThePianoRollOfAScore) {
  EXPECT_EQ(CountScoreMidiViews(), 0);
  ASSERT_EQ(OpenScoreMidiWindow(doc_->GetStore(), doc_->GetScore()->GetHeader(), 1, 127), 1);
  QApplication::processEvents();
  // The piano roll's window holds its roll and its linked panes, all views of the score's partner.
  auto* partner = dynamic_cast<CMidDoc*>(LookupScoreMidDoc(doc_->GetStore(), nullptr));
  ASSERT_NE(partner, nullptr);
  ASSERT_FALSE(partner->Views().empty());
  MdiChildFrame* roll = partner->Views().front()->GetParentFrame();
  ASSERT_NE(roll, nullptr);
  for (View* view : partner->Views()) EXPECT_EQ(view->GetParentFrame(), roll);
  // The number of linked panes is left open. With a single score that has views, the count for
  // that score and the total over all scores must agree.
  const int views = CountScoreMidiViews(doc_);
  EXPECT_GT(views, 0);
  EXPECT_EQ(CountScoreMidiViews(), views);
  roll->close();
  // Qt destroys objects passed to deleteLater() only when their DeferredDelete event is delivered.
  // Sending these events now lets the closed window's views go before they are counted again.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(CountScoreMidiViews(), 0);
}

TEST_F(ScoreDocumentsTest, ControllerPanesTakingTheMousePutThePaletteToolAsideUntilTheyLeave) {
  const uint8_t saved = theScoreViewSettings.controllerMode;
  ASSERT_NO_FATAL_FAILURE(Press(16405));  // a note value
  // The same mask is used for all three readings, so a change in flags outside it does not affect
  // the comparison.
  const uint32_t mode = thePaletteManager.GetFlags() & 0x30BFF8;
  ASSERT_EQ(thePaletteManager.GetCurrentTool(), 16405);
  // Mode 2 must leave no current tool and none of the masked flags; mode 0 must then bring back
  // exactly the tool and flags noted above.
  SetControllerDisplayMode(2);
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), 0);
  EXPECT_EQ(thePaletteManager.GetFlags() & 0x30BFF8, 0u);
  SetControllerDisplayMode(0);
  EXPECT_EQ(thePaletteManager.GetCurrentTool(), 16405);
  EXPECT_EQ(thePaletteManager.GetFlags() & 0x30BFF8, mode);
  theScoreViewSettings.controllerMode = saved;
}

// The program's command-line printer with the default printer a PDF file.
class FilePrinter final : public ViewCommandLinePrinter {
 public:
  explicit FilePrinter(QString path) : path_(std::move(path)) {}

 protected:
  bool ChoosePrinter(QPrinter& printer, const QString& name) override {
    // Only an empty name is turned into the PDF file. A given name goes to the base class, so the
    // unknown printer below gets the program's own lookup.
    if (!name.isEmpty()) return ViewCommandLinePrinter::ChoosePrinter(printer, name);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path_);
    return true;
  }

 private:
  QString path_;
};

// Counts the page objects in the raw PDF, or gives -1 if the file cannot be opened. The (?!s)
// leaves out the /Pages nodes of the page tree: one such node with three pages under it counts as
// 3. Latin-1 maps each byte to one character, so binary streams do not upset the search. The page
// objects must be stored uncompressed to be found.
int PdfPageCount(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QString text = QString::fromLatin1(file.readAll());
  return static_cast<int>(text.count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
}

TEST_F(ScoreDocumentsTest, SlashPPrintsEveryPageOfTheScoreAndAnUnknownPrinterPrintsNothing) {
  const QString pdf = dir_.file("printed.pdf");
  FilePrinter printer(pdf);
  ScopedService<CommandLinePrintService> installed(SetCommandLinePrintService, &printer);
  const QString path = dir_.file("print.enf");
  ASSERT_TRUE(QFile::copy(dir_.file("song.enf"), path));
  EXPECT_FALSE(app_.ProcessShellCommand(ParseCommandLine({QStringLiteral("/p"), path})))
      << "a print job ends the start";
  // The expected number is read from doc_, so doc_ must hold the same music as the printed copy.
  const int pages = CursorGetPageCount(doc_->GetScore()->GetHeader(), 0);
  ASSERT_GE(pages, 1);
  EXPECT_EQ(PdfPageCount(pdf), pages);

  // The first job's output is removed, so that a file found afterwards could only come from the
  // unknown printer.
  QFile::remove(pdf);
  EXPECT_FALSE(printer.PrintDocument(doc_, QStringLiteral("No Such Printer"), QStringLiteral("drv"), QStringLiteral("lp9")));
  EXPECT_FALSE(QFile::exists(pdf));
  EXPECT_FALSE(ProgramCommandLinePrinter().PrintDocument(nullptr, QString(), QString(), QString()));
}

}  // namespace
