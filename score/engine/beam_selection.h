// The Beam Notes command on the records: removing the beams of the selected stems and beaming the
// stems of each selected staff group by group, up to each barline.
#pragma once

#include <cstdint>

#include "score/engine/beam_notes.h"

struct ScoreHeader;
class CScoreEngine;

// Beams the stems of a row's staff by inserting and linking "beam" and "bea~" records after them.
class StaffBeamEditor : public BeamEditor {
 public:
  StaffBeamEditor(ScoreHeader* header, int row) : header_(header), row_(row) {}

  // Each returns the bytes inserted after the stem, 0 when refused (not a stem, no beams by its
  // duration, already carrying a beam record, or the requested side already has beam lines).
  int StartBeam(int stemOffset, int mask, int direction) override;
  int ExtendBeam(int stemOffset, int mask, int direction) override;
  // The stem carries a beam record with beam lines on the side of the mask.
  bool IsBeamLinked(int stemOffset, int mask, int direction) override;
  void SetGroupMark(int stemOffset, int mark) override;

 private:
  uint8_t* Stem(int offset) const;
  // The identifier of the beam of the nearest earlier stem that leaves lines to the right, -1.
  int PreviousBeamIdentifier(int stemOffset) const;
  // The "bea~" just inserted after the stem joins that beam as its last stem.
  void LinkToBeam(int stemOffset, int identifier);

  ScoreHeader* header_;
  int row_;
};

// Removes every beam that holds a selected stem of row 0's staff: the stems of those beams lose
// their beamed bit, beam lines and group mark, and the beam records go. Returns the number of
// beams removed.
int RemoveBeamsOfSelection(ScoreHeader* header);

// Removes the beams of the selection, then beams the stems of row 0's staff (the selected ones,
// or every one with allStems). Returns the number of beam operations.
int AutoBeamStaff(ScoreHeader* header, bool allStems);

// Removes "bea~" records of row 0's staff whose "beam" is gone and clears their stems' beamed bit.
// Returns the number removed.
int RepairBeams(ScoreHeader* header);

// Beams the stems of every selected staff (and of every staff of a selected system) of row 0's
// part and lays out again its chord columns (every one of a selected system, else the selected
// ones). Returns the number of beam operations, or -1 when a staff's chord layout failed. Row 0
// returns to its page, system and staff.
int BeamSelectedNotes(CScoreEngine& engine);
