// The automatic drum track end to end: a score whose drum pattern names a style from its second
// measure, rendered by `enfdump --midi` with the style in the user's style folder; python3-mido
// reads the "Drums" track back (drum_track_notes.py).
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "score/document/drum_pattern.h"
#include "score/document/emf_score.h"
#include "score/document/testing/drum_style_folders.h"
#include "score/document/testing/fixture_score.h"
#include "score/document/tests/enf_fixture.h"
#include "score/model/score_store.h"

namespace {

class DrumTrackTool : public EnfFixture {};

TEST_F(DrumTrackTool, EnfdumpRendersTheStyleOnChannelTen) {
  QTemporaryDir scratch;
  ASSERT_TRUE(scratch.isValid());
  // Four measures of quarter notes; the style "Beat" from measure 2 (shown from 1) to the end.
  CaseScore spec;
  for (int m = 0; m < 4; ++m) spec.measures.push_back({std::vector<CaseChord>(4, CaseChord{{130}, {0}})});
  ScoreStore* s = NewStore();
  ScoreStoreInit(s);
  CEMFScore score(s);
  ASSERT_TRUE(BuildCaseScore(score, spec));
  score.DrumPattern().Clear();
  score.DrumPattern().InsertStyle("Beat", 1);
  const QString enf = scratch.filePath("drums.enf");
  ASSERT_EQ(score.WriteEnf(enf), 1);
  // The style in the user's folder of the tool's run: a bass drum on 1, a snare half a beat after 2.
  const QString style = scratch.filePath("data/Orvanta/Style");
  ASSERT_TRUE(QDir().mkpath(style));
  QFile file(style + "/Beat.ovd");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(DrumStyleBytes({{0, 0, 0, 36, 500, 100}, {0, 1, 500, 38, 250, 90}}, 1, 0, 4, 1));
  file.close();

  QProcess enfdump;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_DATA_HOME", scratch.filePath("data"));
  enfdump.setProcessEnvironment(env);
  const QString mid = scratch.filePath("drums.mid");
  enfdump.start(QStringLiteral(ORVANTA_ENFDUMP), {"--midi", mid, enf});
  ASSERT_TRUE(enfdump.waitForFinished(120000));
  ASSERT_EQ(enfdump.exitCode(), 0) << enfdump.readAllStandardError().toStdString();

  QProcess mido;
  mido.start("/usr/bin/python3", {QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/drum_track_notes.py"), mid});
  ASSERT_TRUE(mido.waitForFinished(60000));
  const QString out = QString::fromLocal8Bit(mido.readAllStandardOutput());
  ASSERT_EQ(mido.exitCode(), 0) << out.toStdString() << mido.readAllStandardError().toStdString();
  // 96 ticks a quarter: measure 2 starts at 384; the snare is 96 + 48 ticks later.
  EXPECT_EQ(out.toStdString(), "division 96\n"
                               "384 10 36 100\n528 10 38 90\n"
                               "768 10 36 100\n912 10 38 90\n"
                               "1152 10 36 100\n1296 10 38 90\n");
}

}  // namespace
