// Hand-made files of older versions, each showing one of the format's version gates.
#include <QPushButton>
#include <functional>

#include "shell/message_box.h"
#include "settings/settings_records.h"
#include "enf_fixture.h"
#include "score/document/styled_text.h"
#include "score/model/text_area.h"
#include "score/model/playback_tables.h"
#include "score/model/staff_definitions.h"

namespace {

// Text area entries (string, style), first added first; the bytes above the base and each key.
struct TextArea {
  // The entries as they lie in the file, the last added first.
  Bytes bytes;
  // For each entry the size the area had before it was added, which is what records store to refer
  // to it.
  std::vector<int> keys;
};
// Lays out a text area by hand, so that the records of a file can refer to texts before any score
// exists. An entry is the string, a zero, its whole length and its style, both in two bytes with
// the low byte first. "Allegro" takes 7 + 5 = 12 bytes and gets the key 4; "dolce" after it gets
// the key 16.
TextArea MakeTextArea(const std::vector<std::pair<std::string, int>>& entries) {
  TextArea t;
  // An area without entries already counts 4 bytes, so the first key is 4.
  int used = 4;
  for (const auto& [text, style] : entries) {
    Bytes entry(text.begin(), text.end());
    entry.push_back(0);
    const int length = static_cast<int>(text.size()) + 5;
    entry.push_back(static_cast<uint8_t>(length)), entry.push_back(static_cast<uint8_t>(length >> 8));
    entry.push_back(static_cast<uint8_t>(style)), entry.push_back(0);
    t.keys.push_back(used);
    used += length;
    t.bytes.insert(t.bytes.begin(), entry.begin(), entry.end());  // each new entry goes below
  }
  return t;
}

// Replaces the global document settings by a known pattern while a test runs, so a default taken
// from them can be told from a value in the file.
class EnfVersions : public EnfFixture {
 protected:
  void SetUp() override {
    EnfFixture::SetUp();
    saved_ = theScoreDocumentSettings;
    auto* doc = reinterpret_cast<uint8_t*>(&theScoreDocumentSettings);
    // Each byte holds its own offset, modulo 256. A field that comes back as 104 was therefore
    // filled from setting byte 104.
    for (size_t i = 0; i < sizeof theScoreDocumentSettings; ++i) doc[i] = static_cast<uint8_t>(i);
  }
  void TearDown() override {
    // The settings are global and outlive the fixture, so later tests would see the pattern
    // without this.
    theScoreDocumentSettings = saved_;
    EnfFixture::TearDown();
  }
  ScoreDocumentSettings saved_;
};

// Reaches a record by adding up the length bytes of those before it. The index must be below the
// number of records, as nothing checks it against the end of the stream.
uint8_t* Record(uint8_t* st, int index) {
  int offset = 0;
  for (int i = 0; i < index; ++i) offset += st[stream::kRecords + offset + record::kLength];
  return st + stream::kRecords + offset;
}

TEST_F(EnfVersions, EachVersionLoadsWithItsDefaults) {
  using Check = std::function<void(CEMFScore&, uint8_t*)>;
  struct Case {
    const char* name;
    int version;
    // Puts in the sections and records whose layout depends on the version.
    std::function<void(MiniEnf&)> make;
    // Gets the score after reading and its only staff stream.
    Check check;
  };
  const Case cases[] = {
      {"264: no styles, no text area, quarter beat, old record heads", 264,
       [](MiniEnf& m) {
         // The last argument is the horizontal offset; the check expects it at the place of the
         // current layout although the old head was arranged differently.
         m.records.Append(RecordHead(264, "clef", 18, 0, 7)).B(3).B(4);
         m.recordsEnd = 18;
       },
       [](CEMFScore& s, uint8_t* st) {
         EXPECT_EQ(s.GetHeader()->tempoBeat, 4);
         EXPECT_EQ(s.GetHeader()->tempoDataLength, 0);
         // The file has no styles, so these five are the built-in ones.
         EXPECT_EQ(s.TextStyles().GetSize(), 5);
         EXPECT_EQ(GetU16(st, stream::kTextLength), 4);
         // The block of 1024 less 44 for the stream's head, 18 for the clef and 4 for the empty
         // text area, which leaves 958.
         EXPECT_EQ(GetU16(st, stream::kFree), 1024 - 44 - 18 - 4);
         const uint8_t* clef = Record(st, 0);
         EXPECT_EQ(clef[16], 3);
         EXPECT_EQ(Get16(clef, record::kXOffset), 7);
         uint8_t* instrument = instrument_table::Entry(s.GetHeader()->instruments, 0);
         EXPECT_STREQ(reinterpret_cast<char*>(instrument + instrument_table::kName), "Piano");
         EXPECT_EQ(GetLE32(instrument, instrument_table::kColour), 0x01020304u) << "old fields skipped";
       }},
      {"271: tempo table and the dropped block after the used length", 271,
       [](MiniEnf& m) {
         m.tempoTable.B(0xAB).B(0xCD);
         m.records.Append(RecordHead(271, "clef", 18)).B(5).B(6);
         m.recordsEnd = 18;
       },
       [](CEMFScore& s, uint8_t* st) {
         ASSERT_EQ(s.GetHeader()->tempoDataLength, 2);
         EXPECT_EQ(s.GetHeader()->tempoData[1], 0xCD);
         EXPECT_EQ(Record(st, 0)[17], 6);
       }},
      {"272: a stem of five attachment bytes packed in three", 272,
       [](MiniEnf& m) {
         // The first six bytes go to +16 to +21. The other three hold five fields: 0xF0 comes back
         // as 0xC0 in both +22 and +23, the 7 goes to +26 and the 8 to +25.
         m.records.Append(RecordHead(272, "stem", 36)).B(4).B(1).B(0x10).B(2).B(0).B(0).B(0xF0).B(7).B(8);
         m.recordsEnd = 36;
       },
       [](CEMFScore&, uint8_t* st) {
         const uint8_t* stem = Record(st, 0);
         EXPECT_EQ(stem[19], 2);
         EXPECT_EQ(stem[22], 0xC0);
         EXPECT_EQ(stem[23], 0xC0);
         EXPECT_EQ(stem[26], 7);
         EXPECT_EQ(stem[25], 8);
         EXPECT_EQ(stem[32], 104) << "playback amounts from the settings";
         // Two bytes for each voice, so the counter of voice 2 is at +4.
         EXPECT_EQ(GetU16(st, stream::kStemCounts + 4), 1) << "voice 2 counted";
       }},
      {"276: stems of 273-288, voice records of 32 staves", 276,
       [](MiniEnf& m) {
         m.records.Append(RecordHead(276, "stem", 36)).B(4).B(1).B(0x10).B(1).B(0).B(0);
         // The values are the record offsets they are meant for; the gap between 26 and 29 stands
         // for bytes this layout does not store, which must read as zero.
         m.records.B(22).B(23).B(24).B(25).B(26).B(29);
         m.recordsEnd = 36;
       },
       [](CEMFScore& s, uint8_t* st) {
         const uint8_t* stem = Record(st, 0);
         EXPECT_EQ(stem[26], 26);
         EXPECT_EQ(stem[29], 29);
         EXPECT_EQ(stem[27] | stem[28] | stem[30] | stem[31], 0);
         EXPECT_STREQ(CursorGetPartName(s.GetHeader(), 3), "Part") << "the part's names follow its voices";
       }},
      {"284: line mark continuation and note of the old layouts", 284,
       [](MiniEnf& m) {
         // Four words fill +8 to +15. The fields at +16 and +18 are not in the file and are
         // supplied by reading.
         m.records.Append(RecordHead(284, "cre^", 20)).W(100).W(9).W(1).W(1);
         // The 12 is a single byte in this file although the field at +16 is 16 bits wide. The 70
         // goes to +14 and is repeated at +13.
         m.records.Append(RecordHead(284, "not~", 18)).B(1).B(130).B(0).B(0).B(0).B(12).B(70).B(0);
         m.recordsEnd = 38;
       },
       [](CEMFScore&, uint8_t* st) {
         const uint8_t* cont = Record(st, 0);
         EXPECT_EQ(GetU16(cont, 8), 100);
         EXPECT_EQ(GetU16(cont, 14), 1);
         EXPECT_EQ(GetU16(cont, 16), 54) << "bit 0 of +14 chooses setting 54";
         EXPECT_EQ(GetU16(cont, 18), 0xFFFF);
         const uint8_t* note = Record(st, 1);
         EXPECT_EQ(note[9], 130);
         EXPECT_EQ(GetU16(note, 16), 12) << "one byte below 290";
         EXPECT_EQ(note[14], 70);
         EXPECT_EQ(note[13], 70);
       }},
      {"285: new record heads, 32 voice staves", 285,
       [](MiniEnf& m) {
         // Only the first byte of the body is stored; reading works out the second from it.
         m.records.Append(RecordHead(285, "dyns", 18, 0x03, -2)).B(5);
         // Three words for +16, +18 and +20; the word at +22 comes from the settings, bytes 100
         // and 101 with the low byte first.
         m.records.Append(RecordHead(285, "ritt", 26)).W(1).W(2).W(16);
         m.recordsEnd = 44;
       },
       [](CEMFScore& s, uint8_t* st) {
         const uint8_t* dyns = Record(st, 0);
         EXPECT_EQ(dyns[record::kFlags], 0x03);
         EXPECT_EQ(Get16(dyns, record::kXOffset), -2);
         EXPECT_EQ(dyns[17], GetDynamicVelocity(5)) << "the velocity is not stored below 290";
         EXPECT_EQ(s.GetHeader()->channelModes[0], 'P') << "voices reset below 287";
         EXPECT_EQ(GetU16(Record(st, 1), 20), 16);
         EXPECT_EQ(GetU16(Record(st, 1), 22), 100 | 101 << 8) << "16-bit setting 100";
       }},
      {"289: stem bytes +30 before +29; settings fill +32..+35", 289,
       [](MiniEnf& m) {
         m.records.Append(RecordHead(289, "stem", 36)).B(4).B(0).B(0x10).B(3).B(0).B(0);
         // Again each value names its offset, apart from the 128 for +28. The 30 stands before the
         // 29 because the file has these two in that order.
         m.records.B(22).B(23).B(24).B(25).B(26).B(27).B(128).B(30).B(29);
         m.recordsEnd = 36;
       },
       [](CEMFScore&, uint8_t* st) {
         const uint8_t* stem = Record(st, 0);
         EXPECT_EQ(stem[28], 128);
         EXPECT_EQ(stem[30], 30);
         EXPECT_EQ(stem[29], 29);
         EXPECT_EQ(stem[31], 0);
         // Four setting bytes from 104 on fill +32 to +35, so the last one is 107.
         EXPECT_EQ(stem[35], 107);
       }},
      {"294: hyphens move to the syllable they follow", 294,
       [](MiniEnf& m) {
         // The second bytes are 13, 14, 13 in the file and must be 14, 13, 13 after reading: the
         // mark on "le" joined it to the syllable before, and now belongs to "Hal".
         const TextArea area = MakeTextArea({{"\x04\x0dHal", 1}, {"\x04\x0ele", 1}, {"\x04\x0dlo", 1}});
         m.text = area.bytes;
         for (int i = 0; i < 3; ++i)
           m.records.Append(RecordHead(294, "vrte", 24)).D(0).B(1).B(0).W(area.keys[static_cast<size_t>(i)]);
         m.recordsEnd = 72;
       },
       [](CEMFScore&, uint8_t* st) {
         int n = 0;
         const char* first = TextAreaString(st, GetU16(Record(st, 0), 22), &n);
         ASSERT_NE(first, nullptr);
         EXPECT_EQ(first[1], 14) << "Hal takes the hyphen of le";
         const char* second = TextAreaString(st, GetU16(Record(st, 1), 22), &n);
         EXPECT_EQ(second[1], 13) << "le ends the word";
         const char* last = TextAreaString(st, GetU16(Record(st, 2), 22), &n);
         EXPECT_EQ(last[1], 13);
       }},
      {"297: styles renamed and built-ins inserted; text styles shifted", 297,
       [](MiniEnf& m) {
         // Two of the three styles keep their places under built-in names, three built-ins are
         // inserted at 2 to 4, and the third moves from 2 to 5. That gives 3 + 3 = 6 styles.
         m.styles = 3;
         const TextArea area = MakeTextArea({{"Allegro", 2}, {"dolce", 1}});
         m.text = area.bytes;
         m.records.Append(RecordHead(297, "text", 20)).W(area.keys[0]).W(0);
         m.records.Append(RecordHead(297, "text", 20)).W(area.keys[1]).W(0);
         m.recordsEnd = 40;
       },
       [](CEMFScore& s, uint8_t* st) {
         const CTextStyleList& styles = s.TextStyles();
         ASSERT_EQ(styles.GetSize(), 6);
         EXPECT_STREQ(styles.GetName(0), " Default");
         EXPECT_STREQ(styles.GetName(1), " Lyric");
         // The built-in styles in their order: title 2, composer 3 (the header painter's numbers).
         EXPECT_STREQ(styles.GetName(2), " Title (header)");
         EXPECT_STREQ(styles.GetName(3), " Composer name (header)");
         EXPECT_STREQ(styles.GetName(4), " Instrument name");
         EXPECT_STREQ(styles.GetName(5), "file style 2");
         // The text had style 2 in the file and has to follow that style to its new place; the
         // other text keeps style 1.
         EXPECT_EQ(TextAreaGetStyle(st, GetU16(Record(st, 0), 16)), 5);
         EXPECT_EQ(TextAreaGetStyle(st, GetU16(Record(st, 1), 16)), 1);
         // The named item and the silence after it.
         ASSERT_EQ(s.DrumPattern().Items().size(), 2u);
         EXPECT_EQ(s.DrumPattern().Items()[0].FormatListText(), "  1 - 8  \tRock");
       }},
      {"274: pedal continuation of the old order becomes ped^", 274,
       [](MiniEnf& m) {
         // The values are the offsets they belong to, in the order of the old file: the word for
         // +8 comes last.
         m.records.Append(RecordHead(274, "ped~", 16)).W(10).B(12).B(14).W(8);
         m.recordsEnd = 16;
       },
       [](CEMFScore&, uint8_t* st) {
         const uint8_t* ped = Record(st, 0);
         EXPECT_EQ(std::string(reinterpret_cast<const char*>(ped), 4), "ped^");
         EXPECT_EQ(GetU16(ped, 8), 8);
         EXPECT_EQ(GetU16(ped, 10), 10);
         EXPECT_EQ(ped[12], 12);
         EXPECT_EQ(ped[14], 14);
       }},
  };
  for (const Case& c : cases) {
    MiniEnf m;
    m.version = c.version;
    // ASSERT_NO_FATAL_FAILURE stops the loop if an assertion inside the row's function fails.
    ASSERT_NO_FATAL_FAILURE(c.make(m));
    CEMFScore s(NewStore());
    ClearModalLog();
    ASSERT_EQ(ReadBytes(m.Build().Data(), &s), 1) << c.name << ": " << LastMessage().toStdString();
    // The score remembers the version of the file it came from, even though its records now have
    // the current layout.
    EXPECT_EQ(s.m_nFileVersion, c.version);
    uint8_t* st = StaffAt(s.GetHeader(), 0, 0, 0, 0);
    ASSERT_NE(st, nullptr) << c.name;
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(c.check(s, st));
  }
}

TEST_F(EnfVersions, AlternativeMagicAndTheEdgesOfTheAcceptedRanges) {
  // The first and last version of each accepted range: 264 to 265, 271 to 276 and 281 to 299. The
  // versions next to them, such as 266, 270, 277 and 280, are among the refused ones in the
  // rejection tests.
  for (int version : {264, 265, 271, 276, 281, 299}) {
    MiniEnf m;
    m.version = version;
    QByteArray bytes = m.Build().Data();
    // Both magics are four bytes long, so the rest of the file stays in place.
    if (version == 299) bytes.replace(0, 4, "EMNF");
    CEMFScore s(NewStore());
    EXPECT_EQ(ReadBytes(bytes, &s), 1) << version << ": " << LastMessage().toStdString();
  }
}

TEST_F(EnfVersions, UnknownRecordsAreDroppedOrRefused) {
  for (const bool yes : {true, false}) {
    MiniEnf m;
    m.records.Append(RecordHead(299, "zzzz", 20)).B(1).B(2).B(3).B(4);
    m.records.Append(RecordHead(299, "clef", 18)).B(9).B(0);
    m.recordsEnd = 38;
    // The answer is queued before reading, because the question appears while ReadBytes is
    // running. Button 0 accepts dropping the record and button 1 refuses the file.
    PushModalScript([yes](QDialog& d) { static_cast<CMessageBoxDlg&>(d).Button(yes ? 0 : 1)->click(); });
    CEMFScore s(NewStore());
    EXPECT_EQ(ReadBytes(m.Build().Data(), &s), yes ? 1 : 0);
    EXPECT_TRUE(LastMessage().contains("Unknown chunk ('zzzz')")) << LastMessage().toStdString();
    // After a refusal there is no staff to look at.
    if (!yes) continue;
    uint8_t* st = StaffAt(s.GetHeader(), 0, 0, 0, 0);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(GetU16(st, stream::kRecordsEnd), 18);
    // The 20 bytes of the dropped record are free again: 1024 - 44 - 18 - 4 = 958.
    EXPECT_EQ(GetU16(st, stream::kFree), 1024 - 44 - 18 - 4);
    EXPECT_EQ(Record(st, 0)[16], 9) << "the clef takes the dropped record's place";
  }
}

TEST_F(EnfVersions, VoicesWithStemsOfFilesBefore276GetFreeChannels) {
  // The system's one staff is staff 0 of a part of two; its stem is in voice 2 (272) or voice 1 (276).
  const struct {
    int version;
    int voice;
    // The expected values for the voice that has the stem; 255 marks a voice without an output or
    // channel. Version 272 hands out the first free one, 0, while 276 leaves the voice as it was.
    int output, channel;
  } cases[] = {{272, 2, 0, 0}, {276, 1, 255, 255}};
  for (const auto& c : cases) {
    MiniEnf m;
    m.version = c.version;
    // The second staff is only in the part's table and not in the system, so its voices have no
    // stems and must stay at 255.
    m.tableEntries = 2;
    if (c.version == 272)
      m.records.Append(RecordHead(272, "stem", 36)).B(4).B(1).B(0x10).B(2).B(0).B(0).B(0xF0).B(7).B(8);
    else
      m.records.Append(RecordHead(276, "stem", 36)).B(4).B(1).B(0x10).B(1).B(0).B(0).Zeros(6);
    m.recordsEnd = 36;
    CEMFScore s(NewStore());
    ASSERT_EQ(ReadBytes(m.Build().Data(), &s), 1) << c.version << ": " << LastMessage().toStdString();
    // Voice records lie in the part's block, which is reached through its handle and must stay
    // locked while they are read.
    MemLockGuard part(s.GetHeader()->parts[0]);
    ASSERT_TRUE(part);
    for (int staff = 0; staff < 2; ++staff) {
      for (int voice = 0; voice < 4; ++voice) {
        const uint8_t* v = PartVoiceRecord(part.data(), staff, voice);
        // Exactly one of the eight voices differs from the rest, which also shows that no
        // neighbour is given a channel.
        const bool stems = staff == 0 && voice == c.voice;
        EXPECT_EQ(v[voice_record::kOutput], stems ? c.output : 255) << c.version << " " << staff << "/" << voice;
        EXPECT_EQ(v[voice_record::kChannel], stems ? c.channel : 255) << c.version << " " << staff << "/" << voice;
      }
    }
  }
}

// One drum style name of a file before 296 covers the whole score; later files keep their ranges.
TEST_F(EnfVersions, TheDrumPatternOfEachVersion) {
  const struct {
    int version;
    const char* name;
    // Measures from 0, with the end included; kOpenEnd stands for a range without an end.
    int32_t first, last;
  } cases[] = {{292, "Waltz", 0, CDrumPattern::kOpenEnd}, {295, "Waltz", 0, CDrumPattern::kOpenEnd},
               {296, "Rock", 0, 7}, {299, "Rock", 0, 7}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    MiniEnf m;
    m.version = c.version;
    CEMFScore s(NewStore());
    ASSERT_EQ(ReadBytes(m.Build().Data(), &s), 1) << LastMessage().toStdString();
    const std::vector<CDrumData>& items = s.DrumPattern().Items();
    // Taking the front of an empty list is undefined, so this has to stop the test.
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front().GetName(), c.name);
    EXPECT_EQ(items.front().rangeStart, c.first);
    EXPECT_EQ(items.front().rangeEnd, c.last);
  }
}

}  // namespace
