/*
 * Checks that loading fills the global settings records from the profile, from built-in defaults
 * where nothing is stored, and that saving writes them back in full. A table ties the binary
 * records to their ids and lengths, so one loop can compare memory with the defaults and another
 * the stored lengths. The fixture clears the profile before a test, so whatever a test writes
 * ahead of LoadSettings is its input. Results are read from the globals, which outlive a single
 * test, so a test has to load before it looks at them.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstring>

#include "shell/settings_load.h"
#include "shell/shell_services.h"
#include "settings/resource_data.h"
#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/testing/scoped_service.h"
#include "platform/text.h"

namespace {

struct RecordCase {
  // Serves as the trace label and also as the entry name looked up under "Settings" after a save,
  // so it must match the stored entry exactly.
  const char* name;
  SettingId id;
  const void* record;
  size_t size;
  // May be below size: the score view's default has 173 bytes for a 176-byte record, which leaves
  // three bytes without default data.
  size_t defaultSize;
};

// Every binary record with the length of its RCDATA default.
const RecordCase kRecords[] = {
    {"Application", setting::kApplication, &theApplicationSettings, 28, 28},
    {"ImageDocument", setting::kImageDocument, &theImageDocumentSettings, 12, 12},
    {"ImageView", setting::kImageView, &theImageViewSettings, 2, 2},
    {"VAZIraruraz", setting::kScoreDocument, &theScoreDocumentSettings, 110, 110},
    {"ENFView", setting::kScoreView, &theScoreViewSettings, 176, 173},
    {"MIDIView", setting::kMidiView, &theMidiViewSettings, 2, 2},
    {"VDK", setting::kDrumKit, &theDrumKitSettings, 256, 2},
    {"DrumSet", setting::kDrumSet, &theDrumSetSettings, 25, 2},
    {"Transp", setting::kTranspose, &theTransposeSettings, 8, 2},
    {"Scanner", setting::kScanner, &theScannerSettings, 10, 10},
};

std::vector<uint8_t> Bytes(const void* p, size_t n) {
  auto* b = static_cast<const uint8_t*>(p);
  return {b, b + n};
}

// The RCDATA default padded with zeros to the record's size.
std::vector<uint8_t> Default(const RecordCase& c) {
  // The filler is not zero on purpose: a byte that CResourceData left untouched would stay 0xEE
  // and fail the comparison with a record padded with zeros.
  std::vector<uint8_t> bytes(c.size, 0xEE);
  CResourceData(c.id, bytes.data(), bytes.size());
  return bytes;
}

// Counts the calls and leaves a small recognisable value in the record, so a test can tell a
// freshly built default from one read back.
class FakeDefaults : public SettingsDefaultsService {
 public:
  int kits = 0, sets = 0, transposes = 0;
  void BuildDefaultDrumKit(DrumKitSettings& r) override {
    ++kits;
    r.bytes[0] = r.bytes[1] = 0x24;
  }
  void BuildDefaultDrumSet(DrumSetSettings& r) override {
    ++sets;
    r.bytes[0] = 1;
  }
  void ResetTransposeOptions(TransposeSettings& r) override {
    ++transposes;
    r.flags = 0x12;
  }
};

class SettingsRecords : public testing::Test {
 protected:
  // The first test expects defaults and the fix-up test expects the builders to run, so values
  // saved by an earlier test must not be there.
  void SetUp() override { ProfileRemoveSection(QString()); }
};

}  // namespace

TEST_F(SettingsRecords, FreshProfileGivesTheDefaultsAndSurvivesARoundTrip) {
  ASSERT_TRUE(LoadSettings());
  for (const RecordCase& c : kRecords) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LoadRcData(c.id).size, c.defaultSize);
    std::vector<uint8_t> expected = Default(c);
    // Loading changes this one default: 0xFFF6 is -10 as a signed 16-bit number, the same
    // brightness the fix-up test expects in place of 300.
    if (c.id == setting::kScanner) PutLE16(expected.data(), 4, 0xFFF6);
    EXPECT_EQ(Bytes(c.record, c.size), expected);
  }
  // Equal bytes say nothing about the struct layout, so some fields are read by name too; a
  // shifted member would fail here.
  EXPECT_EQ(theApplicationSettings.flags, 0x067DFDB7u);
  EXPECT_EQ(theScannerSettings.threshold, 176);
  EXPECT_EQ(theScoreViewSettings.greyedColor, 0xDCDCDCu);
  EXPECT_EQ(theScoreViewSettings.voiceColors[3], 0xFF0000u);
  // A COLORREF keeps red in the low byte and blue in the third, so 0xFF0000 is blue.
  EXPECT_EQ(theScoreViewSettings.lyricColor, 0xFF0000u) << "lyrics are blue";
  EXPECT_EQ(theScoreViewSettings.hiddenVoiceColors[0], 0x808080u);
  EXPECT_EQ(theScoreViewSettings.controllerHeights, 0x66);
  EXPECT_EQ(theScoreViewSettings.chordDiagramScale, 90);
  EXPECT_EQ(FieldText(ChordFont(theScoreViewSettings).lfFaceName, 32), "Times New Roman");
  EXPECT_EQ(GetPartLinkingMode(), 0);

  EXPECT_EQ(ProgramFolder, QCoreApplication::applicationDirPath());
  // The first Save and Open of a fresh profile start in the user's documents folder (or home),
  // not in the program's folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Makes the choice the loader has to make, so the test also holds for an account without a
  // documents folder.
  const QString folder = !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
  for (const QString* dir : {&theDirSaveEMF, &theDirSaveMIDI, &theDirSaveImage, &theDirRecog}) {
    EXPECT_EQ(*dir, folder);
    EXPECT_NE(*dir, ProgramFolder);
  }
  EXPECT_EQ(theAutoSaveFile, QDir::tempPath() + "/AutoSave.ENF");
  EXPECT_EQ(theLastAutoSavedFile, "%sUNTITLED.ENF");
  EXPECT_TRUE(theDirManual.isEmpty());

  SaveSettings(TickCount());
  EXPECT_EQ(ProfileGetInt("Settings", "INIVersion", 0), 93);
  for (const RecordCase& c : kRecords) {
    QByteArray stored;
    ASSERT_TRUE(ProfileGetBinary("Settings", c.name, &stored)) << c.name;
    EXPECT_EQ(static_cast<size_t>(stored.size()), c.size) << c.name;
  }
  const std::vector<uint8_t> before = Bytes(&theScoreViewSettings, 176);
  // Zeroed before the second load, since otherwise a load that did nothing would pass.
  theScoreViewSettings = ScoreViewSettings{};
  CloseProfile();
  LoadSettings();
  EXPECT_EQ(Bytes(&theScoreViewSettings, 176), before);
  EXPECT_FALSE(ProfileHasValue("Settings", "LastAutoSavedFile")) << "written by the auto-save only";
}

TEST_F(SettingsRecords, LoadAppliesItsFixUps) {
  FakeDefaults defaults;
  ScopedService installed(InstallSettingsDefaults, &defaults);
  ScoreViewSettings view{};
  // Sixteen bits set show which one loading clears: 0xDFFF is 0xFFFF without 0x2000.
  view.flags = 0xFFFF;
  WriteSettingBinary(setting::kScoreView, &view, 4);  // an older, shorter record
  ScannerSettings scanner{};
  scanner.brightness = 300;
  scanner.threshold = 99;
  WriteSettingBinary(setting::kScanner, &scanner, sizeof scanner);
  WriteSettingString(setting::kAutoSaveFile, "/keep/As.ENF");

  LoadSettings();
  EXPECT_EQ(theScoreViewSettings.flags, 0xDFFF) << "object extents never survive a restart";
  EXPECT_EQ(theScoreViewSettings.imagePaneBackground, 0xC0FFFFu) << "beyond the stored length: default";
  EXPECT_EQ(theScannerSettings.brightness, -10);
  EXPECT_EQ(theScannerSettings.threshold, 99);
  EXPECT_EQ(theAutoSaveFile, "/keep/As.ENF");
  // None of these three records is in the profile yet, so loading has to ask for each of them
  // once.
  EXPECT_EQ(defaults.kits, 1);
  EXPECT_EQ(defaults.sets, 1);
  EXPECT_EQ(defaults.transposes, 1);

  // Once built and saved, the defaults are not built again.
  SaveSettings(TickCount());
  LoadSettings();
  EXPECT_EQ(defaults.kits, 1);
  EXPECT_EQ(defaults.sets, 1);
  EXPECT_EQ(defaults.transposes, 1);
  EXPECT_EQ(theTransposeSettings.flags, 0x12);
}

TEST_F(SettingsRecords, FoldersFallBackToTheMostRecentFile) {
  struct Recent : ShellFrameService {
    QString MostRecentFile() override { return "/music/scores/a.enf"; }
  } recent;
  ScopedService installed(InstallShellFrame, &recent);
  // A stored folder wins over the fallback; the unset ones take the folder part of
  // "/music/scores/a.enf".
  WriteSettingString(setting::kDirSaveMIDI, "/midi");
  LoadSettings();
  EXPECT_EQ(theDirSaveEMF, "/music/scores");
  EXPECT_EQ(theDirSaveMIDI, "/midi");
  EXPECT_EQ(theDirRecog, "/music/scores");
}

TEST_F(SettingsRecords, SaveAddsTheSecondsOfThisRun) {
  LoadSettings();
  theApplicationSettings.totalRunSeconds = 100;
  // The start lies 5,400,999 ms back and whole seconds count: 100 + 5400 = 5500, where rounding
  // would give 5501.
  SaveSettings(TickCount() - 5400 * 1000 - 999);
  EXPECT_EQ(theApplicationSettings.totalRunSeconds, 5500u);
  // Saving replaces whatever version number is stored, here 7, with 93.
  ProfileWriteInt("Settings", "INIVersion", 7);
  SaveSettings(TickCount());
  EXPECT_EQ(ProfileGetInt("Settings", "INIVersion", 0), 93);
}
