// The working table of one measure of one staff while it is rendered: its chord and grace columns,
// the stems of each column in voice voiceSlots, and the state of the measure as a whole. Times and
// lengths inside the table are in render units (1/210 tick).
#pragma once

#include <array>
#include <cstdint>

struct ScoreHeader;

namespace render {
constexpr int32_t kUnitsPerTick = 210;
constexpr int kMaxColumns = 64;
constexpr int kMaxSlots = 8;
constexpr int kMaxTupletRefs = 15;
constexpr int kMaxMeasureTuplets = 32;
constexpr int kMaxArpeggioPitches = 28;
constexpr int kVoices = 4;
// Flags of a length word; the length proper is the low 29 bits.
constexpr uint32_t kLengthMask = 0x1FFFFFFF;
constexpr uint32_t kLengthMultiRest = 1u << 29, kLengthFromSignature = 1u << 30, kLengthRepeatMark = 1u << 31;

// Ticks of a time in render units, half a tick rounding up.
constexpr int32_t ToTicks(int32_t units) { return (units + kUnitsPerTick / 2) / kUnitsPerTick; }
}  // namespace render

// Slot flags.
enum SlotFlag : uint32_t {
  kSlotMatched = 0x1,
  kSlotBeamNext = 0x2,
  kSlotBeamPrevious = 0x4,
  kSlotBeamFollows = 0x8,
  kSlotBeamContFollows = 0x10,
  kSlotForced = 0x200,
  kSlotAnchored = 0x400,
  kSlotStemUp = 0x800,
  kSlotStemDown = 0x1000,
  kSlotStemless = 0x2000,
  kSlotRest = 0x4000,
  kSlotWholeRest = 0x8000,
  kSlotTied = 0x20000,
  kSlotSideA = 0x40000,
  kSlotSideB = 0x80000,
  kSlotChanged = 0x100000,
  kSlotSingleBeam = 0x200000,
  kSlotSforzando = 0x400000,
};

struct TupletRef {
  uint16_t value = 0;
  uint8_t offsetAfterStem = 0;
  uint8_t kind = 0;  // 1 start, 3 start (byte 18 is 1), 0 continuation, 2 last continuation
};

struct PlaybackVoiceSlot {
  uint16_t stem = 0;  // record offset; 0 = empty
  uint8_t glissando = 0;
  uint8_t arpeggioDirection = 0, arpeggioSpread = 0, arpeggioCount = 0;
  std::array<uint8_t, render::kMaxArpeggioPitches> arpeggioPitches{};
  uint16_t arpeggio = 0;
  uint16_t beamGroup = 0;
  uint32_t flags = 0;
  uint8_t beamPosition = 0, beamFirstColumn = 0, beamColumnCount = 0;
  uint8_t valueCode = 0, flagCount = 0, beamsLeft = 0, beamsRight = 0;
  uint8_t tupletCount = 0;
  uint8_t velocity = 0;
  uint32_t length = 0;
  int32_t voiceEnd = 0;  // end time of this voice's previous note as seen at this column
  std::array<TupletRef, render::kMaxTupletRefs> tuplets{};
};

struct PlaybackColumn {
  std::array<PlaybackVoiceSlot, render::kMaxSlots> voiceSlots{};
  int32_t start = 0;
  int32_t earliestEnd = 0, latestEnd = 0;
  uint16_t endingAtEarliest = 0, alreadyEnded = 0;
  uint16_t record = 0;
  uint8_t slotCount = 0;
  uint8_t grace = 0;  // 1 for a grace column; later its ordinal in its run
  uint8_t clef = 0;
  int8_t key = 0;
  uint8_t numerator = 4, log2Denominator = 2;
  uint16_t tempoMark = 0, dynamicSign = 0, pedal = 0;
  uint8_t ottava = 0;  // two bits per voice
  std::array<uint16_t, render::kVoices> hairpinStart{}, hairpinEnd{};
  std::array<uint8_t, render::kVoices> hairpinTarget{};
  uint16_t crescendoWord = 0;
  std::array<uint8_t, render::kVoices> slurValue{};
  std::array<uint8_t, render::kVoices> trill{};
  std::array<uint8_t, render::kVoices> trillSpeed{};
};

// Measure flags.
enum MeasureFlag : uint32_t {
  kMeasureWholeRest = 0x1,
  kMeasureMultiRest = 0x2,
  kMeasureDynamics = 0x4,
  kMeasureTieAtEnd = 0x8,
  kMeasureGraceNext = 0x10,
  kMeasureAtSbeg = 0x20,
  kMeasureSendReached = 0x40,
  kMeasureStartGrace = 0x80,
  kMeasureEndGrace = 0x100,
  kMeasureBeamsChanged = 0x200,
  kMeasureStemsChanged = 0x400,
  kMeasureVoiceOverflow = 0x800,  // a stem had to go into the last allowed voice
};

struct MeasurePlaybackTable {
  std::array<PlaybackColumn, render::kMaxColumns> columns{};
  uint16_t voiceCount = 0;
  uint16_t maxStems = 0;
  uint16_t emitEnd = 0;
  uint16_t columnCount = 0;
  struct Tuplet {
    uint16_t value = 0;
    int32_t extent[2] = {0, 0};
  };
  std::array<Tuplet, render::kMaxMeasureTuplets> tuplets{};
  uint16_t tupletCount = 0;
  uint16_t startRecord = 0, endRecord = 0;
  uint8_t* startPtr = nullptr;
  uint8_t* endPtr = nullptr;
  uint16_t startEvent = 0, endEvent = 0;
  int16_t row = 0, part = 0, staff = 0, playbackStaff = 0, page = 0, system = 0;
  uint32_t length = 0, lengthPlain = 0;
  int32_t startTime = 0, endTime = 0;
  uint32_t flags = 0;
  uint16_t tempoMark = 0, dynamicSign = 0, pedal = 0;
  std::array<uint16_t, render::kVoices> hairpinStart{}, hairpinEnd{};
  uint16_t crescendoWord = 0;
  uint16_t firstEmit = 0, takenOver = 0;
  // The records of the columns taken over from the next measure (its staff's stream) and where
  // that measure ends in them.
  uint8_t* borrowedRecords = nullptr;
  uint16_t borrowedEndRecord = 0;
  std::array<uint8_t, 8> staffBytes{};
  uint8_t voicesPerStaff = 4;
  uint32_t multiCount = 1;
  // State at the measure end (carried by the end event).
  uint8_t clef = 0;
  int8_t key = 0;
  uint8_t numerator = 4, log2Denominator = 2;
  uint8_t ottava = 0;
  std::array<uint8_t, render::kVoices> slurDepth{};
  std::array<std::array<uint8_t, 4>, render::kVoices> slurLevels{};
};
