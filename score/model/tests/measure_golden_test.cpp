// A measure built through the model's operations, compared byte for byte with tests/data/measure.hex.
// Set ORVANTA_WRITE_GOLDEN=1 to write the file from the current result (then review the diff).
#include <QFile>
#include <QTextStream>

#include "score/model/barlines.h"
#include "score/model/chord_columns.h"
#include "score/model/record_search.h"
#include "score/model/signs.h"
#include "score/model/spans.h"
#include "score_fixture.h"

namespace {

// AddChord writes some record bytes directly where no operation sets them, and Dump turns the
// finished stream into the text lines that are compared.
class MeasureGoldenTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    // A fatal assertion inside a helper only leaves that helper, so the macro is needed to stop
    // SetUp as well.
    ASSERT_NO_FATAL_FAILURE(BuildSingleStaff());
    Put16(CursorGetPageFormat(header, 0), page_format::kLeftMargin, 10);
  }

  // A chord column at x with one up stem (a quarter) carrying the notes of the given steps.
  int AddChord(int x, std::initializer_list<int> steps) {
    if (!CursorInsertRecordAtX(header, 0, x, 24, kKindVrte)) return -1;
    const int column = CursorGetRecordOffset(header, 0);
    CursorSetChordPosition(header, 0, column, 0, 0);
    const int stemAt = ChordSeekStemAppendPosition(header, 0);
    uint8_t* stem = CursorInsertRecord(header, 0, 36, kKindStem);
    if (!stem) return -1;
    // Record offsets count from byte 44 of the block. Byte 16 of the column is its number of stems
    // and has to follow the insertion by hand.
    S()[44 + column + 16] = 1;
    stem[16] = 4;
    stem[18] = kStemUp;
    record::Extent(stem)->Assign(x - 4, 0, x + 4, 40);
    StemAssignVoice(S(), stem, 0);
    CursorSetChordPosition(header, 0, column, stemAt, 0);
    for (int step : steps) {
      if (StemSeekNotePosition(header, 0, step) <= 0) return -1;
      uint8_t* note = CursorInsertRecord(header, 0, 18, kKindNote);
      note[9] = static_cast<uint8_t>(step);
      note[13] = note[14] = 85;
      // The high nibble of the stem's byte 18 counts the notes above the direction bits, so two
      // notes add 0x20. The cursor is then put back on the stem, from where the next step is
      // sought.
      S()[44 + stemAt + 18] += 0x10;
      CursorSetChordPosition(header, 0, column, stemAt, 0);
    }
    StemArrangeNoteHeads(header, 0);
    return column;
  }

  // The length in byte 4 bounds each line: an 18-byte record gives its tag and 14 hex values. The
  // closing "send" record is still included.
  QStringList Dump() {
    QStringList lines;
    int at = 0;
    uint8_t* s = S();
    for (uint8_t* rec = StreamRecordAt(s, 0); rec; rec = StreamStepRecord(s, &at)) {
      QString line = QString::fromLatin1(reinterpret_cast<char*>(rec), 4) + ":";
      for (int i = 4; i < rec[4]; ++i) line += QString::asprintf(" %02x", rec[i]);
      lines << line;
      if (RecordGetKind(rec) == kKindSend) break;
    }
    return lines;
  }
};

TEST_F(MeasureGoldenTest, MatchesTheGoldenDump) {
  // Identifiers end up in the dumped bytes, so the counter must start at the same value whatever
  // ran before.
  SetRecordIdCounter(0);
  ASSERT_EQ(StaffInsertClef(header, ShortPoint{30, 20}, kClefTreble), 18);
  ASSERT_GE(StaffInsertKeySignature(header, 60, kKeySharps, 1), 0);
  const int first = AddChord(150, {132, 136});
  ASSERT_GE(first, 0);
  const int second = AddChord(250, {133});
  ASSERT_GE(second, 0);
  // Beam the two stems.
  const int id = TakeRecordId();
  // The stem lies 24 bytes into its column, behind the column record. The shared id ties the beam
  // to its continuation on the other stem.
  ASSERT_GE(StemInsertAttachment(header, 0, S(), first + 24, kKindBeam, id, 2, 0, 5), 0);
  // The second offset was taken before the beam went in ahead of it, so it needs 24 more for that
  // record besides the 24 for the column.
  ASSERT_GE(StemInsertAttachment(header, 0, S(), second + 24 + 24, kKindBeamCont, id, 2, 1, 5), 0);
  ASSERT_GE(StaffPlaceDynamic(header, ShortPoint{200, 50}, 7), 0);
  ASSERT_GE(SystemInsertBarline(header, ShortPoint{400, 20}, kBarSingle), 0);

  const QStringList dump = Dump();
  const QString path = QStringLiteral(ORVANTA_TEST_DATA "/measure.hex");
  if (qEnvironmentVariableIsSet("ORVANTA_WRITE_GOLDEN")) {
    // The stream flushes at the end of its statement and the file closes with this block, so the
    // read below sees the complete text.
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Text));
    QTextStream(&out) << "# One measure: clef, key of G, two beamed chords, a dynamic, a barline.\n"
                      << "# Each line: the record's tag, then its bytes from the length byte on (hex).\n"
                      << dump.join('\n') << '\n';
  }
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly | QIODevice::Text)) << path.toStdString();
  QStringList golden;
  for (const QString& line : QString::fromLatin1(in.readAll()).split('\n'))
    if (!line.isEmpty() && !line.startsWith('#')) golden << line;
  // The sizes must agree before the loop, which indexes both lists by the same number.
  ASSERT_EQ(dump.size(), golden.size()) << dump.join('\n').toStdString();
  for (int i = 0; i < dump.size(); ++i) EXPECT_EQ(dump[i], golden[i]) << "record " << i;
}

}  // namespace
