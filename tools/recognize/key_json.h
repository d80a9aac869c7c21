// The start keys for --localizer-json --clef, and the sign records written.
#pragma once

#include <vector>

struct ScoreHeader;

// ,"start_keys": [...] and ,"sign_records": [staff, kind, x, values...] of the clef, key, time
// signature and rest records of every staff.
void PrintStartKeys(const std::vector<int>& keys);
void PrintSignRecords(ScoreHeader* header, int row, int staves);
