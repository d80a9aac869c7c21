// Staff kinds, systems of the score page and the barline records of a page, on staff lists and
// barline rows built by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/memory.h"
#include "platform/testing/scoped_service.h"
#include "recognition/page/barline_assembly.h"
#include "recognition/page/barlines.h"
#include "recognition/page/score_systems.h"
#include "recognition/page/staff_list.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_search.h"
#include "score/model/staff_stream.h"
#include "score/model/tests/score_fixture.h"

namespace {

// Used for both the score's page format and the recognition page, so the right margin can be
// worked out as this width less the right end of the staves.
constexpr int kPageWidth = 2480;

// Sees every barline registration and the repeat marking of the page.
class RegistrationRecorder : public NullPlaybackBridge {
 public:
  // The arguments of one registration that the tests look at, copied during the call.
  struct Registration {
    int startsRepeat, endsRepeat, endingStart, endingEnd, staff;
    int32_t time;
    uint16_t taken;
    bool namesABarline;  // the record offset names the barline record of row 0's staff
  };
  // Looks at the stream through cursor row 0 while the call runs, because the record offset refers
  // to the staff that row stands in at that moment.
  uint16_t InsertScoreNoteEvent(ScoreStore*, ScoreHeader* header, int starts, int ends, int, int endingStart,
                                int endingEnd, int, int, int, int recordOffset, int, int32_t time, uint16_t taken,
                                int staff) override {
    uint8_t* s = CursorStream(header, 0);
    // The offset is checked against both ends of the stream before the record there is read.
    const bool barline = s && recordOffset >= 0 && recordOffset <= StreamSendOffset(s) &&
                         RecordGetKind(StreamRecordAt(s, recordOffset)) == kKindBarl;
    registrations.push_back({starts, ends, endingStart, endingEnd, staff, time, taken, barline});
    // Tested for equality, so the failure is armed once. It hits the next allocation after this
    // registration, whichever step asks for it.
    if (failAfter > 0 && static_cast<int>(registrations.size()) == failAfter) MemFailNextAllocations(1);
    // The links run 1001, 1002 and so on, which lets a test recognise them in the barline records.
    return static_cast<uint16_t>(1000 + registrations.size());
  }
  int MarkScoreMidiRepeats(ScoreStore*, ScoreHeader*) override { return ++repeatMarks; }
  std::vector<Registration> registrations;
  int repeatMarks = 0;
  int failAfter = 0;  // arms one allocation failure after this many registrations
};

// A barline record's values, copied out of the stream so that later changes to the stream cannot
// affect them. Positions are relative to the staff: on a staff starting at 200, page column 700 is
// about 500 here.
struct BarRecord {
  int x, left, right, top, bottom, type, ending;
  uint16_t link;
};

// Holds an empty score of one part and one page beside an empty recognition page of the same size.
// Tests add staves first, then barlines, then group and assemble. The staff links and barline
// kinds are written directly, so no image is needed.
class PageAssemblyTest : public ScoreFixture {
 protected:
  // The page format is filled before the page is inserted, and the recognition page gets its size
  // and resolution before its arrays are allocated. At 300 dpi the unit u is 4 pixels, which the
  // distances in the tests rely on.
  void SetUp() override {
    ScoreFixture::SetUp();
    uint8_t* f = header->pageFormat;
    Put16(f, page_format::kSetMarker, 1);
    Put16(f, page_format::kDpi, 300);
    Put16(f, page_format::kWidth, kPageWidth);
    Put16(f, page_format::kHeight, 3508);
    ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "Piano", "Pno."));
    ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
    page.SetValues(kPageWidth, 3508, 300);
    ASSERT_TRUE(AllocateStaffList(page));
    ASSERT_TRUE(AllocateBarlineArrays(page));
  }
  // Tests with several cases call this and SetUp themselves to start each case on a fresh page.
  // The calls have to come in pairs, since the framework tears down once more at the end.
  void TearDown() override {
    page.FreeBuffers();
    ScoreFixture::TearDown();
  }

  // A staff from x0 to x1 with its top line at y; links as in the staff record.
  int AddStaff(int x0, int x1, int y, int spacing = 20, int links = 0, int barlineLinks = 0) {
    StaffList& list = *page.staffList;
    StaffRecord& r = list.staves[list.count];
    r.leftX = x0;
    r.rightX = x1;
    r.spacing = spacing;
    r.links = links;
    r.barlineFlags = barlineLinks;
    r.sampleCount = 2;
    // Two samples, one at each end with the same heights, describe a level staff. Sample entry 0
    // is the x, entries 1 to 5 are the lines from top to bottom, so the staff is 4 spacings high.
    for (int k = 0; k < 2; ++k) {
      int32_t* sample = r.sample(k);
      sample[0] = k ? x1 : x0;
      for (int j = 0; j < 5; ++j) sample[1 + j] = y + j * spacing;
    }
    // A count of 1 is an empty row, because entry 0 is not a barline.
    BarlineArray::SetCount(page.barlines.bars->row(list.count), 1);
    return list.count++;
  }
  // Two staves of one system: barlines run through both.
  void AddJoinedPair(int x0, int x1, int y, int gap) {
    // Link 4 joins the upper staff to the next one and 8 joins the lower to the previous. The
    // upper staff is 4 * 20 = 80 high, so with y 400 and a gap of 100 the lower one starts at 580.
    AddStaff(x0, x1, y, 20, 4, 4 | 2);
    AddStaff(x0, x1, y + 80 + gap, 20, 8, 8 | 2);
  }
  void AddBar(int staff, int left, int width, int kind) {
    const StaffRecord& s = page.staffList->staves[staff];
    // The line reaches 4 pixels beyond the outer staff lines: for a staff at 400 to 480 it runs
    // from 396 to 484. A full row fails the assertion, and callers wrap the call so that this ends
    // their test as well.
    ASSERT_TRUE(AppendBarline(page.barlines.bars->row(staff),
                              {I16(left), I16(s.sample(0)[1] - 4), I16(left + width), I16(s.sample(0)[5] + 4), I16(kind)}));
  }
  // The same barline in every staff.
  void AddBarAll(int left, int width, int kind) {
    // Reaches only the staves added so far, so barlines come after the staves.
    for (int i = 0; i < page.staffList->count; ++i) ASSERT_NO_FATAL_FAILURE(AddBar(i, left, width, kind));
  }

  bool Assemble(int endings = 0) {
    // Grouping has to come first: it creates the systems and staves in the score that the assembly
    // then writes its records into. If it fails, the assembly is not run.
    return GroupStavesIntoSystems(store, header, page) == 1 && AssemblePage(page, store, header, endings) == 1;
  }

  // Reads through cursor row 1 and so leaves row 0, which the tests pass to the score calls, where
  // it stands. A staff that cannot be reached gives an empty list, the same as a staff without
  // barline records.
  std::vector<BarRecord> Records(int system, int staff) {
    std::vector<BarRecord> out;
    if (!CursorSeekStaff(header, 1, 0, 0, system, staff, 0, false)) return out;
    uint8_t* s = CursorStream(header, 1);
    int at = 0;
    // The step moves the offset on and gives null after the last record, which ends the loop.
    // Records of other kinds, such as clefs, are passed over.
    for (uint8_t* r = StreamRecordAt(s, 0); r; r = StreamStepRecord(s, &at)) {
      if (RecordGetKind(r) != kKindBarl) continue;
      const ShortRect* e = record::Extent(r);
      out.push_back({Get16(r, barline::kX), e->left, e->right, e->top, e->bottom, r[barline::kType],
                     r[barline::kEnding], GetU16(r, barline::kMeasureLink)});
    }
    return out;
  }
  std::vector<int> Types(int system, int staff) {
    std::vector<int> types;
    for (const BarRecord& r : Records(system, staff)) types.push_back(r.type);
    return types;
  }
  const BarlineEntry* Row(int staff) { return page.barlines.bars->row(staff); }
  // Counts from the first output entry, so entry 0 and an opening entry at the staff start are
  // left out and the number can be compared with the records.
  int RowBarlines(int staff) { return BarlineArray::Count(Row(staff)) - FirstOutputIndex(Row(staff)); }

  RecognitionPage page;
};

// The table opens with the number of kinds, so the list has the order of the kind indices.
std::vector<int> KindHeights(const uint8_t* kinds) {
  std::vector<int> heights;
  for (int k = 0; k < GetU16(kinds, 0); ++k) heights.push_back(StaffKindHeight(kinds, k));
  return heights;
}

TEST(StaffKinds, HeightsClusterIntoKinds) {
  struct Case {
    const char* name;
    std::vector<int> table;    // kinds before
    std::vector<int> heights;  // of the staves
    std::vector<int> kinds;    // after
  };
  std::vector<int> sixteen, seventeen, sixteenKinds;
  // Sixteen heights from 40 to 160 fill the table.
  for (int k = 0; k < 16; ++k) sixteen.push_back(40 + 8 * k);
  for (int k = 0; k < 17; ++k) seventeen.push_back(40 + 10 * k);
  // A new kind is rounded to a multiple of 4: 50 becomes 52 and 60 stays 60. The last two heights
  // share a kind, as their mean of 195 gives (195 + 2) & ~3 = 196.
  for (int k = 0; k < 15; ++k) sixteenKinds.push_back((40 + 10 * k + 2) & ~3);
  sixteenKinds.push_back(196);  // 190 and 200 in one cluster
  // Kinds already in the table keep their height unrounded, as 82 and 83 show; only kinds added by
  // the call are rounded.
  const Case cases[] = {
      {"80 and 82: one kind of 80", {}, {80, 82}, {80}},
      {"80 and 86: two kinds", {}, {80, 86}, {80, 88}},
      {"a height within 2 of a kind adds none", {82}, {80, 80}, {82}},
      {"3 away from a kind adds one", {83}, {80}, {83, 80}},
      {"a full table takes no kind", sixteen, {300}, sixteen},
      {"a seventeenth height joins the nearest cluster", {}, seventeen, sixteenKinds},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScoreHeader header{};
    Put16(header.staffKinds, 0, static_cast<int>(c.table.size()));
    for (size_t k = 0; k < c.table.size(); ++k) {
      // The table has a 2-byte count and then 6 bytes per kind, with the height in the second word
      // of each entry.
      Put16(header.staffKinds, 2 + 6 * k, 5);
      Put16(header.staffKinds, 4 + 6 * k, c.table[k]);
    }
    StaffList list;
    for (int h : c.heights) {
      StaffRecord& r = list.staves[list.count++];
      r.sampleCount = 1;
      // The height of a staff is taken between its first and fifth line, so the three lines
      // between can stay unset.
      r.sample(0)[1] = 500;
      r.sample(0)[5] = 500 + h;
    }
    EXPECT_EQ(ClusterStaffKinds(&header, list), 1);
    EXPECT_EQ(KindHeights(header.staffKinds), c.kinds);
    // The spacing is set from the staff's own height and not from its kind: the staff of 82 gets
    // 84 / 4 = 21 although its kind is 80.
    for (int i = 0; i < list.count; ++i) EXPECT_EQ(list.staves[i].spacing, (c.heights[i] + 2) / 4);
  }
}

TEST(StaffKinds, NearestKindTakesTheLowerIndexOnTies) {
  uint8_t kinds[kStaffKindTableSize] = {};
  Put16(kinds, 0, 3);
  const int heights[] = {80, 60, 100};
  for (size_t k = 0; k < 3; ++k) Put16(kinds, 4 + 6 * k, heights[k]);
  // Height 70 is 10 away from both 80 and 60, and kind 0 wins. Heights beyond the table's range, 0
  // and 200, go to the smallest and the largest kind.
  const std::pair<int, int> cases[] = {{70, 0}, {64, 1}, {95, 2}, {80, 0}, {200, 2}, {0, 1}};
  for (auto [height, kind] : cases) EXPECT_EQ(NearestStaffKind(height, kinds), kind) << height;
  // Only the count is cleared. Index 0 comes back for an empty table too, so the result alone does
  // not prove that there is a kind.
  Put16(kinds, 0, 0);
  EXPECT_EQ(NearestStaffKind(70, kinds), 0) << "empty table";
}

TEST(StaffKinds, SampleRepairMovesOnlyTheStrayLine) {
  // u = 4, l = 20: lines at 100, 120, ... tolerance 4u.
  struct Case {
    const char* name;
    std::vector<int> lines, repaired;
  };
  const Case cases[] = {
      {"third line 5u off", {100, 120, 160, 160, 180}, {100, 120, 140, 160, 180}},
      {"fifth line 5u off", {100, 120, 140, 160, 200}, {100, 120, 140, 160, 180}},
      {"within 4u stays", {100, 120, 156, 160, 180}, {100, 120, 156, 160, 180}},
      {"two lines off: left as found", {100, 141, 161, 160, 180}, {100, 141, 161, 160, 180}},
      {"top line off: left as found", {80, 120, 140, 160, 180}, {80, 120, 140, 160, 180}},
  };
  for (const Case& c : cases) {
    // Entry 0 is the sample's x; the lines follow it, so the comparison below starts at entry 1.
    int32_t sample[6] = {300};
    for (int j = 0; j < 5; ++j) sample[1 + j] = c.lines[j];
    RepairStaffSample(sample, 20, 16);
    EXPECT_EQ(std::vector<int>(sample + 1, sample + 6), c.repaired) << c.name;
  }
}

TEST(StaffKinds, ConnectionFlagsFromTheLinks) {
  struct Case {
    const char* name;
    int span, bracket, brace, flags;
  };
  // Each sort of link has its own hex digit: barline span 0x00f, bracket 0x0f0, brace 0xf00. In a
  // digit 1 means linked at all, 2 linked to the next staff only and 4 to the previous only. A
  // staff linked both ways has just the 1, and span bit 2 alone sets nothing.
  const Case cases[] = {
      {"bracket to the next staff only", 0, 4, 0, 0x10 | 0x20},
      {"bracket from the previous only", 0, 8, 0, 0x10 | 0x40},
      {"bracket both ways", 0, 12, 0, 0x10},
      {"span to the next only", 4 | 2, 0, 0, 0x01 | 0x02},
      {"span ends", 8, 0, 0, 0x01 | 0x04},
      {"brace starts", 0, 0, 4, 0x100 | 0x200},
      {"brace ends, bracket through", 0, 12, 8, 0x10 | 0x100 | 0x400},
      {"no links", 2, 0, 0, 0},
  };
  for (const Case& c : cases) {
    StaffRecord r;
    r.barlineFlags = c.span;
    r.bracketLink = c.bracket;
    r.braceLink = c.brace;
    EXPECT_EQ(StaffConnectionFlags(r), c.flags) << c.name;
  }
}

TEST_F(PageAssemblyTest, GroupsMakeSystemsWithStaffTableAndPageFormat) {
  AddJoinedPair(200, 2300, 400, 100);                // system 1: staves at 400 and 580
  // The brace adds 0x100 | 0x200 to the flags of the upper staff and 0x100 | 0x400 to the lower,
  // beside the bits of the barline span.
  page.staffList->staves[0].braceLink = 4;
  page.staffList->staves[1].braceLink = 8;
  AddStaff(300, 2200, 900, 15);                     // system 2: a smaller staff, 60 high
  ASSERT_EQ(GroupStavesIntoSystems(store, header, page), 1);
  // The kinds stand in the order in which the staves bring them, not by size, so the smaller staff
  // has kind 1.
  EXPECT_EQ(KindHeights(header->staffKinds), (std::vector<int>{80, 60}));
  EXPECT_EQ(CursorGetDepth(header, 0), kDepthPage);
  ASSERT_EQ(CursorGetSystemCount(header, 0), 2);

  const uint8_t* format = CursorGetPageFormat(header, 0);
  // The margins come from the staves: the top of the first staff, the leftmost start and the
  // rightmost end. With the page 2480 wide the right margin is 180.
  EXPECT_EQ(Get16(format, page_format::kTopMargin), 400);
  EXPECT_EQ(Get16(format, page_format::kBottomMargin), 0);
  EXPECT_EQ(Get16(format, page_format::kLeftMargin), 200);
  EXPECT_EQ(Get16(format, page_format::kRightMargin), kPageWidth - 2300);

  // The gap is the distance from the bottom of a staff to the top of the next one on the page,
  // even across systems: 900 - 660 = 240 for the second staff.
  struct Staff {
    int kind, gap, flags, top;
  };
  struct System {
    int left, top, right, bottom, indent;
    std::vector<Staff> staves;
  };
  // The indent is measured from the left margin, so the second system has 300 - 200 = 100. The
  // last staff has no successor, and its distance is 2 * 60 = 120.
  const System expected[] = {
      {200, 400, 2300, 400 + 80 + 100 + 80, 0, {{0, 100, 0x100 | 0x200 | 0x01 | 0x02, 400},
                                                 {0, 900 - 660, 0x100 | 0x400 | 0x01 | 0x04, 580}}},
      {300, 900, 2200, 960, 100, {{1, 120, 0, 900}}},  // the page's last staff: twice its height
  };
  for (int sys = 0; sys < 2; ++sys) {
    SCOPED_TRACE("system " + std::to_string(sys));
    const System& e = expected[sys];
    ASSERT_TRUE(CursorEnterSystem(header, 0, sys));
    const ShortRect* r = CursorGetSystemRect(header, 0);
    EXPECT_EQ(std::vector<int>({r->left, r->top, r->right, r->bottom}), std::vector<int>({e.left, e.top, e.right, e.bottom}));
    uint8_t* table = CursorGetStaffTable(header, 0);
    EXPECT_EQ(Get16(table, staff_table::kSet), 1);
    EXPECT_EQ(Get16(table, staff_table::kLeftIndent), e.indent);
    ASSERT_EQ(staff_table::Count(table), static_cast<int>(e.staves.size()));
    for (int st = 0; st < staff_table::Count(table); ++st) {
      const uint8_t* entry = staff_table::Entry(table, st);
      const Staff& s = e.staves[st];
      EXPECT_EQ(entry[staff_table::kPosition], st);
      EXPECT_EQ(entry[staff_table::kKind], s.kind) << st;
      EXPECT_EQ(Get16(entry, staff_table::kDistance), s.gap) << st;
      EXPECT_EQ(GetU16(entry, staff_table::kGroups), s.flags) << st;
      ASSERT_TRUE(CursorEnterStaff(header, 0, st));
      const ShortRect* sr = CursorGetStaffRect(header, 0);
      const int height = s.kind ? 60 : 80;
      EXPECT_EQ(std::vector<int>({sr->left, sr->top, sr->right, sr->bottom}),
                std::vector<int>({e.left, s.top, e.right, s.top + height})) << st;
    }
  }
}

// No staves is reported as 0, not as the 1 of success, and neither the page nor the staff kinds
// change.
TEST_F(PageAssemblyTest, EmptyStaffListLeavesThePageAlone) {
  RegistrationRecorder bridge;
  // The recorder is declared before this object and so outlives it, as objects are destroyed in
  // reverse order.
  ScopedStoreService installed(SetStorePartner, store, &bridge);
  const std::vector<int> kindsBefore = KindHeights(header->staffKinds);
  EXPECT_EQ(GroupStavesIntoSystems(store, header, page), 0);
  EXPECT_EQ(CursorGetSystemCount(header, 0), 0);
  EXPECT_EQ(KindHeights(header->staffKinds), kindsBefore);
  EXPECT_EQ(Get16(CursorGetPageFormat(header, 0), page_format::kTopMargin), 0);
  EXPECT_TRUE(bridge.registrations.empty());
}

TEST(BarlineTypes, PairsTriplesAndSingles) {
  const int u = 4;
  // A thin line is 4 pixels wide and a thick one 12, that is u and 3u.
  auto bar = [](int left, int kind) { return BarlineEntry{I16(left), 0, I16(left + (kind & kBarThick ? 12 : 4)), 80, I16(kind)}; };
  const int thin = kBarThin, thick = kBarThick, dots = kBarRepeatDots;
  struct Case {
    const char* name;
    BarlineEntry a, b;
    int type;
  };
  // The limit of 4.5u is 18 pixels of white between the two lines. A thin line at 100 ends at 104,
  // so one at 121 is 17 away and pairs, while one at 122 is 18 away and does not.
  const Case pairs[] = {
      {"thin with dots, thick", bar(100, thin | dots), bar(110, thick), 137},
      {"thin, thick", bar(100, thin), bar(110, thick), 132},
      {"thick, thin with dots", bar(100, thick), bar(120, thin | dots), 136},
      {"thick, thin", bar(100, thick), bar(120, thin), 131},
      {"thick with dots, thick", bar(100, thick | dots), bar(120, thick), 144},
      {"thick, thick with dots", bar(100, thick), bar(120, thick | dots), 143},
      {"thick and thick with dots", bar(100, thick | dots), bar(120, thick | dots), 145},
      {"thick, thick", bar(100, thick), bar(120, thick), 131},
      {"thin and thin with dots within 4.5u", bar(100, thin | dots), bar(121, thin | dots), 139},
      {"thin, thin within 4.5u", bar(100, thin), bar(121, thin | dots), 131},
      {"thin and thin with dots 4.5u apart", bar(100, thin | dots), bar(122, thin | dots), 129},
      {"start line and thin", bar(100, kBarStartLine), bar(110, thin), 128},
  };
  for (const Case& c : pairs) EXPECT_EQ(PairBarlineType(c.a, c.b, u), c.type) << c.name;
  // Only a thick line between two thin ones gives 140. With three thin lines the result is that of
  // a plain barline, and a first line of kind 0 gives 128.
  EXPECT_EQ(TripleBarlineType(bar(100, thin), bar(108, thick), bar(124, thin)), 140);
  EXPECT_EQ(TripleBarlineType(bar(100, thin), bar(108, thin), bar(116, thin)), 129);
  EXPECT_EQ(TripleBarlineType(bar(100, 0), bar(108, thick), bar(124, thin)), 128);
  // Thickness does not matter for a line standing alone: a thick one gets the same 129 as a thin
  // one.
  EXPECT_EQ(SingleBarlineType(bar(100, thick)), 129);
  EXPECT_EQ(SingleBarlineType(bar(100, kBarStartLine)), 128);
}

// Six lines per staff become five records, since the thin line with dots at 1000 and the thick one
// at 1010 form one end repeat of type 137.
TEST_F(PageAssemblyTest, SystemOfTwoStavesGetsTypedAlignedRegisteredRecords) {
  AddJoinedPair(200, 2300, 400, 100);
  ASSERT_NO_FATAL_FAILURE(AddBarAll(198, 4, kBarStartLine));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(700, 4, kBarThin));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(1000, 4, kBarThin | kBarRepeatDots));  // end repeat: thin with dots, thick
  ASSERT_NO_FATAL_FAILURE(AddBarAll(1010, 12, kBarThick));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(1500, 4, kBarThin));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(2298, 4, kBarThin));                   // the last barline, 2px right of centred
  RegistrationRecorder bridge;
  ScopedStoreService installed(SetStorePartner, store, &bridge);
  ASSERT_TRUE(GroupStavesIntoSystems(store, header, page));
  // Clears whatever the grouping registered, so that the counts below belong to the assembly
  // alone.
  bridge.registrations.clear();
  bridge.repeatMarks = 0;
  ASSERT_EQ(AssemblePage(page, store, header, 0), 1);
  EXPECT_LT(CursorGetDepth(header, 0), kDepthSystem) << "row 0 ends outside any system";

  for (int st = 0; st < 2; ++st) {
    SCOPED_TRACE("staff " + std::to_string(st));
    const std::vector<BarRecord> records = Records(0, st);
    EXPECT_EQ(Types(0, st), (std::vector<int>{129, 129, 137, 129, 129}));
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(RowBarlines(st), 5) << "one row entry per record";
    // The records of a column stand at one x; the last sits 8 pixels before the staff end.
    EXPECT_EQ(records.back().left, 2100 - 8);
    EXPECT_EQ(records.back().x, 2100 - 8);
    // The upper staff's records reach down to the lower staff, the lower's up to the upper.
    // The upper staff's top is raised by half the staff height.
    EXPECT_EQ(records[1].top, st == 0 ? -40 : -100);
    EXPECT_EQ(records[1].bottom, st == 0 ? 180 : 80);
    for (const BarRecord& r : records) EXPECT_EQ(r.ending, 0);
    // The last barline was centred on the staff end before the alignment moved it.
    const BarlineEntry& last = Row(st)[BarlineArray::Count(Row(st)) - 1];
    EXPECT_LE(last.right, 2300);
    EXPECT_GE(last.right, 2300 - 1);
  }
  // The barlines of one column have to share their x in both staves; the upper staff serves as the
  // reference.
  for (int st = 0; st < 2; ++st)
    for (int k = 0; k < 5; ++k) EXPECT_EQ(Records(0, st)[k].x, Records(0, 0)[k].x) << st << " " << k;

  ASSERT_EQ(bridge.registrations.size(), 10u) << "one registration per record";
  int ends = 0, starts = 0;
  for (const auto& r : bridge.registrations) {
    ends += r.endsRepeat;
    starts += r.startsRepeat;
  }
  EXPECT_EQ(ends, 2) << "the end repeat in both staves";
  for (const auto& r : bridge.registrations) {
    EXPECT_TRUE(r.namesABarline) << "the event names its record by offset";
    EXPECT_GE(r.time, -1) << "a time in ticks, not a page x";
    EXPECT_LT(r.time, 2000);
  }
  EXPECT_EQ(starts, 0);
  // The repeats are marked once for the page, not once per staff or record.
  EXPECT_EQ(bridge.repeatMarks, 1);
  for (int st = 0; st < 2; ++st)
    for (const BarRecord& r : Records(0, st)) EXPECT_GT(r.link, 1000) << "the registration's link is kept";
}

// With u = 4, left edges 28 pixels apart merge into one record and 32 apart stay two. At the staff
// start of 200 the limit is 8 pixels: the line at 180 is dropped and the one at 194 is kept.
TEST_F(PageAssemblyTest, WhichLinesBecomeRecords) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> bars;  // left, kind
    int records;
  };
  const Case cases[] = {
      {"lines 7u apart give one record", {{700, kBarThin}, {728, kBarThin}, {1500, kBarThin}}, 3},
      {"lines 8u apart give two", {{700, kBarThin}, {732, kBarThin}, {1500, kBarThin}}, 4},
      {"a line more than 2u left of the staff start is not output", {{180, kBarThin}, {700, kBarThin}}, 2},
      {"a line 2u left of the staff start is the start line", {{194, kBarThin}, {700, kBarThin}}, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The framework sets up once per test, so each case has to clear the staves, rows and score of
    // the one before.
    TearDown();
    SetUp();
    AddStaff(200, 2300, 400);
    for (auto [left, kind] : c.bars) ASSERT_NO_FATAL_FAILURE(AddBarAll(left, 4, kind));
    // Added in every case, so the expected numbers include this end barline.
    ASSERT_NO_FATAL_FAILURE(AddBarAll(2298, 4, kBarThin));
    ASSERT_TRUE(Assemble());
    EXPECT_EQ(static_cast<int>(Records(0, 0).size()), c.records);
    EXPECT_EQ(RowBarlines(0), c.records);
  }
}

TEST_F(PageAssemblyTest, EndingNumbersOnlyWithTheOption) {
  for (int endings : {0, 1}) {
    SCOPED_TRACE(endings ? "endings on" : "endings off");
    TearDown();
    SetUp();
    AddStaff(200, 2300, 400);
    ASSERT_NO_FATAL_FAILURE(AddBarAll(700, 4, kBarThin | kBarMark40));
    ASSERT_NO_FATAL_FAILURE(AddBarAll(1100, 4, kBarThin | kBarMark40));
    ASSERT_NO_FATAL_FAILURE(AddBarAll(1500, 4, kBarThin | kBarMark80));
    ASSERT_NO_FATAL_FAILURE(AddBarAll(2298, 4, kBarThin));
    ASSERT_TRUE(Assemble(endings));
    std::vector<int> bytes;
    for (const BarRecord& r : Records(0, 0)) bytes.push_back(r.ending);
    // The two lines with kBarMark40 are numbered 1 and 2 in turn. The line with kBarMark80 holds
    // the latest number, 2, in the upper half of the byte, which makes 32. Without the option the
    // marks stay in the row but the bytes are 0.
    const std::vector<int> expected = endings ? std::vector<int>{1, 2, 16 * 2, 0} : std::vector<int>{0, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
  }
}

TEST_F(PageAssemblyTest, NarrowSystemRowsReadAsEmpty) {
  AddStaff(200, 2300, 400);
  // An eighth of the page is 2480 / 8 = 310 pixels and this staff is 200 wide. The barlines added
  // below go into its row as well, so the assembly has entries to drop.
  AddStaff(200, 400, 900);  // narrower than an eighth of the page
  ASSERT_NO_FATAL_FAILURE(AddBarAll(700, 4, kBarThin));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(2298, 4, kBarThin));
  // Left of the narrow staff's start far enough for the opening entry.
  ASSERT_TRUE(Assemble());
  EXPECT_EQ(Records(0, 0).size(), 2u);
  EXPECT_TRUE(Records(1, 0).empty());
  EXPECT_EQ(BarlineArray::Count(Row(1)), 1) << "no barline read from the narrow system's row";
  // The first output index equals the count, which makes the number of output barlines 0.
  EXPECT_EQ(FirstOutputIndex(Row(1)), 1);
}

TEST_F(PageAssemblyTest, FailedInsertionSkipsOnlyThatStaff) {
  AddJoinedPair(200, 2300, 400, 100);
  ASSERT_NO_FATAL_FAILURE(AddBarAll(700, 4, kBarThin));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(1500, 4, kBarThin));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(2298, 4, kBarThin));
  ASSERT_TRUE(GroupStavesIntoSystems(store, header, page));
  // The lower staff's stream is left with too little room: its next record has to grow it.
  ASSERT_TRUE(CursorEnterSystem(header, 0, 0));
  ASSERT_TRUE(CursorEnterStaff(header, 0, 1));
  // The loop stops with fewer than 274 bytes free and the record after it brings that below 256.
  // The assertions make sure that each clef went in, as a failed one would leave the free space
  // unchanged.
  while (GetU16(CursorStream(header, 0), stream::kFree) >= 256 + 18)
    ASSERT_NE(CursorInsertRecordAtX(header, 0, 2, 18, kKindClef), nullptr);
  ASSERT_NE(CursorInsertRecordAtX(header, 0, 2, 18, kKindClef), nullptr);
  // Filling the stream took row 0 into the lower staff, so it is brought out of the system before
  // the assembly uses it.
  CursorLeaveSystem(header, 0);
  RegistrationRecorder bridge;
  bridge.failAfter = 1;  // the upper staff's first record is in; the lower one's fails
  ScopedStoreService installed(SetStorePartner, store, &bridge);
  // A record that could not be inserted does not fail the page: the result is still 1, and the
  // loss shows only in the records, the row and the registrations, 3 + 2 = 5.
  ASSERT_EQ(AssemblePage(page, store, header, 0), 1);
  EXPECT_EQ(Records(0, 0).size(), 3u);
  const std::vector<BarRecord> lower = Records(0, 1);
  ASSERT_EQ(lower.size(), 2u) << "the lower staff lost the first barline only";
  EXPECT_EQ(RowBarlines(0), 3);
  EXPECT_EQ(RowBarlines(1), 2) << "the row holds exactly the records written";
  EXPECT_EQ(bridge.registrations.size(), 5u);
  for (int st = 0; st < 2; ++st) {
    const BarlineEntry* row = Row(st);
    const std::vector<BarRecord> records = Records(0, st);
    // Subtracting the staff start of 200 turns page pixels into the records' measure. A row that
    // kept the lost barline would be one entry off here. The last record is left out, as the
    // assembly places it by the staff end.
    for (size_t k = 0; k + 1 < records.size(); ++k)
      EXPECT_NEAR(row[FirstOutputIndex(row) + k].left - 200, records[k].left, 8) << st << " " << k;
  // The column that lacks a record in one staff is left unaligned.
  EXPECT_EQ(Records(0, 0)[0].x, 0);
  // The next column has a record in both staves, so it is aligned and gets its x.
  EXPECT_NE(Records(0, 0)[1].x, 0);
  }
}

TEST_F(PageAssemblyTest, FinishedRowsOpenAtTheStaffStart) {
  AddStaff(200, 2300, 400);
  ASSERT_NO_FATAL_FAILURE(AddBarAll(700, 4, kBarThin));
  ASSERT_NO_FATAL_FAILURE(AddBarAll(2298, 4, kBarThin));
  ASSERT_TRUE(Assemble());
  // No start line: an opening entry u wide at the staff start comes first.
  const BarlineEntry* row = Row(0);
  // Entry 0, the opening entry and the two barlines make 4. Output starts at index 2, so the
  // opening entry stays in the row but gives no record.
  ASSERT_EQ(BarlineArray::Count(row), 4);
  EXPECT_EQ(FirstOutputIndex(row), 2);
  EXPECT_EQ(row[1].left, 200);
  EXPECT_EQ(row[1].right, 204);
  EXPECT_EQ(Records(0, 0).size(), 2u);
}

}  // namespace
