/*
 * Passes a document's changes on to its observer and does the arithmetic of its time grid and
 * track numbering. A pointer kept per thread names the document that the model's operations act
 * on; NotifyViews and the destructor both point it at this document. TrackOfStaffVoice and
 * StaffVoiceOfTrack convert in opposite directions over the same tracksPerPart counts, so a change
 * to one numbering rule has to be made in both.
 */
#include "midi/model/midi_document_core.h"

#include <algorithm>

#include "midi/model/song_time.h"

thread_local MidiDocumentCore* midi_doc_detail::current = nullptr;
void SetCurrentMidDoc(MidiDocumentCore* doc) { midi_doc_detail::current = doc; }

MidiDocumentCore::MidiDocumentCore() = default;

MidiDocumentCore::CurrentGuard::~CurrentGuard() { midi_doc_detail::current = previous; }

MidiDocumentCore::~MidiDocumentCore() {
  // The tracks' destruction (after this body) still reaches this document's state; the guard,
  // destroyed after the sequence, gives the current document back.
  guard_.previous = midi_doc_detail::current == this ? nullptr : midi_doc_detail::current;
  midi_doc_detail::current = this;
  // The tracks are destroyed after this body, and whatever they report then must not reach the
  // observer.
  observer_ = nullptr;
}

void MidiDocumentCore::NotifyViews(void* sender, int code, const CMidiUpdateHint* hint) {
  // Set even without an observer, and not restored afterwards: this document stays current once
  // the call returns.
  midi_doc_detail::current = this;
  if (observer_) observer_->OnViewUpdate(sender, code, hint);
}

void MidiDocumentCore::NotifyConsoles(int code, uint32_t value) {
  if (observer_ && !consoleQuiet) observer_->OnConsoleNotify(code, value);
}

void MidiDocumentCore::RefreshConsoleRows(int code, int track, int channel) {
  if (observer_) observer_->OnRefreshConsoleRows(code, track, channel);
}

static int32_t MeasureOrigin(const CMeasureMap& map, int32_t time) {
  const int i = map.FindByTick(time);
  // A time in no measure becomes its own origin.
  return i < 0 ? time : map.GetStart(i);
}

int32_t MidiDocumentCore::SnapToGrid(int32_t time) const {
  if (!snapOn || snapStep <= 0) return time;
  return SnapTimeNearest(time, MeasureOrigin(measureMap, time), snapStep);
}

int32_t MidiDocumentCore::SnapUpToGrid(int32_t time) const {
  if (!snapOn || snapStep <= 0) return time;
  return SnapTimeUp(time, MeasureOrigin(measureMap, time), snapStep);
}

void MidiDocumentCore::SetSongLength(int32_t length, bool notify) {
  if (length == songLength) return;
  songLength = length;
  if (!notify) return;
  CMidiUpdateHint hint;
  hint.track = 127;
  NotifyViews(nullptr, kUpdateSongLength, &hint);
  NotifyConsoles(kConsolePosition, 0);
}

int MidiDocumentCore::TrackOfStaffVoice(int part, int staff) {
  if (staff < 0) return part < 0 ? 0 : -part;
  if (part < 0 || part >= kMaxParts) return 0;
  // Growing an earlier part's count shifts the track numbers of the parts after it. The count
  // stops at 255, the most its byte holds.
  if (tracksPerPart[part] < staff + 1) tracksPerPart[part] = static_cast<uint8_t>(std::min(staff + 1, 255));
  // With counts {2, 1}, part 1 staff 0 is track 1 + 2 = 3.
  int track = staff + 1;
  for (int p = 0; p < part; ++p) track += tracksPerPart[p];
  return track;
}

void MidiDocumentCore::StaffVoiceOfTrack(int track, int* part, int* staff) const {
  if (track <= 0) {
    *part = -track;
    *staff = 0;
    return;
  }
  // Takes whole parts off the track number until the rest fits. With counts {2, 1}, track 3 leaves
  // rest 1 in part 1, hence staff 0. A part with count 0 ends the search and receives the whole
  // rest.
  int p = 0, rest = track;
  while (p < kMaxParts && tracksPerPart[p] != 0 && tracksPerPart[p] < rest) rest -= tracksPerPart[p++];
  *part = p;
  *staff = rest - 1;
}

bool MidiDocumentCore::GetTrackSettings(int track, ViewMapping* mapping) const {
  const auto it = trackSettings_.find(track);
  if (it == trackSettings_.end()) return false;
  if (mapping) *mapping = it->second;
  return true;
}

// A given mapping wins over clearAll: it is stored and nothing is cleared.
void MidiDocumentCore::SetTrackSettings(int track, const ViewMapping* mapping, bool clearAll) {
  if (mapping) trackSettings_[track] = *mapping;
  else if (clearAll) trackSettings_.clear();
  else trackSettings_.erase(track);
}
