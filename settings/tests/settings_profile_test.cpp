/*
 * Exercises the settings layer through string-table numbers: a number yields a section, an entry
 * and a default, and typed readers and writers work on the value stored under them. The tests go
 * from key splitting and default parsing through strings, raw bytes and rectangles to removing
 * section trees and resetting a profile of the wrong version. They share one profile and one
 * backup path, which the fixture clears before a test starts, so defaults show until the test
 * writes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSettings>

#include "settings/settings_profile.h"
#include "platform/profile.h"
#include "platform/resources.h"

namespace {

// Every test starts from an empty profile.
class SettingsProfile : public testing::Test {
 protected:
  void SetUp() override {
    // The backup file goes as well, since the reset tests take its existence as proof that a reset
    // happened.
    ProfileRemoveSection(QString());
    QFile::remove(ProfileResetBackupPath());
  }
};

}  // namespace

TEST_F(SettingsProfile, SplitsKeysAtTheFirstTwoLineBreaks) {
  QString section, entry, def;
  ASSERT_TRUE(SplitSettingKey(296, &section, &entry, &def));
  EXPECT_EQ(section, "Settings");
  EXPECT_EQ(entry, "ZoomWndFlags");
  EXPECT_EQ(def, "65796");
  ASSERT_TRUE(SplitSettingKey(269, &section, &entry, &def));
  EXPECT_EQ(section, "ControlBars");
  ASSERT_TRUE(SplitSettingKey(184, &section, &entry, &def)) << "a section path without line breaks";
  EXPECT_EQ(section, "ControlBars\\DefaultToolBar");
  EXPECT_TRUE(entry.isEmpty() && def.isEmpty());
  // `section` still holds the path from the call before, so finding it empty shows that a failed
  // split clears its outputs.
  EXPECT_FALSE(SplitSettingKey(65000, &section, &entry, &def));
  EXPECT_TRUE(section.isEmpty());
}

// Parsing from the last character gives "1-2" the value -2: the 2 is read, the minus negates it,
// and the 1 does not count.
TEST_F(SettingsProfile, IntegerDefaultsParseFromTheBack) {
  const struct {
    const char* text;
    int value;
  } cases[] = {
      {"25", 25}, {"-12", -12}, {"", 0}, {"0", 0}, {"65796", 65796}, {"1-2", -2}, {"x7", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseSettingDefault(c.text), c.value) << "text \"" << c.text << '"';

  EXPECT_EQ(GetSettingInt(296), 65796) << "nothing stored: the default";
  EXPECT_EQ(GetSettingInt(65000), 0) << "no string-table entry";
  ASSERT_TRUE(WriteSettingInt(296, -5));
  EXPECT_EQ(GetSettingInt(296), -5);
}

TEST_F(SettingsProfile, StringsFallBackToTheirDefault) {
  EXPECT_EQ(GetSettingString(23), "%sAutoSave.ENF");
  EXPECT_EQ(GetSettingString(93), "");
  ASSERT_TRUE(WriteSettingString(93, "/home/u/Scores"));
  EXPECT_EQ(GetSettingString(93), "/home/u/Scores");
  EXPECT_FALSE(WriteSettingString(65000, "x"));
}

TEST_F(SettingsProfile, BinaryReadsCopyNoMoreThanStoredOrAsked) {
  // The nines mark bytes that a read has not touched.
  uint8_t buffer[4] = {9, 9, 9, 9};
  EXPECT_FALSE(GetSettingBinary(15, buffer, sizeof buffer));
  EXPECT_EQ(buffer[0], 9) << "an absent value leaves the buffer alone";

  const uint8_t shorter[2] = {1, 2};
  ASSERT_TRUE(WriteSettingBinary(15, shorter, sizeof shorter));
  ASSERT_TRUE(GetSettingBinary(15, buffer, sizeof buffer));
  // Two bytes are stored and four asked for, so the last two keep their nines and the read still
  // succeeds.
  EXPECT_EQ((std::vector<uint8_t>(buffer, buffer + 4)), (std::vector<uint8_t>{1, 2, 9, 9}));

  const uint8_t longer[6] = {5, 6, 7, 8, 10, 11};
  ASSERT_TRUE(WriteSettingBinary(15, longer, sizeof longer));
  uint8_t small[3] = {};
  ASSERT_TRUE(GetSettingBinary(15, small, sizeof small));
  // Here the request is the smaller side: three of the six stored bytes arrive.
  EXPECT_EQ((std::vector<uint8_t>(small, small + 3)), (std::vector<uint8_t>{5, 6, 7}));
}

TEST_F(SettingsProfile, RectanglesAreFourSigned16BitValues) {
  RECT r = MakeRect(1, 2, 3, 4);
  EXPECT_FALSE(GetSettingRect(297, &r));
  EXPECT_EQ(r, MakeRect(1, 2, 3, 4));
  ASSERT_TRUE(WriteSettingRect(297, MakeRect(-20, 30, 70000, 400)));
  QByteArray stored;
  ASSERT_TRUE(ProfileGetBinary("Settings", "ZoomWndRect", &stored));
  // The low byte comes first: -20 is FFEC and is stored as ec ff, while 70000 - 65536 = 4464 is
  // 1170 in hex and is stored as 70 11.
  EXPECT_EQ(stored.toHex(), QByteArray("ecff1e0070119001"));
  ASSERT_TRUE(GetSettingRect(297, &r));
  EXPECT_EQ(r, MakeRect(-20, 30, 4464, 400)) << "70000 narrowed to 16 bits";
}

TEST_F(SettingsProfile, DeleteRegistryTreeRemovesSubsections) {
  ProfileWriteInt("ControlBars\\ToolBarENF\\Bar0", "Visible", 1);
  ProfileWriteInt("ControlBars\\ToolBarENF", "Count", 2);
  ProfileWriteInt("ControlBars", "OpenAtStartup", 1);
  // An empty subkey is refused before anything is removed; the next deletion still finds its
  // section.
  EXPECT_EQ(DeleteRegistryTree("ControlBars", ""), kErrorBadKey);
  EXPECT_EQ(DeleteRegistryTree("ControlBars", "ToolBarENF"), 0);
  EXPECT_FALSE(ProfileSectionExists("ControlBars\\ToolBarENF"));
  EXPECT_TRUE(ProfileHasValue("ControlBars", "OpenAtStartup"));
  EXPECT_EQ(DeleteRegistryTree("ControlBars", "ToolBarENF"), kErrorFileNotFound);
}

TEST_F(SettingsProfile, StaleVersionsResetTheProfileAndKeepABackup) {
  // Versions 0 and 93 are kept and the neighbours 92 and 94 are reset; forcing resets even 93.
  const struct {
    int version;
    bool forced;
    bool kept;
  } cases[] = {
      {0, false, true}, {93, false, true}, {92, false, false}, {94, false, false}, {93, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "INIVersion " << c.version << (c.forced ? " forced" : ""));
    // SetUp runs once per test, not per case, so the loop has to clear the profile and the backup
    // itself.
    ProfileRemoveSection(QString());
    QFile::remove(ProfileResetBackupPath());
    ProfileWriteInt("Settings", "INIVersion", c.version);
    ProfileWriteString("Settings", "DirSaveEMF", "/scores");
    SyncProfile();
    EXPECT_EQ(ResetStaleSettings(c.forced), c.kept);
    EXPECT_EQ(GetSettingString(93) == "/scores", c.kept);
    EXPECT_EQ(QFile::exists(ProfileResetBackupPath()), !c.kept);
    if (!c.kept) {
      QSettings backup(ProfileResetBackupPath(), QSettings::IniFormat);
      EXPECT_EQ(backup.value("Settings/INIVersion").toInt(), c.version);
      EXPECT_EQ(backup.value("Settings/DirSaveEMF").toString(), "/scores");
    }
  }
}

TEST_F(SettingsProfile, ProfileIsKeptWhenItsBackupCannotBeWritten) {
  ProfileWriteInt("Settings", "INIVersion", 92);
  SyncProfile();
  ASSERT_TRUE(QDir().mkpath(ProfileResetBackupPath()));  // a folder where the copy should go
  // Version 92 would normally be reset, but true means kept: without a backup nothing is erased.
  EXPECT_TRUE(ResetStaleSettings(false));
  EXPECT_EQ(GetSettingInt(2), 92);
  // QFile::remove in SetUp cannot delete a folder, so it would stay behind and block the backup in
  // later tests.
  QDir(ProfileResetBackupPath()).removeRecursively();
}

TEST_F(SettingsProfile, FreshProfileSurvivesTheReset) {
  EXPECT_TRUE(ResetStaleSettings(false));
  EXPECT_FALSE(QFile::exists(ProfileResetBackupPath()));
}
