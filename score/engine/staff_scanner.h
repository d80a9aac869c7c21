// Scans over one staff of a cursor row that remember what they passed (chord column, stem, note,
// measure number), with look-ups of the key, clef and time signature in force and staff and page
// counts. Lookups that move the row put it back where it stood.
#pragma once

#include <cstdint>

class CScoreEngine;

class CScoreCursor {
 public:
  CScoreCursor() = default;
  // A scan of the row of a score (the Go To command's).
  CScoreCursor(CScoreEngine* score, int row) { Init(score, row); }

  // Stores the score and row; the remembered offsets and measure become -1. Returns -1.
  int Init(CScoreEngine* score, int row);

  int FindNextTag(int start, const char* tag);
  int FindNextTagPrefix(int start, const char* tag);
  int FindLastTagBefore(int limit, const char* tag);
  int GetTimeSignatureValue(int offset);
  int GetKeyBefore(int offset);
  int GetClefBefore(int offset);
  int GetStaffFirstKey();
  int GetStaffFirstClef();
  int GetKeyAtMeasure(int measure, int staffId);
  int GetClefAtMeasure(int measure, int staffId);
  int GetFirstKey(int staffId);
  int GetFirstClef(int staffId);
  int GetInitialTimeSignature();
  int FindBarlineAtX(int x);
  int FindBarlineByMeasure(int measure);
  int FindTupletById(int start, int id);
  int FindChordColumnAtOrBefore(int offset);
  int CountPartStaves(int part);
  int CountAllStaves();
  int CountAllPages();
  int PageToPartPage(int page);
  // The first stem whose extent holds the page point (edges inclusive); -1 when none.
  int FindStemAtPoint(int x, int y);

  int chordOffset = -1;
  int stemOffset = -1;
  int noteOffset = -1;
  int measure = -1;

 private:
  int Find(int start, const char* tag, int compare, bool rewind);
  // Key or clef in force at a measure on the staff line with the identifier.
  int ScanPart(int measure, int staffId, bool key, bool firstOnly);

  CScoreEngine* score_ = nullptr;
  int row_ = 0;
};
