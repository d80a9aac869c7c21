// The character network trainer run as a program: one seed gives the same bytes, bad command lines
// are refused, and the committed manifest names only the training fonts' and more typefaces' packages.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include "tools/tests/tool_run.h"

namespace {

// A file that can't be opened gives an empty array, just as an empty file does. Two missing files
// would therefore compare equal, so a caller that expects equal contents has to check for
// emptiness as well.
QByteArray ReadAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The first run is the reference for the whole test: the second must repeat it byte for byte,
// while the later runs with extra options must differ from it in the network data.
TEST(CharnetTrain, QuickRunsWithOneSeedGiveTheSameBytes) {
  QTemporaryDir first, second;
  // Separate folders keep the second run from overwriting the first one's files before they are
  // compared.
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
  // Seed and --quick stay as in the first run, so a difference in the data comes from the two
  // shares and not from another random sequence.
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_CHARNET_TRAIN), {"--seed", "11", "--out", mixed.path(), "--quick",
                                                                    "--scan-share", "0.5", "--song-share", "0.5"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  EXPECT_NE(ReadAll(mixed.path() + "/char_network_data.cpp"), ReadAll(first.path() + "/char_network_data.cpp"));
  // The manifest has the word DIR where the real folder was given. Without that, the two runs
  // above, made in different temporary folders, could not have equal manifests.
  EXPECT_TRUE(ReadAll(mixed.path() + "/char_network_manifest.txt")
                  .contains("command: charnet_train --seed 11 --out DIR --quick --scan-share 0.5 --song-share 0.5\n"));
  // More typefaces and varied ones: the manifest names the fonts drawn, never a validation font.
  QTemporaryDir more;
  const ToolRun m = RunTool(QStringLiteral(ORVANTA_CHARNET_TRAIN), {"--seed", "11", "--out", more.path(), "--quick",
                                                                    "--typeface-share", "0.5", "--more-typefaces"});
  ASSERT_EQ(m.exitCode, 0) << m.err.toStdString();
  const QByteArray manifest = ReadAll(more.path() + "/char_network_manifest.txt");
  EXPECT_NE(ReadAll(more.path() + "/char_network_data.cpp"), ReadAll(first.path() + "/char_network_data.cpp"));
  // Checks just the end of the command line: the newline after the last option shows that nothing
  // follows it.
  EXPECT_TRUE(manifest.contains("--typeface-share 0.5 --more-typefaces\n")) << manifest.toStdString();
  EXPECT_TRUE(manifest.contains("package: fonts-ebgaramond ")) << manifest.toStdString();
  for (const char* face : {"P052", "C059", "URWGothic"}) EXPECT_FALSE(manifest.contains(face)) << face;
}

// An upright-only run trains the upright networks and writes the built-in italic ones again as they
// are, with the lines of the manifest that made them; without that manifest it writes nothing.
TEST(CharnetTrain, AnUprightOnlyRunKeepsTheBuiltInItalicNetworks) {
  // Cuts out the text from the kSources10 declaration up to, but not including, the line that
  // closes the namespace. With the markers at 500 and 900 it returns 400 bytes. A missing marker
  // gives -1, and that or a wrong order returns an empty array.
  const auto italicPart = [](const QByteArray& source) {
    const qsizetype from = source.indexOf("const uint16_t kSources10[]");
    const qsizetype to = source.indexOf("}  // namespace\n");
    return from < 0 || to < from ? QByteArray() : source.mid(from, to - from);
  };
  const QByteArray committed = ReadAll(QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/char_network_data.cpp"));
  const QByteArray committedManifest = ReadAll(QStringLiteral(ORVANTA_SOURCE_DIR "/ocr/char_network_manifest.txt"));
  // Were the marker gone from the committed source, both italic parts could be empty and the
  // comparison below would pass without comparing anything.
  ASSERT_FALSE(italicPart(committed).isEmpty());

  // This folder stays without a manifest, so the command line is well formed but the run can't go
  // on: exit code 1, not the 2 of a usage error.
  QTemporaryDir bare;
  const ToolRun refused =
      RunTool(QStringLiteral(ORVANTA_CHARNET_TRAIN), {"--seed", "11", "--out", bare.path(), "--quick", "--upright-only"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(refused.err.contains("--upright-only needs the manifest")) << refused.err.toStdString();
  EXPECT_FALSE(QFile::exists(bare.path() + "/char_network_data.cpp"));

  QTemporaryDir dir;
  // The committed manifest goes to the path where the run writes its own, so the same file is
  // input here and output when it is read again below.
  QFile manifest(dir.path() + "/char_network_manifest.txt");
  ASSERT_TRUE(manifest.open(QIODevice::WriteOnly));
  ASSERT_EQ(manifest.write(committedManifest), committedManifest.size());
  // Closing flushes the buffered bytes; the trainer is another process and would otherwise find a
  // short or empty file.
  manifest.close();
  const ToolRun r = RunTool(QStringLiteral(ORVANTA_CHARNET_TRAIN),
                            {"--seed", "11", "--out", dir.path(), "--quick", "--scan-share", "0.5", "--upright-only"});
  ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
  const QByteArray written = ReadAll(dir.path() + "/char_network_data.cpp");
  EXPECT_EQ(italicPart(written), italicPart(committed));
  // With the italic part shown to be equal, a difference in the whole file must lie outside that
  // part.
  EXPECT_NE(written, committed) << "the upright networks are trained";
  const QString text = QString::fromUtf8(ReadAll(dir.path() + "/char_network_manifest.txt"));
  EXPECT_TRUE(text.contains("command: charnet_train --seed 11 --out DIR --quick --scan-share 0.5 --upright-only\n"));
  // Group 1 takes the network line without its "(kept as built in)" ending. A line "network:
  // italic 2 samples 500 x (kept as built in)" gives "network: italic 2 samples 500 x", which must
  // occur in the committed manifest.
  for (int a = 0; a < 4; ++a) {
    const QRegularExpression kept(QStringLiteral("^(network: italic %1 samples \\d+.*) \\(kept as built in\\)$").arg(a),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = kept.match(text);
    ASSERT_TRUE(m.hasMatch()) << a;
    EXPECT_TRUE(committedManifest.contains(m.captured(1).toUtf8())) << a;
  }
}

TEST(CharnetTrain, RefusesBadCommandLines) {
  // The cases cover a missing seed or folder, a seed that is no number, incomplete or unknown
  // --evaluate choices, shares outside 0 to 1 or not numeric, line counts that are zero or
  // fractional, and an unknown option.
  const QStringList cases[] = {{},
                               {"--seed", "1"},
                               {"--out", "/tmp"},
                               {"--seed", "x1", "--out", "/tmp"},
                               {"--evaluate"},
                               {"--evaluate", "--fonts", "other"},
                               {"--evaluate", "--fonts", "heldout", "--dpi", "150"},
                               {"--seed", "1", "--out", "/tmp", "--scan-share", "1.5"},
                               {"--seed", "1", "--out", "/tmp", "--song-share", "x"},
                               {"--seed", "1", "--out", "/tmp", "--typeface-share", "-0.5"},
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
  // A set, because several fonts can come from one package and then name it on several lines.
  QSet<QString> packages;
  // Takes the word after "font: " or "package: " at the start of a line; the multiline option lets
  // ^ match at each line and not just at the start of the text.
  const QRegularExpression line(QStringLiteral(R"(^(?:font|package): (\S+) )"), QRegularExpression::MultilineOption);
  for (auto it = line.globalMatch(manifest); it.hasNext();) packages.insert(it.next().captured(1));
  // The training fonts and the more typefaces; of fonts-urw-base35 only Bookman, never a validation face.
  EXPECT_EQ(packages, (QSet<QString>{"fonts-liberation", "fonts-dejavu-core", "fonts-freefont-ttf", "fonts-ebgaramond",
                                     "fonts-sil-charis", "fonts-sil-gentium", "fonts-cardo", "fonts-adf-baskervald",
                                     "fonts-adf-accanthis", "fonts-vollkorn", "fonts-urw-base35", "fonts-go",
                                     "fonts-open-sans", "fonts-lato", "fonts-dejavu-extra"}));
  // The package name fonts-urw-base35 can't tell Bookman from the validation faces, so these are
  // looked for by the start of their own names, hyphen included.
  for (const char* validation : {"P052-", "C059-", "URWGothic-"}) EXPECT_FALSE(manifest.contains(validation)) << validation;
  EXPECT_TRUE(manifest.contains(QRegularExpression(QStringLiteral(R"(^seed: \d+$)"),
                                                   QRegularExpression::MultilineOption)));
  // Two styles with the numbers 0 to 3 make eight network lines.
  EXPECT_EQ(manifest.count(QRegularExpression(QStringLiteral(R"(^network: (normal|italic) [0-3] samples \d+)"),
                                              QRegularExpression::MultilineOption)),
            8);
}
