// niffdump shows an exported file as the import reads it, imports it into an ENF file that reads
// back, and refuses a damaged file with its message.
#include <gtest/gtest.h>

#include <QFile>

#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

// Takes a score on a round trip between two programs: enfdump exports it to NIFF, niffdump prints
// that file and then imports it, and enfdump reads the imported score back. Each step needs the
// file of the step before, so a failed exit code ends the test at once. The second test gives
// niffdump a file with a header and no content, both for printing and for importing.
TEST(NiffDumpTool, ExportedScoresAreReadAndImported) {
  ScratchDir dir;
  const QString enf = QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf");
  for (const char* format : {"4", "6"}) {
    SCOPED_TRACE(format);
    const QString nif = dir.file(QStringLiteral("fixture%1.nif").arg(format));
    ASSERT_EQ(RunTool(QStringLiteral(ORVANTA_ENFDUMP), {"--niff", nif, "--format", format, enf}).exitCode, 0);
    const ToolRun dump = RunTool(QStringLiteral(ORVANTA_NIFFDUMP), {nif});
    ASSERT_EQ(dump.exitCode, 0) << dump.err.toStdString();
    EXPECT_TRUE(dump.out.contains(QStringLiteral("pages 1 systems 2 staves 4\n"))) << dump.out.toStdString();
    EXPECT_TRUE(dump.out.contains(QStringLiteral("      sthd len 28 [3:70 67 68 64] [1:"))) << dump.out.toStdString();
    // Format "4" expects "version 6a" and "6" expects "version 6b".
    EXPECT_TRUE(dump.out.startsWith(QStringLiteral("version 6%1").arg(format[0] == '4' ? 'a' : 'b')));
    const QString imported = dir.file(QStringLiteral("imported%1.enf").arg(format));
    const ToolRun import = RunTool(QStringLiteral(ORVANTA_NIFFDUMP), {"--enf", imported, nif});
    ASSERT_EQ(import.exitCode, 0) << import.err.toStdString();
    const ToolRun tree = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {imported});
    ASSERT_EQ(tree.exitCode, 0) << tree.err.toStdString();
    // The same four staves that the dump of the NIFF file counted above.
    EXPECT_EQ(tree.out.count(QStringLiteral("      staff ")), 4) << tree.out.toStdString();
  }
}

TEST(NiffDumpTool, ARefusedFileGivesItsMessage) {
  ScratchDir dir;
  const QString path = dir.file(QStringLiteral("short.nif"));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // The length is given because the text holds zero bytes: read as a C string it would end after
  // "RIFX". The 12 bytes are the id, a big-endian size of 4 and the form type, with no chunk after
  // them.
  file.write("RIFX\0\0\0\4NIFF", 12);
  file.close();
  for (const QStringList& args : {QStringList{path}, QStringList{"--enf", dir.file("out.enf"), path}}) {
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_NIFFDUMP), args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(QStringLiteral("is not a valid NIFF file !"))) << r.err.toStdString();
  }
  // Checked after both runs, so the refused import must not leave even an empty score behind.
  EXPECT_FALSE(QFile::exists(dir.file("out.enf")));
}
