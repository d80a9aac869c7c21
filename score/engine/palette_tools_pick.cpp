// The eyedropper: the palette tools of the object under the mouse.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "score/engine/kind_table.h"
#include "score/engine/palette_dispatch.h"
#include "score/engine/palette_tools.h"
#include "score/engine/record_walk.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/model/chord_group.h"
#include "score/model/record_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_stream.h"

namespace {

// Extra tools that are chosen together with a duration or an accidental, not in place of one.
constexpr int kPickParenthesis = 16421, kPickDot = 16432, kPickGrace = 16413;

// The tool of a kind table entry with a tag (and subtype, -1 any); 0 when none.
int PickedKindTool(const KindTable& table, const uint8_t* rec, int subtype) {
  // A record begins with its four-letter tag, so the record itself serves as the search key.
  const int i = table.FindByTag(reinterpret_cast<const char*>(rec), subtype);
  return i < 0 ? 0 : table.GetEntries(i)->toolId;
}

int PickedClefTool(int type) {
  // Types count from 1, so index 0 only fills the gap. A table is needed because the last id does
  // not follow on from the others.
  static constexpr int kTools[] = {0, 16447, 16448, 16449, 16450, 16451, 16452, 16453, 16454, 16455, 16553};
  return type >= 1 && type <= 10 ? kTools[type] : 0;
}

// The denominator comes first, unlike in speech: 4 and 3 mean three-four and give 16478. A pair
// outside the table gives 0, which the caller turns into the custom time tool.
int PickedTimeTool(int denominator, int numerator) {
  struct Pair {
    int denominator, numerator, tool;
  };
  static constexpr Pair kPairs[] = {{2, 0, 16475}, {2, 2, 16476}, {4, 0, 16474}, {4, 2, 16477},
                                    {4, 3, 16478}, {4, 4, 16479}, {8, 3, 16480}, {8, 6, 16481}};
  for (const Pair& p : kPairs)
    if (p.denominator == denominator && p.numerator == numerator) return p.tool;
  return 0;
}

// Both numbers must match: 3 and 2 give 16499, while 3 and 4 give 0 and lead to the custom tuplet
// tool.
int PickedTupletTool(int first, int second) {
  struct Pair {
    int first, second, tool;
  };
  static constexpr Pair kPairs[] = {{3, 2, 16499}, {7, 2, 16561}, {2, 3, 16498},
                                    {4, 3, 16500}, {5, 4, 16501}, {6, 4, 16502}};
  for (const Pair& p : kPairs)
    if (p.first == first && p.second == second) return p.tool;
  return 0;
}

int PickedBarlineTool(int type) {
  switch (type) {
    case 131: return 16457;
    case 132: return 16458;
    case 136: return 16459;
    case 137: return 16460;
    case 140: return 16461;
    default: return 16456;
  }
}

int PickedAccidentalTool(int bits) {
  // The mask drops the low three bits, among them 0x04, for which the caller adds the parenthesis
  // tool. So 0x0C is looked up as 0x08 and gives 16420.
  switch (bits & 0xF8) {
    case 0xC0: return 16417;
    case 0x20: return 16418;
    case 0x30: return 16419;
    case 0x08: return 16420;
    default: return 16416;
  }
}

// The beam tool of a beamed stem by its beam nibbles.
int PickedBeamTool(const uint8_t* stem) {
  const int lines = stem[stem::kBeamLines];
  // Below 16 the high nibble is empty. For example, 0x03 gives 16410, 0x21 gives 16411 and 0x20
  // gives 16412.
  if (lines < 16) return 16410;
  return (lines & 0x0F) ? 16411 : 16412;
}

// The duration, beam, dot and grace tools of a stem.
void PickedStemTools(const uint8_t* stem, bool grace, std::vector<int>* tools) {
  const int code = stem[stem::kDuration];
  // With the high bit set, the low seven bits are a rest count: 0x85 stores 5 for the custom rest
  // tool.
  if (code & 0x80) {
    CScoreEngine::customRestCount = code & 0x7F;
    tools->push_back(16431);
  } else if (code >= 1 && code <= 9) {
    // Codes count from 1, and a stem without notes is a rest, whose tools lie 22 higher. Code 3
    // gives 16402 with notes and 16424 without.
    tools->push_back(16400 + code - 1 + (StemNoteCount(stem) == 0 ? 22 : 0));
  }
  if (stem[stem::kFlags] & stem::kBeamed) tools->push_back(PickedBeamTool(stem));
  if (stem[stem::kDots] & 0x0F) tools->push_back(kPickDot);
  if (grace) tools->push_back(kPickGrace);
}

// The mark tool of a stem clicked above or below it; 0 without marks.
int PickedStemMarkTool(const uint8_t* s) {
  if (!StemHasMarks(s)) return 0;
  const int a = s[stem::kArticulations];
  if (a >= 64) return 16434;
  if (a & 0x30) return 16435;
  if (a & 0x0C) return 16437;
  if (a & 0x03) return 16438;
  if (s[stem::kMordent]) return 16441;
  if (s[stem::kInvertedMordent]) return 16442;
  if (s[stem::kFermataBowing] & 0x03) return 16439;
  if (s[stem::kTurn]) return 16548;
  return 0;
}

}  // namespace

// Collects the tools that would make the clicked object again, then selects them in the palette.
// Returns 0 and leaves the palette selection alone when nothing was hit or no tool fits.
int CScoreEngine::PickToolFromObject(int row, int x, int y, int) {
  POINT point{x, y};
  // The column branch below compares point, not x and y, with record extents, so it depends on the
  // coordinates HitTestRecord leaves there.
  const int offset = HitTestRecord(row, &point);
  const uint8_t* rec = offset >= 0 ? RecordAt(row, offset) : nullptr;
  if (!rec) return 0;
  uint8_t* stream = CursorStream(Header(), row);
  std::vector<int> tools;
  auto firstStemAfter = [&](int column) {
    int found = -1;
    ForEachRecord(stream, column, [&](int at, uint8_t* r) {
      if (at != column && TagIs(r, "stem")) found = at;
      // The walk starts on the column record itself, which must not end it. The next column or the
      // staff's end does, so a column without a stem gives -1 and not its neighbour's stem.
      return found < 0 && (at == column || !(TagIs(r, "vrte") || TagIs(r, "grcn") || TagIs(r, "send")));
    });
    return found;
  };

  if (KindTableAccents.FindByTag(reinterpret_cast<const char*>(rec), -1) >= 0) {
    // A line mark's start: the entry with its tag and its value at +20.
    const int value = GetU16(rec, 20);
    for (int i = 0; i < KindTableAccents.GetCount(); ++i) {
      const KindTableEntry* e = KindTableAccents.GetEntries(i);
      // Several entries may share a tag, so the value decides. If none has it, no tool is picked.
      if (std::memcmp(e->tag, rec, 4) == 0 && e->subtype == value) {
        tools.push_back(e->toolId);
        break;
      }
    }
  } else if (TagIs(rec, "dyns")) {
    if (const int t = PickedKindTool(KindTableDynamics, rec, rec[16])) tools.push_back(t);
  } else if (KindTablePlaying.FindByTag(reinterpret_cast<const char*>(rec), -1) >= 0) {
    if (const int t = PickedKindTool(KindTablePlaying, rec, rec[16])) tools.push_back(t);
  } else if (TagIs(rec, "tieb") || TagIs(rec, "tie-")) {
    tools.push_back(16414);
  } else if (TagIs(rec, "tril") || TagIs(rec, "tri-")) {
    tools.push_back(16440);
  } else if (TagIs(rec, "slur") || TagIs(rec, "slu-")) {
    tools.push_back(16436);
  } else if (TagIs(rec, "arpg")) {
    tools.push_back(16556);
  } else if (TagIs(rec, "temk")) {
    tools.push_back(16528);
  } else if (TagIs(rec, "text")) {
    tools.push_back(16529);
  } else if (TagIs(rec, "dyna") || TagIs(rec, "dyn-")) {
    tools.push_back(rec[18] == 2 ? 16505 : 16504);
  } else if (TagIs(rec, "pedd")) {
    tools.push_back(rec[16 + 2] == 16 ? 16534 : 16535);
  } else if (TagIs(rec, "repe")) {
    if (const int t = PickedKindTool(KindTableRepeats, rec, rec[16])) tools.push_back(t);
  } else if (TagIs(rec, "clef")) {
    if (const int t = PickedClefTool(rec[clef::kValue] & clef::kKindMask)) tools.push_back(t);
  } else if (TagIs(rec, "kysg")) {
    // The count is added to a base for each direction: three sharps give 16485, and a count of 3
    // of the other type gives 16492.
    tools.push_back(rec[key_sig::kType] == key_sig::kSharps ? 16482 + rec[key_sig::kCount] : 16489 + rec[key_sig::kCount]);
  } else if (TagIs(rec, "tmsg")) {
    const int t = PickedTimeTool(rec[time_sig::kDenominator], rec[time_sig::kNumerator]);
    if (!t) {
      // An unlisted signature such as 5/4 is kept in the custom fields, so the custom tool can
      // place the same one.
      customTimeNumerator = rec[time_sig::kNumerator];
      customTimeDenominator = rec[time_sig::kDenominator];
    }
    tools.push_back(t ? t : 16497);
  } else if (TagIs(rec, "tupl") || TagIs(rec, "tup~")) {
    const bool start = TagIs(rec, "tupl");
    // The start and end records hold the same pair of numbers at different offsets.
    const int first = rec[start ? 24 : 12], second = rec[start ? 25 : 13];
    const int t = PickedTupletTool(first, second);
    if (!t) {
      customTupletNumber = first;
      customTupletNormal = second;
    }
    tools.push_back(t ? t : 16503);
  } else if (TagIs(rec, "barl")) {
    tools.push_back(PickedBarlineTool(rec[barline::kType]));
  } else if (TagIs(rec, "temp")) {
    tools.push_back(16518 + GetU16(rec, 16) - 1);
  } else if (TagIs(rec, "guch")) {
    // The copy is limited by both the buffer and the record's length. The picked chord becomes the
    // pattern that ApplyGuitarChordTool offers for its next insert.
    std::memcpy(lastGuitarChord, rec, std::min<size_t>(sizeof(lastGuitarChord), rec[record::kLength]));
    tools.push_back(16531);
  } else if (TagIs(rec, "stem")) {
    CRecordCursor cursor(this, row, offset);
    // Whether a stem is a grace note is not read from the stem but from the column that owns it.
    const int column = cursor.FindOwningChord();
    PickedStemTools(rec, column >= 0 && TagIs(RecordAt(row, column), "grcn"), &tools);
  } else if (TagIs(rec, "grcn")) {
    const int s = firstStemAfter(offset);
    if (s >= 0) PickedStemTools(RecordAt(row, s), true, &tools);
  } else if (TagIs(rec, "vrte")) {
    const int s = firstStemAfter(offset);
    const uint8_t* stemRec = s >= 0 ? RecordAt(row, s) : nullptr;
    if (stemRec) {
      const ShortRect* e = record::Extent(stemRec);
      // The side of the stem that was clicked selects what is picked: right of it the dot, left of
      // it an accidental, and within its width a mark.
      if (point.x > e->right) {
        if (stemRec[stem::kDots] & 0x0F) tools.push_back(kPickDot);
      } else if (point.x < e->left) {
        // The accidental of the note nearest the click's step.
        CStaffContext ctx;
        ctx.Setup(*this, row, nullptr);
        // The lower limit of 2 prevents a division by zero and keeps the rounding term at least 1.
        const int space = std::max(ctx.lineSpacing[CStaffContext::kScore], 2);
        // Turns the click's y into a step, two to a line space, rising upwards from 136 at y 0.
        // Half a space is added away from zero because integer division truncates. With space 10,
        // y 20 gives 136 - 45 / 10 = 132 and y -10 gives 138.
        const int step = 136 - (2 * point.y + (point.y >= 0 ? space / 2 : -space / 2)) / space;
        int best = -1, bestDistance = 128;
        ForEachRecord(stream, s, [&](int, uint8_t* r) {
          if (TagIs(r, "not~") && (r[note::kAccidental] & 0xFC)) {
            const int d = std::abs(r[note::kStep] - step);
            // The strict comparison lets the first note in the stream win a tie.
            if (d < bestDistance) {
              bestDistance = d;
              best = r[note::kAccidental];
            }
          }
          // Ends at the next stem, column or staff end, so only this stem's notes are compared.
          return !(TagIs(r, "stem") && r != stemRec) && !TagIs(r, "vrte") && !TagIs(r, "send");
        });
        if (best >= 0) {
          tools.push_back(PickedAccidentalTool(best));
          if (best & 0x04) tools.push_back(kPickParenthesis);
        }
      } else if (const int t = PickedStemMarkTool(stemRec)) {
        tools.push_back(t);
      }
    }
  }
  if (tools.empty()) return 0;
  PaletteStateService& palette = PaletteState();
  // The old selection goes first, so the picked tools replace it. Insert mode is set afterwards,
  // ready for the next click to place them.
  palette.ClearToolSelection(1);
  for (int t : tools) palette.ChooseTool(t);
  palette.SetModeFlags(palette_tool::kModeMask, palette_tool::kInsert);
  palette.RefreshCursor(0);
  return 1;
}
