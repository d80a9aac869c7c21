// The rendering with the program's documents and engines around it: the engine's staff joins and
// stem directions, and the score document's MIDI service setting up the output.
#include <gtest/gtest.h>

#include "playback/links/linked_rendering_shell.h"
#include "playback/score_rendering.h"
#include "playback/tests/render_fixture.h"
#include "score/document/document_services.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/score_engine.h"

namespace {

constexpr int kDriverG4 = 130, kDriverB4 = 132;
constexpr int kDriverWhole = 2;

class LinkedRenderingTest : public RenderFixture {
 protected:
  LinkedRenderingShell shell;
  ScopedService<RenderingShellService> installed{SetRenderingShellService, &shell};
};

// A glissando from the last note of one system into the first of the next joins the two staves
// in the engine: a render of either renders both, so the slide keeps its start.
TEST_F(LinkedRenderingTest, GlissandoJoinsStavesAcrossTheSystemBreak) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(3, 1));
  CScoreEngine engine(store, header);
  const int positions[] = {kDriverG4 - 4, kDriverG4, kDriverB4};
  const uint8_t marks[] = {stem::kGlissandoStart, stem::kGlissandoEnd, 0};
  for (int y = 0; y < 3; ++y) {
    ASSERT_NO_FATAL_FAILURE(Seek(y));
    Column();
    const int s = Stem(kDriverWhole, {positions[y]});
    At(s)[stem::kGlissando] = marks[y];
    Append(kKindBarl);
  }
  const uint32_t first = PackStaffAddress(0, 0, 0, 0), second = PackStaffAddress(0, 0, 1, 0);
  int32_t previous = 0, next = 0;
  EXPECT_EQ(GetStaffJoinLinks(header, 1, second, &previous, &next), 1);
  EXPECT_EQ(std::make_pair(previous, next), std::make_pair(static_cast<int32_t>(first), -1));
  EXPECT_EQ(GetStaffJoinLinks(header, 1, PackStaffAddress(0, 0, 2, 0), &previous, &next), 0) << "no glissando";
  uint32_t at = first;
  EXPECT_EQ(StepStaffJoin(header, 1, &at), 1);
  EXPECT_EQ(at, second);
  EXPECT_EQ(StepStaffJoin(header, 1, &at), 0);
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  EXPECT_EQ(GetStaffJoinAddress(header, 0), static_cast<int32_t>(first));
  ASSERT_NO_FATAL_FAILURE(Seek(2));
  EXPECT_EQ(GetStaffJoinAddress(header, 0), -1);

  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  const std::vector<NoteRow> whole = Notes();
  ASSERT_EQ(whole.size(), 9u) << "C4 slides up to G4 in eight notes, then B4";
  for (int system : {1, 0, 2}) {
    EXPECT_EQ(RenderStaffPlayback(header, 0, 0, system, 0, 0, false), 1) << system;
    EXPECT_FALSE(session().batchRunning) << system;
    EXPECT_TRUE(session().notifyAfterRender) << system;
    EXPECT_EQ(Notes(), whole) << "after a render of system " << system;
  }
}

// The stores whose output the score document's MIDI service was asked to set up.
class OutputLog : public ScoreMidiService {
 public:
  void PrepareOutput(ScoreStore* store) override { stores.push_back(store); }
  std::vector<ScoreStore*> stores;
};

TEST_F(LinkedRenderingTest, AWholeRenderSetsUpTheOutputThroughTheScoreDocument) {
  OutputLog log;
  ScopedService<ScoreMidiService> midi{SetScoreMidiService, &log};
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  Chord(kDriverWhole, {kDriverG4});
  Append(kKindBarl);
  ASSERT_EQ(RenderStaffPlayback(header, 0, 0, 0, 0, 0, false), 1);
  EXPECT_TRUE(log.stores.empty()) << "a staff render leaves the output";
  ASSERT_EQ(RenderScorePlayback(header, 0, 0), 1);
  EXPECT_EQ(log.stores, std::vector<ScoreStore*>{store});
}

// The engine turns the stems of a column as asked; without an engine the stems stay.
TEST_F(LinkedRenderingTest, StemDirectionsGoToTheEngine) {
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1, 1));
  const int column = Column();
  const int upper = Stem(kDriverWhole, {kDriverB4}, true);
  const int lower = Stem(kDriverWhole, {kDriverG4}, true);
  shell.SetChordStemDirection(header, column, -1);
  EXPECT_EQ(At(upper)[stem::kFlags] & stem::kDirectionMask, stem::kUp) << "no engine";
  CScoreEngine engine(store, header);
  const struct {
    int direction, flags;
  } cases[] = {{-1, stem::kDown}, {1, stem::kUp}, {0, 0}};
  for (const auto& c : cases) {
    shell.SetChordStemDirection(header, column, c.direction);
    EXPECT_EQ(At(upper)[stem::kFlags] & stem::kDirectionMask, c.flags) << c.direction;
    EXPECT_EQ(At(lower)[stem::kFlags] & stem::kDirectionMask, c.flags) << c.direction;
  }
}

}  // namespace
