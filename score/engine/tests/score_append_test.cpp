// A new part from chosen staves and voices of a part of another open score.
#include "score/engine/score_append.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "score/engine/tests/engine_fixture.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"

namespace {

// The source score is the fixture's own, reached through header; the destination is a second,
// empty store in the same test. ScoreAppendScore reads the part that row 0 of the source stands
// on, so the tests must keep that row on a valid staff.
class ScoreAppendTest : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    // Source: one part of three staves (identifiers 0-2), one page of two systems.
    SetUpKindsAndFormat();
    ASSERT_NO_FATAL_FAILURE(AddPart(3, 1, 2, 0));
    std::strcpy(reinterpret_cast<char*>(header->rows[0].partBlock + part_block::kName), "Strings");
    for (int s = 0; s < 2; ++s)
      for (int i = 0; i < 3; ++i) {
        // The rectangle setters and Append work on the staff under row 0, so every staff is sought
        // before it is filled.
        ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, i, 0, false));
        // Staves are 150 apart and systems 500: staff 2 of system 1 runs from 300 + 500 + 300 =
        // 1100 to 1140, which is also the bottom of its system.
        CursorGetStaffRect(header, 0)->Assign(200, 300 + s * 500 + i * 150, 1800, 340 + s * 500 + i * 150);
        CursorGetSystemRect(header, 0)->Assign(200, 300 + s * 500, 1800, 640 + s * 500);
        const int clefAt = Append(kKindClef, 18, {10, 0, 30, 40});
        // Clef values 1, 2 and 3 tell the three staff lines apart; the test with a missing staff
        // line relies on them.
        Rec(clefAt)[16] = static_cast<uint8_t>(1 + i);
        // Position, step and voice differ from staff to staff, so music copied to the wrong staff
        // would show. Staff i has one chord in voice i and one in voice 3.
        AppendChord(300 + 40 * i, 4, 3 + i, 0x10, i % 4);
        AppendChord(500, 4, 2, 0x10, 3);
      }
    std::strcpy(reinterpret_cast<char*>(header->rows[0].pageBlock + page_block::kText), "Page text");
    // Leaves the row on the first staff, where the tests expect it.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    StartEngine();
    destinationStore = ScoreStoreCreate();
    destination = ScoreStoreInit(destinationStore);
  }
  void TearDown() override {
    ScoreStoreDestroy(destinationStore);
    EditingFixture::TearDown();
  }

  std::vector<uint8_t> SourceRecords(int system, int staff) {
    // Moves row 0 to the staff that is read and then back to the first one, so that a later append
    // still finds the source part.
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
    std::vector<uint8_t> out = StaffBytes();
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    return out;
  }
  std::vector<uint8_t> DestinationRecords(int part, int system, int staff) {
    // A staff that does not exist gives an empty result, which then fails the comparison instead
    // of reading through a null stream.
    uint8_t* s = CursorSeekStaff(destination, 0, part, 0, system, staff, 0, false) ? CursorStream(destination, 0)
                                                                                    : nullptr;
    if (!s) return {};
    // The new part's time signatures are carried on from its first system: leave them out.
    std::vector<uint8_t> out;
    for (int at = 0; at < StreamSendOffset(s);) {
      const uint8_t* rec = StreamRecordAt(s, at);
      // A record of length 0 would never advance the offset, so the walk ends there.
      if (rec[record::kLength] == 0) break;
      if (std::memcmp(rec, "tmsg", 4) != 0) out.insert(out.end(), rec, rec + rec[record::kLength]);
      at += rec[record::kLength];
    }
    return out;
  }
  static std::vector<uint8_t> Body(const std::vector<uint8_t>& staffBytes) {
    // Cuts off the stream header, because DestinationRecords returns records alone.
    return std::vector<uint8_t>(staffBytes.begin() + stream::kRecords, staffBytes.end());
  }
  int CountKind(const std::vector<uint8_t>& records, const char* tag) {
    int n = 0;
    // The length byte sits at offset 4 of a record; the bound keeps that read inside the vector,
    // and a zero length ends the walk.
    for (size_t at = 0; at + 5 < records.size() && records[at + 4] > 0; at += records[at + 4])
      n += std::memcmp(records.data() + at, tag, 4) == 0;
    return n;
  }

  ScoreStore* destinationStore = nullptr;
  ScoreHeader* destination = nullptr;
};

TEST_F(ScoreAppendTest, EveryStaffCopiesThePart) {
  const uint32_t flags[3] = {1, 1, 1};
  // For each new staff line the map names the source staff it came from, and -1 follows the last
  // one. Taking all three gives 0, 1, 2, -1.
  int16_t map[36];
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, flags, 3, nullptr, map, true), 1);
  ASSERT_EQ(ScoreGetPartCount(destination), 1);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[2], 2);
  EXPECT_EQ(map[3], -1);
  ASSERT_TRUE(CursorEnterPart(destination, 0, 0));
  EXPECT_STREQ(CursorGetPartName(destination, 0), "Strings");
  const uint8_t* table = destination->rows[0].partBlock + part_block::kStaffTable;
  ASSERT_EQ(staff_table::Count(table), 3);
  // Entries of the staff table are 12 bytes apart, and the new identifiers count up from 0.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(table[staff_table::kEntries + 12 * i + staff_table::kId], i);
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 3; ++i) EXPECT_EQ(DestinationRecords(0, s, i), Body(SourceRecords(s, i)));
  // Score-wide data came along; the page lost its text.
  EXPECT_EQ(std::memcmp(destination->pageFormat, header->pageFormat, page_format::kSize), 0);
  ASSERT_TRUE(CursorSeekStaff(destination, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(destination->rows[0].pageBlock[page_block::kText], 0);
  EXPECT_EQ(Get16(destination->rows[0].pageBlock, page_block::kNumber), 0);
  // The source is untouched and still has its own part.
  EXPECT_EQ(ScoreGetPartCount(header), 1);
  EXPECT_EQ(header->rows[0].pageBlock[page_block::kText], 'P');
}

TEST_F(ScoreAppendTest, TheSecondStaffAloneBecomesStaffZero) {
  const uint32_t flags[3] = {0, 1, 0};
  int16_t map[36];
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, flags, 3, nullptr, map, true), 1);
  EXPECT_EQ(map[0], 1);
  EXPECT_EQ(map[1], -1);
  // Both systems are checked, since each has a staff table and a stream of its own that must
  // shrink to the chosen staff.
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(CursorSeekStaff(destination, 0, 0, 0, s, 0, 0, false));
    EXPECT_EQ(CursorGetStaffCount(destination, 0), 1);
    const uint8_t* table = destination->rows[0].systemBlock + system_block::kStaffTable;
    EXPECT_EQ(staff_table::Count(table), 1);
    // The chosen staff had identifier 1 in the source and is renumbered to 0 here, while map[0]
    // still tells where it came from.
    EXPECT_EQ(table[staff_table::kEntries + staff_table::kId], 0);
    EXPECT_EQ(DestinationRecords(0, s, 0), Body(SourceRecords(s, 1)));
  }
}

TEST_F(ScoreAppendTest, FlaggedVoicesLoseTheirStems) {
  const uint32_t flags[3] = {1, 1, 1};
  // Indexed by staff and then voice; a nonzero entry drops the stems of that voice.
  uint32_t voices[36][4] = {};
  for (uint32_t& v : voices[0]) v = 1;  // every voice of staff 0
  voices[1][3] = 1;                     // voice 3 of staff 1
  int16_t map[36];
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, flags, 3, voices, map, false), 1);
  const std::vector<uint8_t> first = DestinationRecords(0, 0, 0);
  EXPECT_EQ(CountKind(first, "stem"), 0);
  // Only the notes go: the clef stays even when every voice of the staff is dropped.
  EXPECT_EQ(CountKind(first, "clef"), 1);
  // Staff 1 has chords in voices 1 and 3 and loses the second; staff 2 has no flags and keeps
  // both.
  EXPECT_EQ(CountKind(DestinationRecords(0, 0, 1), "stem"), 1);
  EXPECT_EQ(CountKind(DestinationRecords(0, 0, 2), "stem"), 2);
}

// Staff identifiers counted from 1 (as some scores number them): every staff keeps its own music,
// and the voice flags go by staff line.
TEST_F(ScoreAppendTest, IdentifiersFromOneKeepEachStaffsMusic) {
  auto renumber = [](uint8_t* table) {
    for (int i = 0; i < staff_table::Count(table); ++i) staff_table::Entry(table, i)[staff_table::kId] = static_cast<uint8_t>(i + 1);
  };
  // The music is read before the renumbering, so it shows what each line held under its old
  // identifier.
  std::vector<std::vector<uint8_t>> before;
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 3; ++i) before.push_back(Body(SourceRecords(s, i)));
  renumber(header->rows[0].partBlock + part_block::kStaffTable);
  // The part and each of its systems have their own staff table, and all of them must carry the
  // same identifiers.
  for (int s = 0; s < 2; ++s) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, s, 0, 0, false));
    renumber(header->rows[0].systemBlock + system_block::kStaffTable);
  }
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const uint32_t flags[3] = {1, 1, 1};
  uint32_t voices[36][4] = {};
  // Index 2 is the staff line; the identifier of that staff is now 3.
  voices[2][3] = 1;  // voice 3 of the third staff
  int16_t map[36];
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, flags, 3, voices, map, false), 1);
  // Only the first two lines are compared whole, as the third loses its chord in voice 3 and keeps
  // the one in voice 2.
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < 2; ++i) EXPECT_EQ(DestinationRecords(0, s, i), before[static_cast<size_t>(s * 3 + i)]) << s << " " << i;
  EXPECT_EQ(CountKind(DestinationRecords(0, 0, 2), "stem"), 1);
}

TEST_F(ScoreAppendTest, RefusedRequests) {
  const uint32_t none[3] = {0, 0, 0};
  const uint32_t all[3] = {1, 1, 1};
  int16_t map[36];
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, none, 3, nullptr, map, false), 0);
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, all, 0, nullptr, map, false), 0);
  // Two flags for a part of three staves: the count has to match the part.
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, all, 2, nullptr, map, false), 0);
  // Without a position there is no source part at all, which gives -1 where the bad flags above
  // give 0.
  CursorReset(header, 0);
  EXPECT_EQ(ScoreAppendScore(destinationStore, destination, header, all, 3, nullptr, map, false), -1);
  EXPECT_EQ(ScoreGetPartCount(destination), 0);
}

TEST_F(ScoreAppendTest, AppendsAfterTheLastPart) {
  const uint32_t flags[3] = {1, 0, 1};
  int16_t map[36];
  ASSERT_EQ(ScoreAppendScore(destinationStore, destination, header, flags, 3, nullptr, map, true), 1);
  ASSERT_EQ(ScoreAppendScore(destinationStore, destination, header, flags, 3, nullptr, map, false), 1);
  ASSERT_EQ(ScoreGetPartCount(destination), 2);
  // With staves 0 and 2 chosen, staff 1 of the new part is staff 2 of the source. Part index 1
  // shows that the second append went behind the first.
  EXPECT_EQ(DestinationRecords(1, 1, 1), Body(SourceRecords(1, 2)));
}

TEST_F(ScoreAppendTest, AMissingStaffLineOpensWithTheLinesClefAndKey) {
  // System 0 of the source lacks staff line 2; line 2 of system 1 has an alto clef and two flats.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 2, 0, false));
  // Only system 1 gets this key, so the opening of system 0 can take it from nowhere else.
  const int key = Append(kKindKysg, 24, {40, 0, 60, 40});
  Rec(key)[key_sig::kType] = key_sig::kFlats;
  Rec(key)[key_sig::kCount] = 2;
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 2, 0, false));
  ASSERT_TRUE(RemoveStaffBlock(header));
  uint8_t* table = header->rows[0].systemBlock + system_block::kStaffTable;
  // The system's staff count has to drop from 3 to 2 along with the removed block, or the table
  // would list a staff that has no stream.
  Put16(table, staff_table::kCount, 2);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  CScoreEngine destinationEngine(destinationStore, destination);
  const uint32_t flags[3] = {1, 1, 1};
  int16_t map[36];
  ASSERT_EQ(ScoreAppendScore(destinationStore, destination, header, flags, 3, nullptr, map, true), 1);
  const std::vector<uint8_t> opened = DestinationRecords(0, 0, 2);
  // The staff that was missing is filled in with no notes, just what is needed to open the line.
  EXPECT_EQ(CountKind(opened, "stem"), 0);
  int clef = -1, flats = 0;
  for (size_t at = 0; at + 5 < opened.size() && opened[at + 4] > 0; at += opened[at + 4]) {
    // The low seven bits hold the clef value; the top bit is masked off before comparing.
    if (std::memcmp(opened.data() + at, "clef", 4) == 0) clef = opened[at + clef::kValue] & 0x7F;
    if (std::memcmp(opened.data() + at, "kysg", 4) == 0 && opened[at + key_sig::kType] == key_sig::kFlats)
      flats = opened[at + key_sig::kCount];
  }
  EXPECT_EQ(clef, 3);
  EXPECT_EQ(flats, 2);
}

}  // namespace
