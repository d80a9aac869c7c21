/*
 * Checks that a save either replaces a file completely or leaves the old contents, and that the
 * step which failed is reported. Failures come from two sources: FailingSaves makes a chosen step
 * fail, and FileSizeLimit has the system itself refuse the bytes. Each case saves an old version
 * first, arms the failure, saves again and then looks at the file and its folder.
 */
#include "platform/save_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QDir>
#include <QFile>
#include <csignal>

#include "platform/testing/save_file_doubles.h"
#include "platform/testing/scratch_dir.h"

namespace {

// The marker text tells a file that cannot be opened from one that is empty.
QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Hidden files are listed too, so a temporary file whose name starts with a dot is also found.
QStringList FolderFiles(const ScratchDir& dir) { return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden); }

// Lowers the file size limit of this process for the life of the object, as `ulimit -f` does;
// writes past it fail with EFBIG instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &previous_);
    // SIGXFSZ ends the process by default, so it is ignored before the limit drops. Only the soft
    // limit is lowered; the hard one stays, which lets the destructor raise the soft limit again
    // without privileges.
    previousSignal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = previous_;
    lowered.rlim_cur = bytes;
    set_ = setrlimit(RLIMIT_FSIZE, &lowered) == 0;
  }
  ~FileSizeLimit() {
    // The limit goes back first: with the signal handler restored while the limit was still low, a
    // write in between could end the process.
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousSignal_);
  }
  bool set() const { return set_; }

 private:
  rlimit previous_{};
  void (*previousSignal_)(int) = nullptr;
  bool set_ = false;
};

TEST(SaveFile, EachFailingStepIsReportedAndLeavesTheOldFile) {
  const QByteArray bytes(3000, 'n');
  // writeLimit is the number of bytes accepted before a write fails; 2999 of 3000 makes the very
  // last byte fail.
  const struct {
    SaveStep step;
    qint64 writeLimit;
  } cases[] = {{SaveStep::kWrite, 0}, {SaveStep::kWrite, 2999}, {SaveStep::kFlush, 0}, {SaveStep::kCommit, 0}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const QString path = dir.file("kept");
    ASSERT_EQ(SaveBytes(path, "old"), SaveStep::kNone);
    // Armed after the old version is saved, so it meets only the save under test, and made() is 1.
    FailingSaves fail(c.step, c.writeLimit);
    QString failure;
    EXPECT_EQ(SaveBytes(path, bytes, &failure), c.step) << static_cast<int>(c.step);
    EXPECT_EQ(fail.made(), 1);
    EXPECT_FALSE(failure.isEmpty());
    EXPECT_EQ(FileBytes(path), "old") << static_cast<int>(c.step);
    EXPECT_EQ(FolderFiles(dir), QStringList{"kept"}) << "no temporary file left behind";
  }
}

TEST(SaveFile, WritesPastAFailureAreRefusedAndOpenFailuresReported) {
  ScratchDir dir;
  const QString path = dir.file("kept");
  ASSERT_EQ(SaveBytes(path, "old"), SaveStep::kNone);
  {
    FailingSaves fail(SaveStep::kWrite, 4);
    std::unique_ptr<SaveFile> file = MakeSaveFile(path);
    ASSERT_TRUE(file->Open());
    // These four bytes use up the limit exactly, so the next single byte is the first to fail.
    EXPECT_EQ(file->write("abcd", 4), 4);
    EXPECT_EQ(file->write("e", 1), -1) << "through QIODevice, as image writers do";
    EXPECT_EQ(file->write("f", 1), -1) << "nothing after the first failure";
    // A failed write has to make Commit refuse as well, or a file cut short would replace the old
    // one.
    EXPECT_FALSE(file->Commit());
    EXPECT_EQ(file->failedStep(), SaveStep::kWrite);
  }
  EXPECT_EQ(FileBytes(path), "old");
  QString failure;
  EXPECT_EQ(SaveBytes(dir.file("missing/x"), "new", &failure), SaveStep::kOpen);
  EXPECT_TRUE(failure.startsWith("cannot create")) << failure.toStdString();
  EXPECT_EQ(SaveBytes(path, "new"), SaveStep::kNone);
  EXPECT_EQ(FileBytes(path), "new");
  EXPECT_EQ(SaveScratchBytes(path, "scratch"), SaveStep::kNone);
  EXPECT_EQ(FileBytes(path), "scratch");
}

TEST(SaveFile, TheFileSizeLimitFailsTheSaveWithTheOldFileKept) {
  // A small file reaches the disk only when flushed, a large one while written: both are caught,
  // for scratch files (not synced) too.
  const struct {
    qsizetype size;
    SaveStep step;
    bool scratch;
  } cases[] = {{7 * 1024, SaveStep::kFlush, false},
               {40 * 1024, SaveStep::kWrite, false},
               {7 * 1024, SaveStep::kFlush, true},
               {40 * 1024, SaveStep::kWrite, true}};
  for (const auto& c : cases) {
    ScratchDir dir;
    const QString path = dir.file("score");
    const QByteArray old(1000, 'o');
    ASSERT_EQ(SaveBytes(path, old), SaveStep::kNone);
    SaveStep step;
    QString failure;
    {
      // The limit covers the save alone. The step is kept outside the block so that the checks,
      // and whatever they print to a file, run with the old limit back.
      FileSizeLimit limit(4096);
      ASSERT_TRUE(limit.set());
      step = c.scratch ? SaveScratchBytes(path, QByteArray(c.size, 'n')) : SaveBytes(path, QByteArray(c.size, 'n'), &failure);
    }
    EXPECT_EQ(step, c.step) << c.size << (c.scratch ? " scratch" : "") << ": " << failure.toStdString();
    EXPECT_EQ(FileBytes(path), old) << c.size;
    EXPECT_EQ(FolderFiles(dir), QStringList{"score"}) << c.size;
  }
}

}  // namespace
