/*
 * Runs a save as a chain of steps over QSaveFile (open, write, flush, replace) and keeps the first
 * one that failed in failed_, after which the save cannot succeed any more. Bytes go from Write
 * through writeData to WriteToFile; Commit runs Flush first and calls ReplaceTarget only when that
 * succeeded. SaveBytes and SaveScratchBytes drive the whole chain on a file from the installed
 * maker.
 */
#include "platform/save_file.h"

#include <unistd.h>

#include "platform/service_slot.h"

namespace {

class PlainSaveFiles : public SaveFileMaker {
 public:
  std::unique_ptr<SaveFile> Make(const QString& path) override { return std::make_unique<SaveFile>(path); }
};
PlainSaveFiles g_plainSaveFiles;
ServiceSlot<SaveFileMaker> g_saveFileMaker(g_plainSaveFiles);

}  // namespace

SaveFile::SaveFile(const QString& path) : QSaveFile(path) {}

// The base class removes a temporary file that was not committed.
SaveFile::~SaveFile() = default;

bool SaveFile::Open() {
  if (failed_ != SaveStep::kNone) return false;
  return open(QIODevice::WriteOnly) || Fail(SaveStep::kOpen);
}

bool SaveFile::Write(const void* data, qint64 size) {
  if (size <= 0) return failed_ == SaveStep::kNone;
  return write(static_cast<const char*>(data), size) == size || Fail(SaveStep::kWrite);
}

// QIODevice::write ends up here too, so a failure is recorded even when a caller bypasses Write
// and ignores the result.
qint64 SaveFile::writeData(const char* data, qint64 size) {
  if (failed_ != SaveStep::kNone) return -1;
  const qint64 written = WriteToFile(data, size);
  if (written != size) Fail(SaveStep::kWrite);
  return written;
}

qint64 SaveFile::WriteToFile(const char* data, qint64 size) { return QSaveFile::writeData(data, size); }

bool SaveFile::FlushToDisk() {
  // fsync covers only what the system has received, so the device's own buffer has to be emptied
  // first.
  if (!flush() || error() != QFileDevice::NoError) return false;
  const int fd = handle();
  return !sync_ || fd < 0 || fsync(fd) == 0;
}

bool SaveFile::ReplaceTarget() { return QSaveFile::commit(); }

bool SaveFile::Flush() {
  // Flushing or committing a file that is not open counts as a failed open, unless an earlier step
  // already failed.
  if (failed_ == SaveStep::kNone && !isOpen()) Fail(SaveStep::kOpen);
  if (failed_ == SaveStep::kNone && !flushed_ && !FlushToDisk()) Fail(SaveStep::kFlush);
  flushed_ = failed_ == SaveStep::kNone;
  return flushed_;
}

bool SaveFile::Commit() {
  if (Flush() && !ReplaceTarget()) Fail(SaveStep::kCommit);
  return failed_ == SaveStep::kNone;
}

bool SaveFile::Fail(SaveStep step) {
  // A later failure does not overwrite the first. The result is false so that callers can end a
  // step with "|| Fail(...)".
  if (failed_ == SaveStep::kNone) failed_ = step;
  // Nothing more reaches the target: the temporary file goes with the object.
  if (isOpen()) cancelWriting();
  return false;
}

QString SaveFile::FailureText() const {
  // Indexed by SaveStep, so the order must match the enum: kWrite is 2 and gives "cannot write".
  static const char* const kSteps[] = {"", "cannot create", "cannot write", "cannot flush", "cannot replace"};
  const QString step = QString::fromLatin1(kSteps[static_cast<int>(failed_)]);
  const QString reason = errorString();
  return reason.isEmpty() || reason == QLatin1String("Unknown error") ? step : step + ": " + reason;
}

SaveFileMaker* SetSaveFileMaker(SaveFileMaker* maker) { return g_saveFileMaker.Install(maker); }

std::unique_ptr<SaveFile> MakeSaveFile(const QString& path) { return g_saveFileMaker.Get().Make(path); }

namespace {

SaveStep SaveWholeFile(const QString& path, const QByteArray& bytes, bool sync, QString* failure) {
  std::unique_ptr<SaveFile> file = MakeSaveFile(path);
  file->SetSyncToDisk(sync);
  // The chain stops at the first step that fails, so Commit never runs after a failed write.
  const bool saved = file->Open() && file->Write(bytes) && file->Commit();
  // The text must be taken while the file object still exists; on success the caller's string is
  // left untouched.
  if (!saved && failure) *failure = file->FailureText();
  return file->failedStep();
}

}  // namespace

SaveStep SaveBytes(const QString& path, const QByteArray& bytes, QString* failure) {
  return SaveWholeFile(path, bytes, true, failure);
}

SaveStep SaveScratchBytes(const QString& path, const QByteArray& bytes) { return SaveWholeFile(path, bytes, false, nullptr); }
