// A current MIDI document with an observer that records what the model tells it.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>
#include <string>
#include <vector>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_file_handle.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"

struct RecordedUpdate {
  int code;
  int track;
  std::vector<CMidiObject*> objects;
  size_t extents;
  std::vector<RECT> areas;
};

class RecordingObserver : public MidiDocumentObserver {
 public:
  void OnViewUpdate(void*, int code, const CMidiUpdateHint* hint) override {
    updates.push_back({code, hint ? hint->track : -1, hint ? hint->objects : std::vector<CMidiObject*>{},
                       hint ? hint->extents.size() : 0,
                       hint ? hint->extents : std::vector<RECT>{}});
  }
  void OnConsoleNotify(int code, uint32_t value) override { consoles.push_back({code, value}); }
  void OnRefreshConsoleRows(int code, int track, int) override { rows.push_back({code, track}); }
  void OnShortMessage(uint32_t m) override { messages.push_back(m); }
  void OnEngineCommand(uint32_t m) override { engine.push_back(m); }

  std::vector<int> Codes() const {
    std::vector<int> c;
    for (auto& u : updates) c.push_back(u.code);
    return c;
  }
  void Clear() {
    updates.clear();
    consoles.clear();
    rows.clear();
    messages.clear();
    engine.clear();
  }

  std::vector<RecordedUpdate> updates;
  std::vector<std::pair<int, uint32_t>> consoles;
  std::vector<std::pair<int, int>> rows;
  std::vector<uint32_t> messages;
  std::vector<uint32_t> engine;
};

class MidiDocTest : public ::testing::Test {
 protected:
  MidiDocTest() {
    SetCurrentMidDoc(&doc);
    doc.set_observer(&views);
    track = doc.sequence.AddTrack();
  }
  ~MidiDocTest() override {
    doc.set_observer(nullptr);
    SetCurrentMidDoc(nullptr);
  }

  // Appends a copy of `e` at `time` to the end of the track, as a file reader does.
  template <typename E>
  CMidiEvent* Append(CMidiTrack* t, E e, int32_t time) {
    e.set_delta(time);
    ListPos pos = e.InsertCopyIntoTrack(t, false, 0);
    return t->GetEventAt(pos);
  }
  CMidiEvent* AddEnd(CMidiTrack* t, int32_t time) { return Append(t, CMetaEvent(kMetaEndOfTrack, 0, nullptr), time); }
  // A note pair merged in with undo records, as the editors insert notes.
  CNoteEvent* AddNote(CMidiTrack* t, int pitch, int32_t on, int32_t off, int channel = 0) {
    CNoteEvent n(true, 255);
    n.SetPitch(pitch);
    n.SetChannel(channel);
    n.set_delta(on);
    MidiMergeRecord m;
    m.track = t;
    m.duration = off - on;
    return AsNoteEvent(t->GetEventAt(n.MergeIntoTrack(m)));
  }

  // "pos:time:kind" for each event in list order.
  static std::string Dump(const CMidiTrack* t) {
    std::string s;
    for (ListPos p = t->events().GetHeadPosition(); p; p = t->events().NextIndex(p)) {
      const CMidiEvent* e = t->GetEventAt(p);
      if (!s.empty()) s += ' ';
      s += std::to_string(p) + ':' + std::to_string(e->GetOwnTime()) + ':';
      if (e->IsNote()) s += (e->IsNoteOn() ? "on" : "off") + std::to_string(e->GetPitch());
      else if (e->status() == 0xFF) s += "meta" + std::to_string(static_cast<const CMetaEvent*>(e)->type());
      else s += "ev" + std::to_string(e->status());
    }
    return s;
  }

  MidiDocumentCore doc;
  RecordingObserver views;
  CMidiTrack* track;
};

// Every track as the Standard MIDI File writer writes its chunk; unlike a save, this leaves the
// undo lists alone.
inline QByteArray SongChunkBytes(CMidiSequence& s) {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  MidiFileHandle f(&buffer);
  for (int n = s.GetFirstTrackIndex(); n != kNoTrack; n = s.GetNextTrackIndex(n)) EXPECT_EQ(s.WriteTrackChunk(f, n, n, 0x1FFFF), 1);
  return buffer.data();
}

// Bytes in a memory buffer read through a file handle.
class ByteReader {
 public:
  explicit ByteReader(const QByteArray& bytes) : data_(bytes), buffer_(&data_), handle_(&buffer_) {
    buffer_.open(QIODevice::ReadOnly);
  }
  MidiFileHandle& handle() { return handle_; }
  qint64 pos() const { return buffer_.pos(); }

 private:
  QByteArray data_;
  QBuffer buffer_;
  MidiFileHandle handle_;
};

class ByteWriter {
 public:
  ByteWriter() : buffer_(&data_), handle_(&buffer_) { buffer_.open(QIODevice::ReadWrite); }
  MidiFileHandle& handle() { return handle_; }
  const QByteArray& bytes() {
    handle_.Flush();
    return data_;
  }

 private:
  QByteArray data_;
  QBuffer buffer_;
  MidiFileHandle handle_;
};

inline QByteArray Bytes(std::initializer_list<int> b) {
  QByteArray a;
  for (int v : b) a.append(static_cast<char>(v));
  return a;
}

// Pieces of a Standard MIDI File: a delta time, the "MThd" chunk and an "MTrk" chunk around events.
inline QByteArray VarLen(uint32_t v) {
  QByteArray a(1, static_cast<char>(v & 0x7F));
  while ((v >>= 7) != 0) a.prepend(static_cast<char>(0x80 | (v & 0x7F)));
  return a;
}
inline QByteArray SmfHeader(int format, int tracks, int division = 96) {
  return Bytes({'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, format, tracks >> 8, tracks & 0xFF, division >> 8, division & 0xFF});
}
inline QByteArray SmfTrack(const QByteArray& events) {
  const auto n = static_cast<uint32_t>(events.size());
  return Bytes({'M', 'T', 'r', 'k', int(n >> 24), int(n >> 16 & 0xFF), int(n >> 8 & 0xFF), int(n & 0xFF)}) + events;
}
inline const QByteArray kEndOfTrack = Bytes({0, 0xFF, 0x2F, 0});
