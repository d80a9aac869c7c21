/*
 * Gives the voices of a score their pairs of output and channel, and counts in the header how many
 * in-use voices sit on a pair. ScoreAssignVoiceChannels goes through the parts, finds the voices
 * that have stems and asks ScoreFindFreeChannel for a pair where one is missing;
 * VoiceAssignChannel then writes the pair, moves the counts and copies settings from another voice
 * on it. The search keeps its next candidate and direction in the header, so successive calls
 * continue one zig-zag, and direction 0 makes the next call start afresh.
 */
#include "score/model/voice_channels.h"

#include <algorithm>
#include <cstring>

#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/staff_definitions.h"

namespace {

constexpr int kVoices = 4;
constexpr int kOutputs = 32, kChannels = 16;
// Lies outside both ranges, so RealPair refuses it and no usage count is touched for it.
constexpr int kNoPair = 255;
// A full zig-zag visits every pair at most twice; the bound keeps a broken iterator from hanging.
constexpr int kSearchSteps = 2 * kOutputs * kChannels + 2;

bool RealPair(int output, int channel) {
  return output >= 0 && output < kOutputs && channel >= 0 && channel < kChannels;
}
bool RealPair(const uint8_t* v) { return RealPair(v[voice_record::kOutput], v[voice_record::kChannel]); }

// No range check here: callers test with RealPair or clamp first. Pair (2, 3) is entry 2 * 16 + 3
// = 35.
uint8_t& Usage(ScoreHeader* header, int output, int channel) {
  return header->channelUsage[output * kChannels + channel];
}

uint8_t* RowPart(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  return c && c->depth >= kDepthPart ? c->partBlock : nullptr;
}

// Steps from a pair until one without users or back at the pair; the pair stepped to.
void StepToFree(ScoreHeader* header, int* output, int* channel, int* direction, int fromOutput, int fromChannel) {
  for (int i = 0; i < kSearchSteps; ++i) {
    ChannelIteratorStep(output, channel, direction, header);
    // The count is tested only after a step, so that of the starting pair doesn't matter. Coming
    // back may follow a turn at one end only; the direction is then reversed, and a search
    // continued from there covers the other side.
    if ((*output == fromOutput && *channel == fromChannel) || Usage(header, *output, *channel) == 0) return;
  }
}

void StoreSearch(ScoreHeader* header, int output, int channel, int direction) {
  header->searchOutput = static_cast<uint8_t>(output);
  header->searchChannel = static_cast<uint8_t>(channel);
  header->searchDirection = static_cast<int16_t>(direction);
}

// The voice takes the settings of another voice on its pair, looking through the parts from part 0
// when the score has several.
void AdoptFromScore(ScoreHeader* header, int row, uint8_t* record, int staff, int voice) {
  if (ScoreGetPartCount(header) <= 1) {
    VoiceAdoptSharedSettings(record, RowPart(header, row), staff, voice);
    return;
  }
  const int own = CursorGetPartIndex(header, row);
  for (int i = 0; i < header->partCount && i < kMaxParts; ++i) {
    MemLockGuard part(header->parts[i]);
    if (!part) continue;
    // In its own part the voice must not match itself; elsewhere -1 equals no staff or voice, so
    // no record is left out.
    const bool skip = i == own;
    if (VoiceAdoptSharedSettings(record, part.data(), skip ? staff : -1, skip ? voice : -1)) return;
  }
}

}  // namespace

void ChannelIteratorReset(int* output, int* channel, int* direction) {
  *output = 0;
  *channel = 0;
  *direction = 1;
}

void ChannelIteratorStep(int* output, int* channel, int* direction, const ScoreHeader* header) {
  // With no enabled output the walk still runs over output 0.
  const int last = std::clamp(StorePartner(header).GetEnabledOutputCount(), 1, kOutputs) - 1;
  const int step = *direction < 0 ? -1 : 1;
  int ch = *channel + step;
  if (ch == kDrumChannel) ch += step;
  if (ch < 0) {
    if (*output > 0) {
      --*output;
      ch = kChannels - 1;
    } else {
      // Turning at (0, 0) goes on to (0, 1), so the end pair isn't visited twice running; the
      // upper end likewise turns from channel 15 to 14.
      ch = 1;
      *direction = 1;
    }
  } else if (ch >= kChannels) {
    if (*output < last) {
      ++*output;
      ch = 0;
    } else {
      ch = kChannels - 2;
      *direction = -1;
    }
  }
  *channel = ch;
}

int ScoreClearSoloPair(ScoreHeader* header) {
  if (!header) return 0;
  header->soloOutput = kNoPair;
  header->soloChannel = kNoPair;
  return 1;
}

// The first record on the same pair wins, whether or not its voice is in use. Returns 0 when none
// matches or the record has no real pair, leaving the record as it was.
int VoiceAdoptSharedSettings(uint8_t* record, uint8_t* part, int skippedStaff, int skippedVoice) {
  using namespace voice_record;
  if (!record || !part || !RealPair(record)) return 0;
  for (int s = 0; s < kMaxStaves; ++s) {
    for (int i = 0; i < kVoices; ++i) {
      if (s == skippedStaff && i == skippedVoice) continue;
      const uint8_t* other = PartVoiceRecord(part, s, i);
      if (other == record || other[kOutput] != record[kOutput] || other[kChannel] != record[kChannel]) continue;
      // The in-use mark belongs to the voice, not to the pair, and the usage counts depend on it,
      // so it survives the copy.
      const uint8_t inUse = record[kInUse];
      std::memmove(record, other, kVoiceRecordSize);
      record[kInUse] = inUse;
      return 1;
    }
  }
  return 0;
}

int VoiceAssignChannel(ScoreHeader* header, int row, int staff, int voice, int output, int channel,
                       bool outputIsOrdinal) {
  using namespace voice_record;
  uint8_t* part = RowPart(header, row);
  int first, last;
  if (!part || output < 0 || output > 255 || channel < 0 || channel > 255 ||
      !PartVoiceRange(part, staff, voice, &first, &last))
    return 0;
  // Records hold output ordinals; the range is tested again because the conversion can give a
  // value that doesn't fit the byte.
  if (!outputIsOrdinal) output = StorePartner(header).GetEnabledOutputOrdinal(output);
  if (output < 0 || output > 255) return 0;
  for (int i = first; i <= last; ++i) {
    uint8_t* v = PartVoiceRecord(part, staff, i);
    const int oldOutput = v[kOutput], oldChannel = v[kChannel];
    if (oldOutput == output && oldChannel == channel) continue;
    // Only in-use voices are counted. One moving from (0, 2) to (1, 0) lowers entry 2 and raises
    // entry 16; an unused one changes neither.
    if (v[kInUse] && RealPair(oldOutput, oldChannel)) {
      uint8_t& usage = Usage(header, oldOutput, oldChannel);
      if (usage > 0) --usage;
    }
    if (oldOutput == header->soloOutput && oldChannel == header->soloChannel) ScoreClearSoloPair(header);
    v[kOutput] = static_cast<uint8_t>(output);
    v[kChannel] = static_cast<uint8_t>(channel);
    // Taking a pair away, as with 255, ends here: there is nothing to count or to share settings
    // with.
    if (!RealPair(output, channel)) continue;
    if (v[kInUse]) {
      uint8_t& usage = Usage(header, output, channel);
      if (usage < 255) ++usage;
    }
    AdoptFromScore(header, row, v, staff, i);
  }
  return 1;
}

int ScoreStartChannelSearch(ScoreHeader* header, int* output, int* channel) {
  if (!header || !output || !channel) return 0;
  int o, c, d;
  ChannelIteratorReset(&o, &c, &d);
  if (Usage(header, 0, 0) != 0) {
    StepToFree(header, &o, &c, &d, 0, 0);
    if (o == 0 && c == 0) {
      // Every pair has users: channels are shared from (0, 0) on.
      StoreSearch(header, 0, 0, 1);
      *output = 0;
      *channel = 0;
      return 1;
    }
  }
  *output = o;
  *channel = c;
  // Looks one pair ahead: the result is handed out now and the next candidate stored. With all
  // counts zero the first call gives (0, 0) and stores (0, 1).
  StepToFree(header, &o, &c, &d, *output, *channel);
  StoreSearch(header, o, c, d);
  return 1;
}

int ScoreFindFreeChannel(ScoreHeader* header, int* output, int* channel) {
  if (!header || !output || !channel) return 0;
  if (header->searchDirection == 0) return ScoreStartChannelSearch(header, output, channel);
  // The stored bytes index the usage table, so they are held within it.
  int o = std::min<int>(header->searchOutput, kOutputs - 1);
  int c = std::min<int>(header->searchChannel, kChannels - 1);
  int d = header->searchDirection;
  *output = o;
  *channel = c;
  StepToFree(header, &o, &c, &d, *output, *channel);
  StoreSearch(header, o, c, d);
  return 1;
}

// Flags go by staff id, not by place in the system: id 3, voice 2 sets flag 14. A failed step
// returns 0 but keeps the flags set so far, and the row stays where the walk ended.
int PartCollectUsedVoices(ScoreHeader* header, int row, int part, uint32_t flags[kUsedVoiceFlags]) {
  if (!flags) return 0;
  std::fill(flags, flags + kUsedVoiceFlags, 0u);
  if (part < 0 || part >= ScoreGetPartCount(header) || CursorEnterPart(header, row, part) <= 0) return 0;
  const int pages = CursorGetPageCount(header, row);
  for (int p = 0; p < pages; ++p) {
    if (CursorEnterPage(header, row, p) <= 0) return 0;
    const int systems = CursorGetSystemCount(header, row);
    for (int s = 0; s < systems; ++s) {
      if (CursorEnterSystem(header, row, s) <= 0) return 0;
      uint8_t* table = CursorGetActiveStaffTable(header, row);
      const int staves = table ? CursorGetStaffCount(header, row) : 0;
      for (int st = 0; st < staves; ++st) {
        if (CursorEnterStaff(header, row, st) <= 0) return 0;
        const int id = staff_table::Entry(table, st)[staff_table::kId];
        if (id >= kMaxStaves) return 0;
        const uint8_t* stream = header->rows[row].staffBlock;
        for (int v = 0; v < kVoices; ++v)
          if (GetU16(stream, stream::kStemCounts + 2 * static_cast<size_t>(v)) != 0) flags[id * kVoices + v] = 1;
      }
    }
  }
  return 1;
}

int ScoreAssignVoiceChannels(ScoreHeader* header) {
  using namespace voice_record;
  if (!header) return 0;
  // Direction 0 makes the first ScoreFindFreeChannel below start again from (0, 0).
  StoreSearch(header, 0, 0, 0);
  ScoreClearSoloPair(header);
  constexpr int row = 3;
  const int kept[] = {CursorGetPartIndex(header, row), CursorGetPageIndex(header, row),
                      CursorGetSystemIndex(header, row), CursorGetStaffIndex(header, row)};
  for (int p = 0; p < header->partCount && p < kMaxParts; ++p) {
    if (CursorEnterPart(header, row, p) <= 0) continue;
    uint8_t* voices = RowPart(header, row);
    for (int s = 0; s < kMaxStaves; ++s) {
      for (int i = 0; i < kVoices; ++i) {
        uint8_t* v = PartVoiceRecord(voices, s, i);
        // Voices in use and those on the drum channel keep their pair; clearing the others needs
        // no change of counts, as they were never counted.
        if (v[kInUse] || v[kChannel] == kDrumChannel) continue;
        v[kOutput] = kNoPair;
        v[kChannel] = kNoPair;
      }
    }
    uint32_t used[kUsedVoiceFlags];
    PartCollectUsedVoices(header, row, p, used);  // what could be marked is assigned
    CursorLeavePage(header, row);
    uint8_t* part = RowPart(header, row);
    if (!part) continue;
    const int staves = std::min<int>(staff_table::Count(part + part_block::kStaffTable), kMaxStaves);
    for (int s = 0; s < staves; ++s) {
      for (int i = 0; i < kVoices; ++i) {
        if (!used[s * kVoices + i]) continue;
        const uint8_t* v = PartVoiceRecord(part, s, i);
        // Half a pair counts as none. Pairs kept above are passed over, as are those an earlier
        // call set for several voices at once.
        if (v[kOutput] != kNoPair && v[kChannel] != kNoPair) continue;
        int output, channel;
        // Voices not in use raise no count when assigned, so they get different pairs only because
        // the search moves on with each call.
        ScoreFindFreeChannel(header, &output, &channel);
        VoiceAssignChannel(header, row, s, i, output, channel, true);
      }
    }
  }
  // Row 3 goes back where it stood.
  CursorLeavePart(header, row);
  int (*const enter[])(ScoreHeader*, int, int) = {CursorEnterPart, CursorEnterPage, CursorEnterSystem,
                                                  CursorEnterStaff};
  // Each level can be entered only inside the one before, so the first negative index or failure
  // ends the way back.
  for (int level = 0; level < 4 && kept[level] >= 0; ++level)
    if (enter[level](header, row, kept[level]) <= 0) break;
  return 1;
}
