// Score passes: one per-staff operation run over every staff of every system, page and part of a
// score, in score order, under the shared progress dialog. Five clean-up passes repair what
// page-by-page recognition leaves (chords without extent, chords inside clefs and signatures, slur
// stubs at page breaks, slurs through beams, accidentals on the wrong voice of a shared head); the
// tie pairing pass drops tie halves without a partner before a transposition; the Join Voices pass
// marks close single-stem chords of different voices for the engine to merge.
//
// A pass changes only records of the staff it visits (the tie passes also the partner staff of a
// tie that crosses a system). What the model or engine refuses leaves the staff as it was; nothing
// is reported. The passes that make or drop ties work on row 0, where the engine's tie commands work.
#pragma once

#include <cstdint>

#include "score/engine/staff_context.h"
#include "score/engine/staff_scanner.h"
#include "platform/geometry.h"

class CGuitarChordLibrary;
class CScoreEngine;
struct ScoreHeader;

class CScorePass {
 public:
  CScorePass(CScoreEngine* engine, int row);
  virtual ~CScorePass() = default;
  CScorePass(const CScorePass&) = delete;
  CScorePass& operator=(const CScorePass&) = delete;

  // The per-staff operation on the row's current staff: 1 to go on, 0 to stop the whole walk.
  virtual int Run() { return 1; }
  // Runs the pass over every staff of the score with the row (its position kept); the last value
  // of Run, 1 when there was no staff. A cancelled progress dialog does not stop the walk.
  int RunOverScore();

 protected:
  ScoreHeader* Header() const;
  uint8_t* Stream() const;
  uint8_t* RecordAt(int offset) const;
  // Forgets the previous chord column, stem, note and measure (at the start of every staff: a pair
  // never reaches across two staves).
  void ForgetPrevious();
  // The remembered offsets become the scan cursor's current ones.
  void TakeCursorAsPrevious();

  CScoreEngine* engine_;
  int row_;
  CScoreCursor cursor_;
  int previousChord_ = -1, previousStem_ = -1, previousNote_ = -1, previousMeasure_ = -1;
};

// Marks close pairs of single-stem chords for joining: their columns and stems get the selection
// mark, their staff, system and page the marks of a selection.
class CJoinVoicesPass : public CScorePass {
 public:
  using CScorePass::CScorePass;
  // The greatest distance joined and the mode (bit 0: pair by stem direction and vertical overlap
  // instead of by voice); the old maximum.
  int SetDistance(int maximum, int mode);
  // The note-head width in score units (0: distances between stem edges only); the old width.
  int SetNoteheadWidth(int width);
  int Run() override;

 private:
  int maximum_ = 0, width_ = 0, mode_ = 0;
};

// Lays out chords whose column or stem has no extent; moves a staff end left inside the staff.
class CChordExtentPass : public CScorePass {
 public:
  using CScorePass::CScorePass;
  int Run() override;
};

// Deletes chords recognised inside clefs, key and time signatures (at most 32 per staff; at most 16
// sign areas are collected).
class CSignCollisionPass : public CScorePass {
 public:
  static constexpr int kMaxAreas = 16, kMaxDeletions = 32;
  using CScorePass::CScorePass;
  int Run() override;

 private:
  ShortRect areas_[kMaxAreas]{};
  int areaCount_ = 0;
  CStaffContext ctx_;
};

// Re-links tie halves without a partner: an end whose start was not seen on its staff has its tie
// removed there (and in the neighbouring system), at most 8 times per staff. Identifiers are
// remembered in a ring of 32 over the whole walk; identifier 0 always counts as paired.
class CTiePairingPass : public CScorePass {
 public:
  static constexpr int kRingSize = 32, kRelinksPerStaff = 8;
  using CScorePass::CScorePass;
  int Run() override;

 private:
  // The ring slot holding the identifier, searched backwards from the slot before the head (the
  // head itself not compared); -1 when absent.
  int FindInRing(uint16_t identifier) const;

  uint16_t ring_[kRingSize] = {};
  int head_ = 0;
};

// Lifts slurs (bending up) whose points dip below the top of a beam they overlap, with their end
// records.
class CSlurBeamPass : public CScorePass {
 public:
  using CScorePass::CScorePass;
  int Run() override;
};

// Removes slur stubs on the first chord of a system after a page break and turns a slur over the
// last chord of a page's last system into ties to the next system.
class CPageBreakSlurPass : public CScorePass {
 public:
  using CScorePass::CScorePass;
  int Run() override;

 private:
  // Ties the untied notes of the stem of a note just tied; the offset where the walk goes on.
  int TieOtherStemNotes(int noteOffset);
};

// Moves an accidental onto the first of two stems of one column that share a note head.
class CSharedHeadAccidentalPass : public CScorePass {
 public:
  using CScorePass::CScorePass;
  int Run() override;
};

// Names the guitar chords of every staff from the library: each "guch" takes the library chord of
// its shape, spelt with sharps or flats after the key signature before it. Row 0 keeps its place;
// 1, or 0 when the library is empty.
int MatchScoreGuitarChords(CScoreEngine& engine, CGuitarChordLibrary& library);
