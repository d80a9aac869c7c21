/*
 * Checks the lowest layer of MIDI file access: variable-length numbers, status and data bytes,
 * chunk sizes, and the exception class thrown for each sort of failure. The readers and writers
 * work on in-memory buffers, so results are compared byte for byte. Status reading remembers the
 * last status and any data byte handed back between calls, which makes the order of calls matter.
 */
#include <gtest/gtest.h>

#include "midi/model/tests/midi_test_support.h"

namespace {

class MidiFileIo : public ::testing::Test {
 protected:
  // A status remembered from another test would let a stray data byte pass as running status.
  void SetUp() override { TheMidiReadState() = MidiReadState{}; }
};

TEST_F(MidiFileIo, VarLenWrite) {
  // Seven bits go in each byte, highest first, with the top bit set on all but the last: 0x80
  // becomes 0x81 0x00. The values sit on both sides of each change in length, up to the largest
  // that fits four bytes.
  const struct {
    uint32_t value;
    QByteArray bytes;
  } cases[] = {
      {0, Bytes({0x00})},
      {0x40, Bytes({0x40})},
      {0x7F, Bytes({0x7F})},
      {0x80, Bytes({0x81, 0x00})},
      {0x2000, Bytes({0xC0, 0x00})},
      {0x3FFF, Bytes({0xFF, 0x7F})},
      {0x4000, Bytes({0x81, 0x80, 0x00})},
      {0x0FFFFFFF, Bytes({0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const auto& c : cases) {
    ByteWriter w;
    CMidiObject::WriteVarLen(w.handle(), c.value);
    EXPECT_EQ(w.bytes().toHex(), c.bytes.toHex()) << std::hex << c.value;
    // Reads the expected bytes, not the written ones, so matching mistakes in writer and reader
    // cannot hide each other.
    ByteReader r(c.bytes);
    EXPECT_EQ(CMidiObject::ReadVarLen(r.handle()), c.value) << std::hex << c.value;
  }
}

TEST_F(MidiFileIo, ReadErrorsByClass) {
  {
    ByteReader r(Bytes({0x81, 0x80}));
    EXPECT_THROW(CMidiObject::ReadVarLen(r.handle()), CMidiObject::CmmioError_NotRead);
  }
  {
    ByteReader r(Bytes({0x3C}));
    EXPECT_THROW(CMidiObject::ReadStatusByte(r.handle()), CMidiObject::CmmioError_BadStat)
        << "a data byte before any status";
  }
  TheMidiReadState() = MidiReadState{};
  {
    // 0x80 has its top bit set, so it cannot be a data byte; the input is long enough but its
    // content is wrong, hence a different class from a short read.
    ByteReader r(Bytes({0x90, 0x3C, 0x80}));
    CMidiObject::ReadStatusByte(r.handle());
    CMidiObject::ReadDataByte(r.handle());
    EXPECT_THROW(CMidiObject::ReadDataByte(r.handle()), CMidiObject::CmmioError_BadData);
  }
  {
    ByteReader r(Bytes({0x90, 0x3C}));
    CMidiObject::ReadStatusByte(r.handle());
    EXPECT_THROW(CMidiObject::ReadWordBE(r.handle()), CMidiObject::CmmioError_NotRead);
  }
}

TEST_F(MidiFileIo, RunningStatusPushesBackTheDataByte) {
  // The second status call meets 0x3E, returns the remembered 0x90 and leaves 0x3E for the next
  // data read. The third does the same with 0x3F, which nobody reads, so a fourth call must fail.
  ByteReader r(Bytes({0x90, 0x3C, 0x40, 0x3E, 0x40, 0x3F}));
  MidiFileHandle& f = r.handle();
  EXPECT_EQ(CMidiObject::ReadStatusByte(f), 0x90);
  EXPECT_EQ(CMidiObject::ReadDataByte(f), 0x3C);
  EXPECT_EQ(CMidiObject::ReadDataByte(f), 0x40);
  EXPECT_EQ(CMidiObject::ReadStatusByte(f), 0x90) << "running status";
  EXPECT_EQ(CMidiObject::ReadDataByte(f), 0x3E) << "the pushed-back byte";
  EXPECT_EQ(CMidiObject::ReadDataByte(f), 0x40);
  EXPECT_EQ(CMidiObject::ReadStatusByte(f), 0x90);
  EXPECT_THROW(CMidiObject::ReadStatusByte(f), CMidiObject::CmmioError_BadData)
      << "the previous event left its data byte unread";
}

TEST_F(MidiFileIo, AscendWritesBigEndianSize) {
  ByteWriter w;
  MidiFileHandle& f = w.handle();
  MMCKINFO ck;
  ck.ckid = MakeFourCC('M', 'T', 'r', 'k');
  ASSERT_EQ(f.CreateChunk(ck, 0), 0);
  CMidiObject::WriteBytes(f, "abcdef", 6);
  ASSERT_EQ(CMidiObject::AscendChunk(f, ck, 0), 0);
  // The literal is split because a hex escape takes in all hex digits that follow, and "abcdef"
  // would become part of \x06.
  EXPECT_EQ(w.bytes().toHex(), QByteArray("MTrk\x00\x00\x00\x06" "abcdef", 14).toHex());
  EXPECT_EQ(f.Pos(), 14);

  ByteWriter odd;
  MMCKINFO c2;
  c2.ckid = MakeFourCC('M', 'T', 'r', 'k');
  odd.handle().CreateChunk(c2, 0);
  CMidiObject::WriteBytes(odd.handle(), "abc", 3);
  ASSERT_EQ(CMidiObject::AscendChunk(odd.handle(), c2, 0), 0);
  // Eight header bytes and three of data make 11; the position is not rounded up to an even 12.
  EXPECT_EQ(odd.handle().Pos(), 11) << "the next chunk starts right after the data";
  EXPECT_EQ(odd.bytes().mid(4, 4).toHex(), QByteArray("00000003"));
}

TEST_F(MidiFileIo, WriteFailureThrows) {
  QByteArray data;
  QBuffer buffer(&data);
  // Opened for reading only, so that every write to the buffer fails.
  buffer.open(QIODevice::ReadOnly);
  MidiFileHandle f(&buffer);
  EXPECT_THROW(CMidiObject::WriteByte(f, 1), CMidiObject::CmmioError_NotWrit);
  EXPECT_THROW(CMidiObject::WriteVarLen(f, 300), CMidiObject::CmmioError_NotWrit);
}

}  // namespace
