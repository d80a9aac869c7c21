/*
 * Keeps one solo (output, channel) pair in the score header and adjusts the mute bytes of voice
 * records to suit it. Soloing a voice stores its pair first and then unmutes matching voices in
 * the parts, while soloing a staff clears the pair and mutes the other staves. The rest copies
 * pairs between staves, collects the voices with stems in one system and compares playback
 * settings within a staff. The row's part comes from the row's block cursor, which must already
 * have entered a part; the other parts are locked only while they are changed.
 */
#include "score/model/voice_solo.h"

#include "platform/memory.h"
#include "score/model/block_cursor.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"
#include "score/model/voice_channels.h"

namespace {

constexpr int kSoloNone = 255;
constexpr int kSoloVoices = 4;

// A 255 in either byte is enough to mean that no solo pair is set.
bool SoloSet(const ScoreHeader* header) {
  return header->soloOutput != kSoloNone && header->soloChannel != kSoloNone;
}

// Without the SoloSet test, a voice without a pair (255, 255) would match a header without a solo
// pair.
bool OnSoloPair(const ScoreHeader* header, const uint8_t* v) {
  return SoloSet(header) && v[voice_record::kOutput] == header->soloOutput &&
         v[voice_record::kChannel] == header->soloChannel;
}

bool IsRealPair(const uint8_t* v) { return v[voice_record::kOutput] < 32 && v[voice_record::kChannel] < 16; }

uint8_t* SoloRowPart(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  return c && c->depth >= kDepthPart ? c->partBlock : nullptr;
}

// Calls fn(part block, is the row's part) for every part, the row's part directly.
template <typename Fn>
void ForEachSoloPart(ScoreHeader* header, int row, Fn fn) {
  // The row's part is recognised by address, so a locked part block must have the same address as
  // the cursor's block. Parts that cannot be locked are skipped.
  uint8_t* own = SoloRowPart(header, row);
  if (ScoreGetPartCount(header) <= 1) {
    if (own) fn(own, true);
    return;
  }
  for (int i = 0; i < header->partCount && i < kMaxParts; ++i) {
    MemLockGuard part(header->parts[i]);
    if (part) fn(part.data(), part.data() == own);
  }
}

}  // namespace

// A null header gives 0 whatever the fallback is.
int VoiceMatchesSolo(const ScoreHeader* header, int output, int channel, int fallback) {
  if (!header) return 0;
  if (!SoloSet(header)) return fallback;
  return output == header->soloOutput && channel == header->soloChannel ? 1 : 0;
}

int ScoreSetSoloPair(ScoreHeader* header, int output, int channel) {
  // The range test also keeps out 255, so this function cannot be used to unset the pair.
  if (!header || output < 0 || output >= 32 || channel < 0 || channel >= 16) return 0;
  header->soloOutput = static_cast<uint8_t>(output);
  header->soloChannel = static_cast<uint8_t>(channel);
  return 1;
}

void PartUnmuteSoloPair(const ScoreHeader* header, uint8_t* part) {
  if (!header || !part || !SoloSet(header)) return;
  for (int s = 0; s < kMaxStaves; ++s)
    for (int v = 0; v < kSoloVoices; ++v) {
      uint8_t* rec = PartVoiceRecord(part, s, v);
      if (OnSoloPair(header, rec)) rec[voice_record::kMute] = 0;
    }
}

void PartMuteOthers(const ScoreHeader* header, uint8_t* part, int keptStaff) {
  if (!header || !part) return;
  for (int s = 0; s < kMaxStaves; ++s) {
    // The kept staff's mute bytes stay as they are, so a voice muted there remains muted. With -1
    // no staff is skipped.
    if (s == keptStaff) continue;
    for (int v = 0; v < kSoloVoices; ++v) {
      uint8_t* rec = PartVoiceRecord(part, s, v);
      if (!rec[voice_record::kMute] && !OnSoloPair(header, rec)) rec[voice_record::kMute] = 1;
    }
  }
}

int VoiceSetSolo(ScoreHeader* header, int row, int staff, int voice, int on) {
  if (!header || staff < 0 || staff >= kMaxStaves || ((voice < 0 || voice > 3) && voice != 255) ||
      !SoloRowPart(header, row))
    return 0;
  if (!on) {
    ScoreClearSoloPair(header);
    return 1;
  }
  if (voice == 255) {
    // The pair goes before the muting because PartMuteOthers spares voices on a solo pair that is
    // still set.
    ScoreClearSoloPair(header);
    // The staff number is kept only in the row's own part; the other parts get -1 and are muted on
    // all staves.
    ForEachSoloPart(header, row, [&](uint8_t* part, bool own) { PartMuteOthers(header, part, own ? staff : -1); });
    return 1;
  }
  const uint8_t* rec = PartVoiceRecord(SoloRowPart(header, row), staff, voice);
  if (rec[voice_record::kOutput] == kSoloNone || rec[voice_record::kChannel] == kSoloNone) return 0;
  // The pair must be in the header before the parts are walked, since PartUnmuteSoloPair reads it
  // there. A pair such as (40, 0) is refused here with no mute byte changed.
  if (!ScoreSetSoloPair(header, rec[voice_record::kOutput], rec[voice_record::kChannel])) return 0;
  ForEachSoloPart(header, row, [&](uint8_t* part, bool) { PartUnmuteSoloPair(header, part); });
  return 1;
}

int PartCopyVoiceChannels(int from, int to, uint8_t* part) {
  // The source must be in the part's staff table, but the target only has to be below kMaxStaves.
  if (!part || from < 0 || from >= staff_table::Count(part + part_block::kStaffTable)) return 0;
  if (to < 0 || to >= kMaxStaves || to == from) return 1;
  for (int v = 0; v < kSoloVoices; ++v) {
    const uint8_t* source = PartVoiceRecord(part, from, v);
    uint8_t* target = PartVoiceRecord(part, to, v);
    if (target[voice_record::kOutput] == source[voice_record::kOutput] &&
        target[voice_record::kChannel] == source[voice_record::kChannel])
      continue;
    target[voice_record::kOutput] = source[voice_record::kOutput];
    target[voice_record::kChannel] = source[voice_record::kChannel];
    // A 255 pair is copied like any other, but only a real pair is passed on to
    // PartPropagateVoiceSettings.
    if (IsRealPair(target)) PartPropagateVoiceSettings(part, target);
  }
  return 1;
}

int SystemCollectUsedVoices(ScoreHeader* header, int row, int part, int page, int system, uint32_t* flags) {
  if (!header || !flags || !CursorRow(header, row)) return 0;
  // Each index is checked against a count read after the level above it was entered, so the order
  // of these steps matters. The row's cursor stays moved afterwards.
  if (part < 0 || part >= ScoreGetPartCount(header) || !CursorEnterPart(header, row, part)) return 0;
  if (page < 0 || page >= CursorGetPageCount(header, row) || !CursorEnterPage(header, row, page)) return 0;
  if (system < 0 || system >= CursorGetSystemCount(header, row) || !CursorEnterSystem(header, row, system)) return 0;
  // The flags are untouched when an earlier check fails, but may be partly filled when a staff
  // fails later.
  for (int i = 0; i < kMaxStaves * kSoloVoices; ++i) flags[i] = 0;
  uint8_t* table = CursorGetStaffTable(header, row);
  const int staves = CursorGetStaffCount(header, row);
  for (int i = 0; i < staves; ++i) {
    if (!table || !CursorEnterStaff(header, row, i)) return 0;
    const int id = staff_table::Entry(table, i)[staff_table::kId];
    const uint8_t* s = CursorStream(header, row);
    // Identifier 35 gives the highest index, 35 * 4 + 3 = 143.
    if (id > 35 || !s) return 0;
    for (int v = 0; v < kSoloVoices; ++v)
      if (GetU16(s, stream::kStemCounts + 2 * static_cast<size_t>(v)) != 0) flags[id * kSoloVoices + v] = 1;
  }
  return 1;
}

int VoicesShareSettings(ScoreHeader* header, int row, int staff, int a, int b) {
  VoicePlaybackSettings x{}, y{};
  // Voices that cannot be read count as equal, so StaffVoicesDiffer does not report a difference
  // because of them.
  if (!VoiceGetPlaybackSettings(header, row, staff, a, &x) || !VoiceGetPlaybackSettings(header, row, staff, b, &y))
    return 1;
  return x.program == y.program && x.transposition == y.transposition && x.silenced == y.silenced &&
                 x.soloed == y.soloed && x.volume == y.volume && x.pan == y.pan
             ? 1
             : 0;
}

int StaffVoicesDiffer(ScoreHeader* header, int row, int staff, int* singleVoice) {
  uint8_t* part = SoloRowPart(header, row);
  int first = -1, count = 0, differ = 0;
  if (part && staff >= 0 && staff < kMaxStaves) {
    for (int v = 0; v < kSoloVoices; ++v) {
      const uint8_t* rec = PartVoiceRecord(part, staff, v);
      // A voice is skipped only when both bytes are 255; one set byte makes it count.
      if (rec[voice_record::kOutput] == kSoloNone && rec[voice_record::kChannel] == kSoloNone) continue;
      ++count;
      // Later voices are compared with the first one only: with voices 0, 2 and 3 present, 0 is
      // compared with 2 and then with 3. Counting goes on after a difference is found, because
      // singleVoice needs the full count.
      if (first < 0)
        first = v;
      else if (!differ && !VoicesShareSettings(header, row, staff, first, v))
        differ = 1;
    }
  }
  if (singleVoice) *singleVoice = count == 1 ? first : 255;
  return differ;
}
