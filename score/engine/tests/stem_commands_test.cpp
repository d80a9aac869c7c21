/*
 * Runs the engine's stem and chord commands on a one-staff page and compares the record stream
 * before and after. The fixture appends chord columns with chosen stems and selection flags; a
 * command then acts on what is selected, and helpers read back tags, stem counts and offsets.
 * Commands may insert, remove or move records, so offsets are collected again after such a
 * command. Tests that run a table of cases rebuild the store, page and engine for each case, so
 * that no case sees the records of the one before.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/testing/scoped_service.h"
#include "score/engine/beam_selection.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/layout_options.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/undo_journal.h"
#include "score/model/undo_kinds.h"

namespace {

class StemCommands : public EditingFixture {
 protected:
  // Calls EngineFixture's version by name, so nothing that EditingFixture may add to SetUp is run.
  // The page has to exist before the engine is started on it.
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    CursorStream(header, 0)[stream::kFlags] |= 0x80;  // the staff takes part
  }
  // A chord column at x with stems of the given note counts (steps from 130 up, a second apart);
  // the column's offset.
  int Column(int x, std::vector<int> noteCounts, bool selectStems, const char* kind = "vrte") {
    // Any kind other than grcn gives a vrte column.
    const int column = Append(std::string(kind) == "grcn" ? kKindGrcn : kKindVrte, 24, {x, -10, x + 12, 26});
    // The count in the column must match the stem records appended after it, since the stream
    // itself is flat: column, then a stem, then that stem's notes, then the next stem.
    Rec(column)[column::kStemCount] = static_cast<uint8_t>(noteCounts.size());
    // The column is selected in any case; selectStems decides about the stems alone.
    Rec(column)[record::kFlags] |= record::kSelected;
    for (int notes : noteCounts) {
      const int s = Append(kKindStem, 36, {x, -30, x + 11, 25});
      Rec(s)[stem::kDuration] = 4;
      // The note count fills the high four bits and the direction lies below it, so a stem here
      // can hold at most 15 notes.
      Rec(s)[stem::kFlags] = static_cast<uint8_t>(notes << 4 | stem::kUp);
      if (selectStems) Rec(s)[record::kFlags] |= record::kSelected;
      for (int i = 0; i < notes; ++i) {
        const int n = Append(kKindNote, 18);
        Rec(n)[note::kStep] = static_cast<uint8_t>(130 + i);
        // Notes a second apart cannot share a side of the stem, so the heads alternate: left for
        // 130, right for 131, left for 132.
        Rec(n)[note::kFlags] = i % 2 ? note::kHeadRight : note::kHeadLeft;
      }
    }
    return column;
  }
  // The offsets describe the stream as it is now; they go stale once a record is inserted or
  // removed in front of them.
  std::vector<int> Offsets(const char* tag) {
    std::vector<int> out;
    ForEachRecord(CursorStream(header, 0), 0, [&](int at, uint8_t* r) {
      if (TagIs(r, tag)) out.push_back(at);
      return true;
    });
    return out;
  }
  std::vector<int> StemCounts() {
    std::vector<int> out;
    for (int at : Offsets("vrte")) out.push_back(Rec(at)[column::kStemCount]);
    return out;
  }
  // Writes the stream as a line of four-letter tags, leaving out sbeg and send, so that one string
  // comparison checks both which records exist and their order.
  std::string Tags() {
    std::string out;
    ForEachRecord(CursorStream(header, 0), 0, [&](int, uint8_t* r) {
      if (!TagIs(r, "sbeg") && !TagIs(r, "send")) out += std::string(reinterpret_cast<char*>(r), 4) + " ";
      return true;
    });
    return out;
  }

};

TEST_F(StemCommands, FlipSwapsHeadSidesAndDirection) {
  Column(100, {2}, true);
  const int s = Offsets("stem")[0];
  ASSERT_EQ(engine->FlipSelectedStems(), 1);
  EXPECT_EQ(Rec(s)[stem::kFlags] & stem::kDirectionMask, stem::kDown);
  const std::vector<int> notes = Offsets("not~");
  EXPECT_EQ(Rec(notes[0])[note::kFlags] & note::kHeadSideMask, note::kHeadRight);
  EXPECT_EQ(Rec(notes[1])[note::kFlags] & note::kHeadSideMask, note::kHeadLeft);
  EXPECT_EQ(Rec(s)[stem::kHandFlags] & 0x08, 0x08) << "the one unbeamed stem turned by hand";
}

TEST_F(StemCommands, FlippingABeamedStemLaysOutItsGroup) {
  Column(100, {1}, true);
  Column(160, {1}, false);
  const std::vector<int> stems = Offsets("stem");
  // Column writes duration 4, a quarter, which takes no beam; the stems get 5 before the staff is
  // beamed.
  for (int at : stems) Rec(at)[stem::kDuration] = 5;
  ASSERT_GT(AutoBeamStaff(header, true), 0);
  // Beaming can put records between the two stems, so the offsets are read again.
  const std::vector<int> beamed = Offsets("stem");
  // This stem is not selected and does not count in the result of 1, yet its extent has to change
  // with the group.
  const std::vector<int> second = ExtentOf(Rec(beamed[1]));
  ASSERT_EQ(engine->FlipSelectedStems(), 1);
  EXPECT_EQ(Rec(beamed[0])[stem::kFlags] & stem::kDirectionMask, stem::kDown);
  EXPECT_NE(Rec(beamed[0])[stem::kHandFlags] & 0x08, 0) << "turned by hand";
  EXPECT_NE(ExtentOf(Rec(beamed[1])), second) << "the group's other stem was fitted to the new beam line";
}

TEST_F(StemCommands, FlipReshapesEverySlurOfTheStaff) {
  // More slurs than a fixed table of 50 would follow, each over a selected column.
  constexpr int kSlurs = 60;
  for (int i = 0; i < kSlurs; ++i) {
    const int x = 30 + i * 25;
    const int slur = Append(kKindSlur, 42, {x, -60, x + 14, -50});
    // The slur and its end record share an id, which pairs them across the column that lies
    // between.
    Put16(Rec(slur), slur::kId, i + 1);
    Column(x, {1}, true);
    const int end = Append(kKindSlurEnd, 42, {x, -60, x + 14, -50});
    Put16(Rec(end), slur::kId, i + 1);
  }
  std::vector<std::vector<uint8_t>> before;
  // Copies the bytes from the first control coordinate through the last; the 2 takes in the whole
  // of the last 16-bit value.
  for (int at : Offsets("slur")) before.emplace_back(Rec(at) + curve::kP0X, Rec(at) + curve::kP3Y + 2);
  ASSERT_EQ(engine->FlipSelectedStems(), kSlurs);
  const std::vector<int> slurs = Offsets("slur");
  ASSERT_EQ(slurs.size(), static_cast<size_t>(kSlurs));
  // Index 49 is the fiftieth slur and 59 the last, so both sides of a fifty-entry limit are looked
  // at.
  for (int i : {0, 48, 49, 59})
    EXPECT_NE(std::vector<uint8_t>(Rec(slurs[i]) + curve::kP0X, Rec(slurs[i]) + curve::kP3Y + 2), before[i])
        << "slur " << i << " was not shaped again";
}

TEST_F(StemCommands, MergeJoinsNearColumnsAndMovesAClefInFront) {
  struct Case {
    const char* name;
    int secondX, tolerance;
    bool clefBetween;
    std::vector<int> counts;
    const char* tags;
  };
  // Stem width 11: automatic distance 11 / 4 + 22 = 24.
  const Case cases[] = {
      {"automatic, overlapping", 105, 0, true, {2}, "clef vrte stem not~ stem not~ "},
      {"automatic, 20 apart", 131, 0, false, {2}, "vrte stem not~ stem not~ "},
      {"automatic, 30 apart", 141, -1, false, {1, 1}, "vrte stem not~ vrte stem not~ "},
      {"tolerance 30", 141, 30, false, {2}, "vrte stem not~ stem not~ "},
      {"tolerance 10", 141, 10, false, {1, 1}, "vrte stem not~ vrte stem not~ "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The engine works on the store, so it goes first; the base SetUp then makes a new store for
    // the case.
    engine.reset();
    ScoreStoreDestroy(store);
    ASSERT_NO_FATAL_FAILURE(ScoreFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    CursorStream(header, 0)[stream::kFlags] |= 0x80;
    Column(100, {1}, true);
    if (c.clefBetween) Append(kKindClef, 18, {103, 0, 110, 40});
    Column(c.secondX, {1}, true);
    // A single remaining column means one merge took place; two columns mean none did.
    const int expected = c.counts.size() == 1 ? 1 : 0;
    // The options outlive the engine, so the old value is kept and put back. The check in between
    // is an EXPECT, which does not leave the function and so cannot skip the restoring call.
    const uint16_t options = SetScoreLayoutOptions(0);
    EXPECT_EQ(engine->MergeSelectedChords(c.tolerance), expected);
    SetScoreLayoutOptions(options);
    EXPECT_EQ(StemCounts(), c.counts);
    EXPECT_EQ(Tags(), c.tags);
  }
}

TEST_F(StemCommands, SplitChordAtItsSecondStem) {
  // The split happens in front of the selected stem: of three stems the first stays, and the
  // second and third go to the new column, which gives counts 1 and 2.
  const int column = Column(100, {1, 1, 1}, false);
  const std::vector<int> stems = Offsets("stem");
  Rec(stems[1])[record::kFlags] |= record::kSelected;
  const int left = record::Extent(Rec(column))->left;
  ASSERT_EQ(engine->SplitSelectedChords(), 1);
  EXPECT_EQ(StemCounts(), (std::vector<int>{1, 2}));
  const std::vector<int> columns = Offsets("vrte");
  EXPECT_GT(record::Extent(Rec(columns[1]))->left, left) << "the new column stands right of the old";
  CursorRow(header, 0)->systemBlock[0] |= 0x80;
  EXPECT_EQ(engine->SplitSelectedChords(), 0xFFFF);
  EXPECT_EQ(StemCounts(), (std::vector<int>{1, 2})) << "a selected system splits nothing";
}

TEST_F(StemCommands, ChordsOfSelectedStems) {
  Column(100, {1, 1}, false);
  Column(200, {1}, false);
  Column(300, {1, 1, 1}, false);
  const std::vector<int> stems = Offsets("stem");
  // Stems 0 and 1 belong to the first column, 2 to the second, 3 to 5 to the third. Selecting 1, 4
  // and 5 touches two columns, so the command returns 2 and also selects stems 0 and 3.
  for (int i : {1, 4, 5}) Rec(stems[static_cast<size_t>(i)])[record::kFlags] |= record::kSelected;
  EXPECT_EQ(engine->SelectChordsOfSelectedStems(), 2);
  std::vector<int> selected;
  for (int at : stems) selected.push_back(Rec(at)[record::kFlags] & record::kSelected);
  EXPECT_EQ(selected, (std::vector<int>{1, 1, 0, 1, 1, 1}));
  const std::vector<int> columns = Offsets("vrte");
  int stem = 0, note = 0;
  // The first column has two stems of one note, so the second column's note is the third in the
  // stream.
  EXPECT_EQ(engine->GetColumnFirstNote(0, columns[1], &stem, &note), Offsets("not~")[2]);
  EXPECT_EQ(stem, stems[2]);
  EXPECT_EQ(engine->GetColumnFirstNote(0, stems[0], &stem, &note), 0) << "not a column";
  CursorRow(header, 0)->systemBlock[0] |= 0x80;
  EXPECT_EQ(engine->SelectChordsOfSelectedStems(), 0x7FFFFFFF);
}

// The two-note stem becomes two one-note stems in the same column, the first up and the second
// down. The stems of one and three notes stay whole, which leaves four stems in three columns.
TEST_F(StemCommands, SplitVoicesOnlyTwoNoteStems) {
  Column(100, {1}, true);
  Column(200, {2}, true);
  Column(300, {3}, true);
  ASSERT_EQ(engine->SplitSelectedVoices(), 1);
  EXPECT_EQ(StemCounts(), (std::vector<int>{1, 2, 1}));
  std::vector<int> notes, directions;
  for (int at : Offsets("stem")) {
    notes.push_back(Rec(at)[stem::kFlags] >> 4);
    directions.push_back(Rec(at)[stem::kFlags] & stem::kDirectionMask);
  }
  EXPECT_EQ(notes, (std::vector<int>{1, 1, 1, 3}));
  EXPECT_EQ(directions[1], stem::kUp);
  EXPECT_EQ(directions[2], stem::kDown);
}

// Every command, undone, gives the staff's bytes back.
TEST_F(StemCommands, EachCommandIsOneUndoStep) {
  struct Case {
    const char* name;
    std::function<void()> build;
    std::function<int()> run;
  };
  // The lambdas reach the fixture through this, so they use the store and engine that exist when
  // they are called, not those present when the table is made.
  const Case cases[] = {
      {"flip", [&] { Column(100, {2}, true); }, [&] { return engine->FlipSelectedStems(); }},
      {"merge", [&] { Column(100, {1}, true), Append(kKindClef, 18, {103, 0, 110, 40}), Column(105, {1}, true); },
       [&] { return engine->MergeSelectedChords(0); }},
      {"split chord",
       [&] {
         Column(100, {1, 1}, false);
         Rec(Offsets("stem")[1])[record::kFlags] |= record::kSelected;
       },
       [&] { return engine->SplitSelectedChords(); }},
      {"split voices", [&] { Column(100, {2}, true); }, [&] { return engine->SplitSelectedVoices(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    engine.reset();
    ScoreStoreDestroy(store);
    ASSERT_NO_FATAL_FAILURE(ScoreFixture::SetUp());
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
    StartEngine();
    CursorStream(header, 0)[stream::kFlags] |= 0x80;
    c.build();
    // History starts after the records are built, so the command is the first step that can be
    // undone.
    ASSERT_EQ(UndoStartHistory(store), 1);
    const std::vector<uint8_t> before = StaffBytes();
    engine->BeginUndoStep(kUndoStaff);
    EXPECT_GT(c.run(), 0);
    engine->EndUndoStep(1);
    // Without a real change here, the comparison after the undo would prove nothing.
    EXPECT_NE(StaffBytes(), before);
    ASSERT_NE(UndoStep(store, nullptr), 0);
    // Row 0 is sought again so that the bytes compared are those the staff holds after the undo.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    EXPECT_EQ(StaffBytes(), before);
  }
}

}  // namespace
