// The start-key search of every staff for --localizer-json --clef, and the sign records written.
#pragma once

#include <vector>

struct RecognitionPage;
struct ScoreHeader;
struct TrBufTable;

// The key signature after the start of every staff read with the clef given, as the symbol driver
// reads it when the staff has no clef rectangle; each key found goes into the key signature list.
// keys receives the key results (0 none; low byte the count, 0x100 sharps, 0x200 flats).
void SearchStartKeys(const RecognitionPage& page, int clef, const TrBufTable& buffers, std::vector<int>* keys);
// ,"start_keys": [...] and ,"sign_records": [staff, kind, x, values...] of the clef, key, time
// signature and rest records of every staff.
void PrintStartKeys(const std::vector<int>& keys);
void PrintSignRecords(ScoreHeader* header, int row, int staves);
