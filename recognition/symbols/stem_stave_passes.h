// The stem passes of one stave after its set-up, in the page analysis's order: heads, removal of
// stems without notes, splits of double stems, the pair pass over neighbouring stems, validation.
#pragma once

#include <functional>

struct RecognitionPage;
class CLocStave;

// `removing` is told the index of every stem before the stave removes it (the beam list forgets
// its links). Returns the number of stems left.
int RunStaveStemPasses(const RecognitionPage& page, CLocStave& stave, int recognitionFlags,
                       const std::function<void(int)>& removing = {});
