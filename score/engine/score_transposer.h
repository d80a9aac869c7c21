// Transposition of one part of a score in place, by clef (pitches kept), by key (notes moved up,
// down, to the closest place or not at all; key signatures replaced in the range and the old key
// restored after it) or by half steps, for every staff or one, every voice or one. Ties, slurs,
// rests and guitar chord symbols move with the notes; stems may be turned after the notes.
//
// The walk runs on cursor row 0 (where the sign operations work) over every page, system and staff
// of the part and puts the row back afterwards. It steps the progress dialog once per staff; when a
// dialog was open at the start and is gone (the user cancelled), the walk stops and what was done
// stays for the caller's undo step to take back.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "score/engine/transpose_arithmetic.h"

class CScoreEngine;
struct ScoreHeader;

class CScoreTransposer {
 public:
  // Staff selection: a staff identifier, kAllStaves, or kSelectedStaves (staves holding selected
  // records). Voice: -1 every voice, 0-3 that voice. Measures are internal numbers; from < 0 means
  // the whole part, to < 0 to its end. Modes: 0 clef, 1 key, 2 pitch. Strategy as SpellNote's.
  static constexpr int kAllStaves = -1, kSelectedStaves = -2;
  static constexpr int kClefMode = 0, kKeyMode = 1, kPitchMode = 2;
  CScoreTransposer(CScoreEngine* engine, int part, int from, int to, int oldKey, int newKey, int staffSelection,
                   int voice, bool adjustStems, bool moveRests, bool transposeSymbols, int mode, int strategy,
                   int oldClef);

  // Clef mode: a the new clef, b octaves (-2..2); key mode: a the new key minus the old one in
  // fifths, b the move-notes direction (0 none, 1 up, -1 down, 2 closest); pitch mode: a half steps
  // (-12..12), b unused. c: ask for a new chord symbol when a renamed chord is not in the library.
  // Then the key or clef signs of the range and, with adjust stems, the stem directions. 1 done, 0
  // cancelled.
  int TransposeScore(int a, int b, int c);
  // The key signatures of the range replaced by their keys plus delta fifths, the key inserted where
  // the range starts and restored where it ends. 1, 0 cancelled.
  int KeyChangePass(int delta);
  // The clefs of the range replaced by the clef; a change clef inserted where the range starts and
  // the old clef where it ends; change clefs inside the range removed. 1, 0 cancelled.
  int ClefChangePass(int clef);
  // Stems of one-voice measures turned by the average position of their notes (or of their beam's
  // notes): up below the middle line. 1, 0 cancelled.
  int StemDirectionPass();

 private:
  // Calls fn() on row 0 standing on each staff the selection keeps, in order, with the progress
  // stepped and the range bit reset at each page's first system; false when cancelled.
  template <class Fn>
  bool ForEachStaff(bool selectedOnly, Fn fn);
  // ForEachStaff for the passes after the walk, from progress 0: they choose staves by identifier
  // only, the staves with selected records counting as all.
  template <class Fn>
  bool ForEachPassStaff(Fn fn);
  bool InRange(int measure) const;
  bool Cancelled();
  // The chord column at an offset of row 0's staff laid out again.
  void Relayout(int column);
  // The columns (offsets in stream order) of row 0's staff laid out again; a beam group's columns
  // through the layout of its last one, which lays out the whole group.
  void RelayoutColumns(const std::vector<int>& columns);
  // The key or clef sign operations of the passes; `at` follows the record the walk stands on.
  void InsertKeySignatureAt(int key, int x, int* at);
  void ReplaceKeySignature(int key, int at);
  void InsertChangeClef(int value, int x, int* at);
  void ReplaceClef(int value, int at);
  // Row 0's stem turned to point up or down when it points the other way.
  void SetStemDirection(int stemOffset, bool up);

  CScoreEngine* engine_;
  ScoreHeader* header_;
  int part_, from_, to_, oldKey_, newKey_, staffSelection_, voice_;
  bool adjustStems_, moveRests_, transposeSymbols_;
  int mode_, strategy_, oldClef_;
  bool watchProgress_ = false, cancelled_ = false;
  bool inRange_ = false;
};

// The distinct voices 0-3 of the stems from the record after the row's current one to the next
// barline or staff end.
int CountMeasureVoices(ScoreHeader* header, int row);

// Notes pasted into row 0's staff under another clef or key, re-spelled to sound as they did.
class CPastedStaffRepositioner {
 public:
  CPastedStaffRepositioner(CScoreEngine* engine, int sourceClef, int sourceKey)
      : engine_(engine), sourceClef_(sourceClef), sourceKey_(sourceKey) {}
  // Walks row 0's staff: the notes of selected stems move from the source clef and key to the
  // staff's (a selected clef, or with followSelectedClefs 0 every clef, changes the source clef too;
  // with keepSourceKey the source key stays), their ties follow, their columns are laid out again
  // and, with restem, their stems turned by their notes. A limit above 0 folds notes that would
  // land more than `limit` steps below or above the staff by an octave. The notes changed.
  int Run(bool restem, bool followSelectedClefs, bool keepSourceKey, int limit);

 private:
  CScoreEngine* engine_;
  int sourceClef_, sourceKey_;
};
