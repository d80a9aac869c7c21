// The 48 record kinds of a staff stream and the record header common to them.
#pragma once

#include <cstdint>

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

extern const RecordKindEntry RecordKindTable[kRecordKindCount];

// Kind index of a record's tag, searched from the last kind down; -1 for null or an unknown tag.
int RecordGetKind(const uint8_t* record);
void RecordInitHeader(uint8_t* record, int kind);
int RecordGetLength(const uint8_t* record);
// Group length for chord columns (vrte, grcn), else the length byte; `available` bytes follow the
// record's start in its stream.
int RecordGetGroupLength(const uint8_t* record, int available);
// Extent left + x offset; -1 for kinds ending in '~' or '^'.
int RecordGetX(const uint8_t* record);
bool RecordIsContinuation(const uint8_t* record);  // tag ends in '~'
bool RecordIsSpanEnd(const uint8_t* record);       // tag ends in '^'
const RecordKindEntry* GetBeamTag();

uint16_t NewRecordId();
// The counter's current value (0 before any identifier was issued).
uint16_t CurrentRecordId();
// Sets the identifier counter (the next id is value + 1); for loading and tests.
void SetRecordIdCounter(uint16_t value);
