/*
 * Carries recognised symbols into the score by finding the score engine of a header and passing
 * the request on to it. Without an engine, such calls return 0, false or -1 and change nothing.
 * Ties take two routes: JoinTiedNotes walks whole staves through StaffTieWalk, while
 * PlaceTieOrSlur hands single curves to ResolveCurve. Both the staff walk and TieCurveNotes end in
 * loTieNotes, which works on row 0, so that row must stand on the right staff first.
 */
#include "app/line_output_engine.h"

#include "platform/bytes.h"
#include "recognition/symbols/curve_placement.h"
#include "score/document/palette_manager.h"
#include "score/engine/engine_entry_points.h"
#include "score/engine/note_address.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/score_blocks.h"

namespace {

// Ties two notes of row 0's staff (record offsets; the second -1 for a tie running on past the
// system); true when they were tied.
bool loTieNotes(CScoreEngine& engine, int32_t first, int32_t second, int direction) {
  // The address is looked up from the offset; if it comes back with another noteOffset, the offset
  // does not name a note in row 0 and nothing is tied.
  const CNoteAddress a(&engine, 0, first);
  if (a.noteOffset != first) return false;
  int out[3];
  if (second < 0) return engine.TieNotes(a, nullptr, direction, out, false) == 1;
  const CNoteAddress b(&engine, 0, second);
  return b.noteOffset == second && engine.TieNotes(a, &b, direction, out, false) == 1;
}

// One staff of the score being built, as the tie join walks it (row 0, the staff the row stands on).
class StaffTieWalk final : public TieWalkStaff {
 public:
  // Both references are borrowed, so the engine and the localizer must outlive the walk.
  StaffTieWalk(CScoreEngine& engine, const CLineLocalizer& localizer) : engine_(engine), localizer_(localizer) {}

  std::vector<TieWalkRecord> Read() override {
    std::vector<TieWalkRecord> out;
    // Records with other tags are listed too, with offset and width but no tag set here, so the
    // list keeps the staff's record order and widths.
    ForEachRecord(CursorStream(engine_.Header(), 0), 0, [&](int at, uint8_t* rec) {
      TieWalkRecord r;
      r.offset = at;
      const ShortRect* box = record::Extent(rec);
      r.width = box->right - box->left;
      if (TagIs(rec, "stem")) {
        r.tag = TieWalkRecord::kStem;
        // The note count sits in the upper bits of the flags byte; the shift drops the bits below
        // it.
        r.noteCount = rec[stem::kFlags] >> stem::kNoteCountShift;
      } else if (TagIs(rec, "not~")) {
        r.tag = TieWalkRecord::kNote;
        r.position = rec[note::kStep];
        r.tieFlags = rec[note::kTie];
      } else if (TagIs(rec, "tieb") || TagIs(rec, "tie-")) {
        r.tag = TagIs(rec, "tieb") ? TieWalkRecord::kTieStart : TieWalkRecord::kTieEnd;
        r.id = GetLE16(rec, tie::kId);
      } else if (TagIs(rec, "slur") || TagIs(rec, "slu-")) {
        r.tag = TagIs(rec, "slur") ? TieWalkRecord::kSlurStart : TieWalkRecord::kSlurEnd;
      }
      out.push_back(r);
      return true;
    });
    return out;
  }
  // A negative second offset is refused here, although loTieNotes would take it as a tie running
  // past the system.
  bool Join(int32_t first, int32_t second, int direction) override {
    return second >= 0 && loTieNotes(engine_, first, second, direction);
  }
  // Returns 0 when the offset does not resolve to a note; otherwise the note's own position is
  // what the localizer judges.
  int DirectionAtNote(int32_t note) override {
    const CNoteAddress a(&engine_, 0, note);
    return a.noteOffset == note ? localizer_.TieDirectionAtNote(POINT{a.x, a.y}) : 0;
  }

 private:
  CScoreEngine& engine_;
  const CLineLocalizer& localizer_;
};

}  // namespace

uint32_t ScoreLineOutputEngine::PaletteFlags() { return thePaletteManager.GetFlags(); }

uint32_t ScoreLineOutputEngine::SetPaletteFlags(uint32_t mask, uint32_t bits) {
  return thePaletteManager.SetFlags(mask, bits);
}

int ScoreLineOutputEngine::InsertSymbolInRect(ScoreHeader* header, int id, const RECT& r) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->ApplyHairpinTool(id, r) : 0;
}

int ScoreLineOutputEngine::InsertTupletInRect(ScoreHeader* header, int id, const RECT& r) {
  CScoreEngine* engine = FindScoreEngine(header);
  // The palette flags are read at the moment of the call, so a SetPaletteFlags call made before it
  // affects the tuplet.
  return engine ? engine->ApplyTupletTool(id, r, static_cast<int>(thePaletteManager.GetFlags())) : 0;
}

int ScoreLineOutputEngine::SetBarlineEnding(ScoreHeader* header, int position, int ending, int count) {
  CScoreEngine* engine = FindScoreEngine(header);
  // A missing engine gives -1 here, not the 0 of the neighbouring calls.
  return engine ? engine->SetBarlineEnding(position, ending, count) : -1;
}

int ScoreLineOutputEngine::NumberEndings(ScoreHeader* header) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->NumberEndings() : 0;
}

int ScoreLineOutputEngine::UpdateEndingBarlines(ScoreHeader* header, int position, int ending) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->SetBarlineTypeFromEnding(position, ending) : 0;
}

int ScoreLineOutputEngine::PlaceBarline(ScoreHeader* header, int offset) {
  CScoreEngine* engine = FindScoreEngine(header);
  return engine ? engine->PlaceBarline(offset) : 0;
}

int ScoreLineOutputEngine::JoinTiedNotes(ScoreHeader* header, int /*row*/, const CLineLocalizer& localizer) {
  CScoreEngine* engine = FindScoreEngine(header);
  if (!engine) return 0;
  int joins = 0;
  for (int s = 0; s < localizer.staveCount; ++s) {
    // Row 0 is moved to staff s before the walk, because Read and loTieNotes both address row 0. A
    // staff that cannot be reached is skipped and the others still count towards the total.
    if (SeekPageStaff(header, 0, s) != 1) continue;
    StaffTieWalk staff(*engine, localizer);
    joins += WalkTiedNotes(staff);
  }
  return joins;
}

int ScoreLineOutputEngine::PlaceTieOrSlur(ScoreHeader* header, int row, const CurvePlacement& curve, int* kind) {
  // The engine is looked up only as a condition; ResolveCurve receives this object as its output.
  return FindScoreEngine(header) ? ResolveCurve(*this, header, row, curve, kind) : 0;
}

bool ScoreLineOutputEngine::TieCurveNotes(ScoreHeader* header, int row, int32_t first, int32_t second,
                                          int direction) {
  CScoreEngine* engine = FindScoreEngine(header);
  // Rows other than 0 are refused, since loTieNotes would look the offsets up in row 0 whatever
  // row was meant.
  return engine && row == 0 && loTieNotes(*engine, first, second, direction);
}

int ScoreLineOutputEngine::PlaceSlur(ScoreHeader* header, int row, int32_t slur, int side, POINT start, POINT end) {
  // The row moves behind the start point in this call; keep the order when changing either
  // signature.
  return ScorePlaceSlur(header, slur, side, start, row, end);
}

ScoreLineOutputEngine& TheScoreLineOutputEngine() {
  static ScoreLineOutputEngine engine;
  return engine;
}
