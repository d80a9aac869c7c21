// The symbols score (built by testing/fixture_score.cpp: pedal, ottava, crescendo line, guitar
// chords, metronome mark, text, arpeggios) read back from data/symbols_score.enf, painted with the
// symbol drawers and compared with data/symbols_score.png. After an intended change of drawing,
// rewrite both with
//   ORVANTA_UPDATE_REFERENCE=1 build/score/document/orvanta_score_document_tests --gtest_filter='SymbolsRendering.*'
// and look at the new image before committing it.
#include <QDir>
#include <QImage>
#include <cstdlib>

#include "enf_fixture.h"
#include "platform/testing/scoped_service.h"
#include "score/document/testing/fixture_score.h"
#include "score/engine/guitar_chord_drawing.h"
#include "score/engine/music_font.h"
#include "score/engine/page_image.h"

namespace {

const QString kSymbolsScoreFile = QStringLiteral(ORVANTA_TEST_DATA "/symbols_score.enf");
const QString kSymbolsReferenceFile = QStringLiteral(ORVANTA_TEST_DATA "/symbols_score.png");

// Grey pixels differing by more than 64 levels; -1 when the sizes differ.
long SymbolsDifferingPixels(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_Grayscale8), y = b.convertToFormat(QImage::Format_Grayscale8);
  long differing = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int col = 0; col < x.width(); ++col) differing += std::abs(p[col] - q[col]) > 64;
  }
  return differing;
}

long SymbolsInk(const QImage& image, const QRect& area) {
  long ink = 0;
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ink += grey.pixelColor(x, y).value() < 128;
  return ink;
}

}  // namespace

class SymbolsRendering : public EnfFixture {
 protected:
  void SetUp() override {
    EnfFixture::SetUp();
    CheckMusicFont();
    ASSERT_TRUE(RegisterMusicFont());
  }
  SymbolDrawServices drawing;
  ScopedService<ScoreDrawServices> installed{SetScoreDrawServices, &drawing};
};

TEST_F(SymbolsRendering, SymbolsScoreMatchesReferenceImage) {
  if (qEnvironmentVariableIntValue("ORVANTA_UPDATE_REFERENCE") == 1) {
    CEMFScore built(store);
    ASSERT_TRUE(BuildSymbolsScore(built));
    ASSERT_EQ(built.WriteEnf(kSymbolsScoreFile), 1) << LastMessage().toStdString();
  }
  ScoreStore* s = NewStore();
  CEMFScore read(s);
  ASSERT_EQ(read.ReadEnf(kSymbolsScoreFile), 1) << LastMessage().toStdString();
  const QImage page = PaintPageImage(s, read.GetHeader(), 0, 0, 100);
  ASSERT_FALSE(page.isNull());
  if (qEnvironmentVariableIntValue("ORVANTA_UPDATE_REFERENCE") == 1) {
    ASSERT_TRUE(SavePageImage(page, kSymbolsReferenceFile));
  }
  const QImage reference(kSymbolsReferenceFile);
  ASSERT_FALSE(reference.isNull()) << "missing " << kSymbolsReferenceFile.toStdString();
  const long differing = SymbolsDifferingPixels(page, reference);
  const QString kept = QDir::temp().filePath("symbols_score_actual.png");
  if (differing < 0 || differing > 400) page.save(kept);
  EXPECT_GE(differing, 0);
  EXPECT_LE(differing, 400) << "painted page kept as " << kept.toStdString();
  // The metronome mark and the chord names above the treble staff, the text and the pedal below.
  EXPECT_GT(SymbolsInk(page, QRect(260, 540, 260, 70)), 200) << "metronome mark";
  EXPECT_GT(SymbolsInk(page, QRect(570, 360, 220, 150)), 200) << "first chord name";
  EXPECT_GT(SymbolsInk(page, QRect(1170, 360, 240, 250)), 800) << "chord with its diagram";
}

TEST_F(SymbolsRendering, BuiltScoreHoldsEverySymbol) {
  CEMFScore built(store);
  ASSERT_TRUE(BuildSymbolsScore(built));
  std::string tags;
  for (int staff = 0; staff < 2; ++staff) {
    ASSERT_TRUE(CursorSeekStaff(header, 0, 0, 0, 0, staff, 0, false));
    uint8_t* s = CursorStream(header, 0);
    for (int at = 0; at < StreamSendOffset(s); at += StreamRecordAt(s, at)[4]) {
      const std::string tag(reinterpret_cast<const char*>(StreamRecordAt(s, at)), 4);
      if (tag != "vrte" && tag != "stem" && tag != "not~" && tag != "clef" && tag != "tmsg" && tag != "barl")
        tags += tag + " ";
    }
    tags += "| ";
  }
  EXPECT_EQ(tags.find("temk"), tags.rfind("temk"));
  for (const char* tag : {"temk", "guch", "all8", "all^", "cres", "cre^", "text", "arpg", "pedd", "ped^"})
    EXPECT_NE(tags.find(tag), std::string::npos) << tag << " in " << tags;
}
