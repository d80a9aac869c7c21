// Drum styles: the tick conversions of a hit, the style file read and written, the two style
// folders, the names a style may have, and damaged files.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/testing/damage_sweep.h"
#include "platform/testing/save_file_doubles.h"
#include "score/document/drum_style.h"
#include "score/document/testing/drum_style_folders.h"

namespace {

// A two-measure style: measure 0 a bass drum on 1, a hi-hat on 4 held two beats, a fifth beat;
// measure 1 a snare half a beat after 1.
const std::vector<DrumHit> kTwoMeasures{
    {0, 0, 0, 36, 500, 100}, {0, 3, 0, 42, 2000, 80}, {0, 4, 0, 49, 500, 70}, {1, 0, 500, 38, 1000, 90}};

TEST(DrumHitTest, TicksOfAMeasure) {
  struct Case {
    DrumHit hit;
    int32_t length;
    int beats;
    int32_t offset, duration;
  } cases[] = {
      {{0, 2, 500, 36, 250, 1}, 384, 4, 240, 24},  // 96 ticks a beat
      {{0, 2, 0, 36, 1000, 1}, 288, 3, 192, 96},
      {{0, 0, 333, 36, 5, 1}, 384, 4, 31, 1},  // a duration of no ticks is 1
      {{0, 1, 999, 36, 3, 1}, 100, 3, 65, 1},  // 33 ticks a beat, integer steps
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.hit.GetOffsetTicks(c.length, c.beats), c.offset) << c.length << "/" << c.beats;
    EXPECT_EQ(c.hit.GetDurationTicks(c.length, c.beats), c.duration) << c.length << "/" << c.beats;
  }
}

TEST(DrumHitTest, FromTicks) {
  struct Case {
    int32_t offset, ticks, length;
    int beats;
    uint8_t beat;
    uint16_t position, duration;
  } cases[] = {
      {30, 48, 384, 4, 0, 312, 500},     // 30 x 1000 / 96
      {240, 24, 384, 4, 2, 500, 250},
      {287, 96, 288, 3, 2, 989, 1000},
      {100, 1, 100, 3, 3, 30, 30},       // the ticks past the last whole beat
  };
  for (const Case& c : cases) {
    DrumHit h;
    h.SetFromTicks(c.offset, c.ticks, c.length, c.beats);
    EXPECT_EQ(h.beat, c.beat) << c.offset;
    EXPECT_EQ(h.position, c.position) << c.offset;
    EXPECT_EQ(h.duration, c.duration) << c.offset;
  }
}

TEST(DrumStyleTest, GenreNames) {
  EXPECT_STREQ(GetDrumGenreName(0), "Rock");
  EXPECT_STREQ(GetDrumGenreName(3), "Rhytm & Blues");
  EXPECT_STREQ(GetDrumGenreName(23), "Waltz");
  EXPECT_STREQ(GetDrumGenreName(24), "Unknown");
}

TEST(DrumStyleTest, LoadAndIterateTheStyleMeasures) {
  DrumStyleFolders folders;
  ASSERT_TRUE(folders.Write("Rock", DrumStyleBytes(kTwoMeasures, 1, 3, 1, 1)));
  CDrumData style;
  style.SetName("Rock");
  ASSERT_TRUE(style.Load(false));
  EXPECT_FALSE(style.HasHits()) << "the header alone";
  EXPECT_EQ(style.genre, 3);
  ASSERT_TRUE(style.Load(true));
  // The hits reach measure offset 1 and beat 4: length and beats grow to hold them.
  EXPECT_EQ(style.length, 2);
  EXPECT_EQ(style.beats, 5);
  // A style starting at song measure 3 plays its measure 0 in 3, 5, 7 and its measure 1 in 4, 6, 8.
  style.rangeStart = 3;
  for (int m = 3; m <= 8; ++m) {
    style.BeginMeasure(m);
    std::vector<int> notes;
    while (const DrumHit* h = style.NextHit()) notes.push_back(h->note);
    EXPECT_EQ(notes, (m % 2 ? std::vector<int>{36, 42, 49} : std::vector<int>{38})) << m;
  }
  // A silence has no file; a missing file, a later version and a name that is a path do not load.
  CDrumData silence;
  EXPECT_TRUE(silence.Load(true));
  ASSERT_TRUE(folders.Write("Later", DrumStyleBytes(kTwoMeasures, 2)));
  ASSERT_TRUE(folders.Write("Earlier", DrumStyleBytes(kTwoMeasures, 0)));
  ASSERT_TRUE(folders.Write("Shifted", DrumStyleBytes(kTwoMeasures)));
  for (const char* name : {"Missing", "Later", "../Style/Shifted", "Style/Shifted"}) {
    CDrumData s;
    s.SetName(name);
    EXPECT_FALSE(s.Load(true)) << name;
    EXPECT_FALSE(s.HasHits()) << name;
  }
  CDrumData earlier;
  earlier.SetName("Earlier");
  EXPECT_TRUE(earlier.Load(true)) << "version 0 is read";
}

TEST(DrumStyleTest, SaveAndLoadKeepEveryField) {
  DrumStyleFolders folders;
  CDrumData style;
  style.SetName("Shuffle");
  style.genre = 16;
  for (const DrumHit& h : kTwoMeasures) style.AddHit(h);
  QString failure;
  ASSERT_TRUE(style.Save(&failure)) << failure.toStdString();
  EXPECT_EQ(folders.Read("Shuffle"), DrumStyleBytes(kTwoMeasures, 1, 16, 5, 2)) << "the file's bytes";
  CDrumData back;
  back.SetName("Shuffle");
  ASSERT_TRUE(back.Load(true));
  EXPECT_EQ(back.Hits(), style.Hits());
  EXPECT_EQ(back.genre, 16);
  EXPECT_EQ(back.beats, 5);
  EXPECT_EQ(back.length, 2);
  EXPECT_TRUE(back.FileExists());
  back.Clear();
  EXPECT_EQ(back.GetName(), "");
  EXPECT_FALSE(back.HasHits());
}

TEST(DrumStyleTest, TheUsersFolderFirstThenTheProgramsFolder) {
  DrumStyleFolders folders;
  ASSERT_TRUE(folders.Write("Shipped", DrumStyleBytes({kTwoMeasures[0]}, 1, 1), true));
  ASSERT_TRUE(folders.Write("Both", DrumStyleBytes({kTwoMeasures[0]}, 1, 2), true));
  ASSERT_TRUE(folders.Write("Both", DrumStyleBytes({kTwoMeasures[0]}, 1, 7)));
  ASSERT_TRUE(folders.Write("Bossa.Nova", DrumStyleBytes({kTwoMeasures[0]})));
  const struct {
    const char* name;
    int genre;
  } cases[] = {{"Shipped", 1}, {"Both", 7}, {"Bossa.Nova", 0}};
  for (const auto& c : cases) {
    CDrumData s;
    s.SetName(c.name);
    EXPECT_TRUE(s.FileExists()) << c.name;
    ASSERT_TRUE(s.Load(true)) << c.name;
    EXPECT_EQ(s.genre, c.genre) << c.name;
  }
  // Each name once, the user's first; the further dot belongs to the name.
  const std::vector<QString> names = ListDrumStyleNames();
  EXPECT_EQ(QStringList(names.begin(), names.end()).join(","), "Bossa.Nova,Both,Shipped");
  CDrumData fromFile;
  fromFile.SetNameFromFileName("Bossa.Nova.ovd");
  EXPECT_EQ(fromFile.GetName(), "Bossa.Nova");
  fromFile.SetNameFromFileName("Plain");
  EXPECT_EQ(fromFile.GetName(), "Plain");
  // A style is saved into the user's folder even when only the program's holds it.
  CDrumData shipped;
  shipped.SetName("Shipped");
  shipped.AddHit(kTwoMeasures[3]);
  ASSERT_TRUE(shipped.Save());
  EXPECT_FALSE(folders.Read("Shipped").isEmpty());
}

TEST(DrumStyleTest, NamesThatAreNoFileNamesAreRefused) {
  DrumStyleFolders folders;
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"Rock", true},
      {"Bossa.Nova", true},
      {std::string(200, 'x'), true},
      {std::string(201, 'x'), false},
      {"", false},
      {"../x", false},
      {"a/b", false},
      {"a\\b", false},
      {".x", false},
      {"..", false},
      {"tab\there", false},
      {std::string("bell\x07"), false},
      {std::string("del\x7F"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.size() > 20 ? std::to_string(c.name.size()) + " bytes" : c.name);
    EXPECT_EQ(IsValidDrumStyleName(c.name), c.valid);
    CDrumData style;
    style.SetName(c.name);
    style.AddHit(kTwoMeasures[0]);
    QString failure = "unchanged";
    EXPECT_EQ(style.Save(&failure), c.valid);
    if (!c.valid) {
      EXPECT_TRUE(failure.isEmpty()) << "a refused name is no failed write";
      EXPECT_FALSE(style.Load(true) && !c.name.empty());
    }
  }
  // Nothing was written outside the style folder.
  EXPECT_FALSE(QFileInfo::exists(folders.dataHome() + "/Orvanta/x.ovd"));
}

TEST(DrumStyleTest, AFailedSaveIsReportedAndKeepsTheEarlierFile) {
  CDrumData style;
  style.SetName("Locked");
  style.AddHit(kTwoMeasures[0]);
  {
    // A read-only style folder (as root, which writes anywhere, a file where the folder would be).
    DrumStyleFolders folders;
    const bool root = geteuid() == 0;
    if (root) {
      QDir().mkpath(folders.dataHome() + "/Orvanta");
      QFile blocker(GetDrumStyleFolder());
      ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    } else {
      ASSERT_TRUE(QDir().mkpath(GetDrumStyleFolder()));
      QFile::setPermissions(GetDrumStyleFolder(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    }
    QString failure;
    EXPECT_FALSE(style.Save(&failure));
    EXPECT_TRUE(failure.contains("Locked.ovd")) << failure.toStdString();
    if (!root) QFile::setPermissions(GetDrumStyleFolder(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  // A save that fails on the way leaves the earlier file whole.
  DrumStyleFolders folders;
  ASSERT_TRUE(folders.Write("Locked", DrumStyleBytes(kTwoMeasures)));
  FailingSaves fail(SaveStep::kFlush);
  QString failure;
  EXPECT_FALSE(style.Save(&failure));
  EXPECT_FALSE(failure.isEmpty());
  EXPECT_EQ(folders.Read("Locked"), DrumStyleBytes(kTwoMeasures));
}

TEST(DrumStyleTest, DamagedStyleFilesLoadSafely) {
  DrumStyleFolders folders;
  const QByteArray good = DrumStyleBytes(kTwoMeasures);
  EXPECT_TRUE(SweepDamage(good, {0x80, 0xFF}, [&](const QByteArray& damaged) {
    if (!folders.Write("Damaged", damaged)) return testing::AssertionFailure() << "not written";
    CDrumData s;
    s.SetName("Damaged");
    const bool loaded = s.Load(true);
    if (!loaded && s.HasHits()) return testing::AssertionFailure() << "hits kept from a failed load";
    if (s.Hits().size() > kTwoMeasures.size()) return testing::AssertionFailure() << "hits past the file";
    if (s.length < 1 || s.beats < 1) return testing::AssertionFailure() << "length or beats of 0";
    return testing::AssertionSuccess();
  }));
}

}  // namespace
