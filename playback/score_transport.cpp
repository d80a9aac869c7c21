/*
 * Carries transport, window and settings commands from a score to its MIDI partner document, and
 * preview notes, pause and thru messages to the current MIDI document. The score operations look
 * the partner up afresh on each call and do nothing to it when there is none; a few create it
 * first. Dialogs and windows are reached through the installed transport shell. Engine
 * notifications arrive at a router that asks for the current document's target. What the MIDI
 * input thread needs from a document is copied into atomics by PublishThruState, and
 * SendMidiShortMessage reads those copies.
 */
#include "playback/score_transport.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <climits>

#include "midi/engine/engine_host.h"
#include "midi/engine/midi_player.h"
#include "midi/engine/midi_recorder.h"
#include "midi/engine/virtual_drum_kit.h"
#include "midi/model/device_masks.h"
#include "midi/model/midi_device_tables.h"
#include "platform/profile.h"
#include "platform/service_slot.h"
#include "platform/timer_library.h"
#include "playback/engine_notify_routing.h"
#include "playback/measure_rendering.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "score/model/voice_channels.h"

namespace {

// Declared ahead of the slot that is given it, so it is constructed first.
PlaybackTransportShell g_nullTransportShell;
ServiceSlot<PlaybackTransportShell> g_transportShell{g_nullTransportShell};

// What the MIDI input thread may read: plain words the user-interface thread keeps current.
std::atomic<bool> g_thruHasDocument{false};
// This mask and the forced channel below count only while g_thruHasDocument is true; after a
// document goes they keep their old values.
std::atomic<uint32_t> g_thruDocumentMask{0};
// A negative value leaves the channel of a message as it came.
std::atomic<int32_t> g_thruForcedChannel{-1};
// Zero means that no mask has been settled yet.
std::atomic<uint32_t> g_cachedOutputMask{0};

constexpr uint32_t kToAllPorts = 0x7F000000u;
constexpr uint32_t kPortVolume = 0x83000000u;
constexpr uint32_t kLeftVolume = 0x84000000u;
constexpr uint32_t kRightVolume = 0x85000000u;
// The signed transposition goes into the low byte: -2 becomes 0xFE, giving 0x82FFF0FE.
constexpr uint32_t kGeneralTransposition = 0x82FFF000u;
// View and console hints: the measures changed, the whole song changed.
constexpr int kMapsHintMeasures = 17, kMapsHintSong = 14;

// Without an application object the caller counts as the user-interface thread, so code run
// without Qt's application takes the full path.
bool OnUserInterfaceThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return !app || QThread::currentThread() == app->thread();
}

// The partner of the score, made when `create` and there is none.
MidiDocBase* Partner(ScoreStore* store, ScoreHeader* header, bool create = false) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  // Creation reports only success or failure, so the new partner is fetched with a second lookup.
  // The result is still null when either step fails, and callers must test it.
  if (!doc && create && CreateScoreMidDoc(store, header)) doc = LookupScoreMidDoc(store, header);
  return doc;
}

// A paused player does not count as playing, nor a paused recorder as recording; the tests for
// busy and for open device dialogs build on that.
bool Plays(MidiDocBase& d) { return d.IsPlaying() && !d.player().paused(); }
bool Records(MidiDocBase& d) { return d.IsRecording() && !d.recorder().paused(); }

// The measure holding the tick, redrawn in the views.
void RedrawMeasureAt(MidiDocBase& doc, int32_t tick, int direction) {
  // INT_MAX stands for an unset play limit, which has no measure to redraw.
  if (tick == INT_MAX) return;
  int m = doc.measureMap.FindByTick(tick, 0);
  if (m < 0) return;
  // A tick can be a boundary between two measures. Direction 1 treats it as a start and moves on
  // when it falls inside a measure; -1 treats it as an end and steps back. If tick 3840 is found
  // in measure 2, running from 3840 to 5760, -1 picks measure 1, which ended there. Direction 0
  // keeps the measure found.
  if (direction > 0 && doc.measureMap.GetStart(m) < tick) ++m;
  if (direction < 0 && doc.measureMap.GetEnd(m) > tick) --m;
  if (m < 0 || m >= doc.measureMap.GetCount()) return;
  CMidiUpdateHint hint;
  // The hint's track field carries a measure index for this kind of update.
  hint.track = m;
  doc.NotifyViews(nullptr, kUpdateMeasure, &hint);
}

// The current MIDI document as the notification routing sees it.
class CurrentDocumentTarget final : public EngineNotifyTarget {
 public:
  // Must be set before a handler runs, as none of them tests it; CurrentTarget hands the target
  // out only with a document in place.
  MidiDocBase* doc = nullptr;
  void OnEnginePeriod(uintptr_t wParam, intptr_t lParam) override {
    doc->OnEnginePeriod(static_cast<int>(wParam), static_cast<int32_t>(lParam));
  }
  bool FollowPlayedEvent(uint32_t wParam, int32_t lParam) override { return doc->FollowPlayedEvent(wParam, lParam); }
  void OnEngineTakenEvent(bool taken) override { doc->player().OnEngineTakenEvent(taken); }
  void OnInputEvent(uintptr_t, intptr_t) override { doc->recorder().OnInputEvent(); }
  void OnEngineReport(uint32_t msg, uintptr_t wParam, intptr_t lParam) override {
    TheMidiEngineHost().OnEngineReport(msg, wParam, lParam);
  }
};

// One static target is refilled on each call, so a pointer from an earlier call also sees the
// latest document. Publishing here keeps the input thread's copies current while engine
// notifications flow.
EngineNotifyTarget* CurrentTarget() {
  static CurrentDocumentTarget target;
  target.doc = CurrentMidiDocBase();
  if (target.doc) PublishThruState(target.doc);
  return target.doc ? &target : nullptr;
}

}  // namespace

PlaybackTransportShell& TransportShell() { return g_transportShell.Get(); }
PlaybackTransportShell* SetPlaybackTransportShell(PlaybackTransportShell* shell) { return g_transportShell.Install(shell); }

// Created by the first call. As a QObject it starts out belonging to the calling thread, which is
// where its queued events are delivered.
QObject* PlaybackReportWindow() {
  static EngineNotifyRouter* receiver = new EngineNotifyRouter(CurrentTarget);  // lives as long as the program
  return receiver;
}

// ---- Operations on a score's partner ----

int SetScoreFollowWindow(ScoreStore* store, ScoreHeader* header, QObject* window) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  doc->scoreLink.followWindow = window;
  return 1;
}

void CountDownScoreFollow(ScoreStore* store, ScoreHeader* header) {
  if (MidiDocBase* doc = Partner(store, header)) doc->CountDownScoreFollow();
}

// The result tells that a partner exists, not that playback began.
int PlayPauseScoreMidi(ScoreStore* store, ScoreHeader* header, int32_t start, bool refresh) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  doc->AssignOutputPort();
  // A new start is taken only while the document is idle, so pausing or resuming keeps its place.
  // INT_MAX means no start was given, and a negative one becomes 0.
  if (!doc->IsBusy() && start != INT_MAX) doc->position = std::max(start, 0);
  doc->PlayPause(refresh);
  return 1;
}

int StopScoreMidi(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  doc->Stop();
  return 1;
}

int RewindScoreMidi(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  doc->Rewind();
  return 1;
}

int IsScoreMidiBusy(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  return doc && (Plays(*doc) || Records(*doc)) ? 1 : 0;
}

int IsScoreMidiIdle(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  return doc && doc->IsTransportIdle() ? 1 : 0;
}

int CanPlayPauseScoreMidi(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  return doc && doc->CanPlayPause() ? 1 : 0;
}

int CanStopScoreMidi(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  return doc && doc->IsBusy() ? 1 : 0;
}

int SetScoreMidiLoop(ScoreStore* store, ScoreHeader* header, int loop) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  doc->player().loop = loop != 0;
  return 1;
}

int GetScoreMidiLoop(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  return doc && doc->GetLoop() ? 1 : 0;
}

// Measures are numbered from 1 here and from 0 in the map: 3 to 5 gives the start of index 2 and
// the end of index 4. A first measure below 2 leaves the start unset, and a last one before the
// first leaves the end unset; unset is INT_MAX.
int SetScorePlayRange(ScoreStore* store, ScoreHeader* header, int first, int last) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  CMeasureMap& map = doc->measureMap;
  // Held until the last redraw, so indices and ticks refer to the same state of the map. An early
  // return added in between would have to unlock it.
  map.Lock();
  int startMeasure = -1, endMeasure = -1;
  if (first >= 2) {
    map.ExtendToCount(first);
    // The count is tested again because the map may still be shorter than asked for; the limit
    // then stays unset.
    if (first <= map.GetCount()) startMeasure = first - 1;
  }
  if (last >= first && last >= 1) {
    map.ExtendToCount(last);
    if (last <= map.GetCount()) endMeasure = last - 1;
  }
  const int32_t start = startMeasure >= 0 ? map.GetStart(startMeasure) : INT_MAX;
  const int32_t end = endMeasure >= 0 ? map.GetEnd(endMeasure) : INT_MAX;
  const int32_t oldStart = doc->playStart, oldEnd = doc->playEnd;
  doc->playStart = start;
  doc->playEnd = end;
  if (start != oldStart) {
    // Both the old and the new limit are redrawn, since the mark vanishes from one measure and
    // appears in another.
    RedrawMeasureAt(*doc, oldStart, 1);
    RedrawMeasureAt(*doc, start, 0);
  }
  if (end != oldEnd) {
    RedrawMeasureAt(*doc, oldEnd, -1);
    // The end is the boundary after the last measure, so one tick less lies inside it. INT_MAX is
    // tested first because INT_MAX - 1 would no longer be recognised as unset.
    if (end != INT_MAX) RedrawMeasureAt(*doc, end - 1, 0);
  }
  map.Unlock();
  return 1;
}

int ShowScorePlaybackConsole(ScoreStore* store, ScoreHeader* header, int alternate) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  // Other values change nothing yet still return 1 when there is a partner.
  if (alternate == 0) {
    doc->consoleShown = !doc->consoleShown;
    TransportShell().ShowConsoles(*doc);
  }
  return 1;
}

// Reports whether the console is shown at present; a non-zero `alternate` asks about the mini
// console.
int CanShowScorePlaybackConsole(ScoreStore* store, ScoreHeader* header, int alternate) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  return alternate ? doc->miniConsoleShown : doc->consoleShown;
}

int ShowScoreMidiDevices(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  TransportShell().RunMidiDevices(*doc);
  return 1;
}

int CanShowScoreMidiDevices(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header);
  return doc && !Plays(*doc) && !Records(*doc) ? 1 : 0;
}

void ShowScoreInstrumentSettings(ScoreStore* store, ScoreHeader* header) {
  if (MidiDocBase* doc = Partner(store, header, true)) TransportShell().RunInstrumentSettings(*doc, 127, 255);
}

void RefreshScoreMidiView(ScoreStore* store, ScoreHeader* header, int refreshMidiCommand) {
  if (MidiDocBase* doc = Partner(store, header)) doc->RefreshFromScore(true, refreshMidiCommand != 0);
}

int SetScoreMidiOption(ScoreStore* store, ScoreHeader* header, int value) {
  // With neither store nor header the value becomes the default for note linking, and the result
  // is 0 because no partner was touched.
  if (!store && !header) {
    NoteLinkingDefault() = value;
    return 0;
  }
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return 0;
  // The refresh from the score runs only on a real change, while the synced mark below is set
  // either way.
  if (value != doc->noteLinking) {
    doc->noteLinking = value;
    doc->RefreshFromScore(true, true);
  }
  doc->scoreLink.synced = 1;
  return 1;
}

int OpenScoreMidiWindow(ScoreStore* store, ScoreHeader* header, int kind, int track) {
  MidiDocBase* doc = Partner(store, header, true);
  if (!doc) return 0;
  ++doc->scoreLink.busyCount;
  TransportShell().OpenMidiView(*doc, false, kind, track);
  // The test keeps the count from falling below zero should it have been reset while the view was
  // opening.
  if (doc->scoreLink.busyCount > 0) --doc->scoreLink.busyCount;
  return 1;
}

// `volumes` is indexed by port number and must reach up to the highest enabled port that the
// device table holds.
void SendScorePortSettings(ScoreStore* store, ScoreHeader* header, const uint8_t* volumes, int transposition) {
  MidiDocBase* doc = Partner(store, header, true);
  if (!doc || !volumes) return;
  MidiDeviceTables& tables = TheMidiDeviceTables();
  const uint32_t mask = doc->player().output_mask();
  // The score keeps one slot per port (what SyncPortSettingsToScore writes), so a disabled port
  // between two enabled ones leaves its slot unread rather than shifting the later volumes.
  const int ports = std::min(tables.outputCount, kMaxMidiPorts);
  for (int port = 0; port < ports; ++port) {
    if (!(mask >> port & 1)) continue;
    const uint8_t volume = volumes[port];
    // The device table is updated along with the messages, so it agrees with what the ports were
    // sent.
    tables.outputs[port].settings[0] = tables.outputs[port].settings[1] = volume;
    // The port sits from bit 12 up and the volume in the low byte: port 2 at volume 100 gives
    // 0x2064, so the port volume message is 0x83002064.
    const uint32_t operand = uint32_t(port) << 12 | volume;
    MidiMessage(kPortVolume | operand, 0);
    MidiMessage(kLeftVolume | operand, 0);
    MidiMessage(kRightVolume | operand, 0);
  }
  // The same byte is kept twice, signed and raw: -2 is stored as -2 here and as 254 in
  // masterSetting.
  doc->transposition = static_cast<int8_t>(transposition);
  doc->masterSetting = static_cast<uint8_t>(transposition);
  MidiMessage(kGeneralTransposition | (uint32_t(transposition) & 0xFF), 0);
}

void ToggleScoreVirtualDrumKit(ScoreStore* store, ScoreHeader* header, int on) {
  if (!store || !header) return;
  (void)on;
  if (MidiDocBase* doc = Partner(store, header)) doc->ToggleVirtualDrumKit();
}

void EditScoreVirtualDrumKit(ScoreStore* store, ScoreHeader* header) {
  if (!store || !header) return;
  if (MidiDocBase* doc = Partner(store, header)) TransportShell().EditDrumKit(*doc);
}

void CanToggleScoreVirtualDrumKit(ScoreStore* store, ScoreHeader* header, int* enabled, int* checked) {
  // Both answers are cleared first, so a score without a partner reads as disabled and unticked.
  // Either pointer may be null.
  if (enabled) *enabled = 0;
  if (checked) *checked = 0;
  MidiDocBase* doc = Partner(store, header);
  if (!doc) return;
  if (enabled) *enabled = CurrentDeviceMasks().input && !Plays(*doc) && !Records(*doc) ? 1 : 0;
  if (checked) *checked = doc->drumKit().IsOn() ? 1 : 0;
}

int SetScoreMidiTempo(ScoreStore* store, ScoreHeader* header, int tempo) {
  // A negative tempo counts by its absolute value; zero is refused below, before it could become a
  // divisor.
  if (tempo < 0) tempo = -tempo;
  MidiDocBase* doc = Partner(store, header);
  if (!doc || tempo == 0) return 0;
  // Beats per minute become microseconds per beat, rounded to nearest by adding half the divisor:
  // 120 gives 500000, and 90 gives 666667 rather than 666666.
  const uint32_t micros = (60000000u + uint32_t(tempo) / 2) / uint32_t(tempo);
  doc->sequence.SetTempo(micros, 0);
  doc->sequence.ApplyTempo(0, micros, doc->timeSigNumerator, doc->timeSigPower);
  return 1;
}

int RefreshScoreMidiMaps(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = Partner(store, header, true);
  if (!doc) return 0;
  ++doc->scoreLink.busyCount;
  // The map is built before the repeats are marked in it, and the views and consoles hear of it
  // only once both are done.
  doc->sequence.BuildMeasureMap(doc->measureMap);
  // 500000 microseconds per quarter note, or 120 a minute, is the starting value should the lookup
  // leave it unchanged.
  uint32_t tempo = 500000;
  doc->sequence.GetTempoAt(&tempo, 0);
  doc->sequence.ApplyTempo(0, tempo, doc->timeSigNumerator, doc->timeSigPower);
  doc->sequence.MarkRepeatsInMeasureMap(doc->measureMap);
  doc->NotifyViews(nullptr, kMapsHintSong, nullptr);
  if (!doc->consoleQuiet) {
    doc->NotifyConsoles(kMapsHintMeasures, 0);
    doc->NotifyConsoles(kMapsHintSong, 0);
  }
  if (doc->scoreLink.busyCount > 0) --doc->scoreLink.busyCount;
  return 1;
}

// ---- Operations on the current MIDI document ----

void PublishThruState(const MidiDocBase* doc) {
  // Clearing the flag is enough, because readers ignore the mask and the channel while it is
  // false.
  if (!doc) {
    g_thruHasDocument.store(false);
    return;
  }
  g_thruDocumentMask.store(const_cast<MidiDocBase*>(doc)->player().output_mask());
  g_thruForcedChannel.store(doc->forcedChannel);
  // Set last, so a thread that sees the flag turn true also sees the mask and channel stored
  // before it.
  g_thruHasDocument.store(true);
}

void SendMidiShortMessage(uint32_t message) {
  // The input thread never touches a document: it reads what the user-interface thread published.
  const bool ui = OnUserInterfaceThread();
  if (ui) PublishThruState(CurrentMidiDocBase());
  const bool hasDocument = g_thruHasDocument.load();
  uint32_t mask = hasDocument ? g_thruDocumentMask.load() : g_cachedOutputMask.load();
  // A zero mask falls back to the cached one, then to the profile, then to the first port. The
  // profile is read only on the user-interface thread and only while the cache is empty; the
  // outcome is cached for later messages.
  if (!mask) {
    mask = g_cachedOutputMask.load();
    if (!mask && ui) mask = static_cast<uint32_t>(ProfileGetInt(QStringLiteral("Midi Devs"), QStringLiteral("OutDevs"), 1));
    if (!mask) mask = 1;
    g_cachedOutputMask.store(mask);
  }
  const int32_t forced = hasDocument ? g_thruForcedChannel.load() : -1;
  // The status is the low byte, with the channel in its low four bits. Forcing channel 4 turns
  // 0x403C91 into 0x403C94. Statuses from 0xF0 up are system messages without a channel and pass
  // unchanged.
  if (forced >= 0 && (message & 0xF0) != 0xF0) message = (message & ~0x0Fu) | (uint32_t(forced) & 0x0F);
  // The message is cut to its three MIDI bytes, so stray high bits cannot alter the port code
  // placed in the top byte.
  MidiMessage((message & 0xFFFFFF) | kToAllPorts, mask);
}

void SetForcedMidiChannel(int port, int channel) {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  doc->forcedChannelCompanion = port;
  doc->forcedChannel = channel;
  // Published at once, so the input thread applies the new channel without waiting for another
  // notification.
  PublishThruState(doc);
}

ScoreHeader* GetCurrentMidScore() {
  MidiDocumentCore* doc = CurrentMidDoc();
  return doc ? doc->scoreLink.header : nullptr;
}

int GetFirstOutputDeviceBit(uint32_t* bit) {
  if (bit) *bit = 0;
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return 0;
  const uint32_t mask = doc->player().output_mask();
  // A number ANDed with its two's complement negative leaves the lowest set bit: 12 (1100) gives 4
  // (0100). An empty mask gives 0, though the result is still 1 because there is a document.
  if (bit) *bit = mask & (~mask + 1);
  return 1;
}

int StartPreviewNote(int channel, int key, int velocity) {
  uint32_t bit = 0;
  if (!GetFirstOutputDeviceBit(&bit)) return 0;
  StartNote(channel, key, velocity, bit);
  return 1;
}

// Needs no current document, unlike starting the note, so a key can still be released after the
// document has gone.
int StopPreviewNote(int channel, int key) {
  StopNote(channel, key, 0);
  return 1;
}

int IsMidiBusy() {
  MidiDocBase* doc = CurrentMidiDocBase();
  return doc && doc->IsBusy() ? 1 : 0;
}

// Recording and playing are checked separately, since both may be running. The result is 1 when at
// least one was paused here, which tells the caller whether there is something to resume.
int SuspendMidiPlayback() {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return 0;
  int paused = 0;
  if (Records(*doc)) {
    doc->recorder().Pause();
    paused = 1;
  }
  if (Plays(*doc)) {
    doc->player().Pause();
    paused = 1;
  }
  return paused;
}

// Resumes whatever is paused, including a pause that did not come from SuspendMidiPlayback; a
// caller that wants to undo only its own pause must keep that function's result.
int ResumeMidiPlayback() {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return 0;
  int resumed = 0;
  if (doc->IsRecording() && doc->recorder().paused()) {
    doc->recorder().Resume();
    resumed = 1;
  }
  if (doc->IsPlaying() && doc->player().paused()) {
    doc->player().Resume();
    resumed = 1;
  }
  return resumed;
}

void ToggleStepTimeRecord() {
  MidiDocBase* doc = CurrentMidiDocBase();
  if (!doc) return;
  PlaybackTransportShell& shell = TransportShell();
  // Both states are read before anything changes, as ToggleRecord may alter the record mode and
  // the monitor is flipped ahead of it.
  const bool entering = !doc->recordMode, shown = shell.InputMonitorShown();
  shell.ShowInputMonitor(!shown);
  doc->ToggleRecord(127);
  // The track chooser cancelled: no record mode, and step time not ticked either.
  if (entering && !doc->recordMode) shell.ShowInputMonitor(shown);
}

// ---- Services ----

void ChannelWalkBegin(int* port, int* channel, int* step) { ChannelIteratorReset(port, channel, step); }

void ChannelWalkStep(int* port, int* channel, int* step) { ChannelIteratorStep(port, channel, step); }

namespace {
// The enabled ports: the output byte of the device masks over the ports the device table holds
// (port 0 alone before a document filled it).
uint32_t EnabledOutputPorts(int* ports) {
  *ports = std::clamp(TheMidiDeviceTables().outputCount, 1, 8);
  // Bits beyond the device table are dropped: with three ports the mask is 111 in binary. The
  // clamp to 1 through 8 also keeps the shift in range.
  return CurrentDeviceMasks().output & ((1u << *ports) - 1);
}
}  // namespace

int GetEnabledOutputCount() {
  int ports = 0;
  const uint32_t mask = EnabledOutputPorts(&ports);
  int count = 0;
  for (int p = 0; p < ports; ++p) count += mask >> p & 1;
  // At least 1 is reported even with no port enabled, which matches GetEnabledOutputPort falling
  // back to port 0.
  return std::max(count, 1);
}

// Turns a position among the enabled ports into a port number. With ports 1 and 3 enabled, 0 gives
// 1 and 1 gives 3; a position past the end, such as 2, gives the last enabled port, 3. Values
// outside the port range come back unchanged.
int GetEnabledOutputPort(int ordinal) {
  if (ordinal < 0 || ordinal >= kMaxMidiPorts) return ordinal;
  int ports = 0;
  const uint32_t mask = EnabledOutputPorts(&ports);
  int last = 0;
  for (int p = 0; p < ports; ++p) {
    if (!(mask >> p & 1)) continue;
    last = p;
    if (ordinal-- == 0) return p;
  }
  return last;
}

// The reverse of GetEnabledOutputPort. With ports 1 and 3 enabled, port 3 gives 1. A disabled port
// takes the position of the nearest enabled one below it, so port 2 gives 0; with none below, as
// for port 0, the result is also 0.
int GetEnabledOutputOrdinal(int port) {
  if (port < 0 || port >= kMaxMidiPorts) return port;
  int ports = 0;
  const uint32_t mask = EnabledOutputPorts(&ports);
  int below = 0;
  for (int p = 0; p < std::min(port, ports); ++p) below += mask >> p & 1;
  return port < ports && (mask >> port & 1) ? below : std::max(below - 1, 0);
}

// Zero marks the mask as unsettled, so the next message that needs the fallback on the
// user-interface thread reads the profile again.
void playback_testing::ForgetCachedOutputMask() { g_cachedOutputMask.store(0); }
