// CRecordCursor: access to one record of a staff stream (score, row, record offset), or to a
// private copy of a record that lives outside any stream. Kind classes derive from it.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

class CScore;
class CRecordPosGuard;

class CRecordCursor {
 public:
  enum Flags : uint32_t { kOwnsRecord = 0x01 };

  CRecordCursor() = default;
  CRecordCursor(CScore* score, int row, int offset);
  virtual ~CRecordCursor();
  CRecordCursor(const CRecordCursor&) = delete;
  CRecordCursor& operator=(const CRecordCursor&) = delete;

  // Tag (four characters) and record length of the kind; the base class has neither.
  virtual const char* GetTag() const { return nullptr; }
  virtual int GetLength() const { return 0; }
  virtual CRecordCursor* Create() const { return new CRecordCursor(); }
  virtual int CopyFrom(CRecordCursor& other);
  virtual int GetBytes(uint8_t* destination);
  // Bytes one stored record takes in a block (the record and its string where the kind has one);
  // the record length without a block.
  virtual int GetStoredSize(const uint8_t* /*block*/ = nullptr) { return GetLength(); }

  int Attach(CScore* score, int row, int offset);
  int AttachCopy(uint8_t* buffer);
  int CreateDetached(const char* tag, int length);
  bool MoveToRow(int row, CRecordPosGuard* guard);

  uint8_t* GetStream() const;
  uint8_t* GetRecord() const;
  uint8_t* GetRecordIf(const char* tag, int length) const;
  int InitRecord(const char* tag, int length);
  int GetSlotRecordOffset() const;
  void SetSlotRecordOffset(int offset);
  int GetSlotChordOffset() const;
  void ResetStaffSlot();

  void ToStaffCoords(POINT* out, int x, int y) const;
  int RectToStaffCoords(RECT* rect) const;
  int RectToPageCoords(RECT* rect) const;
  int GetExtent(RECT* out) const;
  int GetExtentOnPage(RECT* out) const;
  int SetExtent(const RECT& rect, int xOffset);
  int SetExtentFromPage(const RECT& rect, int xOffset);

  int Next();
  int FindNext(const char* tag);
  int FindAtPoint(int x, int y, const char* tag);
  int FindNearPoint(int x, int y, const char* tag, int dx, int dy);
  int FindLastBefore(int limit, const char* tag);

  int InsertAtRect(const RECT& pageRect, const char* tag, int length);
  int InsertAtOffset(const RECT& pageRect, const char* tag, int length, int kind);
  int DeleteRecord(int n);
  int Remove();
  int RemoveAtPoint(int x, int y, const char* tag);
  int SetHiddenFlag(int mode);
  // True when the current record's tag is that of the kind.
  bool IsKind(int kind) const;
  // Binds this cursor like the other (no private record is taken over).
  void CopyConstruct(const CRecordCursor& other);
  int FindStemAtPoint(POINT page);
  int FindGuitarChordAtPoint(POINT page);
  // 1 glissando to the next note, 2 from the previous one, 0 none (stem records).
  int GetGlissandoKind() const;
  // Inserts into the stream a copy of a record of this cursor's kind at the record's own extent;
  // the new offset goes to `offset`. -1 when the bytes are not of this cursor's kind.
  int InsertCopy(const uint8_t* bytes, int* offset);
  // Takes the other cursor's six values (saved offset, score, row, offset, private record, flags)
  // as the parts of a span are laid out; a private record is shared, never owned.
  void CopySpanPoints(const CRecordCursor& other);

  // Chord columns around the current record (chord_cursor_operations.cpp).
  int FindChordAtPoint(int x, int y) { return FindAtPoint(x, y, "vrte"); }
  int SeekChordColumn();
  int FindOwningChord();
  int FindInChord(const char* tag, bool keepContinuation, bool strict);

  CScore* score() const { return score_; }
  int row() const { return row_; }
  int offset() const { return offset_; }
  void SetOffset(int offset) { offset_ = offset; }

  int savedOffset = -1;

 protected:
  // Finishes an insertion whose gap is open at the row's current record.
  int FinishInsert(const RECT& pageRect, const char* tag, int length);
  void DropPrivateRecord();
  // Tag compare of the record (or private record) at the current offset.
  bool TagMatches(const char* tag) const;

  CScore* score_ = nullptr;
  int row_ = -1;
  int offset_ = -1;
  uint8_t* private_ = nullptr;
  uint32_t flags_ = 0;
};
