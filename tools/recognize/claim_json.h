// What the region pass's claim checks changed, for --localizer-json: the program's stages with the
// checks watched.
#pragma once

#include <vector>

#include "platform/win_types.h"
#include "recognition/symbols/recognition_stages.h"

class CPageLocalizer;

class WatchedClaimStages final : public RecognitionStages {
 public:
  using RecognitionStages::RecognitionStages;
  void CheckStemClaims() override;

  // ,"claims": {"dots": [stave, stem x, dots before, dots after] of every stem or note whose dots
  // were dropped (note: its position code, else -1), "accidentals": [stave, stem x, position code,
  // accidental before] of every accidental given up, "marks": [stave, stem x, mark bits before,
  // after], "key_signatures": [stave, left, top, right, bottom] of every key signature item that
  // was a note's accidental}; empty lists when the checks did not run.
  void PrintClaimChanges() const;

  struct Note {
    int position, dots, accidental;
  };
  struct Stem {
    int stave, x, dots, marks;
    std::vector<Note> notes;
  };
  struct Key {
    int stave;
    RECT rect;
  };
  struct Snapshot {
    std::vector<Stem> stems;
    std::vector<Key> keys;
  };

 private:
  bool ran_ = false;
  Snapshot before_, after_;
};
