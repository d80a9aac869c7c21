/*
 * Fills the global settings records and paths at start-up and writes them back at exit.
 * LoadSettings sends each record through LoadRecord, rebuilds those that carry an unset marker,
 * then reads the path strings and gives empty folders the result of DefaultFolder. SaveSettings
 * stores the same globals, so changes made to them while the program runs are kept. The frame and
 * the defaults service must be installed before LoadSettings: the null ones know no recent file
 * and build nothing.
 */
#include "shell/settings_load.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <chrono>

#include "shell/shell_services.h"
#include "settings/resource_data.h"
#include "settings/settings_profile.h"
#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "platform/profile.h"
#include "platform/ui/key_state.h"

namespace {

void LoadRecord(SettingId id, void* record, size_t size) {
  // The constructor does the work, and the object is not used again. It has to run before the read
  // below, or the default would overwrite the stored value.
  CResourceData defaults(id, record, size);
  GetSettingBinary(id, record, size);
}

template <class Record>
void LoadRecord(SettingId id, Record& record) {
  // `sizeof` a reference is the size of the record it refers to, so callers cannot pass a wrong
  // size.
  LoadRecord(id, &record, sizeof record);
}

template <class Record>
void SaveRecord(SettingId id, const Record& record) {
  WriteSettingBinary(id, &record, sizeof record);
}

// "%s" in an auto-save path stands for the temporary folder.
QString WithTempFolder(const QString& path) {
  if (!path.startsWith('%')) return path;
  QString result = path;
  const qsizetype at = result.indexOf(QStringLiteral("%s"));
  // With a temporary folder of /tmp, "%sauto.tmp" becomes "/tmp/auto.tmp": the slash is added
  // here. A path that does not begin with '%' never gets this far.
  if (at >= 0) result.replace(at, 2, QDir::tempPath() + '/');
  return result;
}

}  // namespace

uint32_t TickCount() {
  const auto now = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

QString DefaultFolder() {
  const QString recent = ShellFrame().MostRecentFile();
  if (!recent.isEmpty()) return QFileInfo(recent).absolutePath();
  // A fresh profile: the user's documents folder, else home; never the program's own folder.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // Qt may name a documents folder that does not exist, hence the test on disk.
  return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

bool LoadSettings() {
  using namespace setting;
  LoadRecord(kApplication, theApplicationSettings);
  LoadRecord(kImageDocument, theImageDocumentSettings);
  LoadRecord(kImageView, theImageViewSettings);
  LoadRecord(kScoreDocument, theScoreDocumentSettings);
  LoadRecord(kScoreView, theScoreViewSettings);
  // The flag may have been saved with the record, but every start begins with it off.
  theScoreViewSettings.flags &= static_cast<uint16_t>(~kViewShowExtents);
  LoadRecord(kMidiView, theMidiViewSettings);
  LoadRecord(kDrumKit, theDrumKitSettings);
  // Both of the first two bytes being 0xFF marks a kit that was never filled in.
  if (GetLE16(theDrumKitSettings.bytes) == 0xFFFF) SettingsDefaults().BuildDefaultDrumKit(theDrumKitSettings);
  LoadRecord(kDrumSet, theDrumSetSettings);
  if (theDrumSetSettings.bytes[0] == 0xFF) SettingsDefaults().BuildDefaultDrumSet(theDrumSetSettings);
  LoadRecord(kTranspose, theTransposeSettings);
  if (theTransposeSettings.flags & kTransposeUninitialised) {
    SettingsDefaults().ResetTransposeOptions(theTransposeSettings);
  }

  theLastAutoSavedFile = GetSettingString(kLastAutoSavedFile);
  theAutoSaveFile = WithTempFolder(GetSettingString(kAutoSaveFile));

  LoadRecord(kScanner, theScannerSettings);
  // Replaces whatever the record held, so a stored brightness does not survive a load.
  theScannerSettings.brightness = -10;

  theInstrNamesFile = GetSettingString(kInstrNamesFile);
  theDirSaveEMF = GetSettingString(kDirSaveEMF);
  theDirSaveMIDI = GetSettingString(kDirSaveMIDI);
  theDirSaveImage = GetSettingString(kDirSaveImage);
  theDirRecog = GetSettingString(kDirRecog);
  theDirManual = GetSettingString(kDirManual);

  ProgramFolder = QCoreApplication::applicationDirPath();
  const QString fallback = DefaultFolder();
  // The loop goes over pointers so that the globals themselves change. theDirManual is not among
  // them and stays empty when nothing is stored.
  for (QString* folder : {&theDirSaveEMF, &theDirSaveMIDI, &theDirSaveImage, &theDirRecog}) {
    if (folder->isEmpty()) *folder = fallback;
  }
  return true;
}

void SaveSettings(uint32_t startTick) {
  using namespace setting;
  // Unsigned subtraction survives one wrap of the counter: a start at 4294967000 and an end at
  // 1704 give 2000 ms, so 2 seconds. Fractions of a second are dropped.
  theApplicationSettings.totalRunSeconds += (TickCount() - startTick) / 1000;

  SaveRecord(kApplication, theApplicationSettings);
  SaveRecord(kImageDocument, theImageDocumentSettings);
  SaveRecord(kImageView, theImageViewSettings);
  WriteSettingString(kAutoSaveFile, theAutoSaveFile);
  SaveRecord(kScoreDocument, theScoreDocumentSettings);
  SaveRecord(kScoreView, theScoreViewSettings);
  SaveRecord(kScanner, theScannerSettings);
  SaveRecord(kMidiView, theMidiViewSettings);
  SaveRecord(kDrumKit, theDrumKitSettings);
  SaveRecord(kDrumSet, theDrumSetSettings);
  SaveRecord(kTranspose, theTransposeSettings);

  WriteSettingInt(kIniVersion, kProfileVersion);

  WriteSettingString(kInstrNamesFile, theInstrNamesFile);
  WriteSettingString(kDirManual, theDirManual);
  WriteSettingString(kDirSaveEMF, theDirSaveEMF);
  WriteSettingString(kDirSaveMIDI, theDirSaveMIDI);
  WriteSettingString(kDirSaveImage, theDirSaveImage);
  WriteSettingString(kDirRecog, theDirRecog);
  // Comes last so that it covers all the writes above.
  SyncProfile();
}

bool ResetStaleSettings() {
  const bool forced = ShiftAndCtrlHeld();
  if (forced) QApplication::beep();
  return ResetStaleSettings(forced);
}
