// The guitar chord library: chords of 56 bytes (the body of a "guch" record after its header),
// its order, the ".GCL" file ("glib", versions 1-3) and the built-in chords of resource data 73.
// The dialog belongs to the score dialogs; until it is installed it answers Cancel.
#pragma once

#include <QString>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// A library chord: bytes 16-71 of a "guch" record.
using GuitarChordShape = std::array<uint8_t, 56>;

namespace chord_library {
// Offsets in a 56-byte chord.
constexpr size_t kRoot = 0, kBass = 1, kTonality = 2, kExtension = 6, kAugmentation = 12, kGrid = 22,
                 kPosition = 23, kStrings = 24, kSize = 56;
constexpr uint8_t kPrimary = 0x80;
constexpr unsigned kBuiltInId = 73;
}  // namespace chord_library

// The short form of a tonality ("maj", "ma" -> "M"; "min", "mi" -> "m"); other texts as they are.
std::string ShortChordTonality(const char* tonality);
// Naturals before sharps before flats, then by letter.
int CompareNoteBytes(uint8_t a, uint8_t b);
// -1, 0 or 1: root, short tonality, extension, augmentation (case ignored), bass.
int CompareChordLabels(const uint8_t* a, const uint8_t* b);
// Position, strings, fret lines, then the used string entries.
int CompareChordDiagrams(const uint8_t* a, const uint8_t* b);
// The sort order: label, primary first, diagram.
int CompareChordRecords(const uint8_t* a, const uint8_t* b);

class CGuitarChordLibrary {
 public:
  // Loads the default library (the dialogs' service); the count, 0 when nothing was loaded.
  int LoadDefault();
  int GetCount() const { return static_cast<int>(chords_.size()); }
  void SetSize(int count) { chords_.resize(count > 0 ? static_cast<size_t>(count) : 0, GuitarChordShape{}); }
  // Appends; its index.
  int Add(const GuitarChordShape& chord) {
    chords_.push_back(chord);
    return GetCount() - 1;
  }
  // Appends the body of a 72-byte record; its index.
  int Add(const uint8_t* record);
  // Copies chord n into bytes 16-71 of a 72-byte record; n, or -1.
  int GetRecord(int n, uint8_t* record) const;
  // Replaces chord n by bytes 16-71 of a 72-byte record; n, or -1.
  int SetRecord(int n, const uint8_t* record);
  void RemoveAt(int index, int count = 1);
  GuitarChordShape& ElementAt(int n) { return chords_[static_cast<size_t>(n)]; }
  const GuitarChordShape& ElementAt(int n) const { return chords_[static_cast<size_t>(n)]; }
  // The first chord from `start` whose label equals the record's; -1 when none.
  int FindByName(const uint8_t* record, int start) const;
  // The first chord whose label and diagram equal the record's; -1 when none.
  int FindExact(const uint8_t* record) const;
  // The number of chords with the label of chord *index; *index becomes its rank among them (-1
  // and 0 when out of range).
  int CountLabel(int* index) const;
  // Marks chord `index` the primary one of its label; the number of chords with that label.
  int SetPrimary(int index);
  void Sort();
  // Moves every barre dot one row up (-1) or down (+1) within the diagram.
  void ShiftDots(int direction);
  // The built-in chords (resource data 73); their number, 0 (library unchanged) when none.
  int LoadBuiltIn(unsigned id = chord_library::kBuiltInId);
  // The number of chords read, 0 for a damaged version 3 body (library emptied), -1 when the file
  // cannot be read or is not a library (then, after message 161, the built-in chords).
  int ReadFile(const QString& path);
  // Writes a version 3 file through a save file; false (with a message) when it failed.
  bool WriteFile(const QString& path) const;
  const std::vector<GuitarChordShape>& Chords() const { return chords_; }

 private:
  std::vector<GuitarChordShape> chords_;
};

// The library file in the user's data folder.
QString GetDefaultLibraryPath();
// Reads the default library file; a missing or damaged one gives the built-in chords ("Can't load
// resource" when they fail too). The count.
int LoadDefaultChordLibrary(CGuitarChordLibrary* library);

class GuitarChordDialogService {
 public:
  virtual ~GuitarChordDialogService() = default;
  // The modal guitar chord dialog (`value` -1 for editing, 1024 for the library look-up) over a
  // 72-byte chord record with its display flags and scale. 1 for OK with the chord, flags and scale
  // changed and the library index chosen (-1 none) in `libraryIndex`; 0 for Cancel.
  virtual int RunChordDialog(int value, uint8_t* chord, uint16_t* displayFlags, int* scale, int* libraryIndex) = 0;
  // Fills the default library (the library file, else the built-in chords); the count.
  virtual int LoadDefaultLibrary(CGuitarChordLibrary* library) = 0;
};

// The null service: Cancel, and no library.
GuitarChordDialogService& GuitarChordDialogs();
GuitarChordDialogService* SetGuitarChordDialogService(GuitarChordDialogService* service);
