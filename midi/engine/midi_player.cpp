/*
 * Feeds the timer library's circular buffer with the song's events and converts between song ticks
 * and library time. Play chooses the start tick, count-in and tempo, creates the iterator, fills
 * the buffer and starts the timer; later reports reach OnEngineTakenEvent, which refills through
 * FillBuffer and ends or loops the song when nothing is left. startShift_ links the two clocks: it
 * is added to event times going into the buffer and taken off reported ticks. Pause keeps the
 * buffer and iterator for Resume and scrubbing, while Stop releases both.
 */
#include "midi/engine/midi_player.h"

#include <algorithm>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_recorder.h"
#include "midi/model/event_range_iterator.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/song_time.h"
#include "platform/profile.h"
#include "platform/window_message.h"

namespace {
constexpr uint32_t kPlayClearMarks = 0x605;

// The measure at the tick, or one of the document's time base when the map has none.
CMeasureEvent MeasureAt(MidiDocumentCore& doc, int index) {
  if (index >= 0 && index < doc.measureMap.GetCount()) return *doc.measureMap.GetAt(index);
  CMeasureEvent m;
  m.start = 0;
  m.length = doc.wholeNoteTicks ? doc.wholeNoteTicks : 384;
  m.beats = 4;
  m.signature = 2;
  return m;
}

// Packs the track into the top byte and the low 16 bits of the list position below it: track 2,
// position 5 gives 0x02000005. FillBuffer compares these values to find an event again after a
// change of direction.
int32_t Reference(CMidiEvent* e, int direction) {
  return static_cast<int32_t>(uint32_t(e->GetTrackNumber() & 0xFF) << 24 | (e->GetListPosition(direction) & 0xFFFF));
}
}  // namespace

CMidiPlayer::CMidiPlayer(QObject* mainWindow) : mainWindow_(mainWindow) {
  // A stored 0, or any mask with port 0 in it, is port 0 alone.
  const uint32_t mask = static_cast<uint32_t>(ProfileGetInt(QStringLiteral("Midi Devs"), QStringLiteral("OutDevs"), 1));
  outputMask_ = mask == 0 || (mask & 1) ? 1 : mask;
}

CMidiPlayer::~CMidiPlayer() {
  if (buffer_) {
    // The timer has to stop before the buffer it reads from is freed.
    StopTimer();
    FreeCircularBuffer(buffer_);
  }
}

bool CMidiPlayer::RecorderBusy() const { return recorder_ && recorder_->IsRecording(); }

void CMidiPlayer::ApplyTempoAndRate(int32_t tick) {
  MidiDocumentCore* doc = CurrentMidDoc();
  // Applied first, because the rate and whole-note length read below must be those in effect at
  // this tick. Recording with the external timer uses a fixed rate of 1000 instead.
  sequence_->ApplyTempo(tick, 0, 0, 0);
  // The rate in effect at the tick (after a tempo change the song's first rate would be wrong).
  const uint16_t rate = (timerFlags_ & kTimerRecording) && externalTimer ? 1000 : doc->tickRateCurrent;
  const uint16_t whole = doc->wholeNoteTicksCurrent;
  SetTickRate(rate ? rate : 1);
  MidiMessage(0x88000000u | uint32_t{whole} << 8, 0);
  MidiMessage(0x87000000u | uint32_t{rate ? rate : 1u} << 8, 0);
  TheMidiEngineHost().RefreshConsoleTempo();
}

CMidiPlayer::TimerValues CMidiPlayer::ComputeTimer(int32_t tick, int32_t d, bool forPlay) const {
  MidiDocumentCore* doc = CurrentMidDoc();
  const CMeasureEvent m = MeasureAt(*doc, std::max(0, doc->measureMap.FindByTick(std::max(tick, 0), 0)));
  // A division below 17 at a slow tempo gives rate 0, a numerator of 0 no beats: both count as 1.
  const uint32_t rate = std::max<uint32_t>(1, doc->tickRateCurrent);
  const uint32_t beats = std::max<uint32_t>(1, m.beats);
  TimerValues v{};
  // The rate is in ticks per second, so ticks * 1000 / rate gives milliseconds. At rate 192, a
  // measure of 384 ticks with 4 beats lasts 2000 ms and a beat 500 ms.
  v.period = static_cast<uint32_t>(periodTicks_) * 1000 / rate;
  if (forPlay) {
    v.period = std::max<uint32_t>(1, v.period);
    // Step recording doesn't run with the clock, so its period is 0. This has to follow the
    // minimum of 1 above, which would raise it again.
    if (recorder_ && recorder_->step_mode() && (timerFlags_ & kTimerRecording)) v.period = 0;
  }
  v.measureMs = uint32_t{m.length} * 1000 / rate;
  v.beatMs = v.measureMs / beats;
  // Gives 24 MIDI clocks per quarter note: signature 2 makes 3 * (32 >> 2) = 24, so a 500 ms beat
  // has clocks of 20 ms after integer division. The minimum of 1 covers signatures 6 and 7, where
  // the shift leaves 0.
  v.clockMs = v.beatMs / std::max<uint32_t>(1, 3 * (32u >> (m.signature & 7)));
  // A count-in that begins before the song has a negative d and the opposite shift, so the origin
  // comes out as 0.
  v.origin = (d >= 0 ? m.start : d) + startShift_;
  return v;
}

void CMidiPlayer::Play(CMidiSequence* sequence, int keepValue, int periodTicks, bool stayPaused, bool recording) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || !sequence) return;
  MidiEngineHost& host = TheMidiEngineHost();
  if (buffer_) {  // started again: the old buffer goes, the position stays
    // Saved because Stop sets the document's position to INT_MAX, which means no position.
    const int32_t position = doc->position;
    Stop(false);
    doc->position = position;
  }
  // 1. Track range.
  int first = 0, last = 0x7FFF;
  // Limits the iterator to the solo view's track; a result of 127 keeps the full range.
  if (soloView) {
    const int t = host.SoloViewTrack();
    if (t != 127) first = last = t;
  }
  // 2-4.
  if (recording && externalTimer) stayPaused = false;
  // The count travels in a single byte of the message, hence the limit of 255. Outside recording a
  // 0 is sent, which also clears the count of an earlier take.
  const int countIn = recording ? std::clamp(host.CountInMeasures(), 0, 255) : 0;
  MidiMessage(0x90000000u | uint32_t(countIn) << 8, 0);
  lastScorePosition = 0;
  sequence_ = sequence;
  keepValue_ = keepValue;
  periodTicks_ = periodTicks;
  timerFlags_ = 0;
  if (recording && recorder_) {
    timerFlags_ = kTimerRecording | recorder_->metronome_flags();
    if (externalTimer) timerFlags_ |= kTimerExternal;
    if (recorder_->thru()) timerFlags_ |= kTimerThru;
  }
  // 5-6. Start tick and count-in.
  int32_t d = doc->position != INT_MAX ? doc->position : doc->playStart != INT_MAX ? doc->playStart : 0;
  int e = std::max(0, doc->measureMap.FindByTick(d, 0));
  startShift_ = 0;
  // Moves the start back by whole measures. Starting in measure 1 with two count-in measures gives
  // e = -1; with 384-tick measures d is -384 and startShift_ 384, so library time begins at 0. A
  // paused recorder resumes without a count-in. CMidiRecorder::Start repeats this arithmetic, and
  // the two must agree.
  if (recording && countIn > 0 && !(recorder_ && recorder_->paused())) {
    e -= countIn;
    if (e < 0) {
      d = e * MeasureAt(*doc, 0).length;
      startShift_ = -d;
      e = 0;
    } else {
      d = MeasureAt(*doc, e).start;
    }
  }
  startTick_ = d;
  // 7-8.
  const int32_t f = std::max(d, 0);
  // Tempo, channel states and the iterator work in song ticks, where nothing lies before 0, so
  // they use f and not the possibly negative d.
  ApplyTempoAndRate(f);
  host.SendChannelStatesAt(f);
  // 9-10.
  const int32_t rangeStart = recording ? f : doc->playStart == INT_MAX ? 0 : doc->playStart;
  iterator_ = std::make_unique<CEventRangeIterator>(*sequence, first, last, 0x3FFFF, f, rangeStart, doc->playEnd, 0, 0,
                                                    !recording);
  buffer_ = AllocCircularBuffer(kBufferRecords);
  // Taken now so that the first FillBuffer doesn't see a turn and search for a last record.
  lastDirection_ = CBufGetDir(buffer_);
  // 11.
  if (!stayPaused) Put({d + startShift_, kEngineStartMarker, kEngineStartMarker, -1, -1});
  // 12.
  if (!FillBuffer() && !recording) {
    // With nothing to play, playback ends at once. A recording continues, because the song may be
    // empty until the take fills it.
    Stop(true);
    if (!doc->consoleQuiet) NotifyConsoles(nullptr, kConsoleTransport, 0);
    return;
  }
  // 13-14.
  const TimerValues v = ComputeTimer(std::max(d, 0), d, true);
  const CMeasureEvent m = MeasureAt(*doc, e);
  const int32_t origin = (d >= 0 ? m.start : d) + startShift_;
  if (stayPaused) {
    // Loads the timer values and position without starting the timer or the sound; Resume does
    // that later.
    SetTimerData(v.period, v.measureMs, v.beatMs, v.clockMs, origin, mainWindow_, buffer_, timerFlags_, outputMask_);
    ::GoToTime(d + startShift_, mainWindow_, buffer_, 1);
    paused_ = true;
  } else {
    EnableSound(outputMask_);
    StartTimer(v.period, v.measureMs, v.beatMs, v.clockMs, origin, mainWindow_, buffer_, timerFlags_, outputMask_);
    paused_ = false;
  }
  // 15.
  if (!doc->consoleQuiet) NotifyConsoles(nullptr, kConsoleTransport, 0);
}

// Continues with the buffer and iterator that Pause kept, and does nothing when either is gone.
// Tempo and timer values are worked out anew for the current position.
void CMidiPlayer::Resume() {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || !buffer_ || !iterator_) return;
  if (!FillBuffer()) {
    Stop(true);
    return;
  }
  // A count of 0, so that the count-in isn't played again.
  MidiMessage(0x90000000u, 0);
  int32_t t = doc->position != INT_MAX                ? doc->position
              : doc->playStart != INT_MAX             ? doc->playStart
              : (timerFlags_ & kTimerRecording) != 0 ? sequence_->GetEndTime()
                                                      : 0;
  ApplyTempoAndRate(std::max(t, 0));
  const TimerValues v = ComputeTimer(std::max(t, 0), std::max(t, 0), false);
  const int32_t origin = MeasureAt(*doc, std::max(0, doc->measureMap.FindByTick(std::max(t, 0), 0))).start + startShift_;
  EnableSound(outputMask_);
  StartTimer(v.period, v.measureMs, v.beatMs, v.clockMs, origin, mainWindow_, buffer_, timerFlags_, outputMask_);
  paused_ = false;
  NotifyConsoles(nullptr, kConsoleTransport, 0);
}

void CMidiPlayer::PostClearMarks() {
  if (QObject* follow = TheMidiEngineHost().ScoreFollowWindow())
    PostWindowMessage(follow, kPlayClearMarks, 0, lastScorePosition);
}

void CMidiPlayer::Pause() {
  StopTimer();
  DisableSound();
  paused_ = true;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (doc && !doc->consoleQuiet) NotifyConsoles(nullptr, kConsoleTransport, 0);
  PostClearMarks();
}

// Ends playback and returns the player to its idle state. The timer and sound stop before the
// buffer is freed, since the library uses it until then. sequence_, keepValue_ and periodTicks_
// survive, which lets JumpTo and the loop start the same song again.
void CMidiPlayer::Stop(bool notify) {
  StopTimer();
  // The library ends every sounding note itself, however many there are.
  DisableSound();
  previewBufferMode = false;
  if (buffer_) FreeCircularBuffer(buffer_);
  buffer_ = 0;
  iterator_.reset();
  startShift_ = 0;
  paused_ = false;
  scrubbing_ = false;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (doc) {
    doc->position = INT_MAX;
    SetTickRate(192);
    if (notify && !doc->consoleQuiet) {
      NotifyConsoles(nullptr, kConsoleTransport, 0);
      NotifyConsoles(nullptr, kConsolePosition, 0);
    }
  }
  PostClearMarks();
}

void CMidiPlayer::JumpTo(int32_t tick) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  if ((doc->playStart != INT_MAX && tick < doc->playStart) || (doc->playEnd != INT_MAX && tick > doc->playEnd)) return;
  // Read before Stop, which clears paused_; the position likewise has to be set after Stop.
  const bool wasPaused = paused_;
  Stop(false);
  doc->position = tick;
  Play(sequence_ ? sequence_ : &doc->sequence, keepValue_, periodTicks_, wasPaused, false);
}

bool CMidiPlayer::GoToTime(int32_t tick, QObject* captureWindow) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || !paused_ || !buffer_ || !iterator_) return false;
  if ((doc->playStart != INT_MAX && tick < doc->playStart) || (doc->playEnd != INT_MAX && tick > doc->playEnd))
    return false;
  // Sound is enabled on the first move of a drag and stays on until SoundOff. While scrubbing_ is
  // set, reaching the end of the song doesn't stop the player.
  if (!scrubbing_) {
    scrubbing_ = true;
    EnableSound(outputMask_);
    (void)captureWindow;  // the view grabs the mouse itself while it drags
  }
  doc->position = tick;
  ::GoToTime(tick + startShift_, mainWindow_, buffer_, 0);
  return true;
}

void CMidiPlayer::SoundOff() {
  if (!scrubbing_) return;
  scrubbing_ = false;
  DisableSound();
}

void CMidiPlayer::PlayPreviewNote(int channel, int note, int velocity, int port, bool skipRepeat) {
  // A port from 0 to 15 selects that output alone, so port 3 gives mask 8; other values use the
  // normal outputs.
  const uint32_t mask = port >= 0 && port < 16 ? 1u << port : outputMask_;
  // Channel, note and velocity sit in successive bytes: channel 0, note 60, velocity 100 gives
  // 0x643C00. One preview note sounds at a time, so the previous one is ended before the next
  // starts, and skipRepeat leaves an identical one sounding.
  const uint32_t packed = uint32_t(channel & 0xFF) | uint32_t(note & 0xFF) << 8 | uint32_t(velocity & 0xFF) << 16;
  if (skipRepeat && packed == previewNote_) return;
  if (previewNote_) StopNote(previewNote_ & 0xFF, (previewNote_ >> 8) & 0xFF, 0);
  StartNote(channel, note, velocity, mask);
  previewNote_ = packed;
}

void CMidiPlayer::StopPreviewNote(int value, int wait) {
  if (!previewNote_) return;
  const int channel = previewNote_ & 0xFF, note = (previewNote_ >> 8) & 0xFF;
  // The library ends the note after the wait; nothing waits here.
  if (wait > 0) timer_library::StopNoteLater(channel, note, value, wait / 10);
  else StopNote(channel, note, value);
  // Cleared even when the end is delayed, so the next preview note doesn't end this one a second
  // time.
  previewNote_ = 0;
}

// Plays a buffer that the caller has filled, without an iterator. The player takes it over: Stop
// or the destructor frees it, so the caller must not.
void CMidiPlayer::PlayBuffer(CMidiSequence* sequence, HCBUF buffer, int keepValue, int periodTicks) {
  if (buffer_ && buffer_ != buffer) Stop(false);
  MidiMessage(0x90000000u, 0);
  lastScorePosition = 0;
  timerFlags_ = 0;
  startShift_ = 0;
  sequence_ = sequence;
  keepValue_ = keepValue;
  periodTicks_ = periodTicks;
  if (sequence) sequence->ApplyTempo(0, 0, 0, 0);
  // At rate 1000 a tick is one millisecond, so the records' times are plain milliseconds.
  SetTickRate(1000);
  MidiMessage(0x87000000u | 1000u << 8, 0);
  buffer_ = buffer;
  previewBufferMode = true;
  Put({0, kEngineStartMarker, kEngineStartMarker, -1, -1});
  EnableSound(outputMask_);
  StartTimer(static_cast<uint32_t>(periodTicks) * 1000 / 1000, 0x0FFFFFFF, 0x0FFFFFFF, 0x0FFFFFFF, 0, mainWindow_, buffer_,
             0, outputMask_);
  paused_ = false;
}

bool CMidiPlayer::Put(const EngineEventRecord& r) { return PutEvent(buffer_, &r) != 0; }

// Moves events from the iterator to the buffer, at most kPassesPerFill steps a call, so a long
// song is fed in portions. Returns 1 while records wait or events remain, and 0 at the end of the
// song or without a buffer and iterator.
int CMidiPlayer::FillBuffer() {
  if (!buffer_ || !iterator_) return 0;
  CEventRangeIterator& it = *iterator_;
  int passes = kPassesPerFill;
  // 2. The buffer turned: go on from the last record put.
  const int direction = CBufGetDir(buffer_);
  // The iterator has run ahead of the buffer in the old direction. It walks in the new one until
  // it meets the event of the last record put, then steps past it so that the event isn't put
  // twice. The guard bounds the search when no event matches.
  if (direction != lastDirection_) {
    EngineEventRecord last{};
    if (GetLastPutEvent(buffer_, &last)) {
      for (int guard = 0; guard < 1000000; ++guard) {
        CMidiEvent* e = direction > 0 ? it.GetCurrent() : it.GetCurrentBackward();
        if (!e) break;
        const bool found = Reference(e, 1) == last.forwardRef;
        if (direction > 0) it.Next();
        else it.Prev();
        if (found) break;
      }
    }
    lastDirection_ = direction;
  }
  // 3-4.
  bool more = !it.ended() || scrubbing_;
  // Scrubbing allows passes even after the iterator has ended, because the direction may still
  // change.
  while (passes-- > 0 && more && !IsBufFull(buffer_)) {
    CMidiEvent* e = direction > 0 ? it.GetCurrent() : direction < 0 ? it.GetCurrentBackward() : nullptr;
    if (e) {
      int32_t target = 0, offset = 0;
      if (direction > 0 && it.TakeJump(&target, &offset)) {
        // 500000 microseconds per quarter note is MIDI's default of 120 beats per minute. The
        // tempo records follow the jump marker because the target may lie under another tempo than
        // the place left.
        uint32_t tempo = 500000;
        sequence_->GetTempoAt(&tempo, target);
        Put({target - offset + startShift_, kEngineJumpMarker | (uint32_t(target + startShift_) & 0xFFFFFF),
             kEngineJumpMarker | (uint32_t(target + startShift_) & 0xFFFFFF), -1, -1});
        Put({target + startShift_, kEngineTempo | 1, kEngineTempo | 1, -1, -1});
        Put({target + startShift_, kEngineTempo | tempo, kEngineTempo | tempo, -1, -1});
      }
      const int32_t time = e->GetTime() + (direction > 0 ? it.GetTimeOffset() : 0) + startShift_;
      uint32_t forward = e->GetEngineMessage(1), backward = e->GetEngineMessage(-1);
      if (e->IsMetaType(5)) forward = backward = static_cast<uint32_t>(it.GetMeasureCode(time - startShift_) & 0xFF);
      // A record carries a message for each direction, so an event lacking either one is passed
      // over.
      if (forward && backward) Put({time, forward, backward, Reference(e, 1), Reference(e, -1)});
    }
    more = (direction > 0 ? it.Next() : it.Prev()) != 0;
  }
  // 5.
  if (!IsBufEmpty(buffer_)) return 1;
  // An empty buffer doesn't yet mean the end: all passes may have gone to events without messages.
  // The iterator decides.
  if (it.ended()) return 0;
  return (direction > 0 ? it.GetCurrent() : it.GetCurrentBackward()) ? 1 : 0;
}

void CMidiPlayer::NotifyConsoles(void* /*sender*/, int code, uint32_t value) {
  TheMidiEngineHost().NotifyConsoles(code, value);
}

void CMidiPlayer::OnEngineTakenEvent(bool taken) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  MidiEngineHost& host = TheMidiEngineHost();
  // Clears the report's pending mark on each path out, if a buffer still exists; Stop may have
  // freed it by then.
  const auto finish = [this] {
    if (buffer_) SetPending_WM_TAKENEVENT(buffer_, 0);
  };
  // 1.
  if (previewBufferMode) {
    if (taken) Stop(true);
    return finish();
  }
  // 2-3.
  if (FillBuffer()) return finish();
  if (iterator_ && scrubbing_) return finish();
  // A recording outlasts the song's last event and ends here only when the play range has an end
  // and the position has reached it.
  if (RecorderBusy() && (doc->position == INT_MAX || doc->playEnd == INT_MAX || doc->position < doc->playEnd))
    return finish();
  if (recorder_ && recorder_->paused()) return finish();
  // 4. The end of the song or the range.
  if (RecorderBusy()) {
    // Held keys are ended at the step time, so setting it to the range's end closes them there.
    recorder_->set_step_time(doc->playEnd);
    recorder_->Stop(false);
    if (host.RecordMode()) {
      host.ClearRecordMode();
      if (!doc->consoleQuiet) NotifyConsoles(nullptr, kConsoleTransport, 0);
    }
  } else {
    Stop(true);
  }
  // 5.
  OnEnginePeriod(1, INT_MAX);
  if (loop) {
    Stop(true);
    // Must follow Stop, which resets the position that Play reads.
    doc->position = doc->playStart == INT_MAX ? 0 : doc->playStart;
    Play(sequence_ ? sequence_ : &doc->sequence, MeasureAt(*doc, 0).tickRate, 1, false, false);
  }
  host.ResyncAfterPlay(doc->position == INT_MAX ? 0 : doc->position);
  finish();
}

int32_t CMidiPlayer::OnEnginePeriod(int keepArmed, int32_t tick) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return keepArmed;
  // A tick that arrives after Stop is ignored, so it can't bring back a position that was cleared.
  if (!iterator_ && tick != INT_MAX) return tick;
  if (tick == INT_MAX) {
    doc->position = INT_MAX;
  } else {
    // Back to song time; ticks of a count-in before the song show as 0. With a shift of 768, tick
    // 500 gives -268 and so 0.
    const int32_t position = tick - startShift_;
    doc->position = std::max(position, 0);
  }
  TheMidiEngineHost().ShowPosition(doc->position);
  if (keepArmed) return keepArmed;
  return buffer_ ? SetPending_WM_PERIOD(buffer_, 0) : 0;
}
