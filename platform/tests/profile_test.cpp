/*
 * Checks the settings store: typed values, sections with subsections, and a backup copy of its
 * file. The tests work on the same store, so a value left by one is visible to the next unless it
 * is removed first.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>

#include "platform/profile.h"
#include "platform/testing/scratch_dir.h"

TEST(Profile, ValuesKeepTheirTypesAcrossReopening) {
  ProfileRemoveSection("");
  EXPECT_FALSE(ProfileHasValue("Settings", "Name"));
  EXPECT_EQ(ProfileGetString("Settings", "Name", "dflt"), "dflt");
  EXPECT_TRUE(ProfileWriteString("Settings", "Name", "Ab\xC3\xA9"));
  EXPECT_TRUE(ProfileWriteInt("Settings", "Count", -12));
  // The explicit length keeps the leading zero byte, which would otherwise end the literal at
  // once.
  const QByteArray bytes("\x00\x01\xFF\x7F", 4);
  EXPECT_TRUE(ProfileWriteBinary("ControlBars\\DefaultToolBar", "Bar0", bytes));
  // Closing here makes the reads below come from the file.
  CloseProfile();

  EXPECT_TRUE(QFile::exists(ProfilePath()));
  EXPECT_EQ(ProfileGetString("Settings", "Name", ""), QString::fromUtf8("Ab\xC3\xA9"));
  EXPECT_EQ(ProfileGetInt("Settings", "Count", 0), -12);
  QByteArray back;
  // Written with a backslash, read with a slash: both name the same section.
  ASSERT_TRUE(ProfileGetBinary("ControlBars/DefaultToolBar", "Bar0", &back));
  EXPECT_EQ(back, bytes);
  EXPECT_FALSE(ProfileGetBinary("Settings", "Missing", &back));
}

TEST(Profile, SectionsAreRemovedWithTheirSubsections) {
  ProfileRemoveSection("");
  ProfileWriteInt("ControlBars\\ToolBarENF", "Visible", 1);
  ProfileWriteInt("ControlBars", "OpenAtStartup", 1);
  ProfileWriteInt("Settings", "INIVersion", 93);
  EXPECT_TRUE(ProfileSectionExists("ControlBars"));
  EXPECT_TRUE(ProfileRemoveSection("ControlBars"));
  EXPECT_FALSE(ProfileSectionExists("ControlBars"));
  EXPECT_FALSE(ProfileHasValue("ControlBars\\ToolBarENF", "Visible"));
  EXPECT_TRUE(ProfileHasValue("Settings", "INIVersion"));
  // Nothing is left to remove the second time, which is reported as false.
  EXPECT_FALSE(ProfileRemoveSection("ControlBars"));
}

TEST(Profile, BackupCopiesTheFile) {
  ScratchDir dir;
  ProfileWriteInt("Settings", "INIVersion", 92);
  // The value was written just before with no CloseProfile between, and the copy must contain it
  // already.
  ASSERT_TRUE(ProfileBackup(dir.file("copy.ini")));
  QSettings copy(dir.file("copy.ini"), QSettings::IniFormat);
  EXPECT_EQ(copy.value("Settings/INIVersion").toInt(), 92);
}
