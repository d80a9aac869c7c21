// The address of one note (or rest stem) of a staff: its chord column, stem, voice, note, position
// byte and measure, with the page point of its note head.
#pragma once

class CScoreEngine;

class CNoteAddress {
 public:
  CNoteAddress() = default;
  // The first note or rest stem at or after the record offset.
  CNoteAddress(CScoreEngine* score, int row, int offset);

  // Every field -1 except the measure number.
  void Reset();
  // The first note or rest stem at or after the offset; 1, or 0 when there is none.
  int SeekFrom(int offset);
  // The note or rest stem after the current one; 0 at the end of the staff.
  int Next();
  // The note whose head holds the page point; 1, or 0 when none.
  int FromPoint(CScoreEngine* score, int row, int x, int y);

  int chordOffset = -1;
  int stemOffset = -1;
  int voice = -1;
  int noteOffset = -1;
  int position = -1;
  int measure = -1;
  int x = -1;  // note head, page coordinates
  int y = -1;

 private:
  int Scan(int from);

  CScoreEngine* score_ = nullptr;
  int row_ = -1;
};
