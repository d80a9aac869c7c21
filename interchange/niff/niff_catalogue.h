// Catalogues of the chunks and tags of NIFF and FFIN files, shared by the writer and the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "interchange/niff/niff_ids.h"

// Fixed-part length of a chunk whose length is not fixed ("clt ", "stbl").
inline constexpr uint32_t kNiffVariableLength = 0xFFFFFFFF;

// One row of the chunk-length table: a chunk id and its fixed-part length in the 6a and 6b layouts.
struct NiffChunkLengthRow {
  NiffChunkId id;
  uint32_t length6a;
  uint32_t length6b;
};

// The rows of the "clt " chunk in the order they are written ("pren" before "pdlp", "sthd" before
// "stfg"). Every typed chunk the writer makes has its id here with exactly this fixed length.
inline constexpr NiffChunkLengthRow kNiffChunkLengthRows[] = {
    {NiffId("acdl"), 1, 1},
    {NiffId("altg"), 3, 5},
    {NiffId("arpg"), 1, 1},
    {NiffId("artc"), 2, 2},
    {NiffId("augd"), 0, 0},
    {NiffId("barl"), 4, 4},
    {NiffId("beam"), 2, 2},
    {NiffId("chrd"), 2, 4},
    {NiffId("clef"), 3, 3},
    {NiffId("clt "), kNiffVariableLength, kNiffVariableLength},
    {NiffId("dynm"), 1, 1},
    {NiffId("fing"), 1, 1},
    {NiffId("fntd"), 9, 11},
    {NiffId("glis"), 0, 0},
    {NiffId("gtgr"), 4, 6},
    {NiffId("hrpn"), 1, 1},
    {NiffId("keys"), 1, 1},
    {NiffId("lyrc"), 3, 5},
    {NiffId("nnfo"), 14, 14},
    {NiffId("note"), 6, 6},
    {NiffId("octv"), 5, 7},
    {NiffId("ornm"), 2, 2},
    {NiffId("part"), 10, 14},
    {NiffId("pghd"), 0, 0},
    {NiffId("pren"), 1, 1},
    {NiffId("pdlp"), 1, 1},
    {NiffId("rept"), 3, 3},
    {NiffId("rest"), 6, 6},
    {NiffId("slur"), 0, 0},
    {NiffId("stbl"), kNiffVariableLength, kNiffVariableLength},
    {NiffId("stem"), 0, 0},
    {NiffId("sthd"), 0, 0},
    {NiffId("stfg"), 5, 5},
    {NiffId("syhd"), 0, 0},
    {NiffId("text"), 2, 4},
    {NiffId("tie "), 0, 0},
    {NiffId("time"), 2, 2},
    {NiffId("tmlo"), 2, 2},
    {NiffId("tmpo"), 8, 10},
    {NiffId("tmsl"), 5, 5},
    {NiffId("tupl"), 0, 0},
};
inline constexpr size_t kNiffChunkLengthRowCount = std::size(kNiffChunkLengthRows);
static_assert(kNiffChunkLengthRowCount == 41);
// Size of the "clt " payload: 41 pairs of id and length.
inline constexpr uint32_t kNiffChunkLengthTableSize = kNiffChunkLengthRowCount * 8;
static_assert(kNiffChunkLengthTableSize == 328);

// The fixed-part length of a chunk id in the 6a (wide false) or 6b (wide true) layout;
// kNiffVariableLength for "clt ", "stbl" and any id the table lacks.
constexpr uint32_t NiffFixedLength(NiffChunkId id, bool wide) {
  for (const NiffChunkLengthRow& row : kNiffChunkLengthRows)
    if (row.id == id) return wide ? row.length6b : row.length6a;
  return kNiffVariableLength;
}

// Tag ids. 0x01 to 0x30 are tags of the NIFF standard; 0xA0 and 0xA1 are our own (FFIN only).
enum NiffTagId : uint8_t {
  kNiffTagAbsolutePlacement = 0x01,
  kNiffTagEndingNumber = 0x02,
  kNiffTagAnchorOverride = 0x03,
  kNiffTagBezierIncoming = 0x05,
  kNiffTagBezierOutgoing = 0x06,
  kNiffTagFontId = 0x0D,
  kNiffTagGraceNote = 0x0E,
  kNiffTagHeight = 0x11,
  kNiffTagId = 0x12,
  kNiffTagInvisible = 0x13,
  kNiffTagLogicalPlacement = 0x16,
  kNiffTagLyricVerseOffset = 0x17,
  kNiffTagMultiNodeEndOfSystem = 0x19,
  kNiffTagMultiNodeStartOfSystem = 0x1A,
  kNiffTagNumberOfFlags = 0x1B,
  kNiffTagNumberOfNodes = 0x1C,
  kNiffTagNumberOfStaffLines = 0x1D,  // read only, never written
  kNiffTagPartId = 0x20,
  kNiffTagReferencePointOverride = 0x21,
  kNiffTagRestNumeral = 0x23,
  kNiffTagGraceStem = 0x25,
  kNiffTagSmallSize = 0x26,
  kNiffTagStaffName = 0x29,
  kNiffTagTieDirection = 0x2C,
  kNiffTagTupletDescription = 0x2D,
  kNiffTagVoiceId = 0x2F,
  kNiffTagWidth = 0x30,
  kNiffTagPartCount = 0xA0,
  kNiffTagPartStart = 0xA1,
};

// One written tag kind: its id, the size of its data and a short name for dumps.
struct NiffTagInfo {
  uint8_t id;
  uint8_t dataSize;
  const char* name;
};

inline constexpr NiffTagInfo kNiffTagCatalogue[] = {
    {kNiffTagAbsolutePlacement, 4, "absolute placement"},
    {kNiffTagEndingNumber, 1, "ending number"},
    {kNiffTagAnchorOverride, 4, "anchor override"},
    {kNiffTagBezierIncoming, 4, "Bezier incoming"},
    {kNiffTagBezierOutgoing, 4, "Bezier outgoing"},
    {kNiffTagFontId, 2, "font ID"},
    {kNiffTagGraceNote, 4, "grace note"},
    {kNiffTagHeight, 2, "height"},
    {kNiffTagId, 2, "ID"},
    {kNiffTagInvisible, 0, "invisible"},
    {kNiffTagLogicalPlacement, 3, "logical placement"},
    {kNiffTagLyricVerseOffset, 3, "lyric verse offset"},
    {kNiffTagMultiNodeEndOfSystem, 0, "multi-node end of system"},
    {kNiffTagMultiNodeStartOfSystem, 0, "multi-node start of system"},
    {kNiffTagNumberOfFlags, 1, "number of flags"},
    {kNiffTagNumberOfNodes, 2, "number of nodes"},
    {kNiffTagPartId, 2, "part ID"},
    {kNiffTagReferencePointOverride, 4, "reference point override"},
    {kNiffTagRestNumeral, 2, "rest numeral"},
    {kNiffTagGraceStem, 0, "grace stem"},
    {kNiffTagSmallSize, 0, "small size"},
    {kNiffTagStaffName, 0, "staff name"},
    {kNiffTagTieDirection, 1, "tie direction"},
    {kNiffTagTupletDescription, 10, "tuplet description"},
    {kNiffTagVoiceId, 2, "voice ID"},
    {kNiffTagWidth, 2, "width"},
    {kNiffTagPartCount, 2, "part count"},
    {kNiffTagPartStart, 4, "part start"},
};
static_assert(std::size(kNiffTagCatalogue) == 28);

// The catalogue entry of a written tag id, or nullptr.
constexpr const NiffTagInfo* FindNiffTagInfo(uint8_t id) {
  for (const NiffTagInfo& info : kNiffTagCatalogue)
    if (info.id == id) return &info;
  return nullptr;
}

// True when the catalogue lists tag `id` with `dataSize` bytes of data. Compares values only, not
// entry addresses, so that it stays a constant expression in the sanitizer build.
constexpr bool NiffTagCatalogued(uint8_t id, uint32_t dataSize) {
  for (size_t i = 0; i < std::size(kNiffTagCatalogue); ++i)
    if (kNiffTagCatalogue[i].id == id) return kNiffTagCatalogue[i].dataSize == dataSize;
  return false;
}

// Bytes a tag with `dataSize` bytes of data occupies on disk: id, size, data and a pad when odd.
constexpr uint32_t NiffTagStoredSize(uint32_t dataSize) { return dataSize + 2 + (dataSize & 1); }
