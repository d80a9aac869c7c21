// Every damage of small valid MIDI files: each file cut at every length and with every byte changed
// is refused with a message or read, and what is read saves to a file that reads back as written.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include "midi/model/measure_map.h"
#include "midi/model/tests/midi_test_support.h"

namespace {

QByteArray FixtureBytes(const char* name) {
  QFile f(QString(ORVANTA_TEST_DATA) + "/" + name);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
  return f.readAll();
}

// A document of its own, current while it lives.
class ScopedDoc {
 public:
  ScopedDoc() : previous_(CurrentMidDoc()) { SetCurrentMidDoc(&doc); }
  ~ScopedDoc() { SetCurrentMidDoc(previous_); }
  ScopedDoc(const ScopedDoc&) = delete;
  ScopedDoc& operator=(const ScopedDoc&) = delete;

  // Reads as opening a file does: the song, then its measures.
  int Load(QByteArray bytes, std::string* message) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const int r = doc.sequence.Load(buffer, message);
    if (r) doc.sequence.BuildMeasureMap(doc.measureMap);
    return r;
  }
  QByteArray Save(int type) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    EXPECT_EQ(doc.sequence.Save(buffer, type), 1);
    return bytes;
  }

  MidiDocumentCore doc;

 private:
  MidiDocumentCore* previous_;
};

// Reads `bytes`; what is read is saved, read again without a warning and saved to the same bytes.
void ExpectReadOrRefused(const QByteArray& bytes, int saveType, const std::string& what) {
  ScopedDoc first;
  std::string message;
  const int r = first.Load(bytes, &message);
  if (r == 0) {
    EXPECT_FALSE(message.empty()) << what;
    EXPECT_EQ(first.doc.sequence.GetTrackCount(), 0) << what;
    return;
  }
  ASSERT_EQ(r, 1) << what;
  const QByteArray written = first.Save(saveType);
  ScopedDoc second;
  EXPECT_EQ(second.Load(written, &message), 1) << what;
  EXPECT_EQ(message, "") << what << ": the written file reads back";
  EXPECT_EQ(second.Save(saveType), written) << what << ": and writes the same bytes again";
}

TEST(MidiFileDamage, CutAndChangedFilesAreReadOrRefused) {
  const struct {
    const char* name;
    int saveTypes[2];
  } fixtures[] = {
      {"format1_meta.mid", {kSaveFormat1, kSaveFormat0}},
      {"format0_running_status.mid", {kSaveFormat1, kSaveFormat0}},
      {"smpte_escape.mid", {kSaveFormat0, kSaveRiffFormat1}},
      {"riff.rmi", {kSaveRiffFormat0, kSaveRiffFormat1}},
  };
  // Bits changed in each byte: the status bit, every bit, the lowest bit.
  const uint8_t flips[] = {0x80, 0xFF, 0x01};
  for (const auto& fx : fixtures) {
    const QByteArray good = FixtureBytes(fx.name);
    ASSERT_FALSE(good.isEmpty());
    for (int cut = 0; cut <= good.size(); ++cut) {
      ASSERT_NO_FATAL_FAILURE(ExpectReadOrRefused(good.left(cut), fx.saveTypes[cut & 1],
                                                  std::string(fx.name) + " cut at " + std::to_string(cut)));
      if (::testing::Test::HasFailure()) return;
    }
    for (int at = 0; at < good.size(); ++at) {
      for (uint8_t flip : flips) {
        QByteArray damaged = good;
        damaged[at] = static_cast<char>(damaged[at] ^ flip);
        ASSERT_NO_FATAL_FAILURE(
            ExpectReadOrRefused(damaged, fx.saveTypes[at & 1],
                                std::string(fx.name) + " byte " + std::to_string(at) + " ^ " + std::to_string(flip)));
        if (::testing::Test::HasFailure()) return;
      }
    }
  }
}

}  // namespace
