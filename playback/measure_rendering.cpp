#include "playback/measure_rendering.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <type_traits>
#include <vector>

#include "playback/arpeggio_collection.h"
#include "playback/dynamics_rendering.h"
#include "playback/beam_regrouping.h"
#include "playback/glissando_swing.h"
#include "playback/midi_doc_base.h"
#include "playback/measure_tempo.h"
#include "playback/midi_pair_registry.h"
#include "playback/note_pitch.h"
#include "playback/ornament_rendering.h"
#include "playback/output_events.h"
#include "playback/playback_session.h"
#include "playback/score_bridge.h"
#include "playback/score_rendering.h"
#include "playback/span_events.h"
#include "playback/staff_events.h"
#include "playback/stem_length.h"
#include "playback/track_lists_pinned.h"
#include "playback/voice_layout.h"
#include "score/model/block_cursor.h"
#include "score/model/chord_entry_points.h"
#include "score/model/playback_tables.h"
#include "score/model/record_fields.h"
#include "score/model/score_store.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_stream.h"

namespace {

constexpr int kRetryBudget = 5;

// A key signature heard from `time` (render units): in the staff's track and the part's score track.
void InsertMeasureKey(ScoreStore* store, ScoreHeader* header, const MeasurePlaybackTable& t, int32_t time, int key) {
  const int32_t ticks = render::ToTicks(std::max(time, 0));
  InsertKeySignatureEvent(store, header, t.part, t.playbackStaff, ticks, key, t.startEvent);
  InsertKeySignatureEvent(store, header, t.part, -1, ticks, key, t.startEvent, t.playbackStaff);
}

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
  bool sforzando = false, sforzandoUsed = false;
  ArpeggioState arpeggio;
  std::array<bool, render::kVoices> trillInForce{}, hairpinOpen{};
  std::array<uint16_t, render::kVoices> trillPending{};
  std::array<uint8_t, render::kVoices> trillAccidental{}, trillSpeed{};
  bool dynamics = false;
};

// Marks that belong to the next column opened: it takes them, and they are no longer pending.
void ClearPendingMarks(PlaybackColumn& state) {
  state.dynamicSign = 0;
  state.pedal = 0;
  state.crescendoWord = 0;
  state.hairpinStart.fill(0);
  state.hairpinEnd.fill(0);
  state.hairpinTarget.fill(0);
}

// The voice (0-3) or all four of a record's voice byte.
template <typename F>
void ForVoices(int voiceByte, F f) {
  if (voiceByte > 3)
    for (int v = 0; v < 4; ++v) f(v);
  else
    f(voiceByte);
}

}  // namespace

bool IsMeasureBound(int kind) { return kind == kKindBarl || kind == kKindSbeg || kind == kKindSend; }

int CollectMeasure(PlaybackSession& session, ScoreHeader* header, int row, uint8_t* stream, MeasurePlaybackTable& t,
                   int* offset) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !stream || !offset) return 0;
  const int16_t savedRow = t.row;
  const uint8_t voices = t.voicesPerStaff;
  // Reset in place: assigning a fresh table would build one aside and copy all its columns over.
  static_assert(std::is_trivially_destructible_v<MeasurePlaybackTable>);
  new (&t) MeasurePlaybackTable{};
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

  ScoreStore* store = session.store;
  t.startEvent = GetU16(records + start, record::kId);
  // The barline must own its measure event (a score read from a file has none until the whole
  // score is rendered): else nothing is written, and the partner counts as unsynced.
  {
    int part = -1, page = -1, system = -1, staff = -1, at = -1;
    if (!GetMeasureEventAddress(store, header, t.part, t.playbackStaff, t.startEvent, &part, &page, &system, &staff,
                                &at) ||
        page != c->page || system != c->system || staff != c->staff) {
      session.missingEvent = true;
      return 0;
    }
  }
  t.startTime = std::max(0, GetMeasureEventTime(store, header, t.part, t.playbackStaff, t.startEvent)) * render::kUnitsPerTick;
  const bool graceBefore = session.options.GraceBeforeBeat();
  // Whether the last render left this measure's opening grace notes to the measure before.
  if (graceBefore && GetMeasureEventGraceFlag(store, header, t.part, t.playbackStaff, t.startEvent, kGraceStartBit))
    t.flags |= kMeasureStartGrace;
  MeasureEventState carried;
  CollectState cs;
  bool carries = GetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, &carried) != 0;
  // A system's first measure goes on with the state the system before ended with.
  if ((t.flags & kMeasureAtSbeg) &&
      GetPreviousSystemState(store, header, t.part, t.playbackStaff, t.startEvent, &carried)) {
    SetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, carried);
    carries = true;
  }
  if (carries) {
    cs.state.clef = carried.clef;
    cs.state.key = carried.key;
    cs.state.numerator = carried.numerator ? carried.numerator : 4;
    cs.state.log2Denominator = carried.log2Denominator;
    cs.state.ottava = carried.ottava;
    for (int v = 0; v < 4; ++v) {
      t.slurDepth[static_cast<size_t>(v)] = carried.slurDepth[v];
      t.slurLevels[static_cast<size_t>(v)][carried.slurDepth[v] & 3] = carried.slurValue[v];
      cs.state.slurValue[static_cast<size_t>(v)] = carried.slurValue[v];
      cs.hairpinOpen[static_cast<size_t>(v)] = (carried.hairpinsActive >> v) & 1;
    }
    cs.dynamics = carried.hairpinsActive || carried.crescendoPending;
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
      case kKindGrcn: {
        if (kind == kKindVrte) cs.arpeggio = ArpeggioState{};
        if (cs.sforzandoUsed) cs.sforzando = cs.sforzandoUsed = false;
        OpenColumn(t, column, at, kind == kKindGrcn, cs.state);
        if (column >= render::kMaxColumns) return 0;
        PlaybackColumn& opened = t.columns[static_cast<size_t>(column)];
        for (size_t v = 0; v < render::kVoices; ++v) {
          opened.trill[v] = 0;
          opened.trillSpeed[v] = 0;
          if (!cs.trillPending[v] && !cs.trillInForce[v]) continue;
          opened.trill[v] = static_cast<uint8_t>(cs.trillAccidental[v] | 0x08);
          opened.trillSpeed[v] = cs.trillSpeed[v];
          cs.trillPending[v] = 0;
        }
        ClearPendingMarks(cs.state);
        stemSlot = -1;
        break;
      }
      case kKindArpg:
        CollectArpeggioPitches(records, at, send, cs.arpeggio);
        AddOtherStaffArpeggioNotes(header, row, at, cs.arpeggio);
        break;
      case kKindDyns: {
        const int index = r[dynamic::kKind];
        if (index == 1 || index == 2) {
          cs.state.crescendoWord = static_cast<uint16_t>(at);
          cs.dynamics = true;
        } else if (index == 11 || index == 12) {
          cs.sforzando = true;
          cs.sforzandoUsed = false;
        } else {
          cs.state.dynamicSign = static_cast<uint16_t>(at);
        }
        break;
      }
      case kKindTril:
        ForVoices(r[trill::kVoice], [&](int v) {
          cs.trillAccidental[static_cast<size_t>(v)] = r[trill::kKind] & 0x06;
          cs.trillPending[static_cast<size_t>(v)] = static_cast<uint16_t>(at);
          cs.trillSpeed[static_cast<size_t>(v)] = r[trill::kSetting];
          cs.trillInForce[static_cast<size_t>(v)] = true;
        });
        break;
      case kKindTrilEnd:
        ForVoices(r[trill::kVoice], [&](int v) {
          if (!cs.trillInForce[static_cast<size_t>(v)]) return;
          if (col) col->trill[static_cast<size_t>(v)] |= static_cast<uint8_t>(cs.trillAccidental[static_cast<size_t>(v)] | 0x08);
          cs.trillPending[static_cast<size_t>(v)] = 0;
          cs.trillInForce[static_cast<size_t>(v)] = false;
        });
        break;
      case kKindDyna:
      case kKindCres: {
        const bool line = kind == kKindCres;
        ForVoices(r[line ? line_mark::kVoice : hairpin::kVoice], [&](int v) {
          if (cs.hairpinOpen[static_cast<size_t>(v)]) return;
          cs.state.hairpinStart[static_cast<size_t>(v)] = static_cast<uint16_t>(at);
          cs.state.hairpinTarget[static_cast<size_t>(v)] = r[line ? line_mark::kStartValue : hairpin::kLevels];
          cs.hairpinOpen[static_cast<size_t>(v)] = true;
        });
        cs.dynamics = true;
        break;
      }
      case kKindDynaEnd:
      case kKindCresEnd: {
        const bool line = kind == kKindCresEnd;
        ForVoices(r[line ? line_mark_cont::kVoice : hairpin::kVoice], [&](int v) {
          if (!cs.hairpinOpen[static_cast<size_t>(v)]) return;
          uint16_t& end = cs.state.hairpinEnd[static_cast<size_t>(v)];
          end = end ? 0 : static_cast<uint16_t>(at);
          cs.hairpinOpen[static_cast<size_t>(v)] = false;
        });
        cs.dynamics = true;
        break;
      }
      case kKindPedl:
      case kKindPedd:
      case kKindPeddEnd: cs.state.pedal = static_cast<uint16_t>(at); break;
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
        if ((r[stem::kArpeggio] & stem::kInArpeggio) && cs.arpeggio.record) {
          s.arpeggio = cs.arpeggio.record;
          s.arpeggioDirection = cs.arpeggio.direction;
          s.arpeggioSpread = cs.arpeggio.spread;
          s.arpeggioCount = static_cast<uint8_t>(std::min<int>(cs.arpeggio.count, render::kMaxArpeggioPitches));
          std::copy_n(cs.arpeggio.pitches.begin(), s.arpeggioCount, s.arpeggioPitches.begin());
        }
        col->slotCount = static_cast<uint8_t>(std::max<int>(col->slotCount, slot + 1));
        t.maxStems = std::max<uint16_t>(t.maxStems, col->slotCount);
        stemSlot = slot;
        break;
      }
      case kKindNote:
        if (cur) {
          if (r[note::kTie] & note::kTieStarts) cur->flags |= kSlotTied;
          cur->velocity = r[note::kVelocity];
          if (cs.sforzando) {
            cur->velocity = static_cast<uint8_t>(GetDynamicVelocity(12));
            cur->flags |= kSlotSforzando;
            cs.sforzandoUsed = true;
          }
        }
        break;
      case kKindClef: cs.state.clef = r[clef::kValue] & clef::kKindMask; break;
      case kKindKysg:
        cs.state.key = static_cast<int8_t>(r[key_sig::kType] == 1 ? -r[key_sig::kCount] : r[key_sig::kCount]);
        if (column < 0) {  // before the first column: the key of this measure, heard from its start
          MeasureEventState head;
          if (GetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, &head) &&
              head.key != cs.state.key) {
            head.key = cs.state.key;
            SetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, head);
          }
          InsertMeasureKey(store, header, t, t.startTime, cs.state.key);
        }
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
  t.dynamicSign = cs.state.dynamicSign;
  t.pedal = cs.state.pedal;
  t.crescendoWord = cs.state.crescendoWord;
  t.hairpinStart = cs.state.hairpinStart;
  t.hairpinEnd = cs.state.hairpinEnd;
  if (cs.dynamics) t.flags |= kMeasureDynamics;

  t.endEvent = GetU16(records + end, record::kId);
  if (graceBefore && GetMeasureEventGraceFlag(store, header, t.part, t.playbackStaff, t.endEvent, kGraceEndBit))
    t.flags |= kMeasureEndGrace;
  t.endTime = std::max(0, GetMeasureEventTime(store, header, t.part, t.playbackStaff, t.endEvent)) * render::kUnitsPerTick;
  SetMeasureEventRecordOffset(store, header, end, t.part, t.playbackStaff, t.endEvent);
  MeasureEventState out;
  out.clef = t.clef;
  out.key = t.key;
  out.numerator = t.numerator;
  out.log2Denominator = t.log2Denominator;
  out.ottava = t.ottava;
  out.crescendoPending = t.crescendoWord ? 1 : 0;
  for (int v = 0; v < 4; ++v) {
    if (cs.hairpinOpen[static_cast<size_t>(v)]) out.hairpinsActive = static_cast<uint8_t>(out.hairpinsActive | 1 << v);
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
  int port = 0;
  int program = -1;  // percussion notes sound the voice's instrument
};

// What the notes of one measure render with.
struct EmitContext {
  ScoreHeader* header = nullptr;
  PlaybackOptions options;
  bool plain = false;  // no articulations and ornaments
  uint8_t* records = nullptr;  // of the column being emitted
  uint16_t endRecord = 0;
  MeasurePlaybackTable* table = nullptr;
  MarkOutput marks;
  VoiceOutput outputs[render::kVoices];
  int neighbourAbove = -1, neighbourBelow = -1;  // playback staves of the staves around
};

// How the notes of a stem are ornamented: the ornament bits, the auxiliary note's accidental (1
// sharp, 2 flat, 3 natural), the trill speed and the tremolo unit.
struct NoteOrnament {
  int bits = 0, accidental = 0, speed = 0, tremoloUnit = 0;
};

void EmitNote(EmitContext& cx, const PlaybackColumn& col, const PlaybackVoiceSlot& slot, int voice, uint8_t* n,
              int noteOffset, int32_t start, uint32_t length, int velocity, int legato, int accentPercent,
              bool sforzando, bool borrowed, const NoteOrnament& ornament, AccidentalMemory& memory) {
  MeasurePlaybackTable& t = *cx.table;
  const VoiceOutput& out = cx.outputs[voice & 3];
  const int32_t g = render::ToTicks(start);
  int32_t h = render::ToTicks(static_cast<int32_t>(length & render::kLengthMask) + start) - g;
  const bool tieStart = n[note::kTie] & note::kTieStarts;
  if (tieStart && static_cast<uint32_t>(start) + (length & render::kLengthMask) >= (t.length & render::kLengthMask))
    t.flags |= kMeasureTieAtEnd;
  // A rolled chord: each note starts later by its place in the roll and ends with the others.
  const int32_t delay =
      ArpeggioDelay(slot.arpeggioPitches.data(), slot.arpeggioCount, slot.arpeggioSpread, h, n[note::kStep]);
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
  if (n[note::kUnused8] && out.program >= 0) {
    r.pitch = out.program;
    n[note::kUnused8] = static_cast<uint8_t>(out.program);
  } else {
    int clef = col.clef, key = col.key;
    const int neighbour = (n[note::kFlags] & note::kOnStaffAbove)   ? cx.neighbourAbove
                          : (n[note::kFlags] & note::kOnStaffBelow) ? cx.neighbourBelow
                                                                     : -1;
    if (neighbour >= 0)
      GetNeighbourStaffState(cx.marks.store, cx.header, t.part, neighbour, t.startTime / render::kUnitsPerTick + g,
                             &clef, &key);
    r.pitch = ComputeNotePitch(n[note::kStep], clef, n[note::kAccidental], key, memory);
    if (ornament.bits) {
      // The notes a step above and below, with the ornament's own accidental.
      static constexpr uint8_t kAuxiliary[4] = {0, note::kSharp, note::kFlat, note::kNatural};
      const uint8_t aux = kAuxiliary[ornament.accidental & 3];
      AccidentalMemory scratch = memory;
      const int upper = ComputeNotePitch(n[note::kStep] + 1, clef, aux, key, scratch);
      scratch = memory;
      const int lower = ComputeNotePitch(n[note::kStep] - 1, clef, aux, key, scratch);
      FigureNote figure[kMaxFigureNotes];
      const bool trillUp = cx.options.TrillsUp();
      const int count = OrnamentFigure(ornament.bits, start, static_cast<int32_t>(length & render::kLengthMask),
                                       ornament.speed, ornament.tremoloUnit, trillUp, figure);
      const int main = r.pitch;
      const bool tieStart = n[note::kTie] & note::kTieStarts, tieEnd = n[note::kTie] & note::kTieEnds;
      for (int i = 0; i < count; ++i) {
        RenderedNote f = r;
        f.pitch = figure[i].pitch == FigureNote::kUpper ? upper : figure[i].pitch == FigureNote::kLower ? lower : main;
        f.start = figure[i].start;
        f.length = static_cast<uint32_t>(std::max(figure[i].length, 1));
        // The figure continues a tie with its first note and goes on into one with its last.
        f.tieEnd = tieEnd && i == 0;
        f.tieStart = tieStart && i == count - 1;
        f.velocity = velocity ? velocity : note::kDefaultVelocity;
        f.velocityPercent = accentPercent;
        f.sforzando = sforzando;
        f.borrowed = borrowed;
        f.legatoPercent = 0;
        f.ottava = col.ottava;
        InsertRenderedNote(cx.marks.store, cx.header, f);
      }
      if (count > 0) {
        n[note::kMarks] &= static_cast<uint8_t>(~note::kNewNoteMark);
        return;
      }
    }
  }
  r.start = g + delay;
  h -= delay;
  r.length = static_cast<uint32_t>(std::max(h, 0)) | (length & render::kLengthFromSignature);
  r.tieStart = tieStart;
  r.tieEnd = n[note::kTie] & note::kTieEnds;
  r.velocityPercent = accentPercent;
  r.sforzando = sforzando;
  r.borrowed = borrowed;
  r.velocity = velocity ? velocity : note::kDefaultVelocity;
  r.legatoPercent = legato;
  r.ottava = col.ottava;
  r.preview = n[note::kMarks] & note::kNewNoteMark;
  n[note::kMarks] &= static_cast<uint8_t>(~note::kNewNoteMark);
  InsertRenderedNote(cx.marks.store, cx.header, r);
}

void EmitStemNotes(EmitContext& cx, const PlaybackColumn& col, int voice, const PlaybackVoiceSlot& slot, int32_t start,
                   uint32_t length, bool borrowed, AccidentalMemory& memory) {
  uint8_t* records = cx.records;
  const uint8_t* s = records + slot.stem;
  int legato = col.slurValue[static_cast<size_t>(voice & 3)];
  const bool hold = (s[stem::kFermataBowing] & stem::kFermataMask) && !(s[stem::kFermataPlayback] & 0x80);
  const bool plain = cx.plain;
  if (!(slot.flags & kSlotTied) && !plain) {
    if (s[stem::kArticulations] > 63 && !(s[stem::kStaccatoPlayback] & 0x80)) {
      length = (length & ~render::kLengthMask) | ((length & render::kLengthMask) * s[stem::kStaccatoPlayback] / 100);
    } else if ((s[stem::kArticulations] & 0x30) && static_cast<int8_t>(s[stem::kTenutoPlayback]) >= 0) {
      legato = s[stem::kTenutoPlayback];
    }
  }
  const int accent =
      !plain && ((s[stem::kArticulations] >> stem::kAccentShift) & stem::kArticulationMask) ? s[stem::kAccentPlayback] : 0;
  NoteOrnament ornament;
  if (!plain) {
    const StemOrnament own = GetStemOrnament(s);
    const uint8_t trill = col.trill[static_cast<size_t>(voice & 3)];
    ornament.bits = (trill | own.bits) & kOrnamentMask;
    ornament.accidental = own.bits && own.accidental ? own.accidental : (trill >> 1) & 3;
    ornament.speed = col.trillSpeed[static_cast<size_t>(voice & 3)];
    ornament.tremoloUnit = own.tremoloUnit;
  }
  if (hold) InsertHoldMarker(cx.marks, start, 2, s[stem::kFermataPlayback]);
  const int notes = (s[stem::kFlags] & stem::kNoteCountMask) >> stem::kNoteCountShift;
  uint8_t* r = records + slot.stem + s[record::kLength];
  const uint8_t* limit = records + cx.endRecord;
  const bool sf = slot.flags & kSlotSforzando;
  for (int seen = 0; seen < notes && r < limit && r[record::kLength];) {
    const int kind = RecordGetKind(r);
    if (kind == kKindNote) {
      EmitNote(cx, col, slot, voice, r, static_cast<int>(r - records), start, length,
               sf ? GetDynamicVelocity(12) : r[note::kVelocity], legato, accent, sf, borrowed, ornament, memory);
      ++seen;
    } else if (kind == kKindStem || kind == kKindVrte || kind == kKindGrcn) {
      break;
    }
    r += r[record::kLength];
  }
  if (hold) InsertHoldMarker(cx.marks, start + static_cast<int32_t>(length & render::kLengthMask), 1, 0);
}

// The pitch and velocity of a stem's first note; false for a stem without notes.
bool FirstNote(const uint8_t* records, uint16_t endRecord, const PlaybackVoiceSlot& slot, const PlaybackColumn& col,
               AccidentalMemory& memory, int* pitch, int* velocity) {
  const uint8_t* s = records + slot.stem;
  for (const uint8_t* r = s + s[record::kLength]; r < records + endRecord && r[record::kLength]; r += r[record::kLength]) {
    const int kind = RecordGetKind(r);
    if (kind == kKindStem || kind == kKindVrte || kind == kKindGrcn) break;
    if (kind != kKindNote) continue;
    *pitch = ComputeNotePitch(r[note::kStep], col.clef, r[note::kAccidental], col.key, memory);
    *velocity = r[note::kVelocity] ? r[note::kVelocity] : note::kDefaultVelocity;
    return true;
  }
  return false;
}

// The playback staff of the staff `delta` rows from the row's staff; -1 when none.
int NeighbourPlaybackStaff(ScoreHeader* header, int row, int delta) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->systemBlock) return -1;
  uint8_t* table = c->systemBlock + system_block::kStaffTable;
  const int staff = c->staff + delta;
  if (staff < 0 || staff >= staff_table::Count(table)) return -1;
  const int id = staff_table::Entry(table, staff)[staff_table::kId];
  return id < 37 ? id : staff;
}

// The marks pending at a column (or at the measure end) at `time`.
struct PendingMarks {
  uint16_t dynamicSign, pedal, crescendoWord;
  const std::array<uint16_t, render::kVoices>& hairpinStart;
  const std::array<uint16_t, render::kVoices>& hairpinEnd;
};
void EmitColumnMarks(const MarkOutput& out, const PendingMarks& marks, int32_t time, int32_t extent) {
  if (marks.dynamicSign) EmitDynamicSign(out, marks.dynamicSign, time);
  if (marks.pedal) EmitPedalMark(out, marks.pedal, time);
  for (int v = 0; v < render::kVoices; ++v) {
    if (marks.hairpinStart[static_cast<size_t>(v)]) EmitHairpinMark(out, marks.hairpinStart[static_cast<size_t>(v)], time, v);
    if (marks.hairpinEnd[static_cast<size_t>(v)]) EmitHairpinMark(out, marks.hairpinEnd[static_cast<size_t>(v)], time, v);
  }
  if (marks.crescendoWord) EmitDynamicWord(out, marks.crescendoWord, time, extent);
}

// Whether the record at `first` of the staff's opening measure stands more than five spaces after
// its clef, key and time signature (an upbeat's first column stands 1.6-3.7 spaces after them).
bool StandsClearOfTheSigns(const uint8_t* stream, const MeasurePlaybackTable& t, int first) {
  const uint8_t* records = StreamRecordAt(const_cast<uint8_t*>(stream), 0);
  int signsRight = 0;
  bool signs = false;
  for (int at = t.startRecord; at < first;) {
    const uint8_t* r = records + at;
    const int kind = RecordGetKind(r);
    if (kind == kKindClef || kind == kKindKysg || kind == kKindTmsg) {
      signsRight = signs ? std::max<int>(signsRight, record::Extent(r)->right) : record::Extent(r)->right;
      signs = true;
    }
    if (r[record::kLength] <= 0) break;
    at += r[record::kLength];
  }
  const int space = (Get16(stream, stream::kRect + 6) - Get16(stream, stream::kRect + 2)) / 4;
  constexpr int kUpbeatGapSpaces = 5;
  return signs && space > 0 && record::Extent(records + first)->left - signsRight > kUpbeatGapSpaces * space;
}

// Whether the staff's opening measure starts well clear of its clef, key and time signature:
// something stood there that the score lost (a rest or a note recognition missed), so the measure
// is no upbeat. Measured on engraved pages: an upbeat's first column stands 1.6-3.7 staff spaces
// after the start signs; where a leading rest or note was lost, 7-22 spaces.
bool OpensClearOfItsSigns(const uint8_t* stream, const MeasurePlaybackTable& t) {
  if (!t.columnCount) return false;
  return StandsClearOfTheSigns(stream, t, t.columns[0].record);
}

}  // namespace

int EmitMeasure(PlaybackSession& session, ScoreHeader* header, int row, uint8_t* stream, MeasurePlaybackTable& t) {
  ScoreStore* store = session.store;
  uint8_t* records = StreamRecordAt(stream, 0);
  DeleteTrackEventsBetween(store, header, t.part, t.playbackStaff, t.startEvent, 0, 1);
  uint32_t flags = t.length & ~render::kLengthMask;
  // A measure between two barlines with nothing laid in it lasts its time signature: a rest, not a
  // lost bar (at zero length every later measure of the staff would sound a bar early). The pieces
  // before a system's opening barline and after a staff's last one keep no length.
  // So does a staff's opening piece with nothing laid in it whose first barline stands well clear of
  // the start signs: a whole measure whose note was lost (a speckled whole note read as a slur left
  // a later system's first measure empty, and every later measure of the staff sounded a bar
  // early). An opening barline right after the signs still leaves its piece no length. Measured on
  // the fresh pages: played F1 of one abcm2ps page's noisy copy 0.440 -> 0.988 and blurred copy
  // 0.432 -> 0.981; no other copy of the fresh or tuned pages moved.
  // The same holds for a piece from a system's opening barline over its clef and key to a start
  // repeat right after them: it holds the signs alone (it once sounded a silent bar).
  bool signsAlone = false;
  if (t.startPtr && RecordGetKind(t.startPtr) == kKindBarl && t.endPtr)
    for (int at = t.startRecord; at < t.endRecord && records[at + record::kLength] > 0; at += records[at + record::kLength])
      signsAlone |= RecordGetKind(records + at) == kKindClef;
  if (!(t.length & render::kLengthMask) && !(flags & (render::kLengthRepeatMark | render::kLengthMultiRest)) &&
      t.startPtr && t.endPtr && RecordGetKind(t.endPtr) == kKindBarl &&
      ((RecordGetKind(t.startPtr) == kKindBarl && !signsAlone) ||
       ((RecordGetKind(t.startPtr) == kKindSbeg || signsAlone) && StandsClearOfTheSigns(stream, t, t.endRecord))))
    flags |= render::kLengthFromSignature;
  int32_t content = render::ToTicks(static_cast<int32_t>(t.length & render::kLengthMask));
  // Locked, an opening measure that lost its start is laid out as a whole measure, not an upbeat,
  // unless another staff of the part opens with an upbeat that holds what this one kept (a rest
  // lost before the bass's first note under the treble's half-measure upbeat): it lasts that upbeat.
  if ((flags & render::kLengthFromSignature) && t.startTime == 0 && OpensClearOfItsSigns(stream, t))
    content = OpeningUpbeatOnOtherStaff(store, header, t.part, t.playbackStaff, content);
  const int32_t ticks = SetMeasureLength(store, header, t.part, t.playbackStaff, t.startEvent, t.endEvent,
                                         static_cast<uint32_t>(content) | flags, nullptr, nullptr);
  t.length = static_cast<uint32_t>(ticks) * render::kUnitsPerTick;
  if (t.startPtr && RecordGetKind(t.startPtr) == kKindBarl) {
    PutLE32(t.startPtr, 26, static_cast<uint32_t>(ticks));
    MeasureEventState s;
    if (GetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, &s))
      Put16(t.startPtr, 30, static_cast<int16_t>(s.numerator << 8 | (1 << s.log2Denominator)));
  }
  {
    // A key changed inside the measure is heard from its end.
    MeasureEventState head;
    if (GetMeasureEventState(store, header, t.part, t.playbackStaff, t.startEvent, &head) && head.key != t.key)
      InsertMeasureKey(store, header, t, t.startTime + static_cast<int32_t>(t.length & render::kLengthMask), t.key);
  }
  if (session.options.GraceBeforeBeat()) {
    TimeGraceNotesBeforeBeat(t, records);
    // The start event says whether this measure leaves its opening grace notes to the one before,
    // the end event whether this one took the next measure's.
    SetMeasureEventGraceFlag(store, header, t.part, t.playbackStaff, t.startEvent, kGraceStartBit, t.firstEmit > 0);
    SetMeasureEventGraceFlag(store, header, t.part, t.playbackStaff, t.endEvent, kGraceEndBit, t.takenOver > 0);
  }
  GroupMeasureBeams(t, records);
  if (session.options.Swing() && t.columnCount) SwingEighths(records, t);
  EmitContext cx;
  cx.header = header;
  cx.options = session.options;
  cx.plain = session.plainRendering;
  cx.records = records;
  cx.endRecord = t.endRecord;
  cx.table = &t;
  cx.marks.store = store;
  cx.marks.header = header;
  cx.marks.records = records;
  cx.marks.recordCount = StreamSendOffset(stream) + 1;
  cx.marks.part = t.part;
  cx.marks.staff = t.playbackStaff;
  cx.marks.anchor = t.startEvent;
  for (int v = 0; v < render::kVoices; ++v) {
    int port = 0, channel = 0;
    if (VoiceGetChannel(header, row, t.staff, v, &port, &channel)) {
      cx.outputs[v].channel = channel & 15;
      cx.outputs[v].port = port;
    }
    cx.outputs[v].program = VoiceGetEffectiveProgram(header, row, t.staff, v);
    cx.marks.channels[static_cast<size_t>(v)] = cx.outputs[v].channel;
  }
  cx.neighbourAbove = NeighbourPlaybackStaff(header, row, -1);
  cx.neighbourBelow = NeighbourPlaybackStaff(header, row, 1);
  AccidentalMemory memory{};
  const int32_t measureEnd = static_cast<int32_t>(t.length & render::kLengthMask);
  const int last = std::max<int>(t.emitEnd, t.columnCount);
  const int ownColumns = t.columnCount - t.takenOver;
  // The marks of the opening grace columns left to the measure before sound at this one's start.
  for (int i = 0; i < t.firstEmit && i < ownColumns; ++i) {
    const PlaybackColumn& col = t.columns[static_cast<size_t>(i)];
    EmitColumnMarks(cx.marks, {col.dynamicSign, col.pedal, col.crescendoWord, col.hairpinStart, col.hairpinEnd}, 0,
                    measureEnd);
  }
  for (int i = t.firstEmit; i < last && i < render::kMaxColumns; ++i) {
    PlaybackColumn& col = t.columns[static_cast<size_t>(i)];
    const int32_t start = std::min(col.start, measureEnd);
    const bool borrowed = i >= ownColumns;
    if (borrowed && !t.borrowedRecords) break;
    cx.records = borrowed ? t.borrowedRecords : records;
    cx.endRecord = borrowed ? t.borrowedEndRecord : t.endRecord;
    if (col.record && !borrowed) PutLE32(records + col.record, column::kTime, static_cast<uint32_t>(render::ToTicks(start)));
    const bool inside = start < measureEnd;
    if (inside && !borrowed)
      EmitColumnMarks(cx.marks, {col.dynamicSign, col.pedal, col.crescendoWord, col.hairpinStart, col.hairpinEnd}, start,
                      measureEnd);
    for (int v = 0; v < render::kMaxSlots; ++v) {
      const PlaybackVoiceSlot& slot = col.voiceSlots[static_cast<size_t>(v)];
      if (!slot.stem || (slot.flags & kSlotRest)) continue;
      uint32_t length = slot.length;
      if (inside && !(length & render::kLengthFromSignature)) {
        const int32_t room = measureEnd - start;
        if (static_cast<int32_t>(length & render::kLengthMask) > room && !(slot.flags & kSlotTied))
          length = (length & ~render::kLengthMask) | static_cast<uint32_t>(room);
      }
      if (slot.glissando && !borrowed) {
        // A slide starts: kept until its end stem renders the notes between.
        int pitch = 0, velocity = 0;
        const bool notes = FirstNote(cx.records, cx.endRecord, slot, col, memory, &pitch, &velocity);
        if (slot.glissando == 1 && notes) {
          GlissandoStart g;
          g.pitch = pitch;
          g.start = start;
          g.length = length;
          g.startEvent = t.startEvent;
          g.part = t.part;
          g.staff = t.playbackStaff;
          g.channel = cx.outputs[v & 3].channel;
          g.velocity = velocity;
          if (session.glissandi.Store(t.staff, v & 3, g)) continue;
        } else if (slot.glissando == 2 && notes && session.glissandi.Has(t.staff, v & 3)) {
          if (session.glissandi.Emit(store, header, t.staff, v & 3, pitch, velocity, length, t.startEvent)) continue;
        }
      }
      EmitStemNotes(cx, col, v, slot, start, length, borrowed, memory);
    }
    if (!col.grace && inside && !borrowed && col.record) {
      char* text = nullptr;
      if (ScoreCopyLyricText(header, row, col.record, &text) && text)
        InsertLyricEvent(store, header, t.part, t.playbackStaff, col.record, t.startEvent, render::ToTicks(start),
                         text);
      std::free(text);
    }
  }
  // Marks after the last column sound at the measure end, a tick before the barline so that they
  // stay among the measure's own events (the next measure's render keeps them).
  EmitColumnMarks(cx.marks, {t.dynamicSign, t.pedal, t.crescendoWord, t.hairpinStart, t.hairpinEnd},
                  std::max(measureEnd - render::kUnitsPerTick, 0), measureEnd);
  if (t.flags & kMeasureDynamics)
    for (int v = 0; v < render::kVoices; ++v) ClearVoiceDynamics(store, header, t.part, t.playbackStaff, t.startEvent, 0, v);
  return 1;
}

namespace {

// The row's staff voices: the track exists and each voice plays on its channel.
void SetupStaffVoiceTracks(ScoreStore* store, ScoreHeader* header, int row, const MeasurePlaybackTable& t) {
  if (!EnsureScoreTrack(store, header, t.part, t.playbackStaff)) return;
  for (int v = 0; v < 4; ++v) {
    VoiceSettings s;
    if (!VoiceGetChannel(header, row, t.staff, v, &s.port, &s.channel)) continue;
    SetTrackVoiceSettings(store, header, t.part, t.playbackStaff, v, s);
  }
}

// The cursor row a follow-up or the next measure's grace notes are read on.
int SecondRow(int row) { return row < 3 ? row + 1 : row - 1; }

// Collects and lays out the measure that opens with the grace notes this measure's end event
// says it takes, on the second row, with its opening run left to this measure; then appends that
// run to this table. 0 when that measure cannot be collected.
int PullNextMeasureGraceNotes(PlaybackSession& session, ScoreHeader* header, int row, MeasurePlaybackTable& t,
                              MeasurePlaybackTable& next) {
  ScoreStore* store = session.store;
  const int event = FindGraceStartEvent(store, header, t.part, t.playbackStaff, t.endEvent);
  int part = 0, page = 0, system = 0, staff = 0, at = 0;
  if (!event || !GetMeasureEventAddress(store, header, t.part, t.playbackStaff, event, &part, &page, &system, &staff, &at))
    return 1;
  const int second = SecondRow(row);
  if (!CursorSeekStaff(header, second, part, page, system, staff, 0, false)) return 0;
  BlockCursor* c = CursorRow(header, second);
  if (!c || !c->staffBlock) return 0;
  next.row = static_cast<int16_t>(second);
  next.voicesPerStaff = t.voicesPerStaff;
  uint8_t* records = StreamRecordAt(c->staffBlock, 0);
  if (!CollectMeasure(session, header, second, c->staffBlock, next, &at) ||
      !LayoutMeasure(next, records, true, session.options.LockToTimeSignature()))
    return 0;
  if (next.flags & kMeasureVoiceOverflow) session.voiceOverflow = true;
  TimeGraceNotesBeforeBeat(next, records, true);
  TakeOverGraceColumns(t, next, records);
  return 1;
}

// Collect, lay out and emit, again while the emission changes the score's beams. `following` is
// the next measure's table when it gives this one its opening grace notes; else, with grace notes
// before the beat, `spare` takes the next measure when its end event asks for that.
int RenderOnce(PlaybackSession& session, ScoreHeader* header, int row, int offset, MeasurePlaybackTable& t,
               MeasurePlaybackTable* following, MeasurePlaybackTable* spare) {
  BlockCursor* c = CursorRow(header, row);
  uint8_t* stream = c ? c->staffBlock : nullptr;
  if (!stream) return 0;
  const bool graceBefore = session.options.GraceBeforeBeat();
  CursorPosition secondSaved{};
  const bool restoreSecond = graceBefore && !following && CursorSavePosition(header, SecondRow(row), &secondSaved) != 0;
  int result = 1;
  // A following table on this staff's stream moves with the records this render rewrites.
  const BlockCursor* f = following ? CursorRow(header, following->row) : nullptr;
  MeasurePlaybackTable* sameStream = f && f->staffBlock == stream ? following : nullptr;
  session.renderAttempts = 0;
  for (int attempt = 0; attempt <= kRetryBudget && result; ++attempt) {
    int at = offset;
    result = 0;
    ++session.renderAttempts;
    stream = CursorRow(header, row)->staffBlock;  // a rewritten beam may have moved it
    if (!CollectMeasure(session, header, row, stream, t, &at)) break;
    if (graceBefore && t.columnCount) {
      if (following) {
        BlockCursor* f = CursorRow(header, following->row);
        TakeOverGraceColumns(t, *following, f && f->staffBlock ? StreamRecordAt(f->staffBlock, 0) : nullptr);
        if (!t.borrowedRecords) t.columnCount = static_cast<uint16_t>(t.columnCount - t.takenOver), t.takenOver = 0;
      } else if (!spare || !PullNextMeasureGraceNotes(session, header, row, t, *spare)) {
        break;
      }
    }
    if (!LayoutMeasure(t, StreamRecordAt(stream, 0), graceBefore, session.options.LockToTimeSignature())) break;
    if (t.flags & kMeasureVoiceOverflow) session.voiceOverflow = true;
    if (!EmitMeasure(session, header, row, stream, t)) break;
    RewriteMeasureBeams(header, row, t, sameStream, session.changedStems);
    result = 1;
    if (!(t.flags & kMeasureBeamsChanged)) break;
  }
  if (restoreSecond) CursorRestorePosition(header, SecondRow(row), &secondSaved);
  return result;
}

}  // namespace

int RefreshScoreMidi(ScoreStore* store, ScoreHeader* header) { return RefreshScorePlayback(store, header); }

int RenderRecordPlayback(ScoreHeader* header, int row, int offset, MeasurePlaybackTable* following,
                         MeasurePlaybackTable* asking) {
  return RenderRecordPlayback(ProgramPlaybackSession(header), header, row, offset, following, asking);
}

int RenderRecordPlayback(PlaybackSession& session, ScoreHeader* header, int row, int offset,
                         MeasurePlaybackTable* following, MeasurePlaybackTable* asking) {
  ScoreStore* store = session.store;
  BlockCursor* c = CursorRow(header, row);
  if (MidiBridgeDisabled() || session.quiet || !c || !c->staffBlock) return 0;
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
  ActivePlaybackSession active(session);
  const bool ownsFlag = !session.measureBatchRunning, batch = ownsFlag && !session.batchRunning;
  if (batch) session.glissandi.Clear();
  session.measureBatchRunning = true;
  const int undo = SetScoreMidiUndoRecording(store, header, 0);
  MeasureTablePool::Lease pooled(session.tables);
  int result = 0;
  bool missingEvent = false;
  if (MeasurePlaybackTable* t = pooled.get()) {
    t->row = static_cast<int16_t>(row);
    t->voicesPerStaff = static_cast<uint8_t>(VoicesPerStaff(c->partBlock));
    CursorPosition saved{};
    CursorSavePosition(header, row, &saved);
    if (!asking && session.fullScoreRender) {  // a whole render sets the tracks up itself
      MeasurePlaybackTable probe;
      probe.part = c->part;
      probe.playbackStaff = static_cast<int16_t>(GetPlaybackStaffIndex(header, row));
      probe.staff = c->staff;
      SetupStaffVoiceTracks(store, header, row, probe);
    }
    session.missingEvent = false;
    MeasureTablePool::Lease spare(session.tables);
    {
      // A measure rendered on its own walks its track once per note: keep the lists locked.
      std::optional<TrackListsPinned> pinned;
      if (ownsFlag) pinned.emplace(doc);
      result = RenderOnce(session, header, row, offset, *t, following, spare.get());
    }
    if (result) ApplyTempoCurveToMeasure(header, *t);
    missingEvent = session.missingEvent;
    SetScoreMidiUndoRecording(store, header, undo);
    // A measure that leaves its opening grace notes to the measure before, or left them at its last
    // render, renders that one again, which takes them over or drops them; that render asks nothing
    // further.
    if (result && session.options.GraceBeforeBeat() && !following && !asking &&
        (t->firstEmit > 0 || (t->flags & kMeasureStartGrace)) && t->startTime > 0) {
      const int previous = FindPreviousMeasureEvent(store, header, t->part, t->playbackStaff, t->startEvent);
      int part = 0, page = 0, system = 0, staff = 0, at = 0;
      const int second = SecondRow(row);
      CursorPosition secondSaved{};
      if (previous &&
          GetMeasureEventAddress(store, header, t->part, t->playbackStaff, previous, &part, &page, &system, &staff, &at) &&
          CursorSavePosition(header, second, &secondSaved)) {
        if (CursorSeekStaff(header, second, part, page, system, staff, 0, false))
          result = RenderRecordPlayback(session, header, second, at, t, nullptr);
        CursorRestorePosition(header, second, &secondSaved);
      }
    }
    // A tie into the next measure renders that measure too, once.
    if (result && (t->flags & kMeasureTieAtEnd) && !asking && !following) {
      const int next = FindNextMeasureEvent(store, header, t->part, t->playbackStaff, t->endEvent);
      int part = 0, page = 0, system = 0, staff = 0, at = 0;
      if (next && GetMeasureEventAddress(store, header, t->part, t->playbackStaff, next, &part, &page, &system, &staff, &at)) {
        if (CursorSeekStaff(header, row, part, page, system, staff, 0, false))
          RenderRecordPlayback(session, header, row, at, nullptr, t);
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
  if (ownsFlag) session.measureBatchRunning = false;
  if (batch) FinishScoreMidiUpdate(store, header);
  return result;
}

int RenderStaffMeasures(ScoreHeader* header, int row) { return RenderStaffMeasures(ProgramPlaybackSession(header), header, row); }

int RenderStaffMeasures(PlaybackSession& session, ScoreHeader* header, int row) {
  BlockCursor* c = CursorRow(header, row);
  if (!c || !c->staffBlock) return 0;
  ActivePlaybackSession active(session);
  const bool batch = !session.measureBatchRunning;
  session.measureBatchRunning = true;
  int result = 1;
  uint8_t* records = StreamRecordAt(c->staffBlock, 0);
  const int send = StreamSendOffset(c->staffBlock);
  for (int at = 0; at < send && result;) {
    const int kind = RecordGetKind(records + at);
    if (kind == kKindSbeg || kind == kKindBarl) result = RenderRecordPlayback(session, header, row, at);
    c = CursorRow(header, row);
    records = StreamRecordAt(c->staffBlock, 0);
    const int length = records[at + record::kLength];
    if (length <= 0) break;
    at += length;
  }
  if (batch) {
    session.measureBatchRunning = false;
    FinishScoreMidiUpdate(session.store, header);
  }
  return result;
}
