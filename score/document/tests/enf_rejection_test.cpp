// Damaged files are refused with a message, never read past a block.
#include <functional>

#include "enf_fixture.h"

namespace {

class EnfRejection : public EnfFixture {};

TEST_F(EnfRejection, DamagedFilesAreRefusedWithTheirMessage) {
  const struct {
    const char* name;
    std::function<void(MiniEnf&)> make;
    std::function<void(QByteArray&)> patch;
    const char* message;
  } cases[] = {
      {"wrong magic", {}, [](QByteArray& b) { b.replace(0, 4, "RIFF"); }, "Incorrect file format"},
      {"version 263", [](MiniEnf& m) { m.version = 263; }, {}, "Incorrect file version"},
      {"version 266", [](MiniEnf& m) { m.version = 266; }, {}, "Incorrect file version"},
      {"version 270", [](MiniEnf& m) { m.version = 270; }, {}, "Incorrect file version"},
      {"version 277", [](MiniEnf& m) { m.version = 277; }, {}, "Incorrect file version"},
      {"version 280", [](MiniEnf& m) { m.version = 280; }, {}, "Incorrect file version"},
      {"version 300", [](MiniEnf& m) { m.version = 300; }, {}, "Incorrect file version"},
      {"no parts", [](MiniEnf& m) { m.parts = 0; }, {}, "File corrupted"},
      {"33 parts", [](MiniEnf& m) { m.parts = 33; }, {}, "File corrupted"},
      {"17 staff kinds", [](MiniEnf& m) { m.staffKinds = 17; }, {}, "File corrupted"},
      {"257 instruments", [](MiniEnf& m) { m.instruments = 257; }, {}, "File corrupted"},
      {"65 pages", [](MiniEnf& m) { m.pages = 65; }, {}, "File corrupted"},
      {"37 systems", [](MiniEnf& m) { m.systems = 37; }, {}, "File corrupted"},
      {"37 staves", [](MiniEnf& m) { m.staves = 37; }, {}, "File corrupted"},
      {"37 staff table entries", [](MiniEnf& m) { m.tableEntries = 37; }, {}, "File corrupted"},
      {"block below 1024", [](MiniEnf& m) { m.blockSize = 512; }, {}, "File corrupted"},
      {"block above the largest stream", [](MiniEnf& m) { m.blockSize = 0xFC04; }, {}, "File corrupted"},
      {"text area larger than the block", [](MiniEnf& m) { m.textLength = 2000; }, {}, "File corrupted"},
      {"more free bytes than the block has", [](MiniEnf& m) { m.freeBytes = 1000; }, {}, "File corrupted"},
      {"a record running past its stream",
       [](MiniEnf& m) {
         m.records.Append(RecordHead(299, "zzzz", 250)).Zeros(234);
         m.recordsEnd = 18;
         m.freeBytes = 100;
       },
       {}, "File corrupted"},
      {"a record head shorter than a head",
       [](MiniEnf& m) {
         m.records.Append(RecordHead(299, "zzzz", 4));
         m.recordsEnd = 4;
       },
       {}, "File corrupted"},
      {"records that never end",
       [](MiniEnf& m) {
         // Every clef claims one byte and takes 18: the stream cannot grow far enough.
         for (int i = 0; i < 4000; ++i) m.records.Append(RecordHead(299, "clef", 1)).B(1).B(0);
         m.recordsEnd = 32767;
         m.blockSize = 33000;
       },
       {}, "old ENF file version"},
  };
  for (const auto& c : cases) {
    MiniEnf m;
    if (c.make) c.make(m);
    QByteArray bytes = m.Build().Data();
    if (c.patch) c.patch(bytes);
    CEMFScore s(NewStore());
    ClearModalLog();
    EXPECT_EQ(ReadBytes(bytes, &s), 0) << c.name;
    EXPECT_TRUE(LastMessage().contains(c.message)) << c.name << ": " << LastMessage().toStdString();
  }
}

TEST_F(EnfRejection, TruncationAnywhereEndsWithTheReadError) {
  MiniEnf m;
  m.styles = 2;
  m.tempoTable.B(1).B(2).B(3);
  m.records.Append(RecordHead(299, "stem", 36)).Zeros(20);
  m.records.Append(RecordHead(299, "guch", 72)).B(1).B(2).Str("m7").Str("").Str("").B(0x65).B(1).Zeros(12);
  m.recordsEnd = 108;
  m.text = {'a', 0, 6, 0, 0, 0};
  const QByteArray whole = m.Build().Data();
  {
    CEMFScore s(NewStore());
    ASSERT_EQ(ReadBytes(whole, &s), 1) << LastMessage().toStdString();
  }
  for (qsizetype cut = 0; cut < whole.size(); cut += cut < 400 ? 1 : 37) {
    CEMFScore s(NewStore());
    ClearModalLog();
    ASSERT_EQ(ReadBytes(whole.left(cut), &s), 0) << "cut at " << cut;
    EXPECT_FALSE(LastMessage().isEmpty()) << "cut at " << cut;
  }
}

TEST_F(EnfRejection, AMissingFileIsReported) {
  CEMFScore s(NewStore());
  EXPECT_EQ(s.ReadEnf(dir.file("none.enf")), 0);
  EXPECT_TRUE(LastMessage().contains("none.enf"));
}

}  // namespace
