// The entry of a MIDI-to-score conversion: the options dialog, the layout of measures, systems and
// pages, the empty score frame, the walk over tracks or channels and the finishing passes.
#include "playback/links/midi_conversion.h"

#include <QApplication>
#include <QFileInfo>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/ui/modal.h"
#include "playback/links/midi_to_enf_dlg.h"
#include "playback/links/score_write_back.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_document_factory.h"
#include "playback/score_rendering.h"
#include "playback/tempo_buffer.h"
#include "score/document/emf_score.h"
#include "score/engine/note_address.h"
#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/engine/score_setup.h"
#include "score/engine/score_setup_tables.h"
#include "score/model/barline_cleanup.h"
#include "score/model/block_cursor.h"
#include "score/model/model_services.h"
#include "score/model/record_fields.h"
#include "score/model/record_kinds.h"
#include "score/model/score_blocks.h"
#include "score/model/staff_definitions.h"
#include "score/model/staff_respacing.h"
#include "score/model/staff_stream.h"
#include "score/model/voice_solo.h"
#include "shell/message_box.h"
#include "shell/progress_dialog.h"

namespace {

// Null while no conversion runs. BuildScoreFromMidDoc sets it and puts the former value back at
// its end.
MidiConversionContext* g_current = nullptr;
// Outlives a conversion, so the next dialog opens with the voice count chosen last.
int g_maxVoices = 2;

constexpr unsigned kStage1 = 259, kStage2 = 262, kStage3 = 263;
constexpr unsigned kErrorCaption = 24642, kTooManyTracks = 24663, kTooManyTracksCaption = 24664,
                   kTooManyPages = 24665, kPartName = 24705, kNothingToConvert = 24723, kSingleVoice = 24743,
                   kDrumPattern = 63043, kProgramCaption = 12;
// The grouping bits of every converted staff: "last of its group" in the barline triple (0x04),
// and bit 3, outside the three triples, which the score keeps. With "first of group" clear, each
// staff's barline reaches up into the gap above it, so barlines run through the whole system; no
// bracket or brace is drawn.
constexpr int kConvertedStaffGroups = 12;
constexpr int kPageWidth = 2550, kPageHeight = 3300, kMargin = 100, kUsableHeight = 2700;

int Round(double x) { return static_cast<int>(x + 0.5); }
int Floor(double x) { return static_cast<int>(x); }

int Ask(unsigned textId, unsigned captionId, unsigned buttons) {
  return ScoreMessages().ShowMessage(LoadResString(textId), LoadResString(captionId), buttons);
}

// Bit c stands for channel c. A null track has no channels, so results of GetTrack can be passed
// straight in.
uint32_t TrackChannels(CMidiTrack* track) { return track ? track->channel_use_mask() & 0xFFFF : 0; }

// The last tick inside the song, so that an end exactly on a barline does not open another
// measure; 0 for an empty song.
int32_t SongLastTick(MidiDocBase& doc) { return std::max<int32_t>(0, doc.sequence.GetEndTime() - 1); }

}  // namespace

MidiConversionContext* CurrentConversion() { return g_current; }
// Marks are given for the header under conversion only; any other score gets 0 even while a
// conversion runs.
uint8_t ConversionMarks(const ScoreHeader* header) {
  return g_current && header && g_current->header == header ? g_current->marks : 0;
}
int GetMaxVoices() { return g_maxVoices >= 1 && g_maxVoices <= 4 ? g_maxVoices : 2; }
void SetMaxVoices(int count) { g_maxVoices = count >= 1 && count <= 4 ? count : 2; }

// Turns a list index into divisions of a whole note: index 6 gives 16, which is 120 ticks when a
// whole note has 1920. An index outside the table also gives 16.
int GridDivisions(int index) {
  static constexpr int kSteps[10] = {128, 1, 2, 4, 8, 24, 16, 48, 32, 96};
  return index >= 0 && index < 10 ? kSteps[index] : 16;
}

// Channel 9, the drums, is left out: a mask of 0x0203 has channels 0, 1 and 9 and counts 2.
int CountMelodicChannels(uint32_t mask) {
  int n = 0;
  for (int c = 0; c < 16; ++c) n += (c != 9 && (mask & (1u << c))) ? 1 : 0;
  return n;
}

// Starts after track 0, and counts tracks that use channel 9 and no other.
int CountDrumOnlyTracks(MidiDocBase& doc) {
  int n = 0;
  for (int t = doc.sequence.GetNextTrackIndex(0); t != 127 && t >= 0; t = doc.sequence.GetNextTrackIndex(t))
    if (TrackChannels(doc.sequence.GetTrack(t)) == (1u << 9)) ++n;
  return n;
}

int RunMidiToEnfDialog(CMidiToEnfDlg& dialog) { return RunModal(dialog) == QDialog::Accepted ? 1 : 0; }

// ---- Layout ----

int CheckConversionLayout(MidiConversionContext& ctx, MidiDocBase& doc) {
  // Shares out the page height between staves and gaps. In what follows n is the staves per
  // system, s the staff height, g the systems per page, S the gap between staves and Y the gap
  // between systems. Returns 1 when the layout stands, 0 to give up and -1 to ask for the options
  // again.
  const bool autoAuto = ctx.measuresPerSystem == 0 && ctx.systemsPerPage == 0;
  // With several tracks, track 0 gets no staff, as the conversion starts at track 1.
  int n = doc.sequence.GetTrackCount() - 1;
  if (ctx.singleTrack) n = ctx.byChannel ? CountMelodicChannels(doc.sequence.EventChannelMask()) : 1;
  n = std::max(1, n);
  if (n > 31) {
    Ask(kTooManyTracks, kTooManyTracksCaption, MB_OK);
    return 0;
  }
  ctx.staves = n;
  const bool fine = ctx.gridSteps == 32 || ctx.gridSteps == 64 || ctx.gridSteps == 96;
  if (ctx.measuresPerSystem == 0 && ctx.systemsPerPage != 0) ctx.measuresPerSystem = fine ? 2 : 3;
  const int measures = std::max(1, ctx.measureCount);
  int s = 64;
  if (autoAuto) {
    ctx.measuresPerSystem = fine ? 3 : 4;
    s = 40;
    // Both the size and the measure count change under this condition. With 4 staves, 100 measures
    // and a coarse grid, s goes from 40 to 56 and then 72, and the measures per system from 4 to
    // 3.
    if (n < 16 && measures < 220) s = 56, --ctx.measuresPerSystem;
    if (n < 8 && measures < 150) s += 16;
  } else if (ctx.systemsPerPage == 0) {
    s = 40;
    if (n < 12 && measures < 220) s = 56;
    if (n < 8 && measures < 150) s += 16;
  }
  int g = ctx.systemsPerPage;
  if (g == 0) {
    // A system is n staves with gaps of two staff heights: 4 staves of 72 make 720. Two such
    // systems fit, so the next line gives 1980 / 936 + 0.1, cut to 2, plus 1: three systems.
    const int height = Round((2.0 * (n - 1) + n) * s);
    g = 2 * height + 2 * s <= kUsableHeight ? Floor((kUsableHeight - height) / double(3 * s + height) + 0.1) + 1 : 1;
  }
  // f is the staff gap in staff heights, q the system gap in staff gaps.
  double f = 2.0, q = 1.5;
  if (g == 1 && n > 1) {
    // A lone system stretches its gaps to fill the page, up to three staff heights. The test for n
    // > 1 keeps the divisor from being 0.
    f = std::min((kUsableHeight - n * s) / (n - 1), 3 * s) / double(s);
  } else if (g >= 2) {
    if (!autoAuto) {
      s = Round(kUsableHeight / (3.0 * (g - 1) + 2.0 * (n - 1) * g + double(n) * g));
      // Keeps the size a multiple of 8 from 8 to 72. With 8 systems of 4 staves the line above
      // gives 27, which becomes 24.
      s = std::min(s, 72) / 8 * 8;
      s = std::max(s, 8);
    }
    // The height left over per system gap, in units of two staff heights. With 3 systems of 4
    // staves of 72 it is 540 / 2 / 144 = 1.875. That is over 1.8, so both kinds of gap share the
    // space at 1 to 1.8, and 1836 / 12.6 gives staff gaps of 145.
    const double u = (Round(kUsableHeight - double(g) * n * s - 2.0 * s * (n - 1) * g) / (g - 1)) / (2.0 * s);
    if (u > 1.8) {
      f = Floor((kUsableHeight - double(g) * n * s) / ((n - 1.0) * g + 1.8 * (g - 1))) / double(s);
      q = 1.8;
    } else {
      f = 2.0;
      q = u;
    }
  }
  int S = Round(f * s);
  int Y = Round(S * q);
  // Holds the system gap to 1.8 staff gaps once both are whole numbers, by spreading their total
  // height over all gaps again.
  if (S > 0 && double(Y) / S > 1.8) {
    const double b = double(n - 1) * g;
    S = Floor((double(Y) * (g - 1) + b * S) / (1.8 * (g - 1) + b));
    Y = Floor(1.8 * S);
  }
  ctx.staffSize = s;
  // An eighth of the staff height, rounded: 72 gives 9 and 40 gives 5.
  ctx.noteStep = (s + 4) / 8;
  ctx.staffSpacing = S;
  ctx.systemSpacing = Y;
  ctx.systemsPerPage = g;
  const int perPage = ctx.measuresPerSystem * g;
  // Rounds up: 100 measures at 3 per system and 3 systems a page need 12 pages. The 34 systems
  // less the 33 on full pages leave 1 for the last page.
  ctx.pageCount = std::max(1, (measures + perPage - 1) / perPage);
  ctx.systemsOnLastPage =
      (measures + ctx.measuresPerSystem - 1) / ctx.measuresPerSystem - (ctx.pageCount - 1) * g;
  ctx.barlines.assign(static_cast<size_t>(ctx.measuresPerSystem) + 1, 0);
  for (int i = 0; i < ctx.measuresPerSystem; ++i) ctx.barlines[static_cast<size_t>(i)] = 100 + i * (2350 / ctx.measuresPerSystem);
  // Set outright, because the whole-number division above may fall short. With 3 measures the
  // barlines are 100, 883, 1666 and 2449.
  ctx.barlines.back() = 2449;
  if (ctx.pageCount > 64) return Ask(kTooManyPages, 0, MB_OKCANCEL) == IDOK ? -1 : 0;
  return 1;
}

// ---- Frame ----

namespace {

// The score, its part and each page get the same twelve words from here, so their formats agree.
void SetFormat(uint8_t* format) {
  static constexpr int kWords[12] = {1, 4, 1, 3, 300, 4, kPageWidth, kPageHeight, kMargin, kMargin, kMargin, kMargin};
  for (int i = 0; i < 12; ++i) Put16(format, static_cast<size_t>(2 * i), static_cast<int16_t>(kWords[i]));
}

// The kind is 0 for the first page, 1 for a middle one and 2 for the last. A single page comes in
// as 2, so the page count is tested as well to give it the first page's layout.
int BuildConversionPage(MidiConversionContext& ctx, int kind) {
  ScoreHeader* h = ctx.header;
  if (!ScoreInsertPage(ctx.store, h, PrepareAppend(h, kDepthPage))) return 0;
  SetFormat(h->rows[0].pageBlock + page_block::kPageFormat);
  const int n = ctx.staves, s = ctx.staffSize;
  const int systems = kind == 2 ? ctx.systemsOnLastPage : ctx.systemsPerPage;
  const bool first = kind == 0 || ctx.pageCount == 1;
  int top = first ? 500 : 300;
  int squeeze = 0;
  if (first) {
    const int count = ctx.systemsPerPage * n;
    // The first page starts 200 units lower, and this takes them back from the staff steps,
    // rounded up. With 3 systems of 4 staves it is 210 / 11 = 19.
    squeeze = count > 1 ? (count + 198) / (count - 1) : 0;  // one staff on one system a page: nothing to divide
  }
  // The distance from one staff top to the next, at least one unit more than the staff height, so
  // staves cannot overlap after the squeeze.
  const int step = std::max(s + 1, s + ctx.staffSpacing - squeeze);
  for (int y = 0; y < systems; ++y) {
    const int bottom = top + (n - 1) * step + s;
    ShortRect rect{};
    rect.Assign(100, static_cast<int16_t>(top), 2450, static_cast<int16_t>(bottom));
    if (!ScoreInsertSystem(ctx.store, h, PrepareAppend(h, kDepthSystem), &rect)) return 0;
    for (int i = 0; i < n && i < 33; ++i) {
      RECT r{100, top + i * step, 2450, top + i * step + s};
      if (!InsertScoreStaff(*ctx.score, PrepareAppend(h, kDepthStaff), &r)) return 0;
      ctx.score->SetStaffRect(0, r);
      // Steps back to the system, so the next staff is appended beside this one. The calls after
      // the staves and after the systems do the same for the page and the part.
      CursorLeaveTo(h, 0, kDepthSystem);
    }
    ctx.score->SetSystemRect(0, RECT{100, top, 2450, bottom});
    CursorLeaveTo(h, 0, kDepthPage);
    top = bottom + ctx.systemSpacing;
  }
  CursorLeaveTo(h, 0, kDepthPart);
  return 1;
}

}  // namespace

int BuildConversionFrame(MidiConversionContext& ctx) {
  ScoreHeader* h = ctx.header;
  SetFormat(h->pageFormat);
  const QByteArray name = LoadResString(kPartName).toLatin1();
  CursorLeaveTo(h, 0, kDepthScore);
  if (!InsertScorePartBlock(*ctx.score, PrepareAppend(h, kDepthPart), name.constData(), name.constData())) return 0;
  uint8_t* part = h->rows[0].partBlock;
  SetFormat(part + part_block::kPageFormat);
  const int kind = std::max(0, StaffKindTableFindOrAdd(h->staffKinds, 5, ctx.staffSize, 0));
  uint8_t* table = part + part_block::kStaffTable;
  std::memset(table, 0, staff_table::kSize);
  Put16(table, staff_table::kSet, 1);
  Put16(table, staff_table::kCount, static_cast<int16_t>(ctx.staves));
  for (int i = 0; i < ctx.staves; ++i) {
    uint8_t* e = staff_table::Entry(table, i);
    e[staff_table::kId] = static_cast<uint8_t>(i);
    e[staff_table::kPosition] = static_cast<uint8_t>(i);
    e[staff_table::kKind] = static_cast<uint8_t>(kind);
    // The distance below a staff; the last staff carries the gap to the next system.
    Put16(e, staff_table::kDistance,
          static_cast<int16_t>(i + 1 < ctx.staves ? ctx.staffSpacing : ctx.systemSpacing));
    Put16(e, staff_table::kGroups, kConvertedStaffGroups);
  }
  for (int p = 0; p < ctx.pageCount; ++p) {
    // The last page is tested first, so a one-page score gets kind 2 and its system count comes
    // from systemsOnLastPage.
    const int kind = p == ctx.pageCount - 1 ? 2 : p == 0 ? 0 : 1;
    if (!BuildConversionPage(ctx, kind)) return 0;
  }
  // Leaves the cursor on the first staff; if that staff cannot be reached the frame counts as
  // failed.
  return CursorSeekStaff(h, 0, 0, 0, 0, 0, 0, false) ? 1 : 0;
}

int CloseMidDocFrames(MidiDocBase& doc) { return doc.CloseViewFrames(); }

// Gives each staff the program name, and its voices the output, channel and mixer settings of the
// channel it was made from. Channels are walked in rising order, so when several share a staff the
// highest one's settings stand.
void SetupConversionInstruments(MidiConversionContext& ctx) {
  MidiDocBase& doc = *ctx.doc;
  ScoreHeader* h = ctx.header;
  LoadInstrumentTable(h->instruments);
  uint8_t* part = h->rows[0].partBlock;
  int running = 0;
  for (int c = 0; c < 16; ++c) {
    if (ctx.singleTrack && c == 9) continue;
    for (int t = 0; t < doc.sequence.TrackArraySize(); ++t) {
      CMidiTrack* track = doc.sequence.GetTrack(t);
      if (!track || !(TrackChannels(track) & (1u << c))) continue;
      // The drums of a track that also plays other channels stay unnotated: its staff holds the
      // other notes, and would play them as drums on channel 10.
      if (c == 9 && (TrackChannels(track) & ~(1u << 9))) continue;
      // By channel, staves are numbered in the order the channels turn up, the same order in which
      // BuildScoreFromMidDoc converts them; the two loops have to agree. With several tracks, the
      // staff follows from the track number.
      int staff = ctx.singleTrack ? running++ : t - ctx.firstTrack;
      if (ctx.singleTrack && !ctx.byChannel) staff = 0;
      if (staff < 0 || staff >= ctx.staves) continue;
      std::string programName;
      const int program = track->GetProgramAt(c, &programName);
      const QByteArray text = FormatProgramName(program, 0).toLatin1();
      CursorSeekStaff(h, 0, 0, 0, 0, staff, 0, false);
      StaffSetOwnNames(h, 0, staff, text.constData(), text.left(15).constData());
      // The low four bits of the pair are a channel and the next four the output: 0x23 has output
      // 2.
      const int pair = track->channel_map(c) & 511;
      const ChannelState& state = doc.channels[static_cast<size_t>(pair)];
      const int output = (pair >> 4) & 0x0F;
      for (int v = 0; v < ctx.voiceCount; ++v) {
        uint8_t* voice = PartVoiceRecord(part, staff, v);
        if (!voice) continue;
        voice[voice_record::kOutput] = static_cast<uint8_t>(output);
        voice[voice_record::kChannel] = static_cast<uint8_t>(c);
        voice[voice_record::kInUse] = 1;
        voice[voice_record::kProgram] = static_cast<uint8_t>(program);
        voice[voice_record::kMute] = (state.flags & 0x80) ? 1 : 0;
        voice[voice_record::kVolume] = state.volume;
        // Pan is stored around 0: a centre of 64 becomes 0, and 0 becomes -64 in a signed byte.
        voice[voice_record::kPan] = static_cast<uint8_t>(state.pan - 64);
        voice[voice_record::kTranspose] = static_cast<uint8_t>(state.transposition);
        // The voice's flags cleared: it plays its own program and the channel's transposition,
        // never the instrument's defaults, since the song's keys are already sounding pitches.
        voice[voice_record::kProgramUnset] = 0;
        voice[voice_record::kTransposeUnset] = 0;
      }
      // The song's solo channel becomes the score's solo pair.
      if (doc.soloChannel != MidiDocumentCore::kNoChannel && pair == (doc.soloChannel & 511))
        ScoreSetSoloPair(h, output, c);
    }
  }
  CursorLeaveTo(h, 0, kDepthPart);
}

// Replaces the score's tempo graph with the tempo events of track 0. The buffer is stored even
// when there are none, so old entries do not remain.
void CopyTempoToGraph(MidiConversionContext& ctx) {
  MidiDocBase& doc = *ctx.doc;
  CGrCtTempoBuffer buffer(ctx.score);
  buffer.ClearEntries();
  CMidiTrack* track = doc.sequence.GetTrack(0);
  const int resolution = std::max(1, static_cast<int>(doc.wholeNoteTicks));
  if (track) {
    CGlobalList& events = track->events();
    for (ListPos pos = events.GetHeadPosition(); pos != 0; pos = events.NextIndex(pos)) {
      CMidiEvent* e = track->GetEventAt(pos);
      if (!e || !e->IsMetaType(kMetaTempo) || e->GetDataLength() < 3) continue;
      const uint8_t* d = e->GetDataPointer();
      // MIDI gives a tempo as three bytes, highest first, in microseconds per quarter note: 07 A1
      // 20 is 500000, or 120 beats a minute. Zero is skipped, as it would be a divisor below.
      const uint32_t micros = (uint32_t{d[0]} << 16) | (uint32_t{d[1]} << 8) | d[2];
      if (micros == 0) continue;
      const int32_t time = e->GetTime();
      const int measure = std::max(0, doc.measureMap.FindByTick(time));
      TempoEntry entry{};
      entry.nMeasure = static_cast<int16_t>(measure + 1);
      // The place within the measure in 384ths of a whole note: 480 ticks in, at 1920 to the whole
      // note, gives 96.
      entry.dX = static_cast<uint32_t>(Round((time - doc.measureMap.GetStart(measure)) * 384.0 / resolution));
      entry.nValue = static_cast<int16_t>(std::clamp(Round(60000000.0 / micros), 1, 32767));
      buffer.InsertEntry(entry, false);
    }
  }
  buffer.StoreEntries();
}

namespace {

// The rests of a chord column's other voices moved clear of its notes: those before a stem with
// notes above the notes, those after the last one below them (y grows downwards).
void MoveColumnRests(MidiConversionContext& ctx, uint8_t* stream, const std::vector<int>& stems) {
  const int gap = 2 * ctx.noteStep, half = ctx.staffSize / 2;
  auto extent = [stream](int offset) { return record::Extent(StreamRecordAt(stream, offset)); };
  auto holdsNotes = [stream](int offset) {
    return ((StreamRecordAt(stream, offset)[stem::kFlags] & stem::kNoteCountMask) >> stem::kNoteCountShift) != 0;
  };
  int bandTop = INT_MAX, bandBottom = INT_MIN;
  size_t firstPending = 0;
  int lastWithNotes = -1;
  for (size_t i = 0; i < stems.size(); ++i) {
    if (!holdsNotes(stems[i])) continue;
    bandTop = std::min<int>(bandTop, extent(stems[i])->top);
    bandBottom = std::max<int>(bandBottom, extent(stems[i])->bottom);
    // Works upwards from the stem nearest the notes, each rest resting on the one placed before
    // it. With notes starting at 200, a gap of 18 and a half staff of 36, the nearest rest spans
    // 146 to 182 and the next 92 to 128.
    for (size_t k = i; k-- > firstPending;) {
      ShortRect* r = extent(stems[k]);
      const int bottom = std::min<int>(bandTop, extent(stems[k + 1])->top - gap);
      r->bottom = static_cast<int16_t>(bottom);
      r->top = static_cast<int16_t>(bottom - half);
    }
    // Rests after this stem wait for the next stem with notes and go above it; those with none to
    // come are handled by the last loop.
    firstPending = i + 1;
    lastWithNotes = static_cast<int>(i);
  }
  // A column of rests alone keeps its first rest in place and stacks the others below it.
  if (lastWithNotes < 0) {
    bandTop = extent(stems[0])->top, bandBottom = extent(stems[0])->bottom;
    lastWithNotes = 0;
  }
  for (size_t k = static_cast<size_t>(lastWithNotes) + 1; k < stems.size(); ++k) {
    ShortRect* r = extent(stems[k]);
    const int top = std::max<int>(bandBottom, extent(stems[k - 1])->bottom + gap);
    r->top = static_cast<int16_t>(top);
    r->bottom = static_cast<int16_t>(top + half);
  }
}

// Works in an order that matters: rests are moved while the offsets gathered in the first walk
// still hold, ties are then made and may insert records, and chords and beams are laid out last,
// with offsets read anew.
void RelayoutStaffVoices(MidiConversionContext& ctx) {
  ScoreHeader* h = ctx.header;
  uint8_t* stream = CursorStream(h, 0);
  if (!stream) return;
  const int voices = ctx.voiceCount >= 1 && ctx.voiceCount <= 4 ? ctx.voiceCount : 2;
  std::vector<int> columns;
  std::vector<std::vector<int>> stems;
  std::vector<int> tied;
  ForEachRecord(stream, 0, [&](int offset, uint8_t* rec) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindVrte) {
      columns.push_back(offset);
      stems.emplace_back();
    } else if (kind == kKindStem && !stems.empty()) {
      // Stems beyond the voice count are left out of the column and not moved.
      if (static_cast<int>(stems.back().size()) < voices) stems.back().push_back(offset);
    } else if (kind == kKindNote) {
      if (rec[note::kTie] & note::kTieStarts) tied.push_back(offset);
    } else if (kind < kStructuralKinds && kind != kKindBeam && kind != kKindBeamCont && kind != kKindTupl &&
               kind != kKindTupCont && kind != kKindArpg) {
      // A record of another kind ends the column, so stems on either side of it are not stacked
      // against each other.
      if (!stems.empty() && !stems.back().empty()) stems.emplace_back(), columns.push_back(-1);
    }
    return true;
  });
  for (const std::vector<int>& column : stems)
    if (column.size() > 1) MoveColumnRests(ctx, stream, column);
  // Ties from the last note backwards: a tie record inserted moves only what follows it.
  for (auto it = tied.rbegin(); it != tied.rend(); ++it) {
    // The stream is fetched again for each tie, so no pointer from before an insertion is used.
    uint8_t* rec = StreamRecordAt(CursorStream(h, 0), *it);
    if (!rec || RecordGetKind(rec) != kKindNote) continue;
    // The mark written during the conversion is cleared first and TieNotes makes the tie afresh. A
    // note whose address does not resolve to this very offset is passed over and stays untied.
    rec[note::kTie] = 0;
    CNoteAddress first(ctx.score, 0, *it);
    if (first.noteOffset != *it) continue;
    int out[3] = {-1, -1, -1};
    ctx.score->TieNotes(first, nullptr, 0, out, false);
  }
  ctx.score->RelayoutStaffChords(true, 1, 0);
  // Beam lines follow the stems as they now stand.
  std::vector<int> beamStems;
  // A beam belongs to the last stem met before it. The stems are gathered first and laid out after
  // the walk, so the stream does not change under it.
  int lastStem = -1;
  ForEachRecord(CursorStream(h, 0), 0, [&](int offset, uint8_t* rec) {
    const int kind = RecordGetKind(rec);
    if (kind == kKindStem) lastStem = offset;
    if (kind == kKindBeam && lastStem >= 0) beamStems.push_back(lastStem);
    return true;
  });
  for (int stemOffset : beamStems) ctx.score->LayoutBeam(stemOffset, 0, 0);
}

}  // namespace

// Stage 3: every staff's chord columns with the rests of the other voices moved clear of the notes,
// the ties written during the conversion made again with their partners, and the columns laid out.
void RelayoutVoicesPass(MidiConversionContext& ctx) {
  ScoreHeader* h = ctx.header;
  SetProgressText(LoadResString(kStage3));
  // Each level ends when there is no next page, system or staff to enter. Every successful enter
  // needs its leave before the next index is tried.
  for (int page = 0; CursorEnterPage(h, 0, page); ++page) {
    for (int system = 0; CursorEnterSystem(h, 0, system); ++system) {
      for (int staff = 0; CursorEnterStaff(h, 0, staff); ++staff) {
        RelayoutStaffVoices(ctx);
        CursorLeaveStaff(h, 0);
        if (theProgressDlg) StepProgress();
      }
      CursorLeaveSystem(h, 0);
    }
    CursorLeavePage(h, 0);
  }
  CursorLeaveTo(h, 0, kDepthPart);
}

// ---- Entry ----

// The conversion writes no arpeggio, so it lays none out.
int BuildScoreFromMidDoc(ScoreStore* store, CEMFScore* score, MidiDocBase* doc, int* error) {
  *error = 0;
  if (!store || !score || !doc) return 0;
  auto ctx = std::make_unique<MidiConversionContext>();
  // Kept so that the end of the function can put it back, also when a conversion was already
  // running.
  MidiConversionContext* before = g_current;
  g_current = ctx.get();
  ctx->doc = doc;
  ctx->store = store;
  ctx->score = score;
  ctx->header = score->GetHeader();
  ctx->wholeNoteTicks = std::max<int>(1, doc->wholeNoteTicks);
  ctx->gridSteps = std::max<int>(1, ctx->wholeNoteTicks / std::max<int32_t>(1, doc->snapStep));
  // Playback rendering is off from here until the end, apart from the one rendering in stage 2.
  // There is no return in between; an added one would have to switch it on again and restore
  // g_current.
  EnablePlaybackRendering(0);
  // The map must reach the last tick before it is asked for that tick's measure.
  doc->measureMap.ExtendToTick(SongLastTick(*doc));
  ctx->measureCount = std::max(1, doc->measureMap.FindByTick(SongLastTick(*doc)) + 1);
  ctx->nextX.assign(static_cast<size_t>(ctx->measureCount) + 20, 0);
  ctx->closeX.assign(static_cast<size_t>(ctx->measureCount) + 20, 0);
  ctx->keyX.assign(static_cast<size_t>(ctx->measureCount) + 20, 0);
  const int trackCount = doc->sequence.GetTrackCount();
  ctx->singleTrack = trackCount == 1 ? 1 : 0;
  // A lone track is converted wherever it stands; with several, track 0 is passed over.
  ctx->firstTrack = ctx->singleTrack ? doc->sequence.GetFirstTrackIndex() : 1;
  int result = 0;
  std::unique_ptr<CMidiToEnfDlg> dialog;
  const uint32_t channels = doc->sequence.EventChannelMask() & 0xFFFF;
  // A song with no channel but the drums, or with none at all, has nothing to notate. The caller
  // chooses the message from this error.
  if (CountMelodicChannels(channels) == 0) {
    *error = 1;
  } else {
    // Not owned by the window active now: a message box or progress window may go meanwhile and
    // would take the dialog with it.
    dialog = std::make_unique<CMidiToEnfDlg>(nullptr);
    int layout = -1;
    // Runs again when CheckConversionLayout answers -1, after the user was told of too many pages.
    while (layout == -1) {
      const int melodicTracks = std::max(1, trackCount - 1 - CountDrumOnlyTracks(*doc));
      // Holds the staves of a page to about 32: 4 melodic tracks allow 8 systems. More than 32
      // tracks would give 0, which the next line raises to 1.
      dialog->maxSystemsPerPage =
          ctx->singleTrack ? (dialog->byChannel ? 32 / std::max(1, CountMelodicChannels(channels)) : 16) : 32 / melodicTracks;
      dialog->maxSystemsPerPage = std::max(1, dialog->maxSystemsPerPage);
      dialog->smoothVoices = ctx->smoothVoices;
      dialog->divideByBeats = ctx->divideByBeats;
      dialog->voiceCount = GetMaxVoices();
      dialog->singleTrack = ctx->singleTrack;
      if (!RunMidiToEnfDialog(*dialog)) {
        layout = 0;
        break;
      }
      if (doc->IsPlaying() || doc->IsRecording()) doc->StopPlayback();
      ctx->overlappingNotes = doc->noteLinking && doc->sequence.HasOverlappingNotes() ? 1 : 0;
      ctx->smoothVoices = dialog->smoothVoices;
      ctx->divideByBeats = dialog->divideByBeats;
      ctx->byChannel = ctx->singleTrack ? dialog->byChannel : 0;
      ctx->tuplets = dialog->interpretTuplets;
      ctx->gridSteps = GridDivisions(dialog->noteOnIndex);
      // The grid in ticks: 1920 to the whole note and 16 steps give 120. The minimum of 1 covers
      // songs whose resolution is finer in steps than in ticks.
      ctx->noteOnGrid = std::max<int32_t>(1, ctx->wholeNoteTicks / ctx->gridSteps);
      ctx->durationGrid = std::max<int32_t>(1, ctx->wholeNoteTicks / GridDivisions(dialog->durationIndex));
      ctx->quantiseMode = dialog->quantiseMode == 0 ? 1 : 2;
      // Replaces the choices just read: both grids drop to a 128th of a whole note, 15 ticks out
      // of 1920.
      if (dialog->noQuantisation) {
        ctx->gridSteps = 128;
        ctx->quantiseMode = 2;
        ctx->noteOnGrid = ctx->durationGrid = std::max<int32_t>(1, ctx->wholeNoteTicks / 128);
      }
      SetMaxVoices(dialog->maxVoicesIndex + 1);
      // Read back rather than taken from the dialog, since SetMaxVoices turns a count outside 1 to
      // 4 into 2.
      ctx->voiceCount = GetMaxVoices();
      ctx->oneVoice = ctx->voiceCount == 1 ? 1 : 0;
      ctx->adjustment = dialog->durationAdjustment;
      // The list index is the number itself, and 0 leaves the choice to CheckConversionLayout,
      // which writes its result into these fields. They are therefore set again on each round.
      ctx->measuresPerSystem = std::max(0, dialog->measuresPerSystemIndex);
      ctx->systemsPerPage = std::max(0, dialog->systemsPerPageIndex);
      layout = CheckConversionLayout(*ctx, *doc);
    }
    if (layout == 1 && BuildConversionFrame(*ctx)) {
      ScoreHeader* h = ctx->header;
      ctx->marks |= kHeaderBeingConverted | kHeaderConversionBuild;
      const QByteArray title = QFileInfo(doc->Title()).completeBaseName().left(48).toLatin1();
      // The title is cleared first and at most size - 1 bytes are copied, so it stays terminated.
      std::memset(h->title, 0, sizeof h->title);
      std::memcpy(h->title, title.constData(), std::min<size_t>(sizeof h->title - 1, static_cast<size_t>(title.size())));
      int key = 0;
      bool minor = false;
      if (CMidiTrack* first = doc->sequence.GetTrack(ctx->firstTrack)) first->GetKeySignatureAt(&key, &minor, 0);
      ctx->key = key;
      const int tracks = ctx->singleTrack ? (ctx->byChannel ? CountMelodicChannels(channels) : 1) : trackCount - 1;
      OpenProgress(kStage1, true);
      SetProgressRange(0, std::min(32767, ctx->measureCount * std::max(1, tracks)));
      SetProgressStep(1);
      bool ok = true;
      if (ctx->singleTrack && ctx->byChannel) {
        int staff = 0;
        // Staff numbers passed to ConvertTrackToStaff start at 1, while the frame and the cursor
        // count from 0.
        for (int c = 0; c < 16 && !ctx->cancelled; ++c)
          if (c != 9 && (channels & (1u << c))) ConvertTrackToStaff(*ctx, ctx->firstTrack, static_cast<uint32_t>(c), ++staff);
      } else {
        // With one voice per staff, a track that plays several melodic channels is refused, and
        // the conversion ends with result 0.
        if (!ctx->singleTrack && ctx->oneVoice) {
          for (int t = ctx->firstTrack; t < doc->sequence.TrackArraySize(); ++t)
            if (CountMelodicChannels(TrackChannels(doc->sequence.GetTrack(t))) > 1) {
              ScoreMessages().ShowMessage(LoadResString(kSingleVoice), LoadResString(kErrorCaption), MB_OK);
              ok = false;
              break;
            }
        }
        for (int t = ctx->firstTrack; ok && !ctx->cancelled && t < doc->sequence.TrackArraySize(); ++t) {
          if (!doc->sequence.GetTrack(t)) continue;
          // Drums stay unnotated; a track's other channels are converted like any track's.
          ConvertTrackToStaff(*ctx, t, kAllChannels | kMelodicChannelsOnly, ctx->singleTrack ? 1 : t - ctx->firstTrack + 1);
          if (!CursorSeekStaff(h, 0, 0, 0, 0, std::max(0, t - ctx->firstTrack), 0, false)) break;
        }
      }
      if (ok && !ctx->cancelled) {
        CursorLeaveTo(h, 0, kDepthPart);
        CopyTempoToGraph(*ctx);
        // This value, 120 beats a minute, stands if GetTempoAt does not change it.
        uint32_t tempo = 500000;
        doc->sequence.GetTempoAt(&tempo, 0);
        if (tempo > 0) h->tempo = static_cast<int16_t>(std::clamp(Round(60000000.0 / tempo), 1, 32767));
        // The reset comes before the instruments, so that the voice settings written next are the
        // ones that remain.
        ScoreResetVoices(h);
        SetupConversionInstruments(*ctx);
        CursorLeaveTo(h, 0, kDepthPart);
        FillEmptyMeasuresWithRests(h, 0);
        // Rendering is switched on for this one call, once the instruments and the filling rests
        // are in, and off again before the relayout edits the staves.
        EnablePlaybackRendering(1);
        RenderScorePlayback(h, 0, kStage2);
        EnablePlaybackRendering(0);
        RelayoutVoicesPass(*ctx);
        CursorLeaveTo(h, 0, kDepthPart);
        for (int page = 0; CursorEnterPage(h, 0, page); ++page) {
          for (int system = 0; CursorEnterSystem(h, 0, system); ++system) {
            SystemAlignKeyTimeSignatures(h);
            CursorLeaveSystem(h, 0);
          }
          CursorLeavePage(h, 0);
        }
        CursorLeaveTo(h, 0, kDepthPart);
        ctx->marks &= static_cast<uint8_t>(~kHeaderBeingConverted);
        // Reached only when the dialog was accepted, the frame was built, and no track was refused
        // and the user did not cancel.
        result = 1;
      }
      CloseProgress();
    }
  }
  ctx->marks &= static_cast<uint8_t>(~kHeaderConversionBuild);
  EnablePlaybackRendering(1);
  // Must happen before the context is freed on return, or g_current would point to a dead object.
  g_current = before;
  return result;
}

// Converts the current MIDI document into the given score and then shows the MIDI document that
// goes with that score. Returns 0 when the source has unsaved changes that do not get saved, or
// when nothing was built.
int ConvertMidDocToScore(ScoreStore* store, CEMFScore* score) {
  MidiDocBase* source = CurrentMidiDocBase();
  if (!source) return 0;
  if (source->IsModified() && !source->SaveModifiedForConversion()) return 0;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  int error = 0;
  int result = BuildScoreFromMidDoc(store, score, source, &error);
  // Restored before any of the questions below, so they do not appear under a wait cursor.
  QApplication::restoreOverrideCursor();
  if (error) {
    // A song of drums alone cannot be notated, so the user is offered the drum pattern dialog
    // instead.
    if (HasDrumNotes(*source)) {
      if (Ask(kDrumPattern, kProgramCaption, MB_YESNO) == IDYES) source->RunDrumPatternDialog(nullptr);
    } else {
      Ask(kNothingToConvert, kErrorCaption, MB_OK);
    }
    result = 0;
  }
  // The build is expected to have made the score's own MIDI document current. If none is current,
  // or it is still the source, there is no partner to show and the result is 0.
  MidiDocBase* partner = CurrentMidiDocBase();
  SetCurrentMidDoc(source);
  if (!result || !partner || partner == source) return 0;
  // An unlinked source is closed here and must not be used afterwards. The partner is made current
  // after that, so the closing does not decide which document is left current.
  if (!source->IsLinked()) {
    CloseMidDocFrames(*source);
    TheMidiDocumentFactory().CloseMidiDocument(source);
  }
  SetCurrentMidDoc(partner);
  partner->ResetChannelStates(false);
  partner->SetModifiedFlag(false);
  partner->ShowFrames();
  return result;
}
