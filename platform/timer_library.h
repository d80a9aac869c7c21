// The MIDI timer library: keeps MIDI time on a timing thread, plays circular buffers of engine
// records to the output ports, records what the inputs play, and reports to a window by posted
// window messages. Calls come from the user-interface thread; the timing thread and the MIDI input
// thread share the library's state and the outputs under one lock, whose holder is raised to the
// timing thread's priority while it waits. The timing thread posts nothing itself: its reports
// are queued and posted, in order, by a report thread (or by the next call to return).
//
// How it keeps time
// - Ticks run at the tick rate R (ticks per second). A record of tick t is sent at
//     anchorMicros + (t - anchorTick) * 1000000 / R      (integer division)
//   where the anchor is the start of the timer (tick = its start position) and moves to every
//   change of R: a tempo record, command 0x87, a ratio change (0x9D) or a repeat jump.
// - A tempo (microseconds per quarter note, 0x89 records of the buffer and 0x89 messages) sets
//     R = (wholeNoteTicks * 1000000 + 500000) / (tempo * 4)
//   and any rate that comes out as 0 is taken as 1. Under the temporary ratio (0x9D, percent,
//   100 = as written) the rate in use is R * ratio / 100, at least 1.
// - The buffer's records are taken in the order they were put; a record is sent when its time is
//   due. A start marker (0x80000000) sets the position to its time; a repeat jump marker
//   (0x96000000 | T) is due at its own time and moves the position to T, so the records after it
//   carry the song's times again. 0x89000001 before a jump's tempo and any 0x89 record with a
//   value below 2 change nothing.
// - Timer flag bit 0 (external timer): time advances only with MIDI clock messages (0xF8) from the
//   inputs, each by clockMs.
//
// Messages (MidiMessage): bits 0-23 a short message, bits 24-30 the port (127 = every enabled
// port). With bit 31 set the top byte is a command:
//   0x81 channel flags   bits 12-23 port*16+channel, bits 0-7 flags (bit 7 muted: its note-ons
//                        are not sent; muting ends the notes it holds)
//   0x82 transposition   bits 12-23 port*16+channel (4095: the general one), bits 0-7 signed
//                        semitones; the sum of both applies to every channel but 10 (drums); a
//                        note-off goes to the pitch its note-on was sent with
//   0x83 left volume, 0x84 right volume, 0x85 port level
//                        bits 12-19 port (32 and above ignored), bits 0-7 in per cent (100 as
//                        played, more reads 100); the sides go to the device (the built-in
//                        synthesizer scales its outputs), the level scales the velocities of the
//                        other ports. A score sends all three with its port's setting; the
//                        console sends the sides it changes and the level.
//   0x86 reset           every note off, controllers reset, flags, transpositions and ratio cleared
//   0x87 tick rate       bits 8-23 ticks per second, from now
//   0x88 whole-note ticks bits 8-23
//   0x89 tempo           bits 0-23 microseconds per quarter note
//   0x8A-0x92 metronome  value in bits 8-15: 0x8A primary beat volume, 0x8B secondary beat
//                        volume, 0x8C channel (0-15), 0x8D primary beat pitch, 0x8E secondary
//                        beat pitch, 0x8F port, 0x90 count-in measures, 0x91 flags (bit 0 click
//                        the primary beat, bit 1 the secondary beats), 0x92 lead-in measures of a
//                        synchro start (kept, the count-in decides)
//   0x97 record channel  bits 12-23 port*16+channel: recorded channel messages are sent there
//                        for thru
//   0x98 console defaults every channel unmuted and untransposed, volumes back to 100
//   0x99 output devices  bits 0-23 the enabled output mask (sounding notes of ports leaving it end)
//   0x9C channel move    bits 12-23 from port*16+channel, bits 0-11 to port*16+channel (4095
//                        removes the move); applies to every later message of that channel
//   0x9D tempo ratio     bits 0-11 percent (0 = 100)
//   0x9E inject          bits 0-23 a short message recorded as if an input had played it
// Metronome: during the count-in (0x90 measures from the start) and, while recording, whenever
// timer flag bit 1 (beats) or 2 (primary beats only) is set, a click on every beat counted from
// the origin: beatMs apart, measureMs / beatMs beats a measure.
//
// Reports, posted to the window given to StartTimer / StartRecord:
//   0x506 WM_PERIOD       lParam the position (tick), once the position moved; re-armed by
//                         SetPending_WM_PERIOD
//   0x507 WM_EVENTPLAYED  for every sent record with a reference: lParam the reference for the
//                         direction played, wParam the record's measure code (lyric records);
//                         lParam -1 once when the buffer runs dry
//   0x508 WM_TAKENEVENT   records were taken; re-armed by SetPending_WM_TAKENEVENT
//   0x509 WM_INPUTEVENT   input records wait in the record buffer; re-armed by
//                         SetPending_WM_INPUTEVENT
//   0x50A WM_CURRENTTIME  lParam the position when the timer stops
//   0x50B WM_METAEVENT    a tempo record (wParam 0x100, lParam the tempo) or time signature
//                         record (wParam 0x200, lParam numerator << 16 | power << 8) was played
//   0x50C WM_PROGRAMCHANGE, 0x50D WM_VOLUMECHANGE, 0x50E WM_PANCHANGE  a program change,
//                         controller 7 or controller 10 was played: wParam
//                         (port*16+channel) << 8 | value, lParam the tick
//   0x510 WM_SETEVENTCHANNEL  not posted (the channel travels in the packed value above)
// Each of 0x506, 0x508, 0x509 has at most one posting outstanding.
#pragma once

#include <QObject>
#include <cstdint>

using HCBUF = uint32_t;  // circular buffer handle, 0 = none

#pragma pack(push, 1)
// One record of a circular buffer.
struct EngineEventRecord {
  int32_t time;         // ticks
  uint32_t forward;     // message when playing forward
  uint32_t backward;    // message when playing backward
  int32_t forwardRef;   // track << 24 | list position, -1 none
  int32_t backwardRef;  // likewise for backward playing
};
#pragma pack(pop)
static_assert(sizeof(EngineEventRecord) == 20);
static_assert(offsetof(EngineEventRecord, backwardRef) == 16);

enum TimerLibraryMessage : uint32_t {
  WM_PERIOD = 0x506,
  WM_EVENTPLAYED = 0x507,
  WM_TAKENEVENT = 0x508,
  WM_INPUTEVENT = 0x509,
  WM_CURRENTTIME = 0x50A,
  WM_METAEVENT = 0x50B,
  WM_PROGRAMCHANGE = 0x50C,
  WM_VOLUMECHANGE = 0x50D,
  WM_PANCHANGE = 0x50E,
  WM_SETEVENTCHANNEL = 0x510,
};

constexpr uint32_t kEngineStartMarker = 0x80000000u;
constexpr uint32_t kEngineJumpMarker = 0x96000000u;
constexpr uint32_t kEngineTempo = 0x89000000u;

// Timer flags of StartTimer.
enum TimerFlags : uint32_t {
  kTimerExternal = 0x1,
  kTimerMetronomeBeats = 0x2,
  kTimerMetronomePrimary = 0x4,
  kTimerRecording = 0x20,
  kTimerThru = 0x40,
};

// Start and end of the library; every other entry point refuses (returns 0) until it started.
int InitializeDll();
void BeforeFreeDll();

HCBUF AllocCircularBuffer(uint32_t count);
void FreeCircularBuffer(HCBUF buf);
// 1 when put; a full buffer refuses.
int PutEvent(HCBUF buf, const EngineEventRecord* rec);
// Takes the oldest record: low 16 bits non-zero when taken.
int GetEvent(HCBUF buf, EngineEventRecord* rec);
int GetLastPutEvent(HCBUF buf, EngineEventRecord* rec);
int IsBufFull(HCBUF buf);
int IsBufEmpty(HCBUF buf);
// Above 0 forward, below 0 backward.
int CBufGetDir(HCBUF buf);
// Sets the direction; records not yet taken are dropped and the last taken record becomes the
// last put one, so a refill goes on from where the sound is.
int CBufSetDir(HCBUF buf, int direction);
int ChangeDir(HCBUF buf);
// Time of the oldest record, or of the newest put; INT_MAX when none.
int32_t GetNextTime(HCBUF buf);
int32_t GetLastPutTime(HCBUF buf);

int StartTimer(uint32_t period, uint32_t measureMs, uint32_t beatMs, uint32_t clockMs, int32_t origin, QObject* window,
               HCBUF buf, uint32_t flags, uint32_t deviceMask);
int SetTimerData(uint32_t period, uint32_t measureMs, uint32_t beatMs, uint32_t clockMs, int32_t origin,
                 QObject* window, HCBUF buf, uint32_t flags, uint32_t deviceMask);
// Moves the position to the tick. Mode 1 only places it; mode 0 (scrubbing) sends the records
// passed on the way, forward or backward, reversing the buffer when the way turns.
int GoToTime(int32_t tick, QObject* window, HCBUF buf, int mode);
void StopTimer();

void EnableSound(uint32_t deviceMask);
// Ends every sounding note; the buffer's records are taken without sound until EnableSound.
// Messages of MidiMessage always go out.
void DisableSound();
// A preview note on the ports of the mask; a newer one ends it first.
void StartNote(int channel, int note, int velocity, uint32_t deviceMask);
void StopNote(int channel, int note, int velocity);
// A short message of port 127 goes to the ports of `value` (a device mask), or with 0 to every
// enabled port; commands ignore `value`.
void MidiMessage(uint32_t message, uint32_t value);

int StartRecord(uint32_t period, QObject* window, HCBUF buf, int32_t startTick, int32_t endTick, int synchroStart,
                uint32_t inputMask);
void StopRecord();

int SetPending_WM_PERIOD(HCBUF buf, int value);
int SetPending_WM_TAKENEVENT(HCBUF buf, int value);
int SetPending_WM_INPUTEVENT(HCBUF buf, int value);
int IsPending_WM_PERIOD(HCBUF buf);
int IsPending_WM_TAKENEVENT(HCBUF buf);
int IsPending_WM_INPUTEVENT(HCBUF buf);

// Hooks for tests and the renderer.
namespace timer_library {
// With the manual clock no timing thread runs: time stands until AdvanceClock, which does
// everything due up to the new time on the calling thread. Switch before InitializeDll.
void UseManualClock(bool manual);
void AdvanceClock(int64_t micros);
// Microseconds on the library's clock.
int64_t ClockMicros();
// The position in ticks now.
int32_t CurrentTick();
// Called by the input devices' thread for every message of an open input of the library.
void OnInputMessage(int device, uint32_t message);
// Ends the preview note after the delay, without waiting (a newer note ends it first).
void StopNoteLater(int channel, int note, int velocity, int delayMs);
// When the next thing is due (a record, a beat, a note end); INT64_MAX when nothing is.
int64_t NextDueMicros();
}  // namespace timer_library
