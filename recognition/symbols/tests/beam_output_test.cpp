// The finished beams written into a score made through the model, and painted out of the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recognition/symbols/tests/stem_test_records.h"
#include "recognition/symbols/beam_list.h"
#include "recognition/symbols/occupancy_map.h"
#include "recognition/symbols/page_localizer.h"
#include "recognition/symbols/recognition_context.h"
#include "recognition/symbols/tests/localizer_score.h"
#include "recognition/symbols/tests/page_image.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_stream.h"

namespace {

class BeamOutput : public LocalizerScore {
 protected:
  // Two staves 64 high (line spacing 16); the localizer's staves 0 and 1 match them, stave 2 the
  // page lacks.
  void SetUp() override {
    LocalizerScore::SetUp();
    SetUpKindsAndFormat(64);
    Put16(header->pageFormat, page_format::kLeftMargin, 0);
    ASSERT_NO_FATAL_FAILURE(AddPart(2, 1, 1));
    session = std::make_unique<RecognitionContext>();
    localizer = &session->Localizer();
    for (int s = 0; s < 3; ++s) {
      ASSERT_EQ(SeekPageStaff(header, 0, std::min(s, 1)), 1);
      const ShortRect staff = *CursorGetStaffRect(header, 0);
      tops[s] = 300 + 200 * s;  // the page's staves lie apart whatever the score's rectangles
      const StaffRecord record = TestStaffRecord(16, 10, staff.left, staff.right, tops[s]);
      localizer->GetStave(s)->params.Setup(record, 4000, 4000, 20, 20);
    }
  }
  // A beamed up stem of stave s at x with one head; its top end carries a beam stack.
  void Stem(int s, int x, int left, int right) {
    CLocStem& stem = localizer->GetStave(s)->AppendStem();
    const int y = tops[s] + 40;
    stem.AddNote(130, RECT{x - 18, y - 7, x, y + 7});
    stem.notes[0].kind = 1;
    stem.notes[0].leftSide = 1;
    stem.wholeNote = 0;
    stem.direction = 0;
    stem.SortNotes();
    stem.UpdateNotesRect();
    stem.stem = RECT{x, y - 60, x + 2, y};
    stem.beamStacks[0] = CBeamStack{left, right, y - 60, y - 54, y - 54, 6, 0.0};
  }
  CBeamRecord Record(std::vector<CBeamStemLink> links) {
    CBeamRecord r;
    r.Reset();
    for (const CBeamStemLink& l : links) r.AddLink(l.stave, l.stem, l.end);
    r.beam.found = 1;
    r.beam.x0 = 100;
    r.beam.x1 = 300;
    r.beam.y0 = r.beam.y1 = tops[0] - 20;
    r.beam.thickness = 6;
    return r;
  }
  // The beam records of staff n in stream order: "beam ID STEMS LEVEL" and "bea~ ID STEMS INDEX",
  // identifiers lettered A, B, ... in order of appearance. `voices` gets each group's stem voices.
  std::string Beams(int n, std::map<char, std::set<int>>* voices) {
    EXPECT_EQ(SeekPageStaff(header, 0, n), 1);
    std::string out;
    std::map<int, char> letters;
    auto letter = [&](int id) { return letters.emplace(id, static_cast<char>('A' + letters.size())).first->second; };
    uint8_t* stream = S();
    int voice = -1;
    for (int at = 0; at < StreamSendOffset(stream);) {
      const uint8_t* rec = StreamRecordAt(stream, at);
      if (RecordGetKind(rec) == kKindStem) voice = rec[stem::kVoice];
      if (RecordGetKind(rec) == kKindBeam) (*voices)[letter(Get16(rec, beam::kId))].insert(voice);
      if (RecordGetKind(rec) == kKindBeamCont) (*voices)[letter(Get16(rec, beam_cont::kId))].insert(voice);
      if (RecordGetKind(rec) == kKindBeam)
        out += std::string("beam ") + letter(Get16(rec, beam::kId)) + " " + std::to_string(rec[beam::kStemCount]) + " " +
               std::to_string(rec[beam::kLevelSlope] & beam::kLevelMask) + " ";
      if (RecordGetKind(rec) == kKindBeamCont)
        out += std::string("bea~ ") + letter(Get16(rec, beam_cont::kId)) + " " +
               std::to_string(rec[beam_cont::kStemCount]) + " " + std::to_string(rec[beam_cont::kIndex]) + " ";
      if (!StreamStepRecord(stream, &at)) break;
    }
    return out;
  }
  int Notes(int n) {
    EXPECT_EQ(SeekPageStaff(header, 0, n), 1);
    int count = 0;
    uint8_t* stream = S();
    for (int at = 0; at < StreamSendOffset(stream);) {
      count += RecordGetKind(StreamRecordAt(stream, at)) == kKindNote ? 1 : 0;
      if (!StreamStepRecord(stream, &at)) break;
    }
    return count;
  }

  std::unique_ptr<RecognitionContext> session;
  CPageLocalizer* localizer = nullptr;
  int tops[3] = {};
};

TEST_F(BeamOutput, CrossStaffBeamsSingleStemsAndMissingStaves) {
  Stem(0, 120, 0, 1);  // stave 0: stems 0..2
  Stem(0, 180, 1, 1);
  Stem(0, 240, 1, 0);
  Stem(1, 150, 0, 1);  // stave 1: stems 0..2
  Stem(1, 210, 1, 0);
  Stem(1, 280, 0, 0);  // no beam on either side
  Stem(1, 330, 1, 0);
  Stem(2, 120, 0, 1);  // a stave the page lacks
  Stem(2, 180, 1, 0);
  CBeamList list(localizer);
  list.Records() = {Record({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}}),  // two of three stems on stave 0
                    Record({{2, 0, 0}, {2, 1, 0}}),             // skipped, the next ones still written
                    Record({{1, 3, 0}, {1, 2, 0}}),             // one stem left once 2 goes
                    Record({{0, 2, 0}, {1, 1, 0}})};
  // The first beam falls 1 pixel in 10 to the right.
  list.Record(0).beam.y1 = list.Record(0).beam.y0 + 20;
  list.Record(0).beam.slope = 0.1;
  list.OutputAll(header, 0);
  EXPECT_EQ(list.Count(), 3) << "the single-stem record disappears";
  EXPECT_EQ(localizer->GetStem(1, 2)->written, 0) << "an unbeamed link is not written";
  EXPECT_EQ(localizer->GetStem(1, 3)->beamStacks[0].leftCount, 0) << "a lone beamed stem loses its counts";
  EXPECT_EQ(localizer->GetStem(1, 3)->written, 0);
  EXPECT_EQ(localizer->GetStem(2, 0)->written, 0);
  for (const auto& [s, j] : std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {0, 2}, {1, 1}})
    EXPECT_EQ(localizer->GetStem(s, j)->written, 1) << s << " " << j;
  // Every stem goes to the majority stave: the first record's three and the last record's two.
  EXPECT_EQ(Notes(0), 5);
  EXPECT_EQ(Notes(1), 0);
  // Each group joined into one beam: record 0's three stems (the cross-staff one at 150 between
  // them), then the last record's two; one beam line gives level 2; the voice of each group's
  // first stem throughout.
  std::map<char, std::set<int>> voices;
  EXPECT_EQ(Beams(0, &voices), "beam A 3 2 bea~ A 3 1 bea~ A 3 2 beam B 2 2 bea~ B 2 1 ");
  for (const auto& [group, v] : voices) EXPECT_EQ(v.size(), 1u) << group;
  // The outer edge is stored at both ends of each beam, over the group's whole width.
  std::vector<std::pair<int, int>> rises;  // width, rise
  uint8_t* stream = S();
  for (int at = 0; at < StreamSendOffset(stream);) {
    const uint8_t* rec = StreamRecordAt(stream, at);
    if (RecordGetKind(rec) == kKindBeam) {
      EXPECT_NE(Get16(rec, beam::kLeftY), 0);
      rises.emplace_back(record::Extent(rec)->right - record::Extent(rec)->left,
                         Get16(rec, beam::kRightY) - Get16(rec, beam::kLeftY));
    }
    if (!StreamStepRecord(stream, &at)) break;
  }
  ASSERT_EQ(rises.size(), 2u);
  EXPECT_GT(rises[0].first, 60) << "from the first stem to the last";
  EXPECT_NEAR(rises[0].second, rises[0].first / 10, 1);
  EXPECT_EQ(rises[1].second, 0);
}

TEST_F(BeamOutput, BeamUnderDownStemsStoresItsBottomEdge) {
  // Two up stems beamed at their tops, two down stems beamed at their bottoms, one beam line each
  // with its top edge at the same height: the lower beam's outer edge lies a thickness lower.
  Stem(0, 120, 0, 1);
  Stem(0, 180, 1, 0);
  Stem(0, 240, 0, 1);
  Stem(0, 300, 1, 0);
  for (int j : {2, 3}) {
    CLocStem& s = *localizer->GetStem(0, j);
    s.direction = 1;
    std::swap(s.beamStacks[0], s.beamStacks[1]);
  }
  CBeamList list(localizer);
  list.Records() = {Record({{0, 0, 0}, {0, 1, 0}}), Record({{0, 2, 1}, {0, 3, 1}})};
  list.OutputAll(header, 0);
  std::vector<int> edges;
  uint8_t* stream = S();
  for (int at = 0; at < StreamSendOffset(stream);) {
    const uint8_t* rec = StreamRecordAt(stream, at);
    if (RecordGetKind(rec) == kKindBeam) edges.push_back(Get16(rec, beam::kLeftY));
    if (!StreamStepRecord(stream, &at)) break;
  }
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_EQ(edges[1] - edges[0], 6);
}

TEST_F(BeamOutput, SingleStemRecordClearsItsBeamCounts) {
  Stem(0, 120, 0, 1);
  Stem(0, 180, 0, 0);
  CBeamList list(localizer);
  list.Records() = {Record({{0, 0, 0}, {0, 1, 0}})};
  list.OutputAll(header, 0);
  EXPECT_EQ(list.Count(), 0);
  EXPECT_EQ(localizer->GetStem(0, 0)->beamStacks[0].rightCount, 0);
  EXPECT_EQ(localizer->GetStem(0, 0)->written, 0);
  EXPECT_EQ(Notes(0), 0);
}

TEST_F(BeamOutput, MarkAreaBandsBetweenFacingSides) {
  // Stems at 150, 100 (listed out of order) and 200; the middle one has no right-side beam.
  Stem(0, 150, 1, 0);
  Stem(0, 100, 0, 1);
  Stem(0, 200, 1, 0);
  Stem(0, 250, 1, 0);
  CBeamList list(localizer);
  list.Records() = {Record({{0, 0, 0}, {0, 1, 0}, {0, 2, 0}})};
  TestPageImage image(400, 1000, true);
  PageJobRecord job;
  job.image = image.Page();
  COccupancyMap map;
  map.Init(&job, StaffList(), 3);
  list.MarkArea(map);
  const int y = tops[0] + 40 - 58;  // inside the beam stack's extent
  EXPECT_FALSE(image.Ink(125, y)) << "100 right to 150 left: marked";
  EXPECT_TRUE(image.Ink(175, y)) << "150 has no right-side beam: a gap";
  EXPECT_TRUE(image.Ink(225, y)) << "250 is no link";
  EXPECT_EQ(list.Record(0).links[0].stem, 1) << "the links sorted by their stems' left edges";
}

}  // namespace
