// Saving a file so that a failure at any step leaves the previous file whole and is reported. The
// bytes go to a temporary file beside the target; Commit flushes them, syncs them to disk and only
// then puts the file in place of the target. Every file the program writes goes through this class.
//
// Commit flushes before QSaveFile::commit because a small file's bytes stay in the device's buffer
// until commit, and a failure to write them there (a full disk, the file size limit) is not seen
// by commit, which would put the cut-short file in place of the target.
#pragma once

#include <QByteArray>
#include <QSaveFile>
#include <QString>
#include <memory>

// The steps of a save, in order; kNone while none failed.
enum class SaveStep { kNone, kOpen, kWrite, kFlush, kCommit };

class SaveFile : public QSaveFile {
 public:
  explicit SaveFile(const QString& path);
  ~SaveFile() override;

  // Creates the temporary file for writing.
  bool Open();
  // Writes every byte; a short write fails the save.
  bool Write(const void* data, qint64 size);
  bool Write(const QByteArray& bytes) { return Write(bytes.constData(), bytes.size()); }
  // Flushes and syncs the temporary file without replacing the target, so that several files can
  // be made ready before any of them replaces its target. False when this or an earlier step failed.
  bool Flush();
  // Flushes and syncs (unless Flush did), then replaces the target. False, the target left as it was
  // and the temporary file removed, when this or any earlier step failed (a write through
  // QIODevice::write too).
  bool Commit();

  // Scratch files (deleted at the next start, never read after a crash) skip the sync to disk;
  // everything else is still checked.
  void SetSyncToDisk(bool sync) { sync_ = sync; }

  SaveStep failedStep() const { return failed_; }
  // The failed step and the system's reason, for a message.
  QString FailureText() const;

 protected:
  // The device's own steps; a test device overrides them to fail.
  virtual qint64 WriteToFile(const char* data, qint64 size);
  virtual bool FlushToDisk();
  virtual bool ReplaceTarget();

  qint64 writeData(const char* data, qint64 size) final;

 private:
  bool Fail(SaveStep step);
  // Writers call Commit, never QSaveFile's commit.
  using QSaveFile::commit;

  SaveStep failed_ = SaveStep::kNone;
  bool sync_ = true;
  bool flushed_ = false;
};

// Makes the save file of a path; tests install one that makes failing devices.
class SaveFileMaker {
 public:
  virtual ~SaveFileMaker() = default;
  virtual std::unique_ptr<SaveFile> Make(const QString& path) = 0;
};
// Returns the maker installed before (nullptr: plain save files).
SaveFileMaker* SetSaveFileMaker(SaveFileMaker* maker);

// The save file for a path, not yet open.
std::unique_ptr<SaveFile> MakeSaveFile(const QString& path);

// Saves the bytes as the whole file; the step that failed, or kNone.
SaveStep SaveBytes(const QString& path, const QByteArray& bytes, QString* failure = nullptr);
// The same for a scratch file: no sync to disk.
SaveStep SaveScratchBytes(const QString& path, const QByteArray& bytes);
