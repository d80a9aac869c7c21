// The recognition's line output over the score engine of the score being built and the program's
// palette manager: hairpins and triplets through the palette tools, endings on the barlines, the
// curves placed as ties or slurs, the notes of recognised ties joined through the engine's tie command.
#pragma once

#include "recognition/symbols/line_localizer.h"

class ScoreLineOutputEngine final : public LineOutputEngine {
 public:
  uint32_t PaletteFlags() override;
  uint32_t SetPaletteFlags(uint32_t mask, uint32_t bits) override;
  int InsertSymbolInRect(ScoreHeader* header, int id, const RECT& r) override;
  int InsertTupletInRect(ScoreHeader* header, int id, const RECT& r) override;
  int SetBarlineEnding(ScoreHeader* header, int position, int ending, int count) override;
  int NumberEndings(ScoreHeader* header) override;
  int UpdateEndingBarlines(ScoreHeader* header, int position, int ending) override;
  int PlaceBarline(ScoreHeader* header, int offset) override;
  int JoinTiedNotes(ScoreHeader* header, int row, const CLineLocalizer& localizer) override;
  int PlaceTieOrSlur(ScoreHeader* header, int row, const CurvePlacement& curve, int* kind) override;
  bool TieCurveNotes(ScoreHeader* header, int row, int32_t first, int32_t second, int direction) override;
  int PlaceSlur(ScoreHeader* header, int row, int32_t slur, int side, POINT start, POINT end) override;
};

ScoreLineOutputEngine& TheScoreLineOutputEngine();
