// Cursors of the record kinds with state or copying rules of their own: text records, tempo
// marks, clefs, guitar chord symbols and arpeggios.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"
#include "score/model/record_cursor_kinds.h"

class CGuitarChordLibrary;

class CTextCursor : public CRecordCursor {
 public:
  CTextCursor() = default;
  CTextCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {}
  ~CTextCursor() override = default;
  const char* GetTag() const override { return "text"; }
  int GetLength() const override { return 20; }
  CRecordCursor* Create() const override { return new CTextCursor(); }
  // Copies the record keeping this record's text identifier; the size of the source's stored form.
  int CopyFrom(CRecordCursor& other) override;
  // The stored form: the record, the 16-bit style index, the string with its zero.
  int GetBytes(uint8_t* destination) override;
  int GetStoredSize(const uint8_t* block = nullptr) override;

  // The record's string in its stream, nullptr without one (or for a private copy).
  const char* GetString() const;
  // The stored style index; with `check`, 0 when it names no style of the score.
  int GetStyleIndex(bool check) const;

  // Inserts a text record with its string at a page rectangle; a text beginning left of the staff
  // keeps its place with its record at staff x 1. The offset, or -1.
  int Insert(const RECT& pageRect, const char* text);
  // Adds or replaces the string (null removes it); the identifier stored, 0 when not stored.
  int SetString(const char* text);
  // The 4-byte head of the record's text entry, or nullptr.
  const uint8_t* GetTextEntry() const;
  // Stores an index naming a style of the score and returns it, else 0; the argument without a string.
  int SetStyleIndex(int index);
  const TextStyleRecord* GetStyle() const;
  // Removes the string and the record; 0 without a text record.
  int Delete();
  int DeleteAtPoint(POINT page);
};

class CTempoMarkCursor : public CRecordCursor {
 public:
  CTempoMarkCursor() = default;
  CTempoMarkCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {}
  ~CTempoMarkCursor() override = default;
  const char* GetTag() const override { return "temk"; }
  int GetLength() const override { return 20; }
  CRecordCursor* Create() const override { return new CTempoMarkCursor(); }
  // The record, then the mark placed again at its left edge.
  int CopyFrom(CRecordCursor& other) override;

  // Inserts a mark at a page rectangle (a quarter at 120 for values that are not positive).
  int Insert(const RECT& pageRect, int beatWord, int beatsPerMinute);
  bool CreateDetached();
  // The first "temk" whose extent holds a page point; its offset (the cursor on it) or -1.
  int FindAtPagePoint(POINT page);
  int GetQuarterTempo() const;
  // Stores the beat and the beats per minute giving that quarter tempo; returns the beats per minute.
  int SetTempo(int quarterTempo, int beatWord);
  // The beat note as a fraction of a whole note (a dotted quarter is 3/8).
  void GetBeatFraction(int fraction[2]) const;
};

// Quarter notes per minute of a tempo counted in beats of a duration word.
int TempoToQuarterTempo(int tempo, int beatWord);

class CClefCursor : public CTaggedMarkCursor {
 public:
  CClefCursor() : CTaggedMarkCursor("clef") {}
  CClefCursor(CScore* score, int row, int offset) : CTaggedMarkCursor("clef", score, row, offset) {}
  CRecordCursor* Create() const override { return new CClefCursor(); }
};

class CGuitarChordCursor : public CRecordCursor {
 public:
  CGuitarChordCursor(uint16_t displayFlags, int scale) : m_nDisplayFlags(displayFlags), m_nScale(scale) {}
  CGuitarChordCursor(CScore* score, int row, int offset, uint16_t displayFlags, int scale)
      : CRecordCursor(score, row, offset), m_nDisplayFlags(displayFlags), m_nScale(scale) {}
  // On a caller's 72-byte record, which the cursor does not own.
  CGuitarChordCursor(uint8_t* record, uint16_t displayFlags, int scale);
  ~CGuitarChordCursor() override = default;
  const char* GetTag() const override { return "guch"; }
  int GetLength() const override { return 72; }
  CRecordCursor* Create() const override { return new CGuitarChordCursor(3, 90); }
  // The record, then the symbol placed again at its left edge.
  int CopyFrom(CRecordCursor& other) override;

  bool CreateDetached();
  // flags = bits | (flags & ~mask); the old flags.
  int SetDisplayFlags(int mask, int bits);
  // Clamped to 1-100; the old scale.
  int SetScale(int percent);

  // Naming (guitar_chords.cpp). Root and bass: letter index 1-7 (C-B), 0x40 sharp, 0x80 flat.
  bool SetChordName(int root, int bass, const char* suffix, const char* second, const char* third);
  // The displayed name as Windows-1252 bytes; its length.
  int GetChordName(std::string* name) const;
  // Diagram editing: string entries of the fingering diagram.
  int SetStringFret(int string, int fret);
  int SetBarre(int fromString, int toString);
  int SetStringMark(int string, int fret, int markBits);
  int ClearString(int string);
  int ClearFrets();
  int EraseDiagram();
  uint8_t* ResetDiagram();
  int ClearDiagram();
  int Reset();
  // Same finger frets once both shapes are moved to their lowest fret, and the other chord not
  // lower on the neck than this one.
  bool IsSameShape(const uint8_t* other) const;
  // Placed again through the engine at the middle of its extent; 1.
  int PlaceAgain();
  // A new symbol at the page rectangle with the content (past the position fields) of a 72-byte
  // chord; the cursor leaves a private record for the stream. Its offset or -1.
  int InsertChord(const uint8_t* chord, const RECT& pageRect);
  // The library index of the chord (mode 1 asks when nothing is found, 2 always asks); -1 when none.
  int LookupInLibrary(int mode);
  // Copies the first library chord of the same shape into the record (see the preferences).
  bool FindShapeInLibrary(CGuitarChordLibrary& library, bool preferSharp, bool preferFlat);

  uint16_t m_nDisplayFlags;
  int m_nScale;  // diagram scale, 1-100
};

class CArpeggioCursor : public CRecordCursor {
 public:
  CArpeggioCursor() = default;
  CArpeggioCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {}
  const char* GetTag() const override { return "arpg"; }
  int GetLength() const override { return 24; }
  CRecordCursor* Create() const override { return new CArpeggioCursor(); }
  // The record keeps its own top-left corner and takes the source's size.
  int CopyFrom(CRecordCursor& other) override { return CopyFrom(other, true); }
  // With `keepCorner` clear the source's extent is taken as it is.
  int CopyFrom(CRecordCursor& other, bool keepCorner);
  // The copy of a cross-staff arpeggio in the neighbouring staff of its span, found on row 3
  // (same identifier and, for a mask, all its flag bits); true with `partner` on it.
  bool LocateSpan(CRecordCursor* partner, int mask);
  // Binds `other` to the chord column that owns this record.
  void AttachChord(CRecordCursor* other);

  // Record fields (arpeggios.cpp).
  bool IsSingleStaff() const;
  bool IsCrossStaff() const;
  int GetId() const;
  void SetDirection(int value);
  // The extent from the member stems of its chord; false when the records end first.
  bool ComputeExtent();
  // Both copies of a cross-staff arpeggio take one page rectangle.
  void JoinExtents(CRecordCursor* partner);
  // Extent (and partner) laid out; the offset with the partner's in the high 16 bits, or -1.
  int Layout(int direction);
  int LayoutAtPoint(int x, int y, int direction);
  // A new arpeggio over the selected chords of one or two adjacent staves: its offsets (the second
  // copy's in the high 16 bits), -1 when refused.
  int InsertOverSelection(int direction, bool hide);
  bool Delete();
  bool RemoveAndRender();
  // -1 when no arpeggio is at the page point, else the number of records removed.
  int DeleteAtPoint(int x, int y);
  bool DeleteWithPartner();
  int ClearStemMarks();
  bool Split();
  bool HasEnoughNotes();
  void MoveBy(int dx, int dy, RECT* repaint);
  // Drag limits (min, max) from the owning column's neighbours, ending at the column's x (for a
  // cross-staff arpeggio at the partner column's too), at most the width plus 20 wide. True.
  bool GetMoveLimits(int limits[2]);
  // A drag to (left, right): true when the record stays inside the limits, else false with the
  // correction that brings it back.
  bool CheckMove(int left, int middle, int right, int* correction);

  // Pairs the copies of every arpeggio of the row's system again and lays them out; arpeggios down
  // to one note go.
  static void LayoutSystem(CScore* score, int row);
  static void LayoutAll(CScore* score, int row);
};

// The playback value of new arpeggios (the document settings' default).
uint8_t& TheArpeggioPlaybackDefault();

// The cursor's record when it is a chord column ("vrte", else "grcn") of length 24; else nullptr.
uint8_t* GetChordColumnRecord(const CRecordCursor& cursor);
