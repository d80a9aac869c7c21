// Scores built in memory, written and read back.
#include "platform/save_file.h"

#include "enf_fixture.h"
#include <memory>

#include "score/document/buffered_file.h"
#include "score/document/enf_record_layouts.h"
#include "score/model/text_area.h"
#include "score/model/record_kinds.h"
#include "score/model/staff_definitions.h"

namespace {

// Builds scores in memory, writes them, reads them into a second score on its own store and
// compares the two block by block. BuildScore has to run first: it creates the score and fills the
// header, parts, pages and systems, then has FillStaff put records into the staves of the first
// system. Write saves a score and returns the file's bytes, which allows a second write to be
// compared with the first. Other tests look at what reading derives anew, at the bytes of single
// record bodies and at a save that fails midway.
class EnfRoundTrip : public EnfFixture {
 protected:
  // parts x pages x systems x staves; every staff of the first system of the first page holds one
  // record of every kind.
  void BuildScore(int parts, int pages, int systems, int staves) {
    score = std::make_unique<CEMFScore>(store);
    // A 16-bit 2 followed by two entries of six bytes, at 2 and at 8. The comparison after reading
    // covers the same 2 + 2 * 6 bytes.
    Put16(header->staffKinds, 0, 2);
    Put16(header->staffKinds, 2, 5), Put16(header->staffKinds, 4, 40);
    Put16(header->staffKinds, 8, 1), Put16(header->staffKinds, 10, 20);
    uint8_t* f = header->pageFormat;
    // Gives each 16-bit field a value of its own, 1, 3, 5 and so on, so that two fields exchanged
    // or skipped by the file code show up.
    for (size_t at = 0; at < page_format::kSize; at += 2) Put16(f, at, 1 + static_cast<int>(at));
    Put16(f, page_format::kWidth, 2000), Put16(f, page_format::kHeight, 3000);
    std::strcpy(header->title, "Sonata");
    std::strcpy(header->composer, "Anon");
    header->tempo = 88;
    header->tempoBeat = 2;
    // A negative value shows that the sign survives the file.
    header->firstMeasure = -1;
    header->tempoDataHandle = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, 6);
    header->tempoDataLength = 6;
    {
      // The block is movable, so it is filled through a lock, which ends with this scope.
      MemLockGuard lock(header->tempoDataHandle);
      // The data begins with a zero byte, so it is copied by length and not as a string.
      std::memcpy(lock.data(), "\x00\x01\x02\x03\x04\x05", 6);
    }
    header->soloOutput = 3;
    header->channelUsage[17] = 9;
    std::memset(header->channelModes, 'P', sizeof header->channelModes);
    uint8_t* instruments = header->instruments;
    Put16(instruments, instrument_table::kCount, 2);
    Put16(instruments, instrument_table::kValueA, 77);
    for (int i = 0; i < 2; ++i) {
      // The two entries differ in number, flag, names and program, so a mix-up between them is
      // noticed.
      uint8_t* e = instrument_table::Entry(instruments, i);
      Put16(e, instrument_table::kNumber, 10 + i);
      e[instrument_table::kFlag] = static_cast<uint8_t>(i);
      std::strcpy(reinterpret_cast<char*>(e + instrument_table::kName), i ? "Flute" : "Oboe");
      std::strcpy(reinterpret_cast<char*>(e + instrument_table::kShortName), i ? "Fl." : "Ob.");
      Put16(e, instrument_table::kProgram, 68 + i);
      PutLE32(e, instrument_table::kColour, 0xAABBCC);
    }
    // Ranges count from 0 and include their end: 0 to 12 is listed later as 1 - 13, and 13 to 20
    // as 14 - 21.
    score->DrumPattern().InsertStyleRange("Rock", 0, 12);
    score->DrumPattern().InsertStyleRange("Bossa", 13, 20);

    for (int p = 0; p < parts; ++p) {
      // A failed ASSERT only leaves this function, which is why the tests call it inside
      // ASSERT_NO_FATAL_FAILURE.
      ASSERT_TRUE(ScoreInsertPart(store, header, kNextIndex, "Part", "P"));
      // Row 0 of the cursor stands on the part just inserted, so the pointer is fetched again for
      // each part.
      uint8_t* part = header->rows[0].partBlock;
      part[part_block::kVoiceLimit] = 0x04;  // the flags every part has after reading
      part[part_block::kFlags] = 0x80;
      Put16(part, part_block::kHeadingY, 321);
      uint8_t* table = part + part_block::kStaffTable;
      Put16(table, staff_table::kSet, 1);
      Put16(table, staff_table::kCount, staves);
      for (int i = 0; i < staves; ++i) {
        uint8_t* e = staff_table::Entry(table, i);
        // Ids count from 1 while kinds alternate between 0 and 1: three staves get the ids 1, 2, 3
        // and the kinds 0, 1, 0.
        e[staff_table::kId] = static_cast<uint8_t>(i + 1);
        e[staff_table::kKind] = static_cast<uint8_t>(i & 1);
        e[staff_table::kFlag] = 1;
        Put16(e, staff_table::kDistance, 60);
        Put16(e, staff_table::kGroups, 0x0101);
      }
      for (int pg = 0; pg < pages; ++pg) {
        ASSERT_TRUE(ScoreInsertPage(store, header, kNextIndex));
        std::strcpy(reinterpret_cast<char*>(header->rows[0].pageBlock + page_block::kText), "scan.tif");
        for (int y = 0; y < systems; ++y) {
          ShortRect rect{};
          // Systems are 180 high and start 200 apart, so they do not overlap: the second runs from
          // 200 to 380.
          rect.Assign(0, 200 * y, 1800, 200 * y + 180);
          ASSERT_TRUE(ScoreInsertSystem(store, header, kNextIndex, &rect));
          // Nothing here passes the number of staves to this call, so the part's staff table has
          // to be filled before the first system is built.
          ASSERT_TRUE(SystemBuildStaves(header));
        }
      }
    }
    // Row 0 was used for building and is left before row 3 visits the staves.
    CursorLeavePart(header, 0);
    for (int s = 0; s < staves; ++s) {
      // Called for its effect too: it brings row 3 to the staff that FillStaff then fills.
      ASSERT_NE(StaffAt(header, 0, 0, 0, s), nullptr);
      ASSERT_NO_FATAL_FAILURE(FillStaff(header));
    }
    CursorLeavePart(header, 3);
  }

  // One record of every kind between "sbeg" and "send", a text and a lyric in the text area.
  static void FillStaff(ScoreHeader* h) {
    while (GetU16(h->rows[3].staffBlock, stream::kFree) < 1500) ASSERT_TRUE(StreamGrow(h, 3));
    // Taken from row 3 only after the growing is done; an earlier pointer would be stale if the
    // block had moved.
    uint8_t* st = h->rows[3].staffBlock;
    const int textKey = TextAreaAdd(st, "Allegro", 7, 5);
    // Two syllables, each introduced by the byte 4 and a second byte, here 13 and 14. The length 8
    // is passed because these are control bytes mixed with letters.
    const char lyric[] = "\x04\x0dla\x04\x0elu";
    const int lyricKey = TextAreaAdd(st, lyric, 8, 1);
    Bytes records;
    for (int k = 0; k < kRecordKindCount; ++k) {
      // The stream already has its first and last record; the new ones go between them.
      if (k == kKindSbeg || k == kKindSend) continue;
      Bytes rec(RecordKindTable[k].length);
      // A pattern that differs by 7 from one byte to the next and by 13 from kind to kind, so a
      // field read from the wrong offset does not match by chance with its neighbour.
      for (size_t i = 0; i < rec.size(); ++i) rec[i] = static_cast<uint8_t>(k * 13 + i * 7);
      // Comes after the pattern, which would otherwise overwrite the tag and the length.
      RecordInitHeader(rec.data(), k);
      // Bit 0 is the selection, which the file does not keep, so this comes back as 0x02.
      rec[record::kFlags] = 0x03;
      Put16(rec.data(), record::kXOffset, 5 + k);
      // Continuations and span ends have no extent; an extent assigned to them would overwrite
      // their body.
      if (!RecordIsContinuation(rec.data()) && !RecordIsSpanEnd(rec.data()))
        record::Extent(rec.data())->Assign(10 * k, 1, 10 * k + 8, 40);
      switch (k) {
        // Text and lyric records must hold a real key of the text area instead of pattern bytes.
        case kKindText: Put16(rec.data(), 16, textKey); break;
        case kKindVrte: Put16(rec.data(), 22, lyricKey); break;
        case kKindGrcn: Put16(rec.data(), 22, 0); break;
        case kKindGuch:
          // Clears the string fields first, so that no pattern bytes remain behind the
          // terminators, where they would differ after reading.
          std::memset(rec.data() + 18, 0, 20);
          std::strcpy(reinterpret_cast<char*>(rec.data()) + 18, "m7");
          std::strcpy(reinterpret_cast<char*>(rec.data()) + 22, "b5");
          std::strcpy(reinterpret_cast<char*>(rec.data()) + 28, "add9");
          rec[38] = 0x65;
          for (size_t i = 52; i < rec.size(); ++i) rec[i] = 0;  // past the sixth string
          break;
        default: break;
      }
      records.insert(records.end(), rec.begin(), rec.end());
    }
    const int n = static_cast<int>(records.size());
    // The copy below does no checking of its own, so the records must fit into the free bytes,
    // with 256 to spare.
    ASSERT_LT(n + 256, GetU16(st, stream::kFree));
    // The first record is 18 bytes long, so the last one begins 18 bytes into the records.
    uint8_t* send = st + stream::kRecords + 18;
    // The closing record is moved up before its old place is overwritten by the new records.
    std::memmove(send + n, send, 18);
    std::memcpy(send, records.data(), records.size());
    // The used length and the offset of the closing record grow by n and the free bytes shrink by
    // n, so used and free still add up to the same total.
    Put16(st, stream::kRecordsEnd, GetU16(st, stream::kRecordsEnd) + n);
    Put16(st, stream::kSendOffset, Get16(st, stream::kSendOffset) + n);
    Put16(st, stream::kFree, GetU16(st, stream::kFree) - n);
  }

  QByteArray Write(CEMFScore& s, const QString& name) {
    // EXPECT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_EQ(s.WriteEnf(dir.file(name)), 1) << LastMessage().toStdString();
    return Load(dir.file(name));
  }

  // Null until BuildScore has run.
  std::unique_ptr<CEMFScore> score;
};

// Compares what the format stores of two staff streams.
void ExpectSameStaff(uint8_t* a, uint8_t* b, const std::string& where) {
  for (size_t at : {stream::kRecordsEnd, stream::kSendOffset, stream::kTextLength, stream::kBlockSize, stream::kFree,
                    stream::kStaffNumber})
    EXPECT_EQ(GetU16(a, at), GetU16(b, at)) << where << " header +" << at;
  // Both streams are walked with the lengths of the first.
  const int end = GetU16(a, stream::kRecordsEnd);
  for (int offset = 0; offset < end;) {
    const uint8_t* ra = a + stream::kRecords + offset;
    const uint8_t* rb = b + stream::kRecords + offset;
    const std::string tag(reinterpret_cast<const char*>(ra), 4);
    // Tag and length end the comparison when they differ, since from there on the two walks would
    // no longer stand on the same record.
    ASSERT_EQ(tag, std::string(reinterpret_cast<const char*>(rb), 4)) << where << " @" << offset;
    ASSERT_EQ(ra[record::kLength], rb[record::kLength]) << tag;
    EXPECT_EQ(ra[record::kFlags] & ~1, rb[record::kFlags]) << tag << ": the selection is not stored";
    EXPECT_EQ(Get16(ra, record::kXOffset), Get16(rb, record::kXOffset)) << tag;
    // Only a 16-byte head holds an extent, in its bytes 8 to 15. In shorter heads those bytes
    // already belong to the body.
    const int head = enf::RecordHeadSize(ra);
    if (head == 16) {
      EXPECT_EQ(std::memcmp(ra + 8, rb + 8, 8), 0) << tag << " extent";
    }
    // Compares the fields of the layout, so bytes that are not stored, such as a note's working
    // velocity, do not count.
    EXPECT_EQ(enf::DescribeRecordBody(ra), enf::DescribeRecordBody(rb)) << tag;
    offset += ra[record::kLength];
  }
  // The text area lies at the end of the block and is found from there: with a block of 1024 and a
  // text length of 4 it starts at 1020.
  const int text = GetU16(a, stream::kTextLength);
  EXPECT_EQ(std::memcmp(a + GetU16(a, stream::kBlockSize) - text, b + GetU16(b, stream::kBlockSize) - text,
                        static_cast<size_t>(text)),
            0)
      << where << " text area";
}

TEST_F(EnfRoundTrip, EveryRecordKindComesBackAndASecondWriteIsIdentical) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(2, 2, 2, 3));
  // Adds a style of the user's own at the last index, 6, to see that named styles come back too.
  score->TextStyles().SetSize(7);
  score->TextStyles().SetName(6, "Mine");
  const QByteArray first = Write(*score, "first.enf");
  ASSERT_FALSE(first.isEmpty());
  // The version follows the magic with its high byte first: 0x012B is 256 + 43 = 299.
  EXPECT_EQ(first.left(6), QByteArray("ENF \x01\x2B", 6));
  EXPECT_TRUE(ModalLog().filter("Unknown chunk").isEmpty()) << "every kind of the table has a layout";

  // A store of its own, so nothing of the first score can stand in for data that was not read.
  CEMFScore back(NewStore());
  ASSERT_EQ(back.ReadEnf(dir.file("first.enf")), 1) << LastMessage().toStdString();
  EXPECT_EQ(back.m_nFileVersion, 299);
  ScoreHeader* h = back.GetHeader();
  EXPECT_STREQ(h->title, "Sonata");
  EXPECT_STREQ(h->composer, "Anon");
  EXPECT_EQ(h->tempo, 88);
  EXPECT_EQ(h->tempoBeat, 2);
  EXPECT_EQ(h->firstMeasure, -1);
  ASSERT_EQ(h->tempoDataLength, 6);
  EXPECT_EQ(std::memcmp(h->tempoData, "\x00\x01\x02\x03\x04\x05", 6), 0);
  EXPECT_EQ(h->soloOutput, 3);
  EXPECT_EQ(h->channelUsage[17], 9);
  // Eight bytes of table head and two entries of 52 bytes.
  EXPECT_EQ(std::memcmp(h->instruments, header->instruments, 8 + 2 * 52), 0);
  EXPECT_EQ(std::memcmp(h->staffKinds, header->staffKinds, 2 + 2 * 6), 0);
  EXPECT_TRUE(back.TextStyles() == score->TextStyles());
  std::vector<std::string> pattern;
  for (const CDrumData& item : back.DrumPattern().Items()) pattern.push_back(item.FormatListText());
  // The third item is not inserted by BuildScore: it is the open end after the last range, from
  // measure 22 on.
  EXPECT_EQ(pattern, (std::vector<std::string>{"  1 - 13 \tRock", " 14 - 21 \tBossa", " 22 - ...\t"}));

  ASSERT_EQ(ScoreGetPartCount(h), 2);
  for (int p = 0; p < 2; ++p) {
    // Both scores have their own cursor, and both must stand on the same part before the blocks
    // are compared.
    ASSERT_GT(CursorEnterPart(h, 3, p), 0);
    ASSERT_GT(CursorEnterPart(header, 3, p), 0);
    const uint8_t* pa = header->rows[3].partBlock;
    const uint8_t* pb = h->rows[3].partBlock;
    EXPECT_EQ(std::memcmp(pa, pb, 4), 0);
    // Starts six bytes into the staff table and covers two bytes and three entries of twelve,
    // leaving out the table's beginning.
    EXPECT_EQ(std::memcmp(pa + part_block::kStaffTable + 6, pb + part_block::kStaffTable + 6, 2 + 3 * 12), 0);
    EXPECT_EQ(std::memcmp(pa + part_block::kStaffDefinitions, pb + part_block::kStaffDefinitions, 3 * 146), 0);
    EXPECT_EQ(std::memcmp(pa + part_block::kVoiceRecords, pb + part_block::kVoiceRecords, 36 * 40), 0);
    EXPECT_EQ(std::memcmp(pa + part_block::kHeadingY, pb + part_block::kHeadingY, part_block::kPages - part_block::kHeadingY), 0);
  }
  // Visits all 24 staves. Only those of the first system on the first page were filled; the rest
  // show that nearly empty streams survive as well.
  for (int p = 0; p < 2; ++p)
    for (int g = 0; g < 2; ++g)
      for (int y = 0; y < 2; ++y)
        for (int s = 0; s < 3; ++s) {
          const std::string where = std::to_string(p) + "/" + std::to_string(g) + "/" + std::to_string(y) + "/" +
                                    std::to_string(s);
          uint8_t* a = StaffAt(header, p, g, y, s);
          uint8_t* b = StaffAt(h, p, g, y, s);
          ASSERT_TRUE(a && b) << where;
          ASSERT_NO_FATAL_FAILURE(ExpectSameStaff(a, b, where));
        }

  // Written from the score that was read, so anything lost or altered on the way in shows up as a
  // different byte.
  const QByteArray second = Write(back, "second.enf");
  EXPECT_EQ(second.size(), first.size());
  // Finds the first differing byte, only to show its surroundings in the failure message.
  qsizetype diff = 0;
  while (diff < first.size() && diff < second.size() && first[diff] == second[diff]) ++diff;
  EXPECT_TRUE(second == first) << "the second write differs at byte " << diff << ": "
                               << first.mid(diff - 8, 24).toHex(' ').toStdString() << " / "
                               << second.mid(diff - 8, 24).toHex(' ').toStdString();
}

TEST_F(EnfRoundTrip, ReadingRebuildsWhatIsNotStored) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
  // A page without a format of its own is written as a format without a size.
  ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, 0, 0, false));
  // Clears the set marker along with the size, which makes the page fall back on its part's
  // format.
  std::memset(header->rows[0].pageBlock + page_block::kPageFormat, 0, page_format::kSize);
  Write(*score, "a.enf");
  CEMFScore back(NewStore());
  ASSERT_EQ(back.ReadEnf(dir.file("a.enf")), 1);
  uint8_t* st = StaffAt(back.GetHeader(), 0, 0, 0, 0);
  ASSERT_NE(st, nullptr);
  uint16_t maxLink = 0;
  for (int offset = 0; offset < GetU16(st, stream::kRecordsEnd);) {
    const uint8_t* rec = st + stream::kRecords + offset;
    const int kind = RecordGetKind(rec);
    if (kind == kKindNote) {
      // Byte 13 is not in the file. FillStaff gave the two bytes different values, so they can
      // only agree if reading copied one to the other.
      EXPECT_EQ(rec[13], rec[14]) << "working velocity";
    }
    if (kind == kKindStem) {
      // Counters are 16 bits wide, one for each voice in the low two bits of +19. The staff holds
      // a single stem, so its voice counts 1.
      EXPECT_EQ(GetU16(st, stream::kStemCounts + 2u * (rec[19] & 3)), 1) << "stem counter";
    }
    // These ten kinds carry a link number at +16; the highest in the staff is wanted.
    for (int link : {kKindArpg, kKindTupl, kKindBeam, kKindTieb, kKindTieEnd, kKindSlur, kKindSlurEnd, kKindRept,
                     kKindTril, kKindDyna})
      if (kind == link && GetU16(rec, 16) > maxLink) maxLink = GetU16(rec, 16);
    offset += rec[record::kLength];
  }
  // The mark has to lie above each number in use, or a new link could join an existing one.
  EXPECT_EQ(back.GetRecordIdMark(), maxLink + 1);
  EXPECT_EQ(back.GetHeader()->rows[3].partBlock[part_block::kVoiceLimit], 0x04);
  // Formats are set when read, but a format without a size stays unset: the page takes its part's.
  ScoreHeader* h = back.GetHeader();
  // Moves the cursor to the staff again so that rows and page format refer to it.
  ASSERT_TRUE(CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false));
  EXPECT_EQ(Get16(h->pageFormat, page_format::kSetMarker), 1);
  EXPECT_EQ(Get16(h->rows[0].partBlock + part_block::kPageFormat, page_format::kSetMarker), 1);
  EXPECT_EQ(Get16(h->rows[0].pageBlock + page_block::kPageFormat, page_format::kSetMarker), 0);
  EXPECT_EQ(CursorGetPageFormat(h, 0), h->rows[0].partBlock + part_block::kPageFormat);
}

TEST_F(EnfRoundTrip, RecordBodiesInTheFile) {
  // Field order and widths of a few kinds, byte for byte.
  const struct {
    int kind;
    // Bytes put into a record that is otherwise zero after its head, so each one can be traced in
    // the body.
    std::vector<std::pair<int, int>> set;  // record offset, byte
    // 16-bit values have their high byte first in the file: 0x34 at +16 and 0x12 at +17 come out
    // as 0x12, 0x34. In the stem +30 precedes +29, and the note leaves out +13, so its 50 is
    // missing while the 60 of +14 is there.
    std::vector<uint8_t> body;
  } cases[] = {
      {kKindStem,
       {{16, 4}, {19, 2}, {29, 0xA9}, {30, 0xB0}, {35, 0x35}},
       {4, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xB0, 0xA9, 0, 0, 0, 0, 0x35}},
      {kKindTieEnd,
       {{16, 0x34}, {17, 0x12}, {19, 0x77}, {22, 1}, {40, 9}},
       {0x12, 0x34, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0}},
      {kKindNote, {{8, 1}, {13, 50}, {14, 60}, {16, 2}}, {1, 0, 0, 0, 0, 0, 2, 60, 0}},
      {kKindCresEnd, {{8, 1}, {18, 0xFF}}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}},
  };
  for (const auto& c : cases) {
    Bytes rec(RecordKindTable[c.kind].length);
    // The head is set up before the chosen bytes, so that it cannot overwrite them.
    RecordInitHeader(rec.data(), c.kind);
    for (auto [at, b] : c.set) rec[static_cast<size_t>(at)] = static_cast<uint8_t>(b);
    {
      CBufferedFile f(dir.file("body"), CBufferedFile::modeCreateWrite, CBufferedFile::kWrite);
      ASSERT_EQ(enf::WriteRecordBody(f, rec.data()), 1);
      // The file must be committed and closed, by the end of this scope, before it is loaded.
      ASSERT_TRUE(f.Commit());
    }
    const QByteArray got = Load(dir.file("body"));
    EXPECT_EQ(got, QByteArray(reinterpret_cast<const char*>(c.body.data()), static_cast<qsizetype>(c.body.size())))
        << RecordKindTable[c.kind].tag[0] << RecordKindTable[c.kind].tag[1] << RecordKindTable[c.kind].tag[2];
  }
}

TEST_F(EnfRoundTrip, AFailedSaveKeepsTheOldFile) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
  const QByteArray old("previous contents");
  const QString path = Save(old, "kept.enf");

  // A device that fails after its first kilobyte, as a full disk does.
  class FullDisk : public SaveFile {
   public:
    using SaveFile::SaveFile;

   protected:
    // Refuses a write as a whole if it would pass 1024 bytes: after 1000 bytes, 100 more fail and
    // the count stays at 1000.
    qint64 WriteToFile(const char* data, qint64 len) override {
      if (written_ + len > 1024) return -1;
      written_ += len;
      return SaveFile::WriteToFile(data, len);
    }

   private:
    qint64 written_ = 0;
  };
  EXPECT_EQ(score->WriteEnf(std::make_unique<FullDisk>(path)), 0);
  // What was written before the failure must not have reached the file of that name.
  EXPECT_EQ(Load(path), old);
  EXPECT_TRUE(LastMessage().contains("error occurred while writing")) << LastMessage().toStdString();

  // A folder that cannot take the file.
  EXPECT_EQ(score->WriteEnf(dir.file("missing/folder/x.enf")), 0);
  EXPECT_FALSE(QFile::exists(dir.file("missing/folder/x.enf")));

  // The same score written to the path for real.
  EXPECT_EQ(score->WriteEnf(path), 1);
  EXPECT_EQ(Load(path).left(4), "ENF ");
}

}  // namespace
