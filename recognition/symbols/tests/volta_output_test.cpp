// The output of volta brackets: which barline of the stave takes the start or end of an ending.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recognition/symbols/line_localizer.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/page_image.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

// Writes the ending byte into the barline whose position it is given, on the row's staff, and
// notes every engine step in order.
class voRecordingEngine : public LineOutputEngine {
 public:
  // The byte replaces whatever the barline held, so a combined value such as 255 has to arrive
  // already combined from the caller. There is no seek here: the write lands on the staff where
  // the header's cursor stands.
  int SetBarlineEnding(ScoreHeader* header, int position, int ending, int count) override {
    steps.push_back("ending " + std::to_string(position) + " " + std::to_string(ending) + " " + std::to_string(count));
    uint8_t* stream = CursorStream(header, 0);
    int at = 0;
    for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at))
      if (RecordGetKind(rec) == kKindBarl && GetU16(rec, barline::kX) == position)
        rec[barline::kEnding] = static_cast<uint8_t>(ending);
    return 0;
  }
  int NumberEndings(ScoreHeader*) override {
    steps.push_back("number");
    return 0;
  }
  int UpdateEndingBarlines(ScoreHeader*, int position, int ending) override {
    steps.push_back("update " + std::to_string(position) + " " + std::to_string(ending));
    return 0;
  }
  int PlaceBarline(ScoreHeader*, int) override {
    steps.push_back("place");
    return 0;
  }
  std::vector<std::string> steps;
};

class VoltaOutputTest : public LocalizerScore {
 protected:
  void SetUp() override {
    LocalizerScore::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildSystems({2}));
    const StaffList list = OneTestStaff();  // staff start x 16
    session.SetLineOutput(&engine);
    // Both staves are set up from the same staff, so a box given in page x stands alike to its
    // barlines on either one.
    for (int s = 0; s < 2; ++s) localizer.GetStave(s)->params.Setup(list.staves[0], 200, 200, 10, 10);
  }
  // Barlines and stems at x relative to the staff (barline position = x).
  void Fill(int stave, const std::vector<int>& barlines, const std::vector<int>& stems) {
    // A failed assertion leaves only this function, which is why callers wrap Fill in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_EQ(SeekPageStaff(header, 0, stave), 1);
    std::vector<std::pair<int, int>> items;  // x, 1 barline / 0 stem
    for (int x : barlines) items.push_back({x, 1});
    for (int x : stems) items.push_back({x, 0});
    // Records are appended in x order, so a stem listed separately still falls between its
    // barlines in the stream. At equal x the stem goes before the barline, because 0 sorts before
    // 1.
    std::sort(items.begin(), items.end());
    for (const auto& [x, bar] : items) {
      if (bar) Put16(Rec(Append(kKindBarl, barline::kSize, {x - 1, 0, x + 1, 40})), barline::kX, x);
      else Append(kKindStem, stem::kSize, {x - 1, 0, x + 1, 40});
    }
  }
  // The ending bytes of the stave's barlines, as "x:byte" in stream order.
  std::string Endings(int stave) {
    // EXPECT is used because a fatal assertion cannot stand in a function that returns a string.
    // Barlines whose byte is zero are left out, so an empty result means no ending was written.
    EXPECT_EQ(SeekPageStaff(header, 0, stave), 1);
    std::string out;
    uint8_t* stream = CursorStream(header, 0);
    int at = 0;
    for (uint8_t* rec = StreamRecordAt(stream, 0); rec; rec = StreamStepRecord(stream, &at))
      if (RecordGetKind(rec) == kKindBarl && rec[barline::kEnding])
        out += std::to_string(GetU16(rec, barline::kX)) + ":" + std::to_string(rec[barline::kEnding]) + " ";
    return out;
  }
  // Declared before the session, which is handed its address, so that it is destroyed after it.
  voRecordingEngine engine;
  RecognitionContext session;
  CPageLocalizer& localizer = session.Localizer();
};

// A start writes 15 and an end 240. Distances are measured against the bracket's own width and
// must be smaller than it: a bracket from 250 to 400 is 150 wide, and the barline at 100, exactly
// 150 away, is refused.
TEST_F(VoltaOutputTest, TheNearestBarlineTakesTheEndingWhenItOrTheFirstStemAfterItIsNearEnough) {
  // With barlines at 100 and 600 and a bracket from 300 to 450, the nearest barline is 200 away,
  // more than the width of 150. A stem at 280 is only 20 away, so the barline at 100 still takes
  // the start. A closed bracket from 305 to 395 is 90 wide, under half of the 200 between 300 and
  // 500, and writes nothing; left open, it keeps its start.
  struct Case {
    const char* what;
    int stave;
    std::vector<int> barlines, stems;
    int left, right, endHook;  // box in page x (staff start 16)
    const char* endings;
  } cases[] = {
      {"open bracket at a barline", 0, {100, 300, 500}, {}, 16 + 305, 16 + 505, 0, "300:15 "},
      {"closed bracket over a measure", 0, {100, 300, 500}, {}, 16 + 305, 16 + 505, 1, "300:15 500:240 "},
      {"closed bracket narrower than half the measure", 0, {100, 300, 500}, {}, 16 + 305, 16 + 395, 1, ""},
      {"open bracket narrower than half the measure", 0, {100, 300, 500}, {}, 16 + 305, 16 + 395, 0, "300:15 "},
      {"nearest barline far, first stem after it near", 0, {100, 600}, {280}, 16 + 300, 16 + 450, 0, "100:15 "},
      {"nearest barline far, no stem after it", 0, {100, 600}, {}, 16 + 300, 16 + 450, 0, ""},
      {"barline exactly the bracket's width away", 0, {100, 600}, {}, 16 + 250, 16 + 400, 0, ""},
      {"end farther than the bracket's width from a barline", 0, {100, 300}, {}, 16 + 305, 16 + 380, 1, "300:15 "},
      {"second staff of the system", 1, {100, 300, 500}, {}, 16 + 305, 16 + 505, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Fill(c.stave, c.barlines, c.stems));
    CLineLocalizer& l = localizer.lineLocalizer;
    auto v = std::make_unique<CVoltaCandidate>();
    v->stave = c.stave;
    v->box = RECT{c.left, 0, c.right, 30};
    v->startHook = 1;
    v->endHook = static_cast<uint8_t>(c.endHook);
    l.voltas.clear();
    l.voltas.push_back(std::move(v));
    engine.steps.clear();
    l.Output(header, 0);
    EXPECT_EQ(Endings(c.stave), c.endings);
    // A refused bracket must not reach the engine at all, not even for numbering or placing.
    if (std::string(c.endings).empty()) {
      EXPECT_TRUE(engine.steps.empty());
    }
    if (std::string(c.what) == "closed bracket narrower than half the measure") {
      EXPECT_EQ(l.voltas[0]->startHook, 0);  // both hooks cleared
      EXPECT_EQ(l.voltas[0]->endHook, 0);
    }
    l.voltas.clear();
    // The session outlives the restart, so the stave params from SetUp stay in force and only the
    // systems are built again.
    Restart();  // fresh staves for the next case
    ASSERT_NO_FATAL_FAILURE(BuildSystems({2}));
  }
}

TEST_F(VoltaOutputTest, EndingStepsRunInOrderAndCombineWithTheBarlinesByte) {
  ASSERT_NO_FATAL_FAILURE(Fill(0, {100, 300, 500}, {}));
  CLineLocalizer& l = localizer.lineLocalizer;
  for (const RECT& box : {RECT{16 + 105, 0, 16 + 295, 30}, RECT{16 + 305, 0, 16 + 495, 30}}) {
    auto v = std::make_unique<CVoltaCandidate>();
    v->box = box;
    v->startHook = 1;
    // The left edges are 121 and 321 in page x, so only the first box gets an end hook.
    v->endHook = box.left < 200;  // a first ending closed at its right end, an open second one
    l.voltas.push_back(std::move(v));
  }
  l.Output(header, 0);
  EXPECT_EQ(Endings(0), "100:15 300:255 ");  // the end of the first and the start of the second at 300
  // Each written end or start runs all four steps before the next begins. At 300 the first
  // bracket's end gives 240, then the second's start adds 15, and both the ending and update steps
  // receive 255.
  const std::vector<std::string> want = {"ending 100 15 1", "number", "update 100 15",  "place",
                                         "ending 300 240 1", "number", "update 300 240", "place",
                                         "ending 300 255 1", "number", "update 300 255", "place"};
  EXPECT_EQ(engine.steps, want);
  l.voltas.clear();
}

}  // namespace
