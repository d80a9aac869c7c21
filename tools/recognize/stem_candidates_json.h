// --stem-candidates for --localizer-json: the stems of every stave set up from candidates read from
// a file, then cleaned and validated as the stem passes do, printed as JSON.
#pragma once

#include <string>
#include <vector>

#include "recognition/symbols/beam_list.h"

struct RecognitionPage;
struct ScoreHeader;
class RecognitionContext;

// Prints `,\n  "NAME": [...]`: per beam record its ends, thickness, slope, main stave and links.
void PrintBeamRecords(const char* name, const std::vector<CBeamRecord>& beams);

// Reads the "stem ID LEFT TOP RIGHT BOTTOM ..." lines of a fixture truth file and sets the stems of
// the session localizer's staves up from them; prints the "candidate_stems" and "candidate_beams"
// members (without a trailing comma). False with a message on stderr when the file cannot be read
// or holds no stem line. With a score, the beams and then the other surviving stems are written
// into the staves of the cursor row's page.
bool PrintCandidateStems(RecognitionContext& context, const RecognitionPage& page, const std::string& path,
                         ScoreHeader* header = nullptr);
