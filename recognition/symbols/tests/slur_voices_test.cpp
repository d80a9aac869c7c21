// The voice of recognised slurs from the stems between their ends.
#include <gtest/gtest.h>

#include <vector>

#include "recognition/symbols/slur_voices.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/tests/score_fixture.h"

namespace {

struct svtStem {
  int x, y, voice;
};

class SlurVoices : public ScoreFixture {
 protected:
  // On the fresh staff, a slur from (x0, y0) to (x1, y1) with the stems after it, then its end unless
  // `ended` is false; the voices written into the start and the end record.
  std::pair<int, int> Run(int x0, int y0, int x1, int y1, const std::vector<svtStem>& stems, bool ended = true) {
    const int start = Append(kKindSlur, slur::kSize);
    Put16(Rec(start), slur::kId, 7);
    Put16(Rec(start), 22, x0);
    Put16(Rec(start), 24, y0);
    Put16(Rec(start), 34, x1);
    Put16(Rec(start), 36, y1);
    for (const svtStem& s : stems) {
      const int at = Append(kKindStem, stem::kSize, {s.x - 1, s.y - 20, s.x + 1, s.y + 20});
      Rec(at)[stem::kVoice] = static_cast<uint8_t>(s.voice);
    }
    int end = -1;
    if (ended) {
      end = Append(kKindSlurEnd, RecordKindTable[kKindSlurEnd].length);
      Put16(Rec(end), slur::kId, 7);
    }
    Append(kKindStem, stem::kSize, {300, 0, 302, 40});  // after the end: never counted
    AssignSlurVoices(header, 0);
    return {static_cast<int16_t>(Get16(Rec(start), slur::kVoice)),
            end < 0 ? -2 : static_cast<int16_t>(Get16(Rec(end), slur::kVoice))};
  }
};

TEST_F(SlurVoices, NearestVoiceOrMinusOne) {
  const struct {
    const char* what;
    int x0, x1;
    std::vector<svtStem> stems;
    bool ended;
    int start, end;
  } cases[] = {
      {"no stem between", 10, 200, {}, true, -1, -1},
      {"equal means keep the lower voice", 10, 200, {{50, 60, 1}, {100, 40, 0}}, true, 0, 0},
      {"the nearer voice", 10, 200, {{50, 150, 0}, {100, 52, 1}, {150, 48, 1}}, true, 1, 1},
      {"ends at one x", 10, 10, {{50, 50, 0}}, true, -1, -1},
      {"no end on the staff", 10, 200, {{50, 50, 0}}, false, -1, -2},
      {"voices above 3 are not counted", 10, 200, {{50, 50, 5}}, true, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    const auto [start, end] = Run(c.x0, 50, c.x1, 50, c.stems, c.ended);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
  }
}

}  // namespace
