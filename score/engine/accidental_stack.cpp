/*
 * Resolves collisions between the accidentals of a chord by shifting each one left past those
 * placed before it, then records in every note how far its accidental ended up from it.
 */
#include "score/engine/accidental_stack.h"

#include <utility>

#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {

void MoveX(RECT* r, int dx) {
  r->left += dx;
  r->right += dx;
}

bool SameAccidental(const uint8_t* a, const uint8_t* b) {
  return a[note::kStep] == b[note::kStep] && (a[note::kAccidental] >> 2) == (b[note::kAccidental] >> 2);
}

}  // namespace

RECT CAccidentalStack::Layout(RECT* out) {
  // Zig-zag order exchanges the items at positions 1 and 3, 4 and 6, ... (from 0).
  if (order_ == kZigZag)
    for (size_t i = 1; i + 2 < items_.size(); i += 3) std::swap(items_[i], items_[i + 2]);

  for (size_t i = 1; i < items_.size(); ++i) {
    AccidentalItem& item = items_[i];
    for (size_t j = 0; j < i; ++j) {
      const AccidentalItem& earlier = items_[j];
      // Equal accidentals are meant to coincide, so the item takes the earlier left edge and the
      // search ends before the collision test could push it away.
      if (overlapEqual_ && SameAccidental(item.note, earlier.note)) {
        MoveX(&item.rect, earlier.rect.left - item.rect.left);
        break;
      }
      RECT common;
      if (IntersectRect(&common, item.rect, earlier.rect)) {
        // The right edge lands on the earlier left edge: 12..20 against 10..18 moves by -10 to
        // 2..10, and touching edges do not intersect.
        MoveX(&item.rect, earlier.rect.left - item.rect.right);
        j = static_cast<size_t>(-1);  // check again from the first earlier item
      }
    }
  }

  RECT all{0, 0, 0, 0};
  for (AccidentalItem& item : items_) {
    UnionRect(&all, all, item.rect);
    Put16(item.note, note::kAccidentalDistance, item.noteX - item.rect.left);
  }
  if (out) *out = all;
  return all;
}
