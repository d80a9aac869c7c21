// The head search on drawn stems: trials along the stem, the open and filled head classifiers,
// resolution, and the stave loop going on past a broken stem.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "recognition/symbols/loc_exc.h"
#include "recognition/symbols/loc_stem.h"
#include "recognition/symbols/tests/symbol_scene.h"

namespace {

// Staff lines at rows 100..180 (S 20); a staff position's y.
int shY(int position, int bottomLine = 180) { return bottomLine - 10 * (position - 128); }

struct shHead {
  int position;
  bool open = false;
};

// Heads left of an up stem (or right of a down stem) at x, the stem reaching `reach` beyond the
// outer head; returns the stem's rectangle.
RECT shDraw(SymbolScene& scene, int x, std::vector<shHead> heads, bool up, int reach = 60) {
  int top = 10000, bottom = -1;
  for (const shHead& h : heads) {
    const double cx = up ? x - 12 : x + 14, cy = shY(h.position);
    // An open head leaves a hollow, tilted a little like an engraved one.
    for (int y = static_cast<int>(cy) - 10; y <= cy + 10; ++y)
      for (int xx = static_cast<int>(cx) - 14; xx <= cx + 14; ++xx) {
        const double u = (xx + 0.5 - cx) / 13.0, v = (y + 0.5 - cy) / 9.0;
        const double a = (xx + 0.5 - cx) / 9.0, b = (y + 0.5 - cy) / 5.0;
        if (u * u + v * v <= 1.0 && !(h.open && a * a + b * b + 0.3 * a * b <= 1.0)) scene.image.Ink(xx, y);
      }
    top = std::min(top, shY(h.position));
    bottom = std::max(bottom, shY(h.position));
  }
  const RECT stem = up ? RECT{x, top - reach, x + 2, bottom} : RECT{x, top, x + 2, bottom + reach};
  scene.image.Fill(stem.left, stem.top, stem.right, stem.bottom);
  return stem;
}

TEST(StemHeads, FindsHeadsOnUpAndDownStems) {
  const struct {
    std::vector<shHead> heads;
    bool up;
    int kind;
    const char* what;
  } cases[] = {
      {{{130}}, true, 1, "a quarter up on a line"},
      {{{131}}, false, 1, "a quarter down in a space"},
      {{{129, true}}, true, 0, "a half note"},
      {{{129}, {133}}, true, 1, "a chord of two"},
  };
  for (const auto& c : cases) {
    SymbolScene scene(400, 300);
    const RECT stem = shDraw(scene, 200, c.heads, c.up);
    ASSERT_TRUE(scene.Encode());
    CLocStem s;
    s.stem = stem;
    EXPECT_EQ(s.FindHeads(scene.page, scene.params, 0), 1) << c.what;
    ASSERT_EQ(s.noteCount, static_cast<int>(c.heads.size())) << c.what;
    for (int i = 0; i < s.noteCount; ++i) {
      EXPECT_EQ(s.notes[s.ordered[i]].position, c.heads[c.heads.size() - 1 - i].position) << c.what;
      EXPECT_EQ(s.notes[i].kind, c.kind) << c.what;
      EXPECT_EQ(s.notes[i].leftSide, c.up ? 1 : 0) << c.what;
    }
    EXPECT_EQ(s.direction, c.up ? 0 : 1) << c.what;
  }
}

TEST(StemHeads, SolidHeadIsFilledWithScoreOne) {
  SymbolScene scene(200, 200, 20, -1);
  scene.image.Fill(50, 50, 76, 68);
  ASSERT_TRUE(scene.Encode());
  CLocNote n;
  EXPECT_EQ(n.ScoreFilledHead(scene.page, RECT{50, 50, 76, 68}, 1, scene.params), 1);
  EXPECT_EQ(n.kind, 1);
  EXPECT_DOUBLE_EQ(n.score, 1.0);
  EXPECT_EQ(n.ScoreFilledHead(scene.page, RECT{100, 50, 126, 68}, 1, scene.params), 0) << "white";
}

TEST(StemHeads, UpStemWithItsHeadAtTheTopIsEmptied) {
  SymbolScene scene(400, 300);
  const RECT drawn = shDraw(scene, 200, {{134}}, true, 0);
  ASSERT_TRUE(scene.Encode());
  CLocStem s;
  s.stem = RECT{drawn.left, shY(134) - 4, drawn.right, shY(134) + 60};
  scene.image.Fill(drawn.left, shY(134), drawn.right, shY(134) + 60);
  ASSERT_TRUE(scene.Encode());
  EXPECT_EQ(s.FindHeads(scene.page, scene.params, 0), 0);
  EXPECT_EQ(s.noteCount, 0);
}

TEST(StemHeads, CollectionStopsAtFifteenNotesUnresolved) {
  // A cluster of 25 heads, lines left of the stem and spaces right of it.
  SymbolScene scene(400, 420);
  std::vector<shHead> lines, spaces;
  for (int p = 120; p <= 144; ++p) (p % 2 ? spaces : lines).push_back({p});
  for (int p = 120; p <= 144; p += 2)
    if (p < 128 || p > 136) scene.image.Fill(168, shY(p), 234, shY(p) + 2);  // ledger lines
  const RECT left = shDraw(scene, 200, lines, true, 0), right = shDraw(scene, 200, spaces, false, 0);
  ASSERT_TRUE(scene.Encode());
  CLocStem s;
  s.stem = RECT{200, std::min(left.top, right.top) - 60, 202, std::max(left.bottom, right.bottom)};
  EXPECT_EQ(s.CollectHeads(scene.page, scene.params), 15);
  EXPECT_EQ(s.noteCount, 15);
}

TEST(StemHeads, AnEmptyStemThrowsAndTheStaveGoesOn) {
  SymbolScene scene(400, 300);
  const RECT good = shDraw(scene, 200, {{130}}, true);
  ASSERT_TRUE(scene.Encode());
  auto stave = std::make_unique<CLocStave>();
  stave->params = scene.params;
  stave->AppendStem().stem = RECT{50, 90, 50, 150};
  stave->AppendStem().stem = good;
  try {
    stave->GetStem(0).FindHeads(scene.page, stave->params, 0);
    ADD_FAILURE() << "no exception";
  } catch (const CLocExc& e) {
    EXPECT_EQ(e.GetName().toStdString(), "CLocExc_BadRect(50,90,50,150)");
  }
  EXPECT_EQ(stave->FindHeadsOfAllStems(scene.page, 0), 1);
  EXPECT_EQ(stave->GetStem(1).noteCount, 1);
}

TEST(StemHeads, AnEngravedHalfNoteWhoseHollowOpensIntoTheStem) {
  // An engraved half-note head left of its up stem, between two staff lines (a 300 dpi page, space
  // 20.75): the hollow fills every row between the lines and opens into the stem in its upper rows.
  const char* const rows[] = {
      "########################################",
      "########################################",
      "########################################",
      "...............#############...#####....",
      "..............############......####....",
      "............############.........###....",
      "...........###########...........###....",
      "..........###########............###....",
      "..........#########.............###.....",
      ".........#########..............###.....",
      ".........#######..............#####.....",
      "........#######..............######.....",
      "........#####...............######......",
      "........####..............########......",
      ".......####..............########.......",
      ".......###..............#########.......",
      ".......###............##########........",
      ".......###..........###########.........",
      ".......###.........###########..........",
      ".......###.......############...........",
      "........####..#############.............",
      "########################################",
      "########################################",
  };
  SymbolScene scene(200, 200, 20, -1, 3);
  for (int y = 0; y < 23; ++y)
    for (int x = 0; x < 40; ++x)
      if (rows[y][x] == '#') scene.image.Ink(100 + x, 100 + y);
  ASSERT_TRUE(scene.Encode());
  CLocNote n;
  // The window between the lines, from the head's far edge to the stem.
  EXPECT_EQ(n.ScoreOpenHead(scene.page, RECT{107, 103, 133, 121}, 129, 1, scene.params), 1);
  EXPECT_EQ(n.kind, 0);
}

TEST(StemHeads, AHalfNoteOnAOnePixelStemAt200Dpi) {
  // A half-note head left of its 1-px up stem at 200 dpi (space 14): the outline's top row breaks
  // one pixel short of the head's edge at the stem. Mirrored, the same head right of a down stem.
  // Parted by three pixels the piece is an inner piece and the window no head.
  std::vector<std::string> rows = {
      "......................#.....",
      "..............#####..##.....",
      "############################",
      "..........########.####.....",
      ".........#######.....##.....",
      "........######.......##.....",
      ".......#####.........##.....",
      ".......####..........##.....",
      "......####..........###.....",
      ".....####..........####.....",
      ".....###..........####......",
      ".....##.........#####.......",
      ".....##........#####........",
      ".....##......######.........",
      "......##...#######..........",
      "......###########...........",
      "############################",
  };
  const struct {
    bool mirrored, wideGap;
    int accepted;
  } cases[] = {{false, false, 1}, {true, false, 1}, {false, true, 0}, {true, true, 0}};
  for (const auto& c : cases) {
    std::vector<std::string> drawn = rows;
    if (c.wideGap) drawn[3] = "..........########...##.....";
    SymbolScene scene(200, 200, 14, -1, 1);
    for (int y = 0; y < static_cast<int>(drawn.size()); ++y)
      for (int x = 0; x < 28; ++x)
        if (drawn[y][c.mirrored ? 27 - x : x] == '#') scene.image.Ink(100 + x, 100 + y);
    ASSERT_TRUE(scene.Encode());
    CLocNote n;
    const RECT head = c.mirrored ? RECT{106, 103, 124, 115} : RECT{104, 103, 122, 115};
    EXPECT_EQ(n.ScoreOpenHead(scene.page, head, 131, c.mirrored ? 0 : 1, scene.params), c.accepted)
        << c.mirrored << " " << c.wideGap;
  }
}

TEST(StemHeads, AHalfNoteOnALedgerLineAt200Dpi) {
  // A half-note head left of its up stem, copied from a 200-dpi page (space 11), on a 3-row ledger
  // line that hides three of its hollow's rows. Refused once the hollow stops showing below the
  // line (the line's rows then close a hollow above it, not one behind it).
  const std::vector<std::string> onLedger = {
      ".................##...", "######################", "######################", ".................##...",
      ".................##...", ".................##...", "..........#####..##...", "........###########...",
      ".......############...", "......#######...###...", ".....######......##...", ".#####################",
      "######################", "######################", "....##.......#####....", "....###....#######....",
      ".....############.....", ".....###########......", "......#########.......", "......................",
  };
  const struct {
    const std::vector<std::string>* rows;
    int changedRow;
    const char* changedTo;
    RECT window;
    int position, accepted;
    const char* what;
  } cases[] = {
      {&onLedger, -1, nullptr, RECT{103, 107, 117, 117}, 124, 1, "on a ledger line"},
      {&onLedger, 14, "....##############....", RECT{103, 107, 117, 117}, 124, 0, "no hollow below the line"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> rows = *c.rows;
    if (c.changedTo) rows[c.changedRow] = c.changedTo;
    SymbolScene scene(200, 200, 11, -1, 2);
    for (int y = 0; y < static_cast<int>(rows.size()); ++y)
      for (int x = 0; x < static_cast<int>(rows[y].size()); ++x)
        if (rows[y][x] == '#') scene.image.Ink(100 + x, 100 + y);
    ASSERT_TRUE(scene.Encode());
    CLocNote n;
    EXPECT_EQ(n.ScoreOpenHead(scene.page, c.window, c.position, 1, scene.params), c.accepted) << c.what;
  }
}

TEST(StemHeads, AHalfNoteOnAShortLedgerLineAt200Dpi) {
  // A slanted half-note head left of its up stem, copied from a 200-dpi page (space 11, lines of
  // two rows), on a ledger line that runs on four pixels past the head's far edge and stops: the
  // width walk must end where the columns hold the line alone, or the window reaches past the head
  // and the outline's lower rows read as inner pieces. The same with the line running on across
  // the window (a staff line).
  std::vector<std::string> rows = {
      "...##.............................##....", "...##.............................##....",
      "...##.............................##....", "...##.............................##....",
      "########################################", "..................................###...",
      "..................................##....", "..................................##....",
      "..................................##....", "..................................##....",
      "..................................##....", "..................................##....",
      "..........................##########....", "........................############....",
      ".......................########..###....", "......................######......##....",
      ".....................#####........##....", "....................#####.........##....",
      "................########################", "................########################",
      "....................##.........####.....", "...................##........#####......",
      "....................#.......######......", "....................###.#########.......",
      ".....................###########........", "......................#######...........",
      "........................................", "........................................",
  };
  const struct {
    const char* what;
    bool lineRunsOn;
    int accepted;
  } cases[] = {{"on a short ledger line", false, 1}, {"on a line across the window", true, 1}};
  for (const auto& c : cases) {
    std::vector<std::string> drawn = rows;
    if (c.lineRunsOn)
      for (const int y : {18, 19}) drawn[y] = std::string(40, '#');
    SymbolScene scene(200, 200, 11, -1, 1);
    for (int y = 0; y < static_cast<int>(drawn.size()); ++y)
      for (int x = 0; x < 40; ++x)
        if (drawn[y][x] == '#') scene.image.Ink(100 + x, 100 + y);
    ASSERT_TRUE(scene.Encode());
    CLocNote n;
    EXPECT_EQ(n.ClassifyWindow(scene.page, 1, 126, RECT{116, 112, 134, 124}, RECT{134, 100, 136, 121}, scene.params,
                               true),
              c.accepted)
        << c.what;
    EXPECT_EQ(n.kind, 0) << c.what;
  }
}

TEST(StemHeads, AnOpenHeadOnALineLosesTheLinesInk) {
  // One hollow head without a staff: on a line position the fill measure drops by (K + 3) / 10
  // per inner column, in a space it does not.
  SymbolScene scene(200, 200, 20, -1);
  CLocStem s;
  s.stem = shDraw(scene, 100, {{131, true}}, true);
  ASSERT_TRUE(scene.Encode());
  ASSERT_EQ(s.FindHeads(scene.page, scene.params, 0), 1);
  ASSERT_EQ(s.notes[0].kind, 0);
  const RECT head = s.notes[0].rect;
  const struct {
    int K, position, accepted;
  } cases[] = {{10, 130, 1}, {46, 130, 1}, {47, 130, 0}, {47, 131, 1}, {120, 131, 1}};  // 4, then 5 a column
  for (const auto& c : cases) {
    scene.params.staff.barThreshold = c.K;
    CLocNote n;
    EXPECT_EQ(n.ScoreOpenHead(scene.page, head, c.position, 1, scene.params), c.accepted) << c.K << " " << c.position;
  }
}

TEST(StemHeads, ConsecutiveHeadsOnOneSideKeepEveryOtherFromTheEnds) {
  // Accepted heads on an up stem (left side unless marked right), the ones between scored highest;
  // what ResolveHeads keeps.
  struct Head {
    int position;
    double score;
    bool right = false;
  };
  const struct {
    std::vector<Head> heads;
    std::vector<int> kept;  // positions, lowest first
    const char* what;
  } cases[] = {
      {{{125, 0.95}, {126, 1.0}, {127, 0.95}}, {125, 127}, "a third read as one across its line"},
      {{{124, 0.95}, {125, 1.0}, {126, 0.95}, {127, 1.0}, {128, 0.95}}, {124, 126, 128}, "a triad"},
      {{{125, 0.95}, {126, 1.0, true}, {127, 0.95}}, {125, 126, 127}, "seconds either side of the stem"},
  };
  SymbolScene scene(400, 300);
  for (const auto& c : cases) {
    CLocStem s;
    for (const Head& h : c.heads) {
      const int y = shY(h.position);
      s.AddNote(h.position, h.right ? RECT{202, y - 9, 228, y + 9} : RECT{174, y - 9, 200, y + 9});
    }
    s.stem = RECT{200, shY(c.heads.back().position) - 70, 202, shY(c.heads.front().position)};
    for (size_t i = 0; i < c.heads.size(); ++i) {
      CLocNote& n = s.notes[i];
      n.leftSide = c.heads[i].right ? 0 : 1;
      n.kind = 1;
      n.score = c.heads[i].score;
    }
    s.SortNotes();
    s.ResolveHeads(scene.params);
    std::vector<int> kept;
    for (int i = 0; i < s.noteCount; ++i) kept.push_back(s.notes[s.ordered[s.noteCount - 1 - i]].position);
    EXPECT_EQ(kept, c.kept) << c.what;
  }
}

}  // namespace
