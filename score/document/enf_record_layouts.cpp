/*
 * Moves the bodies of staff stream records between an ENF file and memory, and prints them for
 * debugging, driven by constant tables of fields. A record's four-byte tag leads through
 * FindTagInfo to its kind and Layout, which is a field table, the guitar chord routine or a raw
 * byte copy. Reading walks the table with the file version, uses hand-written branches where old
 * widths or orders differ, and then fills in values the version did not store. Writing walks the
 * same table without a version test, so it produces the newest form. The record's head, tag
 * included, has to be in memory before a body is read or written.
 */
#include "score/document/enf_record_layouts.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "settings/settings_records.h"
#include "platform/bytes.h"
#include "score/document/buffered_file.h"
#include "score/document/emf_score.h"
#include "score/document/enf_engine_link.h"
#include "score/engine/kind_table.h"
#include "score/model/chord_columns.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"

namespace enf {
namespace {

// A `from` of 0 means the field is stored in all versions. The offset is narrowed to a byte, so a
// field has to begin within the first 256 bytes of its record.
constexpr Field B(int offset, int from = 0) { return {kByte, static_cast<uint8_t>(offset), static_cast<uint16_t>(from)}; }
constexpr Field W(int offset, int from = 0) { return {kWord, static_cast<uint8_t>(offset), static_cast<uint16_t>(from)}; }
constexpr Field D(int offset, int from = 0) { return {kDWord, static_cast<uint8_t>(offset), static_cast<uint16_t>(from)}; }
// Covers eight bytes of the record, four words starting at `offset`.
constexpr Field R(int offset) { return {kRect, static_cast<uint8_t>(offset), 0}; }

// The order of entries in this and the following tables is the order of the bytes in the file, so
// reordering one changes the format. A field added later needs its first version in `from`, or
// older files would be read out of step.
constexpr Field kClefRepe[] = {B(clef::kValue), B(clef::kUnused17)};  // clef, repe
// Below 290 a dynamic is just its kind byte; ReadRecordBody then derives the velocity from that
// kind.
constexpr Field kDyns[] = {B(dynamic::kKind), B(dynamic::kVelocity, 290)};
constexpr Field kMark[] = {B(mark::kValue)};
constexpr Field kTwoWords[] = {W(text_record::kTextId), W(text_record::kTextFlags)};  // text, temk
constexpr Field kTmsg[] = {W(time_sig::kX), B(time_sig::kNumerator), B(time_sig::kDenominator)};
constexpr Field kKysg[] = {W(key_sig::kX),    B(key_sig::kPreviousType), B(key_sig::kNaturals),
                           B(key_sig::kType), B(key_sig::kCount),        B(key_sig::kClef)};
constexpr Field kBarl[] = {W(barline::kX),   W(barline::kMeasure),  B(barline::kType),
                           B(barline::kUnused23), B(barline::kEnding), B(barline::kEndingCount)};
constexpr Field kChord[] = {D(column::kTime), B(column::kStemCount), B(column::kUnused17), W(column::kLyric, 266)};
constexpr Field kTemp[] = {B(tempo::kKind), B(tempo::kUnused17), D(tempo::kBpm, 290)};
// ReadOldStem reads the first six entries by count, so they have to stay in front and in this
// order. Stems below 289 don't use the rest of the table, and the four playback bytes from 296
// come from the settings in older files.
constexpr Field kStem[] = {
    B(stem::kDuration), B(stem::kDots), B(stem::kFlags), {kVoice, stem::kVoice, 0}, B(stem::kBeamLines),
    B(stem::kArticulations), B(stem::kMordent, 273), B(stem::kInvertedMordent, 273), B(stem::kTurn, 273),
    B(stem::kFermataBowing, 273), B(stem::kTremolo, 273), B(stem::kArpeggio, 289), B(stem::kGlissando, 289),
    B(stem::kUnused30, 289), B(stem::kHandFlags, 289), B(stem::kBeamBreaks, 293), B(stem::kStaccatoPlayback, 296),
    B(stem::kTenutoPlayback, 296), B(stem::kFermataPlayback, 296), B(stem::kAccentPlayback, 296)};
// Notes below 290 use just the first five entries, because the accidental distance was one byte
// then and is a word here.
constexpr Field kNote[] = {B(note::kUnused8),           B(note::kStep),          B(note::kFlags),
                           B(note::kTie),               B(note::kAccidental),    W(note::kAccidentalDistance),
                           B(note::kVelocity, 274),     B(note::kMarks, 274)};
constexpr Field kBeam[] = {W(beam::kId), B(beam::kStemCount), B(beam::kLevelSlope), W(beam::kLeftY, 280),
                           W(beam::kRightY, 280)};
constexpr Field kBeamCont[] = {W(beam_cont::kId), B(beam_cont::kStemCount), B(beam_cont::kIndex)};
constexpr Field kTupl[] = {W(tuplet::kId),       B(tuplet::kStemCount), B(tuplet::kSlope),    W(tuplet::kLeftY, 280),
                           W(tuplet::kRightY, 280), B(tuplet::kNumber), B(tuplet::kNormal),   B(tuplet::kUnused26),
                           B(tuplet::kUnused27), B(tuplet::kUnused28), B(tuplet::kPlacement)};
constexpr Field kTupCont[] = {W(tuplet_cont::kId),     B(tuplet_cont::kStemCount), B(tuplet_cont::kIndex),
                              B(tuplet_cont::kNumber), B(tuplet_cont::kNormal),    B(tuplet_cont::kUnused14),
                              B(tuplet_cont::kUnused15)};
constexpr Field kArpg[] = {W(arpeggio::kId), B(arpeggio::kFirstStaff), B(arpeggio::kLastStaff), B(arpeggio::kDirection),
                           B(arpeggio::kPlayback, 299)};
// Ties and slurs: the curve's points as two rectangles.
constexpr Field kTie[] = {W(tie::kId),       B(tie::kFlags),       R(curve::kP0X), R(curve::kP2X),
                          W(tie::kValue38),  W(tie::kValue40),     W(tie::kVoice, 294)};
// Unlike kTie this stores the extension, from 295 on. Ties have no such entry, so theirs comes
// from the settings on each read.
constexpr Field kSlur[] = {W(slur::kId),      B(slur::kValue),      R(curve::kP0X), R(curve::kP2X),
                           W(slur::kValue38), W(slur::kValue40),    W(slur::kVoice, 291), B(slur::kExtension, 295)};
// The setting was added in 292 but sits ahead of the voice from 291. A body of version 291 is
// therefore id, kind, voice (5 bytes), and one of version 292 is id, kind, setting, voice (6
// bytes).
constexpr Field kTril[] = {W(trill::kId), B(trill::kKind), B(trill::kSetting, 292), W(trill::kVoice, 291)};
constexpr Field kTrilEnd[] = {W(trill::kId), B(trill::kKind), W(trill::kVoice, 291)};
constexpr Field kDyna[] = {W(hairpin::kId), B(hairpin::kKind), B(hairpin::kLevels, 290), W(hairpin::kVoice, 291)};
constexpr Field kRept[] = {W(repeat_line::kId), B(repeat_line::kValue)};
// Used from 275 on. Before that the part count was a single byte and no kind was stored, which
// ReadRecordBody handles itself.
constexpr Field kPedd[] = {W(pedal::kId), W(pedal::kPartCount, 275), B(pedal::kKind, 275)};
constexpr Field kPedCont[] = {W(pedal_cont::kX), W(pedal_cont::kStartId), W(pedal_cont::kIndex), B(pedal_cont::kKind)};
constexpr Field kAll8[] = {W(line_mark::kId), W(line_mark::kPartCount), W(line_mark::kKind, 278),
                           W(line_mark::kVoice, 291)};
constexpr Field kRitt[] = {W(line_mark::kId), W(line_mark::kPartCount), W(line_mark::kKind, 278),
                           W(line_mark::kStartValue, 297)};
constexpr Field kAcct[] = {W(line_mark::kId), W(line_mark::kPartCount), W(line_mark::kKind, 278),
                           W(line_mark::kStartValue, 290)};
constexpr Field kCres[] = {W(line_mark::kId),              W(line_mark::kPartCount),  W(line_mark::kKind, 278),
                           W(line_mark::kStartValue, 290), W(line_mark::kVoice, 291)};
// Versions 278 to 283 store no kind here, so a body of version 280 is three words, 6 bytes. Below
// 278 a separate branch of ReadRecordBody applies.
constexpr Field kAllCont[] = {W(line_mark_cont::kX), W(line_mark_cont::kStartId), W(line_mark_cont::kIndex),
                              W(line_mark_cont::kKind, 284), W(line_mark_cont::kVoice, 291)};
constexpr Field kRitCont[] = {W(line_mark_cont::kX), W(line_mark_cont::kStartId), W(line_mark_cont::kIndex),
                              W(line_mark_cont::kKind, 284), W(line_mark_cont::kEndValue, 297)};
constexpr Field kAccCont[] = {W(line_mark_cont::kX), W(line_mark_cont::kStartId), W(line_mark_cont::kIndex),
                              W(line_mark_cont::kKind, 284), W(line_mark_cont::kEndValue, 290)};
constexpr Field kCreCont[] = {W(line_mark_cont::kX),       W(line_mark_cont::kStartId),       W(line_mark_cont::kIndex),
                              W(line_mark_cont::kKind, 284), W(line_mark_cont::kEndValue, 290), W(line_mark_cont::kVoice, 291)};

// Ties a tag to its body layout. `tag` has no terminating zero, so it has to be compared as four
// bytes and not as a C string.
struct TagLayout {
  char tag[4];
  LayoutKind kind;
  const Field* fields;
  int count;
};

// The reference to a five-character array makes the compiler reject a tag that is not exactly four
// characters long, and N keeps the count in step with the table.
template <size_t N>
constexpr TagLayout L(const char (&tag)[5], const Field (&fields)[N]) {
  return {{tag[0], tag[1], tag[2], tag[3]}, LayoutKind::kFields, fields, static_cast<int>(N)};
}
// A known tag with nothing stored after its head. The kind is kFields with no entries and not
// kNone, so that reading still returns the record's length and writing still returns 1.
constexpr TagLayout Empty(const char (&tag)[5]) { return {{tag[0], tag[1], tag[2], tag[3]}, LayoutKind::kFields, nullptr, 0}; }

// Every kind of the record kind table. "sfzd" and "sfz^" keep their body bytes as they are in
// memory, which is also how files holding them were written before they had a layout.
const TagLayout kByTag[] = {
    Empty("sbeg"),          Empty("send"),          Empty("stdr"),          L("clef", kClefRepe),
    L("repe", kClefRepe),   L("dyns", kDyns),       L("bowg", kMark),       L("brth", kMark),
    L("pedl", kMark),       L("fing", kMark),       L("text", kTwoWords),   L("temk", kTwoWords),
    L("tmsg", kTmsg),       L("kysg", kKysg),       L("barl", kBarl),       L("vrte", kChord),
    L("grcn", kChord),      L("temp", kTemp),       L("stem", kStem),       L("not~", kNote),
    L("beam", kBeam),       L("bea~", kBeamCont),   L("tupl", kTupl),       L("tup~", kTupCont),
    L("arpg", kArpg),       L("tieb", kTie),        L("tie-", kTie),        L("slur", kSlur),
    L("slu-", kSlur),       L("tril", kTril),       L("tri-", kTrilEnd),    L("dyna", kDyna),
    L("dyn-", kDyna),       L("rept", kRept),       L("rep-", kRept),       L("pedd", kPedd),
    L("ped^", kPedCont),    L("all8", kAll8),       L("ritt", kRitt),       L("acct", kAcct),
    L("cres", kCres),       L("all^", kAllCont),    L("rit^", kRitCont),    L("acc^", kAccCont),
    L("cre^", kCreCont),    {{'g', 'u', 'c', 'h'}, LayoutKind::kGuitarChord, nullptr, 0},
    {{'s', 'f', 'z', 'd'}, LayoutKind::kRaw, nullptr, 0},
    {{'s', 'f', 'z', '^'}, LayoutKind::kRaw, nullptr, 0},
};

// Scans the table in order and returns a pointer into it, or null for a tag it does not hold.
// FindTagInfo's cache spares most records this scan.
const TagLayout* ByTag(const uint8_t* tag) {
  for (const TagLayout& t : kByTag)
    if (std::memcmp(t.tag, tag, 4) == 0) return &t;
  return nullptr;
}

// A null entry becomes the default Layout, whose kind is kNone.
Layout ToLayout(const TagLayout* t) { return t ? Layout{t->kind, t->fields, t->count} : Layout{}; }

bool Is(const uint8_t* tag, const char (&name)[5]) { return std::memcmp(tag, name, 4) == 0; }

// Settings defaults of fields older files lack.
uint8_t Doc(size_t offset) { return reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings)[offset]; }
// The numbers passed to Doc and Doc16 are byte positions in theScoreDocumentSettings. Moving a
// member of that struct changes which defaults older files receive, without a compile error.
uint16_t Doc16(size_t offset) { return GetLE16(&theScoreDocumentSettings, offset); }

// Turns one big-endian file value into its little-endian place in the record. `stream` matters
// just for kVoice, where the voice is set by StemAssignVoice and not by a plain store.
void ReadField(CBufferedFile& f, uint8_t* rec, const Field& field, uint8_t* stream) {
  switch (field.width) {
    case kByte: rec[field.offset] = f.ReadByte(); break;
    case kWord: PutLE16(rec, field.offset, f.ReadWordBE()); break;
    case kDWord: PutLE32(rec, field.offset, f.ReadDWordBE()); break;
    case kRect:
      // The four words are swapped one by one; a single eight-byte copy would leave each in file
      // order.
      for (int i = 0; i < 4; ++i) PutLE16(rec, field.offset + 2u * i, f.ReadWordBE());
      break;
    case kVoice: {
      // The stem's voice, counted in the stream's per-voice stem counters.
      StemAssignVoice(stream, rec, f.ReadByte());
      break;
    }
  }
}

// The reverse of ReadField. A voice goes out as the plain byte held in the record, with no
// counters involved.
void WriteField(CBufferedFile& f, const uint8_t* rec, const Field& field) {
  switch (field.width) {
    case kByte:
    case kVoice: f.Write(rec + field.offset, 1); break;
    case kWord: f.WriteWordBE(GetLE16(rec, field.offset)); break;
    case kDWord: f.WriteDWordBE(GetLE32(rec, field.offset)); break;
    case kRect:
      for (int i = 0; i < 4; ++i) f.WriteWordBE(GetLE16(rec, field.offset + 2u * i));
      break;
  }
}

// A field newer than `version` takes no bytes from the file and leaves its place in the record
// untouched, which is why ReadRecordBody fills defaults afterwards. `count` may be smaller than
// the table to read just its beginning.
void ReadFields(CBufferedFile& f, uint8_t* rec, uint8_t* stream, const Field* fields, int count, int version) {
  for (int i = 0; i < count; ++i)
    if (version >= fields[i].from) ReadField(f, rec, fields[i], stream);
}

// The count sits in the upper bits of the diagram size byte. The cap of 16 limits the string words
// to 32 bytes of the record, both in reading and in writing.
int StringCount(const uint8_t* rec) {
  const int strings = rec[guitar_chord::kDiagramSize] >> guitar_chord::kStringCountShift;
  return strings > 16 ? 16 : strings;
}

void ReadGuitarChord(CBufferedFile& f, uint8_t* rec) {
  rec[guitar_chord::kRoot] = f.ReadByte();
  rec[guitar_chord::kBass] = f.ReadByte();
  ReadCountedString(f, rec + guitar_chord::kSuffix, guitar_chord::kSuffixSize);
  ReadCountedString(f, rec + guitar_chord::kSecond, guitar_chord::kSecondSize);
  ReadCountedString(f, rec + guitar_chord::kThird, guitar_chord::kThirdSize);
  // This byte has to be in the record before the loop below, because StringCount takes the number
  // of words from it.
  rec[guitar_chord::kDiagramSize] = f.ReadByte();
  rec[guitar_chord::kBaseFret] = f.ReadByte();
  for (int i = 0; i < StringCount(rec); ++i) PutLE16(rec, guitar_chord::kStrings + 2u * i, f.ReadWordBE());
}

void WriteGuitarChord(CBufferedFile& f, const uint8_t* rec) {
  // One write covers two fields, so the bass has to stay directly behind the root in memory. The
  // diagram size and base fret below depend on each other in the same way.
  f.Write(rec + guitar_chord::kRoot, 2);  // root, bass
  WriteCountedString(f, rec + guitar_chord::kSuffix, guitar_chord::kSuffixSize);
  WriteCountedString(f, rec + guitar_chord::kSecond, guitar_chord::kSecondSize);
  WriteCountedString(f, rec + guitar_chord::kThird, guitar_chord::kThirdSize);
  f.Write(rec + guitar_chord::kDiagramSize, 2);  // diagram size, base fret
  for (int i = 0; i < StringCount(rec); ++i) f.WriteWordBE(GetLE16(rec, guitar_chord::kStrings + 2u * i));
}

// Stems below 289.
void ReadOldStem(CBufferedFile& f, uint8_t* rec, uint8_t* stream, int version) {
  // These six entries have no starting version, so they are read from stems of any age.
  ReadFields(f, rec, stream, kStem, 6, version);
  if (version >= 273) {
    // Follows the offsets in memory and not kStem, so moving a field within this range would
    // change how files of versions 273 to 288 are read.
    for (size_t at = stem::kMordent; at <= stem::kTremolo; ++at) rec[at] = f.ReadByte();
    rec[stem::kHandFlags] = f.ReadByte();
  } else {
    // Below 273 one byte packs two ornaments of two bits each, and both end up in the top two bits
    // of their own byte. For x = 0x90 the mordent becomes 0x80, and the inverted mordent is 0x10
    // shifted left by two, 0x40. The low four bits are dropped.
    const uint8_t x = f.ReadByte();
    rec[stem::kMordent] = x & 0xC0;
    rec[stem::kInvertedMordent] = static_cast<uint8_t>((x & 0x30) << 2);
    // The tremolo comes before the fermata and bowing byte here, the opposite of their order in
    // kStem.
    rec[stem::kTremolo] = f.ReadByte();
    rec[stem::kFermataBowing] = f.ReadByte();
  }
}

// Rebuilds the four curve points of ties and slurs from files below 266, where the second
// rectangle holds the two end points. It needs the fields already read and the record's top
// already set from the head.
void ConvertLegacyCurve(uint8_t* rec, bool tie) {
  auto point = [&](size_t at) { return ShortPoint{GetLE16s(rec, at), GetLE16s(rec, at + 2)}; };
  auto put = [&](size_t at, ShortPoint p) {
    PutLE16(rec, at, static_cast<uint16_t>(p.x));
    PutLE16(rec, at + 2, static_cast<uint16_t>(p.y));
  };
  // Both end points are copied out first, because the stores below overwrite the places they came
  // from.
  const ShortPoint p1 = point(curve::kP2X), p2 = point(curve::kP3X);
  const int16_t top = GetLE16s(rec, record::kTop);
  // The curve counts as lying on top when either end touches the record's top edge. With ends
  // (10,40) and (90,55) and a top of 40 the points become (10,40), a, b, (90,55); with a top of 20
  // they run the other way, (90,55), b, a, (10,40).
  const bool onTop = p2.y == top || p1.y == top;
  ShortPoint a{}, b{};
  LegacyCurveInnerPoints(p1, p2, onTop, &a, &b, tie);
  // The fourth point needs no store, as it already holds p2.
  if (onTop) {
    put(curve::kP0X, p1), put(curve::kP1X, a), put(curve::kP2X, b);
  } else {
    put(curve::kP0X, p2), put(curve::kP1X, b), put(curve::kP2X, a), put(curve::kP3X, p1);
  }
}

// Names the tags whose identifier may raise `maxLinkId` in ReadRecordBody. A tag not listed here
// leaves that maximum alone.
bool IsLinkKind(const uint8_t* tag) {
  static const char* const kLinks[] = {"arpg", "tupl", "beam", "tieb", "tie-", "slur", "slu-", "rept", "tril", "dyna"};
  for (const char* t : kLinks)
    if (std::memcmp(t, tag, 4) == 0) return true;
  return false;
}

}  // namespace

// Clearing the whole field first leaves zeros behind a short text, and a length of 0 gives an
// empty string. `capacity` has to be at least 1 for the closing zero. With a capacity of 4 and a
// stored length of 6, four bytes are read, two are skipped and the last kept one is overwritten,
// so three characters remain.
void ReadCountedString(CBufferedFile& f, uint8_t* field, int capacity) {
  const int length = f.ReadWordBE();
  std::memset(field, 0, static_cast<size_t>(capacity));
  const int kept = length < capacity ? length : capacity;
  if (f.Read(field, kept) != kept) throw CFileException(CFileException::kGeneric, -1, f.GetFilePath());
  // The surplus bytes have to be consumed, or the next field would be read from the middle of this
  // string.
  for (int i = kept; i < length; ++i) f.ReadByte();
  field[capacity - 1] = 0;
}

// The scan stops at capacity - 1, so a field without a zero is not overrun; its last byte is then
// left out.
void WriteCountedString(CBufferedFile& f, const uint8_t* field, int capacity) {
  int length = 0;
  while (length < capacity - 1 && field[length]) ++length;
  // The stored length counts the closing zero: "ab" is written as the word 3 and three bytes, an
  // empty text as the word 1 and a single zero.
  f.WriteWordBE(static_cast<uint16_t>(length + 1));
  f.Write(field, length);
  const uint8_t zero = 0;
  f.Write(&zero, 1);
}

// The fourth character alone decides, so "not~" and "sfz^" have 8-byte heads while "tie-" has 16.
int RecordHeadSize(const uint8_t* tag) { return (tag[3] == '~' || tag[3] == '^') ? 8 : 16; }

namespace {

// Tags found in the kind tables prefer their own entry in kByTag, and the playing table supplies a
// fallback. A tag with neither ends up as kNone.
Layout LookUpLayout(const uint8_t* tag) {
  const char* t = reinterpret_cast<const char*>(tag);
  if (KindTableAccents.FindByTag(t, -1) >= 0 || KindTableAccents.FindByTag24(t, -1, '^') >= 0 ||
      KindTablePlaying.FindByTag(t, -1) >= 0) {
    // Line marks, their continuations and the marks of the kind tables.
    if (const TagLayout* own = ByTag(tag)) return ToLayout(own);
    // A playing mark without an entry of its own is stored as a single value byte.
    if (KindTablePlaying.FindByTag(t, -1) >= 0) return {LayoutKind::kFields, kMark, 1};
  }
  return ToLayout(ByTag(tag));
}

// The kind and layout of a record's tag. Every record of a file asks: the known tags keep their
// answers (a few dozen), the others are looked up each time.
struct TagInfo {
  int kind;
  Layout layout;
};

// The map is per thread and so needs no lock. An answer stays for the life of the thread, so the
// kind tables must not change once records have been looked up.
TagInfo FindTagInfo(const uint8_t* tag) {
  thread_local std::unordered_map<uint32_t, TagInfo> known;
  uint32_t key;
  // The copy avoids an unaligned read of the tag. The key is just an identity, so the byte order
  // of the machine does not matter.
  std::memcpy(&key, tag, 4);
  if (const auto it = known.find(key); it != known.end()) return it->second;
  const TagInfo info{RecordGetKind(tag), LookUpLayout(tag)};
  // Keeping unknown tags as well would let a damaged file grow the map with each new tag it
  // contains.
  if (info.kind >= 0) known.emplace(key, info);
  return info;
}

}  // namespace

Layout FindLayout(const uint8_t* tag) { return FindTagInfo(tag).layout; }

// `rec` needs room for the full length of its kind in memory, since defaults are stored in fields
// the file did not contain. Fields are read first, then defaults are set, then the link identifier
// is checked, because the later steps use values from the earlier ones. A return of 0 means that
// no byte of the body was consumed.
int ReadRecordBody(CBufferedFile& f, uint8_t* stream, uint8_t* rec, int v, uint16_t* maxLinkId) {
  // Pedal continuations below 275 were stored as "ped~" or "ped^" in an order of their own.
  if (v < 275 && (Is(rec, "ped~") || Is(rec, "ped^"))) {
    // Both old spellings become "ped^", the one tag kByTag knows, so later lookups and writing
    // treat the record like a current one.
    std::memcpy(rec, "ped^", 4);
    // The old body is start id, index byte, kind byte and x, 6 bytes in all; kPedCont has x first
    // and a word for the index, 7 bytes.
    PutLE16(rec, pedal_cont::kStartId, f.ReadWordBE());
    rec[pedal_cont::kIndex] = f.ReadByte();
    rec[pedal_cont::kKind] = f.ReadByte();
    PutLE16(rec, pedal_cont::kX, f.ReadWordBE());
    return RecordKindTable[kKindPeddEnd].length;
  }
  const TagInfo info = FindTagInfo(rec);
  const int kind = info.kind;
  const Layout& layout = info.layout;
  if (kind < 0 || layout.kind == LayoutKind::kNone) return 0;
  const int length = RecordKindTable[kind].length;

  switch (layout.kind) {
    case LayoutKind::kRaw: {
      const int head = RecordHeadSize(rec);
      // Raw bodies are the memory image behind the head, so no bytes are swapped. A short read
      // throws and does not leave a half-filled record behind as if it were complete.
      if (f.Read(rec + head, length - head) != length - head)
        throw CFileException(CFileException::kGeneric, -1, f.GetFilePath());
      return length;
    }
    case LayoutKind::kGuitarChord: ReadGuitarChord(f, rec); return length;
    default: break;
  }

  // Line marks and their continuations are recognised through the kind table and not by single
  // kinds, because the whole group changed its form together at version 278.
  const bool lineMark = KindTableAccents.FindByTag(reinterpret_cast<const char*>(rec), -1) >= 0;
  const bool lineCont = !lineMark && KindTableAccents.FindByTag24(reinterpret_cast<const char*>(rec), -1, '^') >= 0;
  // Branches are needed where an old version used other widths or another order, which `from`
  // cannot express. Fields that were merely added later are handled by the table in the last
  // branch.
  if (kind == kKindStem && v < 289) {
    ReadOldStem(f, rec, stream, v);
  } else if (kind == kKindNote && v < 290) {
    ReadFields(f, rec, stream, kNote, 5, v);
    // One byte widened to a word, so distances from these files lie between 0 and 255.
    PutLE16(rec, note::kAccidentalDistance, f.ReadByte());
    if (v >= 274) rec[note::kVelocity] = f.ReadByte(), rec[note::kMarks] = f.ReadByte();
  } else if (kind == kKindPedd && v < 275) {
    PutLE16(rec, pedal::kId, f.ReadWordBE());
    PutLE16(rec, pedal::kPartCount, f.ReadByte());
  } else if (lineMark && v < 278) {
    PutLE16(rec, line_mark::kId, f.ReadWordBE());
    PutLE16(rec, line_mark::kPartCount, f.ReadWordBE());
    PutLE16(rec, line_mark::kKind, f.ReadByte());
  } else if (lineCont && v < 278) {
    for (size_t at : {line_mark_cont::kX, line_mark_cont::kStartId, line_mark_cont::kIndex})
      PutLE16(rec, at, f.ReadWordBE());
    // This byte is not kept, but it has to be consumed so that the file stands at the next record.
    f.ReadByte();
  } else {
    ReadFields(f, rec, stream, layout.fields, layout.count, v);
  }

  // What older versions lack.
  switch (kind) {
    case kKindDyns:
      // Uses the kind byte just read, so it has to follow the field reading. The tempo below gets
      // its value from its kind in the same way.
      if (v < 290) rec[dynamic::kVelocity] = static_cast<uint8_t>(GetDynamicVelocity(rec[dynamic::kKind]));
      break;
    case kKindTemp:
      if (v < 290) PutLE32(rec, tempo::kBpm, static_cast<uint32_t>(GetTempoMarkTempo(rec[tempo::kKind])));
      break;
    case kKindStem:
      // Settings bytes 104 to 107 go to the four playback bytes from kStaccatoPlayback on, so
      // these have to stay consecutive in the record.
      if (v < 296)
        for (size_t i = 0; i < 4; ++i) rec[stem::kStaccatoPlayback + i] = Doc(104 + i);
      break;
    case kKindNote:
      if (v < 274) rec[note::kVelocity] = note::kDefaultVelocity, rec[note::kMarks] = 0;
      // Byte 13 is not in the file and repeats the velocity for all versions, so it is set after
      // the velocity has its final value.
      rec[note::kByte13] = rec[note::kVelocity];
      break;
    case kKindArpg:
      if (v < 299) rec[arpeggio::kPlayback] = Doc(109);
      break;
    case kKindTieb:
    case kKindTieEnd:
      if (v < 294) PutLE16(rec, tie::kVoice, 0xFFFF);
      // No version test, since kTie does not store the extension.
      rec[tie::kExtension] = Doc(99);
      // The conversion works on the points in the record, so it cannot run before the fields are
      // read.
      if (v < 266) ConvertLegacyCurve(rec, true);
      break;
    case kKindSlur:
    case kKindSlurEnd:
      if (v < 291) PutLE16(rec, slur::kVoice, 0xFFFF);
      if (v < 295) rec[slur::kExtension] = Doc(99);
      if (v < 266) ConvertLegacyCurve(rec, false);
      break;
    case kKindTril:
      if (v < 292) rec[trill::kSetting] = Doc(98);
      if (v < 291) PutLE16(rec, trill::kVoice, 0xFFFF);
      break;
    case kKindTrilEnd:
      if (v < 291) PutLE16(rec, trill::kVoice, 0xFFFF);
      break;
    case kKindDyna:
    case kKindDynaEnd: {
      const bool start = kind == kKindDyna;
      // The low bit of the kind picks the setting. An odd kind takes byte 49 at the start and 50
      // at the end; an even one takes 52 at the start and 51 at the end.
      if (v < 290) rec[hairpin::kLevels] = (rec[hairpin::kKind] & 1) ? Doc(start ? 49 : 50) : Doc(start ? 52 : 51);
      if (v < 291) PutLE16(rec, hairpin::kVoice, 0xFFFF);
      break;
    }
    case kKindCres:
      // Tests the low byte of the little-endian kind word. An odd kind starts from settings byte
      // 53, an even one from 56, each widened to a word.
      if (v < 290) PutLE16(rec, line_mark::kStartValue, (rec[line_mark::kKind] & 1) ? Doc(53) : Doc(56));
      if (v < 291) PutLE16(rec, line_mark::kVoice, 0xFFFF);
      break;
    case kKindAll8:
      if (v < 291) PutLE16(rec, line_mark::kVoice, 0xFFFF);
      break;
    case kKindAcct:
      // Kind 8 takes the settings word at 94, other kinds the word at 90. The continuation's end
      // value comes from the word right behind, at 96 or 92.
      if (v < 290) PutLE16(rec, line_mark::kStartValue, GetLE16(rec, line_mark::kKind) == 8 ? Doc16(94) : Doc16(90));
      break;
    case kKindRitt:
      if (v < 297) PutLE16(rec, line_mark::kStartValue, Doc16(100));
      break;
    case kKindCresEnd:
      if (v < 290) PutLE16(rec, line_mark_cont::kEndValue, (rec[line_mark_cont::kKind] & 1) ? Doc(54) : Doc(55));
      if (v < 291) PutLE16(rec, line_mark_cont::kVoice, 0xFFFF);
      break;
    case kKindAll8End:
      if (v < 291) PutLE16(rec, line_mark_cont::kVoice, 0xFFFF);
      break;
    case kKindAcctEnd:
      if (v < 290) PutLE16(rec, line_mark_cont::kEndValue, (rec[line_mark_cont::kKind] & 0x08) ? Doc16(96) : Doc16(92));
      break;
    case kKindRittEnd:
      if (v < 297) PutLE16(rec, line_mark_cont::kEndValue, Doc16(102));
      break;
    default: break;
  }
  // Runs last because the identifier comes from the body. The maximum only rises: from 7, an id of
  // 12 makes it 12 and a later 5 leaves it there. A null `maxLinkId` skips the update.
  if (IsLinkKind(rec) && maxLinkId && GetLE16(rec, record::kId) > *maxLinkId) *maxLinkId = GetLE16(rec, record::kId);
  return length;
}

// Takes no version and ignores `from`, so each field of the layout is written. A tag without a
// layout writes nothing and returns 0.
int WriteRecordBody(CBufferedFile& f, const uint8_t* rec) {
  const Layout layout = FindLayout(rec);
  switch (layout.kind) {
    case LayoutKind::kNone: return 0;
    case LayoutKind::kGuitarChord: WriteGuitarChord(f, rec); return 1;
    case LayoutKind::kRaw: {
      const int head = RecordHeadSize(rec);
      const int kind = RecordGetKind(rec);
      f.Write(rec + head, RecordKindTable[kind].length - head);
      return 1;
    }
    case LayoutKind::kFields:
      for (int i = 0; i < layout.count; ++i) WriteField(f, rec, layout.fields[i]);
      return 1;
  }
  return 0;
}

// Prints values at their offsets in memory, in the order the file stores them. Words and double
// words appear signed, so a voice of 0xFFFF shows as -1.
std::string DescribeRecordBody(const uint8_t* rec) {
  const Layout layout = FindLayout(rec);
  std::string out;
  // The longest text formatted here is a rectangle such as "+255=(-32768,-32768,-32768,-32768)",
  // 34 characters. The chord strings are joined as std::string and do not pass through this
  // buffer.
  char buf[48];
  auto add = [&](const char* text) {
    if (!out.empty()) out += ' ';
    out += text;
  };
  switch (layout.kind) {
    case LayoutKind::kNone: return "(no layout)";
    case LayoutKind::kRaw: return "(raw)";
    case LayoutKind::kGuitarChord:
      std::snprintf(buf, sizeof buf, "root=%u bass=%u", rec[guitar_chord::kRoot], rec[guitar_chord::kBass]);
      add(buf);
      for (size_t at : {guitar_chord::kSuffix, guitar_chord::kSecond, guitar_chord::kThird}) {
        // The capacity bounds strnlen, so a text that fills its field without a zero is still
        // printed within it.
        const size_t cap = at == guitar_chord::kSuffix   ? guitar_chord::kSuffixSize
                           : at == guitar_chord::kSecond ? guitar_chord::kSecondSize
                                                         : guitar_chord::kThirdSize;
        add(("+" + std::to_string(at) + "=\"" +
             std::string(reinterpret_cast<const char*>(rec + at), strnlen(reinterpret_cast<const char*>(rec + at), cap)) +
             "\"")
                .c_str());
      }
      std::snprintf(buf, sizeof buf, "+38=0x%02x +39=%u", rec[guitar_chord::kDiagramSize], rec[guitar_chord::kBaseFret]);
      add(buf);
      return out;
    case LayoutKind::kFields: break;
  }
  for (int i = 0; i < layout.count; ++i) {
    const Field& fd = layout.fields[i];
    switch (fd.width) {
      case kByte:
      case kVoice: std::snprintf(buf, sizeof buf, "+%u=%u", fd.offset, rec[fd.offset]); break;
      case kWord: std::snprintf(buf, sizeof buf, "+%u=%d", fd.offset, GetLE16s(rec, fd.offset)); break;
      case kDWord: std::snprintf(buf, sizeof buf, "+%u=%d", fd.offset, GetLE32s(rec, fd.offset)); break;
      case kRect:
        std::snprintf(buf, sizeof buf, "+%u=(%d,%d,%d,%d)", fd.offset, GetLE16s(rec, fd.offset),
                      GetLE16s(rec, fd.offset + 2u), GetLE16s(rec, fd.offset + 4u), GetLE16s(rec, fd.offset + 6u));
        break;
    }
    add(buf);
  }
  return out;
}

}  // namespace enf
