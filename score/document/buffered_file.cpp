/*
 * Reads and writes a file through an optional memory buffer. For reading, ReadWholeFile fills the
 * buffer and Read copies out of it, with m_nPos as the position and m_nHeld as the length; for
 * writing, m_nPos counts the bytes gathered but not yet passed on. Without a buffer both go
 * straight to the device. A writer must finish with Commit, or the target is not replaced.
 */
#include "score/document/buffered_file.h"

#include <QFile>
#include <cstring>
#include <new>

#include "platform/save_file.h"

CBufferedFile::CBufferedFile(const QString& path, unsigned openFlags, int mode) : m_nMode(mode) {
  if (openFlags == modeCreateWrite) {
    std::unique_ptr<SaveFile> file = MakeSaveFile(path);
    if (file->Open()) m_file = std::move(file);
  } else {
    auto file = std::make_unique<QFile>(path);
    if (file->open(QIODevice::ReadOnly)) {
      m_file = std::move(file);
    } else {
      // The QFile is destroyed at the end of this branch, so its error is copied out first.
      m_openError = file->error();
      m_openErrorString = file->errorString();
    }
  }
}

CBufferedFile::CBufferedFile(std::unique_ptr<QFileDevice> device, int mode) : m_file(std::move(device)), m_nMode(mode) {}

CBufferedFile::~CBufferedFile() {
  // A save file that was not committed is discarded with its device, so a failure here loses nothing.
  try {
    // Flushing can throw, and an exception leaving a destructor would end the program.
    FreeBuffer();
  } catch (const CFileException&) {
  }
}

// Flushes and releases an earlier buffer first, which in write mode can throw. A null result
// leaves the object usable, only unbuffered.
uint8_t* CBufferedFile::AllocBuffer(int size) {
  FreeBuffer();
  if (m_nMode == kUnbuffered || size <= 0) return nullptr;
  m_pMemBuffer = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
  if (m_pMemBuffer) m_nCapacity = size;
  return m_pMemBuffer;
}

int CBufferedFile::FlushBuffer() {
  if (!m_pMemBuffer) return 0;
  if (m_nMode == kRead) {
    // In read mode flushing means forgetting the contents; nothing is written.
    m_nHeld = m_nPos = 0;
    return 0;
  }
  if (m_nPos > 0) {
    const int n = m_nPos;
    // Reset before writing, so that after a failed write a later flush, such as the destructor's,
    // does not send the same bytes again.
    m_nPos = 0;
    BaseWrite(m_pMemBuffer, n);
  }
  return 0;
}

void CBufferedFile::FreeBuffer() {
  if (!m_pMemBuffer) return;
  // Frees the buffer and clears its counters even when FlushBuffer throws.
  struct Release {
    CBufferedFile* f;
    ~Release() {
      delete[] f->m_pMemBuffer;
      f->m_pMemBuffer = nullptr;
      f->m_nPos = f->m_nHeld = f->m_nCapacity = 0;
    }
  } release{this};
  FlushBuffer();
}

uint8_t* CBufferedFile::ReadWholeFile() {
  if (!m_file) return nullptr;
  const qint64 length = m_file->size();
  m_file->seek(0);
  FreeBuffer();
  // Sizes and positions are 32-bit signed numbers, which sets the upper limit.
  if (length <= 0 || length > 0x7FFFFFFF) return nullptr;
  if (!AllocBuffer(static_cast<int>(length))) return nullptr;
  const qint64 got = m_file->read(reinterpret_cast<char*>(m_pMemBuffer), length);
  if (got <= 0) {
    FreeBuffer();
    return nullptr;
  }
  // Holds what was really delivered, which may be less than the size asked for.
  m_nHeld = static_cast<int32_t>(got);
  m_nPos = 0;
  return m_pMemBuffer;
}

int CBufferedFile::Read(void* destination, int count) {
  if (count <= 0) return 0;
  if (!m_pMemBuffer) {
    if (!m_file) return 0;
    const qint64 got = m_file->read(static_cast<char*>(destination), count);
    return got > 0 ? static_cast<int>(got) : 0;
  }
  if (m_nHeld <= 0) return 0;
  // With 10 bytes held and the position at 8, a request for 4 delivers 2 and the next one 0.
  if (count > m_nHeld - m_nPos) count = m_nHeld - m_nPos;
  if (count <= 0) return 0;
  std::memcpy(destination, m_pMemBuffer + m_nPos, static_cast<size_t>(count));
  m_nPos += count;
  return count;
}

void CBufferedFile::BaseWrite(const void* source, int count) {
  if (count <= 0) return;
  if (!m_file || m_file->write(static_cast<const char*>(source), count) != count) {
    // The flag stays set, so Commit refuses even if the caller swallowed the exception.
    m_bWriteFailed = true;
    throw CFileException(CFileException::kDiskFull, -1, GetFilePath());
  }
}

void CBufferedFile::Write(const void* source, int count) {
  if (count <= 0) return;
  if (!m_pMemBuffer) {
    BaseWrite(source, count);
    return;
  }
  // With a capacity of 100 and 90 bytes gathered, 9 more are added, but 10 more first flush the 90
  // and then start the buffer anew. Flushing first also keeps the order when a large block
  // bypasses the buffer.
  if (m_nPos + count < m_nCapacity) {
    std::memcpy(m_pMemBuffer + m_nPos, source, static_cast<size_t>(count));
    m_nPos += count;
    return;
  }
  FlushBuffer();
  if (count < m_nCapacity) {
    std::memcpy(m_pMemBuffer, source, static_cast<size_t>(count));
    m_nPos = count;
  } else {
    BaseWrite(source, count);
  }
}

void CBufferedFile::WriteWordBE(uint16_t value) {
  const uint8_t b[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Write(b, 2);
}

void CBufferedFile::WriteDWordBE(uint32_t value) {
  const uint8_t b[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                        static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  Write(b, 4);
}

void CBufferedFile::ThrowReadError() const { throw CFileException(CFileException::kGeneric, -1, GetFilePath()); }

// Turns a short read into an exception, so the typed reads never return a partly filled value.
void CBufferedFile::ReadExactly(void* destination, int count) {
  if (Read(destination, count) != count) ThrowReadError();
}

uint8_t CBufferedFile::ReadByte() {
  uint8_t b = 0;
  ReadExactly(&b, 1);
  return b;
}

uint16_t CBufferedFile::ReadWordBE() {
  uint8_t b[2];
  ReadExactly(b, 2);
  return static_cast<uint16_t>(b[0] << 8 | b[1]);
}

uint32_t CBufferedFile::ReadDWordBE() {
  uint8_t b[4];
  ReadExactly(b, 4);
  // The top byte is widened to unsigned before the shift, as 0x80 or more shifted by 24 would not
  // fit a signed int.
  return static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 | static_cast<uint32_t>(b[2]) << 8 | b[3];
}

uint32_t CBufferedFile::ReadRaw32() {
  uint32_t v = 0;
  ReadExactly(&v, 4);
  return v;
}

// Returns 0 on failure instead of throwing, with handle and pointer left cleared. A count of zero
// or less succeeds with both cleared.
int CBufferedFile::ReadGlobalBlock(HMEM* handle, uint8_t** pointer, int count, int unlock) {
  *handle = 0;
  *pointer = nullptr;
  if (count <= 0) return 1;
  const HMEM h = MemAlloc(MEM_MOVEABLE | MEM_ZEROINIT, static_cast<size_t>(count));
  if (!h) return 0;
  auto* p = static_cast<uint8_t*>(MemLock(h));
  if (!p || Read(p, count) != count) {
    MemFree(h);
    return 0;
  }
  *handle = h;
  // With unlock the caller gets only the handle; without it the block stays locked and the pointer
  // is handed over as well.
  if (unlock)
    MemUnlock(h);
  else
    *pointer = p;
  return 1;
}

bool CBufferedFile::Commit() {
  if (!m_file || m_bWriteFailed) return false;
  try {
    FlushBuffer();
  } catch (const CFileException&) {
    return false;
  }
  // Only a SaveFile can be committed; with any other device, such as a file opened for reading,
  // the answer is false.
  if (auto* save = dynamic_cast<SaveFile*>(m_file.get())) return save->Commit();
  return false;
}
