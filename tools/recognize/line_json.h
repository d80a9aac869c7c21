// The line localizer's candidate lists and what its output wrote, for --localizer-json.
#pragma once

struct ScoreHeader;
class CLineLocalizer;

// ,"lines": {"curves", "tuplets", "voltas"} and ,"line_records": {"hairpins": [staff, x, kind],
// "tuplets": [staff, x], "endings": [staff, x, ending byte]}.
void PrintLineCandidates(const CLineLocalizer& lines);
void PrintLineRecords(ScoreHeader* header, int row, int staves);
