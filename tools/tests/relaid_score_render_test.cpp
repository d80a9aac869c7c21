// A score laid out by the score engine (two voices with beams up and down, a key change, endings
// and a tie across a barline), written as ENF, painted by enfdump --png and compared with
// data/relaid_score.png (painted from data/relaid_score.enf). After an intended change of layout or drawing, rewrite the reference with
//   ORVANTA_UPDATE_REFERENCE=1 build/tools/tests/orvanta_tools_tests --gtest_filter='RelaidScoreRendering.*'
// and look at the new image before committing it.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "score/document/testing/fixture_score.h"
#include "score/document/testing/image_compare.h"
#include "score/document/tests/enf_fixture.h"
#include "tools/tests/tool_run.h"

namespace {

const QString kReferenceFile = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/relaid_score.png");
// The laid-out score the reference was painted from, kept beside it for enfdump.
const QString kReferenceScore = QStringLiteral(ORVANTA_SOURCE_DIR "/tools/tests/data/relaid_score.enf");

class RelaidScoreRendering : public EnfFixture {};

}  // namespace

TEST_F(RelaidScoreRendering, EnfdumpPaintsTheLaidOutScoreLikeTheReference) {
  {
    CEMFScore built(store);
    ASSERT_TRUE(BuildRelaidScore(built));
    ASSERT_EQ(built.WriteEnf(dir.file("relaid.enf")), 1) << LastMessage().toStdString();
  }
  const QString png = dir.file("relaid.png");
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {"--png", png, "--zoom", "50", dir.file("relaid.enf")}, 120000);
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QImage page(png);
  ASSERT_FALSE(page.isNull());
  if (qEnvironmentVariableIntValue("ORVANTA_UPDATE_REFERENCE") == 1) {
    ASSERT_TRUE(page.save(kReferenceFile));
    QFile::remove(kReferenceScore);
    ASSERT_TRUE(QFile::copy(dir.file("relaid.enf"), kReferenceScore));
  }
  const QImage reference(kReferenceFile);
  ASSERT_FALSE(reference.isNull()) << "missing " << kReferenceFile.toStdString();
  const QString failure = CompareWithReference(page, reference, QStringLiteral("relaid_score_actual.png"), 20000);
  EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
}
