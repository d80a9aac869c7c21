// Staff-level symbols of a staff: dynamics, hairpins, repeat signs, tempo marks and words, texts
// and staff names, chord symbols and guitar grids, pedals; lyrics from the chord pass.
#include <QString>
#include <algorithm>
#include <cctype>
#include <cstring>

#include "interchange/niff/niff_codes.h"
#include "interchange/niff_import/niff_importer.h"
#include "interchange/niff_import/niff_import_tags.h"
#include "platform/bytes.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/document/emf_score.h"
#include "score/document/styled_text.h"
#include "score/engine/glyph_metrics.h"
#include "score/engine/kind_table.h"
#include "score/model/barlines.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_edit_support.h"
#include "score/model/record_cursor_kinds.h"
#include "score/model/record_fields.h"
#include "score/model/record_kind_cursors.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/span_cursors.h"
#include "score/model/spans.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

using namespace niff_content;

namespace {

// AddLyric adds 1 to the base when more syllables follow, giving 14 or 30. ExtendLyric keeps the
// high half and puts 15 in the low half, giving 15 or 31.
constexpr int kLyricStyle = 13, kLyricStyleOverride = 29;
constexpr int kLyricTextStyle = 1;
constexpr int kLyricExtender = 15;  // a syllable's extender, and each note it runs under
constexpr int kMinTempo = 30, kMaxTempo = 200;
// The string count shares one byte with the frets and has four bits there, hence at most 15.
constexpr int kMaxGridStrings = 15;

// Clamps page and staff coordinates to what a record's 16-bit fields hold, where a bare cast would
// wrap.
int16_t M16(int v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

// A string of spaces becomes empty. The casts to unsigned char matter, as isspace is undefined for
// negative values such as bytes above 127 in a signed char.
std::string Trimmed(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  const size_t n = std::strlen(prefix);
  if (s.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) return false;
  return true;
}

bool EqualsNoCase(const std::string& s, const char* word) { return s.size() == std::strlen(word) && StartsWithNoCase(s, word); }

// A root or bass letter with its sign taken from the front of the text; 0 when none.
int TakeNoteName(std::string& s) {
  // Letters count from C = 1 to B = 7; a sharp adds 0x40 and a flat 0x80. From "Bb7" this returns
  // 0x87 and leaves "7" in the string for the caller.
  if (s.empty()) return 0;
  static const char kLetters[] = "CDEFGAB";
  const char* at = std::strchr(kLetters, std::toupper(static_cast<unsigned char>(s[0])));
  // strchr also finds the closing zero of the table, so a zero character at the front must be
  // ruled out as well.
  if (!at || !*at) return 0;
  int value = static_cast<int>(at - kLetters) + 1;
  s.erase(0, 1);
  if (!s.empty() && s[0] == '#') value |= 0x40, s.erase(0, 1);
  else if (!s.empty() && s[0] == 'b') value |= 0x80, s.erase(0, 1);
  return value;
}

}  // namespace

// Eats the text from the front, and each part starts where the last one ended. "F#m7/C#" gives
// root 0x44, quality "m", extension "7", an empty remainder and bass 0x41.
NiffChordNameParts NiffChordName(const std::string& text) {
  NiffChordNameParts parts;
  std::string s = Trimmed(text);
  // Done before the parsing, so that "B@" is read as B flat, and the kept source shows the 'b'
  // too.
  std::replace(s.begin(), s.end(), '@', 'b');
  parts.source = s;
  parts.root = TakeNoteName(s);
  // Longer spellings stand before their own beginnings: with "m" first, "maj7" would give quality
  // "m" and leave "aj7".
  for (const char* quality : {"maj", "ma", "min", "mi", "m", "dim", "aug"})
    if (StartsWithNoCase(s, quality)) {
      parts.quality = s.substr(0, std::strlen(quality));
      s.erase(0, std::strlen(quality));
      break;
    }
  // "Csus4" gives the extension "sus" and the remainder "4"; digits become the extension when no
  // "sus" stands there.
  if (StartsWithNoCase(s, "sus")) {
    parts.extension = s.substr(0, 3);
    s.erase(0, 3);
  } else {
    size_t n = 0;
    while (n < s.size() && std::isdigit(static_cast<unsigned char>(s[n]))) ++n;
    parts.extension = s.substr(0, n);
    s.erase(0, n);
  }
  const size_t slash = s.find('/');
  // Without a slash find gives npos, and substr then takes the whole rest.
  parts.remainder = s.substr(0, slash);
  if (slash != std::string::npos) {
    std::string bass = s.substr(slash + 1);
    parts.bass = TakeNoteName(bass);
  }
  return parts;
}

// "Al\-le\-lu" gives "Al", "le" and "lu". The result has at least one element, an empty one for
// empty text, so AddLyric can take front() without a test.
std::vector<std::string> SplitNiffSyllables(const std::string& text) {
  std::vector<std::string> out;
  size_t from = 0;
  for (size_t at = text.find("\\-"); at != std::string::npos; at = text.find("\\-", from)) {
    out.push_back(text.substr(from, at - from));
    from = at + 2;
  }
  out.push_back(text.substr(from));
  return out;
}

// Turns a mark's file position into page coordinates. A placement counts from the slice's base
// point; without one x stays at the slice and fallbackY is used as it is, measured from the
// staff's top and not from baseY.
POINT CNiffImporter::MarkPoint(const uint8_t* chunk, int baseX, int baseY, int fallbackY) const {
  int x = baseX, y = fallbackY, dx = 0, dy = 0;
  if (Placement(chunk, &dx, &dy)) x = baseX + dx, y = baseY + dy;
  return {scale_.MapX(x) + staffRect_.left, scale_.MapY(y) + staffRect_.top};
}

void CNiffImporter::ConvertMarks(int slot) {
  // Before the staff's first time-slice marks are placed from its bottom line, as our export
  // writes them.
  SlicePosition at;
  at.y = scale_.fileHeight;
  // The grid that a following chord symbol may name. It is set back to -1 when a grid could not be
  // made, so the symbol does not land on an older one.
  int lastGrid = -1;
  // Pedals pair up by identifier within one staff, so leftovers must not meet this staff's chunks.
  pedals_.clear();
  reader_.NextStaffChunk(slot, CNiffReader::kUnpositioned);
  while (const uint8_t* c = reader_.NextStaffChunk(slot, CNiffReader::kNext)) {
    const NiffChunkId id = CNiffReader::ChunkId(c);
    int made = -1;
    if (id == NiffId("tmsl"))
      at.Advance(reader_, c);
    else if (id == NiffId("rept"))
      made = PlaceRepeatSign(c, at.x, at.y);
    else if (id == NiffId("dynm"))
      made = PlaceDynamic(c, at.x, at.y);
    else if (id == NiffId("hrpn"))
      made = PlaceHairpin(c, at.x, at.y);
    else if (id == NiffId("chrd"))
      made = PlaceChordSymbol(c, at.x, at.y, lastGrid);
    else if (id == NiffId("text"))
      made = PlaceText(c, at.x, at.y);
    else if (id == NiffId("tmpo"))
      made = PlaceTempo(c, at.x, at.y);
    else if (id == NiffId("pdlp"))
      AddPedal(c, at.x, at.y);
    else if (id == NiffId("octv"))
      made = PlaceOctaveLine(c, at.x, at.y);
    else if (id == NiffId("gtgr"))
      made = lastGrid = PlaceGuitarGrid(c, at.x, at.y);
    else if (id == NiffId("rest"))
      made = PlaceBreath(c, at.x, at.y);
    else if (id == NiffId("artc"))
      made = PlaceBowing(c, at.x, at.y);
    else if (id == NiffId("fing"))
      made = PlaceFingering(c, at.x, at.y);
    // The placers return the offset of the record to hide, or -1 when there is none. Pedals return
    // nothing here and carry their hidden flag to MakePedals.
    if (made >= 0 && reader_.FindTag(c, kTagInvisible)) HideRecord(made);
  }
  // Waits for the end of the walk, as a pedal's later points come in chunks of their own.
  MakePedals();
}

namespace {

// Whether the chunk's anchor override names a chunk id.
bool AnchoredTo(const CNiffReader& reader, const uint8_t* chunk, NiffChunkId id) {
  // An anchor tag of fewer than four bytes cannot hold a chunk id and counts as no anchor.
  const uint8_t* anchor = reader.FindTag(chunk, kTagAnchor);
  return anchor && CNiffReader::TagSize(anchor) >= 4 && GetBE32(CNiffReader::TagData(anchor)) == id;
}

}  // namespace

int CNiffImporter::PlaceToolMark(int tool, POINT at, bool anchored) {
  const int index = KindTablePlaying.FindByValue(tool);
  if (index < 0) return -1;
  const KindTableEntry* entry = KindTablePlaying.GetEntries(index);
  // The table's tag is copied with a closing zero, because the cursor takes a string.
  const char tag[5] = {entry->tag[0], entry->tag[1], entry->tag[2], entry->tag[3], 0};
  const SIZE glyph = GetScaledGlyphSize(entry->symbol, staffRect_.bottom - staffRect_.top);
  const int w = glyph.cx, h = glyph.cy;
  // Unanchored the point is the glyph's centre with the glyph above it; anchored the glyph is
  // centred on the point.
  const POINT point = anchored ? at : POINT{at.x + w / 2, at.y - h / 2};
  const int left = anchored ? at.x - staffRect_.left - h / 2 : at.x - staffRect_.left;
  const int top = anchored ? at.y - h / 2 - staffRect_.top : at.y - h - staffRect_.top;
  CMarkCursor cursor(tag, &score_, 0, 0);
  // The insertion gets a rectangle of one unit at the point; the real box of the glyph is written
  // over the extent afterwards.
  const int offset = cursor.InsertAtRect(RECT{point.x, point.y, point.x + 1, point.y + 1}, entry->subtype);
  uint8_t* rec = offset >= 0 ? RecordAt(header_, 0, offset) : nullptr;
  if (!rec) return -1;
  record::Extent(rec)->Assign(M16(left), M16(top), M16(left + w), M16(top + h));
  Put16(rec, record::kXOffset, w / 2);
  return offset;
}

// The breath mark comes as a rest chunk. Other rest shapes return -1 here, since ConvertChords is
// the one that inserts them.
int CNiffImporter::PlaceBreath(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 1);
  int dx = 0, dy = 0;
  if (!fixed || fixed[0] != kRestBreath || !Placement(chunk, &dx, &dy)) return -1;
  return PlaceToolMark(kToolBreath, MarkPoint(chunk, baseX, baseY, 0), true);
}

int CNiffImporter::PlaceBowing(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 2);
  int dx = 0, dy = 0;
  // Bowings anchored to the time slice are placed freely on the staff. Articulations without that
  // anchor are left to the chord pass.
  if (!fixed || !AnchoredTo(reader_, chunk, NiffId("tmsl")) || !Placement(chunk, &dx, &dy)) return -1;
  const int shape = GetBE16(fixed, 0);
  if (shape != kArticulationUpBow && shape != kArticulationDownBow) return -1;
  return PlaceToolMark(shape == kArticulationUpBow ? kToolUpBow : kToolDownBow, MarkPoint(chunk, baseX, baseY, 0), true);
}

int CNiffImporter::PlaceFingering(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 1);
  int dx = 0, dy = 0;
  if (!fixed || fixed[0] < 1 || fixed[0] > 10 || !AnchoredTo(reader_, chunk, NiffId("tmsl")) || !Placement(chunk, &dx, &dy))
    return -1;
  // Fingers 1 to 10 have consecutive tool numbers behind kToolFingering, which is why the range is
  // tested above.
  return PlaceToolMark(kToolFingering + fixed[0], MarkPoint(chunk, baseX, baseY, 0), false);
}

// Gathers trills while the chords are converted and leaves the insertion to MakeTrills, because a
// trill's end may come with a later stem.
void CNiffImporter::AddTrill(int stemOffset, const uint8_t* chunk, const uint8_t* next) {
  const uint8_t* stem = RecordAt(header_, 0, stemOffset, kKindStem);
  if (!stem) return;
  int form = 1;
  if (next && CNiffReader::ChunkId(next) == NiffId("acdl") && AnchoredTo(reader_, next, NiffId("ornm")))
    if (const uint8_t* acdl = reader_.FixedPart(next, 1))
      form = acdl[0] == 4 ? 2 : acdl[0] == 2 ? 4 : acdl[0] == 3 ? 6 : 1;
  const int height = staffRect_.bottom - staffRect_.top;
  const int glyph = form == 2 ? kGlyphTrillSharp : form == 4 ? kGlyphTrillFlat : form == 6 ? kGlyphTrillNatural : kGlyphTrill;
  const SIZE size = GetScaledGlyphSize(glyph, height);
  // The gap to the stem is an eighth of the staff height, and at least 1 on a very small staff.
  const int distance = std::max(1, height / 8);
  const ShortRect* e = record::Extent(const_cast<uint8_t*>(stem));
  const bool below = TagByte(chunk, kTagLogical, 1, 0) == 2;
  const POINT point{(e->left + e->right) / 2 + staffRect_.left - size.cx / 2,
                    below ? e->bottom + staffRect_.top + distance : e->top + staffRect_.top - size.cy - distance};
  int identifier = -1, width = 0;
  const bool hasId = TagWord(chunk, kTagId, 0, &identifier);
  const bool hidden = reader_.FindTag(chunk, kTagInvisible) != nullptr;
  // Without the nodes tag the chunk either ends a waiting trill, when it has an identifier, or is
  // a trill on a single note, when it has none. With the tag, a width completes the trill at once;
  // without a width it waits for its end.
  if (!reader_.FindTag(chunk, kTagNodes)) {
    if (hasId) {
      // The point ends the trill waiting under the identifier.
      auto found = std::find_if(trills_.begin(), trills_.end(), [&](const PendingTrill& t) {
        // A negative x marks a trill still waiting for its end, so an identifier used again does
        // not match the finished one.
        return t.identifier == identifier && t.end.x < 0;
      });
      if (found == trills_.end()) return;
      // The end takes the start's height plus 1, not its own, which keeps the trill level when the
      // last stem stands higher or lower.
      found->end = POINT{point.x, found->start.y + 1};
      found->form = form;
    } else {
      trills_.push_back({point, point, form, -1, hidden});
    }
  } else if (TagWord(chunk, kTagWidth, 0, &width)) {
    trills_.push_back({point, POINT{point.x + scale_.MapX(width), point.y + 1}, form, -1, hidden});
  } else if (hasId) {
    // Both the -1 for the end and the identifier are needed for the ending chunk to find this
    // trill.
    trills_.push_back({point, POINT{-1, -1}, form, identifier, hidden});
  }
}

void CNiffImporter::MakeTrills() {
  const int height = staffRect_.bottom - staffRect_.top;
  for (const PendingTrill& t : trills_) {
    // A trill whose end never came is dropped.
    if (t.end.x < 0) continue;
    const RECT r{std::min(t.start.x, t.end.x), std::min(t.start.y, t.end.y), std::max(t.start.x, t.end.x),
                 std::max(t.start.y, t.end.y)};
    const int32_t made = SpanMarkInsert(header_, r, kKindTril, t.form, false, false, false);
    if (made < 0) continue;
    score_.PlaceTrillMark(made);
    // Both records stand at the start, pushed out of the staff on the side they are on.
    const int x = t.start.x - staffRect_.left, y = t.start.y - staffRect_.top;
    for (int offset : {made & 0xFFFF, (made >> 16) & 0xFFFF}) {
      uint8_t* rec = RecordAt(header_, 0, offset);
      if (!rec || RecordIsContinuation(rec)) continue;
      ShortRect* e = record::Extent(rec);
      const int w = e->right - e->left, h = e->bottom - e->top;
      int top = y;
      // The half of the staff the trill starts in decides its side. With a staff of 80 and a mark
      // 12 high, the top is at least 100 below the staff and at most -32 above it, which leaves a
      // gap of a quarter staff.
      if (y > height / 2)
        top = std::max(top, height + height / 4);
      else
        top = std::min(top, -height / 4 - h);
      e->Assign(M16(x), M16(top), M16(x + w), M16(top + h));
      if (t.hidden) rec[record::kFlags] |= record::kHidden;
    }
  }
  trills_.clear();
}

namespace {

// The glyph size of a kind table's entry at a staff height; (0, 0) when the table lacks it.
SIZE KindGlyphSize(const KindTable& table, const char* tag, int value, int staffHeight) {
  // A missing entry gives a size of zero, so the callers' shifts by half a glyph come to nothing
  // instead of failing.
  const int index = table.FindByTag(tag, value);
  const KindTableEntry* entry = index >= 0 && index < table.GetCount() ? table.GetEntries(index) : nullptr;
  return entry ? GetScaledGlyphSize(entry->symbol, staffHeight) : SIZE{0, 0};
}

}  // namespace

// Writes an empty box at the corner, so it must run before the score's own placing call, which
// follows in the three callers.
void CNiffImporter::SetMarkCorner(int offset, int left, int top) {
  uint8_t* rec = RecordAt(header_, 0, offset);
  if (!rec) return;
  const int x = left - staffRect_.left, y = top - staffRect_.top;
  record::Extent(rec)->Assign(M16(x), M16(y), M16(x), M16(y));
}

// Moves the finished box without changing its size until its bottom is at the given page height.
// It therefore comes after the layout, which settles the height.
void CNiffImporter::SetMarkBottom(int offset, int bottom) {
  uint8_t* rec = RecordAt(header_, 0, offset);
  if (!rec) return;
  ShortRect* e = record::Extent(rec);
  e->Move(0, bottom - staffRect_.top - e->bottom);
}

int CNiffImporter::PlaceDynamic(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 1);
  if (!fixed) return -1;
  const int kind = NiffDynamicKindOfCode(fixed[0]);
  // A code without a matching kind is left out rather than replaced by another dynamic.
  if (kind == 0) return -1;
  const POINT point = MarkPoint(chunk, baseX, baseY, -scale_.fileHeight / 4);
  const int g = KindGlyphSize(KindTableDynamics, "dyns", kind, staffRect_.bottom - staffRect_.top).cy;
  // With the file's point at y = 200 and a glyph 20 high, the insertion is at 190 and the corner
  // is then set at 180, so the glyph fills 180 to 200.
  const int px = point.x, py = point.y - g / 2;
  const int offset = StaffPlaceDynamic(header_, ShortPoint{M16(px), M16(py)}, kind);
  if (offset < 0) return -1;
  uint8_t* rec = RecordAt(header_, 0, offset);
  if (!rec) return -1;
  rec[dynamic::kVelocity] = 0;
  // The insertion keeps only x: the glyph stands centred on the raised point, so the file's
  // point is its bottom left.
  SetMarkCorner(offset, px, py - g / 2);
  score_.PlaceDynamicMark(offset);
  return offset;
}

int CNiffImporter::PlaceRepeatSign(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 2);
  if (!fixed) return -1;
  const int kind = NiffRepeatKindOfCode(GetBE16(fixed, 0));
  if (kind == 0) return -1;
  // Without a placement the sign stands half a staff height above the top line.
  const POINT point = MarkPoint(chunk, baseX, baseY, -scale_.fileHeight / 2);
  const int px = point.x, py = point.y;
  const int offset = StaffPlaceRepeatSign(header_, ShortPoint{M16(px), M16(py)}, kind);
  uint8_t* rec = offset >= 0 ? RecordAt(header_, 0, offset) : nullptr;
  if (!rec) return -1;
  // The point is the sign's top centre.
  const int w = KindGlyphSize(KindTableRepeats, "repe", kind, staffRect_.bottom - staffRect_.top).cx;
  SetMarkCorner(offset, px - w / 2, py);
  Put16(rec, record::kXOffset, w / 2);
  score_.PlaceRepeatSign(offset);
  return offset;
}

// Position, width and height must all be in the file; without one of them no hairpin is made.
int CNiffImporter::PlaceHairpin(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 1);
  int dx = 0, dy = 0, width = 0, height = 0;
  if (!fixed || !Placement(chunk, &dx, &dy) || !TagWord(chunk, kTagWidth, 0, &width) ||
      !TagWord(chunk, kTagHeight, 0, &height))
    return -1;
  const int x = baseX + dx, y = baseY + dy;
  const RECT r{scale_.MapX(x) + staffRect_.left, scale_.MapY(y) + staffRect_.top,
               scale_.MapX(x + width) + staffRect_.left, scale_.MapY(y + height) + staffRect_.top};
  // The columns under the hairpin are selected for the insertion and cleared after it. min and max
  // let a negative width work too.
  const std::vector<int> selected = SelectColumnsAcross(std::min(r.left, r.right), std::max(r.left, r.right));
  const int32_t made = SpanMarkInsert(header_, r, kKindDyna, fixed[0] == 1 ? 2 : 1, false, false, false);
  ClearColumnSelection(selected);
  if (made < 0) return -1;
  // Of the two packed offsets, a second one of 0 is taken as no second record, while 0 is accepted
  // for the first.
  score_.PlaceHairpin(made);
  // The layout lifts a new hairpin over the staff; the file's keeps its height.
  for (int offset : {made & 0xFFFF, (made >> 16) & 0xFFFF})
    if (uint8_t* rec = offset > 0 || offset == (made & 0xFFFF) ? RecordAt(header_, 0, offset) : nullptr) {
      ShortRect* e = record::Extent(rec);
      // The file's height may be negative, so the two edges are sorted before they are stored.
      e->top = M16(std::min(r.top, r.bottom) - staffRect_.top);
      e->bottom = M16(std::max(r.top, r.bottom) - staffRect_.top);
    }
  return made & 0xFFFF;
}

int CNiffImporter::PlaceTempo(const uint8_t* chunk, int baseX, int baseY) {
  const bool wide = reader_.WidePartLayout();
  // The text offset in front takes 4 or 2 bytes depending on the file's layout, and the three
  // numbers after it move along.
  const int w = wide ? 4 : 2;
  const uint8_t* fixed = reader_.FixedPart(chunk, static_cast<uint32_t>(w + 6));
  if (!fixed) return -1;
  // Read as signed: a negative offset means no text, and the chunk is then a metronome mark made
  // from its numbers.
  const int64_t textOffset = wide ? GetBE32s(fixed) : GetBE16s(fixed);
  const int numerator = GetBE16s(fixed, w), denominator = GetBE16s(fixed, w + 2), bpm = GetBE16s(fixed, w + 4);
  const POINT point = MarkPoint(chunk, baseX, baseY, -scale_.fileHeight / 4);
  const int px = point.x, py = point.y;
  if (textOffset < 0) {
    if (!numerator || !denominator || !bpm) return -1;
    // A tempo outside 30 to 200 becomes 0 and is turned down below together with unknown beats.
    const int tempo = bpm >= kMinTempo && bpm <= kMaxTempo ? bpm : 0;
    int beat = 0;
    // An eighth, a quarter and a half as the beat give 5, 4 and 3, and a dotted quarter (3/8)
    // gives 260. Other beats give no mark.
    if (numerator == 1) beat = denominator == 8 ? 5 : denominator == 4 ? 4 : denominator == 2 ? 3 : 0;
    if (numerator == 3 && denominator == 8) beat = 260;
    if (!beat || !tempo) return -1;
    // The first usable metronome number becomes the score's own tempo and makes no mark on the
    // staff; later ones are inserted as marks.
    if (!tempoSet_) {
      tempoSet_ = true;
      // In quarters a minute: the beat's length over a quarter's (a dotted quarter is 3/2).
      const int quarter = beat == 5 ? tempo / 2 : beat == 3 ? tempo * 2 : beat == 260 ? tempo * 3 / 2 : tempo;
      // Stored in quarters while tempoBeat keeps the beat as written: a dotted quarter at 80 is
      // stored as 120, an eighth at 80 as 40.
      header_->tempo = static_cast<int16_t>(quarter);
      header_->tempoBeat = static_cast<int16_t>(beat);
      return -1;
    }
    CTempoMarkCursor mark(&score_, 0, -1);
    const RECT r{px, py - staffRect_.bottom + staffRect_.top, px + (staffRect_.bottom - staffRect_.top), py};
    const int offset = mark.Insert(r, beat, tempo);
    if (offset < 0) return -1;
    score_.PlaceTempoMark(0, offset, px - staffRect_.left, true);
    // Puts the bottom back to the file's height after the layout has placed the mark.
    SetMarkBottom(offset, py);
    return offset;
  }
  const std::string text = Trimmed(reader_.GetString(textOffset));
  static const char* const kWords[] = {"Lento", "Largo", "Adagio", "Andante", "Allegro", "Allegretto", "Presto", "Prestissimo"};
  for (int k = 0; k < 8; ++k) {
    // The whole trimmed text must match, in upper or lower case. "Allegro molto" is therefore no
    // tempo word and makes nothing here.
    if (!EqualsNoCase(text, kWords[k])) continue;
    // Raised by half the word's height, as for dynamics: the point is the word's bottom left.
    const int g = GetScaledGlyphSize(kFirstTextSymbol + k, staffRect_.bottom - staffRect_.top).cy;
    const int offset = StaffPlaceTempo(header_, ShortPoint{M16(px), M16(py - g / 2)}, k + 1);
    uint8_t* rec = offset >= 0 ? RecordAt(header_, 0, offset) : nullptr;
    if (!rec) return -1;
    rec[tempo::kUnused17] = 0;
    // Must precede PlaceTempoWord, which starts from the corner set here.
    SetMarkCorner(offset, px, py - g);
    score_.PlaceTempoWord(offset);
    return offset;
  }
  struct LineWord {
    const char* word;
    const char* tag;
    int value;
  };
  // Short and long spellings lead to the same line kind. "Accel." and "Decel." share a tag and
  // differ by their value, 4 against 8.
  static const LineWord kLines[] = {
      {"Rit.", "ritt", 16}, {"Ritenuto", "ritt", 16}, {"Accel.", "acct", 4}, {"Accelerando", "acct", 4}, {"Decel.", "acct", 8}};
  for (const LineWord& l : kLines) {
    if (!EqualsNoCase(text, l.word)) continue;
    const int h = staffRect_.bottom - staffRect_.top;
    CLineSpanCursor line(&score_, 0);
    const RECT r{px, py - h / 2, px + h, py};
    return line.InsertAtRect(l.tag, l.value, 0, &r);
  }
  return -1;
}

int CNiffImporter::PlaceText(const uint8_t* chunk, int baseX, int baseY) {
  const bool wide = reader_.WidePartLayout();
  const uint8_t* fixed = reader_.FixedPart(chunk, wide ? 4 : 2);
  if (!fixed) return -1;
  const std::string text = ChunkString(fixed, 0);
  // A staff name makes no record: it goes into the part's instrument names, and -1 tells
  // ConvertMarks there is nothing to hide.
  if (reader_.FindTag(chunk, kTagStaffName)) {
    uint8_t* part = header_->rows[0].partBlock;
    const int position = TemplatePosition(score_.GetStaffId(0, staff_));
    if (!part || position < 0 || text.empty()) return -1;
    const QString name = QString::fromStdString(text);
    // Written when the name differs from the one in place, and then as both the long and the short
    // name.
    if (GetInstrumentName(part, position, header_->instruments) != name)
      SetInstrumentNames(position, name, name, header_->instruments, part);
    return -1;
  }
  // The default height is a quarter staff above the top line. An invisible text without a
  // placement is dropped, while one with a placement is inserted and then hidden by ConvertMarks.
  int x = baseX, y = -scale_.fileHeight / 4, dx = 0, dy = 0;
  if (Placement(chunk, &dx, &dy))
    x = baseX + dx, y = baseY + dy;
  else if (reader_.FindTag(chunk, kTagInvisible))
    return -1;
  if (text.empty()) return -1;
  const int px = scale_.MapX(x) + staffRect_.left, py = scale_.MapY(y) + staffRect_.top;
  std::string stored = text;
  InsertLineHeader(stored, 0, nullptr);
  CTextCursor cursor(&score_, 0, -1);
  const int h = staffRect_.bottom - staffRect_.top;
  const int offset = cursor.Insert(RECT{px, py - h / 2, px + h, py}, stored.c_str());
  if (offset < 0) return -1;
  int font = -1;
  int style = 0;
  // The file's font number is an index into fontMap_. A number outside the map, or no font tag,
  // leaves style 0.
  if (TagWord(chunk, kTagFont, 0, &font) && font >= 0 && font < static_cast<int>(fontMap_.size()))
    style = fontMap_[static_cast<size_t>(font)];
  // A second cursor, opened on the record just made, since the first one was opened without a
  // record.
  CTextCursor placed(&score_, 0, offset);
  placed.SetStyleIndex(style);
  return offset;
}

int CNiffImporter::PlaceGuitarGrid(const uint8_t* chunk, int baseX, int baseY) {
  const bool wide = reader_.WidePartLayout();
  const uint8_t* fixed = reader_.FixedPart(chunk, wide ? 6 : 4);
  if (!fixed) return -1;
  // The text offset stands behind the two bytes for frets and strings.
  const std::string text = ChunkString(fixed, 2);
  const int strings = std::min<int>(fixed[1], kMaxGridStrings);
  const int frets = fixed[0] & guitar_chord::kFretCountMask;
  const POINT point = MarkPoint(chunk, baseX, baseY, baseY);
  const int px = point.x, py = point.y;
  const int h = staffRect_.bottom - staffRect_.top;
  CGuitarChordCursor grid(&score_, 0, -1, 3, 90);
  const int offset = grid.InsertAtRect(RECT{px, py - h, px + h, py}, "guch", static_cast<int>(guitar_chord::kSize));
  if (offset < 0) return -1;
  uint8_t* rec = RecordAt(header_, 0, offset);
  if (!rec) return -1;
  // One character a string; a text of another length (frets of 10 and more) keeps no diagram.
  if (strings > 0 && static_cast<int>(text.size()) == strings) {
    // Frets in the low half and strings in the high half: 4 frets on 6 strings give 100.
    rec[guitar_chord::kDiagramSize] = static_cast<uint8_t>(frets + 16 * strings);
    rec[guitar_chord::kBaseFret] = 0;
    for (int i = 0; i < strings; ++i) {
      const char ch = text[static_cast<size_t>(i)];
      // A '3' becomes 19 and a '9' becomes 16. Characters other than 1 to 9 leave 0 for the
      // string.
      int entry = 0;
      if (ch == '9')
        entry = 16;
      else if (ch >= '1' && ch <= '8')
        entry = 16 + (ch - '0');
      Put16(rec, guitar_chord::kStrings + 2 * static_cast<size_t>(i), entry);
    }
  }
  score_.PlaceGuitarChord(0, offset, px - staffRect_.left, true, false);
  // The layout settles the grid's height, so the bottom is moved to the file's point after it.
  SetMarkBottom(offset, py);
  return offset;
}

// A symbol anchored to a grid gives its name to the last grid made. One anchored to the time slice
// gets a record of its own with a name and no diagram from here. Other anchors are ignored.
int CNiffImporter::PlaceChordSymbol(const uint8_t* chunk, int baseX, int baseY, int lastGrid) {
  const bool wide = reader_.WidePartLayout();
  const uint8_t* fixed = reader_.FixedPart(chunk, wide ? 4 : 2);
  const uint8_t* anchor = reader_.FindTag(chunk, kTagAnchor);
  if (!fixed || !anchor || CNiffReader::TagSize(anchor) < 4) return -1;
  const NiffChunkId anchorId = GetBE32(CNiffReader::TagData(anchor));
  const NiffChordNameParts name = NiffChordName(ChunkString(fixed, 0));
  int offset = -1, py = 0;
  if (anchorId == NiffId("gtgr")) {
    offset = lastGrid;
  } else if (anchorId == NiffId("tmsl")) {
    const POINT point = MarkPoint(chunk, baseX, baseY, baseY);
    const int px = point.x;
    py = point.y;
    const int h = staffRect_.bottom - staffRect_.top;
    CGuitarChordCursor made(&score_, 0, -1, 3, 90);
    offset = made.InsertAtRect(RECT{px, py - h, px + h, py}, "guch", static_cast<int>(guitar_chord::kSize));
    if (offset >= 0) score_.PlaceGuitarChord(0, offset, px - staffRect_.left, true, false);
  }
  if (offset < 0) return -1;
  CGuitarChordCursor grid(&score_, 0, offset, 3, 90);
  grid.SetChordName(name.root, name.bass, (name.quality).c_str(), name.extension.c_str(), name.remainder.c_str());
  // The grid already has its position, and py was not set on this path. Returning -1 also keeps an
  // invisible symbol from hiding the grid it names.
  if (anchorId == NiffId("gtgr")) return -1;
  SetMarkBottom(offset, py);
  return offset;
}

int CNiffImporter::PlaceOctaveLine(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 2);
  int dx = 0, dy = 0, width = 0;
  if (!fixed || fixed[0] == 0 || !Placement(chunk, &dx, &dy) || !TagWord(chunk, kTagWidth, 0, &width)) return -1;
  const int s = staffRect_.bottom - staffRect_.top;
  const int x = scale_.MapX(baseX + dx) + staffRect_.left, y = scale_.MapY(baseY + dy) + staffRect_.top;
  // The line's box reaches half a staff height up from the file's point, and its right end is
  // mapped from the file's width.
  const RECT r{x, y - s / 2, scale_.MapX(baseX + dx + width) + staffRect_.left, y};
  CLineSpanCursor line(&score_, 0);
  return line.InsertAtRect("all8", fixed[1] == 1 ? 4096 : 8192, 0, &r);
}

// Gathers a pedal's points under its identifier. The chunk with the nodes tag opens the pedal and
// later ones add to it; a point whose identifier was not opened is dropped.
void CNiffImporter::AddPedal(const uint8_t* chunk, int baseX, int baseY) {
  const uint8_t* fixed = reader_.FixedPart(chunk, 1);
  int identifier = 0;
  if (!fixed || !TagWord(chunk, kTagId, 0, &identifier)) return;
  const int shape = fixed[0];
  int form = 0;
  // Shapes 4, 5 and 8 give form 16, shapes 6 and 7 form 32. Other shapes leave 0 and are passed
  // over.
  if (shape == 4 || shape == 5 || shape == 8) form = 16;
  if (shape == 6 || shape == 7) form = 32;
  if (!form) return;
  // Half the staff height serves when the chunk has no height tag.
  int height = (staffRect_.bottom - staffRect_.top) / 2;
  TagWord(chunk, kTagHeight, 0, &height);
  const POINT p = MarkPoint(chunk, baseX, baseY, -scale_.fileHeight / 2);
  if (reader_.FindTag(chunk, kTagNodes)) {
    PendingPedal pedal;
    pedal.points = {p};
    pedal.form = form;
    pedal.height = height;
    pedal.hidden = reader_.FindTag(chunk, kTagInvisible) != nullptr;
    // An opening chunk replaces a pedal already held under the same identifier.
    pedals_[identifier] = pedal;
  } else if (auto found = pedals_.find(identifier); found != pedals_.end()) {
    found->second.points.push_back(p);
  }
}

void CNiffImporter::MakePedals() {
  for (const auto& [identifier, pedal] : pedals_) {
    // One point makes no span, so a pedal that was opened but not continued is dropped.
    if (pedal.points.size() < 2) continue;
    const POINT first = pedal.points.front(), last = pedal.points.back();
    CPedalSpanCursor span(&score_, 0);
    // The box runs from the first to the last point at the first one's height; the y of the last
    // point is not used.
    const RECT r{first.x, first.y - pedal.height, last.x, first.y};
    const int offset = span.InsertAtRect(r, pedal.form);
    if (offset < 0) continue;
    // The first and last points are the span's ends already, so the loop takes those between them:
    // with four points, numbers 1 and 2. Form 32 has no such inner points.
    if (pedal.form == 16)
      for (size_t i = 1; i + 1 < pedal.points.size(); ++i) span.InsertFromPoint(pedal.points[i]);
    if (pedal.hidden) HideRecord(offset);
  }
  pedals_.clear();
}

// Finds the syllable for this column, from the chunk's own text or from a longer text begun
// earlier, and writes it into the column's lyric. A chunk with neither may extend the syllable
// before it.
void CNiffImporter::AddLyric(const uint8_t* chunk, int columnOffset) {
  const bool wide = reader_.WidePartLayout();
  const int w = wide ? 4 : 2;
  const uint8_t* fixed = reader_.FixedPart(chunk, static_cast<uint32_t>(w + 1));
  if (!fixed || columnOffset < 0) return;
  const std::string text = ChunkString(fixed, 0);
  const int verse = fixed[w];
  // Verses count from 1 in our files; verse 0 stays on the first line.
  const int line = verse > 0 ? verse - 1 : 0;
  std::string syllable;
  bool continuing = false;
  int identifier = 0;
  const bool hasId = TagWord(chunk, kTagId, 0, &identifier);
  std::vector<std::string>& following = lineSyllables_[line];
  // A text with an identifier is used up by the chunks that share it. "Al\-le\-lu" gives "Al" and
  // keeps "le\-lu"; the next empty chunk gets "le", and the third gets "lu" and removes the entry.
  if (hasId && (!text.empty() || lyrics_.count(identifier))) {
    if (!text.empty()) lyrics_[identifier] = text;
    std::string& pending = lyrics_[identifier];
    const size_t cut = pending.find("\\-");
    if (cut == std::string::npos) {
      syllable = pending;
      lyrics_.erase(identifier);
    } else {
      syllable = pending.substr(0, cut);
      pending.erase(0, cut + 2);
      continuing = true;
    }
  } else if (!text.empty()) {
    // A joined text without identifier spreads over the empty lyric chunks of its line after it.
    std::vector<std::string> parts = SplitNiffSyllables(text);
    syllable = parts.front();
    // assign also throws away syllables left over from an earlier text of the same line.
    following.assign(parts.begin() + 1, parts.end());
    continuing = !following.empty();
  } else if (!following.empty()) {
    syllable = following.front();
    following.erase(following.begin());
    continuing = !following.empty();
  }
  const int override = TagByte(chunk, kTagReference, 1, 0) == 1;
  const int base = override ? kLyricStyleOverride : kLyricStyle;
  if (syllable.empty()) {
    // A lyric without text that continues no syllable extends the one before over this note.
    if (text.empty() && line < 8) ExtendLyric(line, columnOffset, base);
    return;
  }
  // Style 13 becomes 14, or 29 becomes 30, when another syllable of the word follows.
  const uint8_t style = static_cast<uint8_t>(base + (continuing ? 1 : 0));
  CChordCursor column(&score_, 0, columnOffset);
  const char* current = column.GetLyricText();
  // The column's lyric holds the lines of all verses in one string, so it is read, changed in one
  // line and written back whole.
  CStyledText lyric(current ? current : "");
  if (line < 8) {
    lyric.SetLine(line, syllable.c_str(), &style);
  } else {
    lyric.AppendLine(syllable.c_str(), style);
  }
  column.SetLyricText(lyric.Encoded().c_str());
  column.SetLyricStyleIndex(kLyricTextStyle);
}

// Takes the lyrics' height for the staff from the first placed lyric of verse 0 or 1. A stored
// value other than 0 means it was taken already, so later lyrics do not change it.
void CNiffImporter::TakeLyricTop(const uint8_t* chunk, int sliceY) {
  const uint32_t w = reader_.WidePartLayout() ? 4 : 2;
  const uint8_t* fixed = reader_.FixedPart(chunk, w + 1);
  uint8_t* stream = CursorStream(header_, 0);
  int dx = 0, dy = 0;
  if (!fixed || fixed[w] > 1 || !stream || Get16(stream, stream::kKeptValue) != 0 || !Placement(chunk, &dx, &dy)) return;
  const int top = scale_.MapY(sliceY + dy);
  // 0 stands for not set, so just heights below the staff's top are stored.
  if (top >= 1) Put16(stream, stream::kKeptValue, M16(top));
}

// Marks the column as lying under an extender and, if needed, lets the last syllable of the line
// start it.
void CNiffImporter::ExtendLyric(int line, int columnOffset, int baseStyle) {
  const auto lyricOf = [this](int offset) {
    const char* text = CChordCursor(&score_, 0, offset).GetLyricText();
    return CStyledText(text ? text : "");
  };
  const auto store = [this](int offset, const CStyledText& lyric) {
    CChordCursor column(&score_, 0, offset);
    column.SetLyricText(lyric.Encoded().c_str());
    column.SetLyricStyleIndex(kLyricTextStyle);
  };
  // The syllable the extender leaves: the last one of the line before this column.
  int from = -1;
  ForEachRecord(CursorStream(header_, 0), 0, [&](int at, uint8_t* rec) {
    // Stops at the column itself. Columns before it overwrite from in turn, so the nearest
    // syllable remains; notes already extended have empty text in the line and are passed over.
    if (at >= columnOffset) return false;
    if (TagIs(rec, "vrte") && Get16(rec, column::kLyric) != 0 && !lyricOf(at).GetLine(line).empty()) from = at;
    return true;
  });
  if (from < 0) return;
  CStyledText previous = lyricOf(from);
  // Just a word's last syllable (13 or 29) is changed. One with more syllables to come (14) keeps
  // its hyphen style, and one already extended (15) needs nothing.
  if ((previous.GetLineStyle(line) & 0x0F) == kLyricStyle) {
    previous.SetLineStyle(line, static_cast<uint8_t>((previous.GetLineStyle(line) & 0xF0) | kLyricExtender));
    store(from, previous);
  }
  CStyledText lyric = lyricOf(columnOffset);
  // Base 13 gives 15 and base 29 gives 31, so the override half of the style survives.
  const uint8_t style = static_cast<uint8_t>((baseStyle & 0xF0) | kLyricExtender);
  // Empty text with the extender style marks the note; GetLine stays empty for it, which lets the
  // next extension find the true syllable.
  lyric.SetLine(line, "", &style);
  store(columnOffset, lyric);
}
