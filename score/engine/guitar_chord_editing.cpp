/*
 * Runs the guitar chord dialog on a private copy of a chord record, so that a cancelled dialog
 * leaves the score as it was. Editing writes the result into the existing record, while inserting
 * hands the copy to the cursor as a new symbol. In both cases the display flags and the scale
 * reach the cursor only once the operation has succeeded.
 */
#include "score/engine/guitar_chord_editing.h"

#include <cstring>

#include "score/model/guitar_chord_library.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"

namespace gc = guitar_chord;

uint8_t* EditGuitarChordWithDialog(CGuitarChordCursor& chord) {
  uint8_t* rec = chord.GetRecordIf("guch", gc::kSize);
  if (!rec) return nullptr;
  uint8_t copy[gc::kSize];
  std::memcpy(copy, rec, gc::kSize);
  uint16_t flags = chord.m_nDisplayFlags;
  int scale = chord.m_nScale, index = -1;
  if (GuitarChordDialogs().RunChordDialog(-1, copy, &flags, &scale, &index) == 1) {
    // The record keeps its position fields.
    std::memcpy(rec + gc::kRoot, copy + gc::kRoot, gc::kSize - gc::kRoot);
    chord.m_nDisplayFlags = flags;
    chord.SetScale(scale);
  }
  return rec;
}

int InsertGuitarChordWithDialog(CGuitarChordCursor& chord, const RECT& pageRect) {
  uint8_t shape[gc::kSize] = {};
  // Without a record the shape stays zero except for the tag and length set next, so the dialog
  // starts from a blank chord.
  if (const uint8_t* rec = chord.GetRecordIf("guch", gc::kSize)) std::memcpy(shape, rec, gc::kSize);
  std::memcpy(shape, "guch", 4);
  shape[record::kLength] = gc::kSize;
  uint16_t flags = chord.m_nDisplayFlags;
  int scale = chord.m_nScale, index = -1;
  if (GuitarChordDialogs().RunChordDialog(-1, shape, &flags, &scale, &index) != 1) return -1;
  const int at = chord.InsertChord(shape, pageRect);
  if (at < 0) return -1;
  chord.m_nDisplayFlags = flags;
  chord.SetScale(scale);
  return at;
}
