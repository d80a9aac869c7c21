/*
 * Checks beaming on real staff streams, from single editor operations through whole staves and
 * selections to the painted picture. The fixture appends chord columns, stems, notes and barlines
 * to the stream of row 0; the tests then beam, repair or remove and read the result back as a
 * short string or as raw bytes. A beam's first stem is followed by a "beam" record and its later
 * stems by "bea~" records, tied together by a shared identifier. Inserting these records shifts
 * what lies behind them, so a stem offset taken earlier holds only while nothing is inserted
 * before it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <string>
#include <vector>

#include "score/engine/beam_line.h"
#include "score/engine/beam_selection.h"
#include "score/engine/tests/engine_fixture.h"
#include "platform/memory.h"
#include "score/model/spans.h"

namespace {

std::vector<uint8_t> StreamBytes(uint8_t* stream) {
  // The copy includes the bytes ahead of the records, so comparing two snapshots also covers the
  // stream's own fields.
  return std::vector<uint8_t>(stream, stream + stream::kRecords + StreamSendOffset(stream));
}

}  // namespace

class BeamSelection : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(1, 2));
  }

  // A chord column with one stem and one note; returns the stem's offset.
  int Note(int x, int code, bool selected = true, bool grace = false) {
    const int column = Append(grace ? kKindGrcn : kKindVrte, 24, {x, -10, x + 12, 26});
    // Byte 16 means different things by record: here the column's number of stems, in the stem
    // below its duration code.
    Rec(column)[16] = 1;
    const int stem = Append(kKindStem, 36, {x, -30, x + 11, 25});
    Rec(stem)[16] = static_cast<uint8_t>(code);
    Rec(stem)[18] = 0x18 | 0x01;  // one note, stem up, flags drawn
    if (selected) Rec(stem)[record::kFlags] |= record::kSelected;
    Rec(Append(kKindNote, 18))[9] = 132;
    return stem;
  }
  int Barline(int x, bool selected = false) {
    const int b = Append(kKindBarl, 32, {x, 0, x + 4, 40});
    if (selected) Rec(b)[record::kFlags] |= record::kSelected;
    return b;
  }
  uint8_t* Stream() { return CursorStream(header, 0); }

  // Per stem in stream order: "-" unbeamed, else the beam record's tag with its stem count and
  // index ("beam3", "bea~3.1") and the stem's beam lines, as one string.
  std::string Beams() {
    std::string out;
    uint8_t* s = Stream();
    // A stem is reported when the record after it is seen, since that record tells whether it is
    // beamed. Note puts a note record behind its stem, so the last stem is reported too.
    int pendingStem = -1;
    ForEachRecord(s, 0, [&](int at, uint8_t* rec) {
      auto closeStem = [&](const std::string& what) {
        if (pendingStem < 0) return;
        char lines[8];
        // The low digit holds the lines towards the next stem, the high digit those towards the
        // previous one: a sixteenth in mid-beam shows 22, an eighth that starts a beam 01.
        std::snprintf(lines, sizeof lines, ":%02X ", StreamRecordAt(s, pendingStem)[20]);
        out += what + lines;
        pendingStem = -1;
      };
      if (TagIs(rec, "beam")) {
        closeStem("beam" + std::to_string(rec[18]));
      } else if (TagIs(rec, "bea~")) {
        closeStem("bea~" + std::to_string(rec[10]) + "." + std::to_string(rec[11]));
      } else {
        closeStem("-");
        if (TagIs(rec, "stem")) pendingStem = at;
      }
      return true;
    });
    return out;
  }
  // The beam identifiers of the stems' beam records, in stream order.
  std::vector<int> BeamIds() {
    std::vector<int> ids;
    ForEachRecord(Stream(), 0, [&](int, uint8_t* rec) {
      // The identifier sits at byte 16 in a "beam" record but at byte 8 in a "bea~" record.
      if (TagIs(rec, "beam")) ids.push_back(GetU16(rec, 16));
      if (TagIs(rec, "bea~")) ids.push_back(GetU16(rec, 8));
      return true;
    });
    return ids;
  }
};

TEST_F(BeamSelection, SelectedEighthsAreBeamedMeasureByMeasureAndAQuarterInterrupts) {
  Note(10, 5);
  Note(40, 6);  // a sixteenth: two beam lines
  Note(70, 5);
  Barline(100);
  Note(110, 5);
  Note(140, 5);
  Note(170, 4);  // quarter
  Note(200, 5);
  Note(230, 5);
  // The result counts beams: stems 10 to 70, 110 to 140 and 200 to 230 make three.
  EXPECT_EQ(AutoBeamStaff(header, false), 3);
  EXPECT_EQ(Beams(), "beam3:01 bea~3.1:22 bea~3.2:10 beam2:01 bea~2.1:10 -:00 beam2:01 bea~2.1:10 ");
  const std::vector<int> ids = BeamIds();
  ASSERT_EQ(ids.size(), 7u);
  EXPECT_TRUE(ids[0] == ids[1] && ids[1] == ids[2] && ids[3] == ids[4] && ids[5] == ids[6]);
  EXPECT_TRUE(ids[0] != ids[3] && ids[3] != ids[5]);
  // Beamed stems lose their flags; the quarter keeps its own.
  ForEachRecord(Stream(), 0, [&](int, uint8_t* rec) {
    if (TagIs(rec, "stem")) {
      // The two low bits of byte 18 change from 01 to 02 when a stem is beamed, so the quarter is
      // the one stem that still has 01.
      EXPECT_EQ(rec[18] & 0x03, rec[16] == 4 ? 0x01 : 0x02) << "stem of code " << int(rec[16]);
    }
    return true;
  });
}

TEST_F(BeamSelection, GraceNotesAreBeamedAmongThemselves) {
  Note(10, 5);
  Note(30, 5, true, true);
  Note(45, 5, true, true);
  Note(70, 5);
  EXPECT_EQ(Beams(), "-:00 -:00 -:00 -:00 ");
  AutoBeamStaff(header, false);
  // The beams are nested, the grace pair lying between the two normal stems, so identifiers and
  // not neighbourhood tell which stems belong together.
  EXPECT_EQ(Beams(), "beam2:01 beam2:01 bea~2.1:10 bea~2.1:10 ");
  const std::vector<int> ids = BeamIds();
  ASSERT_EQ(ids.size(), 4u);
  EXPECT_EQ(ids[0], ids[3]) << "the normal notes share a beam";
  EXPECT_EQ(ids[1], ids[2]) << "the grace notes share another";
  EXPECT_NE(ids[0], ids[1]);
}

TEST_F(BeamSelection, BarlinesCloseGroups) {
  // A lone eighth before an unselected barline starts a beam that goes on into the next measure.
  Note(10, 4);
  Note(40, 5);
  Barline(70);
  Note(80, 4);
  AutoBeamStaff(header, false);
  // F0 is the mask 240 of a lone stem, not a number of lines, and the beam record counts one stem.
  EXPECT_EQ(Beams(), "-:00 beam1:F0 -:00 ");

  // A selected barline marks the group's last stem 15 and the next group's first 240.
  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 1));
  Note(10, 5);
  Note(40, 5);
  Barline(70, true);
  Note(80, 5);
  Note(110, 5);
  AutoBeamStaff(header, false);
  EXPECT_EQ(Beams(), "beam2:01 bea~2.1:10 beam2:01 bea~2.1:10 ");
  std::vector<int> marks;
  ForEachRecord(Stream(), 0, [&](int, uint8_t* rec) {
    // The marks go to byte 31 of the stem, which Beams() doesn't show, so they are read
    // separately.
    if (TagIs(rec, "stem")) marks.push_back(rec[31]);
    return true;
  });
  EXPECT_EQ(marks, (std::vector<int>{0, 15, 240, 0}));
}

TEST_F(BeamSelection, UnselectedStemsStayAsTheyAreUnlessAllCount) {
  Note(10, 5, false);
  Note(40, 5, false);
  const std::vector<uint8_t> before = StreamBytes(Stream());
  EXPECT_EQ(AutoBeamStaff(header, false), 0);
  // A count of 0 alone would not show that no byte was touched.
  EXPECT_EQ(StreamBytes(Stream()), before);
  EXPECT_EQ(AutoBeamStaff(header, true), 1);
  EXPECT_EQ(Beams(), "beam2:01 bea~2.1:10 ");
}

TEST_F(BeamSelection, BeamingTwiceGivesTheSameBeamsAndRemovalRestoresTheStream) {
  Note(10, 5);
  Note(40, 5);
  Note(70, 7);
  Barline(100);
  Note(110, 5);
  Note(140, 6);
  const std::vector<uint8_t> unbeamed = StreamBytes(Stream());
  AutoBeamStaff(header, false);
  const std::string once = Beams();
  // The second run meets stems that already have beam records and must not add more.
  AutoBeamStaff(header, false);
  EXPECT_EQ(Beams(), once);
  EXPECT_EQ(RemoveBeamsOfSelection(header), 2);
  // Equal bytes mean that the stems' flag bits and line bytes are back too, not just that the beam
  // records are gone.
  EXPECT_EQ(StreamBytes(Stream()), unbeamed);
}

TEST_F(BeamSelection, RemovalTakesWholeBeamsOfAnySelectedStem) {
  const int first = Note(10, 5);
  Note(40, 5);
  Note(70, 5);
  AutoBeamStaff(header, false);
  // Only the first stem is selected now; its beam goes with every stem on it.
  ForEachRecord(Stream(), 0, [&](int at, uint8_t* rec) {
    // The offset of the first stem still holds after beaming, because its beam record was inserted
    // behind it.
    if (TagIs(rec, "stem") && at != first) rec[record::kFlags] &= ~record::kSelected;
    return true;
  });
  EXPECT_EQ(RemoveBeamsOfSelection(header), 1);
  EXPECT_EQ(Beams(), "-:00 -:00 -:00 ");
}

TEST_F(BeamSelection, RepairDropsContinuationsWithoutTheirStart) {
  const int first = Note(10, 5);
  Note(40, 5);
  AutoBeamStaff(header, false);
  uint8_t* s = Stream();
  // A stem record is 36 bytes long and its beam record follows directly.
  const int beamAt = first + 36;
  ASSERT_TRUE(TagIs(StreamRecordAt(s, beamAt), "beam"));
  ASSERT_EQ(StemRemoveAttachment(header, 0, s, first, beamAt, kKindBeam), 1);
  EXPECT_EQ(RepairBeams(header), 1);
  // Taking out the record alone leaves the first stem's line byte at 01, and the repair changes
  // only the stem whose continuation has lost its start.
  EXPECT_EQ(Beams(), "-:01 -:00 ") << "the continuation's stem is unbeamed";
}

TEST_F(BeamSelection, BeamNotesWorksOnSelectedStavesAndSystemsAndKeepsRowZero) {
  // Staff 0: selected stems. Staff 1: unselected stems, beamed only when the system is selected.
  Note(10, 5);
  Note(40, 5);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  Note(10, 5, false);
  Note(40, 5, false);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  CScoreEngine engine(store, header);

  // The stems of staff 0 are selected, but neither the staff's nor the system's 0x80 bit is set,
  // so they aren't considered.
  EXPECT_EQ(BeamSelectedNotes(engine), 0) << "nothing selected";
  Stream()[stream::kFlags] |= 0x80;
  // Row 0 is moved off the selected staff so that the call has to visit staff 0 and then come
  // back.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 1, 0, false));
  EXPECT_EQ(BeamSelectedNotes(engine), 1);
  EXPECT_EQ(CursorGetStaffIndex(header, 0), 1) << "row 0 back on its staff";
  EXPECT_EQ(Beams(), "-:00 -:00 ");

  header->rows[0].systemBlock[0] |= 0x80;
  // The selected system takes in both staves, and staff 0 counts again although it is beamed
  // already: 1 + 1 = 2.
  EXPECT_EQ(BeamSelectedNotes(engine), 2);
  EXPECT_EQ(Beams(), "beam2:01 bea~2.1:10 ");
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(Beams(), "beam2:01 bea~2.1:10 ");
}

TEST_F(BeamSelection, AFailedChordLayoutMakesTheResultNegative) {
  Note(10, 5);
  Note(40, 5);
  // A selected chord column without a stem cannot be laid out.
  const int column = Append(kKindVrte, 24, {70, -10, 82, 26});
  Rec(column)[record::kFlags] |= record::kSelected;
  Stream()[stream::kFlags] |= 0x80;
  CScoreEngine engine(store, header);
  // The two eighths alone would give 1, so the sign is what reports the failed layout.
  EXPECT_EQ(BeamSelectedNotes(engine), -1);
}

TEST_F(BeamSelection, EditorRefusesWhatCannotCarryABeam) {
  const int quarter = Note(10, 4);
  const int eighth = Note(40, 5);
  StaffBeamEditor editor(header, 0);
  const struct {
    const char* name;
    int stem, mask;
    bool start;
    int grown;
  } cases[] = {
      {"quarter", quarter, 15, true, 0},
      {"not a stem", quarter - 24, 15, true, 0},
      {"start", eighth, 15, true, 24},
      {"second beam record", eighth, 240, true, 0},
      {"join without a beam before", eighth, 240, false, 0},
  };
  // The cases share one stream and depend on their order: "start" inserts the 24-byte record that
  // makes "second beam record" fail. The refused calls return 0, and quarter - 24 is the column in
  // front of the stem.
  for (const auto& c : cases)
    EXPECT_EQ(c.start ? editor.StartBeam(c.stem, c.mask, 8) : editor.ExtendBeam(c.stem, c.mask, 8), c.grown) << c.name;
  EXPECT_TRUE(editor.IsBeamLinked(eighth, 15, 8));
  EXPECT_FALSE(editor.IsBeamLinked(eighth, 240, 8));
  EXPECT_FALSE(editor.IsBeamLinked(quarter, 15, 8));
}

TEST_F(BeamSelection, BeamedStemsArePaintedJoined) {
  Note(100, 5);
  Note(160, 5);
  Note(220, 5);
  Stream()[stream::kFlags] |= 0x80;
  CScoreEngine engine(store, header);
  ASSERT_EQ(BeamSelectedNotes(engine), 1);
  QImage image(1000, 500, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    // The inner block ends the drawing context before the image is copied and its pixels are read.
    DrawContext dc(&image);
    CStaffContext ctx;
    ASSERT_TRUE(ctx.Setup(header, 0, nullptr));
    DrawServices().PaintRow(engine, 0, &dc, ctx);
  }
  // With the variable set, the area around the beam is also saved for viewing; the checks don't
  // depend on it.
  if (const char* path = getenv("ORVANTA_ENGINE_PNG")) image.copy(250, 230, 250, 120).save(path);
  // Every column between the first and the last stem has ink in the band of the stems' tops.
  int joined = 0;
  // The page's origin lies at (200, 300) in the image. The scan starts right of the first stem,
  // whose extent ends at 111, and stops short of the last stem's right edge at 231, so the stems
  // alone can't fill it.
  for (int x = 200 + 100 + 14; x < 200 + 220 + 8; ++x) {
    bool ink = false;
    for (int y = 300 - 34; y < 300 - 10 && !ink; ++y) ink = qGray(image.pixel(x, y)) < 128;
    joined += ink;
  }
  EXPECT_EQ(joined, 220 + 8 - 100 - 14);
}

TEST_F(BeamSelection, AStreamThatCannotGrowLeavesTheStemAsItWas) {
  const int eighth = Note(40, 5);
  Put16(Stream(), stream::kFree, 0);  // the next insertion must grow the block
  // Taken after the free count is cleared, so that a difference at the end can come only from the
  // editor.
  const std::vector<uint8_t> before = StreamBytes(Stream());
  // Ten failures are enough to cover both calls even if one of them tries to allocate more than
  // once.
  MemFailNextAllocations(10);
  StaffBeamEditor editor(header, 0);
  EXPECT_EQ(editor.StartBeam(eighth, 15, 8), 0);
  EXPECT_EQ(editor.ExtendBeam(eighth, 15, 8), 0);
  // Clears the failures that are left over, which would otherwise hit later allocations.
  MemFailNextAllocations(0);
  EXPECT_EQ(StreamBytes(Stream()), before);
}

TEST_F(BeamSelection, BeamsOfEighthsAreLaidOut) {
  const int first = Note(100, 5);
  Note(160, 6);
  Note(220, 5);
  ASSERT_EQ(AutoBeamStaff(header, false), 1);
  int beamOffset = -1;
  ForEachRecord(Stream(), 0, [&](int at, uint8_t* rec) {
    if (TagIs(rec, "beam")) beamOffset = at;
    // Ends the walk at the first beam record.
    return beamOffset < 0;
  });
  ASSERT_GE(beamOffset, 0);
  // The level is the number of lines of the shortest value plus one: a 16th in the group gives 3.
  EXPECT_EQ(Rec(beamOffset)[beam::kLevelSlope] & beam::kLevelMask, 3);
  CScoreEngine engine(store, header);
  // The stem's offset from before beaming can be used, as nothing was inserted in front of it.
  EXPECT_EQ(engine.LayoutBeam(first, 1, 0), first);
}
