// The MIDI document's transport: play, pause, stop, rewind, the engine's reports, the channel
// states sent to the engine, solo and mute, output ports and the score-following backlog.
#include <algorithm>
#include <array>
#include <climits>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/engine/virtual_drum_kit.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"
#include "midi/model/track_output_port.h"
#include "platform/timer_library.h"
#include "platform/window_message.h"
#include "playback/midi_doc_base.h"
#include "playback/score_rendering.h"
#include "playback/score_transport.h"
#include "score/model/follow_messages.h"

namespace {

constexpr uint32_t kEngineResetCommand = 0x86000000u;
constexpr uint32_t kChannelFlagsCommand = 0x81000000u;
constexpr int kStopCode = 12;
constexpr int kPianoRollView = 1;
constexpr int kDrumDisplayChannel = 10;
constexpr int kFollowOff = 40;   // more than 39 waiting: following stops
constexpr int kFollowOn = 20;    // 20 or fewer waiting: it starts again
constexpr int kChannelKeys = 512;
// Marks "no position" in times and in `position`. As the largest int it would pass for a very late
// time, so ApplyChannelStatesAtPosition swaps it for a real one before looking anything up.
constexpr int32_t kNoPosition = INT_MAX;

// A channel message on a port and channel key (port x 16 + channel).
void SendChannelMessage(int key, uint32_t status, int data1, int data2) {
  // Key 18 is port 1, channel 2, so volume 100 (status 0xB0, controller 7) packs to 0x016407B2.
  // The data bytes are cut to 7 bits so that they can't spill into the neighbouring fields.
  const uint32_t message = uint32_t(key >> 4) << 24 | uint32_t(data2 & 0x7F) << 16 | uint32_t(data1 & 0x7F) << 8 |
                           status | uint32_t(key & 15);
  MidiMessage(message, 0);
}

// The first measure's tick rate wins over the document's own, which serves only while the measure
// map is empty.
int BeatValue(MidiDocBase& doc) {
  return doc.measureMap.GetCount() > 0 ? doc.measureMap.GetAt(0)->tickRate : doc.tickRate;
}

uint32_t EnabledOutputs() { return CurrentDeviceMasks().output; }

}  // namespace

// IsPlaying and IsRecording stay true through a pause, so a caller that means "sounding now" must
// test paused() as well.
bool MidiDocBase::IsPlaying() const { return player_->iterator() != nullptr; }
bool MidiDocBase::IsRecording() const { return recorder_->buffer() != 0; }

// A paused transport counts as idle, because it can be resumed. In record mode with no recording
// under way, an enabled input is needed too, as there would be nothing to record from.
bool MidiDocBase::IsTransportIdle() const {
  const bool playRuns = IsPlaying() && !player_->paused();
  const bool recordRuns = IsRecording() && !recorder_->paused();
  if (playRuns || recordRuns) return false;
  return !recordMode || IsRecording() || CurrentDeviceMasks().input != 0;
}

bool MidiDocBase::CanPlayPause() const {
  return IsTransportIdle() || (IsPlaying() && !player_->paused()) || (IsRecording() && !recorder_->paused());
}

bool MidiDocBase::IsBusy() const { return IsPlaying() || IsRecording(); }

// `refresh` reaches PlayFrom only when playback starts from a standstill; resuming never renders
// the score again.
void MidiDocBase::PlayPause(bool refresh) {
  SetCurrentMidDoc(this);
  PublishThruState(this);
  // A paused transport resumes where it paused; a running one pauses.
  const bool paused = (IsPlaying() && player_->paused()) || (IsRecording() && recorder_->paused());
  // PauseOrStop is called only while something runs, so it takes its pausing branch here and not
  // the one that stops a paused transport.
  if (!paused && (IsPlaying() || IsRecording())) PauseOrStop();
  else if (IsTransportIdle()) PlayPauseFromView(nullptr, refresh);
}

void MidiDocBase::PlayPauseFromView(CMidView* view, bool refresh) {
  SetCurrentMidDoc(this);
  TransportShell().ShowConsoles(*this);
  // Without an enabled input, record mode falls through to the playback branch below. The
  // recorder's step is a 96th of a whole note and at least one tick: 1920 ticks give 20, while 48
  // would give 0 and is raised to 1.
  if (recordMode && CurrentDeviceMasks().input) {
    if (IsRecording() && recorder_->paused()) recorder_->Resume();
    else if (!IsRecording() && !IsPlaying())
      recorder_->Start(view, &sequence, BeatValue(*this), std::max(1, wholeNoteTicks / 96), synchronize != 0,
                       TransportShell().InputMonitorShown());
    return;
  }
  if (IsPlaying() && player_->paused()) player_->Resume();
  else if (!IsPlaying() && !IsRecording()) PlayFrom(view, false, false, refresh);
}

// Unlike PlayPauseFromView, this one toggles: a running transport pauses, a paused one resumes and
// a stopped one starts. Record mode alone picks the recorder here, whatever the inputs are, and
// playback starts without rendering the score again.
void MidiDocBase::PlayFromView(CMidView* view) {
  SetCurrentMidDoc(this);
  TransportShell().ShowConsoles(*this);
  if (recordMode) {
    if (IsRecording() && recorder_->paused()) recorder_->Resume();
    else if (IsRecording()) recorder_->Pause();
    else if (!IsPlaying())
      recorder_->Start(view, &sequence, BeatValue(*this), std::max(1, wholeNoteTicks / 96), synchronize != 0,
                       TransportShell().InputMonitorShown());
    return;
  }
  if (IsPlaying() && player_->paused()) player_->Resume();
  else if (IsPlaying()) player_->Pause();
  else if (!IsRecording()) PlayFrom(player_->solo ? view : nullptr, false, false, false);
}

// Every start of playback in this document passes through here. With `paused` the player is set up
// but held, which is how PauseOrStop, Rewind and the shuttle option arm it. The view is kept only
// in solo mode; otherwise an older solo view is cleared.
void MidiDocBase::PlayFrom(CMidView* view, bool paused, bool recording, bool refresh) {
  SetCurrentMidDoc(this);
  player_->soloView = player_->solo ? view : nullptr;
  // RefreshFromScore stands last in the condition because it may ask the user and replaces the
  // tracks, so it must run only when the other tests hold. When it returns 0 the ports stay as
  // they are.
  if (IsLinked() && !recording && !IsRecording() && refresh && RefreshFromScore(true, true)) {
    // The new tracks go to the enabled ports before they play.
    SetCurrentMidDoc(this);
    AssignOutputPort();
  }
  SetCurrentMidDoc(this);
  BuildKaraokeLines();
  PublishThruState(this);
  player_->Play(&sequence, BeatValue(*this), 1, paused, recording);
}

// Each call moves the transport one step. Playback goes from running to paused, from paused to
// stopped, and from stopped to armed and paused. In record mode a running recording pauses, and a
// second call, or one with no recording, ends record mode.
void MidiDocBase::PauseOrStop() {
  SetCurrentMidDoc(this);
  if (recordMode) {
    if (!IsRecording() || recorder_->paused()) {
      recorder_->Stop(false);
      recordMode = 0;
      TransportShell().ShowInputMonitor(false);
      if (!consoleQuiet) NotifyConsoles(kStopCode, 0);
      ApplyChannelStatesAtPosition(kNoPosition);
    } else {
      recorder_->Pause();
    }
    return;
  }
  if (IsPlaying() && !player_->paused()) {
    player_->Pause();
  } else if (IsPlaying()) {
    // Paused: remember where the sound stood, stop, and put the channels as they are there.
    const int32_t at = position;
    StopPlayback();
    // The stop can disturb `position`, so it is put back before the next call, which reads it
    // because it is given kNoPosition. Stopped at 960, the channels get their states at 960. It is
    // cleared afterwards so that the next start doesn't inherit the place.
    position = at;
    ApplyChannelStatesAtPosition(kNoPosition);
    position = kNoPosition;
  } else {
    PlayFrom(nullptr, true, false, false);
  }
}

// A caller that still needs `position` must save it first, as PauseOrStop does.
void MidiDocBase::StopPlayback() {
  player_->Stop(true);
  TheMidiEngineHost().ShowPosition(kNoPosition);
  player_->soloView = nullptr;
}

// Stops at once from any state, where PauseOrStop would pause first, and leaves record mode if it
// was on.
void MidiDocBase::Stop() {
  SetCurrentMidDoc(this);
  if (recordMode) {
    recorder_->Stop(false);
    recordMode = 0;
    TransportShell().ShowInputMonitor(false);
  } else {
    player_->Stop(false);
    // The player no longer runs, but kNoPosition gets past the guard in OnEnginePeriod, so the
    // player still receives this closing report unless a preview note is set.
    OnEnginePeriod(1, kNoPosition);
    player_->soloView = nullptr;
  }
  if (!consoleQuiet) NotifyConsoles(kStopCode, 0);
}

void MidiDocBase::Rewind() {
  SetCurrentMidDoc(this);
  // With the input monitor shown, a running recording is not stopped: only its step time and the
  // shown position go back to 0.
  if (IsRecording() && !recorder_->paused() && TransportShell().InputMonitorShown()) {
    recorder_->set_step_time(0);
    TheMidiEngineHost().ShowPosition(0);
    return;
  }
  if (IsPlaying()) {
    player_->Stop(false);
    OnEnginePeriod(1, kNoPosition);
  }
  if (IsRecording()) recorder_->Stop(false);
  // Cleared before the paused start below, so that the old place is not carried into it.
  position = kNoPosition;
  PlayFrom(nullptr, true, false, false);
  TransportShell().ShowConsoles(*this);
}

bool MidiDocBase::GetLoop() const { return player_->loop; }
void MidiDocBase::ToggleLoop() { player_->loop = !player_->loop; }
void MidiDocBase::ToggleSolo() { player_->solo = !player_->solo; }

// A paused player or recorder does not stand in the way; only a running one does.
bool MidiDocBase::CanRecord() const {
  if (!CurrentDeviceMasks().input) return false;
  return !(IsPlaying() && !player_->paused()) && !(IsRecording() && !recorder_->paused());
}

// Switches record mode on or off. Either way playback and recording stop, and the mode itself only
// prepares the view and channel: the recorder starts later, from PlayFromView or
// PlayPauseFromView.
void MidiDocBase::ToggleRecord(int track) {
  SetCurrentMidDoc(this);
  PlaybackTransportShell& shell = TransportShell();
  const bool entering = !recordMode;
  // Opening the view comes first because it can fail. Returning here leaves playback, recording
  // and the mode untouched.
  if (entering && !shell.OpenMidiView(*this, true, kPianoRollView, track)) return;
  player_->Stop(false);
  recorder_->StopRecordingOnly();
  recordMode = entering;
  if (!entering && shell.InputMonitorShown()) shell.ShowInputMonitor(false);
  if (!consoleQuiet) NotifyConsoles(kStopCode, 0);
  // 127 means no track, as in the track walks below, and stands unless ActivePianoRoll fills in
  // another number.
  int viewTrack = 127;
  CMidView* view = entering ? shell.ActivePianoRoll(*this, &viewTrack) : nullptr;
  // Leaving record mode always ends here, since the view is looked up only on entering. The drum
  // kit goes off in both cases because it can't work without a recording view.
  if (!view) {
    drumKit_->Disable();
    return;
  }
  // The drum kit always records on channel 10; otherwise the sequence chooses a channel for the
  // view's track.
  const int channel = drumKit_->IsOn() ? kDrumDisplayChannel : sequence.SelectRecordChannel(viewTrack, true);
  shell.ShowViewChannel(view, channel);
  recorder_->set_view(view);
  // With no particular track in the view, the program is asked for track 1.
  if (shell.InputMonitorShown()) AskRecordProgram(view, viewTrack == 127 ? 1 : viewTrack, channel);
}

// Channels count from 1 here and slots from 0, so channel 10 is slot 9. A cancelled question
// leaves the track, the undo list and the engine unchanged.
void MidiDocBase::AskRecordProgram(CMidView* view, int track, int channel) {
  CMidiTrack* t = sequence.GetTrack(track);
  if (!t || channel < 1 || channel > 16) return;
  const int slot = channel - 1;
  // A negative search result becomes program 0, which is then the choice first offered.
  int program = std::max(0, t->FindProgramChange(slot, 0, nullptr));
  if (!TransportShell().AskRecordProgram(*this, view, track, channel, &program)) return;
  program = std::clamp(program, 0, 127);
  BeginMidiUndoGroup(nullptr, 0);
  t->InsertProgramChange(slot, 0, program);
  EndMidiUndoGroup(nullptr, 0);
  SetModifiedFlag(true);
  // An unmapped channel (255) or a key past the state table has nowhere to be sent. The program
  // change stays in the track all the same.
  const int e = t->channel_map(slot);
  if (e == 255 || e >= kChannelKeys) return;
  // The event inserted at time 0 is not heard until the song is played from there, so the program
  // is also sent now. The state table and the console row are then brought in line with it.
  SendChannelMessage(e, 0xC0, program, 0);
  channels[e].program = static_cast<uint8_t>(program);
  RefreshConsoleRows(e, 7, 7);
}

namespace {
// Record mode, neither recording nor playing: when the recording options may change.
bool RecordOptionsOpen(const MidiDocBase& doc) { return doc.recordMode && !doc.IsRecording() && !doc.IsPlaying(); }
}  // namespace

void MidiDocBase::ToggleMetronome() {
  recorder_->metronome = !recorder_->metronome;
  TransportShell().ShowInputMonitor(false);
}
bool MidiDocBase::CanToggleMetronome() const { return RecordOptionsOpen(*this); }

void MidiDocBase::ToggleExternalTimer() { player_->externalTimer = !player_->externalTimer; }
// The drum kit and the external timer exclude each other: ToggleVirtualDrumKit clears the timer as
// it turns the kit on, and this keeps it from being set again meanwhile.
bool MidiDocBase::CanToggleExternalTimer() const {
  return RecordOptionsOpen(*this) && !drumKit_->IsOn();
}

void MidiDocBase::ToggleSynchroStart() {
  recorder_->synchroStart = !recorder_->synchroStart;
  // A synchronised start begins with the first note played: no measures are counted in.
  if (recorder_->synchroStart) TheMetronomeSettings().leadIn = 0;
}
bool MidiDocBase::CanToggleSynchroStart() const { return RecordOptionsOpen(*this) && !player_->externalTimer; }

// The kit is switched before ToggleRecord runs, because ToggleRecord reads its state to choose
// between channel 10 and the sequence's own channel.
void MidiDocBase::ToggleVirtualDrumKit() {
  if (drumKit_->IsOn()) {
    drumKit_->Disable();
  } else {
    // The document becomes the current one as its record mode toggles.
    drumKit_->Enable(true, player_->output_mask());
    player_->externalTimer = false;
  }
  ToggleRecord(127);
  // Tested again because ToggleRecord turns the kit off when record mode ends or no piano roll is
  // found; the consoles are shown only if it is still on.
  if (drumKit_->IsOn()) {
    consoleShown = 1;
    TransportShell().ShowConsoles(*this);
  }
}

void MidiDocBase::OnPlayScore() {
  if (IsLinked()) TransportShell().PostPlayScore(scoreLink.store);
  else PlayPause(false);
}

// Turning the option on arms a paused playback if none exists. Turning it off stops only a paused
// one, so a song that is sounding plays on.
void MidiDocBase::OnOptionsShuttleOn() {
  if (IsRecording()) return;
  shuttleOn = !shuttleOn;
  if (!shuttleOn && IsPlaying() && player_->paused()) StopPlayback();
  else if (shuttleOn && !IsPlaying()) PlayFrom(nullptr, true, false, false);
}

// Replaces the MIDI tracks with a new rendering of the score. It returns 0 with the tracks
// unchanged when the document is unlinked, or when the user keeps the edited MIDI or doesn't
// complete the save.
int MidiDocBase::RefreshFromScore(bool ask, bool refreshMidiCommand) {
  if (!IsLinked()) return 0;
  // The play range is saved here and put back after rendering, so the user's chosen start and end
  // survive the new tracks.
  const int32_t start = playStart, end = playEnd;
  if (ask && IsModified()) {
    const int answer = TransportShell().AskRefreshFromScore(refreshMidiCommand);
    if (answer == PlaybackTransportShell::kKeepMidi) return 0;
    if (answer == PlaybackTransportShell::kSaveAsMidi && !TransportShell().SaveMidiAs(*this)) return 0;
  }
  SetCurrentMidDoc(this);
  scoreLink.synced = 1;
  const int rendered = RefreshScorePlayback(scoreLink.store, scoreLink.header);
  SetCurrentMidDoc(this);
  BuildKaraokeLines();
  // The tracks now come straight from the score, so there are no edits to lose and the next
  // refresh won't ask.
  SetModifiedFlag(false);
  playStart = start;
  playEnd = end;
  return rendered;
}

void MidiDocBase::OnPlaybackRefreshMIDI() {
  if (IsLinked()) RefreshFromScore(true, true);
}

// Reports that come while nothing plays, or during a preview note, hand the time back unchanged
// and never reach the player. The closing report with kNoPosition is let through even after a
// stop.
int32_t MidiDocBase::OnEnginePeriod(int keepArmed, int32_t time) {
  if ((!IsPlaying() && time != kNoPosition) || player_->preview_note()) return time;
  return player_->OnEnginePeriod(keepArmed, time);
}

// A time the engine reported before it stopped and that arrives after the stop moves nothing: the
// song's end must not stay the place the next Play starts from.
void MidiDocBase::OnEngineTime(int32_t time) {
  if (IsBusy()) position = time;
}

void MidiDocBase::OnEngineMetaEvent(uint32_t kind, uint32_t value) {
  if (kind >= 0x100 && kind <= 0x1FF) {
    // A tempo of 0 would divide by zero: it changes nothing.
    if (value == 0) return;
    // The value is microseconds per quarter note. With time code the tick rate is fixed and the
    // whole note's length follows: rate 600 and 500000 give 1200 ticks. Otherwise the rate
    // follows: 1920 ticks and 500000 give 960 ticks a second. The clamps keep both above 0 and
    // within their 16 bits.
    if (timeCode) {
      const uint64_t whole = (uint64_t{tickRateCurrent} * 4 * value + 500000) / 1000000;
      wholeNoteTicksCurrent = static_cast<uint16_t>(std::clamp<uint64_t>(whole, 1, 0xFFFF));
    } else {
      const uint64_t rate = (uint64_t{wholeNoteTicksCurrent} * 1000000 + 500000) / (uint64_t{4} * value);
      tickRateCurrent = static_cast<uint16_t>(std::clamp<uint64_t>(rate, 1, 0xFFFF));
    }
  } else if (kind >= 0x200 && kind <= 0x2FF) {
    // A 6/8 bar arrives as 0x060300: numerator 6, then 3 as the power of two for the 8. The lowest
    // byte is not used.
    timeSigNumeratorCurrent = static_cast<uint8_t>(value >> 16);
    timeSigPowerCurrent = static_cast<uint8_t>(value >> 8);
  } else {
    return;
  }
  TheMidiEngineHost().RefreshConsoleTempo();
}

namespace {
// Program (byte 2), volume (3) or pan (4) of the reported channel.
void TakeChannelReport(MidiDocBase& doc, uint32_t packed, int32_t time, int field, int code, int extra) {
  // A channel announced by OnEngineEventChannel goes before the one packed in the report. Without
  // it, 0x1264 means channel key 0x12 (18) and value 0x64 (100).
  const int channel = doc.nextEventChannel != MidiDocumentCore::kNoChannel ? doc.nextEventChannel
                                                                            : static_cast<int>((packed >> 8) & 0xFFF);
  doc.position = time;
  // An announced channel serves one report only. It is cleared before the range check, so that
  // even a rejected report can't pass it on to the next one.
  doc.nextEventChannel = MidiDocumentCore::kNoChannel;
  if (channel >= kChannelKeys) return;
  ChannelState& s = doc.channels[channel];
  const uint8_t value = static_cast<uint8_t>(packed & 0xFF);
  if (field == 2) s.program = value;
  else if (field == 3) s.volume = value;
  else s.pan = value;
  doc.RefreshConsoleRows(channel, code, extra);
}
}  // namespace

void MidiDocBase::OnEngineProgram(uint32_t packed, int32_t time) { TakeChannelReport(*this, packed, time, 2, 7, 7); }
void MidiDocBase::OnEngineVolume(uint32_t packed, int32_t time) { TakeChannelReport(*this, packed, time, 3, 10, 11); }
void MidiDocBase::OnEnginePan(uint32_t packed, int32_t time) { TakeChannelReport(*this, packed, time, 4, 12, 13); }
// Held until the next program, volume or pan report takes it. Twelve bits allow keys up to 4095,
// and TakeChannelReport drops those from 512 up.
void MidiDocBase::OnEngineEventChannel(uint32_t value) { nextEventChannel = static_cast<uint16_t>(value & 0xFFF); }

// The gap between the two limits keeps following from flickering. It stops as the count reaches
// 40, and a fall to 39 does not restart it; CountDownScoreFollow turns it on again only at 20.
// Both return whether following is on after the change.
bool MidiDocBase::CountUpScoreFollow() {
  ++followCountdown;
  if (scoreFollowingOn && followCountdown > kFollowOff - 1) {
    scoreFollowingOn = 0;
    if (IsLinked() && scoreLink.followWindow)
      PostWindowMessage(scoreLink.followWindow.data(), follow::kPlayClearMarks, 0, lastFollowedPosition);
  }
  return scoreFollowingOn != 0;
}

bool MidiDocBase::CountDownScoreFollow() {
  // Held at 0, so an extra call can't build up credit that would delay the next stop.
  if (followCountdown > 0) --followCountdown;
  if (!scoreFollowingOn && followCountdown <= kFollowOn) scoreFollowingOn = 1;
  return scoreFollowingOn != 0;
}

// Brings the engine, the state table and the consoles to what the sequence holds at `time`. Only
// differences are sent, unless `force` sends everything again.
void MidiDocBase::ApplyChannelStatesAt(int32_t time, bool force, bool takeTranspositions) {
  std::array<bool, kChannelKeys> done{};
  // Track number 127 ends the walk; it is not a track.
  for (int n = sequence.GetFirstTrackIndex(); n != 127; n = sequence.GetNextTrackIndex(n)) {
    CMidiTrack* track = sequence.GetTrack(n);
    if (!track) continue;
    const uint32_t used = track->channel_use_mask();
    for (int c = 0; c < 16; ++c) {
      if (!(used >> c & 1)) continue;
      const int e = track->channel_map(c);
      // Several tracks may share a channel key. The first one that uses it settles its state, and
      // later ones must not send it again or replace its program with their own.
      if (e == 255 || e >= kChannelKeys || done[e]) continue;
      done[e] = true;
      ChannelState& s = channels[e];
      if (IsLinked() && time == 0 && takeTranspositions) {
        int part = 0, staff = 0;
        StaffVoiceOfTrack(n, &part, &staff);
        s.transposition = static_cast<int8_t>(GetPartTransposition(part));
      }
      // Flag bits 1, 2 and 4 hold the program, volume and pan as they are, so the sequence's
      // values don't replace them even with `force`.
      if (!(s.flags & 1)) {
        const CProgramChangeEvent* pc = sequence.FindProgramChange(static_cast<uint16_t>(e), time);
        const int program = pc ? pc->data1() : track->GetProgramAt(c, nullptr);
        if (program != s.program || force) {
          s.program = static_cast<uint8_t>(program);
          RefreshConsoleRows(e, 7, 7);
          // Controller 123 ends the sounding notes before the program changes, so none hangs on
          // from the old sound.
          SendChannelMessage(e, 0xB0, 123, 0);
          SendChannelMessage(e, 0xC0, program, 0);
        }
      }
      if (!(s.flags & 2)) {
        const CControlChangeEvent* cc = sequence.FindControlChange(7, static_cast<uint16_t>(e), time);
        // With no volume event found the channel gets 100, and below, with no pan event, 64, the
        // middle.
        const int volume = cc ? cc->data2() : 100;
        if (volume != s.volume || force) {
          s.volume = static_cast<uint8_t>(volume);
          RefreshConsoleRows(e, 10, 11);
          SendChannelMessage(e, 0xB0, 7, volume);
        }
      }
      if (!(s.flags & 4)) {
        const CControlChangeEvent* cc = sequence.FindControlChange(10, static_cast<uint16_t>(e), time);
        const int pan = cc ? cc->data2() : 64;
        if (pan != s.pan || force) {
          s.pan = static_cast<uint8_t>(pan);
          RefreshConsoleRows(e, 12, 13);
          SendChannelMessage(e, 0xB0, 10, pan);
        }
      }
    }
  }
}

void MidiDocBase::ApplyChannelStatesAtPosition(int32_t time) {
  // A given time is used as it is. kNoPosition stands for the document's position, or for the
  // start when that is unset too.
  if (time == kNoPosition) time = position == kNoPosition ? 0 : position;
  time = std::max(time, 0);
  ApplyChannelStatesAt(time, false, false);
  // Preset to 120 quarter notes a minute, and below to 4/4, so the values are defined even if a
  // lookup writes nothing.
  uint32_t tempo = 500000;
  sequence.GetTempoAt(&tempo, time);
  int numerator = 4, power = 2, clocks = 24, thirtySeconds = 8;
  sequence.GetTimeSignatureAt(&numerator, &power, &clocks, &thirtySeconds, time);
  sequence.ApplyTempo(time, tempo, numerator, power);
  TheMidiEngineHost().RefreshConsoleTempo();
}

// `solo` is a channel key, so 18 leaves only channel 2 of port 1 audible. Bit 0x80 is the mute;
// the other flag bits are kept. Channels on disabled ports are not touched.
void MidiDocBase::SoloChannel(int solo) {
  const uint32_t ports = EnabledOutputs();
  for (int port = 0; port < 8; ++port) {
    if (!(ports >> port & 1)) continue;
    for (int c = 0; c < 16; ++c) {
      const int key = port * 16 + c;
      ChannelState& s = channels[key];
      if (key == solo) s.flags &= ~0x80;
      else s.flags |= 0x80;
      SendChannelMessage(key, 0xB0, 123, 0);
      // The engine keeps its own flags, so each change is sent: key 18 with flags 0x80 goes out as
      // 0x81012080.
      MidiMessage(kChannelFlagsCommand | uint32_t(key) << 12 | s.flags, 0);
    }
  }
  soloChannel = static_cast<uint16_t>(solo);
}

// Leaves soloChannel as it was; UpdateSoloChannel works it out again from the mute bits.
void MidiDocBase::UnmuteAllChannels() {
  const uint32_t ports = EnabledOutputs();
  for (int port = 0; port < 8; ++port) {
    if (!(ports >> port & 1)) continue;
    for (int c = 0; c < 16; ++c) {
      const int key = port * 16 + c;
      channels[key].flags &= ~0x80;
      MidiMessage(kChannelFlagsCommand | uint32_t(key) << 12 | channels[key].flags, 0);
    }
  }
}

// A channel counts as solo only when it is the single unmuted one on the enabled ports. None or
// several give kNoChannel.
void MidiDocBase::UpdateSoloChannel() {
  const uint32_t ports = EnabledOutputs();
  int unmuted = 0, last = kNoChannel;
  for (int port = 0; port < 8; ++port)
    if (ports >> port & 1)
      for (int c = 0; c < 16; ++c)
        if (!(channels[port * 16 + c].flags & 0x80)) {
          ++unmuted;
          last = port * 16 + c;
        }
  soloChannel = static_cast<uint16_t>(unmuted == 1 ? last : kNoChannel);
}

// Counts uses, not distinct tracks: a track with two of its channels mapped to this key adds 2.
int MidiDocBase::CountTracksUsingChannel(int channel) const {
  int count = 0;
  for (int n = sequence.GetFirstTrackIndex(); n != 127; n = sequence.GetNextTrackIndex(n))
    if (const CMidiTrack* track = sequence.GetTrack(n))
      for (int c = 0; c < 16; ++c)
        if ((track->channel_use_mask() >> c & 1) && track->channel_map(c) == channel) ++count;
  return count;
}

void MidiDocBase::AssignTrackOutputPort(int track, int port) {
  if (!player_->output_mask()) return;
  if (CMidiTrack* t = sequence.GetTrack(track)) ::AssignTrackOutputPort(*t, port);
}

void MidiDocBase::AssignOutputPort() {
  for (int n = sequence.GetFirstTrackIndex(); n != 127; n = sequence.GetNextTrackIndex(n))
    AssignTrackOutputPort(n, 255);
}
