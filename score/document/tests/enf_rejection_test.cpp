// Damaged files are refused with a message, never read past a block.
#include <QDir>
#include <functional>

#include "enf_fixture.h"
#include "score/document/enf_messages.h"

namespace {

// Feeds the score reader damaged, shortened and foreign files and requires it to return 0 and
// leave a message. A MiniEnf describes a small file; its fields are altered, Build turns it into
// bytes, and those bytes may be patched or cut before ReadBytes or ReadEnf gets them. The outcome
// is judged by the return value and LastMessage, so the modal log is cleared before a read whose
// message is compared. The scores are made on stores of their own, which keeps one failed read
// from touching the next.
class EnfRejection : public EnfFixture {};

TEST_F(EnfRejection, DamagedFilesAreRefusedWithTheirMessage) {
  const struct {
    const char* name;
    // Changes the description before Build, for damage that still gives a well-formed byte layout.
    std::function<void(MiniEnf&)> make;
    // Changes the finished bytes, for damage a description cannot express, such as the magic.
    std::function<void(QByteArray&)> patch;
    // Only a part of the message: it is looked for with contains, so the text around it may vary.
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
         // The record is complete in the file, 16 bytes of head and 234 of body. The stream
         // declares only 18 used and 100 free bytes, 118 in all, so the refusal must come from the
         // length 250 and not from the end of the file.
         m.records.Append(RecordHead(299, "zzzz", 250)).Zeros(234);
         m.recordsEnd = 18;
         m.freeBytes = 100;
       },
       {}, "File corrupted"},
      {"a record head shorter than a head",
       [](MiniEnf& m) {
         // A head of this version takes 16 bytes, so a length of 4 cannot even cover the head
         // itself.
         m.records.Append(RecordHead(299, "zzzz", 4));
         m.recordsEnd = 4;
       },
       {}, "File corrupted"},
      {"records that never end",
       [](MiniEnf& m) {
         // Every clef claims one byte and takes 18: the stream cannot grow far enough.
         for (int i = 0; i < 4000; ++i) m.records.Append(RecordHead(299, "clef", 1)).B(1).B(0);
         // 4000 records of 18 bytes are 72000 bytes, more than a stream can hold. The limit is
         // therefore met before the file runs out of records.
         m.recordsEnd = 32767;
         m.blockSize = 33000;
       },
       {}, "old ENF file version"},
  };
  for (const auto& c : cases) {
    MiniEnf m;
    // Calling an empty std::function throws, and a row fills in just one of the two.
    if (c.make) c.make(m);
    QByteArray bytes = m.Build().Data();
    if (c.patch) c.patch(bytes);
    CEMFScore s(NewStore());
    // Without this a message left by the previous row could satisfy the check below.
    ClearModalLog();
    EXPECT_EQ(ReadBytes(bytes, &s), 0) << c.name;
    EXPECT_TRUE(LastMessage().contains(c.message)) << c.name << ": " << LastMessage().toStdString();
  }
}

TEST_F(EnfRejection, TruncationAnywhereEndsWithTheReadError) {
  MiniEnf m;
  m.styles = 2;
  // Styles, a tempo table, two records and a text are all present so that cuts also fall inside
  // these optional sections.
  m.tempoTable.B(1).B(2).B(3);
  m.records.Append(RecordHead(299, "stem", 36)).Zeros(20);
  m.records.Append(RecordHead(299, "guch", 72)).B(1).B(2).Str("m7").Str("").Str("").B(0x65).B(1).Zeros(12);
  m.recordsEnd = 108;
  // One text entry: the string with its zero, the length 6 of the whole entry in two bytes, low
  // byte first, and the style 0 in two more.
  m.text = {'a', 0, 6, 0, 0, 0};
  const QByteArray whole = m.Build().Data();
  {
    CEMFScore s(NewStore());
    // The whole file has to load first; otherwise the failures below would prove nothing about the
    // cuts.
    ASSERT_EQ(ReadBytes(whole, &s), 1) << LastMessage().toStdString();
  }
  // Steps byte by byte up to 400, then 37 at a time to save reads: 399, 400, 437. The full size is
  // excluded because that file is valid.
  for (qsizetype cut = 0; cut < whole.size(); cut += cut < 400 ? 1 : 37) {
    CEMFScore s(NewStore());
    ClearModalLog();
    ASSERT_EQ(ReadBytes(whole.left(cut), &s), 0) << "cut at " << cut;
    EXPECT_FALSE(LastMessage().isEmpty()) << "cut at " << cut;
  }
}

// A file the reader cannot take is named in the message, which says what is wrong with it.
TEST_F(EnfRejection, UnreadableFilesSayWhatIsWrongWithThem) {
  const QByteArray whole = MiniEnf().Build().Data();
  const struct {
    // Serves as the trace and as the file name, so the path in the message differs from row to
    // row.
    const char* name;
    QByteArray bytes;
    // "ENF" is the beginning of a valid magic and counts as a file cut short, while the equally
    // short "MZ" matches no magic and is no score file.
    const char* message;  // %1 the file's path
  } cases[] = {
      {"empty", {}, "%1 is empty: it holds no score."},
      {"text", "Dear choir,\nrehearsal is on Tuesday.\n", "Incorrect file format: %1 is not a score file."},
      {"two bytes of something else", "MZ", "Incorrect file format: %1 is not a score file."},
      {"the magic cut short", "ENF", "%1 ends early: the file is incomplete or damaged."},
      {"cut after the header", whole.left(40), "%1 ends early: the file is incomplete or damaged."},
      {"cut before its end", whole.left(whole.size() - 3), "%1 ends early: the file is incomplete or damaged."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.file(QStringLiteral("%1.enf").arg(c.name));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(c.bytes);
    // QFile buffers what is written, so the file is closed before the reader opens it.
    file.close();
    CEMFScore s(NewStore());
    ClearModalLog();
    EXPECT_EQ(s.ReadEnf(path), 0);
    // Compared as a whole, so the prefix, the path in the system's notation and the final full
    // stop all count.
    EXPECT_EQ(LastMessage(), "Orvanta 3.4 Vellora Edition: " + QString::fromLatin1(c.message).arg(QDir::toNativeSeparators(path)));
  }
  // A folder in place of the file: the system's reason.
  CEMFScore s(NewStore());
  EXPECT_EQ(s.ReadEnf(dir.path()), 0);
  EXPECT_TRUE(LastMessage().contains(": " + QDir::toNativeSeparators(dir.path()) + " cannot be read: "))
      << LastMessage().toStdString();
}

// The texts of the failures that cannot be made here (the tests run with every permission).
TEST(EnfReadFailureTexts, EachFailureHasItsText) {
  const struct {
    EnfReadFailure failure;
    // Ends the text of kUnreadable; the other rows leave it empty because their wording is fixed
    // but for the path.
    const char* reason;
    const char* text;
  } cases[] = {
      {EnfReadFailure::kEmpty, "", "/scores/a.enf is empty: it holds no score."},
      {EnfReadFailure::kNotScore, "", "Incorrect file format: /scores/a.enf is not a score file."},
      {EnfReadFailure::kEndsEarly, "", "/scores/a.enf ends early: the file is incomplete or damaged."},
      {EnfReadFailure::kNoPermission, "", "/scores/a.enf cannot be read: permission denied."},
      {EnfReadFailure::kUnreadable, "Input/output error", "/scores/a.enf cannot be read: Input/output error."},
  };
  for (const auto& c : cases) EXPECT_EQ(EnfReadFailureText(c.failure, "/scores/a.enf", c.reason), c.text);
}

TEST_F(EnfRejection, AMissingFileIsReported) {
  CEMFScore s(NewStore());
  EXPECT_EQ(s.ReadEnf(dir.file("none.enf")), 0);
  // Only the name is required; the rest of the wording is left open.
  EXPECT_TRUE(LastMessage().contains("none.enf"));
}

}  // namespace
