// The record kinds compiled with the score document: text, tempo mark, clef and guitar chord.
#pragma once

#include <cstdint>

#include "score/model/record_cursor_kinds.h"

class CTextCursor : public CRecordCursor {
 public:
  CTextCursor() = default;
  CTextCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {}
  ~CTextCursor() override = default;
  const char* GetTag() const override { return "text"; }
  int GetLength() const override { return 20; }
  CRecordCursor* Create() const override { return new CTextCursor(); }
  int CopyFrom(CRecordCursor& other) override;
  // The record, then its string with the zero.
  int GetBytes(uint8_t* destination) override;
  int GetStoredSize(const uint8_t* block = nullptr) override;
};

class CTempoMarkCursor : public CRecordCursor {
 public:
  CTempoMarkCursor() = default;
  CTempoMarkCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {}
  ~CTempoMarkCursor() override = default;
  const char* GetTag() const override { return "temk"; }
  int GetLength() const override { return 20; }
  CRecordCursor* Create() const override { return new CTempoMarkCursor(); }
  int CopyFrom(CRecordCursor& other) override;
};

// The clef kind of the mark cursor.
class CClefCursor : public CMarkCursor {
 public:
  CClefCursor() : CMarkCursor("clef") {}
  CClefCursor(CScore* score, int row, int offset) : CMarkCursor("clef", score, row, offset) {}
  CRecordCursor* Create() const override { return new CMarkCursor("clef"); }
};

class CGuitarChordCursor : public CRecordCursor {
 public:
  CGuitarChordCursor(uint16_t displayFlags, int scale) : m_nDisplayFlags(displayFlags), m_nScale(scale) {}
  ~CGuitarChordCursor() override = default;
  const char* GetTag() const override { return "guch"; }
  int GetLength() const override { return 72; }
  CRecordCursor* Create() const override { return new CGuitarChordCursor(3, 90); }
  int CopyFrom(CRecordCursor& other) override;

  uint16_t m_nDisplayFlags;
  int m_nScale;  // diagram scale, 1-100
};

// The cursor's record when it is a chord column ("vrte", else "grcn") of length 24; else nullptr.
uint8_t* GetChordColumnRecord(const CRecordCursor& cursor);
