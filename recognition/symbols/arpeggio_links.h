// The arpeggio link table of the page localizer: arpeggio pieces found staff by staff gathered into
// objects that may reach over neighbouring staves, written before the chords they stand at as
// "arpg" records sharing one identifier; and the score-side join of those records across staves.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

struct ScoreHeader;
class CEMFScore;
class CPageLocalizer;

constexpr int kArpeggioObjects = 100;

class CArpeggioLinkTable {
 public:
  // The owner's staves decide which objects reach over two staves, its options the records' style
  // byte; without one every object stays on its staff and the style is 0.
  explicit CArpeggioLinkTable(CPageLocalizer* owner = nullptr) : owner_(owner) { Init(); }
  // Scales, counts and identifiers to 0.
  void Init();
  // The per-page reset: the counts, and the identifiers, so that no object of a later page takes
  // an earlier page's identifier. Returns 1.
  int Reset();
  // 1 when joined to an object or added, 0 when the table is full. `staves` is the localizer's
  // stave count.
  int AddPiece(const RECT& piece, int staff, int staves);
  void UpdateSpan(int staff, int i, int staves);
  // The object fitting a chord of page staff k (chord sides in staff coordinates, staff
  // rectangle's left and top): its index, -1 when none.
  int FindForChord(int k, int chordLeft, int chordTop, int chordRight, int chordBottom, int staffLeft,
                   int staffTop) const;
  // Every object before the chords it meets, system by system; 1, or 0 when the page has no
  // system or a staff cannot be entered.
  int Output(ScoreHeader* header, int row);

  int Count() const { return count_; }
  const RECT& Object(int i) const { return objects_[i]; }
  int Upper(int i) const { return upper_[i]; }
  int Lower(int i) const { return lower_[i]; }

 private:
  // Writes the record before the column of the stream at `column`; the offset after the inserted
  // record, or -1 when no stem of the column meets the object.
  int Attach(ScoreHeader* header, int row, int column, int end, int i, int systemFirst, int pageStaff);

  CPageLocalizer* owner_;
  double widthScale_ = 0, heightScale_ = 0;
  int count_ = 0;
  RECT objects_[kArpeggioObjects] = {};
  bool used_[kArpeggioObjects] = {};
  uint16_t ids_[kArpeggioObjects] = {};
  int16_t upper_[kArpeggioObjects] = {}, lower_[kArpeggioObjects] = {};
  struct Span {
    uint16_t id;
    int count;
    int staff;        // within the system
    int recordStaff;  // page staff holding the record
    int offset;       // of the record in that staff's stream
  };
  Span spans_[kArpeggioObjects] = {};
  int spanCount_ = 0;
};

// Every pair of consecutive staves of the engine's current system: "arpg" records with one
// identifier are made to meet (means of their sides, the upper one reaching down to the lower's
// bottom and the lower one up to the upper's top). Returns 1.
int LinkArpeggiosAcrossStaves(ScoreHeader* header, int row);
