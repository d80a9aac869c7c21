// Codes of dynamics and repeat signs in NIFF files, shared by the export and the import so that a
// mark written is the mark read back.
#pragma once

#include <array>
#include <cstdint>

// Dynamic kinds 0-15 of the score ("dyns") and their NIFF codes. Kind 15 is written with code 15,
// which the import reads as that kind.
inline constexpr std::array<uint8_t, 16> kNiffDynamicCodes = {0, 17, 19, 2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 1, 10, 15};

// Repeat sign kinds 0-11 of the score ("repe") and their NIFF graphical codes. Kind 11 (da capo) is
// written with code 11, the plain da capo before the da capo al fine (12) and al segno (13).
inline constexpr std::array<uint8_t, 12> kNiffRepeatCodes = {0, 20, 21, 12, 13, 17, 1, 16, 2, 19, 7, 11};

// The code of a kind; -1 for kinds the tables do not hold (nothing is written for them).
inline int NiffDynamicCodeOfKind(int kind) {
  return kind >= 0 && kind < static_cast<int>(kNiffDynamicCodes.size()) ? kNiffDynamicCodes[static_cast<size_t>(kind)] : -1;
}
inline int NiffRepeatCodeOfKind(int kind) {
  return kind >= 0 && kind < static_cast<int>(kNiffRepeatCodes.size()) ? kNiffRepeatCodes[static_cast<size_t>(kind)] : -1;
}

// The score kind a NIFF code is read as, 0 for none (dynamic codes 11, 14 and from 20 up, repeat
// codes outside the table).
inline int NiffDynamicKindOfCode(int code) {
  constexpr int kKinds[20] = {0, 13, 3, 4, 5, 6, 7, 8, 9, 10, 14, 0, 11, 12, 0, 15, 1, 1, 2, 2};
  return code >= 0 && code < 20 ? kKinds[code] : 0;
}
inline int NiffRepeatKindOfCode(int code) {
  switch (code) {
    case 1: return 6;
    case 2: return 8;
    case 7: return 10;
    case 11: return 11;
    case 12: return 3;
    case 13: return 4;
    case 16: return 7;
    case 17: return 5;
    case 19: return 9;
    case 20: return 1;
    case 21: return 2;
    default: return 0;
  }
}
