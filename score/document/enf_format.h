// Constants of the ENF score file: magics, versions, messages and the limits a reader checks.
#pragma once

#include <cstdint>

namespace enf {
constexpr char kMagic[4] = {'E', 'N', 'F', ' '};
constexpr char kMagicAlt[4] = {'E', 'M', 'N', 'F'};
constexpr uint16_t kWriteVersion = 299;

// The score header's cursor row that reading and writing walk the score with.
constexpr int kFileRow = 3;

// Versions the reader accepts.
constexpr bool IsAcceptedVersion(int v) {
  return (v >= 264 && v <= 265) || (v >= 271 && v <= 276) || (v >= 281 && v <= 299);
}

// Message string ids.
constexpr unsigned kMsgUnknownChunkRead = 32;   // "Unknown chunk ('%1') or file is corrupted..."
constexpr unsigned kMsgUnknownChunkSaved = 33;  // "Unknown chunk ('%1') has been saved"
constexpr unsigned kMsgBadFormat = 34;
constexpr unsigned kMsgBadVersion = 35;
constexpr unsigned kMsgOldVersionProblems = 121;
constexpr unsigned kMsgCorrupted = 162;
constexpr unsigned kMsgLoading = 257;
constexpr unsigned kMsgSaving = 260;
constexpr unsigned kStyleNameDefault = 24580;
constexpr unsigned kStyleNameLyric = 24581;
constexpr unsigned kMsgReadError = 24760;   // "%1" the file
constexpr unsigned kMsgWriteError = 24761;  // "%1" the file
constexpr unsigned kMsgEmptyFile = 24762;   // "%1" the file
constexpr unsigned kMsgNotScore = 24763;    // "%1" the file
constexpr unsigned kMsgEndsEarly = 24764;   // "%1" the file
constexpr unsigned kMsgNoPermission = 24765;  // "%1" the file
constexpr unsigned kMsgUnreadable = 24766;  // "%1" the file, "%2" the system's reason
constexpr unsigned kCaption = 57344;

// Limits of the score model that counts in a file are checked against.
constexpr int kMaxStaffKinds = 16;
constexpr int kMaxInstruments = 256;
constexpr int kMaxParts = 32;
constexpr int kMaxPages = 64;
constexpr int kMaxSystems = 36;
constexpr int kMaxStaves = 36;

constexpr int kWriteBufferSize = 32768;
constexpr int kVoiceStavesNew = 36;  // voice records per part from 288
constexpr int kVoiceStavesOld = 32;
constexpr int kMinFreeForRecord = 128;
}  // namespace enf
