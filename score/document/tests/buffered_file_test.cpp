/*
 * Runs a buffered file over small files in a scratch directory, in both directions. The reading
 * tests write the bytes first, load them with one whole-file read and then take them back through
 * typed, plain and block reads, including reads that reach past the end. The writing tests gather
 * small writes in a buffer and hand them to a save device, which leaves the target path alone
 * until Commit. One test puts a recording device underneath, so that the size and order of the
 * blocks can be checked as well as the final bytes.
 */
#include "score/document/buffered_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <cstring>

#include "platform/save_file.h"
#include "platform/testing/scratch_dir.h"

namespace {

QByteArray Contents(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// A failed ASSERT returns from this helper alone, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
// stop the test too.
void Put(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Records every block handed to the file, to show how writes are gathered.
class CountingSaveFile : public SaveFile {
 public:
  using SaveFile::SaveFile;
  std::vector<qint64> writes;

 protected:
  qint64 WriteToFile(const char* data, qint64 len) override {
    writes.push_back(len);
    return SaveFile::WriteToFile(data, len);
  }
};

TEST(BufferedFile, TypedReadsAreBigEndianAndThrowWhenShort) {
  ScratchDir dir;
  // The literal is split after \x78 because a hex escape would otherwise swallow the E and F that
  // follow. The length is 2 + 4 + 4 + 1 = 11 bytes.
  ASSERT_NO_FATAL_FAILURE(Put(dir.file("a"), QByteArray("\x01\x2B\x12\x34\x56\x78" "ENF \x7F", 11)));
  CBufferedFile f(dir.file("a"), CBufferedFile::modeRead, CBufferedFile::kRead);
  ASSERT_TRUE(f.IsOpen());
  ASSERT_NE(f.ReadWholeFile(), nullptr);
  // The bytes 01 2B give 1 x 256 + 43 = 299.
  EXPECT_EQ(f.ReadWordBE(), 299);
  EXPECT_EQ(f.ReadDWordBE(), 0x12345678u);
  // The raw read keeps the bytes in file order, so it is compared as memory and not as a number,
  // which would depend on the host.
  const uint32_t magic = f.ReadRaw32();
  EXPECT_EQ(std::memcmp(&magic, "ENF ", 4), 0);
  EXPECT_EQ(f.ReadByte(), 0x7F);
  try {
    f.ReadByte();
    FAIL() << "a read past the end must throw";
  } catch (const CFileException& e) {
    EXPECT_EQ(e.m_cause, CFileException::kGeneric);
    EXPECT_EQ(e.m_lOsError, -1);
    EXPECT_EQ(e.m_strFileName, dir.file("a"));
  }
}

TEST(BufferedFile, ReadsStraddlingTheEndAndAnEmptyFile) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Put(dir.file("a"), "abcde"));
  CBufferedFile f(dir.file("a"), CBufferedFile::modeRead, CBufferedFile::kRead);
  ASSERT_NE(f.ReadWholeFile(), nullptr);
  char buf[8] = {};
  EXPECT_EQ(f.Read(buf, 3), 3);
  EXPECT_EQ(f.Read(buf, 8), 2) << "only the bytes left";
  EXPECT_EQ(std::string(buf, 2), "de");
  EXPECT_EQ(f.Read(buf, 1), 0);

  ASSERT_NO_FATAL_FAILURE(Put(dir.file("empty"), ""));
  CBufferedFile e(dir.file("empty"), CBufferedFile::modeRead, CBufferedFile::kRead);
  EXPECT_EQ(e.ReadWholeFile(), nullptr);
  EXPECT_THROW(e.ReadRaw32(), CFileException);

  CBufferedFile missing(dir.file("none"), CBufferedFile::modeRead, CBufferedFile::kRead);
  EXPECT_FALSE(missing.IsOpen());
}

TEST(BufferedFile, WritesAreGatheredAndLargeBlocksBypassTheBuffer) {
  ScratchDir dir;
  auto device = std::make_unique<CountingSaveFile>(dir.file("out"));
  ASSERT_TRUE(device->open(QIODevice::WriteOnly));
  // Taken before the move, since the file owns the device afterwards.
  CountingSaveFile* counting = device.get();
  CBufferedFile f(std::move(device), CBufferedFile::kWrite);
  ASSERT_NE(f.AllocBuffer(8), nullptr);
  f.Write("abc", 3);
  f.Write("defg", 4);  // 7 bytes: still below the capacity
  EXPECT_TRUE(counting->writes.empty());
  f.Write("h", 1);  // exactly the room left: flushes first
  EXPECT_EQ(counting->writes, std::vector<qint64>({7}));
  f.Write("0123456789", 10);  // larger than the buffer: flushes "h", then goes straight out
  EXPECT_EQ(counting->writes, std::vector<qint64>({7, 1, 10}));
  f.WriteWordBE(0x012B);
  f.WriteDWordBE(0xA1B2C3D4);
  // The word and the double word add 6 bytes, which still fit the buffer of 8.
  EXPECT_EQ(Contents(dir.file("out")), "<missing>") << "nothing replaces the target before Commit";
  ASSERT_TRUE(f.Commit());
  EXPECT_EQ(Contents(dir.file("out")), QByteArray("abcdefgh0123456789\x01\x2B\xA1\xB2\xC3\xD4", 24));
}

TEST(BufferedFile, AnUncommittedSaveLeavesTheOldFile) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Put(dir.file("out"), "old"));
  {
    CBufferedFile f(dir.file("out"), CBufferedFile::modeCreateWrite, CBufferedFile::kWrite);
    ASSERT_TRUE(f.IsOpen());
    f.AllocBuffer(64);
    f.Write("new contents", 12);
  }
  EXPECT_EQ(Contents(dir.file("out")), "old");
}

TEST(BufferedFile, ReadGlobalBlock) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(Put(dir.file("a"), "xyz"));
  CBufferedFile f(dir.file("a"), CBufferedFile::modeRead, CBufferedFile::kRead);
  f.ReadWholeFile();
  // Starting values other than zero show that the call itself resets both outputs.
  HMEM h = 99;
  uint8_t* p = reinterpret_cast<uint8_t*>(1);
  EXPECT_EQ(f.ReadGlobalBlock(&h, &p, 0, 0), 1);
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(p, nullptr);

  ASSERT_EQ(f.ReadGlobalBlock(&h, &p, 2, 0), 1);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(std::memcmp(p, "xy", 2), 0);
  // The block comes back locked once, and the caller frees it.
  EXPECT_EQ(MemLockCount(h), 1u);
  MemFree(h);

  // Counted after the free above, so a block left behind by the failed read would show.
  const size_t live = MemLiveBlocks();
  EXPECT_EQ(f.ReadGlobalBlock(&h, &p, 5, 1), 0) << "one byte left";
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(MemLiveBlocks(), live) << "the block of a failed read is freed";
}

}  // namespace
