// The file class of ENF files and undo snapshots: a file with an optional memory buffer in front.
// Read mode loads the whole file once and serves every read from memory; write mode gathers small
// writes and hands them to the file in large blocks. Writing goes through a SaveFile, so the target
// only changes when Commit succeeds. Short typed reads and failed writes throw CFileException.
#pragma once

#include <QFileDevice>
#include <QString>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "platform/memory.h"

class CFileException : public std::runtime_error {
 public:
  enum Cause { kGeneric = 1, kDiskFull = 14 };
  CFileException(int cause, long osError, const QString& path)
      : std::runtime_error("file error"), m_cause(cause), m_lOsError(osError), m_strFileName(path) {}
  int m_cause;
  long m_lOsError;
  QString m_strFileName;
};

class CBufferedFile {
 public:
  enum Mode : int { kRead = -1, kUnbuffered = 0, kWrite = 1 };
  enum OpenFlags : unsigned { modeRead = 0, modeCreateWrite = 1 };

  // Opens the path: read-only for modeRead, a save file (temporary until Commit) for
  // modeCreateWrite. IsOpen tells whether that worked; nothing is thrown.
  CBufferedFile(const QString& path, unsigned openFlags, int mode);
  // Works on a device the caller made (already open or not); the object owns it. A device written
  // to is a SaveFile.
  CBufferedFile(std::unique_ptr<QFileDevice> device, int mode);
  ~CBufferedFile();
  CBufferedFile(const CBufferedFile&) = delete;
  CBufferedFile& operator=(const CBufferedFile&) = delete;

  bool IsOpen() const { return m_file && m_file->isOpen(); }
  // Why the path could not be opened (NoError when it was), with the system's words for it.
  QFileDevice::FileError OpenError() const { return m_openError; }
  QString OpenErrorString() const { return m_openErrorString; }
  // The system's words for the last failure of the open file.
  QString DeviceErrorString() const { return m_file ? m_file->errorString() : m_openErrorString; }
  QString GetFilePath() const { return m_file ? m_file->fileName() : QString(); }
  int GetMode() const { return m_nMode; }

  uint8_t* AllocBuffer(int size);
  int FlushBuffer();
  void FreeBuffer();
  uint8_t* ReadWholeFile();

  // Bytes delivered; fewer at the end of the data.
  int Read(void* destination, int count);
  void Write(const void* source, int count);

  void WriteWordBE(uint16_t value);
  void WriteDWordBE(uint32_t value);
  uint8_t ReadByte();
  uint16_t ReadWordBE();
  uint32_t ReadDWordBE();
  // Four bytes in file order (magic, tags).
  uint32_t ReadRaw32();
  int ReadGlobalBlock(HMEM* handle, uint8_t** pointer, int count, int unlock);

  // Writes what is gathered and replaces the save file's target with it. False (the target left as
  // it was) when anything failed; never throws.
  bool Commit();

  // Read mode: the position reached in the buffered contents and their length.
  int GetBufferPosition() const { return m_nPos; }
  int GetBufferLength() const { return m_nHeld; }

 private:
  void BaseWrite(const void* source, int count);
  void ReadExactly(void* destination, int count);
  [[noreturn]] void ThrowReadError() const;

  std::unique_ptr<QFileDevice> m_file;
  uint8_t* m_pMemBuffer = nullptr;
  int32_t m_nPos = 0;
  int32_t m_nHeld = 0;
  int32_t m_nCapacity = 0;
  int32_t m_nMode = kUnbuffered;
  bool m_bWriteFailed = false;
  QFileDevice::FileError m_openError = QFileDevice::NoError;
  QString m_openErrorString;
};
