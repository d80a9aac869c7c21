/*
 * Looks up program and drum names by note or program number and name set, and checks the key
 * labels, the custom lists and the .CIF files that keep them. Program and Drum wrap the two
 * lookups and check the returned length each time. The custom lists, the custom drum range and
 * theInstrNamesFile are globals, so the fixture resets the lists and the range before and after
 * each test and clears the file name afterwards. The file tests write into a temporary folder and
 * read back through the same lookups.
 */
#include "midi/engine/instrument_names.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cstring>

#include "settings/settings_records.h"

namespace {

// The buffer starts with "untouched" so that a lookup that returns 0 without writing an empty
// string fails the length check. size must not exceed the 64 bytes of the buffer.
std::string Program(int program, int set, int size = 64) {
  char buffer[64] = "untouched";
  const int length = LookupProgramName(program, buffer, size, set);
  EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

std::string Drum(int note, int set) {
  char buffer[64] = "untouched";
  const int length = LookupDrumName(note, buffer, sizeof buffer, set);
  EXPECT_EQ(length, static_cast<int>(std::strlen(buffer)));
  return buffer;
}

// Empties the custom lists and the custom drum range around each test.
struct NameSetsTest : ::testing::Test {
  void SetUp() override { Reset(); }
  void TearDown() override {
    Reset();
    theInstrNamesFile.clear();
  }
  // The range goes back to all 128 keys because building the defaults or reading a file narrows
  // it.
  static void Reset() {
    CustomProgramNames.fill({});
    CustomDrumNames.fill({});
    theInstrumentNameSets[kCustomDrumSet].drumFirst = 0;
    theInstrumentNameSets[kCustomDrumSet].drumCount = 128;
  }
  // False when the file cannot be opened or the write is short. The file closes as f leaves scope,
  // so a test can read it at once.
  bool Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
  }
  QTemporaryDir dir;
};

TEST_F(NameSetsTest, LookupsNameNumberOrNothingBySet) {
  // Sets 4 and 10 give numbers counted from one, so 5 reads "6"; program 200 in set 0 also falls
  // back to its number, "201". Sets 5 and 11 are the custom lists, empty here.
  const struct {
    bool drum;
    int n, set;
    const char* text;
  } cases[] = {
      {false, 0, 0, "Grand Piano"},   {false, 127, 1, "Jungle Tune"},   {false, 5, 4, "6"},
      {false, 127, 3, "Gun Shot"},    {false, 200, 0, "201"},           {false, 7, 5, ""},
      {true, 35, 7, "Acou Bass Drum"}, {true, 81, 9, "Open Triangle"}, {true, 34, 7, ""},
      {true, 82, 7, ""},              {true, 40, 10, "41"},             {true, 40, 6, ""},
      {true, 60, 11, ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.drum ? Drum(c.n, c.set) : Program(c.n, c.set), c.text) << c.n << " in set " << c.set;
  // The size counts the terminating null: 8 leaves seven characters, and 1 leaves none.
  EXPECT_EQ(Program(0, 0, 8), "Grand P");
  EXPECT_EQ(Program(0, 0, 1), "");
  char title[32];
  EXPECT_EQ(LoadNameSetTitle(title, sizeof title, 7), 18);
  EXPECT_STREQ(title, "General Midi Drums");
}

TEST_F(NameSetsTest, KeyLabelsByNameSet) {
  CustomDrumNames[36] = "Kick";
  // A key outside a drum set's range gets its note name: 34 is 2 * 12 + 10, so "A#-2". Set 10 pads
  // the bare note number to three characters and, unlike the name lookup, does not add one. Key 37
  // lies inside the custom range but has no name, so its label stays empty.
  const struct {
    int note, set;
    const char* label;
  } cases[] = {{60, 0, "C-5"}, {61, 6, "C#-5"}, {35, 7, "Acou Bass Drum"}, {81, 9, "Open Triangle"},
               {34, 7, "A#-2"}, {40, 10, " 40"}, {36, 11, "Kick"}, {37, 11, ""}, {127, 5, "G-10"}};
  for (const auto& c : cases) EXPECT_EQ(KeyLabelText(c.note, c.set), c.label) << c.note << "/" << c.set;
}

TEST_F(NameSetsTest, CustomNamesAreCutAndBuiltFromTheGeneralSets) {
  SetCustomProgramName(3, std::string(70, 'x'));
  SetCustomProgramName(128, "ignored");
  SetCustomDrumName(-1, "ignored");
  EXPECT_EQ(Program(3, 5), std::string(63, 'x'));
  BuildDefaultCustomNames();
  EXPECT_EQ(Program(0, 5), "Grand Piano");
  EXPECT_EQ(Drum(35, 11), "Acou Bass Drum");
  EXPECT_EQ(Drum(34, 11), "");
  // The range is now that of the general drums, keys 35 to 81: 81 - 35 + 1 = 47.
  EXPECT_EQ(theInstrumentNameSets[kCustomDrumSet].drumFirst, 35);
  EXPECT_EQ(theInstrumentNameSets[kCustomDrumSet].drumCount, 47);
}

TEST_F(NameSetsTest, CifFilesRoundTripAndReadWhatTheyHold) {
  const QString path = dir.filePath("names.CIF");
  BuildDefaultCustomNames();
  SetCustomProgramName(1, "My Piano");
  ASSERT_EQ(WriteCustomNamesFile(kCustomProgramSet, kCustomDrumSet, path), 1);
  EXPECT_EQ(theInstrNamesFile, path);
  // Emptying the lists in memory means the names found below can only come from the file.
  Reset();
  ASSERT_EQ(ReadCustomNamesFile(path), 1);
  EXPECT_EQ(Program(1, 5), "My Piano");
  EXPECT_EQ(Program(0, 5), "Grand Piano");
  EXPECT_EQ(Drum(81, 11), "Open Triangle");

  // No drum section: the drums are emptied and the range stays; values are trimmed; only key 127.
  theInstrumentNameSets[kCustomDrumSet].drumFirst = 35;
  ASSERT_TRUE(Write(path, "[InstrumentNames]\r\n0=  Spaced Out  \r\n"));
  ASSERT_EQ(ReadCustomNamesFile(path), 1);
  EXPECT_EQ(Program(0, 5), "Spaced Out");
  EXPECT_EQ(Program(1, 5), "");
  EXPECT_EQ(Drum(81, 11), "");
  EXPECT_EQ(theInstrumentNameSets[kCustomDrumSet].drumFirst, 35);
  ASSERT_TRUE(Write(path, "[DrumNames]\n127=Last\nbogus\n128=Out of range\n"));
  ASSERT_EQ(ReadCustomNamesFile(path), 1);
  // The range comes from the keys accepted: neither the line without "=" nor key 128 widens it.
  EXPECT_EQ(theInstrumentNameSets[kCustomDrumSet].drumFirst, 127);
  EXPECT_EQ(theInstrumentNameSets[kCustomDrumSet].drumCount, 1);
}

TEST_F(NameSetsTest, UnwritableOrMissingFilesChangeNothing) {
  theInstrNamesFile = "kept.CIF";
  // The folder does not exist, so the write fails, and the remembered file name must survive that.
  EXPECT_EQ(WriteCustomNamesFile(0, 7, dir.filePath("no/such/folder/x.CIF")), 0);
  EXPECT_EQ(theInstrNamesFile, "kept.CIF");
  SetCustomProgramName(0, "Mine");
  EXPECT_EQ(ReadCustomNamesFile(dir.filePath("missing.CIF")), 0);
  EXPECT_EQ(Program(0, 5), "Mine");
  EXPECT_EQ(theInstrNamesFile, "kept.CIF");
  // Start-up without a readable file builds the default lists.
  LoadCustomInstrumentNames(QString());
  EXPECT_EQ(Program(0, 5), "Grand Piano");
}

}  // namespace
