/*
 * Runs the functions that act on the controllers of all scores against an in-memory fake of the
 * document service. The fake finds a score by its document pointer, names it in the log by its
 * position in `scores`, and records refresh, init and palette calls, so a test can compare which
 * calls came and in what order. A test installs the fake, adds its scores, calls the function and
 * then checks the log, the modified flags or the count. One test installs nothing and expects the
 * same functions to find no scores.
 */
#include "app/score_controllers.h"

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>
#include <stdexcept>
#include <vector>

#include "settings/settings_records.h"
#include "platform/docview/document.h"
#include "platform/docview/view.h"
#include "platform/testing/scoped_service.h"

namespace {

struct FakeScore {
  std::unique_ptr<Document> doc = std::make_unique<Document>();
  bool hasScore = true;
  bool panesChange = false;
  // Declared before `views`, so the views are destroyed before the document they were added to.
  std::unique_ptr<Document> partner;  // the MIDI partner, with `partnerViews` views
  std::vector<std::unique_ptr<View>> views;
};

// Score documents with a call log.
class FakeScores final : public ScoreDocumentsService {
 public:
  std::vector<Document*> ScoreDocuments() override {
    std::vector<Document*> docs;
    for (FakeScore& s : scores) docs.push_back(s.doc.get());
    return docs;
  }
  bool HasScore(Document* doc) override { return Find(doc).hasScore; }
  bool RefreshControllers(Document* doc) override {
    log << "refresh " + Name(doc);
    return Find(doc).panesChange;
  }
  void InitControllers(Document* doc) override { log << "init " + Name(doc); }
  void MakeStoreCurrent(Document* doc) override { current = &Find(doc); }
  // Answers for the score last given to MakeStoreCurrent, and with null before the first such
  // call.
  Document* MidiPartner() override { return current ? current->partner.get() : nullptr; }
  void SuspendPaletteTool() override { log << "suspend"; }
  void ResumePaletteTool() override { log << "resume"; }

  // A negative `partnerViews` makes a score without a partner, while 0 makes a partner without
  // views. The returned reference and `current` hold only until the next Add, because the vector
  // may move its elements; the documents are on the heap and keep their addresses.
  FakeScore& Add(bool hasScore, bool panesChange, int partnerViews) {
    FakeScore& s = scores.emplace_back();
    s.hasScore = hasScore;
    s.panesChange = panesChange;
    if (partnerViews >= 0) {
      s.partner = std::make_unique<Document>();
      s.partner->SetAutoDelete(false);  // owned here
      for (int i = 0; i < partnerViews; ++i) {
        s.views.push_back(std::make_unique<View>());
        s.partner->AddView(s.views.back().get());
      }
    }
    return s;
  }
  QString Name(Document* doc) {
    for (size_t i = 0; i < scores.size(); ++i)
      if (scores[i].doc.get() == doc) return QString::number(i);
    return QStringLiteral("?");
  }
  FakeScore& Find(Document* doc) {
    for (FakeScore& s : scores)
      if (s.doc.get() == doc) return s;
    throw std::logic_error("unknown document");
  }

  std::vector<FakeScore> scores;
  FakeScore* current = nullptr;
  QStringList log;
};

TEST(ScoreControllers, RefreshAndInitSkipScoresWithoutScoreObjectAndMarkChangedOnesModified) {
  FakeScores scores;
  ScopedService installed(SetScoreDocumentsService, &scores);
  scores.Add(true, true, -1);
  // Would report a change if it were asked, so its clean flag shows that HasScore is consulted
  // first.
  scores.Add(false, true, -1);
  scores.Add(true, false, -1);

  RefreshAllScoreControllers(true);
  EXPECT_EQ(scores.log, (QStringList{"refresh 0", "refresh 2"}));
  EXPECT_TRUE(scores.scores[0].doc->IsModified());
  EXPECT_FALSE(scores.scores[1].doc->IsModified());
  EXPECT_FALSE(scores.scores[2].doc->IsModified());

  scores.log.clear();
  InitAllScoreControllers(false);
  EXPECT_EQ(scores.log, (QStringList{"init 0", "init 2"}));
  EXPECT_FALSE(scores.scores[2].doc->IsModified());
}

TEST(ScoreControllers, NullServiceHasNoScores) {
  RefreshAllScoreControllers(true);
  InitAllScoreControllers(true);
  EXPECT_EQ(CountScoreMidiViews(), 0);
}

TEST(ScoreControllers, DisplayModeKeepsTheKindAndPutsThePaletteToolAsideForModesTwoAndThree) {
  FakeScores scores;
  ScopedService installed(SetScoreDocumentsService, &scores);
  const uint8_t saved = theScoreViewSettings.controllerMode;
  struct Case {
    uint8_t before;
    int mode;
    uint8_t after;
    const char* palette;
  };
  // The high digit stays and the low one takes the mode: 0x10 with mode 2 gives 0x12. Setting mode
  // 3 on 0x23 changes nothing but still suspends, and the out-of-range 4 and -1 neither change the
  // byte nor touch the palette.
  const Case cases[] = {
      {0x10, 2, 0x12, "suspend"}, {0x23, 3, 0x23, "suspend"}, {0x22, 0, 0x20, "resume"},
      {0x13, 1, 0x11, "resume"},  {0x12, 4, 0x12, nullptr},   {0x12, -1, 0x12, nullptr},
  };
  for (const Case& c : cases) {
    theScoreViewSettings.controllerMode = c.before;
    scores.log.clear();
    SetControllerDisplayMode(c.mode);
    EXPECT_EQ(theScoreViewSettings.controllerMode, c.after) << c.mode;
    EXPECT_EQ(scores.log, c.palette ? QStringList{c.palette} : QStringList{}) << c.mode;
  }
  theScoreViewSettings.controllerMode = saved;
}

TEST(ScoreControllers, CountsTheViewsOfThePartnersOfAllScoresOrOfOne) {
  FakeScores scores;
  ScopedService installed(SetScoreDocumentsService, &scores);
  scores.Add(true, false, 2);
  scores.Add(true, false, -1);  // no partner
  scores.Add(false, false, 3);  // the score object plays no part in the count
  EXPECT_EQ(CountScoreMidiViews(), 5);
  EXPECT_EQ(CountScoreMidiViews(scores.scores[0].doc.get()), 2);
  EXPECT_EQ(CountScoreMidiViews(scores.scores[1].doc.get()), 0);
  EXPECT_EQ(scores.current, &scores.scores[1]) << "the given score's store is made current";
}

}  // namespace
