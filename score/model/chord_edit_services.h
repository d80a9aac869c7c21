// Layout and tie services that the chord editing operations ask of the score engine. The null
// service installed by default lays nothing out, links no ties and gives zero document values.
#pragma once

#include <cstdint>

class CScore;
struct ScoreHeader;
struct ScoreStore;

// Sizes of a staff and of the symbols of one duration code, in score units, for stem layout and
// note hit tests.
struct StemSymbolMetrics {
  int height = 0;          // staff height
  int spaces = 4;          // line spaces of the staff
  int lineSpacing = 0;     // one line space
  int lineThickness = 0;
  int headWidth = 0, headHeight = 0;
  int flagSymbol = -1;     // the flag row's symbol number, -1 for none
  int flagWidth = 0;
  int restWidth = 0, restHeight = 0;
};

class ChordEditService {
 public:
  virtual ~ChordEditService() = default;
  // Lays out the chord column at an offset of row 0's staff again; the offset, or -1.
  virtual int RelayoutChord(ScoreHeader* header, int columnOffset) = 0;
  // Unlinks and links again the ties with the identifier of row 0's current note; non-zero when
  // records changed.
  virtual int RelinkNoteTies(ScoreHeader* header, int tieId) = 0;
  // True while new notes get the new-note mark (note entry with the tone option on).
  virtual bool NewNoteMarkEnabled() = 0;
  // Stem direction of the chord holding the stem at an offset of row 0's staff (-1 down, 1 up),
  // with the chord and its beam laid out again.
  virtual void SetChordStemDirection(ScoreHeader* header, int stemOffset, int direction) = 0;
  // Links the lyric syllables of the row's chord columns again.
  virtual void UpdateLyricConnections(ScoreHeader* header, int row) = 0;
  // Checks the glissandos that reach across systems over the scope (32 the whole score).
  virtual void CheckGlissandos(ScoreHeader* header, int scope) = 0;
  // The document's playback value of an articulation: 1 tenuto, 2 staccato, 3 accent, 9 fermata.
  virtual int ArticulationValue(int kind) = 0;
  // A cross-staff arpeggio's copy in the other staff removed with the column; 1 when removed.
  virtual int RemoveArpeggioPartner(ScoreHeader* header, int arpeggioOffset) = 0;
  // Mouse buttons held during the edit: kLeftButton, kRightButton.
  enum Buttons : int { kLeftButton = 1, kRightButton = 2 };
  virtual int MouseButtons() = 0;
  // Metrics of the row's staff and the symbols of a duration code (128 the measure rest); false
  // without a staff context.
  virtual bool StemMetrics(ScoreHeader* header, int row, int code, bool grace, StemSymbolMetrics* out) = 0;
};

// The chord editing of the engine that works on the header's store (installed on the store by its
// owner); without one the null service.
ChordEditService& StoreChordEditing(const ScoreHeader* header);
ChordEditService& StoreChordEditing(const ScoreStore* store);
ChordEditService& StoreChordEditing(const CScore* score);
// Installs a store's chord editing (nullptr for none); returns the one installed before.
ChordEditService* SetStoreChordEditing(ScoreStore* store, ChordEditService* service);
