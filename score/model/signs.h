// Clefs, key signatures and time signatures of a staff: insertion, placement and the
// normalisation that keeps the signs of a staff consistent.
#pragma once

#include <cstdint>

#include "score/model/record_fields.h"
#include "score/model/score_store.h"

// Clef kinds (clef value low 7 bits); bit 7 marks a clef change inside the staff.
enum ClefKind : int { kClefTreble = 1, kClefBass = 2, kClefPercussion = 10 };
constexpr uint8_t kClefChange = clef::kChange;
// Key types.
constexpr int kKeySharps = key_sig::kSharps, kKeyFlats = key_sig::kFlats;

int StaffNormalizeSigns(ScoreHeader* header, int row);
// Non-zero when the staff opens with signs: the slot on the first of them, the summed length of
// the opening records in the low 16 bits and the number of signs above.
int StaffScanOpening(ScoreHeader* header, int row);
int StaffInsertClef(ScoreHeader* header, ShortPoint page, int value);
int StaffInsertKeySignature(ScoreHeader* header, int x, int type, int count);
int StaffPlaceClef(ScoreHeader* header, ShortPoint page, int value);
// Removes the clef at the point and normalises the staff again.
int StaffRemoveSignAtPoint(ScoreHeader* header, ShortPoint page);
// Remove the key or time signature at the point's x from every staff of row 0's system.
int SystemRemoveKeySignatureAtPoint(ScoreHeader* header, ShortPoint page);
int SystemRemoveTimeSignatureAtPoint(ScoreHeader* header, ShortPoint page);
// The horizontal extent of row 0's staff on the page.
bool StaffPageSpan(ScoreHeader* header, int row, int* left, int* right);
