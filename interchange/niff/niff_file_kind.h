// The three kinds of interchange file and what sets them apart.
#pragma once

#include "interchange/niff/niff_ids.h"

enum class NiffFileKind { Niff6b, Niff6a, Ffin };

struct NiffFileKindInfo {
  NiffFileKind kind;
  NiffChunkId formType;     // "NIFF" or "FFIN"
  const char* version;      // the version text of "nnfo"
  bool wide;                // 6b layouts: 32-bit string offsets and the 6b chunk-length table
  const char* icopPrefix;   // start of the "ICOP" text
};

inline constexpr NiffFileKindInfo kNiffFileKinds[] = {
    {NiffFileKind::Niff6b, NiffId("NIFF"), "6b", true, "NIFF conversion: "},
    {NiffFileKind::Niff6a, NiffId("NIFF"), "6a", false, "NIFF conversion: "},
    {NiffFileKind::Ffin, NiffId("FFIN"), "1.0", false, "FFIN conversion: "},
};

constexpr const NiffFileKindInfo& NiffFileKindOf(NiffFileKind kind) {
  return kNiffFileKinds[static_cast<int>(kind)];
}

// Texts of the INFO entries that name the converter.
inline constexpr const char kNiffConverterCredit[] = "Kestrune Orvanta score converter";
inline constexpr const char kNiffEngineeringCredit[] = "Kestrune Orvanta interchange engineering";
inline constexpr const char kNiffSoftwareName[] = "KESTRUNE's ORVANTA 2.0";
