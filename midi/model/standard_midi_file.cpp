// Reading and writing Standard MIDI Files (format 0 and 1) and RIFF MIDI files.
#include <QFile>
#include <algorithm>
#include <cstring>

#include "midi/model/event_range_iterator.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi/model/song_time.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "platform/save_file.h"

namespace {

constexpr uint32_t kMThd = MakeFourCC('M', 'T', 'h', 'd');
constexpr uint32_t kMTrk = MakeFourCC('M', 'T', 'r', 'k');
constexpr uint32_t kRIFF = MakeFourCC('R', 'I', 'F', 'F');
constexpr uint32_t kRMID = MakeFourCC('R', 'M', 'I', 'D');
constexpr uint32_t kData = MakeFourCC('d', 'a', 't', 'a');
constexpr unsigned kMsgCannotWrite = 24795;  // "Unable to write file %s"
constexpr unsigned kMsgDamagedAt = 24677;    // "This MIDI file is damaged at byte %s"

uint32_t Swap32(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

// The error box text: at most 131 characters, without control characters.
// `number` replaces "%u" when given; `arg` replaces "%s", or "%u" when there is no number.
std::string ErrorText(unsigned id, const std::string& arg = {}, const std::string* number = nullptr) {
  std::string text = LoadResString8(id);
  if (number)
    if (const size_t at = text.find("%u"); at != std::string::npos) text.replace(at, 2, *number);
  if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, arg);
  if (const size_t at = text.find("%u"); at != std::string::npos) text.replace(at, 2, arg);
  std::string out;
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 32) out += c;
  if (out.size() > 131) out.resize(131);
  return out;
}

// "Track n is damaged at byte b: ..."
std::string DamagedTrackText(int track, int64_t at) {
  const std::string number = std::to_string(track);
  return ErrorText(24673, std::to_string(at), &number);
}

// A file that starts as a MIDI file does but whose header cannot be read.
std::string DamagedFileText(int64_t at) { return ErrorText(kMsgDamagedAt, std::to_string(at)); }

void Report(std::string* message, const std::string& text, bool errorBox) {
  if (message) *message = text;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (errorBox && doc && doc->observer()) doc->observer()->OnErrorBox(text);
}

// Reads a chunk header of a Standard MIDI File (big-endian size) bounded by `end`.
bool ReadSmfChunkHeader(MidiFileHandle& f, MMCKINFO& ck, int64_t end) {
  const int64_t at = f.Pos();
  if (at + 8 > end) return false;
  uint8_t head[8];
  if (f.Read(head, 8) != 8) return false;
  ck.ckid = GetLE32(head);
  ck.cksize = GetBE32(head, 4);
  ck.dwDataOffset = static_cast<uint32_t>(at + 8);
  ck.fccType = 0;
  ck.dwFlags = 0;
  return true;
}

int64_t ChunkEnd(const MMCKINFO* parent, MidiFileHandle& f) {
  const int64_t size = f.Size();
  if (!parent) return size;
  return std::min<int64_t>(size, int64_t{parent->dwDataOffset} + parent->cksize);
}

}  // namespace

// ---- header ----

int CMidiFileHeader::Read(MidiFileHandle& f, MMCKINFO* parent, std::string* message) {
  const int64_t end = ChunkEnd(parent, f);
  // A file whose first bytes are a MIDI file's but whose header breaks off is damaged there, not
  // another kind of file.
  const auto refuse = [&](bool started, int64_t at) {
    Report(message, started ? DamagedFileText(at) : ErrorText(24674), true);
    return 0;
  };
  uint8_t magic[4] = {};
  const int64_t start = f.Pos();
  const bool startsAsMidi = f.Read(magic, 4) == 4 && (GetLE32(magic) == kMThd || (parent && GetLE32(magic) == kData));
  f.Seek(start, kSeekSet);
  MMCKINFO ck;
  if (!ReadSmfChunkHeader(f, ck, end)) return refuse(startsAsMidi || parent, std::min<int64_t>(end, f.Size()));
  if (ck.ckid != kMThd) {
    if (parent && ck.ckid == kData) {
      // RIFF sizes are little-endian.
      ck.cksize = Swap32(ck.cksize);
      *parent = ck;
    }
    const int64_t at = f.Pos();
    if (!ReadSmfChunkHeader(f, ck, ChunkEnd(parent, f))) return refuse(parent != nullptr, std::min<int64_t>(at, f.Size()));
  }
  if (ck.ckid != kMThd) return refuse(false, 0);
  if (ck.cksize < 6) return refuse(true, int64_t{ck.dwDataOffset} - 4);
  try {
    format = CMidiObject::ReadWordBE(f);
    trackCount = CMidiObject::ReadWordBE(f);
    division = CMidiObject::ReadWordBE(f);
  } catch (const CMidiObject::CmmioError&) {
    return refuse(true, f.Pos());
  }
  chunk = ck;
  // A longer header keeps its extra bytes to itself.
  f.Seek(int64_t{ck.dwDataOffset} + ck.cksize, kSeekSet);
  return 1;
}

int CMidiFileHeader::Write(MidiFileHandle& f, int saveType, int count) {
  MMCKINFO ck;
  ck.ckid = kMThd;
  if (f.CreateChunk(ck, 0)) return 0;
  const bool single = saveType == kSaveFormat0 || saveType == kSaveRiffFormat0;
  try {
    CMidiObject::WriteWordBE(f, single ? 0 : 1);
    CMidiObject::WriteWordBE(f, single ? 1 : count);
    CMidiObject::WriteWordBE(f, division);
  } catch (const CMidiObject::CmmioError&) {
    return 0;
  }
  return CMidiObject::AscendChunk(f, ck, 0) == 0 ? 1 : 0;
}

// ---- time base ----

void CMidiSequence::ApplyDivision() {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  const uint16_t division = header_.division;
  doc->timeCode = (division & 0x8000) ? 1 : 0;
  if (doc->timeCode) {
    const int frames = -static_cast<int8_t>(division >> 8);
    doc->framesPerSecond = static_cast<uint8_t>(frames > 0 ? frames : 30);
    const int rate = doc->framesPerSecond * (division & 0xFF);
    SetWholeNoteTicks(384);
    SetTickRate(static_cast<uint16_t>(rate ? rate : 192));
  } else {
    const int whole = division * 4 > 0 && division * 4 <= 0xFFFF ? division * 4 : 384;
    doc->framesPerSecond = 0;
    SetWholeNoteTicks(static_cast<uint16_t>(whole));
    // The rate of 120 quarter notes a minute at the file's resolution (192 at 384 ticks a whole
    // note). A fixed 192 made a file without tempo events at another division play at another
    // tempo: 24 quarters a minute at 480 a quarter, as the tempo in effect is derived from it.
    SetTickRate(static_cast<uint16_t>(whole / 2));
  }
}

uint16_t CMidiSequence::UpdateDivision() {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return header_.division;
  if (doc->timeCode && doc->framesPerSecond) {
    const uint8_t frames = static_cast<uint8_t>(-static_cast<int>(doc->framesPerSecond));
    header_.division = static_cast<uint16_t>(0x8000 | (frames << 8) | ((doc->tickRate / doc->framesPerSecond) & 0xFF));
  } else {
    header_.division = static_cast<uint16_t>(doc->wholeNoteTicks / 4);
  }
  return header_.division;
}

// ---- reading ----

// Reads one track chunk bounded by `ck`. `damagedAt` gets the file offset of the first damage found
// (events lost from there on; left alone when there is none); false when the track's events cannot all
// be held (memory runs out or the list is full), the track then partly read.
static bool ReadTrackEvents(CMidiTrack* track, MidiFileHandle& f, int64_t end, int64_t* damagedAt) {
  const auto damage = [damagedAt](int64_t at) {
    if (*damagedAt < 0) *damagedAt = at;
  };
  ReadNotePairing::StartTrack(track);
  MidiReadState& st = TheMidiReadState();
  st.absoluteTime = 0;
  st.runningStatus = 0;
  st.pending = false;
  f.SetLimit(end);
  CGlobalList& list = track->events();
  // The shortest event takes three bytes (delta, two data bytes under running status): room for
  // that many (16 MB of slots at most) spares the list its step-by-step growth.
  list.Reserve(static_cast<ListPos>(std::min<int64_t>(std::max<int64_t>(0, end - f.Pos()) / 3 + 2, 1 << 20)));
  bool locked = false;  // one lock for the whole track, once it has a block
  bool sawEnd = false;
  bool held = true;
  while (!sawEnd) {
    const int64_t at = f.Pos();
    if (at >= end && !st.pending) break;
    uint32_t delta = 0;
    uint8_t status = 0;
    try {
      delta = CMidiObject::ReadVarLen(f);
      status = CMidiObject::ReadStatusByte(f);
    } catch (const CMidiObject::CmmioError_NotRead&) {
      damage(f.Pos());  // cut off inside an event
      break;
    } catch (const CMidiObject::CmmioError&) {
      damage(std::max(at, f.Pos() - 1));  // a bad byte: drop it and go on
      continue;
    }
    if (int64_t{delta} > int64_t{kLatestEventTime} - st.absoluteTime) {
      damage(at);  // later than a song reaches: the track ends here
      break;
    }
    CMidiEvent* e = CreateEventForStatus(status);
    if (!e || !list.MakeRoom()) {
      delete e;
      held = false;
      break;
    }
    if (!e->Read(f, status, static_cast<int32_t>(delta))) {
      delete e;
      damage(at);
      if (f.Pos() >= end) break;
      continue;
    }
    // The event read goes into the track as it is: no copy. With room made, only a note-off that
    // finds no sounding note is refused (when overlapping notes are not allowed).
    const ListPos pos = e->AdoptIntoTrack(track, false, 0);
    if (!locked) locked = list.Lock() != 0;
    if (!pos) {
      delete e;
      continue;
    }
    if (status == 0xFF) {
      if (e->IsEndOfTrack()) sawEnd = true;
      if (e->IsMetaType(kMetaTrackName)) track->name_event_position = pos;
      if (e->IsMetaType(kMetaInstrumentName)) track->instrument_name_event_position = pos;
    }
  }
  f.SetLimit(-1);
  ReadNotePairing::StartTrack(nullptr);
  if (locked) list.Unlock();
  if (held && !sawEnd) {
    // Every track ends with its end-of-track event.
    CMetaEvent eot(kMetaEndOfTrack, 0, nullptr);
    eot.set_delta(st.absoluteTime);
    held = list.MakeRoom() && eot.InsertCopyIntoTrack(track, false, 0) != 0;
  }
  return held;
}

int CMidiSequence::Load(QIODevice& device, std::string* message) {
  MidiDocumentCore* doc = CurrentMidDoc();
  const int whole = doc ? doc->wholeNoteTicks : 384;
  const int ratio = doc && doc->snapStep ? whole / doc->snapStep : 0;
  RemoveAll();
  ResetMidiReadState();
  TheMidiReadState() = MidiReadState{};
  if (message) message->clear();

  MidiFileHandle f(&device);
  const int64_t fileSize = f.Size();  // before any seek: a seek past the end would grow it
  MMCKINFO first;
  if (!ReadSmfChunkHeader(f, first, f.Size())) {
    // Too short for a chunk header: cut off when it starts as a MIDI file does.
    uint8_t magic[4] = {};
    f.Seek(0, kSeekSet);
    const bool started = f.Read(magic, 4) == 4 && (GetLE32(magic) == kMThd || GetLE32(magic) == kRIFF);
    Report(message, started ? DamagedFileText(f.Size()) : ErrorText(24674), false);
    return 0;
  }
  MMCKINFO parent{};
  MMCKINFO* parentPtr = nullptr;
  if (first.ckid == kRIFF) {
    first.cksize = Swap32(first.cksize);  // RIFF sizes are little-endian
    uint8_t form[4];
    if (f.Read(form, 4) != 4) {
      Report(message, ErrorText(24674), true);
      return 0;
    }
    first.fccType = GetLE32(form);
    parent = first;
    parentPtr = &parent;
    riff_ = first;
  } else {
    f.Seek(0, kSeekSet);
  }
  if (!header_.Read(f, parentPtr, message)) return 0;
  ApplyDivision();
  useMask = 0;
  if (doc) doc->songLength = 0;

  std::string warning;
  const int64_t end = ChunkEnd(parentPtr, f);
  for (;;) {
    MMCKINFO ck;
    if (!ReadSmfChunkHeader(f, ck, end)) break;
    const int64_t dataEnd = std::min<int64_t>(end, int64_t{ck.dwDataOffset} + ck.cksize);
    if (ck.ckid != kMTrk) {
      f.Seek(dataEnd, kSeekSet);  // a chunk of another kind is skipped
      continue;
    }
    const int number = GetTrackCount();
    if (number >= 127) {
      warning = ErrorText(24672);
      break;
    }
    auto* track = new CMidiTrack();
    track->set_number(static_cast<int8_t>(number));
    track->set_display_number(number);
    SetTrack(number, track);
    track->chunk() = ck;
    // A chunk that claims more than the file holds is damaged where the file ends.
    int64_t damagedAt = int64_t{ck.dwDataOffset} + ck.cksize > end ? std::min(end, fileSize) : -1;
    if (!ReadTrackEvents(track, f, dataEnd, &damagedAt)) {
      // Part of a song must not pass for the whole of it: the file is refused.
      RemoveAll();
      Report(message, ErrorText(24690), true);
      return 0;
    }
    useMask |= track->channel_use_mask();
    const int32_t reached = TheMidiReadState().absoluteTime;
    track->set_end_time(reached);
    if (doc && reached > doc->songLength) doc->songLength = reached;
    if (damagedAt >= 0 && warning.empty()) warning = DamagedTrackText(number + 1, damagedAt);
    f.Seek(dataEnd, kSeekSet);  // bytes after the end of the track are not events
  }
  if (warning.empty() && GetTrackCount() < header_.trackCount && GetTrackCount() < 127)
    warning = DamagedTrackText(GetTrackCount() + 1, std::min(end, fileSize));  // the file ends before its last track
  if (doc) {
    if (doc->songLength == 0) doc->songLength = 100000;
    doc->snapStep = std::max(1, doc->wholeNoteTicks / (ratio ? ratio : 8));
  }
  undo_.RemoveAll();
  redo_.RemoveAll();
  if (!warning.empty()) Report(message, warning, false);
  return 1;
}

int CMidiSequence::LoadFile(const std::string& path, std::string* message) {
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) {
    Report(message, ErrorText(24675, path), true);
    return 0;
  }
  return Load(file, message);
}

// ---- writing ----

uint32_t CMidiSequence::EventChannelMask() const {
  uint32_t mask = 0;
  for (CMidiTrack* t : tracks_) {
    if (!t) continue;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      const CMidiEvent* e = t->GetEventAt(p);
      if (e->IsEndOfTrack()) continue;
      const int c = e->GetChannel();
      mask |= 1u << (c > 15 ? 16 : c);
    }
  }
  return mask;
}

int CMidiSequence::WriteChannelStatesIntoTracks() {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return 1;
  BeginMidiUndoGroup(nullptr, 0);
  for (CMidiTrack* t : tracks_) {
    if (!t) continue;
    for (int j = 0; j < 16; ++j) {
      if (t->CountChannelNotes(j, false) == 0) continue;
      const ChannelState& s = doc->channels[t->channel_map(j) & 0x1FF];
      if ((s.flags & 0x1) && t->FindProgramChange(j, 0, nullptr) != s.program) t->InsertProgramChange(j, 0, s.program);
      if ((s.flags & 0x2) && t->FindControlChange(j, 7, 0, nullptr) != s.volume) t->InsertControlChange(j, 0, 7, s.volume);
      if ((s.flags & 0x4) && t->FindControlChange(j, 10, 0, nullptr) != s.pan) t->InsertControlChange(j, 0, 10, s.pan);
    }
  }
  EndMidiUndoGroup(nullptr, 0);
  return 1;
}

int CMidiSequence::WriteTrackChunk(MidiFileHandle& f, int first, int last, uint32_t mask) {
  MidiDocumentCore* doc = CurrentMidDoc();
  const bool overlap = !doc || doc->allowOverlap;
  const bool linked = doc && doc->linkedToScore;
  std::array<uint16_t, 128> sounding{};
  CEventRangeIterator it(*this, first, last, mask, 0, 0, INT_MAX - 1, 0, 0, true);

  MMCKINFO ck;
  ck.ckid = kMTrk;
  if (f.CreateChunk(ck, 0)) return 0;
  uint8_t running = 0;
  int32_t lastTime = 0, lastNoteTime = 0, shift = 0;
  uint32_t uniqueSeen = 0;
  bool noteWritten = false;

  auto closeNotes = [&](int32_t at) {
    for (int pitch = 0; pitch < 128; ++pitch) {
      for (int ch = 0; ch < 16; ++ch) {
        if (!(sounding[pitch] & (1u << ch))) continue;
        const uint8_t status = static_cast<uint8_t>(0x80 | ch);
        try {
          CMidiObject::WriteDeltaTime(f, at, lastTime);
          if (status != running) CMidiObject::WriteByte(f, status);
          running = status;
          CMidiObject::WriteByte(f, static_cast<uint8_t>(pitch));
          CMidiObject::WriteByte(f, 120);
        } catch (const CMidiObject::CmmioError&) {
        }
      }
      sounding[pitch] = 0;
    }
  };

  for (bool more = true; more; more = it.Next() != 0) {
    int32_t continueAt = 0, distance = 0;
    if (it.TakeJump(&continueAt, &distance) && distance != 0) {
      shift += distance;
      closeNotes(std::max(0, continueAt - shift));
    }
    CMidiEvent* e = it.GetCurrent();
    if (!e) continue;
    if (e->IsNote()) {
      if (e->GetFlagBit1()) continue;
      const int entry = e->GetChannelMapEntry();
      const int ch = entry & 15;
      int pitch = e->GetPitch();
      if (doc) pitch += doc->channels[entry & 0x1FF].transposition;
      if (pitch < 0 || pitch > 127) continue;  // left out, on and off alike
      uint16_t& s = sounding[pitch];
      const uint16_t bit = static_cast<uint16_t>(1u << ch);
      if (e->IsNoteOn()) {
        if ((s & bit) && !overlap) continue;
        s |= bit;
      } else {
        if (!(s & bit) && !overlap) continue;
        s &= ~bit;
      }
    }
    if (linked && e->status() == 0xFF) {
      const int unique = e->GetUniqueMetaIndex();
      if (unique) {
        if (uniqueSeen & (1u << unique)) continue;
        if (e->IsTrackHeadMeta() && (noteWritten || lastTime != 0)) continue;
        uniqueSeen |= 1u << unique;
      }
    }
    const int32_t offset = shift - it.GetTimeOffset();
    e->WriteForPass(f, running, lastTime, offset, it.GetMeasureCode(e->GetOwnTime()));
    if (e->IsNote()) {
      lastNoteTime = lastTime;
      noteWritten = true;
    }
  }
  closeNotes(std::max(lastNoteTime, lastTime));
  static const uint8_t kEnd[4] = {0x00, 0xFF, 0x2F, 0x00};
  f.Write(kEnd, 4);
  if (CMidiObject::AscendChunk(f, ck, 0) != 0) return 0;
  return f.Flush() ? 1 : 0;
}

int CMidiSequence::Save(QIODevice& device, int saveType, int* shortened) {
  if (saveType < kSaveFormat0 || saveType > kSaveRiffFormat1) return 0;
  MidiFileHandle f(&device);
  const bool riff = saveType == kSaveRiffFormat0 || saveType == kSaveRiffFormat1;
  if (riff) {
    MMCKINFO form, data;
    form.fccType = kRMID;
    data.ckid = kData;
    if (f.CreateChunk(form, MMIO_CREATERIFF) || f.CreateChunk(data, 0)) return 0;
  }
  redo_.RemoveAll();
  undo_.RemoveAll();
  WriteChannelStatesIntoTracks();
  UpdateDivision();

  int ok = 1;
  const int firstTrack = GetFirstTrackIndex();
  const int lastTrack = GetLastTrackIndex();
  if (saveType == kSaveFormat0 || saveType == kSaveRiffFormat0) {
    ok &= header_.Write(f, saveType, 1);
    ok &= WriteTrackChunk(f, 0, lastTrack, 0x1FFFF);
  } else if (header_.format != 0) {
    ok &= header_.Write(f, saveType, GetTrackCount());
    for (int n = firstTrack; n != kNoTrack; n = GetNextTrackIndex(n)) ok &= WriteTrackChunk(f, n, n, 0x1FFFF);
  } else {
    // A format-0 song split by channel; events without a channel (tempo, signatures, names,
    // system exclusive) get the first chunk.
    const uint32_t mask = EventChannelMask();
    int count = 0;
    for (int b = 0; b <= 16; ++b) count += (mask >> b) & 1;
    ok &= header_.Write(f, saveType, count);
    static const int kOrder[17] = {16, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    for (int b : kOrder)
      if (mask & (1u << b)) ok &= WriteTrackChunk(f, firstTrack, lastTrack, 1u << b);
  }
  if (riff) {
    int64_t pos = f.Seek(0, kSeekEnd);
    if (pos & 1) {
      const uint8_t pad = 0;
      f.Write(&pad, 1);
      ++pos;
    }
    uint8_t size[4];
    const auto put = [&](int64_t at, uint32_t v) {
      size[0] = static_cast<uint8_t>(v);
      size[1] = static_cast<uint8_t>(v >> 8);
      size[2] = static_cast<uint8_t>(v >> 16);
      size[3] = static_cast<uint8_t>(v >> 24);
      if (f.Seek(at, kSeekSet) < 0 || f.Write(size, 4) != 4) ok = 0;
    };
    put(4, static_cast<uint32_t>(pos - 8));
    put(16, static_cast<uint32_t>(pos - 20));
    f.Seek(pos, kSeekSet);
  }
  // Take out again what the channel states put into the tracks.
  if (!undo_.IsEmpty()) undo_.ApplyGroup(nullptr);
  if (!f.Flush()) ok = 0;
  if (shortened) *shortened = f.ShortenedDeltas();
  return ok;
}

int CMidiSequence::SaveFile(const std::string& path, int saveType, std::string* message) {
  std::unique_ptr<::SaveFile> file = MakeSaveFile(QString::fromStdString(path));
  if (!file->Open()) {
    Report(message, ErrorText(24675, path), true);
    return 0;
  }
  // A song the file cannot take is not saved at all; the old file stays.
  int shortened = 0;
  if (!Save(*file, saveType, &shortened) || !file->Commit()) {
    Report(message, ErrorText(kMsgCannotWrite, path), true);
    return 0;
  }
  if (shortened > 0)
    Report(message,
           path + ": " + std::to_string(shortened) +
               (shortened == 1 ? " gap between events was" : " gaps between events were") +
               " longer than a MIDI file can hold; the events after them were saved earlier.",
           true);
  return 1;
}
