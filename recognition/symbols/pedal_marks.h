// The pedal-down and pedal-release mark lists, and the table of mark kinds through which a mark
// list writes its items as tagged mark records.
#pragma once

#include <cstdint>

#include "platform/win_types.h"
#include "recognition/symbols/mark_lists.h"

// One entry of the table of mark kinds: record tag, palette kind, record value, glyph.
struct MarkKindEntry {
  char tag[4];
  uint16_t kind;
  uint16_t value;
  uint16_t glyph;
};
static_assert(sizeof(MarkKindEntry) == 10);

// The first entry for a palette kind, or null.
const MarkKindEntry* FindMarkKind(int kind);

class CPedalList final : public CMarkList {
 public:
  enum class Mark { kDown, kRelease };
  explicit CPedalList(Mark mark);
  // -1 when the candidate is not this list's mark, else the integer part of its moments' distance.
  int Distance(const RECT& box, int stave, const CMarkCandidate& object) override;
  Mark mark() const { return mark_; }

 private:
  int DownDistance(const RECT& box, int s, int topLine, const CMarkCandidate& object) const;
  int ReleaseDistance(const RECT& box, int s, int topLine, const CMarkCandidate& object) const;
  Mark mark_;
};
