// The 48 record kinds of a staff stream and the record header common to them.
#pragma once

#include <cstdint>

#include "platform/bytes.h"

enum RecordKind : int {
  kKindArpg, kKindBarl, kKindBeam, kKindBeamCont, kKindClef, kKindGrcn, kKindKysg, kKindNote, kKindSbeg, kKindSend,
  kKindStem, kKindStdr, kKindTmsg, kKindTupl, kKindTupCont, kKindVrte, kKindDyns, kKindTemp, kKindRepe, kKindTieb,
  kKindTieEnd, kKindTril, kKindTrilEnd, kKindSlur, kKindSlurEnd, kKindDyna, kKindDynaEnd, kKindAll8, kKindAll8End,
  kKindRept, kKindReptEnd, kKindText, kKindGuch, kKindPedl, kKindPedd, kKindPeddEnd, kKindFing, kKindTemk, kKindBowg,
  kKindBrth, kKindSfzd, kKindSfzdEnd, kKindRitt, kKindRittEnd, kKindAcct, kKindAcctEnd, kKindCres, kKindCresEnd,
  kRecordKindCount
};
// Kinds 0-15 are structural; 16-47 are marks.
constexpr int kStructuralKinds = 16;

#pragma pack(push, 1)
struct RecordKindEntry {
  char tag[4];
  char zero;
  uint8_t length;
};
#pragma pack(pop)
static_assert(sizeof(RecordKindEntry) == 6);

inline constexpr RecordKindEntry RecordKindTable[kRecordKindCount] = {
    {{'a', 'r', 'p', 'g'}, 0, 24}, {{'b', 'a', 'r', 'l'}, 0, 32}, {{'b', 'e', 'a', 'm'}, 0, 24},
    {{'b', 'e', 'a', '~'}, 0, 12}, {{'c', 'l', 'e', 'f'}, 0, 18}, {{'g', 'r', 'c', 'n'}, 0, 24},
    {{'k', 'y', 's', 'g'}, 0, 24}, {{'n', 'o', 't', '~'}, 0, 18}, {{'s', 'b', 'e', 'g'}, 0, 18},
    {{'s', 'e', 'n', 'd'}, 0, 18}, {{'s', 't', 'e', 'm'}, 0, 36}, {{'s', 't', 'd', 'r'}, 0, 16},
    {{'t', 'm', 's', 'g'}, 0, 20}, {{'t', 'u', 'p', 'l'}, 0, 30}, {{'t', 'u', 'p', '~'}, 0, 16},
    {{'v', 'r', 't', 'e'}, 0, 24}, {{'d', 'y', 'n', 's'}, 0, 18}, {{'t', 'e', 'm', 'p'}, 0, 22},
    {{'r', 'e', 'p', 'e'}, 0, 18}, {{'t', 'i', 'e', 'b'}, 0, 42}, {{'t', 'i', 'e', '-'}, 0, 42},
    {{'t', 'r', 'i', 'l'}, 0, 22}, {{'t', 'r', 'i', '-'}, 0, 22}, {{'s', 'l', 'u', 'r'}, 0, 42},
    {{'s', 'l', 'u', '-'}, 0, 42}, {{'d', 'y', 'n', 'a'}, 0, 22}, {{'d', 'y', 'n', '-'}, 0, 22},
    {{'a', 'l', 'l', '8'}, 0, 26}, {{'a', 'l', 'l', '^'}, 0, 20}, {{'r', 'e', 'p', 't'}, 0, 20},
    {{'r', 'e', 'p', '-'}, 0, 20}, {{'t', 'e', 'x', 't'}, 0, 20}, {{'g', 'u', 'c', 'h'}, 0, 72},
    {{'p', 'e', 'd', 'l'}, 0, 18}, {{'p', 'e', 'd', 'd'}, 0, 22}, {{'p', 'e', 'd', '^'}, 0, 16},
    {{'f', 'i', 'n', 'g'}, 0, 18}, {{'t', 'e', 'm', 'k'}, 0, 20}, {{'b', 'o', 'w', 'g'}, 0, 18},
    {{'b', 'r', 't', 'h'}, 0, 18}, {{'s', 'f', 'z', 'd'}, 0, 26}, {{'s', 'f', 'z', '^'}, 0, 20},
    {{'r', 'i', 't', 't'}, 0, 26}, {{'r', 'i', 't', '^'}, 0, 20}, {{'a', 'c', 'c', 't'}, 0, 26},
    {{'a', 'c', 'c', '^'}, 0, 20}, {{'c', 'r', 'e', 's'}, 0, 26}, {{'c', 'r', 'e', '^'}, 0, 20},
};

namespace record_kind_detail {

// The kinds by their tag in an open-addressed table: a record's kind is found in a step or two,
// not by comparing every tag (stream walks ask for it at every record). Inline, as every walk
// asks it at each record.
constexpr int kKindSlots = 256;

constexpr uint32_t KindTagWord(const char* tag) {
  return static_cast<uint32_t>(static_cast<uint8_t>(tag[0])) | static_cast<uint32_t>(static_cast<uint8_t>(tag[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(tag[2])) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(tag[3])) << 24;
}

constexpr int KindSlot(uint32_t word) { return static_cast<int>((word * 2654435761u) >> 24); }

struct KindSlots {
  uint32_t word[kKindSlots] = {};
  int8_t kind[kKindSlots] = {};
};

constexpr KindSlots MakeKindSlots() {
  KindSlots t;
  for (int i = 0; i < kKindSlots; ++i) t.kind[i] = -1;
  for (int k = 0; k < kRecordKindCount; ++k) {
    const uint32_t word = KindTagWord(RecordKindTable[k].tag);
    int at = KindSlot(word);
    while (t.kind[at] >= 0) at = (at + 1) % kKindSlots;
    t.word[at] = word;
    t.kind[at] = static_cast<int8_t>(k);
  }
  return t;
}

inline constexpr KindSlots kKindByTag = MakeKindSlots();

}  // namespace record_kind_detail

// Kind index of a record's tag; -1 for null or an unknown tag.
inline int RecordGetKind(const uint8_t* record) {
  using namespace record_kind_detail;
  if (!record) return -1;
  const uint32_t word = GetLE32(record);
  for (int at = KindSlot(word);; at = (at + 1) % kKindSlots) {
    const int kind = kKindByTag.kind[at];
    if (kind < 0) return -1;
    if (kKindByTag.word[at] == word) return kind;
  }
}
void RecordInitHeader(uint8_t* record, int kind);
int RecordGetLength(const uint8_t* record);
// Group length for chord columns (vrte, grcn), else the length byte; `available` bytes follow the
// record's start in its stream.
int RecordGetGroupLength(const uint8_t* record, int available);
// Extent left + x offset; -1 for kinds ending in '~' or '^'.
int RecordGetX(const uint8_t* record);
inline bool RecordIsContinuation(const uint8_t* record) { return record && record[3] == '~'; }  // tag ends in '~'
inline bool RecordIsSpanEnd(const uint8_t* record) { return record && record[3] == '^'; }       // tag ends in '^'
const RecordKindEntry* GetBeamTag();

// The next record identifier (never 0), unique in the program until the counter wraps; safe from
// any thread.
uint16_t NewRecordId();
// The counter's current value (0 before any identifier was issued).
uint16_t CurrentRecordId();
// Sets the identifier counter (the next id is value + 1); for loading and tests.
void SetRecordIdCounter(uint16_t value);
