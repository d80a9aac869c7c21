// The tools that save files, run at a file size limit below what they write (as `ulimit -f`
// sets it): they report the failure and leave the previous file whole.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>

#include "platform/testing/scratch_dir.h"

namespace {

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

struct LimitedRun {
  int exitCode = -1;
  QString err;
};

// Runs a tool whose files may not grow past `limit` bytes.
LimitedRun RunLimited(const QString& program, const QStringList& args, rlim_t limit) {
  QProcess process;
  process.setChildProcessModifier([limit] {
    std::signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails instead of ending the tool
    rlimit r{};
    getrlimit(RLIMIT_FSIZE, &r);
    r.rlim_cur = limit;
    setrlimit(RLIMIT_FSIZE, &r);
  });
  process.start(program, args);
  LimitedRun run;
  if (!process.waitForFinished(120000)) return run;
  run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.err = QString::fromLocal8Bit(process.readAllStandardError());
  return run;
}

TEST(FileSizeLimit, ToolsReportTheFailedSaveAndKeepTheOldFile) {
  ScratchDir dir;
  // A word list of letters drawn at random (a fixed sequence): its dictionary shares few endings
  // and is well over the limit.
  QByteArray words;
  uint32_t seed = 12345;
  for (int w = 0; w < 2000; ++w) {
    for (int i = 0; i < 7; ++i) {
      seed = seed * 1103515245u + 12345u;
      words += static_cast<char>('a' + (seed >> 16) % 26);
    }
    words += '\n';
  }
  const QString list = dir.file("words.txt");
  {
    QFile f(list);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(words);
  }
  const struct {
    const char* name;
    QString program;
    QStringList args;  // "OUT" stands for the output file
  } tools[] = {
      {"enfdump --save of a 7 KB score", ORVANTA_ENFDUMP,
       {"--save", "OUT", ORVANTA_SOURCE_DIR "/score/document/tests/data/fixture_score.enf"}},
      {"wdc_generate", ORVANTA_WDC_GENERATE, {list, "OUT"}},
  };
  const QByteArray old(1000, 'o');
  for (const auto& t : tools) {
    const QString out = dir.file("out");
    {
      QFile f(out);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
      f.write(old);
    }
    QStringList args = t.args;
    args.replaceInStrings(QRegularExpression("^OUT$"), out);
    const LimitedRun limited = RunLimited(t.program, args, 4096);
    EXPECT_EQ(limited.exitCode, 1) << t.name << ": " << limited.err.toStdString();
    EXPECT_FALSE(limited.err.isEmpty()) << t.name;
    EXPECT_EQ(FileBytes(out), old) << t.name;
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2) << t.name << ": no temporary file left";

    const LimitedRun free = RunLimited(t.program, args, RLIM_INFINITY);
    EXPECT_EQ(free.exitCode, 0) << t.name << ": " << free.err.toStdString();
    EXPECT_GT(FileBytes(out).size(), 4096) << t.name << ": the file is larger than the limit";
  }
}

}  // namespace
