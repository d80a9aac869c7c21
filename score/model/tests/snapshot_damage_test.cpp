// Every damage of a small undo snapshot file: cut at every length and with every byte changed, it
// is refused with the score left as it was, or read; a snapshot the program wrote reads back.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/testing/damage_sweep.h"
#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scratch_dir.h"
#include "score/model/score_snapshot_file.h"
#include "score/model/tests/score_fixture.h"

namespace {

class SnapshotDamage : public ScoreFixture {
 protected:
  // The score's streams as a snapshot file holds them (kept in memory).
  QByteArray Snapshot() {
    MemorySaves memory;
    return WriteScoreSnapshot(header, dir.file("snapshot")) ? memory.saved : QByteArray();
  }

  ScratchDir dir;
};

TEST_F(SnapshotDamage, CutAndChangedSnapshotsAreRefusedOrRead) {
  ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 1));
  const QByteArray good = Snapshot();
  ASSERT_GT(good.size(), 12);
  const QString path = dir.file("damaged");
  const auto put = [&](const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  };
  const auto readOrRefused = [&](const QByteArray& bytes) -> testing::AssertionResult {
    if (!put(bytes)) return testing::AssertionFailure() << "fixture not written";
    const bool checked = CheckScoreSnapshot(header, path);
    if (checked != ReadScoreSnapshot(header, path)) return testing::AssertionFailure() << "check and reading disagree";
    if (!checked) return testing::AssertionSuccess();
    if (Snapshot() != bytes) return testing::AssertionFailure() << "what was read does not write back the same";
    // The next case starts from the undamaged score.
    if (!(put(good) && ReadScoreSnapshot(header, path))) return testing::AssertionFailure() << "not restored";
    return testing::AssertionSuccess();
  };
  EXPECT_TRUE(readOrRefused(good)) << "the written snapshot reads back";
  EXPECT_TRUE(SweepDamage(good, {0x80, 0x01}, readOrRefused));
  EXPECT_EQ(Snapshot(), good) << "a refused snapshot changed the score";
}

}  // namespace
