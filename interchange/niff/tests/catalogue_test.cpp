/*
 * Checks the written bytes of the chunk-length tables, the typed chunks and the tags against
 * layouts spelled out by hand. Each chunk or tag case pairs a deferred writer, which builds an
 * item, sets its fields and serializes it, with a string of hex digits and quoted text that Bytes
 * turns into the expected bytes. The chunk cases are also held against the lengths read back from
 * the written tables, and the tag cases against the rows of the tag catalogue. Sets of the kinds
 * seen then show by their size whether one was left out.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "interchange/niff/niff_form.h"
#include "interchange/niff/tests/niff_test_util.h"
#include "interchange/niff/tests/riff_walker.h"

namespace {

// The written "clt " of one layout, read back as id -> length.
std::map<std::string, uint32_t> WrittenLengthTable(bool wide) {
  const QByteArray bytes = wide ? WrittenBytes(CNiffChunkLengthTable6b()) : WrittenBytes(CNiffChunkLengthTable6a());
  std::map<std::string, uint32_t> lengths;
  // The first 8 bytes are the chunk's own id and length. After them each row takes 8 bytes, a
  // 4-character id and a big-endian length, and the loop condition keeps a partial row at the end
  // from being read.
  for (qsizetype at = 8; at + 8 <= bytes.size(); at += 8)
    lengths[bytes.mid(at, 4).toStdString()] = ReadBigEndian32(bytes, static_cast<size_t>(at + 4));
  return lengths;
}

// Makes a chunk or tag, sets its fields and writes it.
template <typename T>
std::function<QByteArray()> Written(std::function<void(T&)> set) {
  // The setter is captured by value because the returned function outlives this call. No item
  // exists until that function runs, so building and writing happen inside the loop over the
  // cases, under its SCOPED_TRACE.
  return [set] {
    // A fresh item for each call, so fields the setter leaves alone show their initial zero bytes
    // in the result.
    T item;
    set(item);
    return WrittenBytes(item);
  };
}

}  // namespace

TEST(NiffChunkLengthTable, HoldsFortyOneRowsInFileOrder) {
  const QByteArray narrow = WrittenBytes(CNiffChunkLengthTable6a());
  const QByteArray wide = WrittenBytes(CNiffChunkLengthTable6b());
  // 41 rows of 8 bytes make 328, plus the 8-byte header. These are assertions because the loop
  // below takes its positions from the narrow table and reads the wide one at the same places,
  // which needs equal sizes.
  ASSERT_EQ(narrow.size(), 8 + 328);
  ASSERT_EQ(wide.size(), 8 + 328);
  // The length field counts the payload without the header: 0x148 is 328.
  EXPECT_EQ(narrow.left(8), Bytes("'clt ' 00000148"));

  // The order is gathered from the raw bytes, since the map made by WrittenLengthTable sorts its
  // keys and would hide it.
  std::string order;
  std::set<std::string> differing;
  for (qsizetype at = 8; at < narrow.size(); at += 8) {
    const std::string id = narrow.mid(at, 4).toStdString();
    order += id + ",";
    // Both layouts must list the same id in the same row, or the two lengths compared next would
    // belong to different chunks.
    EXPECT_EQ(wide.mid(at, 4).toStdString(), id);
    const uint32_t a = ReadBigEndian32(narrow, static_cast<size_t>(at + 4));
    const uint32_t b = ReadBigEndian32(wide, static_cast<size_t>(at + 4));
    if (a != b) {
      differing.insert(id);
      // "part" holds two string offsets, its name and its abbreviation, so it grows by 4, from 10
      // to 14. The other kinds that differ hold one and grow by 2.
      EXPECT_EQ(b, a + (id == "part" ? 4 : 2)) << id;  // two bytes wider per string offset
    }
  }
  // The order is not quite alphabetical: "pren" stands before "pdlp" and "sthd" before "stfg".
  // Sorting the table would break this check.
  EXPECT_EQ(order,
            "acdl,altg,arpg,artc,augd,barl,beam,chrd,clef,clt ,dynm,fing,fntd,glis,gtgr,hrpn,keys,lyrc,"
            "nnfo,note,octv,ornm,part,pghd,pren,pdlp,rept,rest,slur,stbl,stem,sthd,stfg,syhd,text,"
            "tie ,time,tmlo,tmpo,tmsl,tupl,");
  EXPECT_EQ(differing, (std::set<std::string>{"altg", "chrd", "fntd", "gtgr", "lyrc", "octv", "part", "text", "tmpo"}));
  // "clt " and "stbl" are the two rows without a case in the chunk test below, so their lengths
  // are checked here.
  EXPECT_EQ(WrittenLengthTable(false).at("clt "), 0xFFFFFFFFu);
  EXPECT_EQ(WrittenLengthTable(true).at("stbl"), 0xFFFFFFFFu);
  EXPECT_EQ(WrittenLengthTable(false).at("part"), 10u);
  EXPECT_EQ(WrittenLengthTable(true).at("part"), 14u);
}

// Every chunk class with known field values: its id, its fixed part byte for byte, its pad, and a
// fixed length that agrees with the written chunk-length table of its layout.
TEST(NiffChunkCatalogue, EveryChunkKindWritesItsLayout) {
  // The wide flag picks the length table a case is compared with. The fixed string holds only the
  // fixed part; the loop adds the header and the pad itself, so an odd count of bytes here is
  // right.
  const struct {
    const char* name;
    bool wide;
    std::function<QByteArray()> write;
    const char* fixed;
  } cases[] = {
      {"nnfo", false, Written<CNiffInformationChunk>([](auto& c) {
         // The version fills 8 bytes and is padded with zeros, so "6b" is followed by six of them.
         // With 1 + 1 + 2 + 2 bytes for the numbers the fixed part is 14 long, the most a typed
         // chunk can hold.
         c.SetVersion("6b"); c.SetProgramType(2); c.SetStandardUnits(1); c.SetAbsoluteUnits(1440);
         c.SetMidiClocksPerQuarter(-1);
       }), "'6b' 000000000000 02 01 05A0 FFFF"},
      {"nnfo", true, Written<CNiffInformationChunk>([](auto& c) { c.SetVersion("1.0"); c.SetStandardUnits(2); }),
       "'1.0' 0000000000 00 02 0000 0000"},
      {"part", false, Written<CNiffPartDescriptionChunk>([](auto& c) {
         // The same -1 comes out at the width of its field: FFFF for the abbreviation, where it
         // means no string, and FF for the one-byte channel and cable.
         c.SetPartId(3); c.SetName(0x10); c.SetAbbreviation(-1); c.SetStaffCount(2); c.SetMidiChannel(-1);
         c.SetMidiCable(-1); c.SetMidiProgram(40);
       }), "0003 0010 FFFF 02 FF FF 28"},
      {"part", true, Written<CNiffPartDescriptionChunk6b>([](auto& c) {
         // The name 0x12345 does not fit in 16 bits, so this case fails if the wide class stores a
         // narrow offset. Only the two string offsets widen; the other fields keep their sizes and
         // move back.
         c.SetPartId(3); c.SetName(0x12345); c.SetAbbreviation(-1); c.SetStaffCount(2); c.SetMidiChannel(-1);
         c.SetMidiCable(-1); c.SetMidiProgram(40);
       }), "0003 00012345 FFFFFFFF 02 FF FF 28"},
      {"fntd", false, Written<CNiffFontDescriptionChunk>([](auto& c) {
         c.SetFontName(7); c.SetSize(240); c.SetSpaceHeight(0); c.SetWhere(-1); c.SetStyle(3);
       }), "0007 00F0 0000 FFFF 03"},
      {"fntd", true, Written<CNiffFontDescriptionChunk6b>([](auto& c) {
         // A negative size is kept in two's complement: -240 is 65536 - 240 = 65296, or FF10. The
         // fixed part has 4 + 2 + 2 + 2 + 1 = 11 bytes, so a pad byte follows it in the file.
         c.SetFontName(7); c.SetSize(-240); c.SetSpaceHeight(1); c.SetWhere(-1); c.SetStyle(4);
       }), "00000007 FF10 0001 FFFF 04"},
      {"stfg", false, Written<CNiffStaffGroupingChunk>([](auto& c) { c.SetGroupingType(3); c.SetFirstStaff(1); c.SetLastStaff(0x102); }),
       "03 0001 0102"},
      {"pghd", false, Written<CNiffPageHeaderChunk>([](auto&) {}), ""},
      {"syhd", false, Written<CNiffSystemHeaderChunk>([](auto&) {}), ""},
      {"sthd", false, Written<CNiffStaffHeaderChunk>([](auto&) {}), ""},
      {"tmsl", false, Written<CNiffTimeSliceChunk>([](auto& c) { c.SetType(2); c.SetStartTimeNumerator(3); c.SetStartTimeDenominator(8); }),
       "02 0003 0008"},
      {"acdl", false, Written<CNiffAccidentalChunk>([](auto& c) { c.SetShape(5); }), "05"},
      {"altg", false, Written<CNiffAlternateEndingChunk>([](auto& c) { c.SetKind(1); c.SetText(-1); }), "01 FFFF"},
      {"altg", true, Written<CNiffAlternateEndingChunk6b>([](auto& c) { c.SetKind(2); c.SetText(0x10000); }), "02 00010000"},
      {"artc", false, Written<CNiffArticulationChunk>([](auto& c) { c.SetShape(0x102); }), "0102"},
      {"augd", false, Written<CNiffAugmentationDotChunk>([](auto&) {}), ""},
      {"barl", false, Written<CNiffBarlineChunk>([](auto& c) { c.SetType(1); c.SetExtendsTo(2); c.SetStaffCount(1); }), "01 02 0001"},
      {"beam", false, Written<CNiffBeamChunk>([](auto& c) { c.SetPartsToLeft(0); c.SetPartsToRight(2); }), "00 02"},
      {"chrd", false, Written<CNiffChordSymbolChunk>([](auto& c) { c.SetText(0x11); }), "0011"},
      {"chrd", true, Written<CNiffChordSymbolChunk6b>([](auto& c) { c.SetText(0x20011); }), "00020011"},
      {"clef", false, Written<CNiffClefChunk>([](auto& c) { c.SetShape(1); c.SetStaffStep(6); c.SetOctaveNumber(0); }), "01 06 00"},
      {"dynm", false, Written<CNiffDynamicChunk>([](auto& c) { c.SetCode(9); }), "09"},
      {"fing", false, Written<CNiffFingeringChunk>([](auto& c) { c.SetShape(4); }), "04"},
      {"gtgr", false, Written<CNiffGuitarGridChunk>([](auto& c) { c.SetFretCount(5); c.SetStringCount(6); c.SetChordName(0x20); }),
       "05 06 0020"},
      {"gtgr", true, Written<CNiffGuitarGridChunk6b>([](auto& c) { c.SetFretCount(5); c.SetStringCount(6); c.SetChordName(0x20); }),
       "05 06 00000020"},
      {"hrpn", false, Written<CNiffHairpinChunk>([](auto& c) { c.SetType(2); }), "02"},
      {"keys", false, Written<CNiffKeySignatureChunk>([](auto& c) { c.SetStandardCode(-3); }), "FD"},
      {"lyrc", false, Written<CNiffLyricChunk>([](auto& c) { c.SetText(-1); c.SetVerse(1); }), "FFFF 01"},
      {"lyrc", true, Written<CNiffLyricChunk6b>([](auto& c) { c.SetText(-1); c.SetVerse(1); }), "FFFFFFFF 01"},
      {"note", false, Written<CNiffNoteheadChunk>([](auto& c) {
         // The staff step is one signed byte, so -4 is written as 256 - 4 = 252, or FC.
         c.SetShape(2); c.SetStaffStep(-4); c.SetDurationNumerator(1); c.SetDurationDenominator(4);
       }), "02 FC 0001 0004"},
      {"octv", false, Written<CNiffOctaveSignChunk>([](auto& c) { c.SetOctaveCount(1); c.SetAboveBelow(2); c.SetType(1); c.SetText(-1); }),
       "01 02 01 FFFF"},
      {"octv", true, Written<CNiffOctaveSignChunk6b>([](auto& c) { c.SetOctaveCount(1); c.SetAboveBelow(2); c.SetType(1); c.SetText(9); }),
       "01 02 01 00000009"},
      {"ornm", false, Written<CNiffOrnamentChunk>([](auto& c) { c.SetShape(0x203); }), "0203"},
      {"pren", false, Written<CNiffParenthesisChunk>([](auto& c) { c.SetShape(1); }), "01"},
      {"pdlp", false, Written<CNiffPianoPedalChunk>([](auto& c) { c.SetType(2); }), "02"},
      {"rept", false, Written<CNiffRepeatSignChunk>([](auto& c) { c.SetGraphicalCode(0x105); c.SetLogicalCode(3); }), "0105 03"},
      {"rest", false, Written<CNiffRestChunk>([](auto& c) {
         c.SetShape(1); c.SetStaffStep(0); c.SetDurationNumerator(3); c.SetDurationDenominator(16);
       }), "01 00 0003 0010"},
      {"slur", false, Written<CNiffSlurChunk>([](auto&) {}), ""},
      {"stem", false, Written<CNiffStemChunk>([](auto&) {}), ""},
      {"tmpo", false, Written<CNiffTempoMarkingChunk>([](auto& c) {
         c.SetText(4); c.SetBeatNumerator(1); c.SetBeatDenominator(4); c.SetBeatsPerMinute(120);
       }), "0004 0001 0004 0078"},
      {"tmpo", true, Written<CNiffTempoMarkingChunk6b>([](auto& c) {
         // Here the text is absent, and in the wide layout that takes four FF bytes; the beat
         // fields after it stay 16 bits wide.
         c.SetText(-1); c.SetBeatNumerator(3); c.SetBeatDenominator(8); c.SetBeatsPerMinute(66);
       }), "FFFFFFFF 0003 0008 0042"},
      {"text", false, Written<CNiffTextChunk>([](auto& c) { c.SetText(0x1234); }), "1234"},
      {"text", true, Written<CNiffTextChunk6b>([](auto& c) { c.SetText(0x1234); }), "00001234"},
      {"tie ", false, Written<CNiffTieChunk>([](auto&) {}), ""},
      {"time", false, Written<CNiffTimeSignatureChunk>([](auto& c) { c.SetTopNumber(3); c.SetBottomNumber(4); }), "03 04"},
      {"tmlo", false, Written<CNiffTmloChunk>([](auto& c) { c.SetStrokeCount(3); c.SetReserved(0); }), "03 00"},
      {"tupl", false, Written<CNiffTupletChunk>([](auto&) {}), ""},
      {"arpg", false, Written<CNiffArpeggioChunk>([](auto& c) { c.SetReserved(0); }), "00"},
      {"glis", false, Written<CNiffGlissandoChunk>([](auto&) {}), ""},
  };
  // Indexed by the wide flag: false selects the 6a lengths at 0, true the 6b lengths at 1.
  const std::map<std::string, uint32_t> lengths[2] = {WrittenLengthTable(false), WrittenLengthTable(true)};
  std::set<std::pair<std::string, bool>> kinds;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.wide ? " 6b" : " 6a"));
    // The layout is part of the key, so a chunk shown in both layouts counts twice, while a case
    // entered twice by mistake counts once.
    kinds.insert({c.name, c.wide});
    const QByteArray fixed = Bytes(c.fixed);
    const QByteArray written = c.write();
    // The pad is written but not counted in the length: "acdl" with shape 5 gives a length of 1,
    // then the bytes 05 00.
    const QByteArray pad = (fixed.size() & 1) ? QByteArray(1, '\0') : QByteArray();
    // The expected length is built from three zero bytes and one byte of size, which works while a
    // fixed part stays under 256 bytes. Both sides are compared as hex text so that a mismatch can
    // be read in the failure message.
    EXPECT_EQ(written.toHex(' '), (QByteArray(c.name) + Bytes("000000") + char(fixed.size()) + fixed + pad).toHex(' '));
    EXPECT_EQ(lengths[c.wide].at(c.name), static_cast<uint32_t>(fixed.size()));
  }
  // That is 39 kinds in the 6a layout and 10 in the 6b. A new chunk class needs its own case and a
  // higher count here.
  EXPECT_EQ(kinds.size(), 49u);  // 48 classes, "nnfo" shown in both layouts
}

// Tags are written on their own, without a chunk around them, so the expected bytes start with the
// tag's id and data size and include any pad byte, unlike the fixed strings of the chunk cases.
TEST(NiffTagCatalogue, EveryTagKindWritesItsLayout) {
  const struct {
    const char* name;
    std::function<QByteArray()> write;
    const char* bytes;
  } cases[] = {
      {"absolute placement", Written<CNiffAbsolutePlacementTag>([](auto& t) { t.SetHorizontal(-5); t.SetVertical(12); }), "01 04 FFFB 000C"},
      {"ending number", Written<CNiffEndingNumberTag>([](auto& t) { t.SetEndingNumber(2); }), "02 01 02 00"},
      {"anchor override", Written<CNiffAnchorOverrideTag>([](auto& t) { t.SetAnchor(NiffId("tmsl")); }), "03 04 'tmsl'"},
      {"Bezier incoming", Written<CNiffBezierIncomingTag>([](auto& t) { t.SetHorizontal(10); t.SetVertical(-2); }), "05 04 000A FFFE"},
      {"Bezier outgoing", Written<CNiffBezierOutgoingTag>([](auto& t) { t.SetHorizontal(-1); t.SetVertical(300); }), "06 04 FFFF 012C"},
      {"font ID", Written<CNiffFontIdTag>([](auto& t) { t.SetFontId(5); }), "0D 02 0005"},
      {"grace note", Written<CNiffGraceNoteTag>([](auto& t) { t.SetNumerator(1); t.SetDenominator(8); }), "0E 04 0001 0008"},
      {"height", Written<CNiffHeightTag>([](auto& t) { t.SetHeight(400); }), "11 02 0190"},
      {"ID", Written<CNiffIdTag>([](auto& t) { t.SetIdValue(7); }), "12 02 0007"},
      {"invisible", Written<CNiffInvisibleTag>([](auto&) {}), "13 00"},
      {"logical placement", Written<CNiffLogicalPlacementTag>([](auto& t) { t.SetHorizontal(0); t.SetVertical(1); t.SetProximity(2); }),
       "16 03 00 01 02 00"},
      {"lyric verse offset", Written<CNiffLyricVerseOffsetTag>([](auto& t) { t.SetVerse(2); t.SetOffset(10); }), "17 03 02 000A 00"},
      {"multi-node end of system", Written<CNiffMultiNodeEndOfSystemTag>([](auto&) {}), "19 00"},
      {"multi-node start of system", Written<CNiffMultiNodeStartOfSystemTag>([](auto&) {}), "1A 00"},
      {"number of flags", Written<CNiffNumberOfFlagsTag>([](auto& t) { t.SetNumberOfFlags(2); }), "1B 01 02 00"},
      {"number of nodes", Written<CNiffNumberOfNodesTag>([](auto& t) { t.SetNumberOfNodes(3); }), "1C 02 0003"},
      {"part ID", Written<CNiffPartIdTag>([](auto& t) { t.SetPartId(1); }), "20 02 0001"},
      {"reference point override", Written<CNiffReferencePointOverrideTag>([](auto& t) {
         // Only the second value differs from zero, which pins the dependent horizontal code to
         // the second data byte, ahead of the anchor's vertical code.
         t.SetAnchorHorizontal(0); t.SetDependentHorizontal(1); t.SetAnchorVertical(0); t.SetDependentVertical(0);
       }), "21 04 00 01 00 00"},
      {"rest numeral", Written<CNiffRestNumeralTag>([](auto& t) { t.SetMeasureCount(12); }), "23 02 000C"},
      {"grace stem", Written<CNiffGraceStemTag>([](auto&) {}), "25 00"},
      {"small size", Written<CNiffSmallSizeTag>([](auto&) {}), "26 00"},
      {"staff name", Written<CNiffStaffNameTag>([](auto&) {}), "29 00"},
      {"tie direction", Written<CNiffTieDirectionTag>([](auto& t) { t.SetDirection(2); }), "2C 01 02 00"},
      {"tuplet description", Written<CNiffTupletDescriptionTag>([](auto& t) {
         // Four 16-bit numbers and two style bytes make 10 data bytes, the 0A in the header and
         // the largest size a tag can have.
         t.SetRatioANumerator(3); t.SetRatioADenominator(1); t.SetRatioBNumerator(2); t.SetRatioBDenominator(1);
         t.SetGroupingSymbol(0); t.SetNumberStyle(0);
       }), "2D 0A 0003 0001 0002 0001 00 00"},
      {"voice ID", Written<CNiffVoiceIdTag>([](auto& t) { t.SetVoice(2); }), "2F 02 0002"},
      {"width", Written<CNiffWidthTag>([](auto& t) { t.SetWidth(1800); }), "30 02 0708"},
      {"part count", Written<CNiffPartCountTag>([](auto& t) { t.SetPartCount(2); }), "A0 02 0002"},
      {"part start", Written<CNiffPartStartTag>([](auto& t) { t.SetPartNumber(1); t.SetNameOffset(-1); }), "A1 04 0001 FFFF"},
  };
  std::set<uint8_t> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QByteArray expected = Bytes(c.bytes);
    EXPECT_EQ(c.write().toHex(' '), expected.toHex(' '));
    // The catalogue row is looked up by the id byte of the expected text, so the written bytes,
    // the name and the size are all tied to one row. The assertion below stops the test before a
    // null row is read.
    const NiffTagInfo* info = FindNiffTagInfo(static_cast<uint8_t>(expected[0]));
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->name, c.name);
    // The stored size covers the header, data and pad: "ending number" has 1 data byte and takes 2
    // + 1 + 1 = 4.
    EXPECT_EQ(NiffTagStoredSize(info->dataSize), static_cast<uint32_t>(expected.size()));
    ids.insert(info->id);
  }
  // Repeated ids collapse in the set, so a catalogue row added without a case here makes the
  // counts differ.
  EXPECT_EQ(ids.size(), std::size(kNiffTagCatalogue));
}
