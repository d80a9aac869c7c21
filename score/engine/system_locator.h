// A part, page and system of a score with the measure number of one of its barlines on staff 0,
// and the search for the system that holds a measure.
#pragma once

#include <functional>

class CScoreEngine;

class CSystemLocator {
 public:
  // Takes the row's current part, page and system, then refreshes.
  CSystemLocator(CScoreEngine* score, int row);

  // Enters part, page, system and staff 0 in the row (negative indexes count as 0); returns the
  // measure number field.
  int Seat();
  // Moves to the system (-1 keeps a value) and reads the number of its first (last) barline on
  // staff 0, -1 without one. The row is put back.
  int Refresh(int part, int page, int system);
  int RefreshLast(int part, int page, int system);
  // The last system of the page, of the part.
  int GoToPage(int part, int page);
  int GoToPart(int part);
  // The last system of the part that holds the staff line; its last measure number, 0 when none.
  // The row is left in the part.
  int FindLastSystemWithStaff(int staffId, int part);
  // From the system given (-1 keeps a value), the first system whose staff 0 has a counted barline
  // numbered at least `measure`; that number, -1 when none. The row is put back.
  int FindMeasure(int measure, int part, int page, int system);

  int part = -1;
  int page = -1;
  int system = -1;
  int measure = -1;

 protected:
  void Keep(int part, int page, int system);
  // Calls fn() with the row on each system of the part from the kept one on, until fn returns
  // true; the fields then name that system. False at the end of the part.
  bool ForEachSystem(const std::function<bool()>& fn);

  CScoreEngine* score_;
  int row_;

 private:
  int ReadBarline(bool last);
};

// The number of the last measure of the part the row stands in, at least 1: on staff 0 of the part's
// last system, the measure its last barline starts when music follows that barline, else the one
// it closes (a barline carries the number of the measure it starts).
int LastMeasureOfRowPart(CScoreEngine* score, int row);
