/*
 * Records live MIDI input into one track and manages the program's MIDI inputs. Start closes the
 * ordinary inputs, sets the player going and starts the library's recording; OnInputEvent then
 * empties the buffer through TakeRecord, which appends events at the track's tail. Stop ends the
 * held keys, sorts the appended events into place, merges overlaps and reopens the inputs.
 * targetTail_, noted before the first insert, marks where the take begins, and startShift_
 * converts library time to song time. The input functions at the end share one state between the
 * user-interface and input threads.
 */
#include "midi/engine/midi_recorder.h"

#include <QPointer>
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/song_time.h"
#include "platform/midi_devices.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/window_message.h"

namespace {
constexpr uint16_t kTakeUndoTag = 0;
constexpr int kMergeRemoved = 22;

int32_t MeasureLength0(MidiDocumentCore& doc) {
  return doc.measureMap.GetCount() ? doc.measureMap.GetLength(0) : (doc.wholeNoteTicks ? doc.wholeNoteTicks : 384);
}
}  // namespace

MetronomeSettings& TheMetronomeSettings() {
  static MetronomeSettings settings;
  return settings;
}

CMidiRecorder::CMidiRecorder(QObject* mainWindow, CMidiPlayer* player) : mainWindow_(mainWindow), player_(player) {
  inputMask_ = static_cast<uint32_t>(ProfileGetInt(QStringLiteral("Midi Devs"), QStringLiteral("InpDevs"), 1));
  if (player_) player_->set_recorder(this);
}

// The player holds a plain pointer to this object, so it is cleared here; otherwise it would
// outlive the recorder.
CMidiRecorder::~CMidiRecorder() {
  StopRecordingOnly();
  TheMidiEngineHost().ShowStepMonitor(false);
  if (player_) player_->set_recorder(nullptr);
}

uint16_t CMidiRecorder::metronome_flags() const {
  if (!metronome) return 0;
  return static_cast<uint16_t>((metronomeBeats ? static_cast<int>(kTimerMetronomeBeats) : 0) |
                               (metronomePrimary ? static_cast<int>(kTimerMetronomePrimary) : 0));
}

bool CMidiRecorder::thru() const { return IsMidiThruOn(); }

// A fraction of a whole note: 1/8 of 384 ticks is 48. A denominator of 0 falls back to a quarter
// note, 96.
int32_t CMidiRecorder::StepLength() const {
  MidiDocumentCore* doc = CurrentMidDoc();
  const int32_t whole = doc ? doc->wholeNoteTicks : 384;
  return stepDenominator ? whole * stepNumerator / stepDenominator : whole / 4;
}

void CMidiRecorder::Start(CMidView* view, CMidiSequence* sequence, int keepValue, int periodTicks, bool synchro,
                          bool stepMode) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || !sequence) return;
  MidiEngineHost& host = TheMidiEngineHost();
  // 1-2.
  CMidView* v = view ? view : view_;
  // Without an input selected there is nothing to record, and leaving here keeps the earlier state
  // untouched.
  if (inputMask_ == 0) return;
  // 3.
  held_.fill(0);
  heldCount_ = 0;
  view_ = v;
  sequence_ = sequence;
  keepValue_ = keepValue;
  periodTicks_ = periodTicks;
  stepMode_ = stepMode;
  // Outside step mode, -1 means that no record has arrived yet, and Stop then skips ending held
  // keys.
  stepTime_ = stepMode ? 0 : -1;
  stopped_ = false;
  SelectTargetTrack();
  // 4. Start tick and count-in, as the player counts them.
  int32_t p = doc->position != INT_MAX ? doc->position : doc->playStart != INT_MAX ? doc->playStart : 0;
  startTick_ = p;  // input before it was played during the count-in
  startShift_ = 0;
  int e = std::max(0, doc->measureMap.FindByTick(p, 0));
  const int countIn = std::clamp(host.CountInMeasures(), 0, 255);
  // Starting in measure 3 with two count-in measures begins at measure 1 with no shift. Starting
  // in measure 0 with one measure of 384 ticks gives p = -384 and a shift of 384.
  if (countIn > 0 && !paused_) {
    e -= countIn;
    if (e < 0) {
      p = e * MeasureLength0(*doc);
      startShift_ = -p;
      e = 0;
    } else {
      p = doc->measureMap.GetStart(e);
    }
  }
  const uint16_t measureRate = doc->measureMap.GetCount() ? doc->measureMap.GetAt(e)->tickRate : doc->tickRate;
  // 5-6.
  host.BeginTakeDrawing(v);
  BeginMidiUndoGroup(&sequence->undo(), kTakeUndoTag);
  buffer_ = AllocCircularBuffer(kBufferRecords);
  // 7. The player plays the other tracks (and the count-in) around the take.
  if (!host.PlayFrom(view, true, true) && player_) player_->Play(sequence, keepValue, periodTicks, true, true);
  // 8-9.
  const bool external = player_ && player_->externalTimer;
  const uint16_t rate = external ? 1000 : std::max<uint16_t>(1, measureRate);
  SetTickRate(rate);
  const uint32_t period = stepMode ? 0 : static_cast<uint32_t>(periodTicks) * 1000 / rate;
  // 10-11. The library takes the inputs for the length of the take.
  CloseMidiInputs();
  // The end of the range is moved to library time. INT_MAX means no end and is left alone, since
  // adding the shift would overflow.
  const int32_t end = doc->playEnd == INT_MAX ? INT_MAX : doc->playEnd + startShift_;
  StartRecord(period, mainWindow_, buffer_, p + startShift_, end, synchro && !external ? 1 : 0,
              host.DrumKitActive() ? 0 : inputMask_);
  // 12.
  paused_ = false;
  if (player_) player_->NotifyConsoles(nullptr, kConsoleTransport, 0);
}

int CMidiRecorder::SelectTargetTrack() {
  MidiEngineHost& host = TheMidiEngineHost();
  CMidView* view = host.ActivePianoRoll();
  if (!view) return 0;
  return SelectTargetTrack(view, host.ViewTrack(view), host.ViewShowsAllTracks(view), host.ViewDisplayChannel(view));
}

// Makes the view's track the target. When the view shows all tracks, the track is 127 or it
// doesn't exist, the result is 0 and the earlier target stays.
int CMidiRecorder::SelectTargetTrack(CMidView* view, int track, bool allTracks, int display) {
  if (!view || allTracks || track == 127) return 0;
  MidiDocumentCore* doc = CurrentMidDoc();
  CMidiTrack* t = doc ? doc->sequence.GetTrack(track) : nullptr;
  if (!t) return 0;
  targetTrack_ = track;
  // Everything behind this position at the end of the take is new, which is how Stop finds the
  // recorded events.
  targetTail_ = t->events().GetTailPosition();
  targetView_ = view;
  // Display channels count from 1, so 1 to 16 become offsets 0 to 15; other values mean no offset.
  channelOffset_ = display >= 1 && display <= 16 ? display - 1 : 0;
  MidiMessage(0x97000000u | uint32_t(t->channel_map(channelOffset_) & 0xFFF) << 12, 0);
  return 1;
}

void CMidiRecorder::OnInputEvent() {
  if (!buffer_) return;
  const HCBUF buf = buffer_;
  EngineEventRecord r{};
  // A record can end the take and replace or free buffer_, so the loop goes on only while the
  // buffer is still the one it started with.
  while (buffer_ == buf && (GetEvent(buf, &r) & 0xFFFF)) {
    TakeRecord(r);
    if (stopped_) return;  // a MIDI Stop ended the take and freed the buffer
  }
  if (buffer_) SetPending_WM_INPUTEVENT(buffer_, 0);
}

// Adds one input message to the target track. It serves live input and also the note-offs that
// Stop makes for held keys, so both get the same channel mapping, minimum length and undo records.
// A MIDI Stop message reaches Stop from here, which calls back in with note-offs only.
void CMidiRecorder::TakeRecord(const EngineEventRecord& r) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || !sequence_) return;
  MidiEngineHost& host = TheMidiEngineHost();
  const uint32_t message = r.forward;
  // 1.
  if (stepMode_) {
    if (stepTime_ == -1) stepTime_ = 0;
  } else {
    // Outside step mode stepTime_ follows the latest record, so that Stop knows where to end held
    // keys.
    if (r.time < 0) return;
    stepTime_ = r.time;
  }
  // 2.
  const int status = message & 0xFF;
  // System messages aren't recorded; 0xFC, MIDI Stop, ends the take.
  if (status >= 0xF0) {
    if (status == 0xFC) {
      stopped_ = true;
      Stop(false);
    }
    return;
  }
  // 3.
  const int inputChannel = message & 0x0F;
  // Wraps round after channel 15: offset 14 and input channel 3 give channel 1.
  const int channel = (channelOffset_ + inputChannel) % 16;
  if (targetTrack_ == 127) return;
  CMidiTrack* track = sequence_->GetTrack(targetTrack_);
  if (!track) return;
  // 4.
  std::unique_ptr<CMidiEvent> event(CreateEventForStatus(static_cast<uint8_t>(status & 0xF0)));
  if (!event || !event->SetFromMessage(message)) return;
  if (r.time - startShift_ < startTick_) return;  // played during the count-in
  // 5.
  const bool noteOff = event->IsNoteOff() || (!event->IsNoteOn() && (status & 0xF0) == 0x80);
  int32_t t;
  if (stepMode_) {
    t = stepTime_;
    // A step lasts until the last held key is released. With a step of 96 at time 192, every key
    // of a chord ends at 288, but only the release with heldCount_ 1 moves stepTime_ on to 288;
    // the count is lowered further down.
    if (noteOff) {
      t += StepLength();
      if (heldCount_ == 1) stepTime_ = t;
    }
    host.MoveViewCursor(targetView_, t);
  } else {
    // The library counts from the start of the count-in: the song's time is without the shift.
    t = SnapTimeNearest(r.time - startShift_, 0, 0);
  }
  // 6.
  event->SetChannel(channel);
  event->SetTime(t);
  // At the end of the list (the channel's use is counted there); the take is ordered at the end.
  const ListPos pos = event->InsertCopyIntoTrack(track, false, kListEnd);
  if (pos == 0 || pos == kListEnd) return;
  CMidiEvent* inserted = track->GetEventAt(pos);
  if (!inserted) return;
  // 7.
  const int key = (message >> 8) & 0x7F;
  // held_ has one bit per input channel for each key. It keeps the channel as played, not the
  // mapped one, because Stop sends the endings through TakeRecord, which adds the offset again.
  if (inserted->IsNoteOn()) {
    held_[key] |= uint16_t(1u << inputChannel);
    ++heldCount_;
  } else if (noteOff) {
    if (CMidiEvent* on = inserted->GetStartEvent()) {
      // Snapping can put both ends of a short note on the same tick. With a snap step of 24 and
      // both at 96, the end moves to 120; without snapping a note lasts at least one tick.
      const int32_t minimum = doc->snapOn && doc->snapStep > 0 ? doc->snapStep : 1;
      if (inserted->GetTime() < on->GetTime() + minimum) inserted->SetTime(on->GetTime() + minimum);
    }
    // A note-off without a matching key down leaves the count alone, so it can't end a step early.
    if (held_[key] & (1u << inputChannel)) {
      held_[key] &= uint16_t(~(1u << inputChannel));
      heldCount_ = std::max(0, heldCount_ - 1);
    }
  }
  // 8.
  host.DrawRecordedEvent(targetView_, inserted);
  // 9.
  if (stepMode_ && inserted->IsNoteOn() && heldCount_ == 1) BeginMidiUndoGroup(&sequence_->undo(), kTakeUndoTag);
  // Recorded after the end time has been corrected. In step mode the group opens at the first key
  // down and closes at the last key up, so a chord is undone as one.
  inserted->RecordUndoInsert(&sequence_->undo());
  if (stepMode_ && noteOff && heldCount_ == 0) EndMidiUndoGroup(&sequence_->undo(), kTakeUndoTag);
}

// Ends the take, or with pause set leaves the recorder ready to resume; either way the events are
// sorted into the track. Recording stops first, so that the buffer can be freed with nothing still
// writing to it.
void CMidiRecorder::Stop(bool pause) {
  MidiDocumentCore* doc = CurrentMidDoc();
  MidiEngineHost& host = TheMidiEngineHost();
  // 1.
  StopRecord();
  const bool kit = host.DrumKitActive();
  if (player_) {
    if (pause) {
      player_->Pause();
    } else {
      player_->Stop(false);
      host.ShowPosition(INT_MAX);
    }
  }
  if (!pause && kit) host.StopDrumKit();
  // 2.
  host.WaitCursor(true);
  if (!kit) OpenMidiInputs(GetMidiInputMask());
  // 3. Every key still held ends at the step time; the buffer is handled each time it fills.
  if (buffer_) FreeCircularBuffer(buffer_);
  // Zero before the endings are handled, which also makes the loop in OnInputEvent leave when a
  // MIDI Stop led here.
  buffer_ = 0;
  if (stepTime_ != -1) {
    // Collected first because TakeRecord clears bits of held_ as it goes. Each entry is a note-off
    // with velocity 0: key 60 on channel 2 gives 0x3C82.
    std::vector<uint32_t> endings;
    for (int k = 0; k < 128; ++k)
      for (int c = 0; c < 16; ++c)
        if (held_[k] & (1u << c)) endings.push_back(uint32_t(k) << 8 | c | 0x80);
    const HCBUF buf = AllocCircularBuffer(kBufferRecords);
    const auto drain = [&] {
      EngineEventRecord r{};
      while (GetEvent(buf, &r) & 0xFFFF) TakeRecord(r);
    };
    const int32_t at = stepMode_ ? stepTime_ : stepTime_;
    for (uint32_t m : endings) {
      const EngineEventRecord r = {at, m, m, -1, -1};
      // A full buffer is emptied into the track and the refused record put again, so more held
      // keys than the buffer takes lose none.
      if (!PutEvent(buf, &r)) {
        drain();
        PutEvent(buf, &r);
      }
    }
    drain();
    FreeCircularBuffer(buf);
  }
  // 4.
  host.EndTakeDrawing(view_);
  // 5. The take joins the track in time order.
  CMidiTrack* track = sequence_ && targetTrack_ != 127 ? sequence_->GetTrack(targetTrack_) : nullptr;
  // An unchanged tail means that nothing was recorded, so the track, the views and the modified
  // flag are left alone.
  if (doc && track && track->events().GetTailPosition() != targetTail_) {
    CGlobalList& list = track->events();
    CMidiEvent* end = targetTail_ ? track->GetEventAt(targetTail_) : nullptr;
    ListPos endPos = end && end->IsEndOfTrack() ? targetTail_ : 0;
    // The positions are listed before any event moves; following the list's links while reordering
    // would skip or repeat events.
    std::vector<ListPos> collected;
    for (ListPos p = targetTail_ ? list.NextIndex(targetTail_) : list.GetHeadPosition(); p; p = list.NextIndex(p))
      collected.push_back(p);
    // Step input can put events out of order among themselves, so passes repeat until none moves,
    // up to 1000. Otherwise a single pass is made.
    for (int round = 0; round < 1000; ++round) {
      bool moved = false;
      for (ListPos p : collected) moved |= track->ReorderEvent(p) != 0;
      if (!stepMode_ || !moved) break;
    }
    std::vector<CMidiObject*> objects;
    for (ListPos p : collected) {
      CMidiEvent* e = track->GetEventAt(p);
      if (!e) continue;
      // A note that the merge removed must not reach the views, so it is kept out of the hint's
      // objects.
      if (e->IsNoteOn() && track->MergeOverlappingNotes(p, targetView_) == kMergeRemoved) continue;
      objects.push_back(e);
    }
    // The end of track goes after the take.
    if (!endPos) {
      for (ListPos p = list.GetTailPosition(); p; p = list.PrevIndex(p))
        if (CMidiEvent* e = track->GetEventAt(p); e && e->IsEndOfTrack()) {
          endPos = p;
          break;
        }
    }
    if (endPos) {
      CMidiEvent* e = track->GetEventAt(endPos);
      // The end of track may not come before the last event. With the end at 1536 and a last event
      // at 1920 it moves to 1920; an end that is already later stays.
      int32_t last = 0;
      for (ListPos p = list.GetHeadPosition(); p; p = list.NextIndex(p))
        if (CMidiEvent* x = track->GetEventAt(p); x && !x->IsEndOfTrack()) last = std::max(last, x->GetTime());
      if (e->GetTime() < last) e->SetTime(last);
      if (list.GetTailPosition() != endPos) list.MoveBefore(0, endPos);
    }
    CMidiUpdateHint hint;
    hint.track = targetTrack_;
    hint.objects = objects;
    doc->NotifyViews(nullptr, kUpdateEventsInserted, &hint);
    doc->SetModifiedFlag(true);
  }
  // 6.
  paused_ = pause;
  // A pause keeps the view, because Resume starts again with it.
  if (!pause) view_ = nullptr;
  if (sequence_) EndMidiUndoGroup(&sequence_->undo(), kTakeUndoTag);
  host.WaitCursor(false);
  if (player_) player_->NotifyConsoles(nullptr, kConsoleTransport, 0);
}

void CMidiRecorder::Pause() {
  CMidView* view = view_;
  Stop(true);
  view_ = view;
  paused_ = true;
  if (player_) player_->NotifyConsoles(nullptr, kConsoleTransport, 0);
}

// Begins a new take with the stored settings. paused_ is still true while Start runs, and that is
// what leaves out the count-in.
void CMidiRecorder::Resume() {
  Start(view_, sequence_, keepValue_, periodTicks_, false, stepMode_);
  paused_ = false;
  if (player_) player_->NotifyConsoles(nullptr, kConsoleTransport, 0);
}

void CMidiRecorder::JumpTo(int32_t tick) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  // Step input has no running clock, so a jump only moves the step time and the cursor; the take
  // goes on.
  if (IsRecording() && stepMode_) {
    stepTime_ = SnapTimeNearest(tick, 0, 0);
    if (TheMidiEngineHost().IsViewWindow(view_)) TheMidiEngineHost().MoveViewCursor(view_, stepTime_);
    return;
  }
  if ((doc->playStart != INT_MAX && tick < doc->playStart) || (doc->playEnd != INT_MAX && tick > doc->playEnd)) return;
  Stop(false);
  doc->position = tick;
  Start(view_, sequence_, keepValue_, periodTicks_, false, stepMode_);
}

// Gives up the library's recording and buffer without touching the track: held keys aren't ended
// and nothing is sorted, unlike in Stop. The destructor uses it. Without a buffer it does nothing
// more than leave buffer_ at 0.
void CMidiRecorder::StopRecordingOnly() {
  if (buffer_) {
    StopRecord();
    FreeCircularBuffer(buffer_);
    if (TheMidiEngineHost().DrumKitActive()) TheMidiEngineHost().StopDrumKit();
    else OpenMidiInputs(GetMidiInputMask());
  }
  buffer_ = 0;
}

void CMidiRecorder::ShowMonitor(bool on) {
  if (on == stepMode_) return;
  // The monitor appears only when it is wanted, but step mode changes in either case.
  TheMidiEngineHost().ShowStepMonitor(on && IsStepMonitorWanted());
  stepMode_ = on;
}

void CMidiRecorder::ForwardToMonitor(int key, int modifiers, bool down) {
  if (stepMode_) TheMidiEngineHost().StepMonitorKey(key, modifiers, down);
}

// ---- the program's MIDI inputs ----

namespace {
// open has a bit for each device now running, while requested is the choice that is restored after
// a take. thru is atomic and monitor is guarded by monitorLock because the input thread reads
// them.
struct InputState {
  uint32_t open = 0;
  uint32_t requested = 1;
  std::atomic<bool> thru{false};
  bool monitorWanted = true;
  std::mutex monitorLock;
  QPointer<QObject> monitor;
};
InputState& Inputs() {
  static InputState state;
  return state;
}

// The system's error text, or for a missing device the cable question.
void ShowInputError(int code) {
  const QString text = code == kMidiErrorBadDevice ? LoadResString(63006)
                                                   : QString::fromStdString(TheMidiDevices().ErrorText(code));
  TheMidiEngineHost().ShowInputError(text);
}
}  // namespace

// Replaces the open set with the one in mask: mask 5 opens devices 0 and 2. A device that fails is
// reported and skipped with its bit left clear, so a later call with the same mask tries it again.
void OpenMidiInputs(uint32_t mask) {
  InputState& s = Inputs();
  if (mask == s.open) return;
  CloseMidiInputs();
  MidiDevices& devices = TheMidiDevices();
  for (int d = 0; d < kMaxMidiInputs; ++d) {
    if (!((mask >> d) & 1)) continue;
    const uint32_t kind = kMimData;
    int code = devices.OpenInput(d, [kind](uint32_t m, uint32_t time) { OnMidiInData(kind, m, time); });
    if (code == kMidiNoError) {
      code = devices.StartInput(d);
      // A device that opens but won't start is closed again, so it isn't left held without its bit
      // in open.
      if (code != kMidiNoError) devices.CloseInput(d);
    }
    if (code != kMidiNoError) {
      ShowInputError(code);
      continue;
    }
    s.open |= 1u << d;
  }
}

// A device that fails to stop or close keeps its bit, so the next call tries it again.
void CloseMidiInputs() {
  InputState& s = Inputs();
  MidiDevices& devices = TheMidiDevices();
  for (int d = 0; d < kMaxMidiInputs; ++d) {
    if (!((s.open >> d) & 1)) continue;
    const int stopped = devices.StopInput(d);
    if (stopped != kMidiNoError) {
      ShowInputError(stopped);
      continue;
    }
    const int closed = devices.CloseInput(d);
    if (closed != kMidiNoError) {
      ShowInputError(closed);
      continue;
    }
    s.open &= ~(1u << d);
  }
}

uint32_t OpenMidiInputMask() { return Inputs().open; }
void SetMidiInputMask(uint32_t mask) { Inputs().requested = mask; }
uint32_t GetMidiInputMask() { return Inputs().requested; }
bool IsMidiInputOpen() { return Inputs().open != 0; }
bool IsMidiThruOn() { return Inputs().thru.load(); }
void SetMidiThru(bool on) { Inputs().thru.store(on); }
bool IsStepMonitorWanted() { return Inputs().monitorWanted; }
void SetStepMonitorWanted(bool on) { Inputs().monitorWanted = on; }

// The lock keeps the receiver from changing while the input thread is posting to it; null turns
// monitoring off.
void SetMidiInputMonitor(QObject* receiver) {
  InputState& s = Inputs();
  std::lock_guard<std::mutex> hold(s.monitorLock);
  s.monitor = receiver;
}

// Runs on the input thread: it only sends thru and posts; the dialog adds its lines on the
// user-interface thread.
void OnMidiInData(uint32_t kind, uint32_t message, uint32_t timestamp) {
  // 0xFE is active sensing, which a device repeats while idle; it goes neither to thru nor to the
  // monitor.
  if ((message & 0xFF) == 0xFE) return;
  InputState& s = Inputs();
  if (s.thru.load()) TheMidiEngineHost().SendMidiShortMessage(message & 0xFFFFFF);
  // Held across both the test and the post. The timestamp fills the upper 32 bits of the last
  // argument and the message the low 24, so one posted value carries both.
  std::lock_guard<std::mutex> hold(s.monitorLock);
  if (s.monitor)
    PostWindowMessage(s.monitor, kMonitorLineMessage, kind,
                      static_cast<intptr_t>(uint64_t{timestamp} << 32 | (message & 0xFFFFFF)));
}
