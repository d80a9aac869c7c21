#include "score/model/record_kinds.h"

#include <cstring>

#include "platform/bytes.h"
#include "score/model/chord_group.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {
uint16_t g_recordIdCounter = 0;
}  // namespace

namespace {

// The kinds by their tag in an open-addressed table: a record's kind is found in a step or two,
// not by comparing every tag (stream walks ask for it at every record). The tags are unique, so
// the answer is the one the search from the last kind down gives.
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

constexpr KindSlots kKindByTag = MakeKindSlots();

}  // namespace

int RecordGetKind(const uint8_t* record) {
  if (!record) return -1;
  const uint32_t word = static_cast<uint32_t>(record[0]) | static_cast<uint32_t>(record[1]) << 8 |
                        static_cast<uint32_t>(record[2]) << 16 | static_cast<uint32_t>(record[3]) << 24;
  for (int at = KindSlot(word);; at = (at + 1) % kKindSlots) {
    const int kind = kKindByTag.kind[at];
    if (kind < 0) return -1;
    if (kKindByTag.word[at] == word) return kind;
  }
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
