/*
 * Recognises tempo, dynamic and repeat words among the words read from a page, allowing for
 * misread letters. MatchMusicalTerm scores the word at hand against the term table, then, unless
 * that match is exact, joins it with the words after it when it looks like the start of a longer
 * term. The best match must pass a confidence check before the mode decides whether to step past
 * the words, just answer, or put a symbol in the score and remove them. The recognizer's reading
 * position is shared with the caller, so it is saved in slot 0 and restored between attempts.
 */
#include "recognition/text_placement/musical_terms.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ocr/text_recognizer.h"
#include "score/engine/draw_primitives.h"
#include "score/engine/kind_table.h"
#include "score/engine/score_engine.h"
#include "score/engine/staff_context.h"
#include "score/engine/staff_glyphs.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/record_kinds.h"
#include "platform/geometry.h"
#include "score/model/staff_stream.h"

// Row order matters: on equal scores the earlier row wins, and kMtToCoda is an index into this
// table. Several spellings may share one palette id, as "Rit." and "Ritenuto" do.
const MusicalTerm MusicalTermTable[kMusicalTermCount] = {
    {"Lento", 16518, TermKind::kTempo},        {"Largo", 16519, TermKind::kTempo},
    {"Adagio", 16520, TermKind::kTempo},       {"Andante", 16521, TermKind::kTempo},
    {"Allegro", 16522, TermKind::kTempo},      {"Allegretto", 16523, TermKind::kTempo},
    {"Presto", 16524, TermKind::kTempo},       {"Prestissimo", 16525, TermKind::kTempo},
    {"pppp", 16554, TermKind::kDynamic},       {"ppp", 16508, TermKind::kDynamic},
    {"pp", 16509, TermKind::kDynamic},         {"p", 16510, TermKind::kDynamic},
    {"mf", 16512, TermKind::kDynamic},         {"mp", 16511, TermKind::kDynamic},
    {"f", 16513, TermKind::kDynamic},          {"ff", 16514, TermKind::kDynamic},
    {"fff", 16515, TermKind::kDynamic},        {"ffff", 16555, TermKind::kDynamic},
    {"Sf", 16516, TermKind::kDynamic},         {"Sfp", 16516, TermKind::kDynamic},
    {"Sfz", 16517, TermKind::kDynamic},        {"d.c. al coda", 16462, TermKind::kRepeat},
    {"d.s. al coda", 16464, TermKind::kRepeat}, {"d.c. al fine", 16463, TermKind::kRepeat},
    {"d.c. al segno", 16465, TermKind::kRepeat}, {"Fine", 16466, TermKind::kRepeat},
    {"d.s. al fine", 16470, TermKind::kRepeat}, {"To Coda", 16472, TermKind::kRepeat},
    {"Rit.", 16526, TermKind::kOther},         {"Ritenuto", 16526, TermKind::kOther},
    {"Accel.", 16527, TermKind::kOther},       {"Accelerando", 16527, TermKind::kOther},
    {"Decel.", 16552, TermKind::kOther},       {"crescendo", 16506, TermKind::kOther},
    {"decrescendo", 16507, TermKind::kOther},
};

// The number is the word count of the whole term, first word included: "d.c." with 3 makes the
// matcher append two more words, giving for instance "d.c. al coda".
const TermPrefix TermPrefixTable[kTermPrefixCount] = {{"d.c.", 3}, {"d.s.", 3}, {"To", 2}};

namespace {

constexpr int kMtToCoda = 27;
// More than this many characters make a term that stops a syllable from being a lyric.
constexpr size_t kMtLyricTermLength = 3;

// The tempo words' palette tools, the tempo word each inserts and its symbol.
constexpr int16_t kMtTempoTools[] = {16518, 16519, 16520, 16521, 16522, 16523, 16524, 16525, 0};
constexpr int16_t kMtTempoWords[] = {1, 2, 3, 4, 5, 6, 7, 8};
constexpr int16_t kMtTempoSymbols[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007};
// Parallel columns, matched by position: 16520 stands third in the tools, so it goes with word 3
// and symbol 1002. A new tool needs an entry in all three, before the tools' closing 0.
const int16_t* const kMtTempoTable[] = {kMtTempoTools, kMtTempoWords, kMtTempoSymbols, nullptr};

// The cast keeps characters above 127 from reaching toupper as negative values, for which its
// behaviour is undefined.
int mtUpper(char c) { return std::toupper(static_cast<unsigned char>(c)); }

// The score counts differences, so 0 is a perfect match and lower is better; it means nothing
// while term is -1. A prefix of -1 marks a match made by the single word alone.
struct MtBest {
  int term = -1;
  int score = 0;
  int prefix = -1;
  bool Exact() const { return term >= 0 && score == 0; }
};

// Every term against the candidate, keeping the first of the lowest scores within the tolerance.
void mtScan(const std::string& candidate, int prefix, MtBest* best) {
  // About one error per five characters: 1 character allows 0, 2 to 6 allow 1, 7 to 11 allow 2. So
  // "p" must match exactly, while "pp" first takes "ppp" at score 1 and then gives it up for "pp"
  // at 0, which ends the scan.
  const int tolerance = (static_cast<int>(candidate.size()) + 3) / 5;
  for (int t = 0; t < kMusicalTermCount && !best->Exact(); ++t) {
    const int s = TermSimilarity(candidate.c_str(), MusicalTermTable[t].text, tolerance);
    if (s <= tolerance && (best->term < 0 || s < best->score)) *best = MtBest{t, s, prefix};
  }
}

// The tempo word or repeat sign of a matched term at the centre of its words, on row 0's staff;
// false when the staff refused it.
bool mtInsertSymbol(ScoreHeader* header, int row, const MusicalTerm& term, const RECT& r) {
  CStaffContext ctx;
  if (!ctx.Setup(header, row, nullptr)) return false;
  const CGlyphMetrics metrics(&ctx);
  const int px = (r.left + r.right) / 2, py = (r.top + r.bottom) / 2;
  const ShortPoint point{static_cast<int16_t>(px), static_cast<int16_t>(py)};
  CScoreEngine* engine = FindScoreEngine(header);
  if (term.kind == TermKind::kTempo) {
    // The first value is the tempo word to insert, the second the symbol whose height centres it.
    int values[2] = {};
    LookupSymbolColumn(term.paletteId, kMtTempoTable, values);
    const int offset = StaffPlaceTempo(header, point, values[0]);
    uint8_t* rec = offset >= 0 ? StreamRecordAt(CursorStream(header, 0), offset) : nullptr;
    if (!rec || !TagIs(rec, "temp")) return false;
    const int h = metrics.GetHeight(values[1], CStaffContext::kScore);
    // The anchor is set from the record found again by its offset, after the insertion, and before
    // the engine places the word; without an engine the anchor stands as set here.
    RecordSetAnchor(rec, px, py - h / 2, ctx.scoreOriginX, ctx.scoreOriginY, 0);
    if (engine) engine->PlaceTempoWord(offset);
    return true;
  }
  const KindTableEntry* entry = KindTableRepeats.GetEntries(KindTableRepeats.FindByValue(term.paletteId));
  if (!entry) return false;
  const int offset = StaffPlaceRepeatSign(header, point, entry->subtype);
  uint8_t* rec = offset >= 0 ? StreamRecordAt(CursorStream(header, 0), offset) : nullptr;
  if (!rec || !TagIs(rec, "repe")) return false;
  const int w = metrics.GetWidth(entry->symbol, CStaffContext::kScore);
  const int h = metrics.GetHeight(entry->symbol, CStaffContext::kScore);
  // Unlike the tempo word, the sign is also centred horizontally here: at px 200 and width 40 the
  // anchor's x is 180, with 20 passed as the half width.
  RecordSetAnchor(rec, px - w / 2, py - h / 2, ctx.scoreOriginX, ctx.scoreOriginY, w / 2);
  if (engine) engine->PlaceRepeatSign(offset);
  return true;
}

}  // namespace

// The longer length less the characters matched in order, ignoring case: "Lenta" against "Lento"
// matches four of five and gives 1. A result above the tolerance only means no match, since the
// early exits return a length difference or tolerance + 1 without comparing letters.
int TermSimilarity(const char* a, const char* b, int tolerance) {
  const int la = static_cast<int>(std::strlen(a)), lb = static_cast<int>(std::strlen(b));
  if (std::abs(la - lb) > tolerance) return std::abs(la - lb);
  if (la >= kTermCompareLimit || lb >= kTermCompareLimit) return tolerance + 1;
  // Row and column 0 stand for the empty beginnings, which is why a string of kTermCompareLimit
  // characters is already too long.
  int8_t m[kTermCompareLimit][kTermCompareLimit] = {};
  for (int i = 1; i <= lb; ++i)
    for (int j = 1; j <= la; ++j) {
      const int up = m[i - 1][j], left = m[i][j - 1];
      int v = up;
      if (left > up)
        v = left;
      else if (left == up && mtUpper(a[j - 1]) == mtUpper(b[i - 1]))
        v = up + 1;
      m[i][j] = static_cast<int8_t>(v);
    }
  return std::max(la, lb) - m[lb][la];
}

int MatchMusicalTerm(CTextRecognizer& recognizer, ScoreHeader* header, int row, const char* text, const RECT& rect,
                     TermMode mode) {
  CTextRecognizer* r = &recognizer;
  if (!r->IsInitialised() || !text) return 0;
  r->SavePosition(0);
  // The caller has already taken the word, so it is stepped back over and read again to get its
  // confidence.
  if (!r->Step(false, true)) {
    r->RestorePosition(0);
    return 0;
  }
  int confidence = r->Next(true).confidence;
  MtBest best;
  mtScan(text, -1, &best);
  for (int p = 0; p < kTermPrefixCount && !best.Exact(); ++p) {
    if (TermSimilarity(text, TermPrefixTable[p].text, 1) > 1) continue;
    r->RestorePosition(0);
    std::string candidate = text;
    int appended = 0;
    const int others = TermPrefixTable[p].words - 1;
    // A term never runs over into the next text line, and a candidate short of words is not
    // scanned at all.
    while (appended < others && r->HasCurrent() && !(r->CurrentWord().lineMarks & ocr::kLineStart)) {
      candidate += ' ';
      candidate += r->Next(true).text;
      ++appended;
    }
    if (appended == others) mtScan(candidate, p, &best);
  }
  r->RestorePosition(0);
  if (best.term < 0) return 0;
  RECT words = rect;
  const int others = best.prefix >= 0 ? TermPrefixTable[best.prefix].words - 1 : 0;
  if (others > 0) {
    int sum = confidence;
    const RecognizedWord* last = nullptr;
    for (int k = 0; k < others && r->HasCurrent(); ++k) {
      last = &r->Next(true);
      sum += last->confidence;
    }
    // The mean over all words of the term: 80, 70 and 60 give 70.
    confidence = sum / (others + 1);
    if (last) {
      words.right = std::max(words.right, last->rect.right);
      words.bottom = std::max(words.bottom, last->rect.bottom);
    }
    r->RestorePosition(0);
  }
  // A word read with confidence above 90 yet spelled differently is taken as a different word, not
  // a misread term. Below 40 even an exact match is refused.
  if ((confidence > 90 && best.score != 0) || confidence < 40) return 0;
  const MusicalTerm& term = MusicalTermTable[best.term];
  switch (mode) {
    case TermMode::kLyric:
      // Short terms such as "p", "mf" or "Sfz" could equally be syllables, so they are left to the
      // lyrics; "Fine" is long enough to count.
      if (std::strlen(term.text) <= kMtLyricTermLength) return 0;
      // The position is left after the term's last word, so that the lyric pass does not take "al"
      // or "coda" for syllables.
      for (int k = 0; k < others && r->HasCurrent(); ++k) r->Next(true);
      return 1;
    case TermMode::kToCoda:
      return best.term == kMtToCoda ? 1 : 0;
    case TermMode::kInsert:
      // A tempo or repeat word the staff refuses keeps its words, which may still become a text.
      if ((term.kind == TermKind::kTempo || term.kind == TermKind::kRepeat) &&
          !mtInsertSymbol(header, row, term, words))
        return 0;
      // The restored position makes the matched word the last one returned; it goes first, then
      // the words that followed it. Dynamics and the kOther terms reach this point with no symbol
      // inserted here.
      r->RemoveLastReturned();
      if (others > 0) r->RemoveWords(true, others);
      return 1;
  }
  return 0;
}
