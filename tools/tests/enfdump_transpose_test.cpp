// enfdump --transpose run as a program on the fixture piano score (G major, ties, a triplet, a
// repeat with endings), each result played by enfdump --midi and compared with the untransposed
// song by midi_shift.py (python3-mido): pitch shifts move every note that far, key changes by the
// interval between the keys, clef changes not at all (but for the octaves asked); bad specs are
// refused.
#include <gtest/gtest.h>

#include <QStringList>

#include "platform/testing/scratch_dir.h"
#include "score/document/emf_score.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/transpose_arithmetic.h"
#include "score/model/block_cursor.h"
#include "score/model/score_store.h"
#include "tools/tests/tool_run.h"

namespace {

const QString kShiftScript = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/midi_shift.py");

class EnfdumpTranspose : public ::testing::Test {
 protected:
  void SetUp() override {
    ScoreStore* store = ScoreStoreCreate();
    {
      CEMFScore score(store);
      score.SetScoreHeader(ScoreStoreInit(store));
      ASSERT_TRUE(BuildFixtureScore(score));
      ASSERT_EQ(score.WriteEnf(dir.file("song.enf")), 1);
      ASSERT_TRUE(CursorSeekStaff(score.GetHeader(), 0, 0, 0, 0, 0, 0, false));
      trebleId = score.GetStaffId(0, 0);
    }
    ScoreStoreDestroy(store);
  }
  static ToolRun Enfdump(const QStringList& args) { return RunTool(QStringLiteral(ORVANTA_ENFDUMP), args, 120000); }
  // The song transposed by `args`, to be played by ExpectShifts; the check argument "MID:shift" for
  // midi_shift.py.
  QString Transposed(const QString& name, QStringList args, int shift) {
    const QString enf = dir.file(name + ".enf"), mid = dir.file(name + ".mid");
    args = QStringList{QStringLiteral("--transpose")} + args + QStringList{QStringLiteral("--save"), enf, dir.file("song.enf")};
    const ToolRun r = Enfdump(args);
    EXPECT_EQ(r.exitCode, 0) << name.toStdString() << ": " << r.err.toStdString();
    toPlay << mid << enf;
    return mid + QLatin1Char(':') + QString::number(shift);
  }
  // Plays the song and the transposed songs (one run of enfdump for all), then midi_shift.py over
  // the checks: every one must hold.
  void ExpectShifts(const QStringList& checks) {
    const ToolRun played = Enfdump(QStringList{QStringLiteral("--midi-each"), dir.file("song.mid"), dir.file("song.enf")} +
                                   toPlay);
    EXPECT_EQ(played.exitCode, 0) << played.err.toStdString();
    toPlay.clear();
    const ToolRun r = RunTool(QStringLiteral("/usr/bin/python3"), QStringList{kShiftScript, dir.file("song.mid")} + checks);
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(r.out.count(QStringLiteral(" ok ")), checks.size()) << r.out.toStdString();
  }

  ScratchDir dir;
  int trebleId = -1;
  QStringList toPlay;  // (MID, ENF) pairs of Transposed
};

}  // namespace

TEST_F(EnfdumpTranspose, EveryPitchShiftMovesEachNoteThatFar) {
  QStringList checks;
  for (int shift = -12; shift <= 12; ++shift)
    checks << Transposed(QStringLiteral("pitch%1").arg(shift + 12), {QStringLiteral("pitch:%1").arg(shift)}, shift);
  ExpectShifts(checks);
}

TEST_F(EnfdumpTranspose, KeyChangesMoveByTheIntervalBetweenTheKeys) {
  const struct {
    const char* spec;
    int newKey, direction;
  } cases[] = {{"key:D:up", 2, 1}, {"key:F:down", -1, -1}, {"key:Bb:closest", -2, 2}, {"key:E:closest", 4, 2},
               {"key:G:up", 1, 1}, {"key:C#:down", 7, -1}};
  QStringList checks;
  int n = 0;
  for (const auto& c : cases) {
    // The song is in G major: its key is the old one.
    TransposeContext k, j;
    for (TransposeContext* x : {&k, &j}) x->mode = 1, x->oldKey = 1, x->newKey = c.newKey;
    const int semitones = ComputeInterval(k, j, c.direction, 0);
    checks << Transposed(QStringLiteral("key%1").arg(n++), {QString::fromLatin1(c.spec)}, semitones);
  }
  // Notes not moved: the key signature changes, the sound does not.
  checks << Transposed(QStringLiteral("keyNone"), {QStringLiteral("key:A:none")}, 0);
  ExpectShifts(checks);
}

TEST_F(EnfdumpTranspose, ClefChangesKeepTheSoundButForTheOctaves) {
  const QString treble = QString::number(trebleId);
  ExpectShifts({Transposed(QStringLiteral("bass"), {QStringLiteral("clef:bass:0"), QStringLiteral("--staff"), treble}, 0),
                Transposed(QStringLiteral("alto"),
                           {QStringLiteral("clef:alto:0"), QStringLiteral("--staff"), treble, QStringLiteral("--range"),
                            QStringLiteral("2-3")},
                           0),
                // Both staves into the tenor clef an octave up.
                Transposed(QStringLiteral("tenorUp"),
                           {QStringLiteral("clef:tenor:1"), QStringLiteral("--strategy"), QStringLiteral("keep")}, 12)});
}

TEST_F(EnfdumpTranspose, BadRequestsAreRefused) {
  const QStringList bad[] = {
      {"--transpose", "pitch:13", "--save", "x.enf"}, {"--transpose", "key:H:up", "--save", "x.enf"},
      {"--transpose", "key:D:sideways", "--save", "x.enf"}, {"--transpose", "clef:bass:3", "--save", "x.enf"},
      {"--transpose", "pitch:2"}, {"--range", "2-3", "--save", "x.enf"},
      {"--transpose", "pitch:2", "--range", "3-2", "--save", "x.enf"},
      {"--transpose", "pitch:2", "--voice", "5", "--save", "x.enf"},
  };
  for (const QStringList& args : bad) {
    const ToolRun r = Enfdump(args + QStringList{dir.file("song.enf")});
    EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("--transpose"))) << "the usage names the option";
  }
  const ToolRun missing = Enfdump({QStringLiteral("--transpose"), QStringLiteral("pitch:2"), QStringLiteral("--staff"),
                                   QStringLiteral("30"), QStringLiteral("--save"), dir.file("x.enf"), dir.file("song.enf")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_TRUE(missing.err.contains(QStringLiteral("no staff 30"))) << missing.err.toStdString();
}
