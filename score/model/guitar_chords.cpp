// Guitar chord symbols: names, fingering diagrams, shapes and the dialog and library calls.
#include <algorithm>
#include <cstring>

#include "platform/service_slot.h"
#include "score/model/guitar_chord_library.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"

namespace gc = guitar_chord;

namespace {

class NullGuitarChordDialogs final : public GuitarChordDialogService {
 public:
  int RunChordDialog(int, uint8_t*, uint16_t*, int*, int*) override { return 0; }
  int LoadDefaultLibrary(CGuitarChordLibrary*) override { return 0; }
};

NullGuitarChordDialogs g_nullChordDialogs;
ServiceSlot<GuitarChordDialogService> g_chordDialogs{g_nullChordDialogs};

// The suffix table: each entry's short-form and long-form entries.
struct ChordSuffix {
  const char* text;
  // Indices into kChordSuffixes itself, so they must be renumbered when entries are added or
  // reordered; "mi" at 4 points to 3 ("m") and 5 ("min").
  int shortForm, longForm;
};
constexpr ChordSuffix kChordSuffixes[] = {{"M", 0, 2},  {"ma", 0, 2}, {"maj", 0, 2},
                                          {"m", 3, 5},  {"mi", 3, 5}, {"min", 3, 5}};
// The blank at index 0 makes letter 1 C and letter 7 B.
constexpr const char kNoteLetters[] = " CDEFGAB";

// The table entry of a suffix (case-sensitive, at most 3 characters); with `shortForm` the entry
// its short form names. -1 when the suffix is not in the table.
int FindChordSuffix(const char* suffix, bool shortForm) {
  if (!suffix) return -1;
  // Comparing three characters takes in the terminator of the shorter entries, so "m" does not
  // match "maj"; the length test then rejects "maj7", whose first three characters do match "maj".
  for (int i = 0; i < 6; ++i)
    if (std::strncmp(suffix, kChordSuffixes[i].text, 3) == 0 && std::strlen(suffix) <= 3)
      return shortForm ? kChordSuffixes[i].shortForm : kChordSuffixes[i].longForm;
  return -1;
}

void AppendNoteName(std::string* out, int note) {
  const int letter = note & gc::kLetterMask;
  if (letter < 8) out->push_back(kNoteLetters[letter]);
  if (note & gc::kSharp) out->push_back('#');
  if (note & gc::kFlat) out->push_back('b');
}

// The zero-terminated text of a field of `size` bytes, never read past the field.
std::string FieldText(const uint8_t* field, size_t size) {
  const auto* text = reinterpret_cast<const char*>(field);
  return std::string(text, strnlen(text, size));
}

// Stores the text cut to the field's size less one when it differs from the field.
bool StoreChordText(uint8_t* field, size_t size, const char* text) {
  if (!text) return false;
  const std::string value(text, strnlen(text, size - 1));
  if (FieldText(field, size) == value) return false;
  // Clearing the whole field first supplies the terminator; without it "m" written over "maj"
  // would still read as "maj".
  std::memset(field, 0, size);
  std::memcpy(field, value.data(), value.size());
  return true;
}

int StringCount(const uint8_t* rec) { return rec[gc::kDiagramSize] >> gc::kStringCountShift; }
int FretCount(const uint8_t* rec) { return rec[gc::kDiagramSize] & gc::kFretCountMask; }
uint16_t Entry(const uint8_t* rec, int string) { return GetU16(rec, gc::kStrings + 2 * static_cast<size_t>(string)); }
void SetEntry(uint8_t* rec, int string, int value) { Put16(rec, gc::kStrings + 2 * static_cast<size_t>(string), value); }

// A string index limited to the diagram (see the callers for the limit).
int Limit(int value, int count, int replacement) { return value >= count ? replacement : value; }

// The finger frets of the used strings moved down to the lowest non-zero fret; the base fret
// grows by the same amount.
void NormalisedFrets(const uint8_t* rec, int strings, int baseFret, int frets[16], int* base) {
  // Zero frets neither set the lowest fret nor move. With base 1, the frets 5, 7, 7, 0 have the
  // lowest 5 and a shift of 4, giving 1, 3, 3, 0 and base 5. When all frets are 0 the shift is 0.
  // The caller must keep strings within the 16 entries of frets.
  int lowest = 0;
  for (int i = 0; i < strings; ++i) {
    frets[i] = Entry(rec, i) & gc::kFingerFretMask;
    if (frets[i] && (!lowest || frets[i] < lowest)) lowest = frets[i];
  }
  const int shift = lowest > 0 ? lowest - 1 : 0;
  for (int i = 0; i < strings; ++i)
    if (frets[i]) frets[i] -= shift;
  *base = baseFret + shift;
}

}  // namespace

std::string ShortChordTonality(const char* tonality) {
  const int entry = FindChordSuffix(tonality, true);
  return entry >= 0 ? kChordSuffixes[entry].text : std::string(tonality ? tonality : "");
}

GuitarChordDialogService& GuitarChordDialogs() { return g_chordDialogs.Get(); }
GuitarChordDialogService* SetGuitarChordDialogService(GuitarChordDialogService* service) {
  return g_chordDialogs.Install(service);
}

// Naming.

bool CGuitarChordCursor::SetChordName(int root, int bass, const char* suffix, const char* second, const char* third) {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return false;
  bool changed = false;
  if (rec[gc::kRoot] != static_cast<uint8_t>(root)) {
    rec[gc::kRoot] = static_cast<uint8_t>(root);
    changed = true;
  }
  if (rec[gc::kBass] != static_cast<uint8_t>(bass)) {
    rec[gc::kBass] = static_cast<uint8_t>(bass);
    changed = true;
  }
  if (suffix) {
    // The stored suffix is the short form when the table knows it ("min" is kept as "m");
    // GetChordName can expand it again.
    const int entry = FindChordSuffix(suffix, true);
    changed |= StoreChordText(rec + gc::kSuffix, gc::kSuffixSize, entry >= 0 ? kChordSuffixes[entry].text : suffix);
  }
  changed |= StoreChordText(rec + gc::kSecond, gc::kSecondSize, second);
  changed |= StoreChordText(rec + gc::kThird, gc::kThirdSize, third);
  return changed;
}

// Joins root, suffix, the two further texts and the bass in that order and returns the length in
// bytes. A stored "m" with root 1 and bass 5 gives "Cmin/G", or "Cm/G" when display flag 0x10 is
// set; bass 0 adds nothing.
int CGuitarChordCursor::GetChordName(std::string* name) const {
  const uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!name) return 0;
  name->clear();
  if (!rec) return 0;
  AppendNoteName(name, rec[gc::kRoot]);
  const std::string suffix = FieldText(rec + gc::kSuffix, gc::kSuffixSize);
  const int entry = FindChordSuffix(suffix.c_str(), (m_nDisplayFlags & 0x10) != 0);
  *name += entry >= 0 ? kChordSuffixes[entry].text : suffix;
  *name += FieldText(rec + gc::kSecond, gc::kSecondSize);
  *name += FieldText(rec + gc::kThird, gc::kThirdSize);
  if (rec[gc::kBass]) {
    name->push_back('/');
    AppendNoteName(name, rec[gc::kBass]);
  }
  return static_cast<int>(name->size());
}

// Diagram editing.

int CGuitarChordCursor::SetStringFret(int string, int fret) {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return 0;
  // An index at or past the string count becomes count - 2 here, as in ClearString, but count - 1
  // in SetStringMark: with six strings, 6 gives 4 here and 5 there.
  const int s = Limit(string, StringCount(rec), StringCount(rec) - 2);
  const int f = Limit(fret, FretCount(rec), FretCount(rec) - 1);
  if (s < 0 || s >= 16) return 0;
  // The low seven bits belong to SetStringMark and survive; the bits from 7 up are written anew.
  // SetStringMark does the reverse, keeping those and replacing the low seven.
  const int kept = Entry(rec, s) & 0x7F;
  SetEntry(rec, s, kept | gc::kFretted | ((f & 0x0F) << gc::kFrettedShift));
  return 1;
}

// The barre is kept in the entry of its first string, with the number of its last string in the
// barre bits. With six strings, from 1 and to 9 store 5 in entry 1; from 4 and to 4 only clear the
// old barre there.
int CGuitarChordCursor::SetBarre(int fromString, int toString) {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return 0;
  const int count = StringCount(rec);
  const int from = Limit(fromString, count, count - 2);
  const int to = Limit(toString, count, count - 1);
  if (from < 0 || from >= 16) return 0;
  int entry = Entry(rec, from) & ~gc::kBarreMask;
  if (from < to) entry |= (to & 0x0F) << gc::kBarreShift;
  SetEntry(rec, from, entry);
  return 1;
}

int CGuitarChordCursor::SetStringMark(int string, int fret, int markBits) {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return 0;
  const int s = Limit(string, StringCount(rec), StringCount(rec) - 1);
  const int f = Limit(fret, FretCount(rec), FretCount(rec) - 1);
  if (s < 0 || s >= 16) return 0;
  SetEntry(rec, s, (Entry(rec, s) & 0xFF80) | ((markBits | (f & 0x0F)) & 0x7F));
  return 1;
}

int CGuitarChordCursor::ClearString(int string) {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return 0;
  const int s = Limit(string, StringCount(rec), StringCount(rec) - 2);
  if (s < 0 || s >= 16) return 0;
  SetEntry(rec, s, 0);
  return 1;
}

int CGuitarChordCursor::ClearFrets() {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return 0;
  for (int i = 0; i < 16; ++i) {
    const int e = Entry(rec, i);
    if ((e & gc::kFretted) && !(e & gc::kBarreMask)) SetEntry(rec, i, e & 0x7F);
  }
  return 1;
}

// Zeroes the size byte, the base fret and the string entries, leaving the name in front of them.
int CGuitarChordCursor::EraseDiagram() {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return 0;
  std::memset(rec + gc::kDiagramSize, 0, gc::kSize - gc::kDiagramSize);
  return 1;
}

uint8_t* CGuitarChordCursor::ResetDiagram() {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return nullptr;
  EraseDiagram();
  rec[gc::kDiagramSize] = 0x65;
  rec[gc::kBaseFret] = 1;
  return rec;
}

int CGuitarChordCursor::ClearDiagram() {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return 0;
  InitRecord("guch", gc::kSize);
  return 1;
}

// Leaves root 1 (C), no bass and an empty diagram with base fret 1; the root is written after
// ClearDiagram because that initialises the record.
int CGuitarChordCursor::Reset() {
  if (!ClearDiagram()) return 0;
  uint8_t* rec = GetRecord();
  rec[gc::kRoot] = 1;
  rec[gc::kBass] = 0;
  ResetDiagram();
  return 1;
}

bool CGuitarChordCursor::IsSameShape(const uint8_t* other) const {
  const uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec || !other) return false;
  const int strings = std::min(StringCount(rec), 16);
  if (strings != (other[gc::kDiagramSize] >> gc::kStringCountShift)) return false;
  int mine[16] = {}, theirs[16] = {};
  int myBase = 0, theirBase = 0;
  // Only the shift counts as this chord's base, since 0 is passed in, while the other chord adds
  // its stored base fret. Frets 5, 7, 7 here become 1, 3, 3 with base 4; they equal the other's 1,
  // 3, 3 at base fret 5, but not at base fret 1, because 1 is below 4.
  NormalisedFrets(rec, strings, 0, mine, &myBase);
  NormalisedFrets(other, strings, other[gc::kBaseFret] & gc::kBaseFretMask, theirs, &theirBase);
  if (theirBase < myBase) return false;
  return std::equal(mine, mine + strings, theirs);
}

int CGuitarChordCursor::PlaceAgain() {
  const uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec || !GetStream()) return 1;
  const ShortRect* e = record::Extent(rec);
  StoreLayout(score_).PlaceGuitarChord(score_, row_, offset_, (e->left + e->right) / 2);
  return 1;
}

int CGuitarChordCursor::InsertChord(const uint8_t* chord, const RECT& pageRect) {
  DropPrivateRecord();
  if (!GetStream()) return -1;
  const int at = InsertAtRect(pageRect, "guch", gc::kSize);
  uint8_t* rec = at >= 0 ? GetRecord() : nullptr;
  if (!rec) return -1;
  // Only the part from the root on is taken over, so the header and extent set up by the insertion
  // stay; chord must hold a complete record.
  std::memcpy(rec + gc::kRoot, chord + gc::kRoot, gc::kSize - gc::kRoot);
  return at;
}

// Library.

int CGuitarChordCursor::LookupInLibrary(int mode) {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return -1;
  uint8_t chord[gc::kSize];
  // Library and dialog work on a copy, so cancelling leaves the score's record as it was.
  std::memcpy(chord, rec, gc::kSize);
  CGuitarChordLibrary library;
  int result = -1;
  bool exact = false;
  if (library.LoadDefault() > 0) {
    result = library.FindExact(chord);
    exact = result >= 0;
    if (!exact) {
      // A chord that matches by name alone only prepares the copy for the dialog; result stays -1,
      // so without an OK nothing is written back.
      const int named = library.FindByName(chord, 0);
      if (named >= 0) library.GetRecord(named, chord);
    }
  }
  // Mode 1 asks only when no exact match was found, mode 2 asks every time, and other modes never
  // open the dialog.
  if ((mode == 1 && result < 0) || mode == 2) {
    uint16_t flags = m_nDisplayFlags;
    int scale = m_nScale, index = -1;
    if (GuitarChordDialogs().RunChordDialog(1024, chord, &flags, &scale, &index) == 1) result = index;
  }
  if (!exact && result >= 0) std::memcpy(rec + gc::kRoot, chord + gc::kRoot, gc::kSize - gc::kRoot);
  return result;
}

// Without a preference the first chord of the same shape wins. With one, the first match is copied
// as a fallback and the search goes on for a root with the wanted accidental; when sharps are
// preferred, Db followed by C# ends with C#. If none turns up the result is false although the
// fallback has been copied.
bool CGuitarChordCursor::FindShapeInLibrary(CGuitarChordLibrary& library, bool preferSharp, bool preferFlat) {
  uint8_t* rec = GetRecordIf("guch", gc::kSize);
  if (!rec) return false;
  uint8_t candidate[gc::kSize] = {};
  bool naturalCopied = false;
  for (int i = 0; i < library.GetCount(); ++i) {
    library.GetRecord(i, candidate);
    if (!IsSameShape(candidate)) continue;
    const uint8_t root = candidate[gc::kRoot];
    const bool flat = root & gc::kFlat, sharp = root & gc::kSharp;
    if (!naturalCopied || (preferFlat && flat) || (preferSharp && sharp)) {
      // Name, base fret and string entries; the diagram size stays.
      std::memcpy(rec + gc::kRoot, candidate + gc::kRoot, gc::kDiagramSize - gc::kRoot);
      std::memcpy(rec + gc::kBaseFret, candidate + gc::kBaseFret, gc::kSize - gc::kBaseFret);
      if (!flat) naturalCopied = true;
    }
    if (!preferSharp && !preferFlat) return true;
    if (preferFlat && flat) return true;
    if (preferSharp && sharp) return true;
  }
  return false;
}
