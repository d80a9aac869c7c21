/*
 * Gives the record kinds their own way of binding, copying and finding partner records, on top of
 * CRecordCursor. Stem and note cursors settle on the nearest record of their kind at or before the
 * requested offset. Chord columns are packed together with their lyric, which StreamTextAt looks
 * up in the text area at the end of the stream block. Tagged marks follow a span to its
 * continuation records by a shared 16-bit id, parking the position in savedOffset during the
 * search.
 */
#include "score/model/record_cursor_kinds.h"

#include <cstring>

#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score.h"
#include "score/model/staff_stream.h"

namespace {

// The last record of a kind at or before an offset; -1 when none.
int LastOfKindUpTo(uint8_t* s, int offset, int kind) {
  if (!s || offset < 0) return -1;
  int found = -1, at = 0;
  for (uint8_t* rec = StreamRecordAt(s, 0); rec && at <= offset; rec = StreamStepRecord(s, &at)) {
    if (RecordGetKind(rec) == kind) found = at;
    if (at == StreamSendOffset(s)) break;
  }
  return found;
}

}  // namespace

const char* StreamTextAt(const uint8_t* s, int id, int* styleIndex) {
  if (!s || id < 4) return nullptr;
  const int size = GetU16(s, stream::kBlockSize);
  const int textLength = GetU16(s, stream::kTextLength);
  if (id + 4 > textLength + 4 || size < textLength) return nullptr;
  // The identifier is the distance from the block's end to a four-byte head, and the text lies
  // just below it. In a block of 1000 bytes, id 4 puts the head at 996; an entry length of 10,
  // head included, puts the text at 990 to 995 with its NUL at 995.
  const uint8_t* head = s + size - id;
  const int entryLength = GetU16(head, 0);
  // Five is the head plus a lone NUL; the second test keeps the start of the text inside the text
  // area.
  if (entryLength < 5 || id + entryLength - 4 > textLength) return nullptr;
  const char* text = reinterpret_cast<const char*>(head - (entryLength - 4));
  if (text[entryLength - 5] != 0) return nullptr;  // the string must end inside its entry
  if (styleIndex) *styleIndex = Get16(head, 2);
  return text;
}

CChordCursor::CChordCursor(const CChordCursor& other) : CRecordCursor() {
  CopyConstruct(other);
  firstWalkStem = other.firstWalkStem;
  firstWalkLeft = other.firstWalkLeft;
  secondWalkStem = other.secondWalkStem;
  secondWalkLeft = other.secondWalkLeft;
}

// A null destination only asks for the size: 27 bytes for the lyric "la", 25 without one. The text
// must be looked up through the stream, as the record holds just its identifier.
int CChordCursor::GetBytes(uint8_t* destination) {
  const uint8_t* rec = GetRecord();
  const char* lyric = rec ? StreamTextAt(GetStream(), Get16(rec, column::kLyric), nullptr) : nullptr;
  const int textLength = lyric ? static_cast<int>(std::strlen(lyric)) : 0;
  if (destination && rec) {
    std::memcpy(destination, rec, 24);
    if (lyric) std::memcpy(destination + column::kSize, lyric, static_cast<size_t>(textLength));
    destination[24 + textLength] = 0;
  }
  return 24 + textLength + 1;
}

int CChordCursor::GetStoredSize(const uint8_t* block) {
  if (!block) return 24;
  // Measures the packed form GetBytes writes, so the block needs a NUL-terminated string after the
  // record.
  return static_cast<int>(column::kSize + std::strlen(reinterpret_cast<const char*>(block + column::kSize))) + 1;
}

CStemCursor::CStemCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {
  if (!IsKind(kKindStem)) offset_ = LastOfKindUpTo(GetStream(), offset, kKindStem);
}

CNoteCursor::CNoteCursor(CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {
  if (!IsKind(kKindNote)) offset_ = LastOfKindUpTo(GetStream(), offset, kKindNote);
}

CMarkCursor::CMarkCursor(const char* tag) {
  // Four characters go into a zeroed five-byte array, so GetTag's result stays NUL-terminated.
  if (tag) std::memcpy(tag_, tag, 4);
}

CMarkCursor::CMarkCursor(const char* tag, CScore* score, int row, int offset) : CRecordCursor(score, row, offset) {
  if (tag) std::memcpy(tag_, tag, 4);
}

int CMarkCursor::CopyFrom(CRecordCursor& other) {
  // An unbound cursor copies nothing, yet the length is still returned. Measuring needs the stream
  // offset and follows the copy, so it sees the new bytes.
  if (score_ && row_ != -1 && offset_ != -1) {
    CRecordCursor::CopyFrom(other);
    StoreLayout(score_).RemeasureMark(score_, tag_, offset_);
  }
  return GetLength();
}

int CTaggedMarkCursor::FindContinuation() {
  struct Pair {
    const char* start;
    const char* continuation;
    int idAt;
  };
  static constexpr Pair kPairs[] = {{"cres", "cre^", 10}, {"acct", "acc^", 10}, {"ritt", "rit^", 10},
                                    {"slur", "slu-", 16}, {"dyna", "dyn-", 16}};
  const uint8_t* rec = GetRecord();
  if (!rec) return -1;
  const Pair* pair = nullptr;
  // The cursor's own tag picks the pair, not the tag of the record it stands on.
  for (const Pair& p : kPairs)
    if (std::memcmp(tag_, p.start, 4) == 0) pair = &p;
  if (!pair) return -1;
  savedOffset = offset_;
  const uint16_t id = GetU16(rec, record::kId);
  int result = -1;
  while ((result = FindNext(pair->continuation)) >= 0) {
    const uint8_t* found = GetRecord();
    // The tag is compared again because FindNext can also stop on a zero-length record.
    if (found && std::memcmp(found, pair->continuation, 4) == 0 && GetU16(found, pair->idAt) == id) break;
    if (!found || found[record::kLength] == 0) {
      result = -1;
      break;
    }
  }
  // The cursor goes back to the start record; only the return value tells where the continuation
  // is.
  offset_ = savedOffset;
  return result;
}

int CTaggedMarkCursor::SetSlurExtension(int value, int flag) {
  uint8_t* rec = GetRecordIf("slur", slur::kSize);
  if (!rec) return 0;
  // Value 5 is stored as 0x85 with flag 0 and as 5 with any other flag.
  rec[slur::kExtension] = static_cast<uint8_t>(value | (flag == 0 ? 0x80 : 0));
  return 1;
}

int CTaggedMarkCursor::SetTupletValues(int first, int second) {
  uint8_t* rec = GetRecord();
  if (!rec || std::memcmp(rec, "tupl", 4) != 0) return 0;
  rec[tuplet::kNumber] = static_cast<uint8_t>(first);
  rec[tuplet::kNormal] = static_cast<uint8_t>(second);
  savedOffset = offset_;
  const uint16_t id = GetU16(rec, record::kId);
  // Runs on after a match, since one tuplet may have several continuations; those with another id
  // are left alone.
  while (FindNext("tup~") >= 0) {
    uint8_t* cont = GetRecord();
    if (!cont || cont[record::kLength] == 0) break;
    if (std::memcmp(cont, "tup~", 4) == 0 && GetU16(cont, tuplet_cont::kId) == id) {
      cont[tuplet_cont::kNumber] = static_cast<uint8_t>(first);
      cont[tuplet_cont::kNormal] = static_cast<uint8_t>(second);
    }
  }
  offset_ = savedOffset;
  return 1;
}
