// A walk over the stems of one beam or tuplet group of a staff.
#pragma once

class CScoreEngine;

class CBeamGroupCursor {
 public:
  // The group of the tuplet at `tupletOffset` (0 or more), else of the next beam record after
  // `start`. Returns the group identifier, -1 when there is none.
  int Start(CScoreEngine* score, int row, int start, int tupletOffset);
  // The group's first stem over chord columns of the tag ("vrte" or "grcn"); -1 when none.
  int NextStem(const char* chordTag);
  // The next stem of the group; -1 after the last.
  int NextContinuation();
  // 1 when a note of the current stem stands on its own staff.
  int HasOwnStaffNote() const;
  // Distance in score units from the row's staff down to the staff above (negative) or below of
  // the current stem's first note drawn there; 0 without such a note or staff.
  int GetUpStaffOffset() const;
  int GetDownStaffOffset() const;

  int id = -1;
  int chordOffset = -1;
  int stemOffset = -1;
  int groupOffset = -1;
  int firstPosition = -1;
  int lastPosition = -1;
  bool tuplet = false;
  // Where NextStem begins its search: a record offset known to lie at or before the group's first
  // chord column; from the staff's start when the group is not found from there.
  int scanFrom = 0;

 private:
  bool IsGroupStart(const unsigned char* rec) const;
  bool IsGroupContinuation(const unsigned char* rec) const;
  void FillNotes();
  int CrossStaffOffset(uint8_t bit) const;

  CScoreEngine* score_ = nullptr;
  int row_ = 0;
  char chordTag_[5] = {};
};
