// Tag ids that the content passes of the import read, and the record helper they share.
#pragma once

#include "score/model/chord_edit_support.h"

namespace niff_content {
constexpr int kTagAnchor = 3, kTagBezierIn = 5, kTagBezierOut = 6, kTagFont = 13, kTagGrace = 14, kTagHeight = 17,
              kTagId = 18, kTagInvisible = 19, kTagLogical = 22, kTagFlags = 27, kTagNodes = 28, kTagReference = 33,
              kTagRestNumeral = 35, kTagStaffName = 41, kTagTieDirection = 44, kTagTuplet = 45, kTagVoice = 47,
              kTagWidth = 48;
// Shapes: a breath mark is a rest of shape 14; bowings are articulations 5 (up) and 6 (down);
// trills are ornaments 7 and 10 (with a line).
constexpr int kRestBreath = 14, kArticulationUpBow = 5, kArticulationDownBow = 6, kOrnamentTrill = 7,
              kOrnamentTrillLine = 10;
// The palette tools the marks become: fingering n is kToolFingering + n.
constexpr int kToolFingering = 16535, kToolDownBow = 16549, kToolUpBow = 16550, kToolBreath = 16551;
using chord_edit::RecordAt;
}  // namespace niff_content
