// enfdump --niff exports the real scores in every NIFF and FFIN format, and the independent
// checker accepts every file written.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "platform/testing/scratch_dir.h"
#include "tools/tests/tool_run.h"

namespace {

// Runs enfdump and a Python checker as child processes and judges them by exit code, printed text
// and the files they leave in a scratch folder. The main test first exports two scores, then gives
// the whole list of paths to the checker in one run, and last makes its damaged copies from the
// first export, so the exports have to come before the rest. The two tests after it look at how
// enfdump fails and need no checker.
const QString kNiffChecker = QStringLiteral(ORVANTA_SOURCE_DIR "/interchange/niff/tests/checker/niff_check.py");

// All the files go into one checker process, so its closing summary counts them together.
ToolRun RunNiffChecker(const QStringList& files) {
  return RunTool(QStringLiteral("/usr/bin/python3"), QStringList{kNiffChecker} + files, 120000);
}

}  // namespace

TEST(NiffExportTool, RealScoresPassTheChecker) {
  ScratchDir dir;
  QStringList written;
  for (const char* name : {"fixture_score", "symbols_score"}) {
    const QString enf = QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/%1.enf").arg(name);
    for (int format = 4; format <= 7; ++format) {
      SCOPED_TRACE(std::string(name) + " format " + std::to_string(format));
      const QString out = dir.file(QStringLiteral("%1_%2.nif").arg(name).arg(format));
      const ToolRun r = RunTool(QStringLiteral(ORVANTA_ENFDUMP),
                                {"--niff", out, "--format", QString::number(format), enf}, 120000);
      ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
      // The whole output is compared, not searched: after the trim only the path and the result
      // line may remain, so one more printed line fails the test.
      EXPECT_EQ(r.out.trimmed(), out + "\nresult 0");
      written << out;
    }
  }
  const ToolRun check = RunNiffChecker(written);
  EXPECT_EQ(check.exitCode, 0) << check.out.toStdString() << check.err.toStdString();
  // Two scores times formats 4, 5, 6 and 7 make 8 files. A score or format added to the loops
  // above changes this number.
  EXPECT_TRUE(check.out.endsWith(QStringLiteral("8 passed, 0 failed\n"))) << check.out.toStdString();
  // The listing for diagnosis: one line per chunk with its fields and tags.
  const ToolRun listing = RunTool(QStringLiteral("/usr/bin/python3"), {kNiffChecker, "--list", written.front()}, 120000);
  EXPECT_EQ(listing.exitCode, 0) << listing.out.toStdString();
  EXPECT_TRUE(listing.out.contains(QStringLiteral("'note' shape=4"))) << listing.out.toStdString();
  EXPECT_TRUE(listing.out.contains(QStringLiteral("LIST 'staf'"))) << listing.out.toStdString();

  // The checker is not a rubber stamp: damaged copies of a good file are refused.
  QFile good(written.front());
  ASSERT_TRUE(good.open(QIODevice::ReadOnly));
  const QByteArray bytes = good.readAll();
  const struct {
    const char* name;
    QByteArray bytes;
  } damaged[] = {
      {"cut short", bytes.left(bytes.size() - 3)},
      {"form type", QByteArray(bytes).replace(8, 4, "NOPE")},
      {"string offset past the table", [&] {
         QByteArray b = bytes;
         // The search for "part" starts at "prts", so the same four letters earlier in the file
         // are not taken. The index points at the chunk's id: + 10 steps over 4 bytes of id, 4 of
         // size and 2 of data.
         const qsizetype part = b.indexOf("part", b.indexOf("prts"));  // the first part chunk's name offset
         b[part + 10] = '\x7f';
         return b;
       }()},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.name);
    const QString path = dir.file(QStringLiteral("damaged.nif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(d.bytes);
    // Closing writes out what QFile still buffers; the checker is another process and would
    // otherwise read a shorter file.
    file.close();
    const ToolRun r = RunNiffChecker({path});
    // An uncaught Python exception also exits with 1, so it is the summary line that shows the
    // checker judged the file.
    EXPECT_EQ(r.exitCode, 1) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("0 passed, 1 failed"))) << r.out.toStdString();
  }
}

// A save that cannot be written says why on standard error and fails.
TEST(NiffExportTool, AnUnwritableFileIsReported) {
  const QString enf = QStringLiteral(ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf");
  for (int format : {6, 7}) {
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_ENFDUMP),
                              {"--niff", "/nonexistent/out.nif", "--format", QString::number(format), enf}, 120000);
    EXPECT_EQ(r.exitCode, 2) << format;
    EXPECT_TRUE(r.err.contains(QStringLiteral("enfdump: /nonexistent/out.nif could not be written"))) << r.err.toStdString();
  }
}

// 3 and 8 lie just outside the formats 4 to 7 exported above, and x is no number. The expected
// text is the usage of the option, so neither a real input file nor a scratch folder is needed.
TEST(NiffExportTool, ABadFormatIsRefused) {
  for (const char* format : {"3", "8", "x"}) {
    const ToolRun r = RunTool(QStringLiteral(ORVANTA_ENFDUMP), {"--niff", "out.nif", "--format", format, "in.enf"});
    EXPECT_EQ(r.exitCode, 2) << format;
    EXPECT_TRUE(r.err.contains(QStringLiteral("--niff OUT.nif --format"))) << format;
  }
}
