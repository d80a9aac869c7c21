/*
 * Checks how a record of a staff stream is moved to the place its x asks for, and which requests
 * are refused. Each test builds a one-staff score, lets Fill append records in front of "send",
 * passes one of the returned offsets to the reorder or move function, and compares the stream as
 * Order spells it out. Offsets are byte positions, so they hold only until a record before them is
 * inserted, removed or moved.
 */
#include "score/model/record_reorder.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"
#include "score_fixture.h"

namespace {

class RecordReorder : public ScoreFixture {
 protected:
  // Appends records (kind, x) before "send"; their offsets.
  std::vector<int> Fill(const std::vector<std::pair<int, int>>& records) {
    std::vector<int> at;
    for (const auto& [kind, x] : records) {
      // The offset of "send" is read anew for each record, because the record inserted before it
      // pushes it back by its length. Offsets already collected stay right, since later records go
      // in behind them.
      at.push_back(StreamSendOffset(S()));
      PutRecord(at.back(), kind, x);
    }
    return at;
  }
  // The tags of the staff in order, with the x of each text.
  std::string Order() {
    std::string out;
    uint8_t* s = S();
    for (int at = 0; at < StreamRecordsEnd(s); at += StreamRecordAt(s, at)[record::kLength]) {
      const uint8_t* rec = StreamRecordAt(s, at);
      out += (out.empty() ? "" : " ") + std::string(reinterpret_cast<const char*>(rec), 4);
      // PutRecord sets the left edge to x - 4, so adding 4 gives x back: a text put at 300 has
      // left 296 and prints as text300.
      if (RecordGetKind(rec) == kKindText) out += std::to_string(record::Extent(rec)->left + 4);
    }
    return out;
  }
};

TEST_F(RecordReorder, RecordsTakeTheirPlaceByX) {
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> records;
    int which;   // index of the record to move
    int result;  // -1 refused, 0 stays, 1 moved
    const char* order;
  } cases[] = {
      {"belongs after a column and its stem",
       {{kKindClef, 10}, {kKindText, 300}, {kKindVrte, 100}, {kKindStem, 100}}, 1, 1,
       "sbeg clef vrte stem text300 send"},
      {"belongs before a column, after the clef",
       {{kKindClef, 10}, {kKindVrte, 100}, {kKindStem, 100}, {kKindText, 50}}, 3, 1,
       "sbeg clef text50 vrte stem send"},
      {"already in place", {{kKindClef, 10}, {kKindVrte, 100}, {kKindStem, 100}, {kKindText, 300}}, 3, 0,
       "sbeg clef vrte stem text300 send"},
      {"between two columns",
       {{kKindVrte, 100}, {kKindStem, 100}, {kKindVrte, 400}, {kKindStem, 400}, {kKindText, 250}}, 4, 1,
       "sbeg vrte stem text250 vrte stem send"},
      {"an arpeggio is refused", {{kKindVrte, 100}, {kKindArpg, 300}, {kKindStem, 100}}, 1, -1, "sbeg vrte arpg stem send"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    const std::vector<int> at = Fill(c.records);
    const int from = at[static_cast<size_t>(c.which)];
    const int place = StaffReorderRecordByX(header, 0, from, false);
    if (c.result <= 0)
      EXPECT_EQ(place, c.result);
    else
      ASSERT_GT(place, 0);
    EXPECT_EQ(Order(), c.order);
    if (c.result > 0) {
      // The record stands at the place, or its length before it when it moved towards the end.
      const int kind = c.records[static_cast<size_t>(c.which)].first;
      // The returned place still counts the record at its old spot. In the first case the text
      // goes from behind the clef to the offset "send" had; taking it out shifts what lies between
      // back by the text's length.
      const int now = place > from ? place - RecordKindTable[kind].length : place;
      EXPECT_EQ(RecordGetKind(StreamRecordAt(S(), now)), kind);
    }
  }
}

TEST_F(RecordReorder, RefusedOffsetsAndMoves) {
  ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
  const std::vector<int> at = Fill({{kKindVrte, 100}, {kKindStem, 100}, {kKindText, 50}});
  const std::string before = Order();
  EXPECT_EQ(StaffReorderRecordByX(header, 0, -1, false), -1);
  EXPECT_EQ(StaffReorderRecordByX(header, 0, at[2] + 1, false), -1) << "not on a record";
  EXPECT_FALSE(StaffMoveRecords(header, 0, at[0], at[0] + 1, 1));
  EXPECT_FALSE(StaffMoveRecords(header, 0, at[0], at[2], 0));
  // Only the text and "send" stand from at[2] on, so there are no nine records to take.
  EXPECT_FALSE(StaffMoveRecords(header, 0, at[2], at[0], 9));
  EXPECT_EQ(Order(), before);
}

}  // namespace
