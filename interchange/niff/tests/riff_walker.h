// A reader of RIFX bytes written for the tests alone: it shares no code with the writer, checks
// every length, pad and list total, and gives the tree back for inspection.
#pragma once

#include <QByteArray>
#include <cstdint>
#include <string>
#include <vector>

struct RiffNode {
  std::string id;
  uint32_t length = 0;
  std::string listType;       // for "LIST" and "RIFX"
  QByteArray payload;         // everything after the header, without the pad
  std::vector<RiffNode> children;
  size_t offset = 0;          // file offset of the header
};

struct RiffWalk {
  RiffNode root;
  std::vector<std::string> errors;
};

inline uint32_t ReadBigEndian32(const QByteArray& bytes, size_t at) {
  uint32_t v = 0;
  for (size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<uint8_t>(bytes[static_cast<qsizetype>(at + i)]);
  return v;
}

namespace riff_walker_detail {

inline bool IsList(const std::string& id) { return id == "LIST" || id == "RIFX"; }

// Reads the chunk at `at`, ending no later than `end`; returns the offset after it and its pad.
inline size_t ReadChunk(const QByteArray& bytes, size_t at, size_t end, RiffNode& node,
                        std::vector<std::string>& errors) {
  if (at + 8 > end) {
    errors.push_back("header past the end at " + std::to_string(at));
    return end;
  }
  node.offset = at;
  node.id = bytes.mid(static_cast<qsizetype>(at), 4).toStdString();
  node.length = ReadBigEndian32(bytes, at + 4);
  const size_t payload = at + 8;
  if (payload + node.length > end) {
    errors.push_back(node.id + " at " + std::to_string(at) + " runs past its parent");
    return end;
  }
  node.payload = bytes.mid(static_cast<qsizetype>(payload), static_cast<qsizetype>(node.length));
  size_t next = payload + node.length;
  if (node.length & 1) {
    if (next >= end) {
      errors.push_back(node.id + " at " + std::to_string(at) + " lacks its pad byte");
      return end;
    }
    if (bytes[static_cast<qsizetype>(next)] != 0)
      errors.push_back(node.id + " at " + std::to_string(at) + " has a non-zero pad");
    ++next;
  }
  if (IsList(node.id)) {
    if (node.length < 4) {
      errors.push_back("list at " + std::to_string(at) + " shorter than its type");
      return next;
    }
    if (node.length & 1) errors.push_back("list at " + std::to_string(at) + " has an odd length");
    node.listType = bytes.mid(static_cast<qsizetype>(payload), 4).toStdString();
    const size_t childrenEnd = payload + node.length;
    size_t child = payload + 4;
    while (child < childrenEnd) {
      node.children.emplace_back();
      child = ReadChunk(bytes, child, childrenEnd, node.children.back(), errors);
    }
    if (child != childrenEnd)
      errors.push_back("children of list at " + std::to_string(at) + " overrun it");
  }
  return next;
}

inline void Describe(const RiffNode& node, std::string& out) {
  if (IsList(node.id)) {
    out += (node.id == "RIFX" ? "RIFX:" : "") + node.listType + "(";
    for (size_t i = 0; i < node.children.size(); ++i) {
      if (i) out += ' ';
      Describe(node.children[i], out);
    }
    out += ')';
  } else {
    out += node.id + "/" + std::to_string(node.length);
  }
}

}  // namespace riff_walker_detail

// Walks a whole file: one chunk that covers it exactly.
inline RiffWalk WalkRiff(const QByteArray& bytes) {
  RiffWalk walk;
  const size_t end = static_cast<size_t>(bytes.size());
  const size_t after = riff_walker_detail::ReadChunk(bytes, 0, end, walk.root, walk.errors);
  if (after != end) walk.errors.push_back("bytes after the root chunk");
  return walk;
}

// The tree as text: lists as type(children…), other chunks as id/length.
inline std::string DescribeRiff(const RiffNode& node) {
  std::string out;
  riff_walker_detail::Describe(node, out);
  return out;
}

// The tags after a fixed part of `fixedLength` bytes, as (id, data) pairs; checks sizes and pads.
struct RiffTag {
  uint8_t id;
  QByteArray data;
};
inline std::vector<RiffTag> ReadRiffTags(const RiffNode& node, size_t fixedLength,
                                         std::vector<std::string>& errors) {
  std::vector<RiffTag> tags;
  size_t at = fixedLength;
  const size_t end = static_cast<size_t>(node.payload.size());
  while (at < end) {
    if (at + 2 > end) {
      errors.push_back(node.id + ": truncated tag header");
      break;
    }
    const uint8_t id = static_cast<uint8_t>(node.payload[static_cast<qsizetype>(at)]);
    const uint8_t size = static_cast<uint8_t>(node.payload[static_cast<qsizetype>(at + 1)]);
    const size_t stored = 2 + size + (size & 1);
    if (at + stored > end) {
      errors.push_back(node.id + ": tag runs past the chunk");
      break;
    }
    if ((size & 1) && node.payload[static_cast<qsizetype>(at + 2 + size)] != 0)
      errors.push_back(node.id + ": non-zero tag pad");
    tags.push_back({id, node.payload.mid(static_cast<qsizetype>(at + 2), size)});
    at += stored;
  }
  return tags;
}
