/*
 * Moves notes, chord symbols and curves to another key, clef or octave. A note is a word with its
 * staff position in the low byte and an accidental code in the next; pitches are found by
 * splitting the position into octave and letter. ComputeInterval stores the shift in the target
 * context k, and SpellNote then applies it to notes read through the source context j. Both
 * contexts carry running alterations per staff step, so ResetAlterations has to come before the
 * notes, and the notes have to be passed in reading order. InitContext clears the semitone shift,
 * so it belongs before ComputeInterval.
 */
#include "score/engine/transpose_arithmetic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/bytes.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"

namespace {

using namespace transpose;

// Rounds down where C++ division truncates, so steps below the reference C get the right octave
// and letter: -1 by 7 gives octave -1, letter 6.
int FloorDiv(int a, int b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int FloorMod(int a, int b) { return a - b * FloorDiv(a, b); }

// How each key (-7..7) writes the pitch classes 0-11: a letter and "n" natural, "b" flat, "#" sharp,
// or nothing (the key's own alteration of the letter).
constexpr const char* kSpellingRows[15] = {
    "Cn D  Dn E  En Fn G  Gn A  An B  Bn",  // -7
    "Cn D  Dn E  En F  G  Gn A  An B  Bn",  // -6
    "C  D  Dn E  En F  G  Gn A  An B  Bn",  // -5
    "C  D  Dn E  En F  Gb G  A  An B  Bn",  // -4
    "C  Db D  E  En F  Gb G  A  An B  Bn",  // -3
    "C  Db D  E  En F  Gb G  Ab A  B  Bn",  // -2
    "C  Db D  Eb E  F  Gb G  Ab A  B  Bn",  // -1
    "C  C# D  D# E  F  F# G  G# A  A# B ",  //  0
    "C  C# D  D# E  Fn F  G  G# A  A# B ",  //  1
    "Cn C  D  D# E  Fn F  G  G# A  A# B ",  //  2
    "Cn C  D  D# E  Fn F  Gn G  A  A# B ",  //  3
    "Cn C  Dn D  E  Fn F  Gn G  A  A# B ",  //  4
    "Cn C  Dn D  E  Fn F  Gn G  An A  B ",  //  5
    "Cn C  Dn D  En Fn F  Gn G  An A  B ",  //  6
    "Cn C  Dn D  En Fn F  Gn G  An A  Bn",  //  7
};

struct Spelling {
  uint8_t letter;
  uint8_t code;
};

constexpr int LetterOf(char c) { return c == 'A' ? 5 : c == 'B' ? 6 : c - 'C'; }

struct SpellingTable {
  Spelling entries[15][12];
  constexpr SpellingTable() : entries() {
    for (int k = 0; k < 15; ++k)
      for (int pc = 0; pc < 12; ++pc) {
        // An entry takes three characters: in key 0, pitch class 1 starts at offset 3 with "C#",
        // which gives letter 0 and code 0x80.
        const char* e = kSpellingRows[k] + 3 * pc;
        const uint8_t code = e[1] == 'n' ? 0x08 : e[1] == 'b' ? 0x20 : e[1] == '#' ? 0x80 : 0;
        entries[k][pc] = Spelling{static_cast<uint8_t>(LetterOf(e[0])), code};
      }
  }
};
constexpr SpellingTable kKeySpelling;

// Every spelled entry sounds its pitch class.
constexpr bool SpellingSoundsRight() {
  // Works out the sound of every entry from the natural scale and the key's sharps or flats, so
  // that a mistyped table row stops the build at the static_assert.
  for (int k = -7; k <= 7; ++k)
    for (int pc = 0; pc < 12; ++pc) {
      const Spelling e = kKeySpelling.entries[k + 7][pc];
      int scale = kNatural[e.letter];
      for (int n = 0; n < k; ++n) scale += "\3\0\4\1\5\2\6"[n] == e.letter;
      for (int n = 0; n < -k; ++n) scale -= "\6\2\5\1\4\0\3"[n] == e.letter;
      const int sounded = e.code == 0 ? scale : kNatural[e.letter] + (e.code == 0x80 ? 1 : e.code == 0x20 ? -1 : 0);
      if (((sounded % 12) + 12) % 12 != pc) return false;
    }
  return true;
}
static_assert(SpellingSoundsRight());

// The semitone shift of the letter in the major key: the first k of F C G D A E B raised (k > 0),
// the first -k of B E A D G C F lowered (k < 0).
struct ScaleTable {
  int8_t semitones[15][7];
  // Values are not folded into one octave: C in key -7 is -1 and B in key 7 is 12. Adding 12 per
  // octave therefore still gives the true pitch.
  constexpr ScaleTable() : semitones() {
    constexpr int kSharpOrder[7] = {3, 0, 4, 1, 5, 2, 6};
    constexpr int kFlatOrder[7] = {6, 2, 5, 1, 4, 0, 3};
    for (int k = -7; k <= 7; ++k) {
      for (int l = 0; l < 7; ++l) semitones[k + 7][l] = static_cast<int8_t>(kNatural[l]);
      for (int n = 0; n < k; ++n) ++semitones[k + 7][kSharpOrder[n]];
      for (int n = 0; n < -k; ++n) --semitones[k + 7][kFlatOrder[n]];
    }
  }
};
constexpr ScaleTable kKeyScale;

// A signed key's entries of the fifth tables, with its sign.
int SignedFifthSteps(int key) {
  // Wrapping first keeps the table index within 0-7.
  const int k = WrapKey(key);
  return k < 0 ? -kFifthSteps[-k] : kFifthSteps[k];
}
int SignedFifthSemitones(int key) {
  const int k = WrapKey(key);
  return k < 0 ? -kFifthSemitones[-k] : kFifthSemitones[k];
}

// The alteration a letter step needs to sound the pitch under the context's clef.
int NeededAlteration(const TransposeContext& c, int step, int pitch) {
  // Seven steps make 12 semitones. The result is unbounded, so the caller must check that an
  // accidental exists for it.
  return pitch - (kClefSemitoneOffset[ClefTableIndex(c.clef)] + kNatural[FloorMod(step, 7)] + 12 * FloorDiv(step, 7));
}

}  // namespace

int ClefTableIndex(int clef) { return clef >= 0 && clef <= 11 ? clef : 1; }

int KeyScale(int key, int letter) { return kKeyScale.semitones[WrapKey(key) + 7][FloorMod(letter, 7)]; }

// Keys beyond seven sharps or flats are clamped here, while KeyScale wraps them by twelves: key 9
// is spelled as 7 but has the scale of -3.
int KeySpellingPosition(int key, int pitchClass) {
  return 126 + kKeySpelling.entries[std::clamp(key, -7, 7) + 7][FloorMod(pitchClass, 12)].letter;
}

int KeySpellingCode(int key, int pitchClass) {
  return kKeySpelling.entries[std::clamp(key, -7, 7) + 7][FloorMod(pitchClass, 12)].code;
}

// A natural (0x08) and no accidental (0) both give 0, so callers test the code itself to tell a
// cancelled key signature from an untouched one.
int AccidentalToAlteration(int code) {
  switch (code) {
    case 0x20: return -1;
    case 0x30: return -2;
    case 0x80: return 1;
    case 0xC0: return 2;
    default: return 0;
  }
}

int AlterationToAccidental(int alteration) {
  switch (alteration) {
    case 0: return 0x08;
    case 1: return 0x80;
    case 2: return 0xC0;
    case -1: return 0x20;
    case -2: return 0x30;
    default: return alteration;
  }
}

// Folds keys above 7 to the same-sounding key with 12 fewer sharps, so 8 becomes -4. Keys below -7
// pass unchanged; WrapKey deals with those.
int NormalizeKey(int key) { return key <= 7 ? key : FloorMod(key + 7, 12) - 7; }

// Moves the key by the fewest twelves that bring it into -7..7: -8 becomes 4, and 20 becomes -4.
int WrapKey(int key) {
  if (key < -7) key += 12 * (FloorDiv(-8 - key, 12) + 1);
  else if (key > 7) key -= 12 * (FloorDiv(key - 8, 12) + 1);
  return NormalizeKey(key);
}

int ClefStepDifference(int a, int b) { return kClefStepOffset[ClefTableIndex(a)] - kClefStepOffset[ClefTableIndex(b)]; }

void TransposeContext::InitContext(int clefCode, int keyValue) {
  clef = clefCode;
  key = keyValue;
  semitoneShift = 0;
  overflow = 0;
}

// Starts every step at the key signature's alteration and so drops the accidentals gathered so
// far. The key is kept for steps that lie outside the array.
void TransposeContext::ResetAlterations(int keyValue) {
  stateKey = keyValue;
  for (int s = 0; s < kStateSize; ++s) state[s] = static_cast<int8_t>(KeyScale(keyValue, s % 7) - kNatural[s % 7]);
}

// The base 91 lies 35 steps, or five octaves, below the C at 126 used by NotePitch, which keeps
// the indexes of ordinary positions non-negative.
int TransposeContext::StepIndex(int position) const { return position - 91 - kClefStepOffset[ClefTableIndex(clef)]; }

int TransposeContext::Alteration(int step) const {
  if (step >= 0 && step < kStateSize) return state[step];
  return KeyScale(stateKey, step) - kNatural[FloorMod(step, 7)];
}

// Steps outside the array are not remembered; Alteration answers for them from the key.
void TransposeContext::SetAlteration(int step, int alteration) {
  if (step >= 0 && step < kStateSize) state[step] = static_cast<int8_t>(alteration);
}

int TransposeContext::StatePitch(int position) const {
  const int s = StepIndex(position);
  return kClefSemitoneOffset[ClefTableIndex(clef)] + Alteration(s) + kNatural[FloorMod(s, 7)] + 12 * FloorDiv(s, 7);
}

// An explicit accidental replaces the key's alteration, and earlier accidentals on the step are
// not consulted. Results count from the C at 126, so they are not comparable with StatePitch,
// which counts from five octaves lower and adds the clef's semitone offset.
int TransposeContext::NotePitch(int positionWord) const {
  const int r = (positionWord & 0xFF) - 126 - kClefStepOffset[ClefTableIndex(clef)];
  const int octave = FloorDiv(r, 7), letter = FloorMod(r, 7);
  const int code = (positionWord >> 8) & 0xFF;
  switch (code) {
    case 0x08: case 0x20: case 0x30: case 0x80: case 0xC0:
      return 12 * octave + kNatural[letter] + AccidentalToAlteration(code);
    default:
      return 12 * octave + KeyScale(key, letter);
  }
}

int TransposeContext::KeyAlteration(int position) const {
  const int letter = FloorMod(position - 126 - kClefStepOffset[ClefTableIndex(clef)], 7);
  return KeyScale(key, letter) - kNatural[letter];
}

// The inverse of NotePitch: in key 0, pitch 13 gives the C seven steps above the base with code
// 0x80, which reads back as 12 + 0 + 1. A key out of range is clamped in the context itself and
// recorded in overflow.
int TransposeContext::SpellPitch(int pitch) {
  if (key < -7 || key > 7) {
    key = std::clamp(key, -7, 7);
    overflow = 1;
  }
  const int pc = FloorMod(pitch, 12);
  const int position = KeySpellingPosition(key, pc) + kClefStepOffset[ClefTableIndex(clef)] + 7 * FloorDiv(pitch, 12);
  return (position & 0xFF) | KeySpellingCode(key, pc) << 8;
}

// Brings k.newKey into -7..7 first and moves k.key and j.newKey by the same twelves, so the
// contexts keep their relation.
int ComputeInterval(TransposeContext& k, TransposeContext& j, int direction, int a) {
  while (k.newKey > 7) k.newKey -= 12, k.key -= 12, j.newKey -= 12;
  while (k.newKey < -7) k.newKey += 12, k.key += 12, j.newKey += 12;
  int semis = 0, steps = 0;
  if (direction != 0 && k.newKey != k.oldKey) {
    // Both differences are reduced to a rising interval within an octave. The added 56 and 96 are
    // multiples of 7 and 12 and leave the remainders unchanged.
    steps = FloorMod(SignedFifthSteps(k.newKey) - SignedFifthSteps(k.oldKey) + 56, 7);
    semis = FloorMod(SignedFifthSemitones(k.newKey) - SignedFifthSemitones(k.oldKey) + 96, 12);
    // Steps and semitones were reduced separately and can land in different octaves. On the same
    // letter, 11 semitones is really 1 down; six steps with 0 semitones is really 12.
    if (steps == 0 && semis >= 10) semis -= 12;
    if (steps >= 6 && semis <= 2) semis += 12;
    if (direction == -1) {
      semis -= 12, steps -= 7;
    } else if (direction == 2) {
      // Direction 2 takes the nearer way: a fifth up (7 semitones, 4 steps) becomes a fourth down
      // (-5, -3).
      if (steps <= 3) {
        if (semis > 6) semis -= 12;
      } else {
        semis -= 12, steps -= 7;
      }
    }
    // Upwards, a change on the same letter goes to the next octave: -1 semitone and 0 steps become
    // 11 and 7.
    if (steps == 0 && direction == 1) semis += 12, steps = 7;
  } else if (k.mode == 2) {
    semis = a;
    // Finds the letter steps for a size in semitones, trying an exact table entry, then one a
    // semitone larger with one step more. Without a match steps stays 0 and SpellNote searches
    // from the same letter. Falling intervals mirror rising ones.
    const int m = std::abs(a);
    int n = 0;
    while (n < 8 && kFifthSemitones[n] != m) ++n;
    if (n < 8) {
      steps = kFifthSteps[n];
    } else {
      n = 0;
      while (n < 8 && kFifthSemitones[n] + 1 != m) ++n;
      steps = n < 8 ? kFifthSteps[n] + 1 : 0;
    }
    if (a < 0) steps = -steps;
  } else if (k.mode == 0) {
    // A clef change shifts by the difference between the two clefs' offsets plus a octaves, in
    // semitones and steps alike.
    semis = kClefSemitoneOffset[ClefTableIndex(k.clef)] + 12 * a - kClefSemitoneOffset[ClefTableIndex(j.clef)];
    steps = ClefStepDifference(k.clef, j.clef) + 7 * a;
  } else if (direction == -1) {
    semis = -12, steps = -7;
  } else if (direction == 1) {
    semis = 12, steps = 7;
  }
  k.semitoneShift = semis;
  k.stepShift = steps;
  return semis;
}

int StepShiftForKeyChange(const TransposeContext& k) {
  const int s = k.semitoneShift;
  int r = 0;
  // Halving with these roundings gives the usual letter distance: 2 semitones are 1 step, 7 are 4
  // and 12 are 7.
  if (s > 6) r = (s + 2) / 2;
  else if (s > 0) r = (s + 1) / 2;
  else if (s < -6) r = (s - 2) / 2;
  else if (s < 0) r = (s - 1) / 2;
  const int n = k.newKey, o = k.oldKey;
  // These key pairs sound alike but are written a letter apart: from seven flats (C flat) to five
  // sharps (B), 0 semitones need -1 step.
  if ((n == 5 && o == -7) || (n == 7 && o == -5)) return r - 1;
  if ((n == -5 && o == 7) || (n == -7 && o == 5)) return r + 1;
  const int d = n - o;
  // Distant keys can share a letter or need a wider one. From -3 to 4 (E flat to E), 1 semitone
  // gives r = 1, corrected to 0; from -6 down to 0 (G flat to C), -6 gives -3, corrected to -4.
  if ((d > 6 && s > 0) || (d > 5 && s < 0)) return r - 1;
  if ((d < -6 && s < 0) || (d < -5 && s > 0)) return r + 1;
  return r;
}

// Keeps the sounding pitch exact and adjusts the letter to it. B flat in C, moved 2 semitones and
// 1 step into D, lands on C, which sounds sharp there; l is 0, so a natural (0x08) is written.
int SpellNote(TransposeContext& k, int sourceWord, TransposeContext& j, int strategy) {
  const int p = sourceWord & 0xFF, c = (sourceWord >> 8) & 0xFF;
  // Must precede StatePitch: the accidental counts for this note and for later ones on the same
  // step.
  if (c != 0) j.SetAlteration(j.StepIndex(p), AccidentalToAlteration(c));
  const int f = j.StatePitch(p) + k.semitoneShift;
  int q = p + k.stepShift, m = 0, l = 0;
  bool spelled = false;
  for (int tries = 0; tries < 12; ++tries) {
    m = k.StepIndex(q);
    // The step already sounds right from the key or an earlier accidental, so no code is written
    // and the state stays as it is.
    if (k.StatePitch(q) == f) return q & 0xFF;
    l = NeededAlteration(k, m, f);
    if (std::abs(l) <= 2) {
      spelled = true;
      break;
    }
    // Moves one letter towards the pitch when more than a double accidental would be needed. The
    // last pass leaves q alone so that m still belongs to it below.
    if (tries < 11) q += l > 2 ? 1 : -1;
  }
  if (!spelled) return (q & 0xFF) | AlterationToAccidental(k.Alteration(m)) << 8;
  const int result = (q & 0xFF) | AlterationToAccidental(l) << 8;
  // Strategy 1 looks for a simpler neighbour: doubles, sharps in flat keys, flats in sharp keys,
  // and E sharp, B sharp, C flat or F flat. In C, E sharp becomes a plain F.
  if (strategy == 1 && l != 0) {
    const int letter = FloorMod(m, 7);
    const bool eOrB = letter == 2 || letter == 6, cOrF = letter == 0 || letter == 3;
    int alternative = 0;
    if (l == 2 || (l == 1 && (k.newKey < 0 || eOrB))) alternative = q + 1;
    else if (l == -2 || (l == -1 && (k.newKey > 0 || cOrF))) alternative = q - 1;
    if (alternative != 0) {
      if (k.StatePitch(alternative) == f) return alternative & 0xFF;
      const int m2 = k.StepIndex(alternative);
      const int l2 = NeededAlteration(k, m2, f);
      const bool taken = l2 == 0 || (l2 == 1 && k.newKey >= 0) || (l2 == -1 && k.newKey <= 0) ||
                         (l == -1 && cOrF) || (l == 1 && eOrB);
      if (taken) {
        // The accidental is stored at the letter actually written, so later notes on that step are
        // judged against it.
        k.SetAlteration(m2, l2);
        return (alternative & 0xFF) | AlterationToAccidental(l2) << 8;
      }
    }
  }
  k.SetAlteration(m, l);
  return result;
}

int TransposeChordLetter(int letter, int shift, int key) {
  static constexpr uint8_t kSharpSpelling[12] = {1, 1 | kChordSharp, 2, 2 | kChordSharp, 3, 4, 4 | kChordSharp,
                                                 5, 5 | kChordSharp, 6, 6 | kChordSharp, 7};
  static constexpr uint8_t kFlatSpelling[12] = {1, 2 | kChordFlat, 2, 3 | kChordFlat, 3, 4, 5 | kChordFlat,
                                                5, 6 | kChordFlat, 6, 7 | kChordFlat, 7};
  const int index = letter & kChordLetterMask;
  if (letter == 0 || index < 1 || index > 7) return letter;
  // Letters run from 1 for C to 7 for B, and 0 is returned untouched. B plus 2 semitones is 13,
  // folded to 1: C sharp, or D flat when the key is negative.
  int pc = kNatural[index - 1] + shift;
  if (letter & kChordSharp) ++pc;
  if (letter & kChordFlat) --pc;
  pc = FloorMod(pc, 12);
  return key < 0 ? kFlatSpelling[pc] : kSharpSpelling[pc];
}

int TransposeChordSymbol(int shift, CGuitarChordCursor& chord, int key, bool ask) {
  uint8_t* rec = chord.GetRecordIf("guch", guitar_chord::kSize);
  if (!rec) return 0;
  for (size_t at : {guitar_chord::kRoot, guitar_chord::kBass})
    rec[at] = static_cast<uint8_t>(TransposeChordLetter(rec[at], shift, key));
  // Runs after root and bass have both been rewritten.
  chord.LookupInLibrary(ask ? 1 : 0);
  return 1;
}

// Moves the curve by dy, then flips it if it bends to the other side than wanted. The axis must be
// in the coordinates that hold after the move.
int ShiftCurve(uint8_t* rec, int dy, CurveSide wanted, int axis) {
  if (!rec || (std::memcmp(rec, "slu", 3) != 0 && std::memcmp(rec, "tie", 3) != 0)) return 0;
  constexpr size_t kY[4] = {curve::kP0Y, curve::kP1Y, curve::kP2Y, curve::kP3Y};
  auto get = [&](size_t at) { return static_cast<int>(Get16(rec, at)); };
  auto put = [&](size_t at, int v) { Put16(rec, at, static_cast<uint16_t>(v)); };
  for (size_t at : kY) put(at, get(at) + dy);
  put(record::kTop, get(record::kTop) + dy);
  put(record::kBottom, get(record::kBottom) + dy);
  if (wanted == CurveSide::kNone) return 1;
  const int y1 = get(curve::kP0Y), y4 = get(curve::kP3Y);
  const bool below = y1 < get(curve::kP1Y);
  if (below == (wanted == CurveSide::kBelow)) return 1;
  // Carries the first end to its mirror image across the axis: y1 = 10 with axis 0 gives m = -20
  // and an end at -10. The other end moves by the same amount, so the curve keeps its slope.
  const int m = 2 * axis - 2 * y1;
  // Each control point is reflected about its own end before m is added; y1 and y4 still hold the
  // unmoved ends, so the order matters.
  put(curve::kP1Y, 2 * y1 - get(curve::kP1Y));
  put(curve::kP2Y, 2 * y4 - get(curve::kP2Y));
  const int top = get(record::kTop), bottom = get(record::kBottom);
  // The rectangle turns over at the edge next to the ends and keeps its height: top 10 and bottom
  // 16 with m = -20 become -16 and -10.
  if (below) {
    put(record::kTop, m + 2 * top - bottom);
    put(record::kBottom, m + top);
  } else {
    put(record::kTop, m + bottom);
    put(record::kBottom, m + 2 * bottom - top);
  }
  for (size_t at : kY) put(at, get(at) + m);
  return 1;
}
