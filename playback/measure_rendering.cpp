#include "playback/measure_rendering.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "app/settings/settings_records.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "playback/note_pitch.h"
#include "playback/output_events.h"
#include "playback/score_bridge.h"
#include "playback/score_rendering.h"
#include "playback/stem_length.h"
#include "playback/voice_layout.h"
#include "score/model/block_cursor.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kRetryBudget = 5;
constexpr uint16_t kLockOption = 0x2, kGraceBeforeOption = 0x4;

// Tables in use by nested renders, kept for the next render (each edit renders a measure).
std::vector<std::unique_ptr<MeasurePlaybackTable>> g_tablePool;
int g_tablesInUse = 0;
bool g_batchRunning = false;
bool g_missingEvent = false;  // the last collection found no measure event at its barline

class PooledTable {
 public:
  PooledTable() {
    if (g_tablesInUse == static_cast<int>(g_tablePool.size()))
      g_tablePool.emplace_back(new (std::nothrow) MeasurePlaybackTable());
    table_ = g_tablePool[static_cast<size_t>(g_tablesInUse)].get();
    if (!table_) {
      g_tablePool.pop_back();
      return;
    }
    ++g_tablesInUse;
  }
  ~PooledTable() {
    if (table_) --g_tablesInUse;
  }
  PooledTable(const PooledTable&) = delete;
  PooledTable& operator=(const PooledTable&) = delete;
  MeasurePlaybackTable* get() const { return table_; }

 private:
  MeasurePlaybackTable* table_ = nullptr;
};

bool IsMeasureBound(int kind) { return kind == kKindBarl || kind == kKindSbeg || kind == kKindSend; }

int Log2(int v) {
  int k = 0;
  while (v >= 2) v >>= 1, ++k;
  return k;
}

// Voices a part's staves play with: its own count (1-4) when the part sets one.
int VoicesPerStaff(const uint8_t* part) {
  if (!part) return 4;
  const int count = part[part_block::kVoiceLimit] & 0x7F;
  return (part[part_block::kFlags] & 0x08) && count >= 1 && count <= 4 ? count : 4;
}

uint8_t* StaffTableEntry(BlockCursor* c) {
  if (!c || !c->systemBlock || c->staff < 0) return nullptr;
  uint8_t* table = c->systemBlock + system_block::kStaffTable;
  return c->staff < staff_table::Count(table) ? staff_table::Entry(table, c->staff) : nullptr;
}

void OpenColumn(MeasurePlaybackTable& t, int& index, int offset, bool grace, const PlaybackColumn& state) {
  if (index < 0 || t.columns[static_cast<size_t>(index)].slotCount != 0) ++index;
  if (index >= render::kMaxColumns) return;
  PlaybackColumn& c = t.columns[static_cast<size_t>(index)];
  const auto voiceSlots = c.voiceSlots;
  c = state;
  c.voiceSlots = voiceSlots;
  c.record = static_cast<uint16_t>(offset);
  c.grace = grace ? 1 : 0;
  c.slotCount = 0;
}

struct CollectState {
  PlaybackColumn state;  // state in force, copied into each new column
  uint32_t startRepeat = 0, endRepeat = 0;
};

// The voice (0-3) or all four of a record's voice byte.
template <typename F>
void ForVoices(int voiceByte, F f) {
  if (voiceByte > 3)
    for (int v = 0; v < 4; ++v) f(v);
  else
    f(voiceByte);
}

}  // namespace

int CollectMeasure(ScoreHeader* header, int row, uint8_t* stream, MeasurePlaybackTable& t, int* offset) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !stream || !offset) return 0;
  const int16_t savedRow = t.row;
  const uint8_t voices = t.voicesPerStaff;
  t = MeasurePlaybackTable{};
  t.row = savedRow;
  t.voicesPerStaff = voices;
  t.part = c->part;
  t.page = c->page;
  t.system = c->system;
  t.staff = c->staff;
  t.playbackStaff = static_cast<int16_t>(GetPlaybackStaffIndex(header, row));
  uint8_t* records = StreamRecordAt(stream, 0);
  const int send = StreamSendOffset(stream);

  int start = *offset;
  if (start < 0 || start > send || !IsMeasureBound(RecordGetKind(records + start))) {
    const int limit = start < 0 ? -start : start;
    int at = 0, found = 0;
    while (at <= send && at < limit) {
      if (IsMeasureBound(RecordGetKind(records + at))) found = at;
      const int length = records[at + record::kLength];
      if (length <= 0) break;
      at += length;
    }
    start = found;
  }
  *offset = start;
  if (RecordGetKind(records + start) == kKindSbeg) t.flags |= kMeasureAtSbeg;
  t.startRecord = static_cast<uint16_t>(start);
  if (uint8_t* entry = StaffTableEntry(c)) std::copy(entry + staff_table::kVoiceInstruments, entry + staff_table::kVoiceInstruments + 4, t.staffBytes.begin());

  ScoreStore* store = GetCurrentScoreStore();
  t.startEvent = GetU16(records + start, record::kId);
  // The barline must own its measure event (a score read from a file has none until the whole
  // score is rendered): else nothing is written, and the partner counts as unsynced.
  {
    int part = -1, page = -1, system = -1, staff = -1, at = -1;
    if (!GetMeasureEventAddress(store, header, t.part, t.playbackStaff, t.startEvent, &part, &page, &system, &staff,
                                &at) ||
        page != c->page || system != c->system || staff != c->staff) {
      g_missingEvent = true;
      return 0;
    }
  }
  t.startTime = std::max(0, GetMeasureEventTime(store, header, t.part, t.playbackStaff, t.startEvent)) * render::kUnitsPerTick;
  MeasureEventState carried;
  CollectState cs;
  if (GetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, &carried)) {
    cs.state.clef = carried.clef;
    cs.state.key = carried.key;
    cs.state.numerator = carried.numerator ? carried.numerator : 4;
    cs.state.log2Denominator = carried.log2Denominator;
    cs.state.ottava = carried.ottava;
    for (int v = 0; v < 4; ++v) {
      t.slurDepth[static_cast<size_t>(v)] = carried.slurDepth[v];
      t.slurLevels[static_cast<size_t>(v)][carried.slurDepth[v] & 3] = carried.slurValue[v];
      cs.state.slurValue[static_cast<size_t>(v)] = carried.slurValue[v];
    }
  }

  int column = -1;
  int stemSlot = -1;  // slot of the current stem in the current column
  int at = start + records[start + record::kLength];
  if (records[start + record::kLength] == 0) return 0;
  int end = start;
  while (at <= send) {
    uint8_t* r = records + at;
    const int length = r[record::kLength];
    if (length <= 0) break;
    const int kind = RecordGetKind(r);
    const bool changed = !RecordIsContinuation(r) && (r[record::kFlags] & record::kChanged);
    if (!RecordIsContinuation(r)) r[record::kFlags] &= static_cast<uint8_t>(~record::kChanged);
    PlaybackColumn* col = column >= 0 && column < render::kMaxColumns ? &t.columns[static_cast<size_t>(column)] : nullptr;
    PlaybackVoiceSlot* cur = col && stemSlot >= 0 ? &col->voiceSlots[static_cast<size_t>(stemSlot)] : nullptr;
    if (kind == kKindBarl || kind == kKindSend) {
      if (kind == kKindSend) t.flags |= kMeasureSendReached;
      end = at;
      break;
    }
    switch (kind) {
      case kKindVrte:
      case kKindGrcn:
        OpenColumn(t, column, at, kind == kKindGrcn, cs.state);
        if (column >= render::kMaxColumns) return 0;
        stemSlot = -1;
        break;
      case kKindStem: {
        if (!col) break;
        int slot = col->slotCount;
        const uint8_t voice = r[stem::kVoice];
        if (voice & 0x40) {
          slot = voice & 0xBF;
          if (slot >= render::kMaxSlots) return 0;
          if (col->voiceSlots[static_cast<size_t>(slot)].stem) {
            if (col->slotCount >= render::kMaxSlots) return 0;
            for (int k = render::kMaxSlots - 1; k > slot; --k)
              col->voiceSlots[static_cast<size_t>(k)] = col->voiceSlots[static_cast<size_t>(k - 1)];
          }
        }
        if (slot >= render::kMaxSlots || col->slotCount >= render::kMaxSlots) return 0;
        PlaybackVoiceSlot& s = col->voiceSlots[static_cast<size_t>(slot)];
        s = PlaybackVoiceSlot{};
        s.stem = static_cast<uint16_t>(at);
        if (voice & 0x40) s.flags |= kSlotForced;
        if (r[stem::kDuration] & stem::kMeasureRest) t.multiCount = r[stem::kDuration] & 0x7F;
        s.glissando = r[stem::kGlissando] == stem::kGlissandoStart ? 1 : r[stem::kGlissando] == stem::kGlissandoEnd ? 2 : 0;
        s.valueCode = r[stem::kDuration] & 0x0F;
        s.flagCount = s.valueCode > 4 ? static_cast<uint8_t>(s.valueCode - 4) : 0;
        const uint8_t flags = r[stem::kFlags];
        const bool notes = (flags & stem::kNoteCountMask) != 0;
        const bool hand = r[stem::kHandFlags] & stem::kFlippedByHand;
        if (notes) {
          if (flags & stem::kUp) s.flags |= kSlotStemUp | (hand ? kSlotSideB : kSlotSideA);
          if (flags & stem::kDown) s.flags |= kSlotStemDown | (hand ? kSlotSideA : kSlotSideB);
          if (!(flags & stem::kDirectionMask) && s.valueCode <= 2) s.flags |= kSlotStemless;
        } else {
          s.flags |= kSlotRest;
        }
        if (changed) s.flags |= kSlotChanged;
        col->slotCount = static_cast<uint8_t>(std::max<int>(col->slotCount, slot + 1));
        t.maxStems = std::max<uint16_t>(t.maxStems, col->slotCount);
        stemSlot = slot;
        break;
      }
      case kKindNote:
        if (cur) {
          if (r[note::kTie] & note::kTieStarts) cur->flags |= kSlotTied;
          cur->velocity = r[note::kVelocity];
        }
        break;
      case kKindClef: cs.state.clef = r[clef::kValue] & clef::kKindMask; break;
      case kKindKysg:
        cs.state.key = static_cast<int8_t>(r[key_sig::kType] == 1 ? -r[key_sig::kCount] : r[key_sig::kCount]);
        break;
      case kKindTmsg:
        cs.state.numerator = r[time_sig::kNumerator] ? r[time_sig::kNumerator] : r[time_sig::kDenominator];
        cs.state.log2Denominator = static_cast<uint8_t>(r[time_sig::kDenominator] < 2 ? 0 : Log2(r[time_sig::kDenominator]));
        if (column < 0) {  // before the first column: the signature of this measure
          MeasureEventState head;
          if (GetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, &head)) {
            head.numerator = cs.state.numerator;
            head.log2Denominator = cs.state.log2Denominator;
            SetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, head);
          }
        }
        break;
      case kKindTupl:
        if (cur && cur->tupletCount < render::kMaxTupletRefs && at - cur->stem < 256) {
          TupletRef& ref = cur->tuplets[cur->tupletCount++];
          ref.value = GetU16(r, record::kId);
          ref.offsetAfterStem = static_cast<uint8_t>(at - cur->stem);
          ref.kind = r[tuplet::kStemCount] == 1 ? 3 : 1;
        }
        if (t.tupletCount < render::kMaxMeasureTuplets) t.tuplets[t.tupletCount++].value = GetU16(r, record::kId);
        break;
      case kKindTupCont:
        if (cur && cur->tupletCount < render::kMaxTupletRefs && at - cur->stem < 256) {
          TupletRef& ref = cur->tuplets[cur->tupletCount++];
          ref.value = GetU16(r, tuplet_cont::kId);
          ref.offsetAfterStem = static_cast<uint8_t>(at - cur->stem);
          ref.kind = r[tuplet_cont::kIndex] >= r[tuplet_cont::kStemCount] - 1 ? 2 : 0;
        }
        break;
      case kKindBeam:
        if (cur) cur->flags |= kSlotBeamFollows;
        break;
      case kKindBeamCont:
        if (cur) cur->flags |= kSlotBeamContFollows;
        break;
      case kKindRepe: {
        static constexpr uint32_t kRepeatWords[13] = {0, 192, 320, 144, 160, 1, 2, 272, 4, 512, 0, 128, 256};
        const int v = r[repeat_sign::kValue];
        uint32_t& group = column < 0 ? cs.startRepeat : cs.endRepeat;
        if (v == 10) {
          cs.endRepeat |= 8;
          t.length |= render::kLengthRepeatMark;
        } else if (v >= 1 && v <= 12) {
          group |= kRepeatWords[v];
        }
        break;
      }
      case kKindTemp: cs.state.tempoMark = static_cast<uint16_t>(at); break;
      case kKindAll8:
        ForVoices(r[line_mark::kVoice], [&](int v) {
          const uint8_t bits = GetU16(r, line_mark::kStartValue) == 4096 ? 3 : 1;
          cs.state.ottava = static_cast<uint8_t>((cs.state.ottava & ~(3 << (2 * v))) | (bits << (2 * v)));
        });
        break;
      case kKindAll8End:
        ForVoices(r[line_mark_cont::kVoice],
                  [&](int v) { cs.state.ottava = static_cast<uint8_t>(cs.state.ottava & ~(3 << (2 * v))); });
        break;
      case kKindSlur:
        ForVoices(r[slur::kVoice], [&](int v) {
          uint8_t& depth = t.slurDepth[static_cast<size_t>(v)];
          ++depth;
          const uint8_t value = (r[slur::kExtension] & slur::kExtensionOff) ? 0 : r[slur::kExtension];
          t.slurLevels[static_cast<size_t>(v)][depth & 3] = value;
          cs.state.slurValue[static_cast<size_t>(v)] = value;
        });
        break;
      case kKindSlurEnd:
        ForVoices(r[slur::kVoice], [&](int v) {
          uint8_t& depth = t.slurDepth[static_cast<size_t>(v)];
          if (depth) --depth;
          const uint8_t value = depth ? t.slurLevels[static_cast<size_t>(v)][depth & 3] : 0;
          cs.state.slurValue[static_cast<size_t>(v)] = value;
          if (col) col->slurValue[static_cast<size_t>(v)] = value;
        });
        break;
      default: break;
    }
    at += length;
  }
  // Trailing grace columns sound with the next measure.
  int count = column + 1;
  if (count > 0 && t.columns[static_cast<size_t>(count - 1)].slotCount == 0) --count;
  while (count > 0 && t.columns[static_cast<size_t>(count - 1)].grace) {
    --count;
    t.flags |= kMeasureGraceNext;
  }
  t.columnCount = static_cast<uint16_t>(std::max(count, 0));
  if (end <= start) return 0;
  t.endRecord = static_cast<uint16_t>(end);
  t.startPtr = records + start;
  t.endPtr = records + end;
  t.clef = cs.state.clef;
  t.key = cs.state.key;
  t.numerator = cs.state.numerator;
  t.log2Denominator = cs.state.log2Denominator;
  t.ottava = cs.state.ottava;
  t.tempoMark = cs.state.tempoMark;

  t.endEvent = GetU16(records + end, record::kId);
  t.endTime = std::max(0, GetMeasureEventTime(store, header, t.part, t.playbackStaff, t.endEvent)) * render::kUnitsPerTick;
  SetMeasureEventRecordOffset(store, header, end, t.part, t.playbackStaff, t.endEvent);
  MeasureEventState out;
  out.clef = t.clef;
  out.key = t.key;
  out.numerator = t.numerator;
  out.log2Denominator = t.log2Denominator;
  out.ottava = t.ottava;
  for (int v = 0; v < 4; ++v) {
    out.slurDepth[v] = t.slurDepth[static_cast<size_t>(v)];
    out.slurValue[v] = t.slurLevels[static_cast<size_t>(v)][t.slurDepth[static_cast<size_t>(v)] & 3];
  }
  SetMeasureEventState(store, header, t.part, t.playbackStaff, t.endEvent, out);
  SetMeasureEventStaffBytes(store, header, t.part, t.playbackStaff, t.startEvent, t.staffBytes.data());
  SetMeasureEventStaffBytes(store, header, t.part, t.playbackStaff, t.endEvent, t.staffBytes.data());
  const int a = SetMeasureEventRepeatFlags(store, header, t.part, t.playbackStaff, t.startEvent, cs.startRepeat,
                                           static_cast<int>(t.multiCount));
  const int b = SetMeasureEventRepeatFlags(store, header, t.part, t.playbackStaff, t.endEvent, cs.endRepeat, 1);
  if (a || b) MarkScoreMidiRepeats(store, header);
  if (t.columnCount) ClearExtendedMarks(store, header, t.part, t.playbackStaff, t.endEvent);

  // Rests and stemless notes take the side opposite to their neighbours' stems.
  for (int i = 0; i < t.columnCount; ++i) {
    PlaybackColumn& col = t.columns[static_cast<size_t>(i)];
    for (int s = 0; s < render::kMaxSlots; ++s) {
      PlaybackVoiceSlot& slot = col.voiceSlots[static_cast<size_t>(s)];
      if (!slot.stem || !(slot.flags & (kSlotRest | kSlotStemless))) continue;
      uint32_t side = 0;
      for (int k = s - 1; k >= 0 && !side; --k)
        if (col.voiceSlots[static_cast<size_t>(k)].flags & (kSlotStemUp | kSlotStemDown))
          side |= (col.voiceSlots[static_cast<size_t>(k)].flags & kSlotSideA) ? kSlotSideB : kSlotSideA;
      for (int k = s + 1; k < render::kMaxSlots; ++k)
        if (col.voiceSlots[static_cast<size_t>(k)].flags & (kSlotStemUp | kSlotStemDown)) {
          side |= (col.voiceSlots[static_cast<size_t>(k)].flags & kSlotSideA) ? kSlotSideB : kSlotSideA;
          break;
        }
      if (side != (kSlotSideA | kSlotSideB)) slot.flags |= side;
    }
    for (auto& slot : col.voiceSlots)
      if (slot.stem) ComputeStemLength(records, slot, col);
  }
  return 1;
}

namespace {

struct VoiceOutput {
  int channel = 0;
};

void EmitNote(ScoreHeader* header, MeasurePlaybackTable& t, const PlaybackColumn& col, int voice, uint8_t* n,
              int noteOffset, int32_t start, uint32_t length, int velocity, int legato, bool sforzando, AccidentalMemory& memory,
              const VoiceOutput& out) {
  const int32_t g = render::ToTicks(start);
  const int32_t h = render::ToTicks(static_cast<int32_t>(length & render::kLengthMask) + start) - g;
  const bool tieStart = n[note::kTie] & note::kTieStarts;
  if (tieStart && static_cast<uint32_t>(start) + (length & render::kLengthMask) >= (t.length & render::kLengthMask))
    t.flags |= kMeasureTieAtEnd;
  RenderedNote r;
  r.part = t.part;
  r.staff = t.playbackStaff;
  // The note's own record: an edited velocity goes back there.
  r.recordOffset = noteOffset;
  r.anchor = t.startEvent;
  r.endPosition = t.endEvent;
  r.voice = voice;
  r.instrument = t.staffBytes[static_cast<size_t>(voice & 3)];
  r.channel = out.channel;
  r.pitch = ComputeNotePitch(n[note::kStep], col.clef, n[note::kAccidental], col.key, memory);
  r.start = g;
  r.length = static_cast<uint32_t>(std::max(h, 0)) | (length & render::kLengthFromSignature);
  r.tieStart = tieStart;
  r.tieEnd = n[note::kTie] & note::kTieEnds;
  r.sforzando = sforzando;
  r.velocity = velocity ? velocity : note::kDefaultVelocity;
  r.legatoPercent = legato;
  r.ottava = col.ottava;
  InsertRenderedNote(GetCurrentScoreStore(), header, r);
}

void EmitStemNotes(ScoreHeader* header, uint8_t* records, MeasurePlaybackTable& t, const PlaybackColumn& col,
                   int voice, const PlaybackVoiceSlot& slot, int32_t start, uint32_t length, AccidentalMemory& memory,
                   const VoiceOutput& out) {
  const uint8_t* s = records + slot.stem;
  int legato = col.slurValue[static_cast<size_t>(voice & 3)];
  if (!(slot.flags & kSlotTied)) {
    if (s[stem::kArticulations] > 63 && !(s[stem::kStaccatoPlayback] & 0x80)) {
      length = (length & ~render::kLengthMask) | ((length & render::kLengthMask) * s[stem::kStaccatoPlayback] / 100);
    } else if ((s[stem::kArticulations] & 0x30) && static_cast<int8_t>(s[stem::kTenutoPlayback]) >= 0) {
      legato = s[stem::kTenutoPlayback];
    }
  }
  const int notes = (s[stem::kFlags] & stem::kNoteCountMask) >> stem::kNoteCountShift;
  uint8_t* r = records + slot.stem + s[record::kLength];
  const uint8_t* limit = records + t.endRecord;
  for (int seen = 0; seen < notes && r < limit && r[record::kLength];) {
    const int kind = RecordGetKind(r);
    if (kind == kKindNote) {
      const bool sf = slot.flags & kSlotSforzando;
      EmitNote(header, t, col, voice, r, static_cast<int>(r - records), start, length, sf ? 0 : r[note::kVelocity], legato, sf, memory, out);
      ++seen;
    } else if (kind == kKindStem || kind == kKindVrte || kind == kKindGrcn) {
      break;
    }
    r += r[record::kLength];
  }
}

}  // namespace

int EmitMeasure(ScoreHeader* header, int row, uint8_t* stream, MeasurePlaybackTable& t) {
  ScoreStore* store = GetCurrentScoreStore();
  uint8_t* records = StreamRecordAt(stream, 0);
  DeleteTrackEventsBetween(store, header, t.part, t.playbackStaff, t.startEvent, 0, 1);
  const uint32_t flags = t.length & ~render::kLengthMask;
  const int32_t ticks = SetMeasureLength(store, header, t.part, t.playbackStaff, t.startEvent, t.endEvent,
                                         static_cast<uint32_t>(render::ToTicks(static_cast<int32_t>(t.length & render::kLengthMask))) | flags,
                                         nullptr, nullptr);
  t.length = static_cast<uint32_t>(ticks) * render::kUnitsPerTick;
  if (t.startPtr && RecordGetKind(t.startPtr) == kKindBarl) {
    PutLE32(t.startPtr, 26, static_cast<uint32_t>(ticks));
    MeasureEventState s;
    if (GetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, &s))
      Put16(t.startPtr, 30, static_cast<int16_t>(s.numerator << 8 | (1 << s.log2Denominator)));
  }
  if (theScoreDocumentSettings.playbackOptions & kGraceBeforeOption) TimeGraceNotesBeforeBeat(t, records);
  VoiceOutput outputs[4];
  for (int v = 0; v < 4; ++v) {
    int port = 0, channel = 0;
    if (VoiceGetChannel(header, row, t.staff, v, &port, &channel)) outputs[v].channel = channel & 15;
  }
  AccidentalMemory memory{};
  const int32_t measureEnd = static_cast<int32_t>(t.length & render::kLengthMask);
  const int last = std::max<int>(t.emitEnd, t.columnCount);
  for (int i = t.firstEmit; i < last && i < render::kMaxColumns; ++i) {
    PlaybackColumn& col = t.columns[static_cast<size_t>(i)];
    const int32_t start = std::min(col.start, measureEnd);
    if (col.record) PutLE32(records + col.record, column::kTime, static_cast<uint32_t>(render::ToTicks(start)));
    for (int v = 0; v < render::kMaxSlots; ++v) {
      const PlaybackVoiceSlot& slot = col.voiceSlots[static_cast<size_t>(v)];
      if (!slot.stem || (slot.flags & kSlotRest)) continue;
      uint32_t length = slot.length;
      if (start < measureEnd && !(length & render::kLengthFromSignature)) {
        const int32_t room = measureEnd - start;
        if (static_cast<int32_t>(length & render::kLengthMask) > room && !(slot.flags & kSlotTied))
          length = (length & ~render::kLengthMask) | static_cast<uint32_t>(room);
      }
      EmitStemNotes(header, records, t, col, v, slot, start, length, memory, outputs[v & 3]);
    }
  }
  return 1;
}

namespace {

// The row's staff voices: the track exists and each voice plays on its channel.
void SetupStaffVoiceTracks(ScoreHeader* header, int row, const MeasurePlaybackTable& t) {
  ScoreStore* store = GetCurrentScoreStore();
  if (!EnsureScoreTrack(store, header, t.part, t.playbackStaff)) return;
  for (int v = 0; v < 4; ++v) {
    VoiceSettings s;
    if (!VoiceGetChannel(header, row, t.staff, v, &s.port, &s.channel)) continue;
    SetTrackVoiceSettings(store, header, t.part, t.playbackStaff, v, s);
  }
}

int RenderOnce(ScoreHeader* header, int row, int offset, MeasurePlaybackTable& t) {
  BlockCursor* c = CursorRow(header, row);
  uint8_t* stream = c ? c->staffBlock : nullptr;
  if (!stream) return 0;
  const uint16_t options = theScoreDocumentSettings.playbackOptions;
  for (int attempt = 0; attempt <= kRetryBudget; ++attempt) {
    int at = offset;
    if (!CollectMeasure(header, row, stream, t, &at)) return 0;
    if (!LayoutMeasure(t, StreamRecordAt(stream, 0), options & kGraceBeforeOption, options & kLockOption)) return 0;
    if (!EmitMeasure(header, row, stream, t)) return 0;
    if (!(t.flags & kMeasureBeamsChanged)) break;
  }
  return 1;
}

}  // namespace

int RefreshScoreMidi(ScoreStore* store, ScoreHeader* header) { return RefreshScorePlayback(store, header); }

int RenderRecordPlayback(ScoreHeader* header, int row, int offset, MeasurePlaybackTable* following,
                         MeasurePlaybackTable* asking) {
  (void)following;
  ScoreStore* store = GetCurrentScoreStore();
  BlockCursor* c = CursorRow(header, row);
  if (MidiBridgeDisabled() || !c || !c->staffBlock) return 0;
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  if (!doc) return 0;
  if (!IsScoreMidiSynced(store, header)) {
    RefreshScoreMidi(store, header);
    return 1;
  }
  {
    uint8_t* records = StreamRecordAt(c->staffBlock, 0);
    if (offset >= 0 && offset == StreamSendOffset(c->staffBlock) && RecordGetKind(records + offset) == kKindSend)
      return 1;  // nothing follows the staff's end
  }
  const bool ownsFlag = !g_batchRunning, batch = ownsFlag && !PlaybackBatchRunning();
  g_batchRunning = true;
  const int undo = SetScoreMidiUndoRecording(store, header, 0);
  PooledTable pooled;
  int result = 0;
  bool missingEvent = false;
  if (MeasurePlaybackTable* t = pooled.get()) {
    t->row = static_cast<int16_t>(row);
    t->voicesPerStaff = static_cast<uint8_t>(VoicesPerStaff(c->partBlock));
    CursorPosition saved{};
    CursorSavePosition(header, row, &saved);
    if (!asking && PlaybackFullScoreRender()) {  // a whole render sets the tracks up itself
      MeasurePlaybackTable probe;
      probe.part = c->part;
      probe.playbackStaff = static_cast<int16_t>(GetPlaybackStaffIndex(header, row));
      probe.staff = c->staff;
      SetupStaffVoiceTracks(header, row, probe);
    }
    g_missingEvent = false;
    result = RenderOnce(header, row, offset, *t);
    missingEvent = g_missingEvent;
    SetScoreMidiUndoRecording(store, header, undo);
    // A tie into the next measure renders that measure too, once.
    if (result && (t->flags & kMeasureTieAtEnd) && !asking && !following) {
      const int next = FindNextMeasureEvent(store, header, t->part, t->playbackStaff, t->endEvent);
      int part = 0, page = 0, system = 0, staff = 0, at = 0;
      if (next && GetMeasureEventAddress(store, header, t->part, t->playbackStaff, next, &part, &page, &system, &staff, &at)) {
        if (CursorSeekStaff(header, row, part, page, system, staff, 0, false))
          RenderRecordPlayback(header, row, at, nullptr, t);
        CursorRestorePosition(header, row, &saved);
      }
    }
  } else {
    SetScoreMidiUndoRecording(store, header, undo);
  }
  if (!result) {
    SetScoreMidiSynced(store, header, 0);
    // A barline without its measure event (a score read from a file): the whole score renders.
    if (missingEvent && batch) result = RefreshScoreMidi(store, header);
  }
  if (ownsFlag) g_batchRunning = false;
  if (batch) FinishScoreMidiUpdate(store, header);
  return result;
}

int RenderStaffMeasures(ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return 0;
  const bool batch = !g_batchRunning;
  g_batchRunning = true;
  int result = 1;
  uint8_t* records = StreamRecordAt(c->staffBlock, 0);
  const int send = StreamSendOffset(c->staffBlock);
  for (int at = 0; at < send && result;) {
    const int kind = RecordGetKind(records + at);
    if (kind == kKindSbeg || kind == kKindBarl) result = RenderRecordPlayback(header, row, at);
    c = CursorRow(header, row);
    records = StreamRecordAt(c->staffBlock, 0);
    const int length = records[at + record::kLength];
    if (length <= 0) break;
    at += length;
  }
  if (batch) {
    g_batchRunning = false;
    FinishScoreMidiUpdate(GetCurrentScoreStore(), header);
  }
  return result;
}
