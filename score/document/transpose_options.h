// The Transpose sheet's remembered choices and their 8-byte settings record "Transp".
#pragma once

#include "settings/settings_records.h"

class CTransposeTypePage;

class CTransposeOptions {
 public:
  static constexpr int kClef = 0, kKey = 1, kPitch = 2;
  static constexpr int kNotMoved = 0, kUp = 1, kDown = -1, kClosest = 2;
  static constexpr int kKeepLineSpace = 0, kLinkAccidentals = 1;

  // The defaults: Key, Closest, Transpose Symbols, "Link Accidentals to Key".
  CTransposeOptions() = default;

  // A record still marked not initialised gives the defaults; a value outside its range reads as
  // its default (a strategy above 1 as 1).
  void LoadFromSettings(const TransposeSettings& record);
  // The flag word cleared of its mark, the fields' low bytes, byte 7 zero.
  void SaveToSettings(TransposeSettings& record) const;
  // The ten values copied to and from the Type page.
  void ApplyToTypePage(CTransposeTypePage& page) const;
  void ReadFromTypePage(const CTransposeTypePage& page);

  int type = kKey;
  int direction = kClosest;
  int halfSteps = 0;
  int enharmonic = 0;
  int octaves = 0;
  int adjustStems = 0;
  int transposeSymbols = 1;
  int askChord = 0;
  int moveRests = 0;
  int strategy = kLinkAccidentals;
};
