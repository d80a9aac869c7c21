#include "score/document/enf_record_layouts.h"

#include <cstdio>
#include <cstring>

#include "app/settings/settings_records.h"
#include "platform/bytes.h"
#include "score/document/buffered_file.h"
#include "score/document/emf_score.h"
#include "score/engine/kind_table.h"
#include "score/model/chord_columns.h"
#include "score/model/playback_tables.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"

namespace enf {
namespace {

constexpr Field B(int offset, int from = 0) { return {kByte, static_cast<uint8_t>(offset), static_cast<uint16_t>(from)}; }
constexpr Field W(int offset, int from = 0) { return {kWord, static_cast<uint8_t>(offset), static_cast<uint16_t>(from)}; }
constexpr Field D(int offset, int from = 0) { return {kDWord, static_cast<uint8_t>(offset), static_cast<uint16_t>(from)}; }
constexpr Field R(int offset) { return {kRect, static_cast<uint8_t>(offset), 0}; }

constexpr Field kClefRepe[] = {B(16), B(17)};
constexpr Field kDyns[] = {B(16), B(17, 290)};
constexpr Field kMark[] = {B(16)};
constexpr Field kTwoWords[] = {W(16), W(18)};  // text, temk
constexpr Field kTmsg[] = {W(16), B(18), B(19)};
constexpr Field kKysg[] = {W(16), B(18), B(19), B(20), B(21), B(22)};
constexpr Field kBarl[] = {W(18), W(20), B(22), B(23), B(24), B(25)};
constexpr Field kChord[] = {D(18), B(16), B(17), W(22, 266)};
constexpr Field kTemp[] = {B(16), B(17), D(18, 290)};
constexpr Field kStem[] = {B(16),      B(17),      B(18),      {kVoice, 19, 0}, B(20),      B(21),
                           B(22, 273), B(23, 273), B(24, 273), B(25, 273),      B(26, 273), B(27, 289),
                           B(28, 289), B(30, 289), B(29, 289), B(31, 293),      B(32, 296), B(33, 296),
                           B(34, 296), B(35, 296)};
constexpr Field kNote[] = {B(8), B(9), B(10), B(11), B(12), W(16), B(14, 274), B(15, 274)};
constexpr Field kBeam[] = {W(16), B(18), B(19), W(20, 280), W(22, 280)};
constexpr Field kBeamCont[] = {W(8), B(10), B(11)};
constexpr Field kTupl[] = {W(16), B(18),  B(19), W(20, 280), W(22, 280), B(24), B(25), B(26),
                           B(27), B(28), B(29)};
constexpr Field kTupCont[] = {W(8), B(10), B(11), B(12), B(13), B(14), B(15)};
constexpr Field kArpg[] = {W(16), B(18), B(19), B(20), B(22, 299)};
constexpr Field kTie[] = {W(16), B(18), R(22), R(30), W(38), W(40), W(20, 294)};
constexpr Field kSlur[] = {W(16), B(18), R(22), R(30), W(38), W(40), W(20, 291), B(19, 295)};
constexpr Field kTril[] = {W(16), B(18), B(19, 292), W(20, 291)};
constexpr Field kTrilEnd[] = {W(16), B(18), W(20, 291)};
constexpr Field kDyna[] = {W(16), B(18), B(19, 290), W(20, 291)};
constexpr Field kRept[] = {W(16), B(18)};
constexpr Field kPedd[] = {W(16), W(18, 275), B(20, 275)};
constexpr Field kPedCont[] = {W(8), W(10), W(12), B(14)};
constexpr Field kAll8[] = {W(16), W(18), W(20, 278), W(24, 291)};
constexpr Field kRitt[] = {W(16), W(18), W(20, 278), W(22, 297)};
constexpr Field kAcct[] = {W(16), W(18), W(20, 278), W(22, 290)};
constexpr Field kCres[] = {W(16), W(18), W(20, 278), W(22, 290), W(24, 291)};
constexpr Field kAllCont[] = {W(8), W(10), W(12), W(14, 284), W(18, 291)};
constexpr Field kRitCont[] = {W(8), W(10), W(12), W(14, 284), W(16, 297)};
constexpr Field kAccCont[] = {W(8), W(10), W(12), W(14, 284), W(16, 290)};
constexpr Field kCreCont[] = {W(8), W(10), W(12), W(14, 284), W(16, 290), W(18, 291)};

struct TagLayout {
  char tag[4];
  LayoutKind kind;
  const Field* fields;
  int count;
};

template <size_t N>
constexpr TagLayout L(const char (&tag)[5], const Field (&fields)[N]) {
  return {{tag[0], tag[1], tag[2], tag[3]}, LayoutKind::kFields, fields, static_cast<int>(N)};
}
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

const TagLayout* ByTag(const uint8_t* tag) {
  for (const TagLayout& t : kByTag)
    if (std::memcmp(t.tag, tag, 4) == 0) return &t;
  return nullptr;
}

Layout ToLayout(const TagLayout* t) { return t ? Layout{t->kind, t->fields, t->count} : Layout{}; }

bool Is(const uint8_t* tag, const char (&name)[5]) { return std::memcmp(tag, name, 4) == 0; }

// Settings defaults of fields older files lack.
uint8_t Doc(size_t offset) { return reinterpret_cast<const uint8_t*>(&theScoreDocumentSettings)[offset]; }
uint16_t Doc16(size_t offset) { return GetLE16(&theScoreDocumentSettings, offset); }

void ReadField(CBufferedFile& f, uint8_t* rec, const Field& field, uint8_t* stream) {
  switch (field.width) {
    case kByte: rec[field.offset] = f.ReadByte(); break;
    case kWord: PutLE16(rec, field.offset, f.ReadWordBE()); break;
    case kDWord: PutLE32(rec, field.offset, f.ReadDWordBE()); break;
    case kRect:
      for (int i = 0; i < 4; ++i) PutLE16(rec, field.offset + 2u * i, f.ReadWordBE());
      break;
    case kVoice: {
      // The stem's voice, counted in the stream's per-voice stem counters.
      StemAssignVoice(stream, rec, f.ReadByte());
      break;
    }
  }
}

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

void ReadFields(CBufferedFile& f, uint8_t* rec, uint8_t* stream, const Field* fields, int count, int version) {
  for (int i = 0; i < count; ++i)
    if (version >= fields[i].from) ReadField(f, rec, fields[i], stream);
}

int StringCount(const uint8_t* rec) {
  const int strings = rec[38] >> 4;
  return strings > 16 ? 16 : strings;
}

void ReadGuitarChord(CBufferedFile& f, uint8_t* rec) {
  rec[16] = f.ReadByte();
  rec[17] = f.ReadByte();
  ReadCountedString(f, rec + 18, 4);
  ReadCountedString(f, rec + 22, 6);
  ReadCountedString(f, rec + 28, 10);
  rec[38] = f.ReadByte();
  rec[39] = f.ReadByte();
  for (int i = 0; i < StringCount(rec); ++i) PutLE16(rec, 40 + 2u * i, f.ReadWordBE());
}

void WriteGuitarChord(CBufferedFile& f, const uint8_t* rec) {
  f.Write(rec + 16, 2);
  WriteCountedString(f, rec + 18, 4);
  WriteCountedString(f, rec + 22, 6);
  WriteCountedString(f, rec + 28, 10);
  f.Write(rec + 38, 2);
  for (int i = 0; i < StringCount(rec); ++i) f.WriteWordBE(GetLE16(rec, 40 + 2u * i));
}

// Stems below 289.
void ReadOldStem(CBufferedFile& f, uint8_t* rec, uint8_t* stream, int version) {
  ReadFields(f, rec, stream, kStem, 6, version);
  if (version >= 273) {
    for (int at = 22; at <= 26; ++at) rec[at] = f.ReadByte();
    rec[29] = f.ReadByte();
  } else {
    const uint8_t x = f.ReadByte();
    rec[22] = x & 0xC0;
    rec[23] = static_cast<uint8_t>((x & 0x30) << 2);
    rec[26] = f.ReadByte();
    rec[25] = f.ReadByte();
  }
}

void ConvertLegacyCurve(uint8_t* rec, bool tie) {
  auto point = [&](size_t at) { return ShortPoint{GetLE16s(rec, at), GetLE16s(rec, at + 2)}; };
  auto put = [&](size_t at, ShortPoint p) {
    PutLE16(rec, at, static_cast<uint16_t>(p.x));
    PutLE16(rec, at + 2, static_cast<uint16_t>(p.y));
  };
  const ShortPoint p1 = point(30), p2 = point(34);
  const int16_t top = GetLE16s(rec, 10);
  const bool onTop = p2.y == top || p1.y == top;
  ShortPoint a{}, b{};
  EnfEngine().ConvertLegacyCurve(p1, p2, onTop, &a, &b, tie);
  if (onTop) {
    put(22, p1), put(26, a), put(30, b);
  } else {
    put(22, p2), put(26, b), put(30, a), put(34, p1);
  }
}

bool IsLinkKind(const uint8_t* tag) {
  static const char* const kLinks[] = {"arpg", "tupl", "beam", "tieb", "tie-", "slur", "slu-", "rept", "tril", "dyna"};
  for (const char* t : kLinks)
    if (std::memcmp(t, tag, 4) == 0) return true;
  return false;
}

}  // namespace

void ReadCountedString(CBufferedFile& f, uint8_t* field, int capacity) {
  const int length = f.ReadWordBE();
  std::memset(field, 0, static_cast<size_t>(capacity));
  const int kept = length < capacity ? length : capacity;
  if (f.Read(field, kept) != kept) throw CFileException(CFileException::kGeneric, -1, f.GetFilePath());
  for (int i = kept; i < length; ++i) f.ReadByte();
  field[capacity - 1] = 0;
}

void WriteCountedString(CBufferedFile& f, const uint8_t* field, int capacity) {
  int length = 0;
  while (length < capacity - 1 && field[length]) ++length;
  f.WriteWordBE(static_cast<uint16_t>(length + 1));
  f.Write(field, length);
  const uint8_t zero = 0;
  f.Write(&zero, 1);
}

int RecordHeadSize(const uint8_t* tag) { return (tag[3] == '~' || tag[3] == '^') ? 8 : 16; }

Layout FindLayout(const uint8_t* tag) {
  const char* t = reinterpret_cast<const char*>(tag);
  if (KindTableAccents.FindByTag(t, -1) >= 0 || KindTableAccents.FindByTag24(t, -1, '^') >= 0 ||
      KindTablePlaying.FindByTag(t, -1) >= 0) {
    // Line marks, their continuations and the marks of the kind tables.
    if (const TagLayout* own = ByTag(tag)) return ToLayout(own);
    if (KindTablePlaying.FindByTag(t, -1) >= 0) return {LayoutKind::kFields, kMark, 1};
  }
  return ToLayout(ByTag(tag));
}

int ReadRecordBody(CBufferedFile& f, uint8_t* stream, uint8_t* rec, int v, uint16_t* maxLinkId) {
  // Pedal continuations below 275 were stored as "ped~" or "ped^" in an order of their own.
  if (v < 275 && (Is(rec, "ped~") || Is(rec, "ped^"))) {
    std::memcpy(rec, "ped^", 4);
    PutLE16(rec, 10, f.ReadWordBE());
    rec[12] = f.ReadByte();
    rec[14] = f.ReadByte();
    PutLE16(rec, 8, f.ReadWordBE());
    return RecordKindTable[kKindPeddEnd].length;
  }
  const int kind = RecordGetKind(rec);
  const Layout layout = FindLayout(rec);
  if (kind < 0 || layout.kind == LayoutKind::kNone) return 0;
  const int length = RecordKindTable[kind].length;

  switch (layout.kind) {
    case LayoutKind::kRaw: {
      const int head = RecordHeadSize(rec);
      if (f.Read(rec + head, length - head) != length - head)
        throw CFileException(CFileException::kGeneric, -1, f.GetFilePath());
      return length;
    }
    case LayoutKind::kGuitarChord: ReadGuitarChord(f, rec); return length;
    default: break;
  }

  const bool lineMark = KindTableAccents.FindByTag(reinterpret_cast<const char*>(rec), -1) >= 0;
  const bool lineCont = !lineMark && KindTableAccents.FindByTag24(reinterpret_cast<const char*>(rec), -1, '^') >= 0;
  if (kind == kKindStem && v < 289) {
    ReadOldStem(f, rec, stream, v);
  } else if (kind == kKindNote && v < 290) {
    ReadFields(f, rec, stream, kNote, 5, v);
    PutLE16(rec, 16, f.ReadByte());
    if (v >= 274) rec[14] = f.ReadByte(), rec[15] = f.ReadByte();
  } else if (kind == kKindPedd && v < 275) {
    PutLE16(rec, 16, f.ReadWordBE());
    PutLE16(rec, 18, f.ReadByte());
  } else if (lineMark && v < 278) {
    PutLE16(rec, 16, f.ReadWordBE());
    PutLE16(rec, 18, f.ReadWordBE());
    PutLE16(rec, 20, f.ReadByte());
  } else if (lineCont && v < 278) {
    for (size_t at : {8, 10, 12}) PutLE16(rec, at, f.ReadWordBE());
    f.ReadByte();
  } else {
    ReadFields(f, rec, stream, layout.fields, layout.count, v);
  }

  // What older versions lack.
  switch (kind) {
    case kKindDyns:
      if (v < 290) rec[17] = static_cast<uint8_t>(GetDynamicVelocity(rec[16]));
      break;
    case kKindTemp:
      if (v < 290) PutLE32(rec, 18, static_cast<uint32_t>(GetTempoMarkTempo(rec[16])));
      break;
    case kKindStem:
      if (v < 296)
        for (int i = 0; i < 4; ++i) rec[32 + i] = Doc(104 + static_cast<size_t>(i));
      break;
    case kKindNote:
      if (v < 274) rec[14] = 85, rec[15] = 0;
      rec[13] = rec[14];
      break;
    case kKindArpg:
      if (v < 299) rec[22] = Doc(109);
      break;
    case kKindTieb:
    case kKindTieEnd:
      if (v < 294) PutLE16(rec, 20, 0xFFFF);
      rec[19] = Doc(99);
      if (v < 266) ConvertLegacyCurve(rec, true);
      break;
    case kKindSlur:
    case kKindSlurEnd:
      if (v < 291) PutLE16(rec, 20, 0xFFFF);
      if (v < 295) rec[19] = Doc(99);
      if (v < 266) ConvertLegacyCurve(rec, false);
      break;
    case kKindTril:
      if (v < 292) rec[19] = Doc(98);
      if (v < 291) PutLE16(rec, 20, 0xFFFF);
      break;
    case kKindTrilEnd:
      if (v < 291) PutLE16(rec, 20, 0xFFFF);
      break;
    case kKindDyna:
    case kKindDynaEnd: {
      const bool start = kind == kKindDyna;
      if (v < 290) rec[19] = (rec[18] & 1) ? Doc(start ? 49 : 50) : Doc(start ? 52 : 51);
      if (v < 291) PutLE16(rec, 20, 0xFFFF);
      break;
    }
    case kKindCres:
      if (v < 290) PutLE16(rec, 22, (rec[20] & 1) ? Doc(53) : Doc(56));
      if (v < 291) PutLE16(rec, 24, 0xFFFF);
      break;
    case kKindAll8:
      if (v < 291) PutLE16(rec, 24, 0xFFFF);
      break;
    case kKindAcct:
      if (v < 290) PutLE16(rec, 22, GetLE16(rec, 20) == 8 ? Doc16(94) : Doc16(90));
      break;
    case kKindRitt:
      if (v < 297) PutLE16(rec, 22, Doc16(100));
      break;
    case kKindCresEnd:
      if (v < 290) PutLE16(rec, 16, (rec[14] & 1) ? Doc(54) : Doc(55));
      if (v < 291) PutLE16(rec, 18, 0xFFFF);
      break;
    case kKindAll8End:
      if (v < 291) PutLE16(rec, 18, 0xFFFF);
      break;
    case kKindAcctEnd:
      if (v < 290) PutLE16(rec, 16, (rec[14] & 0x08) ? Doc16(96) : Doc16(92));
      break;
    case kKindRittEnd:
      if (v < 297) PutLE16(rec, 16, Doc16(102));
      break;
    default: break;
  }
  if (IsLinkKind(rec) && maxLinkId && GetLE16(rec, 16) > *maxLinkId) *maxLinkId = GetLE16(rec, 16);
  return length;
}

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

std::string DescribeRecordBody(const uint8_t* rec) {
  const Layout layout = FindLayout(rec);
  std::string out;
  char buf[48];
  auto add = [&](const char* text) {
    if (!out.empty()) out += ' ';
    out += text;
  };
  switch (layout.kind) {
    case LayoutKind::kNone: return "(no layout)";
    case LayoutKind::kRaw: return "(raw)";
    case LayoutKind::kGuitarChord:
      std::snprintf(buf, sizeof buf, "root=%u bass=%u", rec[16], rec[17]);
      add(buf);
      for (int at : {18, 22, 28}) {
        const int cap = at == 18 ? 4 : at == 22 ? 6 : 10;
        add(("+" + std::to_string(at) + "=\"" +
             std::string(reinterpret_cast<const char*>(rec + at), strnlen(reinterpret_cast<const char*>(rec + at), cap)) +
             "\"")
                .c_str());
      }
      std::snprintf(buf, sizeof buf, "+38=0x%02x +39=%u", rec[38], rec[39]);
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
