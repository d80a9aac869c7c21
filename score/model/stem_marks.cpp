/*
 * Turns a page point into a change of a few bits in a stem or note record. Articulations go
 * through one routine that finds the stem, decides above or below from the point, writes or clears
 * the mark and then reports the chord column as changed. Note attributes take a shorter path
 * through the note head search. Both rely on the search having placed row 0's slot on the chord,
 * because the change notice reads the column from there.
 */
#include "score/model/stem_marks.h"

#include "score/model/chord_columns.h"
#include "score/model/chord_edit_services.h"
#include "score/model/chord_edit_support.h"
#include "score/model/measure_rests.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"

using namespace chord_edit;

namespace {

// The stem of the chord under the point (slot on it); -1 for none or a measure rest.
int MarkableStem(ScoreHeader* header, ShortPoint page) {
  // This search comes first because it puts the slot on the chord that the second search looks
  // through.
  if (StaffFindStemAtPoint(header, 0, page) < 0) return -1;
  const int stem = ChordFindStemAtPoint(header, 0, ToStaff(header, 0, page), 0);
  const uint8_t* rec = RecordAt(header, 0, stem, kKindStem);
  if (!rec || (rec[stem::kDuration] & kMeasureRestBit)) return -1;
  return stem;
}

void SetBits(uint8_t* byte, uint8_t mask, uint8_t value) { *byte = static_cast<uint8_t>((*byte & ~mask) | value); }

// Writes a mark's own field; `document` copies the document's playback value where the kind has one.
void WriteMark(ScoreHeader* header, uint8_t* stem, int kind, int value, bool below, bool document) {
  // Soft accent has no playback value of its own and asks for the one of the accent; both store it
  // in byte 35.
  auto doc = [&](int at) {
    if (document) stem[at] = static_cast<uint8_t>(StoreChordEditing(header).ArticulationValue(kind == kSoftAccent ? kAccent : kind));
  };
  switch (kind) {
    // Most marks use two bits: the upper says the mark is there, the lower that it stands below.
    // Here 32 is a tenuto above and 48 one below.
    case kTenuto: SetBits(&stem[stem::kArticulations], 0x30, below ? 48 : 32), doc(33); break;
    case kStaccato: SetBits(&stem[stem::kArticulations], 0xC0, below ? 192 : 128), doc(32); break;
    case kAccent: SetBits(&stem[stem::kArticulations], 0x0C, below ? 12 : 8), doc(35); break;
    case kSoftAccent: SetBits(&stem[stem::kArticulations], 0x03, below ? 3 : 2), doc(35); break;
    case kMordent: SetBits(&stem[stem::kMordent], 0xC0, below ? 192 : 128); break;
    case kInvertedMordent: SetBits(&stem[stem::kInvertedMordent], 0xC0, below ? 192 : 128); break;
    case kTremolo: SetBits(&stem[stem::kTremolo], 0x3F, static_cast<uint8_t>(value & 0x0F)); break;
    case kDotMark:
      // Value 1 adds a dot. Another value replaces a single dot but is added to any other count: 1
      // dot with value 2 gives 2, while 2 dots with value 2 give 4. A count above 5 is left as it
      // is.
      if (stem[stem::kDots] <= 5) stem[stem::kDots] = static_cast<uint8_t>(value == 1 ? stem[stem::kDots] + 1 : stem[stem::kDots] == 1 ? value : stem[stem::kDots] + value);
      break;
    case kFermata: SetBits(&stem[stem::kFermataBowing], 0x03, below ? 3 : 2), doc(34); break;
    case kTurn: stem[stem::kTurn] = below || value ? 192 : 128; break;
    // The mask covers both bow bits, so setting one bow direction removes the other.
    case kDownBow: SetBits(&stem[stem::kFermataBowing], 0xC0, 128); break;
    case kUpBow: SetBits(&stem[stem::kFermataBowing], 0xC0, 64); break;
    default: break;
  }
}

// Clears the mark's own bits only; playback bytes 32 to 35 keep their values.
void ClearMark(uint8_t* stem, int kind) {
  switch (kind) {
    case kTenuto: stem[stem::kArticulations] &= ~0x30; break;
    case kStaccato: stem[stem::kArticulations] &= ~0xC0; break;
    case kAccent: stem[stem::kArticulations] &= ~0x0C; break;
    case kSoftAccent: stem[stem::kArticulations] &= ~0x03; break;
    case kMordent: stem[stem::kMordent] &= ~0xC0; break;
    case kInvertedMordent: stem[stem::kInvertedMordent] &= ~0xC0; break;
    case kTremolo: stem[stem::kTremolo] &= ~0x3F; break;
    case kDotMark: stem[stem::kDots] = 0; break;
    case kFermata: stem[stem::kFermataBowing] &= ~0x03; break;
    case kTurn: stem[stem::kTurn] = 0; break;
    // Clears just the down bow bit, so a stem carrying an up bow keeps it.
    case kDownBow: stem[stem::kFermataBowing] &= ~0x80; break;
    case kUpBow: stem[stem::kFermataBowing] &= ~0x40; break;
    default: break;
  }
}

enum class Op { kAdd, kSet, kRemove };

int Articulate(ScoreHeader* header, ShortPoint page, int kind, int value, Op op) {
  if (kind < kTenuto || kind > kUpBow) return -1;
  const int offset = MarkableStem(header, page);
  if (offset < 0) return -1;
  uint8_t* stem = RecordAt(header, 0, offset);
  const ShortRect* e = record::Extent(stem);
  // The point must lie strictly under the middle to count as below. For an extent from 10 to 40
  // the middle is 25, so y 25 means above and y 26 below.
  const bool below = ToStaff(header, 0, page).y > (e->top + e->bottom) / 2;
  if (op == Op::kRemove) {
    ClearMark(stem, kind);
  } else if (op == Op::kSet && kind != kDotMark) {
    // The old marks must be wiped before the write, or the new one would be lost with them. The
    // upper two bits of the tremolo byte survive, and the playback values are not copied on this
    // path.
    for (int at = 21; at <= 25; ++at) stem[at] = 0;
    stem[stem::kTremolo] &= 0xC0;
    WriteMark(header, stem, kind, value, below, false);
  } else {
    WriteMark(header, stem, kind, value, below, true);
  }
  stem[record::kFlags] |= record::kChanged;
  // The notice names the chord column, not the stem.
  NoticeRecordChanged(header, 0, CursorSlot(header, 0)->chord);
  return 1;
}

}  // namespace

int StaffAddArticulationAtPoint(ScoreHeader* header, ShortPoint page, int kind, int value) {
  return Articulate(header, page, kind, value, Op::kAdd);
}
int StaffSetArticulationAtPoint(ScoreHeader* header, ShortPoint page, int kind, int value) {
  return Articulate(header, page, kind, value, Op::kSet);
}
int StaffRemoveArticulationAtPoint(ScoreHeader* header, ShortPoint page, int kind, int value) {
  return Articulate(header, page, kind, value, Op::kRemove);
}

namespace {

// The note whose head is under the point gets the attribute byte; its offset, or -1 for none. The
// heads are found as they are drawn, whichever of the column's stems they belong to.
int WriteNoteAttribute(ScoreHeader* header, ShortPoint page, int attribute, uint8_t value) {
  // Rejected before the search, so an unknown attribute does not move the slot.
  if (attribute != kNoteAccidental && attribute != kNoteTieMarker) return -1;
  const int note = StaffFindNoteHeadAtPoint(header, 0, page);
  if (note < 0) return -1;
  // The whole byte is replaced, so a caller must pass every bit it wants kept.
  RecordAt(header, 0, note)[attribute == kNoteAccidental ? note::kAccidental : note::kTie] = value;
  NoticeRecordChanged(header, 0, CursorSlot(header, 0)->chord);
  return note;
}

}  // namespace

int StaffSetNoteAttributeAtPoint(ScoreHeader* header, ShortPoint page, int attribute, int value) {
  return WriteNoteAttribute(header, page, attribute, static_cast<uint8_t>(value));
}

int StaffClearNoteAttributeAtPoint(ScoreHeader* header, ShortPoint page, int attribute) {
  return WriteNoteAttribute(header, page, attribute, 0);
}
