/*
 * Checks how the music font is chosen, registered and turned into a usable font, and how a style
 * name becomes a font description. CheckMusicFont looks through a folder, sets MusicFontFace to
 * the newest version found and warns unless that is version 5; RegisterMusicFont then makes the
 * font known to Qt. The folder and the face are shared state, so a test sets the folder before it
 * calls either function. Warnings are caught by a recorder installed in place of the message
 * service.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include "platform/ui/draw_context.h"
#include "platform/resources.h"
#include "platform/testing/scoped_service.h"
#include "platform/testing/scratch_dir.h"
#include "score/engine/music_font.h"
#include "score/model/tests/score_fixture.h"

namespace {

// The warnings go to the program's message box, captioned with the program's title.
class MusicFontCheck : public ::testing::Test {
 protected:
  // No later test may inherit a scratch folder that is gone by then.
  void TearDown() override { ResetMusicFontFolder(); }
  // Declared before installed_, which takes its address and is destroyed first.
  RecordingMessages messages;
  ScopedService<ScoreMessageService> installed_{SetScoreMessageService, &messages};
};

}  // namespace

// The files are empty, so the version comes from the name alone. A one-digit 5 and an 06 count as
// no font at all and end at the same face as an empty folder.
TEST_F(MusicFontCheck, FindsTheNewestVersion) {
  const struct {
    const char* name;
    QStringList installed;
    int result;
    const char* face;
    int warnings;
  } cases[] = {
      {"only 3", {"Tonvia03.ttf"}, 0, "Tonvia03", 1},
      {"5 and 4", {"Tonvia05.ttf", "Tonvia04.ttf"}, 1, "Tonvia05", 0},
      {"4 and 2", {"Tonvia04.ttf", "Tonvia02.ttf"}, 0, "Tonvia04", 1},
      {"none", {}, 0, "Tonvia01", 1},
      {"other names only", {"Tonvia5.ttf", "Tonvia06.ttf"}, 0, "Tonvia01", 1},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    for (const QString& f : c.installed) {
      QFile file(dir.file(f));
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    SetMusicFontFolder(dir.path());
    // The recorder lives through all the cases, so the warnings of the one before must go.
    messages.shown.clear();
    EXPECT_EQ(CheckMusicFont(), c.result) << c.name;
    EXPECT_EQ(MusicFontFace, c.face) << c.name;
    ASSERT_EQ(messages.shown.size(), c.warnings) << c.name;
    if (c.warnings) {
      EXPECT_EQ(messages.shown[0], LoadResString(57344) + QStringLiteral("|Incorrect Tonvia font version is installed. "
                                                                          "Some ENF symbols can be display in wrong "
                                                                          "way.\nPlease update the font."));
      EXPECT_EQ(messages.lastButtons, ScoreMessageService::kIconExclamation);
    }
  }
}

// A null folder differs from an empty one: there is no warning and the face reads version 5, where
// an empty folder warns and gives version 1.
TEST_F(MusicFontCheck, NoFontsFolderIsSilent) {
  SetMusicFontFolder(QString());
  EXPECT_EQ(CheckMusicFont(), 0);
  EXPECT_EQ(MusicFontFace, "Tonvia05");
  EXPECT_TRUE(messages.shown.isEmpty());
}

TEST_F(MusicFontCheck, TheProgramCarriesVersion5) {
  EXPECT_EQ(CheckMusicFont(), 1);
  EXPECT_TRUE(messages.shown.isEmpty());
  ASSERT_TRUE(RegisterMusicFont());
  EXPECT_TRUE(RegisterMusicFont()) << "a second registration is harmless";
  EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("Tonvia05")));
  DcFont f;
  f.CreatePointFont(464, MusicFontFace);
  // The family actually resolved is compared, because Qt replaces a missing font by another one
  // without an error.
  EXPECT_EQ(f.RawFont().familyName(), QStringLiteral("Tonvia05"));

  SetMusicFontFolder(QStringLiteral("/nonexistent"));
  EXPECT_FALSE(RegisterMusicFont());
}

// The words Bold and Italic are taken off the end in either order, and the rest is the face.
// lfFaceName holds 31 characters and a terminator, which is where the long name is cut.
TEST(StyleFonts, CreateFontFromStyleName) {
  const struct {
    const char* style;
    const char* face;
    int weight;
    int italic;
  } cases[] = {
      {"Times New Roman Bold Italic", "Times New Roman", FW_BOLD, 1},
      {"Times New Roman Italic", "Times New Roman", 0, 1},
      {"Times New Roman Bold", "Times New Roman", FW_BOLD, 0},
      {"Arial", "Arial", 0, 0},
      {"Arial Bold", "Arial", FW_BOLD, 0},
      {"Odd Italic Bold", "Odd", FW_BOLD, 1},
      {"An Overly Long Face Name Beyond Thirty-One Characters", "An Overly Long Face Name Beyond", 0, 0},
  };
  for (const auto& c : cases) {
    DcFont f;
    ASSERT_TRUE(CreateFontFromStyleName(f, 120, c.style, nullptr)) << c.style;
    const LOGFONT& lf = f.GetLogFont();
    EXPECT_STREQ(lf.lfFaceName, c.face) << c.style;
    EXPECT_EQ(lf.lfWeight, c.weight) << c.style;
    EXPECT_EQ(lf.lfItalic, c.italic) << c.style;
    EXPECT_EQ(lf.lfCharSet, 1) << c.style;
    // At 96 dots an inch, 12 * 96 / 72 = 16 pixels; the minus sign marks it as a character height.
    EXPECT_EQ(lf.lfHeight, -16) << c.style << ": 12 points on the screen";
  }
}
