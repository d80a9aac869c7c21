// The "EMFD" block: copy of systems and marked records, the block check, style reading and the
// paste of parts and systems.
#include "score/engine/score_clipboard.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/clipboard.h"
#include "platform/testing/scoped_service.h"
#include "score/engine/score_setup_tables.h"
#include "score/engine/staff_paste.h"
#include "score/engine/tests/engine_fixture.h"
#include "score/model/part_staves_match.h"
#include "score/model/selection_marks.h"
#include "score/model/staff_definitions.h"
#include "score/model/text_style_list.h"

namespace {

// Works on one page with two systems of two staves and an in-process clipboard. Most tests mark
// something, build or copy an "EMFD" block, then read its bytes or paste it back. Row 0 is both
// the place where marks are set and the place where a paste goes in, so nearly every step is
// preceded by a seek.
class ScoreClipboardTest : public EditingFixture {
 protected:
  void SetUp() override {
    EditingFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildPage(2, 2));
    StartEngine();
  }

  // Row 0 on a system; its marks (system, streams and records) set.
  void MarkSystem(int system) {
    // The selection call acts on the system under row 0, so the seek has to come first.
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, 0, 0, false));
    ScoreSetSelection(header, 128, 1);
  }
  // A chord on staff (system, staff) at x; the stem's offset.
  int ChordOn(int system, int staff, int x, int step) {
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
    // AppendChord returns the offset of the note; its stem record lies directly before it and is
    // 36 bytes long.
    return AppendChord(x, 4, step, 0x10) - 36;
  }
  std::vector<uint8_t> Records(int system, int staff) {
    // Leaves row 0 on the staff that was read, so callers seek again before they paste or copy.
    EXPECT_TRUE(CursorSeekStaff(header, 0, 0, 0, system, staff, 0, false));
    return StaffBytes();
  }
  void Mark(int offset) {
    Rec(offset)[record::kFlags] |= record::kSelected;
    // The stream's own mark bit goes with the mark on the record. Row 0 must already stand on the
    // record's staff, since the offset is resolved there.
    CursorStream(header, 0)[0] |= 0x80;
  }

  InProcessClipboard clipboard;
  // Declared after clipboard, so it is taken down first and the service never points at a
  // destroyed object.
  ScopedService<ClipboardService> scoped{SetClipboardService, &clipboard};
};

// Offsets of the elements after the style table: kind byte and position.
std::vector<std::pair<int, int>> ClipElements(const QByteArray& block) {
  std::vector<std::pair<int, int>> out;
  const int styles = GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), 0);
  // A two-byte style count comes first, then 132 bytes for each style: with three styles the
  // elements start at 2 + 396 = 398.
  int at = 2 + 132 * styles;
  bool first = true;
  while (at < block.size() && block[at] != 0) {
    const int kind = block[at];
    out.emplace_back(kind, at);
    if (kind == 3) {
      // The first system element is longer than the later ones because it also carries data for
      // the whole run, such as the system count.
      at += first ? emfd::kFirstSystemElement : emfd::kSystemElement;
      first = false;
    } else if (kind == 2) {
      // A staff element is its kind byte followed by a whole stream block, whose size word is at
      // offset 34 of that block.
      at += 1 + GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), at + 1 + 34);
    } else {
      // Other kinds are listed once and end the walk, as their length is not worked out here.
      break;
    }
  }
  return out;
}

TEST_F(ScoreClipboardTest, NothingMarkedLeavesTheClipboard) {
  // Known content on the clipboard shows that a copy with nothing marked returns 0 and writes
  // nothing, not even an empty block.
  ASSERT_TRUE(SetClipboardBlock("EMFD", QByteArray("keep")));
  ChordOn(0, 0, 300, 4);
  EXPECT_EQ(ClipboardCopySelection(store), 0);
  EXPECT_EQ(ClipboardBlock("EMFD").value_or(QByteArray()), QByteArray("keep"));
}

TEST_F(ScoreClipboardTest, TwoSystemsGiveACountedRun) {
  ChordOn(0, 0, 300, 4);
  ChordOn(1, 1, 500, 6);
  ASSERT_NO_FATAL_FAILURE(MarkSystem(0));
  ASSERT_NO_FATAL_FAILURE(MarkSystem(1));
  const int size = ClipboardCopySelection(store);
  ASSERT_GT(size, 0);
  const QByteArray block = ClipboardBlock("EMFD").value_or(QByteArray());
  ASSERT_EQ(block.size(), size);
  EXPECT_EQ(ClipboardCheckBlock(block), QString());
  const auto elements = ClipElements(block);
  ASSERT_EQ(elements.size(), 6u);  // system, 2 staves, system, 2 staves
  const int content = elements[0].second;
  // The word behind the first kind byte is the number of systems in the run.
  EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), content + 1), 2);
  EXPECT_EQ(block[content + 3], 3);
  EXPECT_EQ(elements[3].first, 3);
  EXPECT_EQ(elements[4].second - elements[3].second, emfd::kSystemElement);
  // A zero where the next kind byte would be closes the block.
  EXPECT_EQ(block[block.size() - 1], 0);
  // Marks are cleared in the copied blocks.
  EXPECT_EQ(block[elements[3].second + 1] & 0x80, 0);
  EXPECT_EQ(block[elements[4].second + 1] & 0x80, 0);
}

TEST_F(ScoreClipboardTest, MarkedRecordsTakeTheirStemGroup) {
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // Neither marked nor part of the chord's stem group, so the barline must not be copied.
  const int barline = Append(kKindBarl, 32, {250, 0, 252, 40});
  Put16(Rec(barline), 16, 7);
  const int stem = ChordOn(0, 0, 300, 4);
  const int tuplet = Append(kKindTupl, 30, {300, -40, 320, -30});
  ChordOn(0, 0, 400, 5);
  // Only the stem is marked; its note is copied because it belongs to the stem.
  Mark(stem);
  ChordOn(0, 1, 300, 2);  // staff 1: nothing marked
  const int lower = ChordOn(1, 0, 300, 3);
  (void)lower;
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  QByteArray out;
  const int n = StaffWriteMarkedRecords(engine.get(), 0, CursorStream(header, 0), stem, 300, &out);
  // The stem and its note; the unmarked tuplet and the other chord stay behind.
  EXPECT_EQ(n, 36 + 18);
  ASSERT_EQ(out.size(), n + emfd::kRecordsTrailer);
  EXPECT_EQ(std::memcmp(out.constData(), "stem", 4), 0);
  EXPECT_EQ(std::memcmp(out.constData() + 36, "not~", 4), 0);
  // Positions are written relative to the base given as 300, so the stem at 300 comes out at 0.
  EXPECT_EQ(GetLE16s(reinterpret_cast<const uint8_t*>(out.constData()), record::kLeft), 0);
  EXPECT_EQ(out[record::kFlags] & record::kSelected, 0);
  Mark(tuplet);
  // Without an output array the call only returns the size. The marked tuplet now adds its 30
  // bytes: 36 + 18 + 30 = 84.
  EXPECT_EQ(StaffWriteMarkedRecords(engine.get(), 0, CursorStream(header, 0), stem, 300, nullptr), 36 + 18 + 30);

  // The copy of the staves: one element for staff 0 only.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const QByteArray block = ClipboardBuildSelectionBlock(header);
  ASSERT_FALSE(block.isEmpty());
  EXPECT_EQ(ClipboardCheckBlock(block), QString());
  const int content = 2 + 132 * GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), 0);
  // Kind 1 is an element of marked records; the word after it is the staff height, 40 here.
  EXPECT_EQ(block[content], 1);
  EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), content + 1), 40);
  // The size leaves room for exactly one element and the closing zero, so the staff without marks
  // added nothing.
  EXPECT_EQ(block.size(), content + emfd::kRecordsHeader + 36 + 18 + 30 + emfd::kRecordsTrailer + 1);
}

TEST_F(ScoreClipboardTest, UnmarkedStaffBetweenMarkedOnesGivesNoElement) {
  // The engine works on the store that Restart replaces, so it goes first and is started again
  // once the new page stands.
  engine.reset();
  Restart();
  ASSERT_NO_FATAL_FAILURE(BuildPage(1, 3));
  StartEngine();
  const int top = ChordOn(0, 0, 300, 4);
  ChordOn(0, 1, 300, 5);
  const int bottom = ChordOn(0, 2, 320, 6);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  Mark(top);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 2, 0, false));
  Mark(bottom);
  const QByteArray block = ClipboardBuildSelectionBlock(header);
  ASSERT_EQ(ClipboardCheckBlock(block), QString());
  const int content = 2 + 132 * GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), 0);
  int count = 0, width = 0;
  EXPECT_EQ(ClipboardMeasureStaves(block, content, &count, &width), 2);
  // The base is the leftmost marked chord at 300. The lower stem starts at 320 and is 11 wide: 331
  // - 300 = 31.
  EXPECT_EQ(width, 20 + 11) << "the lower stem ends 31 right of the base";
}

TEST_F(ScoreClipboardTest, SystemsPasteIntoAOnePartScoreWhateverTheNames) {
  ChordOn(0, 0, 300, 4);
  ASSERT_NO_FATAL_FAILURE(MarkSystem(0));
  ASSERT_GT(ClipboardCopySelection(store), 0);
  // Clears the marks in the score so that the paste starts from unselected music.
  ScoreSetSelection(header, 32, 0);
  const QByteArray block = ClipboardBlock("EMFD").value();
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  // Takes the instrument link out of the definition, so the staff goes by the name set next and no
  // longer matches the copied one.
  Put16(PartStaffDefinition(header->rows[0].partBlock, 0), 0, -1);
  SetStaffNameFromString(header, 0, 0, "Renamed");
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  int offset = 0;
  // Returns the kind of the first element, 3 for systems, and leaves the offset just behind that
  // kind byte. The paste functions want the kind byte itself, hence offset - 1 in the calls.
  ASSERT_EQ(ClipboardReadStyles(engine.get(), block, &offset), 3);
  EXPECT_EQ(PasteSystems(store, header, block, offset - 1, 10000, nullptr), 1);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(CursorGetSystemCount(header, 0), 3);
}

TEST_F(ScoreClipboardTest, CopiedStaffHasNoBarlineLinks) {
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const int barline = Append(kKindBarl, 32, {250, 0, 252, 40});
  // The words at 16 and 20 are the links; they point into the original score and would mean
  // nothing in a pasted staff.
  Put16(Rec(barline), 16, 7);
  Put16(Rec(barline), 20, 12);
  ASSERT_NO_FATAL_FAILURE(MarkSystem(0));
  const QByteArray block = ClipboardBuildSelectionBlock(header);
  const auto elements = ClipElements(block);
  ASSERT_GE(elements.size(), 2u);
  ASSERT_EQ(elements[1].first, 2);
  // One byte past the element's start, to skip the kind byte and reach the stream.
  const uint8_t* s = reinterpret_cast<const uint8_t*>(block.constData()) + elements[1].second + 1;
  const uint8_t* rec = s + stream::kRecords + barline;
  ASSERT_EQ(std::memcmp(rec, "barl", 4), 0);
  EXPECT_EQ(GetLE16(rec, 16), 0);
  EXPECT_EQ(GetLE16(rec, 20), 0);
  EXPECT_EQ(s[0] & 0x80, 0);
  // The score's own barline is untouched.
  EXPECT_EQ(GetLE16(Rec(barline), 16), 7);
}

TEST_F(ScoreClipboardTest, SystemsPastedBackHoldTheSameMusic) {
  ChordOn(0, 0, 300, 4);
  ChordOn(0, 1, 340, 7);
  // Taken before the marking, because marks change bytes of the stream and the comparison below is
  // byte for byte.
  const std::vector<uint8_t> first = Records(0, 0), second = Records(0, 1);
  ASSERT_NO_FATAL_FAILURE(MarkSystem(0));
  ASSERT_GT(ClipboardCopySelection(store), 0);
  ScoreSetSelection(header, 32, 0);
  const QByteArray block = ClipboardBlock("EMFD").value();
  int offset = 0;
  ASSERT_EQ(ClipboardReadStyles(engine.get(), block, &offset), 3);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 1, 0, 0, false));
  const int systemsBefore = CursorGetSystemCount(header, 0);
  // Below the middle of system 1: after it.
  EXPECT_EQ(PasteSystems(store, header, block, offset - 1, 10000, nullptr), 1);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(CursorGetSystemCount(header, 0), systemsBefore + 1);
  // Pasted after system 1, the copy has index 2 and the two original systems keep their places.
  EXPECT_EQ(Records(2, 0), first);
  EXPECT_EQ(Records(2, 1), second);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 2, 0, 0, false));
  EXPECT_EQ(CursorGetStaffCount(header, 0), 2);
}

TEST_F(ScoreClipboardTest, PartPastedAsANewPart) {
  ChordOn(1, 1, 360, 5);
  const std::vector<uint8_t> music = Records(1, 1);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // Scope 32 takes in the whole part, where 128 takes one system, so the block opens with a part
  // element, kind 5.
  ScoreSetSelection(header, 32, 1);
  ASSERT_GT(ClipboardCopySelection(store), 0);
  ScoreSetSelection(header, 32, 0);
  const QByteArray block = ClipboardBlock("EMFD").value();
  int offset = 0;
  ASSERT_EQ(ClipboardReadStyles(engine.get(), block, &offset), 5);
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  // kNextIndex puts the pasted part behind the current one, so it becomes part 1.
  EXPECT_EQ(PastePart(store, header, block, offset - 1, kNextIndex, nullptr), 1);
  ASSERT_EQ(ScoreGetPartCount(header), 2);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 1, 0, 1, 1, 0, false));
  EXPECT_EQ(StaffBytes(), music);
  // The page and system structure comes with the part, not only the music of its staves.
  EXPECT_EQ(CursorGetPageCount(header, 0), 1);
  EXPECT_EQ(CursorGetSystemCount(header, 0), 2);
}

TEST_F(ScoreClipboardTest, DamagedBlocksAreRefusedAndChangeNothing) {
  ChordOn(0, 0, 300, 4);
  ASSERT_NO_FATAL_FAILURE(MarkSystem(0));
  const QByteArray good = ClipboardBuildSelectionBlock(header);
  ScoreSetSelection(header, 32, 0);
  ASSERT_EQ(ClipboardCheckBlock(good), QString());
  const int content = 2 + 132 * GetLE16(reinterpret_cast<const uint8_t*>(good.constData()), 0);
  // The kind byte of the first staff element; its stream starts one byte later, so the size word
  // is at firstStaff + 1 + 34.
  const int firstStaff = content + emfd::kFirstSystemElement;
  auto withWord = [&](int at, int value) {
    // Each case damages its own copy, so no case inherits the fault of another.
    QByteArray b = good;
    PutLE16(reinterpret_cast<uint8_t*>(b.data()), static_cast<size_t>(at), static_cast<uint16_t>(value));
    return b;
  };
  std::vector<std::pair<const char*, QByteArray>> cases = {
      {"empty", QByteArray()},
      {"style count beyond the block", withWord(0, 4000)},
      {"system count too large", withWord(content + 1, 9)},
      {"staff block size too large", withWord(firstStaff + 1 + 34, 60000)},
      {"staff block size too small", withWord(firstStaff + 1 + 34, 10)},
      {"records end past the block", withWord(firstStaff + 1 + 38, 30000)},
      {"kind count too large", withWord(content + 4, 300)},
      {"no closing zero", good.left(good.size() - 1)},
  };
  // The cuts fall inside the style count, in the style table, in the system element, in the staff
  // stream and just before the end.
  for (int cut : {1, 3, content, content + 2, content + 100, firstStaff, firstStaff + 50,
                  static_cast<int>(good.size()) - 2})
    cases.emplace_back("truncated", good.left(cut));
  QByteArray record = good;
  record[firstStaff + 1 + stream::kRecords + stream::kRecords] = 'X';
  cases.emplace_back("unknown record kind", record);

  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const std::vector<uint8_t> before = Records(0, 0);
  for (const auto& [what, block] : cases) {
    SCOPED_TRACE(what);
    EXPECT_NE(ClipboardCheckBlock(block), QString());
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
    // The paste is called even though the check has failed: it must refuse the block by itself and
    // insert no system.
    EXPECT_EQ(PasteSystems(store, header, block, content, 0, nullptr), 0);
    EXPECT_EQ(CursorGetSystemCount(header, 0), 2);
  }
  // Compared once after all the cases, so a change left behind by any of them would show.
  EXPECT_EQ(Records(0, 0), before);
}

TEST_F(ScoreClipboardTest, DamagedRecordElementsAreRefused) {
  const int stem = ChordOn(0, 0, 300, 4);
  Mark(stem);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  const QByteArray good = ClipboardBuildSelectionBlock(header);
  ASSERT_EQ(ClipboardCheckBlock(good), QString());
  const int content = 2 + 132 * GetLE16(reinterpret_cast<const uint8_t*>(good.constData()), 0);
  QByteArray zeroHeight = good;
  PutLE16(reinterpret_cast<uint8_t*>(zeroHeight.data()), static_cast<size_t>(content + 1), 0);
  QByteArray longRecord = good;
  // A length of 250 runs past the records that were written, and the 2 below is too short even for
  // the four-letter tag.
  longRecord[content + emfd::kRecordsHeader + record::kLength] = static_cast<char>(250);
  QByteArray shortRecord = good;
  shortRecord[content + emfd::kRecordsHeader + record::kLength] = 2;
  for (const QByteArray& block : {zeroHeight, longRecord, shortRecord, good.left(content + 20)})
    EXPECT_NE(ClipboardCheckBlock(block), QString());
}

TEST_F(ScoreClipboardTest, StylesAlreadyKnownAreNotAppended) {
  const int before = engine->TextStyles().GetSize();
  // Room for the count, two styles, one kind byte and a closing zero: 2 + 264 + 2 = 268 bytes.
  QByteArray block(2 + 2 * 132 + 2, '\0');
  uint8_t* p = reinterpret_cast<uint8_t*>(block.data());
  PutLE16(p, 0, 2);
  TextStyleRecord known = engine->TextStyles()[1];
  // Differs from the score's style 1 in a reserved bit only, and must still be recognised as that
  // style.
  known[text_style::kReserved] |= 1;
  std::memcpy(p + 2, known.data(), 132);
  TextStyleRecord fresh = known;
  // The name is at the start of the record, so this changes the name and makes the style a new
  // one.
  std::strcpy(reinterpret_cast<char*>(fresh.data()), "Pasted style");
  std::memcpy(p + 2 + 132, fresh.data(), 132);
  block[2 + 264] = 1;
  int offset = 0;
  EXPECT_EQ(ClipboardReadStyles(engine.get(), block, &offset), 1);
  EXPECT_EQ(offset, 2 + 264 + 1);
  EXPECT_EQ(ClipboardStyleIndex(0), 1);
  // The index map leads from a style's place in the block to its place in the score: the new one
  // was appended at the old size.
  EXPECT_EQ(ClipboardStyleIndex(1), before);
  EXPECT_EQ(engine->TextStyles().GetSize(), before + 1);
  // Read again: the fresh style now exists.
  EXPECT_EQ(ClipboardReadStyles(engine.get(), block, &offset), 1);
  EXPECT_EQ(engine->TextStyles().GetSize(), before + 1);
}

// After the style table was dropped (the exit, or an escaped exception), a copy carries no styles
// and its texts paste in style 0; reading one works without the table.
TEST_F(ScoreClipboardTest, WithoutTheStyleTableACopyCarriesNoStyles) {
  ChordOn(0, 0, 300, 4);
  ASSERT_NO_FATAL_FAILURE(MarkSystem(0));
  // The style list is global, which is why the test builds it again at its end.
  DestroyTextStyleList();
  const QByteArray block = ClipboardBuildSelectionBlock(header);
  ASSERT_GE(block.size(), 3);
  EXPECT_EQ(GetLE16(reinterpret_cast<const uint8_t*>(block.constData()), 0), 0) << "no style records";
  EXPECT_FALSE(ClipElements(block).empty());
  int offset = 0;
  EXPECT_GE(ClipboardReadStyles(engine.get(), block, &offset), 0);
  // With no styles the elements start at 2, and the offset lies one past the kind byte.
  EXPECT_EQ(offset, 3);
  EXPECT_EQ(ClipboardStyleIndex(4), 0) << "a text of any style pastes in style 0";
  EXPECT_EQ(ClipboardStyles().GetSize(), 0);
  CreateTextStyleList();
}

TEST_F(ScoreClipboardTest, SystemsOfAnotherStaffSetNeedOnePart) {
  ChordOn(0, 0, 300, 4);
  ASSERT_NO_FATAL_FAILURE(MarkSystem(0));
  const QByteArray block = ClipboardBuildSelectionBlock(header);
  ScoreSetSelection(header, 32, 0);
  int offset = 0;
  ASSERT_EQ(ClipboardReadStyles(engine.get(), block, &offset), 3);
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  // Renaming a staff after the copy makes the block's staves differ from those of the part.
  Put16(PartStaffDefinition(header->rows[0].partBlock, 1), 0, -1);
  SetStaffNameFromString(header, 0, 1, "Viola");
  ASSERT_NO_FATAL_FAILURE(AddPart(2, 1, 1));
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // With a second part in the score, a block with other staves is refused and 0 comes back. A
  // score with one part takes such a block.
  EXPECT_EQ(PasteSystems(store, header, block, offset - 1, 0, nullptr), 0);
}

TEST_F(ScoreClipboardTest, MergePastedStaffKindsReusesKindsAndMapsInstrumentsAndStaves) {
  auto name = [](uint8_t* table, int i, const char* text) {
    uint8_t* field = instrument_table::Entry(table, i) + instrument_table::kName;
    // Clears the whole field first, so no letters of a longer earlier name remain behind the new
    // one.
    std::memset(field, 0, instrument_table::kNameSize);
    std::memcpy(field, text, std::strlen(text));
  };
  auto voices = [](uint8_t* part, int staff, int instrument) {
    // Gives all four voices of the staff the same instrument.
    std::memset(staff_table::Entry(part + part_block::kStaffTable, staff) + staff_table::kVoiceInstruments, instrument, 4);
  };
  // The score: instruments Piano and Violin on its two staves.
  Put16(header->instruments, instrument_table::kCount, 2);
  name(header->instruments, 0, "Piano");
  name(header->instruments, 1, "Violin");
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  uint8_t* own = header->rows[0].partBlock;
  voices(own, 0, 0);
  voices(own, 1, 1);
  const int ownKinds = staff_kinds::Count(header->staffKinds);
  ASSERT_GT(ownKinds, 0);
  const int lines = staff_kinds::Get(header->staffKinds, 0, staff_kinds::kLines);
  const int height = staff_kinds::Get(header->staffKinds, 0, staff_kinds::kHeight);

  // Pasted: kind 0 new, kind 1 the score's first; instruments "violin", "Theremin", "PIANO"; staff 0
  // plays PIANO on kind 1, staff 1 Theremin on kind 0.
  std::vector<uint8_t> kinds(kStaffKindTableSize, 0), instruments(kInstrumentTableSize, 0);
  // Seven units higher than the score's first kind and with one line, so it has to be added as
  // new.
  ASSERT_EQ(StaffKindTableFindOrAdd(kinds.data(), 1, height + 7, 0), 0);
  // The same lines, height and spacing as the score's kind 0, so it has to be found there and not
  // added.
  ASSERT_EQ(StaffKindTableFindOrAdd(kinds.data(), lines, height, staff_kinds::Get(header->staffKinds, 0, staff_kinds::kSpacing)), 1);
  Put16(instruments.data(), instrument_table::kCount, 3);
  name(instruments.data(), 0, "violin");
  name(instruments.data(), 1, "Theremin");
  name(instruments.data(), 2, "PIANO");
  // Starts as a copy of the score's part, so only the kinds and voice instruments changed below
  // differ.
  std::vector<uint8_t> part(own, own + part_block::kSize);
  uint8_t* table = part.data() + part_block::kStaffTable;
  staff_table::Entry(table, 0)[staff_table::kKind] = 1;
  staff_table::Entry(table, 1)[staff_table::kKind] = 0;
  voices(part.data(), 0, 2);
  voices(part.data(), 1, 1);
  emfd::IndexMaps maps{};
  EXPECT_EQ(MergePastedStaffKinds(header, kinds.data(), instruments.data(), part.data(), &maps), 1);
  // Pasted kind 0 is appended behind the score's own kinds and pasted kind 1 maps to the score's
  // kind 0.
  EXPECT_EQ((std::vector<int>{maps.kinds[0], maps.kinds[1]}), (std::vector<int>{ownKinds, 0}));
  EXPECT_EQ(staff_kinds::Count(header->staffKinds), ownKinds + 1);
  // Names match without regard to case: "violin" is the score's 1, "PIANO" its 0, and only
  // "Theremin" is added, as 2.
  EXPECT_EQ((std::vector<int>{maps.instruments[0], maps.instruments[1], maps.instruments[2]}), (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(instrument_table::Count(header->instruments), 3);
  // The pasted staff table speaks the score's indexes.
  EXPECT_EQ(staff_table::Entry(table, 0)[staff_table::kKind], 0);
  // Staff 1 used pasted kind 0, which now lives at ownKinds in the score's table.
  EXPECT_EQ(staff_table::Entry(table, 1)[staff_table::kKind], ownKinds);
  EXPECT_EQ(staff_table::Entry(table, 0)[staff_table::kVoiceInstruments + 3], 0);
  EXPECT_EQ(staff_table::Entry(table, 1)[staff_table::kVoiceInstruments], 2);
  // The piano staff is the score's first; the theremin gets a definition of its own after the two.
  EXPECT_EQ((std::vector<int>{maps.staves[0], maps.staves[1]}), (std::vector<int>{0, 2}));
  EXPECT_EQ(staff_table::Count(CursorRow(header, 0)->partBlock + part_block::kStaffTable), 3);

  // A full kind table: a kind close to one of them takes it, one of other lines goes to kind 0.
  while (staff_kinds::Count(header->staffKinds) < 16)
    ASSERT_GE(StaffKindTableFindOrAdd(header->staffKinds, 5, 200 + 40 * staff_kinds::Count(header->staffKinds), 0), 0);
  const int tall = staff_kinds::Count(header->staffKinds) - 1;
  // The added heights are 40 apart, so a height 3 above this one is nearer to it than to the other
  // added kinds.
  const int tallHeight = staff_kinds::Get(header->staffKinds, tall, staff_kinds::kHeight);
  std::vector<uint8_t> more(kStaffKindTableSize, 0);
  ASSERT_EQ(StaffKindTableFindOrAdd(more.data(), 5, tallHeight + 3, 0), 0);
  ASSERT_EQ(StaffKindTableFindOrAdd(more.data(), 3, 321, 0), 1);
  std::vector<uint8_t> again(own, own + part_block::kSize);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(MergePastedStaffKinds(header, more.data(), instruments.data(), again.data(), &maps), 1);
  // The table stays at 16 entries, so unmatched kinds have to settle for an existing one.
  EXPECT_EQ(staff_kinds::Count(header->staffKinds), 16);
  EXPECT_EQ(maps.kinds[0], tall);
  EXPECT_EQ(maps.kinds[1], 0);
  EXPECT_EQ(instrument_table::Count(header->instruments), 3) << "known instruments are not added twice";
}

TEST_F(ScoreClipboardTest, PartMatchStavesIsCaseSensitive) {
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  // Staves named on their own, without an instrument.
  for (int i = 0; i < 2; ++i) Put16(PartStaffDefinition(header->rows[0].partBlock, i), 0, -1);
  SetStaffNameFromString(header, 0, 0, "Flute");
  SetStaffNameFromString(header, 0, 1, "Oboe");
  // A copy of the part under its original names, taken before the first staff is renamed below.
  std::vector<uint8_t> other(header->rows[0].partBlock, header->rows[0].partBlock + part_block::kSize);
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  int map[36];
  // Returns the number of staves that had to be added; 0 means that both names were found in
  // place.
  EXPECT_EQ(PartMatchStaves(header, other.data(), map), 0);
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 1);
  ASSERT_TRUE(CursorEnterPart(header, 0, 0));
  SetStaffNameFromString(header, 0, 0, "flute");
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // "Flute" of the other part no longer matches: a copy goes in before the matched "Oboe".
  EXPECT_EQ(PartMatchStaves(header, other.data(), map), 1);
  EXPECT_EQ(map[0], 0);
  // The added "Flute" takes index 0, the score's own "flute" moves to 1 and "Oboe" to 2.
  EXPECT_EQ(map[1], 2);
  EXPECT_EQ(staff_table::Count(header->rows[0].partBlock + part_block::kStaffTable), 3);
}

}  // namespace
