/*
 * Defines the settings records and paths that the rest of the program shares as globals. The score
 * document record starts with built-in values; the other records start zeroed and the paths empty
 * until something fills them.
 */
#include "settings/settings_records.h"

ApplicationSettings theApplicationSettings;
namespace {
// The playback tables hold their built-in values before the settings are read.
ScoreDocumentSettings InitialScoreDocumentSettings() {
  ScoreDocumentSettings s{};
  static constexpr uint8_t kVelocities[16] = {0, 0, 0, 45, 55, 65, 75, 85, 95, 105, 115, 110, 110, 35, 125, 80};
  for (size_t i = 0; i < 16; ++i) s.dynamicVelocities[i] = kVelocities[i];
  // Tempos run from 30 to 240, so each fits the low byte of its 16-bit little-endian pair and the
  // high byte stays 0 from the initialisation above.
  for (size_t i = 0; i < 8; ++i) s.tempoMarkTempos[2 * i] = static_cast<uint8_t>(30 * (i + 1));
  s.spanMarkDefault = 25;
  s.arpeggioStyle = 64;
  // The new-score choices of a first run (as record 3 holds them): Organ, Letter portrait.
  s.newSystemType = 63;
  s.newStaves = 2;
  s.newSystems = 4;
  s.newStaffSpacing = 175;
  s.newSystemSpacing = 240;
  s.newLineSpacing = 100;
  s.pageType = 1;
  s.pageOrientation = 1;
  s.pageCarried[0] = s.pageCarried[1] = 3;
  s.pageResolution = 300;
  // Letter at 300 dots per inch: 8.5 * 300 = 2550 and 11 * 300 = 3300. Type, orientation,
  // resolution and size must be changed together.
  s.pageWidth = 2550;
  s.pageHeight = 3300;
  const uint16_t margins[4] = {210, 0, 150, 150};
  for (int i = 0; i < 4; ++i) s.pageMargins[i] = margins[i];
  return s;
}
}  // namespace

ScoreDocumentSettings theScoreDocumentSettings = InitialScoreDocumentSettings();
ScoreViewSettings theScoreViewSettings;
ImageDocumentSettings theImageDocumentSettings;
ImageViewSettings theImageViewSettings;
MidiViewSettings theMidiViewSettings;
DrumKitSettings theDrumKitSettings;
DrumSetSettings theDrumSetSettings;
TransposeSettings theTransposeSettings;
ScannerSettings theScannerSettings;

QString theAutoSaveFile;
QString theLastAutoSavedFile;
QString theInstrNamesFile;
QString theDirSaveEMF;
QString theDirSaveMIDI;
QString theDirSaveImage;
QString theDirRecog;
QString theDirManual;
QString ProgramFolder;

int GetPartLinkingMode() { return theScoreDocumentSettings.partLinking; }
