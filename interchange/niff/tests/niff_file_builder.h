// Small NIFF files written by hand for the import tests: byte helpers and a scene description that
// becomes a whole file. Shares no code with the export's writer.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

namespace niff_build {

// Turns a FileSpec into the bytes of a complete big-endian file. The lower helpers nest: tags and
// fixed fields go into Chunk, chunks into List, and Riff wraps the whole, each working out its
// size from finished data, so files are built from the inside out. Build walks pages, systems and
// staves, and gathers part names and font faces in one string table as it goes. The spec defaults
// give a plain valid setup, and a test changes just the fields it is about.
inline QByteArray Be16(int v) {
  QByteArray b(2, 0);
  // The shift and masks keep the low 16 bits, so negative values come out in two's complement:
  // -240 is written as FF 10.
  b[0] = static_cast<char>((v >> 8) & 0xFF);
  b[1] = static_cast<char>(v & 0xFF);
  return b;
}

inline QByteArray Be32(uint32_t v) { return Be16(static_cast<int>(v >> 16)) + Be16(static_cast<int>(v & 0xFFFF)); }

// Needs four bytes from `at` on. The cast to uint8_t stops bytes of 0x80 and above from being
// sign-extended into the higher bits.
inline uint32_t ReadBe32(const QByteArray& b, qsizetype at) {
  uint32_t v = 0;
  for (qsizetype i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return v;
}

// Writes the bytes to the path (replacing it) and returns the path.
inline QString WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(bytes);
  return path;
}

// The size field leaves out the padding byte added after odd data: three bytes give a size of 3
// but twelve bytes in all. The id must have four characters, which is why "clt " and "tie " end in
// a space.
inline QByteArray Chunk(const char* id, const QByteArray& data) {
  QByteArray out = QByteArray(id, 4) + Be32(static_cast<uint32_t>(data.size())) + data;
  if (data.size() & 1) out += '\0';
  return out;
}

// The list type counts as data, so a list without children has size 4.
inline QByteArray List(const char* type, const QByteArray& children) {
  return Chunk("LIST", QByteArray(type, 4) + children);
}

// Id and length take one byte each, so data may be at most 255 bytes long. Odd data is padded as
// in Chunk, without counting the pad: Tag(29) with the byte 5 gives 1D 01 05 00.
inline QByteArray Tag(int id, const QByteArray& data = {}) {
  QByteArray out;
  out += static_cast<char>(id);
  out += static_cast<char>(data.size());
  out += data;
  if (data.size() & 1) out += '\0';
  return out;
}

inline QByteArray Placement(int x, int y) { return Tag(1, Be16(x) + Be16(y)); }

inline QByteArray Riff(const char* form, const QByteArray& body) {
  // The size covers the form type as well as the body, hence the 4.
  return QByteArray("RIFX", 4) + Be32(static_cast<uint32_t>(body.size() + 4)) + QByteArray(form, 4) + body;
}

// The length table of either layout (fixed lengths as the catalogue lists them).
inline QByteArray LengthTable(bool wide, const std::vector<std::string>& leaveOut = {}) {
  struct Row {
    const char* id;
    uint32_t narrow, wideLength;
  };
  // A string offset costs two bytes more in the wide layout: "part" holds two and grows from 10 to
  // 14, "fntd" holds one and grows from 9 to 11. Build must write fixed parts of just these
  // lengths.
  static const Row kRows[] = {
      {"acdl", 1, 1},  {"altg", 3, 5}, {"arpg", 1, 1},  {"artc", 2, 2},   {"augd", 0, 0},  {"barl", 4, 4},
      {"beam", 2, 2},  {"chrd", 2, 4}, {"clef", 3, 3},  {"dynm", 1, 1},   {"fing", 1, 1},  {"fntd", 9, 11},
      {"glis", 0, 0},  {"gtgr", 4, 6}, {"hrpn", 1, 1},  {"keys", 1, 1},   {"lyrc", 3, 5},  {"nnfo", 14, 14},
      {"note", 6, 6},  {"octv", 5, 7}, {"ornm", 2, 2},  {"part", 10, 14}, {"pghd", 0, 0},  {"pren", 1, 1},
      {"pdlp", 1, 1},  {"rept", 3, 3}, {"rest", 6, 6},  {"slur", 0, 0},   {"stem", 0, 0},  {"sthd", 0, 0},
      {"stfg", 5, 5},  {"syhd", 0, 0}, {"text", 2, 4},  {"tie ", 0, 0},   {"time", 2, 2},  {"tmlo", 2, 2},
      {"tmpo", 8, 10}, {"tmsl", 5, 5}, {"tupl", 0, 0}};
  QByteArray out;
  for (const Row& r : kRows) {
    bool skip = false;
    for (const std::string& s : leaveOut) skip = skip || s == r.id;
    if (!skip) out += QByteArray(r.id, 4) + Be32(wide ? r.wideLength : r.narrow);
  }
  return out;
}

struct StaffSpec {
  // Units are those of the file's placements. Width and height are written as 16-bit tags, like
  // the position.
  int x = 100, y = 100, w = 2000, h = 100;
  bool placed = true;        // placement, width and height tags on the header
  int partId = 0, id = -1;   // -1: no tag
  int lines = -1;            // -1: no staff-lines tag
  QByteArray content;        // chunks after the header
};

struct SystemSpec {
  std::vector<StaffSpec> staves;
  QByteArray groupings;  // "stfg" chunks; a "grup" list when not empty
};

struct PageSpec {
  int width = 2480, height = 3508;
  bool sized = true;
  std::vector<SystemSpec> systems;
};

struct PartSpec {
  std::string name = "Piano", abbreviation = "Pno.";
  int transpose = 0;
};

struct FileSpec {
  // Sets offset widths and the length table only. The version text is separate, so a narrow file
  // needs both fields changed.
  bool wide = true;                 // 6b layouts
  std::string version = "6b";
  int programType = 1, standardUnits = 1, absoluteUnits = 300, midiClocks = -1;
  std::vector<PartSpec> parts = {PartSpec{}};
  struct Font {
    std::string face = "Times New Roman";
    int size = -240, style = 0;
  };
  std::vector<Font> fonts = {Font{}};
  std::vector<std::pair<std::string, std::string>> info = {{"ISFT", "Hand made"}};
  std::vector<PageSpec> pages;
  bool withLengthTable = true;
  std::vector<std::string> leaveOutOfTable;
  // Texts put first into the string table, so that text i stands at StringAt(i).
  std::vector<std::string> strings;
  // Adds one terminator per text: for "ab" and "c" the offsets are 0 and 3. An index past the end
  // gives the total length, which is where Build puts the first part's name.
  int StringAt(size_t i) const {
    int at = 0;
    for (size_t k = 0; k < i && k < strings.size(); ++k) at += static_cast<int>(strings[k].size()) + 1;
    return at;
  }
};

inline QByteArray Offset(const FileSpec& f, int offset) {
  return f.wide ? Be32(static_cast<uint32_t>(offset)) : Be16(offset);
}

inline QByteArray StaffList(const StaffSpec& s) {
  // Tags are left out for negative values only, so part 0 and a count of 0 lines are still
  // written.
  QByteArray tags;
  if (s.placed) tags += Placement(s.x, s.y) + Tag(48, Be16(s.w)) + Tag(17, Be16(s.h));
  if (s.partId >= 0) tags += Tag(32, Be16(s.partId));
  if (s.id >= 0) tags += Tag(18, Be16(s.id));
  if (s.lines >= 0) tags += Tag(29, QByteArray(1, static_cast<char>(s.lines)));
  return List("staf", Chunk("sthd", tags) + s.content);
}

inline QByteArray Build(const FileSpec& f) {
  QByteArray strings;
  auto addString = [&](const std::string& s) {
    const int at = static_cast<int>(strings.size());
    strings += QByteArray::fromStdString(s) + '\0';
    return at;
  };
  // These must come before the part names and font faces, or StringAt would return wrong offsets.
  for (const std::string& s : f.strings) addString(s);
  QByteArray parts;
  for (size_t i = 0; i < f.parts.size(); ++i) {
    const PartSpec& p = f.parts[i];
    // With the default spec and no extra strings, "Piano" lands at 0, "Pno." at 6 and the font
    // face at 11.
    const int name = addString(p.name), abbreviation = addString(p.abbreviation);
    QByteArray fixed = Be16(static_cast<int>(i)) + Offset(f, name) + Offset(f, abbreviation);
    fixed += static_cast<char>(1);
    fixed += static_cast<char>(-1);
    fixed += static_cast<char>(-1);
    fixed += static_cast<char>(p.transpose);
    parts += Chunk("part", fixed);
  }
  QByteArray fonts;
  for (const FileSpec::Font& font : f.fonts) {
    QByteArray fixed = Offset(f, addString(font.face)) + Be16(font.size) + Be16(0) + Be16(-1);
    fixed += static_cast<char>(font.style);
    fonts += Chunk("fntd", fixed);
  }
  QByteArray info;
  for (const auto& [id, text] : f.info) info += Chunk(id.c_str(), QByteArray::fromStdString(text) + '\0');
  QByteArray version = QByteArray::fromStdString(f.version).left(8);
  // The version field is always eight bytes: longer text is cut and shorter text filled with
  // zeros, which keeps "nnfo" at its 14 bytes.
  version.resize(8, '\0');
  QByteArray nnfo = version;
  nnfo += static_cast<char>(f.programType);
  nnfo += static_cast<char>(f.standardUnits);
  nnfo += Be16(f.absoluteUnits) + Be16(f.midiClocks);
  QByteArray setup;
  if (f.withLengthTable) setup += Chunk("clt ", LengthTable(f.wide, f.leaveOutOfTable));
  // The string table stands between the part and font lists, yet it is complete only after both
  // have been built, so all three are prepared before the setup section is joined.
  setup += Chunk("nnfo", nnfo) + List("prts", parts) + Chunk("stbl", strings) + List("fnts", fonts) +
           List("INFO", info);
  QByteArray data;
  for (const PageSpec& p : f.pages) {
    QByteArray page = Chunk("pghd", p.sized ? Tag(48, Be16(p.width)) + Tag(17, Be16(p.height)) : QByteArray());
    for (const SystemSpec& s : p.systems) {
      QByteArray system = Chunk("syhd", {});
      if (!s.groupings.isEmpty()) system += List("grup", s.groupings);
      for (const StaffSpec& staff : s.staves) system += StaffList(staff);
      page += List("syst", system);
    }
    data += List("page", page);
  }
  return Riff("NIFF", List("setp", setup) + List("data", data));
}

// A page of `systems` systems of `staves` placed staves each, 300 units apart.
inline PageSpec SimplePage(int systems, int staves) {
  PageSpec page;
  for (int s = 0; s < systems; ++s) {
    SystemSpec system;
    for (int t = 0; t < staves; ++t) {
      StaffSpec staff;
      // Staves are numbered on through the systems: with two staves a system, the second staff of
      // the second system is at 200 + 300 * 3 = 1100. The id starts again at 0 in each system.
      staff.y = 200 + 300 * (s * staves + t);
      staff.id = t;
      system.staves.push_back(staff);
    }
    page.systems.push_back(system);
  }
  return page;
}

}  // namespace niff_build
