#include "score/model/chord_group.h"

#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"

static_assert(record::kHeaderSize == 16, "RecordMinLength counts on the 16-byte header");

namespace {

// Length of the record at p when it can be stepped over inside `available` bytes, else 0.
int StepLength(const uint8_t* p, int available) {
  if (available < 6) return 0;
  const int length = p[record::kLength];
  return length >= RecordMinLength(p) && length <= available ? length : 0;
}

bool IsTie(int kind) { return kind == kKindTieb || kind == kKindTieEnd; }
bool IsStemAttachment(int kind) {
  return kind == kKindBeam || kind == kKindBeamCont || kind == kKindTupl || kind == kKindTupCont || IsTie(kind);
}

// Adds the lengths of the records after `at` while `accept` holds for their kind.
template <typename Accept>
int SumWhile(const uint8_t* base, int at, int available, Accept accept) {
  while (at < available && accept(RecordGetKind(base + at))) {
    const int length = StepLength(base + at, available - at);
    if (length == 0) break;
    at += length;
  }
  return at;
}

}  // namespace

int NoteGroupLength(const uint8_t* note, int available) {
  if (RecordGetKind(note) != kKindNote) return 0;
  const int length = StepLength(note, available);
  if (length == 0) return 0;
  return SumWhile(note, length, available, IsTie);
}

int StemGroupLength(const uint8_t* stem, int available) {
  if (RecordGetKind(stem) != kKindStem) return 0;
  const int length = StepLength(stem, available);
  if (length == 0) return 0;
  int at = SumWhile(stem, length, available, IsStemAttachment);
  if (StemNoteCount(stem) == 0) return at;
  // Skip forward to the first note, then take the notes in a row.
  int skip = at;
  while (skip < available && RecordGetKind(stem + skip) != kKindNote) {
    const int l = StepLength(stem + skip, available - skip);
    if (l == 0 || RecordGetKind(stem + skip) == kKindSend) return at;
    skip += l;
  }
  at = skip;
  while (at < available && RecordGetKind(stem + at) == kKindNote) {
    const int l = NoteGroupLength(stem + at, available - at);
    if (l == 0) break;
    at += l;
  }
  return at;
}

int ChordGroupLength(const uint8_t* column, int available) {
  const int kind = RecordGetKind(column);
  if (kind != kKindVrte && kind != kKindGrcn) return 0;
  const int length = StepLength(column, available);
  if (length == 0) return 0;
  // A column without stems (one being built) ends at its own record.
  if ((column[column::kStemCount] & 0x0F) == 0 && length > 16) return length;
  int at = length;
  while (at < available) {
    const int kind = RecordGetKind(column + at);
    if (kind == kKindStem || kind == kKindSend) break;
    const int l = StepLength(column + at, available - at);
    if (l == 0) return at;
    at += l;
  }
  while (at < available && RecordGetKind(column + at) == kKindStem) {
    const int l = StemGroupLength(column + at, available - at);
    if (l == 0) break;
    at += l;
  }
  return at;
}
