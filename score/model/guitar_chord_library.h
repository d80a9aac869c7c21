// The guitar chord dialog and the chord library, as the guitar chord symbols use them. The dialog
// and the library file belong to the score dialogs; until they are installed the dialog answers
// Cancel and the default library is empty.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

// A library chord: bytes 16-71 of a "guch" record.
using GuitarChordShape = std::array<uint8_t, 56>;

class CGuitarChordLibrary {
 public:
  // Loads the default library (the dialogs' service); the count, 0 when nothing was loaded.
  int LoadDefault();
  int GetCount() const { return static_cast<int>(chords_.size()); }
  void Add(const GuitarChordShape& chord) { chords_.push_back(chord); }
  // Copies chord n into bytes 16-71 of a 72-byte record; n, or -1.
  int GetRecord(int n, uint8_t* record) const;
  // The first chord from `start` whose name (bytes 16-37) equals the record's; -1 when none.
  int FindByName(const uint8_t* record, int start) const;
  // The first chord whose name and diagram equal the record's; -1 when none.
  int FindExact(const uint8_t* record) const;

 private:
  std::vector<GuitarChordShape> chords_;
};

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
