#include "score/model/record_kinds.h"

#include <cstring>

#include "platform/bytes.h"
#include "score/model/chord_group.h"
#include "score/model/score_blocks.h"

const RecordKindEntry RecordKindTable[kRecordKindCount] = {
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

namespace {
uint16_t g_recordIdCounter = 0;
}  // namespace

int RecordGetKind(const uint8_t* record) {
  if (!record) return -1;
  for (int k = kRecordKindCount - 1; k >= 0; --k)
    if (std::memcmp(record, RecordKindTable[k].tag, 4) == 0) return k;
  return -1;
}

void RecordInitHeader(uint8_t* record, int kind) {
  if (!record || kind < 0 || kind >= kRecordKindCount) return;
  std::memcpy(record, RecordKindTable[kind].tag, 4);
  record[record::kLength] = RecordKindTable[kind].length;
}

int RecordGetLength(const uint8_t* record) { return record ? record[record::kLength] : 0; }

int RecordGetGroupLength(const uint8_t* record, int available) {
  const int kind = RecordGetKind(record);
  if (kind == kKindVrte || kind == kKindGrcn) return ChordGroupLength(record, available);
  return RecordGetLength(record);
}

bool RecordIsContinuation(const uint8_t* record) { return record && record[3] == '~'; }
bool RecordIsSpanEnd(const uint8_t* record) { return record && record[3] == '^'; }

int RecordGetX(const uint8_t* record) {
  if (!record || RecordIsContinuation(record) || RecordIsSpanEnd(record)) return -1;
  return record::Extent(record)->left + Get16(record, record::kXOffset);
}

const RecordKindEntry* GetBeamTag() { return &RecordKindTable[kKindBeam]; }

uint16_t NewRecordId() {
  if (++g_recordIdCounter == 0) g_recordIdCounter = 1;
  return g_recordIdCounter;
}

void SetRecordIdCounter(uint16_t value) { g_recordIdCounter = value; }

uint16_t CurrentRecordId() { return g_recordIdCounter; }
