// Cursor classes of the record kinds: chord columns, stems, notes and marks.
#pragma once

#include <cstdint>

#include "score/model/record_cursor.h"
#include "score/model/text_style_list.h"

// The string of a text-area entry (identifier as kept in records) and its style index; nullptr for
// 0, a damaged identifier or an entry outside the text area.
const char* StreamTextAt(const uint8_t* stream, int identifier, int* styleIndex);

class CChordCursor : public CRecordCursor {
 public:
  CChordCursor() = default;
  CChordCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {}
  // Copies bind like the original and both stem walks; a private record is shared, never owned.
  CChordCursor(const CChordCursor& other);

  const char* GetTag() const override { return "vrte"; }
  int GetLength() const override { return 24; }
  CRecordCursor* Create() const override { return new CChordCursor(); }
  int CopyFrom(CRecordCursor&) override { return 24; }
  // The record, then the lyric text with its NUL.
  int GetBytes(uint8_t* destination) override;
  int GetStoredSize(const uint8_t* block = nullptr) override;

  int32_t firstWalkStem = -1, firstWalkLeft = 0;
  int32_t secondWalkStem = -1, secondWalkLeft = 0;

  // Column operations (chord_cursor_operations.cpp).
  using CRecordCursor::CreateDetached;
  // An owned, zeroed private "vrte" record.
  bool CreateDetached();
  int DeleteGroup();
  bool GetArpeggio(CRecordCursor* arpeggio);
  int GetLeftEdge();
  // The first stem walk; records or nullptr. GetWalkStemOffset names the stem last returned.
  uint8_t* FirstStem();
  uint8_t* NextGroupStem();
  int GetWalkStemOffset() const { return firstWalkStem; }
  // The second stem walk: mode 0 starts, kNextStemWalk continues; a stem offset or -1.
  int NextStem(int mode);
  int ContinueStems() { return NextStem(0x7FFF); }
  // Sets the column's stems side by side and lays each out (stem_arrangement.cpp); false when
  // the cursor is not on a column.
  bool ArrangeStems(int mode, int referenceStep);
  int GetGroupRect(RECT* out);
  int MarkStems(int mode);
  void SelectStems();
  void MoveGroup(int dx);
  int GetMoveLimits(int limits[2]);
  bool FindColumnForNewStem(int x, int y);
  // Lyric text of the column (the stream's text area; identifier at byte 22).
  // Adds, replaces (keeping the style) or with null removes; the identifier stored, 0 when refused.
  int SetLyricText(const char* text);
  const char* GetLyricText();
  // 0 when there is no text or the index names no style of the score.
  int GetLyricStyleIndex();
  const TextStyleRecord* GetLyricStyle();
  // The index when stored, 0 when it names no style; the argument as it is without a text.
  int SetLyricStyleIndex(int index);
  // Binds `partner` to the column owning the other staff's copy of this column's cross-staff
  // arpeggio; false when there is none.
  bool AttachArpeggioPartner(CChordCursor* partner);
};

class CStemCursor : public CRecordCursor {
 public:
  CStemCursor() = default;
  // On another record: the last stem before the offset (-1 when none).
  CStemCursor(CScore* score, int row, int offset);
  const char* GetTag() const override { return "stem"; }
  int GetLength() const override { return 36; }
  CRecordCursor* Create() const override { return new CStemCursor(); }

  int32_t noteWalkNote = -1, noteWalkLeft = 0;

  // Stem operations (chord_cursor_operations.cpp).
  uint8_t* NextNote(int mode);
  uint8_t* RestartNotes() { return NextNote(0x7FFF); }
  int FlipStem(bool flipHandFlag);
  int MarkWithNotes(int mode);
  bool IsSingleNote();
  // Note hit tests at a page point: the note's offset (row 0's slot on it) or its step; -1 on a miss.
  int FindNoteAtPoint(int x, int y);
  int GetNoteStepAtPoint(int x, int y);
  // Extent and x offset of the stem from its rest or note heads; the stem offset or -1.
  int LayoutStem(int x, int mode, int columnOffset, int referenceStep);
};

// A plain cursor that lands on the note at the offset, or the last note before it.
class CNoteCursor : public CRecordCursor {
 public:
  CNoteCursor() = default;
  CNoteCursor(CScore* score, int row, int offset);
};

// Any mark kind; the tag is kept in the object. Copying moves the 18 bytes of the short marks and
// has the mark measured again.
class CMarkCursor : public CRecordCursor {
 public:
  explicit CMarkCursor(const char* tag);
  CMarkCursor(const char* tag, CScore* score, int row, int offset);
  const char* GetTag() const override { return tag_; }
  int GetLength() const override { return 18; }
  CRecordCursor* Create() const override { return new CRecordCursor(); }
  int CopyFrom(CRecordCursor& other) override;
  // An 18-byte mark of the cursor's tag at a page rectangle with its symbol value; the offset or
  // -1 (span_cursors.cpp).
  using CRecordCursor::InsertAtRect;
  int InsertAtRect(const RECT& pageRect, int value);
  // The first record of the cursor's tag whose extent holds a page point; its offset or -1.
  int FindAtPagePoint(POINT page);

 protected:
  char tag_[5] = {};
};

// A mark cursor bound to one of the tags with a class of their own.
class CTaggedMarkCursor : public CMarkCursor {
 public:
  explicit CTaggedMarkCursor(const char* tag) : CMarkCursor(tag) {}
  CTaggedMarkCursor(const char* tag, CScore* score, int row, int offset) : CMarkCursor(tag, score, row, offset) {}
  CRecordCursor* Create() const override { return new CTaggedMarkCursor(tag_); }

  // The continuation of a "cres", "acct", "ritt", "slur" or "dyna" start; -1 when none.
  int FindContinuation();
  // Slur byte 19: the value, with bit 7 set when the flag is 0.
  int SetSlurExtension(int value, int flag);
  // Tuplet number and normal count in the "tupl" record and every "tup~" of the tuplet.
  int SetTupletValues(int first, int second);
};
