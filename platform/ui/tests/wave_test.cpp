/*
 * Builds small sound files in memory and checks which of them the parser takes. For those
 * accepted, the format and the place of the samples are compared with what was written.
 */
#include <gtest/gtest.h>

#include "platform/ui/alsa_sound_player.h"

namespace {

// Makes a stereo file of 22050 frames a second with silent data. A keep of 0 or more cuts the
// finished file to that many bytes while its header still promises them all: 100 leaves 56 of 400
// data bytes.
QByteArray Wave(uint16_t formatTag, uint16_t bits, uint32_t dataSize, qsizetype keep = -1) {
  QByteArray w;
  // Numbers are stored low byte first: 400 becomes 90 01 00 00 in hex.
  auto put32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) w.append(char(v >> (8 * i))); };
  auto put16 = [&](uint16_t v) { w.append(char(v)); w.append(char(v >> 8)); };
  w.append("RIFF");
  // The RIFF size leaves out its own 8-byte head: 436 for a file of 444 bytes.
  put32(36 + dataSize);
  w.append("WAVEfmt ");
  put32(16);
  put16(formatTag);
  put16(2);
  put32(22050);
  // Bytes per second, 88200 for 16 bits; the next field is the bytes per frame, 4.
  put32(22050 * 2 * bits / 8);
  put16(static_cast<uint16_t>(2 * bits / 8));
  put16(bits);
  w.append("data");
  put32(dataSize);
  w.append(QByteArray(dataSize, '\0'));
  return keep < 0 ? w : w.left(keep);
}

}  // namespace

TEST(WaveFiles, OnlySoundPcmFilesAreTakenAndTheirDataIsFound) {
  const struct {
    const char* name;
    QByteArray bytes;
    bool ok;
  } cases[] = {
      {"16-bit", Wave(1, 16, 400), true},
      {"8-bit", Wave(1, 8, 10), true},
      {"compressed", Wave(2, 16, 400), false},
      {"24-bit", Wave(1, 24, 400), false},
      {"data cut short", Wave(1, 16, 400, 100), false},
      {"no data", Wave(1, 16, 0), false},
      {"not RIFF", QByteArray("RIFX\0\0\0\0WAVE", 12), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WaveFormat format;
    ASSERT_EQ(ParseWave(c.bytes, &format), c.ok);
    // A refused file has no format worth comparing.
    if (!c.ok) continue;
    EXPECT_EQ(format.channels, 2);
    EXPECT_EQ(format.rate, 22050);
    // 12 bytes of RIFF head, 24 of format chunk and 8 of data head.
    EXPECT_EQ(format.dataOffset, 44);
    EXPECT_EQ(format.dataSize, c.bytes.size() - 44);
  }
}
