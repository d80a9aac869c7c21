// Save files for tests, and makers that hand one to every save while they live:
//   FailingSaves fail(SaveStep::kFlush);   // each save fails at that step, as a full disk or
//   EXPECT_FALSE(SaveSomething(path));     // the file size limit makes it fail
//   MemorySaves memory;                    // each save's bytes stay in memory: for tests that
//   SaveSomething(path); memory.saved;     // save thousands of times
#pragma once

#include <QByteArray>
#include <cstring>
#include <memory>

#include "platform/save_file.h"

class FailingSaveFile : public SaveFile {
 public:
  // kWrite fails the write that would pass `writeLimit` bytes; kFlush and kCommit fail that step
  // after every write went through.
  FailingSaveFile(const QString& path, SaveStep step, qint64 writeLimit)
      : SaveFile(path), step_(step), writeLimit_(writeLimit) {}

 protected:
  qint64 WriteToFile(const char* data, qint64 size) override {
    if (step_ == SaveStep::kWrite && written_ + size > writeLimit_) return -1;
    written_ += size;
    return SaveFile::WriteToFile(data, size);
  }
  bool FlushToDisk() override { return step_ != SaveStep::kFlush && SaveFile::FlushToDisk(); }
  bool ReplaceTarget() override { return step_ != SaveStep::kCommit && SaveFile::ReplaceTarget(); }

 private:
  SaveStep step_;
  qint64 writeLimit_;
  qint64 written_ = 0;
};

class FailingSaves : public SaveFileMaker {
 public:
  explicit FailingSaves(SaveStep step, qint64 writeLimit = 0)
      : step_(step), writeLimit_(writeLimit), previous_(SetSaveFileMaker(this)) {}
  ~FailingSaves() override { SetSaveFileMaker(previous_); }
  FailingSaves(const FailingSaves&) = delete;
  FailingSaves& operator=(const FailingSaves&) = delete;

  std::unique_ptr<SaveFile> Make(const QString& path) override {
    ++made_;
    return std::make_unique<FailingSaveFile>(path, step_, writeLimit_);
  }
  // How many saves were made while installed.
  int made() const { return made_; }

 private:
  SaveStep step_;
  qint64 writeLimit_;
  SaveFileMaker* previous_;
  int made_ = 0;
};

class MemorySaves : public SaveFileMaker {
 public:
  MemorySaves() : previous_(SetSaveFileMaker(this)) {}
  ~MemorySaves() override { SetSaveFileMaker(previous_); }
  MemorySaves(const MemorySaves&) = delete;
  MemorySaves& operator=(const MemorySaves&) = delete;

  std::unique_ptr<SaveFile> Make(const QString& path) override { return std::make_unique<File>(path, *this); }

  QByteArray saved;  // the bytes of the last committed save

 private:
  // Writes at the device's position into memory; commits into `saved`, leaving the target alone.
  class File : public SaveFile {
   public:
    File(const QString& path, MemorySaves& owner) : SaveFile(path), owner_(owner) {}

   protected:
    qint64 WriteToFile(const char* data, qint64 size) override {
      const qint64 at = pos();
      if (at + size > bytes_.size()) bytes_.resize(at + size, '\0');
      std::memcpy(bytes_.data() + at, data, static_cast<size_t>(size));
      return size;
    }
    bool FlushToDisk() override { return true; }
    bool ReplaceTarget() override {
      owner_.saved = bytes_;
      return true;
    }

   private:
    MemorySaves& owner_;
    QByteArray bytes_;
  };

  SaveFileMaker* previous_;
};
