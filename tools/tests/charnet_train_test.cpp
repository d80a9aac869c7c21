// The character network trainer run as a program: one seed gives the same bytes, bad command lines
// are refused, and the committed manifest names only the training fonts' packages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "tools/tests/tool_run.h"

namespace {

QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(CharnetTrain, QuickRunsWithOneSeedGiveTheSameBytes) {
  QTemporaryDir first, second;
  for (QTemporaryDir* dir : {&first, &second}) {
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_CHARNET_TRAIN), {"--seed", "11", "--out", dir->path(), "--quick"});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  }
  for (const char* name : {"/char_network_data.cpp", "/char_network_manifest.txt"}) {
    const QByteArray a = ReadAll(first.path() + name), b = ReadAll(second.path() + name);
    EXPECT_FALSE(a.isEmpty()) << name;
    EXPECT_EQ(a, b) << name;
  }
  // Scan-like and sung lines draw other lines, and the manifest's command names them so that the
  // run can be made again.
  QTemporaryDir mixed;
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_CHARNET_TRAIN), {"--seed", "11", "--out", mixed.path(), "--quick",
                                                                    "--scan-share", "0.5", "--song-share", "0.5"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_NE(ReadAll(mixed.path() + "/char_network_data.cpp"), ReadAll(first.path() + "/char_network_data.cpp"));
  EXPECT_TRUE(ReadAll(mixed.path() + "/char_network_manifest.txt")
                  .contains("command: charnet_train --seed 11 --out DIR --quick --scan-share 0.5 --song-share 0.5\n"));
}

TEST(CharnetTrain, RefusesBadCommandLines) {
  const QStringList cases[] = {{},
                               {"--seed", "1"},
                               {"--out", "/tmp"},
                               {"--seed", "x1", "--out", "/tmp"},
                               {"--evaluate"},
                               {"--evaluate", "--fonts", "other"},
                               {"--evaluate", "--fonts", "heldout", "--dpi", "150"},
                               {"--seed", "1", "--out", "/tmp", "--scan-share", "1.5"},
                               {"--seed", "1", "--out", "/tmp", "--song-share", "x"},
                               {"--seed", "1", "--out", "/tmp", "--lines", "0"},
                               {"--seed", "1", "--out", "/tmp", "--lines", "2.5"},
                               {"--frobnicate"}};
  for (const QStringList& args : cases) {
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_CHARNET_TRAIN), args);
    EXPECT_EQ(r.exitCode, 2) << args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains("usage:")) << args.join(' ').toStdString();
  }
}

TEST(CharnetTrain, CommittedManifestNamesOnlyTheTrainingPackages) {
  const QString manifest = QString::fromUtf8(ReadAll(QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/char_network_manifest.txt")));
  ASSERT_FALSE(manifest.isEmpty());
  QSet<QString> packages;
  const QRegularExpression line(QStringLiteral(R"(^(?:font|package): (\S+) )"), QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(manifest); it.hasNext();) packages.insert(it.next().captured(1));
  EXPECT_EQ(packages, (QSet<QString>{"fonts-liberation", "fonts-dejavu-core", "fonts-freefont-ttf"}));
  EXPECT_TRUE(manifest.contains(QRegularExpression(QStringLiteral(R"(^seed: \d+$)"),
                                                   QRegularExpression::MultilineOption)));
  EXPECT_EQ(manifest.count(QRegularExpression(QStringLiteral(R"(^network: (normal|italic) [0-3] samples \d+)"),
                                              QRegularExpression::MultilineOption)),
            8);
}
