// The header texts of a score, its part name and part byte, and what a cursor row stands on.
#include <algorithm>
#include <cstring>

#include "platform/text.h"
#include "score/model/block_cursor.h"
#include "score/model/score.h"
#include "score/model/score_removal.h"
#include "score/model/staff_stream.h"

namespace {

// At most size - 1 characters and a terminating zero; the rest of the field cleared.
void CopyHeaderText(char* field, size_t size, const char* text) {
  // `size` must be at least 1, and `text` must not point into the field, which is cleared first. A
  // null text leaves the field empty; 40 characters for a 32-byte field keep the first 31.
  std::memset(field, 0, size);
  if (text) std::memcpy(field, text, std::min(std::strlen(text), size - 1));
}

// Null when the row stands higher in the tree than `depth`. Callers rely on this check before they
// touch the block pointer of that level.
BlockCursor* RowReaching(ScoreHeader* h, int row, int depth) {
  BlockCursor* c = CursorRow(h, row);
  return c && c->depth >= depth ? c : nullptr;
}

// A header text field, up to its first zero or its end.
QString HeaderText(const char* field, size_t size) { return FromCp1252(std::string_view(field, strnlen(field, size))); }

}  // namespace

QString CScore::GetTitle() {
  ScoreHeader* h = Bind();
  return h ? HeaderText(h->title, sizeof h->title) : QString();
}

QString CScore::GetComposer() {
  ScoreHeader* h = Bind();
  return h ? HeaderText(h->composer, sizeof h->composer) : QString();
}

QString CScore::GetPartName(int row) {
  BlockCursor* c = RowReaching(Bind(), row, kDepthPart);
  return c ? HeaderText(reinterpret_cast<const char*>(c->partBlock + part_block::kName), part_block::kNameSize) : QString();
}

void CScore::SetTitle(const char* text) {
  if (ScoreHeader* h = Bind()) CopyHeaderText(h->title, sizeof h->title, text);
}

void CScore::SetComposer(const char* text) {
  if (ScoreHeader* h = Bind()) CopyHeaderText(h->composer, sizeof h->composer, text);
}

void CScore::SetPartName(int row, const char* text) {
  if (BlockCursor* c = RowReaching(Bind(), row, kDepthPart))
    CopyHeaderText(reinterpret_cast<char*>(c->partBlock + part_block::kName), part_block::kNameSize, text);
}

// Only the low 8 bits are kept: 300 is stored as 44.
void CScore::SetPartByte(int row, int value) {
  if (BlockCursor* c = RowReaching(Bind(), row, kDepthPart)) c->partBlock[part_block::kHeadingOptions] = static_cast<uint8_t>(value);
}

void CScore::ClearPartLayoutBits(int row) {
  // Clears bits 2 and 3 and keeps the other six: 0x0F becomes 0x03.
  if (BlockCursor* c = RowReaching(Bind(), row, kDepthPart)) c->partBlock[part_block::kFlags] &= static_cast<uint8_t>(~0x0C);
}

// The offset is narrowed to a signed 16-bit value, so 0xFFFF comes back as -1.
int CScore::GetRecordOffset(int row) { return static_cast<int16_t>(CursorGetRecordOffset(Bind(), row)); }

int CScore::GetStaffCount(int row) {
  ScoreHeader* h = Bind();
  // A row outside any system gives -1, which keeps it apart from a system whose count is 0.
  return RowReaching(h, row, kDepthSystem) ? CursorGetStaffCount(h, row) : -1;
}

uint8_t* CScore::GetPageText(int row) {
  ScoreHeader* h = Bind();
  return RowReaching(h, row, kDepthPage) ? PageGetText(h, row) : nullptr;
}

uint8_t* CScore::GetPageFormat(int row) { return CursorGetPageFormat(Bind(), row); }

// Returns the row's own block pointer, not a copy: writing through it changes the score.
uint8_t* CScore::GetRowPartBlock(int row) {
  BlockCursor* c = RowReaching(Bind(), row, kDepthPart);
  return c ? c->partBlock : nullptr;
}

uint8_t* CScore::GetRowSystemBlock(int row) {
  BlockCursor* c = RowReaching(Bind(), row, kDepthSystem);
  return c ? c->systemBlock : nullptr;
}

uint8_t* CScore::GetStaffStream(int row) { return CursorStream(Bind(), row); }
