#include "score/model/record_kinds.h"

#include <cstring>

#include "platform/bytes.h"
#include "score/model/chord_group.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {
uint16_t g_recordIdCounter = 0;
}  // namespace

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
