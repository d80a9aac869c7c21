// Span cursors: a start record and its continuation records gathered into one object (pedal
// lines with their change points, line marks, beams and tuplets), the start/end pair of the
// two-record marks, and the defaults of new line marks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win_types.h"
#include "score/model/record_cursor.h"

class CScore;

// Start and end values of new line marks, which the score document keeps.
struct LineMarkDefaults {
  uint8_t crescendoStart = 64, crescendoEnd = 100;    // velocities
  uint8_t decrescendoStart = 100, decrescendoEnd = 64;
  int16_t accelerandoStart = 100, accelerandoEnd = 130;  // tempo in percent
  int16_t decelerandoStart = 100, decelerandoEnd = 70;
  int16_t ritardandoStart = 100, ritardandoEnd = 60;
};
LineMarkDefaults& TheLineMarkDefaults();

class CSpanCursor {
 public:
  // On the start at the offset, or on the start of the continuation there (when its tag is the
  // given one); empty when neither carries the tag.
  CSpanCursor(CScore* score, int row, int offset, const char* tag);
  virtual ~CSpanCursor();
  CSpanCursor(const CSpanCursor&) = delete;
  CSpanCursor& operator=(const CSpanCursor&) = delete;

  // Gives a new start the score's next record identifier and every part its index; the count.
  virtual int NumberParts();
  // Binds the continuations of part 0's start in stream order; the parts bound, start included.
  virtual int CollectParts();
  // The records of all parts one after another; their total length.
  virtual int GetBytes(uint8_t* buffer);
  virtual int InsertFromStored(const uint8_t* /*block*/) { return 0; }
  // With a stored block, its start and continuations; without, the start record's length.
  virtual int GetStoredSize(const uint8_t* block);

  int GetCount() const { return static_cast<int>(parts_.size()); }
  uint8_t* GetStartRecord() const;
  CRecordCursor* GetStartCursor() const;
  uint8_t* GetPartRecord(int i) const;  // 1 <= i < count
  int GetPartOffset(int i) const;       // -1 when none
  int GetPartLength(int i) const;       // 0 when none
  // Part 0 on the offset and its parts collected; the offset, -1 when no part was found.
  int AttachAt(int offset);
  int FindAtPoint(POINT page, const char* tag);
  // Bit 0 of every part's flags byte; the count.
  int SetSelected(int flag);
  // The hidden bit of every part; the start's old bit, -1 without parts.
  int SetMarkFlag(int mode);
  // Removes every part, last first; 1 when every removal succeeded.
  int RemoveAll();
  bool RemoveAtPoint(const char* tag, POINT page);
  // The union of the selected stems of part 0's staff and their voice (-1 when they differ).
  int GetSelectedStemsRect(RECT* out, int* voice);

 protected:
  CSpanCursor(CScore* score, int row) : score_(score), row_(row) {}
  void SetCount(int count);
  CRecordCursor& Part(int i) { return *parts_[static_cast<size_t>(i)]; }
  // Binds part 0's continuations (its tag with `last` as fourth character) that carry its
  // identifier at `idField`, in stream order; the parts bound, start included.
  int CollectContinuations(int count, char last, size_t idField);
  // A new start (identifier 0) takes the score's record identifier mark; the identifier.
  uint16_t NumberStart(uint8_t* start);
  // The continuation tag of a start ('^' as fourth character).
  static void ContinuationTag(const uint8_t* start, char tag[5], char last);

  CScore* score_ = nullptr;
  int row_ = -1;
  std::vector<std::unique_ptr<CRecordCursor>> parts_;
};

class CPedalSpanCursor : public CSpanCursor {
 public:
  CPedalSpanCursor(CScore* score, int row, int offset) : CSpanCursor(score, row, offset, "pedd") {}
  // An empty span of two parts ready for an insertion.
  CPedalSpanCursor(CScore* score, int row);

  int InsertFromStored(const uint8_t* block) override;
  // A pedal ("pedd" and its release "ped^") over a page rectangle; the start's offset or -1.
  int InsertAtRect(const RECT& pageRect, int kind);
  // A change point at a page point of a pedal that takes them; its offset or -1.
  int InsertFromPoint(POINT page);
  // The pedal and its change points made again over a page rectangle; the count or -1.
  int MoveToRect(const RECT& pageRect);
  int SortChangePoints();
  bool RemoveAtPoint(POINT page) { return CSpanCursor::RemoveAtPoint("pedd", page); }
};

class CLineSpanCursor : public CSpanCursor {
 public:
  CLineSpanCursor(const char* tag, CScore* score, int row, int offset) : CSpanCursor(score, row, offset, tag) {}
  CLineSpanCursor(CScore* score, int row);

  int InsertFromStored(const uint8_t* block) override;
  // A line mark over a page rectangle (null: the selected stems); the start's offset or -1.
  int InsertAtRect(const char* tag, int kind, int voice, const RECT* pageRect);
  // A span of two parts made again over a page rectangle: 2 (-1); other counts are returned.
  int MoveToRect(const char* tag, const RECT& pageRect);
  int SetVoice(int voice);
};

class CBeamSpanCursor : public CSpanCursor {
 public:
  // On a "beam" or "tupl" start, its continuation, or the first of either after a stem.
  CBeamSpanCursor(CScore* score, int row, int offset, const char* tag);
  int NumberParts() override;
  int CollectParts() override;
  int MarkStems(int mode);
  int FlipStems();
  int RelayoutChords(int mode);
};

// The start of a two-record mark and its end record (the tag with '-').
class CMarkPairCursor {
 public:
  CMarkPairCursor(CScore* score, int row, int offset, const char* tag);
  virtual ~CMarkPairCursor() = default;
  // 2 with the end bound, 1 when not found, 0 for a private start.
  int FindEnd();
  int SetMarkFlag(int mode);

  CRecordCursor first;
  CRecordCursor second;
};
