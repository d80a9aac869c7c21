// The stem passes after the stave set-up, in the page analysis's order: the beam list's build,
// per stave the heads, removal of stems without notes, splits of double stems and the pair pass
// over neighbouring stems; the cross-stave pass between neighbouring staves; the beam ends agreed;
// validation.
#pragma once

#include <functional>

struct RecognitionPage;
class CLocStave;
class CLocStem;
class CPageLocalizer;

// `remove`, when set, removes stem i of the stave in its place (the localizer's removal, which the
// beam list follows); `insertAfter`, when set, puts the lower half of a split stem in behind stem i
// (false when it could not). Unset, the stave does both itself.
struct StaveStemHooks {
  std::function<void(int)> remove;
  std::function<bool(int, const CLocStem&)> insertAfter;
};

// One stave: heads, removals, splits and pairs. Returns the number of stems left.
int RunStaveHeadPasses(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const StaveStemHooks& hooks = {});
// The cross-stave pass of two neighbouring staves: a stem line found in both staves takes the
// positions of the other stave's heads on that staff; neighbours across the staves cut each
// other at their heads and clear tenutos on each other's ledger lines. `remove`, when set,
// removes (stave 0 upper, 1 lower; index) in the staves' place.
void RunCrossStavePass(CLocStave& upper, CLocStave& lower, const std::function<void(int, int)>& remove = {});
// One stave's validation: a rejected stem is removed. Returns the number of stems left.
int ValidateStaveStems(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const std::function<void(int)>& remove = {});
// Head passes and validation of one stave on its own; `removing` is told the index of every stem
// before the stave removes it.
int RunStaveStemPasses(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const std::function<void(int)>& removing = {});

// Every stave of the localizer after its set-up: the beam list built from the traced links, the
// stave passes, the cross-stave pass between each pair of neighbouring staves, the beam ends
// agreed with their stems, validation. Removals and insertions go through the localizer, which
// keeps the beam list's links right. Returns the stems left on the page.
int RunPageStemPasses(const RecognitionPage& page, CPageLocalizer& localizer, int recognitionFlags);
