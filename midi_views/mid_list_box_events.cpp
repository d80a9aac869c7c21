// New events of the event list and its Event dialog.
#include <algorithm>
#include <memory>
#include <vector>

#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "midi_views/mid_doc.h"
#include "midi_views/mid_doc_commands.h"

namespace {

// Builds a meta event of the given type with starter bytes. The caller clamps the type to 0..127.
// Types without a case of their own get '?' and 0 when below 32 or equal to 127, and no data
// otherwise.
CMidiEvent* BuildMeta(int type) {
  auto meta = [type](std::initializer_list<uint8_t> bytes) {
    const std::vector<uint8_t> data(bytes);
    // An empty list is passed on as size 0 with a null pointer.
    return new CMetaEvent(type, static_cast<uint32_t>(data.size()), data.empty() ? nullptr : data.data());
  };
  switch (type) {
    case kMetaLyric: return meta({'?'});
    case kMetaChannelPrefix: return meta({0});
    case kMetaEndOfTrack: return meta({});
    case kMetaTempo: return meta({0x10, 0x10, 0x10});
    case kMetaSmpteOffset: return meta({0, 0, 0, 0, 0});
    case kMetaTimeSignature: return meta({0x04, 0x02, 0x18, 0x08});
    case kMetaKeySignature: return meta({0, 0});
    default:
      if (type == 127 || type < 32) return meta({'?', 0});
      return meta({});
  }
}

}  // namespace

// The caller owns the returned event. An unknown kind gives null, which CreateListEvent treats
// like a cancelled dialog.
CMidiEvent* BuildChosenEvent(const CreateEventChoice& choice) {
  switch (choice.kind) {
    case CreateEventChoice::kNoteOn:
    case CreateEventChoice::kNoteOff: {
      auto* note = new CNoteEvent(choice.kind == CreateEventChoice::kNoteOn, 0);
      note->SetPitch(60);
      note->SetVelocity(120);
      return note;
    }
    case CreateEventChoice::kPolyPressure: return new CPolyPressureEvent(0, 60, 0);
    case CreateEventChoice::kControl: return new CControlChangeEvent(0, std::clamp(choice.subtype, 0, 127), 0);
    case CreateEventChoice::kProgram: return new CProgramChangeEvent(0, 0);
    case CreateEventChoice::kChannelPressure: return new CChannelPressureEvent(0, 0);
    case CreateEventChoice::kPitchBend: return new CPitchBendEvent(0, 0, 0x40);
    case CreateEventChoice::kSysEx: return new CSysExEvent;
    case CreateEventChoice::kMeta: return BuildMeta(std::clamp(choice.subtype, 0, 127));
    default: return nullptr;
  }
}

// Returns the new event as the track holds it, or null when the track is missing, the dialog is
// cancelled or the insertion yields no position.
CMidiEvent* CreateListEvent(CMidDoc& doc, int track, uint32_t kindMask, CMidiEvent* edited) {
  CMidiTrack* t = doc.sequence.GetTrack(track);
  if (!t) return nullptr;
  CreateEventChoice choice;
  choice.track = track;
  choice.kindMask = kindMask;
  if (!RunCreateEventDialog(choice)) return nullptr;
  std::unique_ptr<CMidiEvent> made(BuildChosenEvent(choice));
  if (!made) return nullptr;
  SetCurrentMidDoc(&doc);
  int32_t time = 0;
  // An end-of-track event goes to the song's length. Track head metas, and events made with no
  // edited event to follow, stay at time 0.
  if (made->IsEndOfTrack()) {
    time = std::max(0, doc.songLength);
  } else if (!made->IsTrackHeadMeta() && edited) {
    // Two note-ons or two note-offs share the time; otherwise the time of the note's other half.
    CMidiEvent* from = edited;
    // With a note-on at 480 paired to a note-off at 960, editing the note-on and creating a
    // note-off takes 960, while creating another note-on takes 480.
    if (made->IsNote() && edited->IsNote() && made->IsNoteOn() != edited->IsNoteOn() && edited->GetPartner())
      from = edited->GetPartner();
    time = from->GetTime();
    // A channel of 16 or more is not copied, so the event keeps the one it was built with.
    if (edited->GetChannel() < 16) made->SetChannel(edited->GetChannel());
  }
  // The insert call takes no time argument, so the time has to be set on the event beforehand.
  made->set_delta(time);
  BeginMidiUndoGroup(nullptr, 0);
  const ListPos pos = made->InsertIntoTrackAtTime(t);
  EndMidiUndoGroup(nullptr, 0);
  // Tested after the undo group is closed, so a failed insertion still leaves begin and end
  // paired.
  if (!pos) return nullptr;
  doc.SetModifiedFlag(true);
  // `made` is destroyed on return, so the caller must get the event found in the track at this
  // position.
  CMidiEvent* live = t->GetEventAt(pos);
  return live;
}

void RunEventDialog(CMidDoc& doc, int track, CMidiEvent& event, void* owner) {
  SetCurrentMidDoc(&doc);
  if (RunEditEventDialog(doc, track, event, owner)) doc.SetModifiedFlag(true);
}
