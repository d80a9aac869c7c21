// The line localizer's candidate lists and what its output wrote, for --localizer-json.
#pragma once

#include <cstdint>

#include "recognition/symbols/line_localizer.h"

struct ScoreHeader;
class CPageLocalizer;

// ,"lines": {"curves", "tuplets", "voltas"} and ,"line_records": {"hairpins": [staff, x, kind],
// "tuplets": [staff, x], "ties": [staff, x], "slurs": [staff, x], "endings": [staff, x, ending byte]}.
void PrintLineCandidates(const CLineLocalizer& lines);
void PrintLineRecords(ScoreHeader* header, int row, int staves);
// ,"heads": per stave, per stem {"x", "notes": [position code, kind (0 open, 1 filled), dots,
// accidental (-1 none)]}.
void PrintStemHeads(const CPageLocalizer& loc);

// A line output engine that passes every step on and prints the line localizer's candidates
// (PrintLineCandidates) as the output joins the tied notes, when every curve carries what the
// output wrote and how its ends resolved.
class PrintingLineOutputEngine final : public LineOutputEngine {
 public:
  explicit PrintingLineOutputEngine(LineOutputEngine& inner) : inner_(inner) {}
  uint32_t PaletteFlags() override { return inner_.PaletteFlags(); }
  uint32_t SetPaletteFlags(uint32_t mask, uint32_t bits) override { return inner_.SetPaletteFlags(mask, bits); }
  int InsertSymbolInRect(ScoreHeader* header, int id, const RECT& r) override {
    return inner_.InsertSymbolInRect(header, id, r);
  }
  int InsertTupletInRect(ScoreHeader* header, int id, const RECT& r) override {
    return inner_.InsertTupletInRect(header, id, r);
  }
  int EndingBits(int id) override { return inner_.EndingBits(id); }
  int SetBarlineEnding(ScoreHeader* header, int position, int ending, int count) override {
    return inner_.SetBarlineEnding(header, position, ending, count);
  }
  int NumberEndings(ScoreHeader* header) override { return inner_.NumberEndings(header); }
  int UpdateEndingBarlines(ScoreHeader* header, int position, int ending) override {
    return inner_.UpdateEndingBarlines(header, position, ending);
  }
  int PlaceBarline(ScoreHeader* header, int offset) override { return inner_.PlaceBarline(header, offset); }
  int PlaceTieOrSlur(ScoreHeader* header, int row, const CurvePlacement& curve, int* kind) override {
    return inner_.PlaceTieOrSlur(header, row, curve, kind);
  }
  bool TieCurveNotes(ScoreHeader* header, int row, int32_t first, int32_t second, int direction) override {
    return inner_.TieCurveNotes(header, row, first, second, direction);
  }
  int PlaceSlur(ScoreHeader* header, int row, int32_t slur, int side, POINT start, POINT end) override {
    return inner_.PlaceSlur(header, row, slur, side, start, end);
  }
  int JoinTiedNotes(ScoreHeader* header, int row, const CLineLocalizer& localizer) override {
    if (!printed) PrintLineCandidates(localizer);
    printed = true;
    return inner_.JoinTiedNotes(header, row, localizer);
  }

  bool printed = false;

 private:
  LineOutputEngine& inner_;
};
