/*
 * Checks how a tempo buffer sorts, looks up, smooths, stores and draws the tempo changes of a
 * score. The first tests fill a bare buffer by hand and look only at its table. The fixture tests
 * write barlines, columns and marks into a score's records, attach a buffer and compare the
 * entries, graph points or stored table that result. Two kinds of entries meet in them: derived
 * ones, worked out from the marks on attachment, and user ones, which the header's table keeps.
 * That table outlives the buffer, so several tests free it themselves.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/memory.h"
#include "playback/tempo_buffer.h"
#include "playback/tests/render_fixture.h"
#include "score/model/controller_graph.h"
#include "score/model/live_scores.h"
#include "score/model/score.h"
#include "score/model/score_header_copy.h"
#include "score/model/undo_journal.h"

namespace {

using namespace tempo_entry;

// Builds an entry from plain ints; measure and value must fit 16 bits, as the casts would cut
// them. A mark names its staff in the bits from kStaffShift up.
TempoEntry TempoEntryOf(int measure, uint32_t dX, int value, uint8_t flags = kUser) {
  return {static_cast<int16_t>(measure), dX, static_cast<int16_t>(value), flags, 0};
}

std::vector<int> EntryValues(const CGrCtTempoBuffer& b) {
  std::vector<int> v;
  for (const TempoEntry& e : b.Entries()) v.push_back(e.nValue);
  return v;
}

// Each case starts with entries at measure 2, position 100, and measure 3, position 0. A result of
// -1 means that an existing entry matched and the count stays 2; otherwise the result is the new
// entry's index. The tolerance is inclusive: with 5, position 95 still matches 100, while 106 is 6
// away and goes in at index 1.
TEST(TempoBufferTableTest, InsertEntryWithAndWithoutTolerance) {
  struct Case {
    uint32_t tolerance, dX;
    int result;
    size_t count;
  } cases[] = {{0, 100, -1, 2}, {0, 101, 1, 3}, {5, 104, -1, 2}, {5, 106, 1, 3}, {5, 95, -1, 2}, {0, 50, 0, 3}};
  for (const Case& c : cases) {
    CGrCtTempoBuffer b;
    b.tolerance = c.tolerance;
    b.InsertEntry(TempoEntryOf(2, 100, 90), false);
    b.InsertEntry(TempoEntryOf(3, 0, 80), false);
    EXPECT_EQ(b.InsertEntry(TempoEntryOf(2, c.dX, 70), false), c.result) << c.tolerance << " " << c.dX;
    EXPECT_EQ(b.Entries().size(), c.count);
  }
  CGrCtTempoBuffer b;
  // Measure 3 goes in before measure 1, so the expected order 60, 80, 70 shows that the table is
  // sorted by measure and not by order of insertion.
  b.InsertEntry(TempoEntryOf(3, 0, 80), false);
  b.InsertEntry(TempoEntryOf(1, 0, 60), false);
  EXPECT_EQ(b.InsertEntry(TempoEntryOf(4, 0, 70), false), 2);  // appended
  EXPECT_EQ(EntryValues(b), (std::vector<int>{60, 80, 70}));
}

TEST(TempoBufferTableTest, NextTempoEntry) {
  CGrCtTempoBuffer none;
  int index = -1, value = 0, atStart = 1;
  uint32_t dX = 0;
  // An empty table reports nothing, even though atStart asks for the tempo in force at the start
  // of the range.
  EXPECT_EQ(none.GetNextTempoEntry(0, 1, 2, &index, &dX, &value, &atStart), 0);

  CGrCtTempoBuffer b;  // default tempo 120
  b.InsertEntry(TempoEntryOf(2, 0, 90), false);
  b.InsertEntry(TempoEntryOf(2, 96, 80, kMark | (3 << kStaffShift)), false);
  b.InsertEntry(TempoEntryOf(2, 192, 70, kMark | (1 << kStaffShift)), false);
  b.RebuildMeasureIndex();
  EXPECT_EQ(b.GetNextTempoEntry(1, 1, 2, &index, &dX, &value, &atStart), 1);
  EXPECT_EQ(value, 120);  // the first entry lies after measure 1: the default
  // The search takes atStart and index by pointer and may change both, so each new search sets
  // them again. An index of -1 starts before the first entry.
  atStart = 1;
  index = -1;
  EXPECT_EQ(b.GetNextTempoEntry(1, 2, 3, &index, &dX, &value, &atStart), 1);
  EXPECT_EQ(value, 90);
  EXPECT_EQ(index, 0);
  // Through measure 2 for staff 1: the user entry and staff 1's mark, not staff 3's.
  atStart = 0;
  // With atStart clear only entries are reported. Each call goes on from the index the last one
  // left, until a result of 0 ends the loop.
  index = -1;
  std::vector<std::pair<uint32_t, int>> seen;
  while (b.GetNextTempoEntry(1, 2, 3, &index, &dX, &value, &atStart)) seen.emplace_back(dX, value);
  EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, int>>{{0, 90}, {192, 70}}));
  index = -1;
  // No entry lies in measure 4 and atStart is clear, so the 70 still in force from measure 2 is
  // not reported.
  EXPECT_EQ(b.GetNextTempoEntry(1, 4, 5, &index, &dX, &value, &atStart), 0);
}

// An entry exactly at the start of the range takes the place of the default, so the first call
// gives 66 and not 120. Measure 0 lies before the entry and keeps the default.
TEST(TempoBufferTableTest, UserEntryAtTheStartReplacesTheDefault) {
  CGrCtTempoBuffer b;
  b.InsertUserEntry(1, 0, 66);
  b.RebuildMeasureIndex();
  int index = -1, value = 0, atStart = 1;
  uint32_t dX = 0;
  ASSERT_EQ(b.GetNextTempoEntry(0, 1, 2, &index, &dX, &value, &atStart), 1);
  EXPECT_EQ(value, 66);
  EXPECT_EQ(b.GetTempoAt(1, 0), 66);
  EXPECT_EQ(b.GetTempoAt(0, 0), 120);
}

// The changed cases pull both values towards 91 and cut the step to a whole number: with 0.2, 60
// gains trunc(6.2) and becomes 66, and 120 loses trunc(5.8) and becomes 115. Equal values, or a
// fraction that is not strictly between 0 and 1, give 0 and leave the table as it was.
TEST(TempoBufferTableTest, NormalizeTempo) {
  struct Case {
    std::vector<int> values;
    double fraction;
    int result;
    std::vector<int> expected;
  } cases[] = {
      {{60, 120}, 0.5, 1, {75, 106}},  // 60 + trunc(15.5), 120 + trunc(-14.5)
      {{60, 120}, 0.2, 1, {66, 115}},
      {{60, 120}, 0.6, 1, {78, 103}},
      {{100, 100}, 0.5, 0, {100, 100}},
      {{60, 120}, 0.0, 0, {60, 120}},
      {{60, 120}, 1.0, 0, {60, 120}},
      {{60, 120}, -0.5, 0, {60, 120}},
  };
  for (const Case& c : cases) {
    CGrCtTempoBuffer b;
    // Each value gets a measure of its own, from 1 up, so that no insert replaces an earlier one.
    for (size_t i = 0; i < c.values.size(); ++i) b.InsertUserEntry(static_cast<int>(i) + 1, 0, c.values[i]);
    EXPECT_EQ(b.NormalizeTempo(c.fraction), c.result) << c.fraction;
    EXPECT_EQ(EntryValues(b), c.expected) << c.fraction;
  }
}

// A score object as an engine edits it, in the live list while it lasts.
struct LiveScore {
  LiveScore(ScoreStore* store, ScoreHeader* header) : score(store, header) { AddLiveScore(&score); }
  // The destructor body runs before the member is destroyed, so the list lets go of the score
  // while it still exists.
  ~LiveScore() { RemoveLiveScore(&score); }
  CScore score;
};

// Gives each test fresh staves at tempo 120 and helpers that append records at chosen staff
// positions. The record helpers return offsets, which At turns into pointers when a test changes a
// record later.
class TempoBufferScoreTest : public RenderFixture {
 protected:
  void SetUp() override {
    RenderFixture::SetUp();
    // A fatal failure inside a helper only leaves that helper; the wrapper makes SetUp stop as
    // well.
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
    header->tempo = 120;
    ASSERT_NO_FATAL_FAILURE(SetStaveRect());
  }
  // The stave's rectangle as a laid-out page has it.
  // The stave starts well into the page, so that a page x taken for a staff x shows.
  void SetStaveRect() { CursorGetStaffRect(header, 0)->Assign(250, 0, 2050, 80); }
  // Places the record's extent at stave x: record extents are staff-relative.
  void PlaceAt(int offset, int left, int right) {
    record::Extent(At(offset))->Assign(static_cast<int16_t>(left), 0, static_cast<int16_t>(right), 40);
  }
  // Appends the barline that opens measure `number`: what follows it, up to the next barline,
  // belongs to that measure. The extent has no width, so x is both of its edges.
  int BarlineNumbered(int number, uint32_t length, int x) {
    const int at = Append(kKindBarl);
    Put16(At(at), barline::kMeasure, static_cast<int16_t>(number));
    PutLE32(At(at), 26, length);
    PlaceAt(at, x, x);
    return at;
  }
  int ColumnAt(uint32_t time, int x) {
    const int at = Column();
    PutLE32(At(at), column::kTime, time);
    PlaceAt(at, x, x);
    return at;
  }
  // A gradual change from `from` to `to` percent inside measure 1, between two columns.
  void GradualChange(int kind, int endKind, int from, int to) {
    // The start's extent, 40 to 48, lies between the columns at x 34 and x 54, whose times are 0
    // and 192; tests derive entry positions from these four numbers. The shared id 7 ties the end
    // record to its start.
    BarlineNumbered(1, 384, 4);
    ColumnAt(0, 34);
    const int start = Append(kind);
    Put16(At(start), line_mark::kId, 7);
    Put16(At(start), line_mark::kStartValue, static_cast<int16_t>(from));
    PlaceAt(start, 40, 48);
    const int end = Append(endKind);
    Put16(At(end), line_mark_cont::kStartId, 7);
    Put16(At(end), line_mark_cont::kEndValue, static_cast<int16_t>(to));
    ColumnAt(192, 54);
    BarlineNumbered(2, 384, 80);
  }
};

TEST_F(TempoBufferScoreTest, RenderedMeasureHearsItsTempoEntries) {
  ScopedService<ControllerGraphService> graphs{SetControllerGraphService, &PlaybackControllerGraphs()};
  LiveScore live(store, header);
  live.score.InitControllers();
  CGrCtTempoBuffer* buffer = ScoreTempoBuffer(header);
  ASSERT_NE(buffer, nullptr);
  Chord(2, {130});
  const int second = Barline();
  Put16(At(second), barline::kMeasure, 2);
  PlaceAt(second, 1500, 1504);
  Chord(2, {130});
  const int third = Barline();
  Put16(At(third), barline::kMeasure, 3);
  PlaceAt(third, 1700, 1704);
  buffer->InsertUserEntry(2, 48, 90);  // measure 2, 48 ticks in
  buffer->RebuildMeasureIndex();
  ASSERT_EQ(RenderStaffMeasures(header, 0), 1);
  // Measure 2 begins at tick 384, so the entry 48 ticks in takes effect at 432. Tick 431 still has
  // 60000000 / 120 = 500000 microseconds a quarter; from 432 on it is 60000000 / 90, rounded to
  // 666667.
  struct Case {
    int tick;
    uint32_t microseconds;
  } cases[] = {{431, 500000}, {432, 666667}, {800, 666667}};
  for (const Case& c : cases) {
    uint32_t tempo = 0;
    doc().sequence.GetTempoAt(&tempo, c.tick);
    EXPECT_EQ(tempo, c.microseconds) << c.tick;
  }
}

TEST_F(TempoBufferScoreTest, RitardandoAndAccelerandoPoints) {
  GradualChange(kKindRitt, kKindRittEnd, 100, 50);
  CScore score(store, header);
  CGrCtTempoBuffer b;
  b.AttachScore(&score, 1);
  // The percentages scale the score's tempo, so 100 percent is 120. Ten falling steps are followed
  // by an eleventh entry that brings the 120 back.
  EXPECT_EQ(EntryValues(b), (std::vector<int>{120, 114, 108, 101, 94, 88, 81, 74, 68, 61, 120}));
  ASSERT_EQ(b.Entries().size(), 11u);
  EXPECT_EQ(b.Entries().front().nMeasure, 1);
  EXPECT_EQ(uint32_t{b.Entries().front().dX}, 58u);   // 6 of 20 pixels into the quarter from 0 to 192
  // x 48 is 14 of the 20 pixels between the columns: 192 * 14 / 20 = 134.4, which gives 134. The
  // left edge gives 57.6, which becomes 58, so positions are rounded and not cut.
  EXPECT_EQ(uint32_t{b.Entries().back().dX}, 134u);   // the start's right edge
  EXPECT_EQ(uint32_t{b.Entries()[1].dX}, 65u);        // steps of (134 - 58) / 10
  // The steps are flagged as gradual, but the entry that restores the tempo counts as a mark.
  EXPECT_EQ(b.Entries().front().bFlags & kKindMask, kGradual);
  EXPECT_EQ(b.Entries().back().bFlags & kKindMask, kMark);

  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildStaves());
  header->tempo = 100;
  ASSERT_NO_FATAL_FAILURE(SetStaveRect());
  GradualChange(kKindAcct, kKindAcctEnd, 100, 150);
  CScore again(store, header);
  // The buffer still holds the first score's entries here; 11 and not 22 afterwards shows that
  // attaching replaces them. With tempo 100, the 150 percent ends at 150 before 100 returns.
  b.AttachScore(&again, 1);
  ASSERT_EQ(b.Entries().size(), 11u);
  EXPECT_EQ(b.Entries()[9].nValue, 150);
  EXPECT_EQ(b.Entries()[10].nValue, 100);
}

TEST_F(TempoBufferScoreTest, StoringKeepsUserEntriesAndDerivedOnesReturn) {
  BarlineNumbered(1, 384, 4);
  ColumnAt(0, 30);
  const int mark = Append(kKindTemp);
  PutLE32(At(mark), tempo::kBpm, 90);
  PlaceAt(mark, 30, 40);
  BarlineNumbered(2, 384, 80);
  CScore score(store, header);
  CGrCtTempoBuffer b;
  b.AttachScore(&score, 1);
  ASSERT_EQ(EntryValues(b), (std::vector<int>{90}));
  b.InsertUserEntry(2, 0, 70);
  b.StoreEntries();
  // One entry takes 10 bytes, so only the user entry was written and the derived 90 was left out.
  EXPECT_EQ(header->tempoDataLength, 10);
  std::vector<TempoEntry> table;
  ASSERT_TRUE(ReadTempoTable(header, &table));
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].nMeasure, 2);
  EXPECT_EQ(table[0].nValue, 70);
  // With 0 the buffer holds the stored table alone; with 1 the entries derived from the marks are
  // added, which brings the 90 back.
  b.AttachScore(&score, 0);
  EXPECT_EQ(EntryValues(b), (std::vector<int>{70}));
  b.AttachScore(&score, 1);
  EXPECT_EQ(EntryValues(b), (std::vector<int>{90, 70}));
  // Storing an empty buffer gives up the table altogether instead of keeping one of no length.
  b.ClearEntries();
  b.StoreEntries();
  EXPECT_EQ(header->tempoDataLength, 0);
  EXPECT_EQ(header->tempoDataHandle, 0u);
}

// The pane shows a tempo mark and a ritardando where they stand on the staff, whatever the staff's
// place on the page.
TEST_F(TempoBufferScoreTest, GraphPointsStandAtTheirStaffX) {
  BarlineNumbered(1, 384, 4);
  ColumnAt(0, 10);
  const int mark = Append(kKindTemp);
  PutLE32(At(mark), tempo::kBpm, 90);
  PlaceAt(mark, 20, 30);
  const int start = Append(kKindRitt);
  Put16(At(start), line_mark::kId, 7);
  Put16(At(start), line_mark::kStartValue, 100);
  PlaceAt(start, 40, 60);
  const int end = Append(kKindRittEnd);
  Put16(At(end), line_mark_cont::kStartId, 7);
  Put16(At(end), line_mark_cont::kEndValue, 50);
  ColumnAt(192, 70);
  BarlineNumbered(2, 384, 80);
  CScore score(store, header);
  CGrCtTempoBuffer b;
  b.AttachScore(&score, 1);
  b.AttachStave(S(), 0);
  ASSERT_NE(b.Graph(), nullptr);
  std::vector<std::pair<int, int>> points;  // (x, value)
  for (int i = 0; i < b.Graph()->GetCount(); ++i)
    points.emplace_back(static_cast<int>(b.Graph()->GetPoint(i).x), b.Graph()->GetPoint(i).value);
  ASSERT_GE(points.size(), 2u);
  EXPECT_EQ(points[0], std::make_pair(20, 90)) << "the mark's left edge";
  EXPECT_EQ(points[1].first, 40) << "the ritardando's first step at its left edge";
  // Index 0 is the mark and 1 to 10 are the ritardando's steps; the bound of 11 keeps the entry
  // that restores the tempo out of the check.
  for (size_t i = 2; i < points.size() && i < 11; ++i) {
    EXPECT_GT(points[i].first, points[i - 1].first);
    EXPECT_LE(points[i].first, 60) << "within the ritardando's rectangle";
  }
}

// A stave edit after an undone commit and a new edit (which frees the undone version) works on
// the score's current version, not on the freed one the buffer was last attached to.
TEST_F(TempoBufferScoreTest, AStaveEditAfterAnUndoneCommitUsesTheCurrentVersion) {
  ScopedService<ControllerGraphService> graphs{SetControllerGraphService, &PlaybackControllerGraphs()};
  ASSERT_EQ(UndoStartHistory(store), 1);
  LiveScore live(store, header);
  live.score.InitControllers();
  GradualChange(kKindRitt, kKindRittEnd, 100, 50);
  // The document's steps: each new version becomes the score's header.
  auto follow = [&] { live.score.SetScoreHeader(StoreGetCurrentHeader(store)); };
  ASSERT_NE(UndoPushScoreSnapshot(store), nullptr);  // a commit: a new current version
  follow();
  // Attaches the buffer to the committed version, so that the undo and the new edit below leave it
  // holding a header that is gone.
  ASSERT_EQ(ScoreReloadTempoBuffer(StoreGetCurrentHeader(store)), 1);
  ASSERT_NE(UndoStep(store, nullptr), 0);  // undone: the first version again
  follow();
  ASSERT_NE(UndoPushScoreSnapshot(store), nullptr);  // a new edit drops (frees) the undone one
  follow();
  ScoreHeader* current = StoreGetCurrentHeader(store);
  // The buffer is not reloaded after the last commit, so the edit itself has to move it to the
  // current header.
  EXPECT_EQ(ScoreUpdateTempoFromStave(current, S(), 0, 0, 0, 3, 0), 1);
  const CGrCtTempoBuffer* buffer = ScoreTempoBuffer(current);
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(buffer->Header(), current);
}

// Each case puts a damaged table into the header by hand, with a length set apart from the block's
// size. Attaching with 0 adds no derived entries, so an entry that turned up could only come from
// the damaged table.
TEST_F(TempoBufferScoreTest, DamagedTempoTableIsDropped) {
  struct Case {
    std::vector<uint8_t> bytes;
    uint16_t length;
  } cases[] = {
      {{1, 0, 0, 0, 0, 0, 90, 0, 0, 0}, 20},                                     // length past the block
      {{1, 0, 0, 0, 0, 0, 90, 0, 0, 0, 1}, 11},                                  // not whole entries
      {{0xFF, 0xFF, 0, 0, 0, 0, 90, 0, 0, 0}, 10},                               // negative measure
      {{3, 0, 0, 0, 0, 0, 90, 0, 0, 0, 1, 0, 0, 0, 0, 0, 80, 0, 0, 0}, 20},      // out of order
  };
  CScore score(store, header);
  for (const Case& c : cases) {
    ScoreFreeTempoTable(header);
    header->tempoDataHandle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, c.bytes.size());
    {
      // The inner scope ends the lock before the buffer reads the block.
      MemLockGuard lock(header->tempoDataHandle);
      std::copy(c.bytes.begin(), c.bytes.end(), lock.data());
    }
    header->tempoDataLength = c.length;
    CGrCtTempoBuffer b;
    b.AttachScore(&score, 0);
    EXPECT_TRUE(b.Entries().empty()) << c.length;
  }
  ScoreFreeTempoTable(header);
}

// The first number is the first measure with a column, the last is one past the final such
// measure. In the first case a column stands before barline 3, which makes it measure 2, and one
// after barline 4, which makes the end 5. The sign of a barline number is ignored, and a stave
// without barlines gives -1 twice.
TEST_F(TempoBufferScoreTest, StaveBarRange) {
  struct Case {
    std::vector<int> records;  // barline numbers; 0 a column
    int first, last;
  } cases[] = {{{0, 3, 0, 4, 0}, 2, 5}, {{3, 0, 4}, 3, 4}, {{-5, 0, 6}, 5, 6}, {{0, 0}, -1, -1}};
  for (const Case& c : cases) {
    Restart();
    ASSERT_NO_FATAL_FAILURE(BuildStaves());
    for (int r : c.records)
      if (r)
        BarlineNumbered(r, 384, 0);
      else
        ColumnAt(0, 0);
    const auto range = CGrCtTempoBuffer::GetStaveBarRange(S());
    EXPECT_EQ(range.first, c.first);
    EXPECT_EQ(range.last, c.last);
  }
}

TEST_F(TempoBufferScoreTest, StaveWithoutBarlinesTakesEarlierNumbers) {
  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildStaves(3));
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  BarlineNumbered(4, 384, 10);
  BarlineNumbered(5, 384, 20);
  ASSERT_NO_FATAL_FAILURE(Seek(2));
  ColumnAt(0, 5);
  CScore score(store, header);
  CGrCtTempoBuffer b;
  b.AttachScore(&score, 0);
  // The stave in system 2 has no barline of its own, so its range is estimated from the last
  // number found before it: 5 + 2 = 7, up to 8.
  b.AttachStaveRow(S(), 0, PackStaffAddress(0, 0, 2, 0));
  EXPECT_EQ(b.firstBar(), 7);  // system 0's last bar and two systems back
  EXPECT_EQ(b.lastBar(), 8);
  // Clears the range taken from system 2 before the same buffer is attached to a row in system 0.
  b.ResetStaveRange();
  ASSERT_NO_FATAL_FAILURE(Seek(0));
  b.AttachStaveRow(S(), 0, PackStaffAddress(0, 0, 0, 0));
  EXPECT_EQ(b.firstBar(), 4);
  // The first system without barlines: 1 to 2.
  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildStaves(1));
  ColumnAt(0, 5);
  CScore first(store, header);
  CGrCtTempoBuffer c;
  c.AttachScore(&first, 0);
  c.AttachStaveRow(S(), 0, PackStaffAddress(0, 0, 0, 0));
  EXPECT_EQ(c.firstBar(), 1);
  EXPECT_EQ(c.lastBar(), 2);
}

TEST_F(TempoBufferScoreTest, RenumberingMovesEntriesWithTheirMeasures) {
  const int b3 = BarlineNumbered(3, 384, 10);
  const int b4 = BarlineNumbered(4, 384, 20);
  const int b5 = BarlineNumbered(5, 384, 30);
  CScore score(store, header);
  CGrCtTempoBuffer b;
  b.AttachScore(&score, 0);
  b.InsertUserEntry(3, 0, 60);
  b.InsertUserEntry(4, 10, 70);
  b.InsertUserEntry(5, 0, 80);
  b.InsertUserEntry(6, 10, 90);  // a measure no barline renumbers
  b.RebuildMeasureIndex();
  // This call has to come while the barlines still carry their old numbers; the second one, after
  // the change, can then tell where each measure went.
  b.RenumberFromScore(0, 1);
  // Measure 3 rises to 6 and 5 falls to 2; 4 stays.
  Put16(At(b3), barline::kMeasure, 6);
  Put16(At(b5), barline::kMeasure, 2);
  (void)b4;
  b.RenumberFromScore(0, 0);
  std::vector<std::pair<int, int>> got;
  for (const TempoEntry& e : b.Entries()) got.emplace_back(e.nMeasure, e.nValue);
  // The entries are sorted again after the move. Two now share measure 6: the moved one at
  // position 0 stands before the untouched one at position 10, and the measure index names the
  // first of them.
  EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{2, 80}, {4, 70}, {6, 60}, {6, 90}}));
  EXPECT_EQ(b.MeasureIndex(), (std::map<int, int>{{2, 0}, {4, 1}, {6, 2}}));
  std::vector<TempoEntry> table;
  // The second call has also written the moved entries to the header, as the test itself stores
  // nothing.
  ASSERT_TRUE(ReadTempoTable(header, &table));
  EXPECT_EQ(table.size(), 4u);
  ScoreFreeTempoTable(header);
}

TEST_F(TempoBufferScoreTest, StaveEditsBecomeUserEntries) {
  BarlineNumbered(1, 384, 4);
  ColumnAt(0, 30);
  const int mark = Append(kKindTemp);
  PutLE32(At(mark), tempo::kBpm, 90);
  PlaceAt(mark, 60, 70);
  ColumnAt(192, 130);
  BarlineNumbered(2, 384, 300);
  CScore score(store, header);
  CGrCtTempoBuffer b;
  b.AttachScore(&score, 1);
  ASSERT_EQ(EntryValues(b), (std::vector<int>{90}));
  b.AttachStaveRow(S(), 0, PackStaffAddress(0, 0, 0, 0));
  ASSERT_NE(b.Graph(), nullptr);
  EXPECT_EQ(b.Graph()->GetCount(), 1);  // the mark at its left edge
  EXPECT_EQ(b.Graph()->XAt(0), 60);
  CGrCtGraphData pane;
  pane.SetRanges(0, b.Graph()->xMax, 30, 200);
  // The user's point lies at x 80, between the columns at x 30 (time 0) and x 130 (time 192): 50
  // of 100 pixels, so position 96.
  pane.SetPoint(80, 70, graph_point::kUser | graph_point::kEdited);
  pane.SetPoint(60, 90, graph_point::kFixed);
  b.ApplyStaveEdits(pane);
  // The mark's entry goes, the drawn point comes back as a user entry half way through the quarter.
  ASSERT_EQ(b.Entries().size(), 1u);
  EXPECT_EQ(b.Entries()[0].nMeasure, 1);
  EXPECT_EQ(uint32_t{b.Entries()[0].dX}, 96u);
  EXPECT_EQ(b.Entries()[0].nValue, 70);
  EXPECT_EQ(b.Entries()[0].bFlags, kUser);
  EXPECT_EQ(b.firstBar(), -1);  // the stave is let go
  // Reattaching derives the 90 from the mark record again and reads the 70 from the header, which
  // shows that applying the edits stored the user entry.
  b.AttachScore(&score, 1);
  EXPECT_EQ(EntryValues(b), (std::vector<int>{90, 70}));
  ScoreFreeTempoTable(header);
}

}  // namespace
