/*
 * Defines the settings records, file names and folders as plain globals, so code that reads or
 * writes them works on the same objects.
 */
#include "app/settings/settings_records.h"

ApplicationSettings theApplicationSettings;
ScoreDocumentSettings theScoreDocumentSettings;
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

// Reads the record on each call, so a changed setting counts from the next call on.
int GetPartLinkingMode() { return theScoreDocumentSettings.partLinking; }
