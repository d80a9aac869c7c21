/*
 * Fills and reads the header bytes that records of a staff stream share, taking tags and lengths
 * from RecordKindTable, and issues 16-bit record identifiers from one atomic counter.
 */
#include "score/model/record_kinds.h"

#include <atomic>
#include <cstring>

#include "platform/bytes.h"
#include "score/model/chord_group.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {
// Shared by every score of the program; atomic, since recognitions may write on other threads.
std::atomic<uint16_t> g_recordIdCounter{0};
}  // namespace

void RecordInitHeader(uint8_t* record, int kind) {
  if (!record || kind < 0 || kind >= kRecordKindCount) return;
  std::memcpy(record, RecordKindTable[kind].tag, 4);
  record[record::kLength] = RecordKindTable[kind].length;
}

int RecordGetLength(const uint8_t* record) { return record ? record[record::kLength] : 0; }

// An unknown tag gives kind -1 and ends at the length byte, as does every kind but the two chord
// columns.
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
  uint16_t current = g_recordIdCounter.load();
  uint16_t next;
  do {
    // A failed exchange reloads current, so next is worked out again from the newer value; after
    // 65535 the cast gives 0 and 1 is issued.
    next = static_cast<uint16_t>(current + 1);
    if (next == 0) next = 1;  // 0 means no identifier
  } while (!g_recordIdCounter.compare_exchange_weak(current, next));
  return next;
}

void SetRecordIdCounter(uint16_t value) { g_recordIdCounter = value; }

uint16_t CurrentRecordId() { return g_recordIdCounter; }
