// recognize run as a program on a PDF: the file is converted into a temporary folder first.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

namespace {

// Runs the recognizer on a scratch copy of a PDF and checks its JSON and the files left behind,
// then runs it on plain text named as a PDF and expects exit code 1 with a conversion message.
ToolRun RunRecognize(const QStringList& args) { return RunTool(QStringLiteral(ORVANTA_RECOGNIZE), args); }

TEST(RecognizePdf, APdfIsReadLikeAPageImage) {
  ScratchDir dir;
  // The upper-case extension makes the run depend on PDFs being accepted under that spelling too.
  const QString pdf = dir.file(QStringLiteral("STAVES.PDF"));
  ASSERT_TRUE(QFile::copy(QStringLiteral(ORVANTA_SOURCE_DIR "/image/import/tests/data/staves.pdf"), pdf));
  const ToolRun run = RunRecognize({QStringLiteral("--staves-json"), pdf, QStringLiteral("--page"), QStringLiteral("2")});
  ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("\"resolution\": 350"))) << run.out.toStdString();
  EXPECT_EQ(run.out.count(QStringLiteral("\"system\"")), 8) << run.out.toStdString();
  // Must come before notes.pdf is created in the same folder, which would add a second entry.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"STAVES.PDF"}) << "nothing written beside the PDF";

  QFile text(dir.file(QStringLiteral("notes.pdf")));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a PDF\n");
  // Closing flushes the buffered text, so the tool finds it on disk.
  text.close();
  const ToolRun damaged = RunRecognize({QStringLiteral("--staves-json"), text.fileName()});
  EXPECT_EQ(damaged.exitCode, 1);
  EXPECT_TRUE(damaged.err.contains(QStringLiteral("PDF to Tiff conversion failed"))) << damaged.err.toStdString();
}

}  // namespace
