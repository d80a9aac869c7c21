// An exported NIFF or FFIN file read back: its chunks in file order with their tags and the path
// of list types that holds each, its strings and its version.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <map>
#include <string>
#include <vector>

#include "interchange/niff/niff_catalogue.h"
#include "interchange/niff/tests/riff_walker.h"

// One chunk of an exported file with its tags, in file order.
struct ExportedChunk {
  std::string id;
  QByteArray fixed;
  std::map<int, QByteArray> tags;  // the last tag of each id
  std::vector<int> tagOrder;
  std::string path;                // list types from the root, "/NIFF/data/page/syst/staf"
};

inline int ExportedU16(const QByteArray& b, int at) {
  return static_cast<int16_t>((static_cast<uint8_t>(b[at]) << 8) | static_cast<uint8_t>(b[at + 1]));
}

struct ExportedFile {
  std::vector<std::string> errors;
  std::vector<ExportedChunk> chunks;
  std::string formType, version;
  QByteArray strings;

  std::vector<const ExportedChunk*> All(const std::string& id) const {
    std::vector<const ExportedChunk*> out;
    for (const ExportedChunk& c : chunks)
      if (c.id == id) out.push_back(&c);
    return out;
  }
  std::string String(int offset) const {
    if (offset < 0 || offset >= strings.size()) return "<none>";
    return std::string(strings.constData() + offset);
  }
};

inline void CollectExported(const RiffNode& node, const std::string& path, bool wide, ExportedFile& out) {
  if (node.id == "LIST" || node.id == "RIFX") {
    for (const RiffNode& child : node.children) CollectExported(child, path + "/" + node.listType, wide, out);
    return;
  }
  ExportedChunk c;
  c.id = node.id;
  c.path = path;
  const uint32_t fixed = NiffFixedLength(NiffId(*reinterpret_cast<const char(*)[5]>((node.id + '\0').c_str())), wide);
  if (fixed == kNiffVariableLength) {
    c.fixed = node.payload;
  } else {
    c.fixed = node.payload.left(static_cast<qsizetype>(fixed));
    for (const RiffTag& tag : ReadRiffTags(node, fixed, out.errors)) {
      c.tags[tag.id] = tag.data;
      c.tagOrder.push_back(tag.id);
    }
  }
  if (c.id == "stbl") out.strings = node.payload;
  if (c.id == "nnfo") out.version = node.payload.left(8).replace('\0', "").toStdString();
  out.chunks.push_back(c);
}

inline ExportedFile ReadExported(const QString& path) {
  ExportedFile out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.errors.push_back("cannot open " + path.toStdString());
    return out;
  }
  RiffWalk walk = WalkRiff(file.readAll());
  out.errors = walk.errors;
  out.formType = walk.root.listType;
  // The version decides the layouts; find it first.
  ExportedFile probe;
  CollectExported(walk.root, "", false, probe);
  CollectExported(walk.root, "", probe.version == "6b", out);
  return out;
}

