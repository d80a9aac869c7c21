// The binary settings records and the folder settings of the program. Each record is stored in the
// profile byte for byte (little-endian fields) and takes its defaults from the RCDATA record of its
// SettingId. The shell reads them once at start-up and writes them once at exit
// (shell/settings_load.h); in between the program reads and changes them in memory.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>

#include "settings/settings_profile.h"
#include "platform/bytes.h"
#include "platform/win_types.h"

#pragma pack(push, 1)

struct ApplicationSettings {
  uint32_t flags;
  uint8_t openFilterIndex;  // 1 score files, 2 MIDI files, 3 image files
  uint8_t reserved5;
  uint16_t runCount;
  uint32_t totalRunSeconds;
  uint32_t midiInputMask;   // bit n: input device n is opened
  uint32_t midiOutputMask;  // bit n: output device n is enabled
  uint32_t reserved20;
  uint32_t consoleState;
};
static_assert(sizeof(ApplicationSettings) == 28);
static_assert(offsetof(ApplicationSettings, runCount) == 6);
static_assert(offsetof(ApplicationSettings, midiInputMask) == 12);
static_assert(offsetof(ApplicationSettings, consoleState) == 24);

// Flag bits of ApplicationSettings::flags.
constexpr uint32_t kAppMidiThru = 0x400;
constexpr uint32_t kAppScoreMidiDefault = 0x800;
constexpr uint32_t kAppShowConfirmations = 0x1000;
// Every warning and question that a do-not-show-again box can switch off; Reset Warnings sets them.
constexpr uint32_t kAppWarningBits = 0x047DF0B7;

struct ScoreDocumentSettings {
  uint16_t autoSaveMinutes;
  uint16_t autoSaveEdits;
  uint16_t recognitionCount;
  uint16_t midiConversionCount;
  uint8_t autoSaveMode;  // 0 by time, 1 by number of edits, 2 whichever comes first; others never
  // The New Score dialog's remembered choices, stored by its OK in new-score mode. The page fields
  // are also written by Page Setup and read by PageFormatInitDefault; the margins are written only.
  uint8_t newSystemType;      // index of the system-type list; 8 or more offers Organ
  uint8_t newStaves;          // staves per system
  uint8_t newSystems;         // systems per page
  uint16_t newStaffSpacing;   // pixels below each staff but the last of a system
  uint16_t newSystemSpacing;  // pixels below a system's last staff
  uint16_t newLineSpacing;    // staff height
  uint8_t pageType;           // 1 Letter, 2 A4, 3 Legal, 4 Custom
  uint8_t pageOrientation;    // 1 portrait, 2 landscape
  uint8_t pageCarried[2];     // the page format's two carried fields
  uint16_t pageResolution;    // dots per inch
  uint16_t pageWidth;         // pixels
  uint16_t pageHeight;
  uint16_t pageMargins[4];    // top, bottom, left, right
  uint8_t reserved36[6];
  uint16_t recognitionFlags;  // bit 1 endings
  uint16_t playbackOptions;  // bit 0 trill direction, 1 lock to time signature, 2 grace notes, 6 swing
  uint8_t reserved46;
  uint8_t partLinking;  // 0 new parts added to the top, otherwise to the bottom
  uint8_t fretboardStrings;  // strings of the fretboard diagrams recognised (10, 8, 6, 5, 4); 0 any
  uint8_t reserved49[8];
  uint8_t dynamicVelocities[16];  // playback velocity of each dynamic sign index
  uint8_t tempoMarkTempos[16];    // beats per minute of tempo marks 1-8, 16-bit little-endian each
  uint8_t reserved89[10];
  uint8_t spanMarkDefault;  // value byte of new spanning marks other than trills
  uint8_t reserved100[4];
  uint8_t articulationValues[4];  // playback values of staccato, tenuto, fermata, accent stems
  uint8_t heavyBeams;  // 1: beams are recognised as heavy ones
  uint8_t arpeggioStyle;  // style byte of recognised arpeggios
};
static_assert(sizeof(ScoreDocumentSettings) == 110);
static_assert(offsetof(ScoreDocumentSettings, autoSaveMode) == 8);
static_assert(offsetof(ScoreDocumentSettings, newSystemType) == 9);
static_assert(offsetof(ScoreDocumentSettings, newStaffSpacing) == 12);
static_assert(offsetof(ScoreDocumentSettings, newLineSpacing) == 16);
static_assert(offsetof(ScoreDocumentSettings, pageType) == 18);
static_assert(offsetof(ScoreDocumentSettings, pageResolution) == 22);
static_assert(offsetof(ScoreDocumentSettings, pageMargins) == 28);
static_assert(offsetof(ScoreDocumentSettings, recognitionFlags) == 42);
static_assert(offsetof(ScoreDocumentSettings, playbackOptions) == 44);
static_assert(offsetof(ScoreDocumentSettings, partLinking) == 47);
static_assert(offsetof(ScoreDocumentSettings, fretboardStrings) == 48);
static_assert(offsetof(ScoreDocumentSettings, dynamicVelocities) == 57);
static_assert(offsetof(ScoreDocumentSettings, tempoMarkTempos) == 73);
static_assert(offsetof(ScoreDocumentSettings, spanMarkDefault) == 99);
static_assert(offsetof(ScoreDocumentSettings, articulationValues) == 104);
static_assert(offsetof(ScoreDocumentSettings, heavyBeams) == 108);

constexpr uint16_t kRecognizeEndings = 0x02;
// Lyrics are looked for under the last staff of every system too.
constexpr uint16_t kRecognizeLyricsUnderLastStaff = 0x800;

// Display options of all score views; colours are COLORREF values.
struct ScoreViewSettings {
  uint16_t flags;
  uint8_t measureNumbers;  // 0 none, 1 every staff, 2 every measure
  uint8_t reserved3;
  uint32_t imagePaneBackground;
  uint32_t scorePaneBackground;
  uint32_t extraColor;
  uint32_t symbolColor;
  uint32_t greyedColor;
  uint32_t reserved24[4];
  uint32_t scorePaneBackground2;
  uint32_t reserved44[3];
  uint32_t errorHighlightColor;  // the error check's highlight of a wrong measure
  uint32_t hiddenColor;
  uint32_t lyricColor;  // colour of the lyric text style
  uint32_t allVoicesColor;
  uint32_t voiceColors[4];
  uint32_t hiddenVoiceColors[4];
  uint8_t controllerMode;     // low nibble display mode, high nibble 0x10 velocity / 0x20 tempo
  uint8_t controllerHeights;  // low nibble velocity pane, high nibble tempo pane
  uint8_t chordSymbols;
  uint8_t chordDiagramScale;
  uint16_t pageNumbers;
  uint8_t chordFont[sizeof(LOGFONT)];  // a LOGFONT; unaligned here, read it with ChordFont()
  uint32_t chordColor;
  uint8_t rehearsalFlags;  // bit 0: rehearsal marks as letters
  uint8_t reserved175;
};
static_assert(sizeof(ScoreViewSettings) == 176);
static_assert(offsetof(ScoreViewSettings, scorePaneBackground2) == 40);
static_assert(offsetof(ScoreViewSettings, errorHighlightColor) == 56);
static_assert(offsetof(ScoreViewSettings, hiddenColor) == 60);
static_assert(offsetof(ScoreViewSettings, lyricColor) == 64);
static_assert(offsetof(ScoreViewSettings, voiceColors) == 72);
static_assert(offsetof(ScoreViewSettings, hiddenVoiceColors) == 88);
static_assert(offsetof(ScoreViewSettings, controllerMode) == 104);
static_assert(offsetof(ScoreViewSettings, pageNumbers) == 108);
static_assert(offsetof(ScoreViewSettings, chordFont) == 110);

// The chord symbol font of the view settings, copied out of its unaligned field.
inline LOGFONT ChordFont(const ScoreViewSettings& settings) { return LoadUnaligned<LOGFONT>(settings.chordFont); }
inline void SetChordFont(ScoreViewSettings& settings, const LOGFONT& font) { StoreUnaligned(settings.chordFont, font); }
static_assert(offsetof(ScoreViewSettings, chordColor) == 170);
static_assert(offsetof(ScoreViewSettings, rehearsalFlags) == 174);

// Cleared after every load: object extents are never drawn after a restart.
constexpr uint16_t kViewShowExtents = 0x2000;
// Each page prepared for recognition shows its image information first.
constexpr uint16_t kViewShowPageInformation = 0x4000;

struct ImageDocumentSettings {
  uint8_t bytes[12];
};
static_assert(sizeof(ImageDocumentSettings) == 12);

struct ImageViewSettings {
  uint8_t bytes[2];
};
static_assert(sizeof(ImageViewSettings) == 2);

struct MidiViewSettings {
  uint8_t bytes[2];
};
static_assert(sizeof(MidiViewSettings) == 2);

// The first 16-bit value is 0xFFFF until the default key map was built.
struct DrumKitSettings {
  uint8_t bytes[256];
};
static_assert(sizeof(DrumKitSettings) == 256);

// The first byte is 0xFF until the default drum set was built.
struct DrumSetSettings {
  uint8_t bytes[25];
};
static_assert(sizeof(DrumSetSettings) == 25);

// The Transpose sheet's remembered choices ("Transp"). Bytes 2-6 are signed; byte 7 is 0.
struct TransposeSettings {
  uint16_t flags;      // kTranspose* bits; kTransposeUninitialised until the defaults were packed in
  int8_t type;         // 0 clef, 1 key, 2 pitch
  int8_t direction;    // move notes: 0 none, 1 up, -1 down, 2 closest
  int8_t halfSteps;    // -12 to 12
  int8_t octaves;      // -2 to 2
  int8_t strategy;     // 0 "Keep Line-Space", 1 "Link Accidentals to Key"
  uint8_t reserved7;
};
static_assert(sizeof(TransposeSettings) == 8);
static_assert(offsetof(TransposeSettings, type) == 2 && offsetof(TransposeSettings, strategy) == 6);
constexpr uint16_t kTransposeEnharmonic = 0x01, kTransposeAdjustStems = 0x02, kTransposeSymbols = 0x04,
                   kTransposeAskChord = 0x08, kTransposeMoveRests = 0x10;
constexpr uint16_t kTransposeUninitialised = 0x8000;

struct ScannerSettings {
  uint8_t flags;      // kScan* bits
  uint8_t moreFlags;  // kScanMultiple
  uint16_t resolution;  // the manual resolution, dots per inch
  int16_t brightness;   // -100 to 100; -10 after every load
  int16_t contrast;     // -100 to 100
  uint8_t threshold;    // level that turns grey scans into bilevel pages
  uint8_t source;       // 0 manual, 1 document feeder
};
static_assert(sizeof(ScannerSettings) == 10);
static_assert(offsetof(ScannerSettings, resolution) == 2);
static_assert(offsetof(ScannerSettings, brightness) == 4);
static_assert(offsetof(ScannerSettings, threshold) == 8);
// ScannerSettings flags.
constexpr uint8_t kScanMouseCrop = 0x01, kScanDeskew = 0x02, kScanPreview = 0x04, kScanOwnInterface = 0x08,
                  kScanAutoCrop = 0x10, kScanInvert = 0x20, kScanOverrideGrey = 0x40, kScanAutoResolution = 0x80;
constexpr uint8_t kScanMultiple = 0x01;

#pragma pack(pop)

extern ApplicationSettings theApplicationSettings;
extern ScoreDocumentSettings theScoreDocumentSettings;
extern ScoreViewSettings theScoreViewSettings;
extern ImageDocumentSettings theImageDocumentSettings;
extern ImageViewSettings theImageViewSettings;
extern MidiViewSettings theMidiViewSettings;
extern DrumKitSettings theDrumKitSettings;
extern DrumSetSettings theDrumSetSettings;
extern TransposeSettings theTransposeSettings;
extern ScannerSettings theScannerSettings;

// The path settings, filled by LoadSettings.
extern QString theAutoSaveFile;
extern QString theLastAutoSavedFile;
extern QString theInstrNamesFile;
extern QString theDirSaveEMF;
extern QString theDirSaveMIDI;
extern QString theDirSaveImage;
extern QString theDirRecog;
extern QString theDirManual;
// The folder of the program file, without a trailing separator.
extern QString ProgramFolder;

// SettingIds of the records and paths.
namespace setting {
constexpr SettingId kIniVersion = 2;
constexpr SettingId kScoreDocument = 3;
constexpr SettingId kApplication = 10;
constexpr SettingId kImageDocument = 13;
constexpr SettingId kScoreView = 14;
constexpr SettingId kImageView = 15;
constexpr SettingId kScanner = 20;
constexpr SettingId kAutoSaveFile = 23;
constexpr SettingId kLastAutoSavedFile = 74;
constexpr SettingId kDirSaveEMF = 93;
constexpr SettingId kInstrNamesFile = 94;
constexpr SettingId kMidiView = 96;
constexpr SettingId kDrumKit = 106;
constexpr SettingId kDrumSet = 107;
constexpr SettingId kDirSaveMIDI = 108;
constexpr SettingId kDirSaveImage = 109;
constexpr SettingId kTranspose = 135;
constexpr SettingId kDirRecog = 164;
constexpr SettingId kDirManual = 63005;
}  // namespace setting

// The part-linking byte of ScoreDocumentSettings (0 to 255).
int GetPartLinkingMode();
