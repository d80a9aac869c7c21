// The 1 MB Standard MIDI File of the MIDI benchmarks.
#pragma once

#include <QBuffer>
#include <QByteArray>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"

// 11 tracks of notes and controller sweeps (about 1 MB), written as format 1.
inline QByteArray MakeMidiSongFile() {
  MidiDocumentCore doc;
  SetCurrentMidDoc(&doc);
  doc.undoRecording = 0;
  // Each track gets 8000 × 3 events and an end, 264,011 events in all.
  for (int t = 0; t < 11; ++t) {
    CMidiTrack* track = doc.sequence.AddTrack();
    for (int i = 0; i < 8000; ++i) {
      const int32_t time = i * 24;
      CNoteEvent on(true, 255), off(false, 255);
      on.SetChannel(t);
      off.SetChannel(t);
      // Pitches stay within 36 to 95. As 7 and 60 share no factor, a track passes through all 60
      // before repeating: 36, 43, 50 and so on for track 0.
      on.SetPitch(36 + (i * 7 + t) % 60);
      off.SetPitch(on.GetPitch());
      // Times count from the start of the song, not from the event before: step 2 starts at 48 and
      // ends at 68, ahead of step 3 at 72.
      on.set_delta(time);
      off.set_delta(time + 20);
      on.InsertCopyIntoTrack(track, false, 0);
      off.InsertCopyIntoTrack(track, false, 0);
      CControlChangeEvent cc(t, 11, i % 128);
      cc.set_delta(time + 20);
      cc.InsertCopyIntoTrack(track, false, 0);
    }
    CMetaEvent end(kMetaEndOfTrack, 0, nullptr);
    // 192,000, just behind the last release at 191,996.
    end.set_delta(8000 * 24);
    end.InsertCopyIntoTrack(track, false, 0);
  }
  doc.sequence.header().format = 1;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  doc.sequence.Save(buffer, kSaveFormat1);
  SetCurrentMidDoc(nullptr);
  return bytes;
}

// Built on the first call and shared by later ones.
inline const QByteArray& MidiSongFile() {
  static const QByteArray bytes = MakeMidiSongFile();
  return bytes;
}

