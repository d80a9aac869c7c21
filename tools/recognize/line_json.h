// The line localizer's candidate lists and what its output wrote, for --localizer-json.
#pragma once

struct ScoreHeader;
class CLineLocalizer;
class CPageLocalizer;

// ,"lines": {"curves", "tuplets", "voltas"} and ,"line_records": {"hairpins": [staff, x, kind],
// "tuplets": [staff, x], "ties": [staff, x], "slurs": [staff, x], "endings": [staff, x, ending byte]}.
void PrintLineCandidates(const CLineLocalizer& lines);
void PrintLineRecords(ScoreHeader* header, int row, int staves);
// ,"heads": per stave, per stem {"x", "notes": [position code, kind (0 open, 1 filled), dots,
// accidental (-1 none)]}.
void PrintStemHeads(const CPageLocalizer& loc);
