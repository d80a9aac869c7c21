#include "platform/timer_library.h"

#include <QPointer>
#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/midi_devices.h"
#include "platform/window_message.h"

namespace {

constexpr int64_t kNever = INT64_MAX;
constexpr int kKeys = 512;  // port * 16 + channel

struct CircularBuffer {
  std::vector<EngineEventRecord> ring;
  size_t head = 0;  // oldest
  size_t count = 0;
  EngineEventRecord lastPut{};
  bool hasLastPut = false;
  EngineEventRecord lastTaken{};
  bool hasLastTaken = false;
  int direction = 1;
  bool armPeriod = true;
  bool armTaken = true;
  bool armInput = true;

  bool Full() const { return count == ring.size(); }
  const EngineEventRecord& Oldest() const { return ring[head]; }
  bool Put(const EngineEventRecord& r) {
    if (Full()) return false;
    ring[(head + count) % ring.size()] = r;
    ++count;
    lastPut = r;
    hasLastPut = true;
    return true;
  }
  EngineEventRecord Take() {
    EngineEventRecord r = ring[head];
    head = (head + 1) % ring.size();
    --count;
    lastTaken = r;
    hasLastTaken = true;
    return r;
  }
};

struct Metronome {
  int primaryVolume = 120;
  int secondaryVolume = 90;
  int channel = 9;
  // Notes; the metronome settings start at pitch list index 42 of both beats, which is note 65.
  int primaryPitch = 65;
  int secondaryPitch = 65;
  int port = 0;
  int countIn = 0;
  int flags = 3;
  int leadIn = 2;
};

// A mutex whose holder runs at the priority of the highest thread waiting for it: the timing
// thread, at real-time priority, never waits behind an ordinary thread that lost its core while
// holding the library's state.
class InheritingMutex {
 public:
  InheritingMutex() {
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init(&mutex_, &attributes);
    pthread_mutexattr_destroy(&attributes);
  }
  ~InheritingMutex() { pthread_mutex_destroy(&mutex_); }
  InheritingMutex(const InheritingMutex&) = delete;
  InheritingMutex& operator=(const InheritingMutex&) = delete;
  void lock() { pthread_mutex_lock(&mutex_); }
  void unlock() { pthread_mutex_unlock(&mutex_); }
  bool try_lock() { return pthread_mutex_trylock(&mutex_) == 0; }

 private:
  pthread_mutex_t mutex_;
};

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free,
              "a futex word is a plain 32-bit word");

// Waits while `word` holds `seen`, until the absolute time `untilUs` on the library's clock
// (kNever: no time limit); a wake, a changed word or a signal ends it early.
void FutexWait(std::atomic<uint32_t>& word, uint32_t seen, int64_t untilUs) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(untilUs / 1000000);
  at.tv_nsec = static_cast<long>(untilUs % 1000000) * 1000;
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAIT_BITSET_PRIVATE, seen,
          untilUs == kNever ? nullptr : &at, nullptr, FUTEX_BITSET_MATCH_ANY);
}

void FutexWake(std::atomic<uint32_t>& word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The reports the library posts, in the order it made them. Posting takes Qt's lock of the
// receiving thread's event queue and allocates the event, where the timing thread could wait for
// an ordinary thread: the timing thread only queues its reports here (no lock, no allocation) and
// the report thread posts them. Reports are put under the library's lock and taken under
// `takeLock`, which the timing thread never takes.
class ReportQueue {
 public:
  // False when the queue is full.
  bool Put(const QPointer<QObject>& target, uint32_t msg, uintptr_t w, intptr_t l) {
    const uint32_t at = put_.load(std::memory_order_relaxed);
    if (at - taken_.load(std::memory_order_acquire) == kSize) return false;
    Report& r = reports_[at % kSize];
    r.target = target;  // the slot's pointer is clear: only a reference is added
    r.msg = msg;
    r.w = w;
    r.l = l;
    put_.store(at + 1, std::memory_order_release);
    return true;
  }
  bool Empty() const { return put_.load(std::memory_order_acquire) == taken_.load(std::memory_order_acquire); }
  // Posts every queued report; from ordinary threads only.
  void PostAll() {
    if (Empty()) return;
    std::lock_guard<std::mutex> hold(takeLock_);
    for (uint32_t at = taken_.load(std::memory_order_relaxed); at != put_.load(std::memory_order_acquire); ++at) {
      Report& r = reports_[at % kSize];
      QObject* target = r.target.data();
      r.target = nullptr;
      if (target) PostWindowMessage(target, r.msg, r.w, r.l);
      taken_.store(at + 1, std::memory_order_release);
    }
  }

 private:
  // A dense passage makes a few hundred reports a second; the report thread, at ordinary priority
  // on a busy machine, may wait a few time slices.
  static constexpr uint32_t kSize = 1024;
  struct Report {
    QPointer<QObject> target;
    uint32_t msg = 0;
    uintptr_t w = 0;
    intptr_t l = 0;
  };
  Report reports_[kSize];
  std::atomic<uint32_t> put_{0}, taken_{0};
  std::mutex takeLock_;
};

// The whole state of the library, under `lock`.
struct Library {
  InheritingMutex lock;
  // Bumped to wake the timing thread while it waits (`sleeping`) for its next due time.
  std::atomic<uint32_t> wakeWord{0};
  bool sleeping = false;
  std::thread thread;
  // The report thread, which posts what the timing thread queued; woken through `reportWord`.
  ReportQueue reports;
  std::thread reportThread;
  std::atomic<uint32_t> reportWord{0};
  std::atomic<bool> reporterWaiting{false};
  std::atomic<bool> reporterQuit{false};
  bool loaded = false;
  bool quit = false;
  bool manual = false;
  int64_t manualNow = 0;

  std::map<HCBUF, CircularBuffer> buffers;
  HCBUF nextHandle = 1;

  // Playing.
  bool running = false;
  HCBUF playBuf = 0;
  QPointer<QObject> window;
  uint32_t period = 1, measureMs = 0, beatMs = 0, clockMs = 0, flags = 0;
  int32_t origin = 0;
  uint32_t outputMask = 1;
  bool soundOn = false;
  int32_t position = 0;
  int32_t anchorTick = 0;
  int64_t anchorUs = 0;
  uint32_t rate = 192;
  uint32_t wholeTicks = 384;
  uint32_t ratio = 100;
  bool tookAny = false;
  bool dryPosted = false;
  int32_t lastPeriodTick = INT_MIN;
  int64_t externalUs = 0;
  // Metronome beats.
  Metronome metronome;
  int64_t originUs = 0;
  int64_t countInEndUs = 0;
  int64_t nextBeat = 0;  // index of the next beat from the origin
  int clickPitch = -1;
  bool metronomeOn = false;

  // Recording.
  bool recording = false;
  HCBUF recBuf = 0;
  QPointer<QObject> recWindow;
  int32_t recStart = 0, recEnd = INT_MAX;
  bool stepRecording = false;
  bool synchroWaiting = false;
  uint32_t inputsOpen = 0;
  int recordKey = -1;

  // Channels.
  uint8_t channelFlags[kKeys] = {};
  int8_t transposition[kKeys] = {};
  int generalTransposition = 0;
  int16_t moveTo[kKeys];
  int volume[kMaxMidiPorts][2];  // left and right of the device
  int level[kMaxMidiPorts];      // the port's own, scaling the velocities
  int8_t sounding[kKeys][128];  // pitch sent for each note-on still sounding, -1 none

  // Preview note.
  uint32_t previewNote = 0;  // channel | note << 8 | 0x800000 while sounding
  uint32_t previewMask = 0;
  int64_t previewEndUs = kNever;

  Library() { ResetChannels(); }
  void ResetChannels() {
    std::fill(std::begin(channelFlags), std::end(channelFlags), uint8_t{0});
    std::fill(std::begin(transposition), std::end(transposition), int8_t{0});
    generalTransposition = 0;
    std::fill(std::begin(moveTo), std::end(moveTo), int16_t{-1});
    for (auto& v : volume) v[0] = v[1] = kFullVolume;
    std::fill(std::begin(level), std::end(level), kFullVolume);
    for (auto& k : sounding) std::fill(std::begin(k), std::end(k), int8_t{-1});
    ratio = 100;
  }

  int64_t Now() const {
    if (manual) return manualNow;
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
  // Play time: the clock, or the MIDI clock from the inputs with the external timer.
  int64_t PlayNow() const { return (flags & kTimerExternal) ? externalUs : Now(); }
  uint32_t EffectiveRate() const { return std::max<uint32_t>(1, static_cast<uint32_t>(uint64_t{rate} * ratio / 100)); }
  int64_t DueUs(int32_t tick) const {
    return anchorUs + static_cast<int64_t>(tick - anchorTick) * 1000000 / EffectiveRate();
  }
  int32_t TickAt(int64_t us) const {
    return anchorTick + static_cast<int32_t>((us - anchorUs) * EffectiveRate() / 1000000);
  }
  int32_t CurrentTick() const { return running ? TickAt(PlayNow()) : position; }
  void Reanchor(int32_t tick, int64_t us) {
    anchorTick = tick;
    anchorUs = us;
  }
  void SetRate(uint32_t r, int64_t us) {
    const int32_t tick = running ? TickAt(us) : position;
    rate = std::max<uint32_t>(1, r);
    Reanchor(tick, us);
  }
  CircularBuffer* Buf(HCBUF h) {
    auto it = buffers.find(h);
    return it == buffers.end() ? nullptr : &it->second;
  }

  // ---- output ----
  void SendPort(int port, uint32_t m) {
    if (port < 0 || port >= kMaxMidiPorts) return;
    const int status = m & 0xF0;
    if (status == 0x90 && (m >> 16 & 0x7F) && port != 0 && level[port] != kFullVolume) {
      const uint32_t velocity = std::max<uint32_t>(1, ((m >> 16) & 0x7F) * uint32_t(level[port]) / kFullVolume);
      m = (m & 0xFF00FFFF) | velocity << 16;
    }
    TheMidiDevices().Send(port, m & 0xFFFFFF);
  }
  // A channel message to one port and channel, through moves, mutes and transpositions.
  void SendChannel(int key, uint32_t m) {
    if (moveTo[key] >= 0) key = moveTo[key];
    const int port = key >> 4, channel = key & 15;
    m = (m & 0xFFFFF0) | channel;
    const int status = m & 0xF0;
    const int note = (m >> 8) & 0x7F, velocity = (m >> 16) & 0x7F;
    if (status == 0x90 && velocity) {
      if (channelFlags[key] & 0x80) return;
      const int shift = channel == 9 ? 0 : generalTransposition + transposition[key];
      const int pitch = note + shift;
      if (pitch < 0 || pitch > 127) return;
      if (sounding[key][note] >= 0) SendPort(port, 0x80 | channel | uint32_t(sounding[key][note]) << 8);
      sounding[key][note] = static_cast<int8_t>(pitch);
      SendPort(port, (m & 0xFF00FF) | uint32_t(pitch) << 8);
      return;
    }
    if (status == 0x80 || status == 0x90) {
      const int pitch = sounding[key][note];
      if (pitch < 0) return;  // never sounded (muted, or ended already)
      sounding[key][note] = -1;
      SendPort(port, (m & 0xFF00FF) | uint32_t(pitch) << 8);
      return;
    }
    if (status == 0xA0) {
      const int pitch = sounding[key][note];
      if (pitch >= 0) SendPort(port, (m & 0xFF00FF) | uint32_t(pitch) << 8);
      return;
    }
    if (status == 0xB0 && (note == 123 || note == 120)) {
      for (int k = 0; k < 128; ++k) sounding[key][k] = -1;
    }
    SendPort(port, m);
  }
  // An engine short message: port in bits 24-30 (127 = the enabled outputs).
  void SendShort(uint32_t m, uint32_t deviceMask) {
    const int port = (m >> 24) & 0x7F;
    const int status = m & 0xFF;
    const uint32_t ports = deviceMask ? deviceMask : outputMask;
    for (int p = 0; p < kMaxMidiPorts; ++p) {
      if (port == 127 ? !((ports >> p) & 1) : p != port) continue;
      if (status >= 0x80 && status < 0xF0) SendChannel(p * 16 + (m & 15), m);
      else if (status >= 0xF0) SendPort(p, m & 0xFFFFFF);
    }
  }
  void EndNotes(int key) {
    for (int k = 0; k < 128; ++k)
      if (sounding[key][k] >= 0) {
        SendPort(key >> 4, 0x80 | (key & 15) | uint32_t(sounding[key][k]) << 8);
        sounding[key][k] = -1;
      }
  }
  void EndAllNotes() {
    for (int key = 0; key < kKeys; ++key) EndNotes(key);
    EndPreview();
    EndClick();
  }
  void EndPreview() {
    if (!(previewNote & 0x800000)) return;
    for (int p = 0; p < kMaxMidiPorts; ++p)
      if ((previewMask >> p) & 1) SendPort(p, 0x80 | (previewNote & 0xFFFF));
    previewNote = 0;
    previewEndUs = kNever;
  }
  void EndClick() {
    if (clickPitch < 0) return;
    SendPort(metronome.port, 0x80 | metronome.channel | uint32_t(clickPitch) << 8);
    clickPitch = -1;
  }

  // Queues a report, posted in order when the entry point returns or by the report thread; a full
  // queue posts at once.
  void Post(const QPointer<QObject>& target, uint32_t msg, uintptr_t w, intptr_t l) {
    if (target && !reports.Put(target, msg, w, l)) PostWindowMessage(target, msg, w, l);
  }
  // Wakes the report thread when reports wait for it.
  void WakeReporter() {
    if (reports.Empty()) return;
    reportWord.fetch_add(1);
    if (reporterWaiting.load()) FutexWake(reportWord);
  }

  // ---- commands ----
  void Command(uint32_t m, int64_t us) {
    const uint32_t op = m >> 24;
    const int key = (m >> 12) & 0xFFF;
    switch (op) {
      case 0x81:
        if (key < kKeys) {
          channelFlags[key] = m & 0xFF;
          if (m & 0x80) EndNotes(key);
        }
        break;
      case 0x82:
        if (key == 4095) generalTransposition = static_cast<int8_t>(m & 0xFF);
        else if (key < kKeys) transposition[key] = static_cast<int8_t>(m & 0xFF);
        break;
      case 0x83:
      case 0x84:
      case 0x85: {
        const int port = (m >> 12) & 0xFF;
        if (port >= kMaxMidiPorts) break;
        const int v = std::min<int>(m & 0xFF, kFullVolume);
        if (op == 0x85) {
          level[port] = v;
          break;
        }
        volume[port][op == 0x83 ? 0 : 1] = v;
        TheMidiDevices().SetVolume(port, volume[port][0], volume[port][1]);
        break;
      }
      case 0x86:
        EndAllNotes();
        for (int p = 0; p < kMaxMidiPorts; ++p)
          if ((outputMask >> p) & 1)
            for (int c = 0; c < 16; ++c) SendPort(p, 0xB0 | c | 121 << 8);
        ResetChannels();
        break;
      case 0x87: SetRate((m >> 8) & 0xFFFF, us); break;
      case 0x88: wholeTicks = std::max<uint32_t>(1, (m >> 8) & 0xFFFF); break;
      case 0x89: Tempo(m & 0xFFFFFF, us); break;
      case 0x8A: metronome.primaryVolume = (m >> 8) & 0x7F; break;
      case 0x8B: metronome.secondaryVolume = (m >> 8) & 0x7F; break;
      case 0x8C: metronome.channel = (m >> 8) & 0x0F; break;
      case 0x8D: metronome.primaryPitch = (m >> 8) & 0x7F; break;
      case 0x8E: metronome.secondaryPitch = (m >> 8) & 0x7F; break;
      case 0x8F: metronome.port = (m >> 8) & 0x1F; break;
      case 0x90: metronome.countIn = (m >> 8) & 0xFF; break;
      case 0x91: metronome.flags = (m >> 8) & 0xFF; break;
      case 0x92: metronome.leadIn = (m >> 8) & 0xFF; break;
      case 0x97: recordKey = key < kKeys ? key : -1; break;
      case 0x98:
        EndAllNotes();
        ResetChannels();
        for (int p = 0; p < kMaxMidiPorts; ++p) TheMidiDevices().SetVolume(p, kFullVolume, kFullVolume);
        break;
      case 0x99: {
        const uint32_t mask = m & 0xFFFFFF;
        for (int key2 = 0; key2 < kKeys; ++key2)
          if (!((mask >> (key2 >> 4)) & 1)) EndNotes(key2);
        outputMask = mask;
        break;
      }
      case 0x9C:
        if (key < kKeys) {
          const int to = m & 0xFFF;
          EndNotes(moveTo[key] >= 0 ? moveTo[key] : key);
          moveTo[key] = to < kKeys ? static_cast<int16_t>(to) : int16_t{-1};
        }
        break;
      case 0x9D: {
        const int32_t tick = running ? TickAt(us) : position;
        const uint32_t r = m & 0xFFF;
        ratio = r ? r : 100;
        Reanchor(tick, us);
        break;
      }
      case 0x9E: Input(m & 0xFFFFFF, us); break;
      default: break;
    }
  }
  void Tempo(uint32_t tempo, int64_t us) {
    if (tempo < 2) return;
    SetRate(static_cast<uint32_t>((uint64_t{wholeTicks} * 1000000 + 500000) / (uint64_t{tempo} * 4)), us);
  }

  // ---- playing ----
  // One record whose time has come, due at `us`.
  void Play(const EngineEventRecord& r, int64_t us, int direction) {
    const uint32_t m = direction < 0 ? r.backward : r.forward;
    const int32_t ref = direction < 0 ? r.backwardRef : r.forwardRef;
    uintptr_t code = 0;
    if (m & 0x80000000u) {
      const uint32_t op = m >> 24;
      if (op == 0x80) {
        Reanchor(r.time, us);
      } else if (op == 0x96) {
        Reanchor(static_cast<int32_t>(m & 0xFFFFFF), us);
      } else if (op == 0x89) {
        if ((m & 0xFFFFFF) >= 2) {
          Reanchor(r.time, us);
          Tempo(m & 0xFFFFFF, us);
          Post(window, WM_METAEVENT, 0x100, m & 0xFFFFFF);
        }
      } else if (op == 0x93) {
        Post(window, WM_METAEVENT, 0x200, ((m >> 16) & 0xFF) << 16 | ((m >> 8) & 0xFF) << 8);
      } else {
        Command(m, us);
      }
    } else if ((m & 0x80) == 0) {
      code = m & 0xFF;  // a lyric: its measure code goes with the report
    } else if (soundOn) {
      SendShort(m, 0);
      const uint32_t status = m & 0xF0;
      const uintptr_t packed = uintptr_t(((m >> 24) & 0x1F) * 16 + (m & 15)) << 8;
      if (status == 0xC0) Post(window, WM_PROGRAMCHANGE, packed | ((m >> 8) & 0x7F), r.time);
      if (status == 0xB0 && ((m >> 8) & 0x7F) == 7) Post(window, WM_VOLUMECHANGE, packed | ((m >> 16) & 0x7F), r.time);
      if (status == 0xB0 && ((m >> 8) & 0x7F) == 10) Post(window, WM_PANCHANGE, packed | ((m >> 16) & 0x7F), r.time);
    }
    if (ref != -1) Post(window, WM_EVENTPLAYED, code, ref);
  }

  // Does everything due up to `now`.
  void Process(int64_t now) {
    if (previewEndUs <= now) EndPreview();
    if (!running) return;
    const int64_t playNow = PlayNow();
    if (CircularBuffer* b = Buf(playBuf)) {
      bool took = false;
      while (b->count) {
        const int64_t due = DueUs(b->Oldest().time);
        if (due > playNow) break;
        const EngineEventRecord r = b->Take();
        took = true;
        Play(r, due, b->direction);
        b = Buf(playBuf);
        if (!b) return;
      }
      if (took) {
        tookAny = true;
        if (b->armTaken) {
          b->armTaken = false;
          Post(window, WM_TAKENEVENT, 0, 0);
        }
      }
      if (!b->count && tookAny && !dryPosted) {
        dryPosted = true;
        Post(window, WM_EVENTPLAYED, 0, -1);
      }
      const int32_t tick = TickAt(playNow);
      if (b->armPeriod && tick != lastPeriodTick) {
        b->armPeriod = false;
        lastPeriodTick = tick;
        Post(window, WM_PERIOD, 0, tick);
      }
    }
    Beats(playNow);
  }

  bool MetronomeWanted(int64_t us) const {
    if (!beatMs || !metronomeOn) return false;
    if (us < countInEndUs) return true;
    return recording && (flags & (kTimerMetronomeBeats | kTimerMetronomePrimary));
  }
  int64_t NextBeatUs() const { return originUs + nextBeat * int64_t{beatMs} * 1000; }
  void Beats(int64_t now) {
    if (!beatMs || !metronomeOn) return;
    while (NextBeatUs() <= now) {
      const int64_t at = NextBeatUs();
      const int beats = std::max<uint32_t>(1, measureMs / beatMs);
      const bool primary = nextBeat % beats == 0;
      ++nextBeat;
      if (at < anchorUs - 1000 || !MetronomeWanted(at)) continue;
      const bool beatsToo = at < countInEndUs || (flags & kTimerMetronomeBeats);
      if (!primary && !beatsToo) continue;
      if (primary ? !(metronome.flags & 1) : !(metronome.flags & 2)) continue;
      EndClick();
      clickPitch = primary ? metronome.primaryPitch : metronome.secondaryPitch;
      SendPort(metronome.port, 0x90 | metronome.channel | uint32_t(clickPitch) << 8 |
                                   uint32_t(primary ? metronome.primaryVolume : metronome.secondaryVolume) << 16);
    }
  }

  int64_t NextDue() {
    int64_t next = previewEndUs;
    if (running && !(flags & kTimerExternal)) {
      if (CircularBuffer* b = Buf(playBuf); b && b->count) next = std::min(next, DueUs(b->Oldest().time));
      if (beatMs && metronomeOn) next = std::min(next, NextBeatUs());
    }
    return next;
  }

  void Start(int64_t now) {
    running = true;
    tookAny = false;
    dryPosted = false;
    lastPeriodTick = INT_MIN;
    externalUs = 0;
    if (CircularBuffer* b = Buf(playBuf); b && b->count && b->Oldest().forward == kEngineStartMarker)
      position = b->Oldest().time;
    Reanchor(position, PlayNow());
    (void)now;
    // Beats counted from the origin; the count-in lasts its measures from the start.
    originUs = DueUs(origin);
    nextBeat = 0;
    if (beatMs) {
      const int64_t step = int64_t{beatMs} * 1000;
      if (originUs < anchorUs) nextBeat = (anchorUs - originUs + step - 1) / step;
    }
    countInEndUs = anchorUs + int64_t{metronome.countIn} * measureMs * 1000;
    metronomeOn = true;
  }
  void Stop() {
    if (running) position = CurrentTick();
    running = false;
    metronomeOn = false;
    EndClick();
  }

  // ---- recording ----
  void Input(uint32_t m, int64_t us) {
    const int status = m & 0xFF;
    if (status == 0xFE) return;
    if (status == 0xF8 && (flags & kTimerExternal) && running) {
      externalUs += int64_t{clockMs} * 1000;
      Process(us);
    }
    if (!recording) return;
    if (synchroWaiting && (status & 0xF0) == 0x90 && (m >> 16 & 0x7F)) {
      synchroWaiting = false;
      if (!stepRecording) Start(us);
    }
    if ((flags & kTimerThru) && status >= 0x80 && status < 0xF0) {
      if (recordKey >= 0) SendChannel(recordKey, m);
      else SendShort(m | 127u << 24, 0);
    }
    CircularBuffer* b = Buf(recBuf);
    if (!b) return;
    const int32_t time = stepRecording || synchroWaiting ? recStart : CurrentTick();
    if (!b->Put({time, m, m, -1, -1})) return;  // a full buffer drops the message
    if (b->armInput) {
      b->armInput = false;
      Post(recWindow, WM_INPUTEVENT, 0, 0);
    }
  }
};

Library& Lib() {
  static Library* lib = new Library;  // lives to the end of the process: the timing thread may run at exit
  return *lib;
}

// The highest real-time priority the caller may take without the capability (RLIMIT_RTPRIO),
// and the lowest nice level (RLIMIT_NICE grants 20 - limit); 0 each when the limit grants none.
int RealTimeLimit() {
  rlimit r{};
  if (getrlimit(RLIMIT_RTPRIO, &r) != 0) return 0;
  return static_cast<int>(std::min<rlim_t>(r.rlim_cur, 99));
}
int LowestNiceAllowed() {
  rlimit r{};
  if (getrlimit(RLIMIT_NICE, &r) != 0) return 0;
  return std::min(0, 20 - static_cast<int>(std::min<rlim_t>(r.rlim_cur, 40)));
}

// The timing thread runs ahead of other work where the system allows it: real-time scheduling
// (as root, or up to the priority RLIMIT_RTPRIO grants an ordinary user), else the lowest nice
// level granted (as root, or as RLIMIT_NICE allows), else as it is; outside real time its timer
// slack is 1 ns instead of 50 us. True when real-time scheduling was granted. (A short
// fair-scheduler slice through sched_setattr made it worse: under load the thread lost the core
// part way through its work, p99 3-5 ms against 0.02-1.4 ms without.)
bool RaiseTimingPriority() {
  sched_param param{};
  param.sched_priority = std::min(40, sched_get_priority_max(SCHED_FIFO));
  if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
  if (const int limit = std::min(RealTimeLimit(), param.sched_priority); limit > 0) {
    param.sched_priority = limit;
    if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0) return true;
  }
  prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL);
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  for (const int nice : {-20, LowestNiceAllowed()})
    if (nice < 0 && setpriority(PRIO_PROCESS, tid, nice) == 0) break;
  return false;
}

// Sleeps to the absolute time `until` on the library's clock (steady_clock is CLOCK_MONOTONIC).
void SleepUntil(int64_t until) {
  timespec at{};
  at.tv_sec = static_cast<time_t>(until / 1000000);
  at.tv_nsec = static_cast<long>(until % 1000000) * 1000;
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
  }
}

void TimingThread() {
  const bool realTime = RaiseTimingPriority();
  Library& l = Lib();
  std::unique_lock<InheritingMutex> hold(l.lock);
  // The thread waits for the next due time or for an entry point's call, `early` before it: the
  // wait ends late by tens of microseconds and more on a busy machine. The last stretch goes by
  // without the lock: at real-time priority yielding until the time has come, which gives the core
  // to no ordinary thread; else sleeping to the due time itself, since a yield there hands the core
  // to any busy thread for a whole time slice (3 ms and more under load).
  // `early` follows how late the timed waits come back: at least 300 us, more after a late one,
  // sinking back by 1/64 of the excess a wait. On a loaded machine the timer's wake-up of the
  // raised thread now and then waits for the next scheduler tick while an ordinary thread of the
  // program runs on the core (traced: 0.7-3.6 ms, with four busy loops on the program's two
  // cores); a margin of 300 us alone left p99 0.45-4.8 ms there, following the lateness 0.45-1.0.
  constexpr int64_t kLeastEarly = 300, kMostEarly = 10000, kSpin = 50;
  int64_t early = kLeastEarly;
  while (!l.quit) {
    const int64_t now = l.Now();
    l.Process(now);
    l.WakeReporter();
    const int64_t due = l.NextDue();
    const int64_t next = std::min(due, now + (l.running ? 5000 : 50000));
    if (due - now > early) {
      const int64_t until = std::min(due - early, next);
      l.sleeping = true;
      const uint32_t seen = l.wakeWord.load();
      hold.unlock();
      FutexWait(l.wakeWord, seen, until);
      const int64_t late = l.Now() - until;
      if (late >= 0)
        early = std::clamp(std::max(late + kLeastEarly, early - (early - kLeastEarly) / 64), kLeastEarly, kMostEarly);
      hold.lock();
      l.sleeping = false;
      continue;
    }
    hold.unlock();
    if (realTime) {
      while (l.Now() < next) std::this_thread::yield();
    } else {
      // To an absolute time a little before, then spinning: a sleep's wake-up comes tens of
      // microseconds late.
      SleepUntil(next - kSpin);
      while (l.Now() < next) {
      }
    }
    hold.lock();
  }
}

// Posts the reports the timing thread queued, until the library unloads.
void ReportThread() {
  Library& l = Lib();
  for (;;) {
    l.reporterWaiting.store(true);
    const uint32_t seen = l.reportWord.load();
    if (l.reports.Empty() && !l.reporterQuit.load()) FutexWait(l.reportWord, seen, kNever);
    l.reporterWaiting.store(false);
    l.reports.PostAll();
    if (l.reporterQuit.load()) return;
  }
}

// Wakes the timing thread if it waits; under the lock. True when it has to be woken with
// FutexWake once the lock is let go.
bool NoteWake(Library& l) {
  if (!l.sleeping) return false;
  l.sleeping = false;
  l.wakeWord.fetch_add(1);
  return true;
}

// Entry points run under the lock, wake the timing thread afterwards and post the reports made
// so far.
struct Call {
  Library& l = Lib();
  std::unique_lock<InheritingMutex> hold{l.lock};
  ~Call() {
    const bool wake = NoteWake(l);
    hold.unlock();
    if (wake) FutexWake(l.wakeWord);
    l.reports.PostAll();
  }
};

}  // namespace

int InitializeDll() {
  Library& l = Lib();
  std::lock_guard<InheritingMutex> hold(l.lock);
  if (l.loaded) return 1;
  l.loaded = true;
  l.quit = false;
  if (!l.manual) {
    l.reporterQuit = false;
    l.reportThread = std::thread(ReportThread);
    l.thread = std::thread(TimingThread);
  }
  return 1;
}

void BeforeFreeDll() {
  Library& l = Lib();
  StopRecord();
  std::thread thread, reportThread;
  bool wake = false;
  {
    std::lock_guard<InheritingMutex> hold(l.lock);
    if (!l.loaded) return;
    l.running = false;
    l.EndAllNotes();
    l.buffers.clear();
    l.playBuf = l.recBuf = 0;
    l.loaded = false;
    l.quit = true;
    l.ResetChannels();
    l.outputMask = 1;
    l.metronome = Metronome{};
    l.rate = 192;
    l.wholeTicks = 384;
    l.position = 0;
    thread = std::move(l.thread);
    reportThread = std::move(l.reportThread);
    wake = NoteWake(l);
  }
  if (wake) FutexWake(l.wakeWord);
  if (thread.joinable()) thread.join();
  l.reporterQuit = true;
  l.reportWord.fetch_add(1);
  FutexWake(l.reportWord);
  if (reportThread.joinable()) reportThread.join();
  l.reports.PostAll();
}

HCBUF AllocCircularBuffer(uint32_t count) {
  Call c;
  if (!c.l.loaded || count == 0 || count > (1u << 20)) return 0;
  const HCBUF h = c.l.nextHandle++;
  c.l.buffers[h].ring.resize(count);
  return h;
}

void FreeCircularBuffer(HCBUF buf) {
  Call c;
  c.l.buffers.erase(buf);
  if (c.l.playBuf == buf) {
    c.l.Stop();
    c.l.playBuf = 0;
  }
  if (c.l.recBuf == buf) c.l.recBuf = 0;
}

int PutEvent(HCBUF buf, const EngineEventRecord* rec) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  if (!b || !rec || !b->Put(*rec)) return 0;
  if (buf == c.l.playBuf) c.l.dryPosted = false;
  return 1;
}

int GetEvent(HCBUF buf, EngineEventRecord* rec) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  if (!b || !rec || !b->count) return 0;
  *rec = b->Take();
  return 1;
}

int GetLastPutEvent(HCBUF buf, EngineEventRecord* rec) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  if (!b || !rec || !b->hasLastPut) return 0;
  *rec = b->lastPut;
  return 1;
}

int IsBufFull(HCBUF buf) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  return b ? b->Full() : 1;
}

int IsBufEmpty(HCBUF buf) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  return b ? b->count == 0 : 1;
}

int CBufGetDir(HCBUF buf) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  return b ? b->direction : 0;
}

int CBufSetDir(HCBUF buf, int direction) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  if (!b) return 0;
  const int d = direction < 0 ? -1 : direction > 0 ? 1 : 0;
  if (d == b->direction) return 1;
  b->direction = d;
  b->count = 0;
  b->hasLastPut = b->hasLastTaken;
  b->lastPut = b->lastTaken;
  return 1;
}

int ChangeDir(HCBUF buf) {
  const int d = CBufGetDir(buf);
  return d ? CBufSetDir(buf, -d) : 0;
}

int32_t GetNextTime(HCBUF buf) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  return b && b->count ? b->Oldest().time : INT_MAX;
}

int32_t GetLastPutTime(HCBUF buf) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  return b && b->hasLastPut ? b->lastPut.time : INT_MAX;
}

int SetTimerData(uint32_t period, uint32_t measureMs, uint32_t beatMs, uint32_t clockMs, int32_t origin,
                 QObject* window, HCBUF buf, uint32_t flags, uint32_t deviceMask) {
  Call c;
  Library& l = c.l;
  if (!l.loaded) return 0;
  l.Stop();
  l.period = period;
  l.measureMs = measureMs;
  l.beatMs = beatMs;
  l.clockMs = clockMs;
  l.origin = origin;
  l.window = window;
  l.playBuf = buf;
  l.flags = flags;
  l.outputMask = deviceMask;
  return 1;
}

int StartTimer(uint32_t period, uint32_t measureMs, uint32_t beatMs, uint32_t clockMs, int32_t origin, QObject* window,
               HCBUF buf, uint32_t flags, uint32_t deviceMask) {
  if (!SetTimerData(period, measureMs, beatMs, clockMs, origin, window, buf, flags, deviceMask)) return 0;
  // The outputs are not readied here: a song's views start and stop the timer at once to prime
  // the engine, and nothing plays then (the synthesizer loads at its first note).
  Call c;
  c.l.Start(c.l.Now());
  c.l.Process(c.l.Now());
  return 1;
}

int GoToTime(int32_t tick, QObject* window, HCBUF buf, int mode) {
  Call c;
  Library& l = c.l;
  CircularBuffer* b = l.Buf(buf);
  if (!l.loaded || !b || l.running) return 0;
  l.window = window;
  l.playBuf = buf;
  const int64_t now = l.Now();
  if (mode == 0) {
    const int direction = tick >= l.position ? 1 : -1;
    if (direction != b->direction) {
      b->direction = direction;
      b->count = 0;
      b->hasLastPut = b->hasLastTaken;
      b->lastPut = b->lastTaken;
    }
    bool took = false;
    while (b->count && (direction > 0 ? b->Oldest().time <= tick : b->Oldest().time >= tick)) {
      const EngineEventRecord r = b->Take();
      took = true;
      if (!(r.forward & 0x80000000u)) l.Play(r, now, direction);
    }
    if ((took || !b->count) && b->armTaken) {
      b->armTaken = false;
      l.Post(window, WM_TAKENEVENT, 0, 0);
    }
  }
  l.position = tick;
  l.Reanchor(tick, now);
  return 1;
}

void StopTimer() {
  Call c;
  if (!c.l.running) return;
  c.l.Stop();
  c.l.Post(c.l.window, WM_CURRENTTIME, 0, c.l.position);
}

void EnableSound(uint32_t deviceMask) {
  Call c;
  c.l.outputMask = deviceMask;
  c.l.soundOn = true;
}

void DisableSound() {
  Call c;
  c.l.soundOn = false;
  c.l.EndAllNotes();
}

void StartNote(int channel, int note, int velocity, uint32_t deviceMask) {
  TheMidiDevices().PrepareOutputs(deviceMask);  // the note sounds now: the load goes before the lock
  Call c;
  Library& l = c.l;
  if (!l.loaded) return;
  l.EndPreview();
  l.previewNote = (channel & 15) | (note & 0x7F) << 8 | 0x800000;
  l.previewMask = deviceMask;
  for (int p = 0; p < kMaxMidiPorts; ++p)
    if ((deviceMask >> p) & 1) l.SendPort(p, 0x90 | (channel & 15) | (note & 0x7F) << 8 | (velocity & 0x7F) << 16);
}

void StopNote(int channel, int note, int velocity) {
  Call c;
  Library& l = c.l;
  if (!(l.previewNote & 0x800000) || (l.previewNote & 0xFFFF) != uint32_t((channel & 15) | (note & 0x7F) << 8)) {
    for (int p = 0; p < kMaxMidiPorts; ++p)
      if ((l.outputMask >> p) & 1) l.SendPort(p, 0x80 | (channel & 15) | (note & 0x7F) << 8 | (velocity & 0x7F) << 16);
    return;
  }
  l.EndPreview();
}

void MidiMessage(uint32_t message, uint32_t value) {
  Call c;
  if (!c.l.loaded) return;
  if (message & 0x80000000u) c.l.Command(message, c.l.PlayNow());
  else c.l.SendShort(message, value);
}

int StartRecord(uint32_t period, QObject* window, HCBUF buf, int32_t startTick, int32_t endTick, int synchroStart,
                uint32_t inputMask) {
  StopRecord();
  uint32_t outputs;  // the thru, the metronome and a playing buffer sound there
  {
    Call c;
    outputs = c.l.outputMask;
  }
  TheMidiDevices().PrepareOutputs(outputs);
  Call c;
  Library& l = c.l;
  if (!l.loaded || !l.Buf(buf)) return 0;
  l.recBuf = buf;
  l.recWindow = window;
  l.recStart = startTick;
  l.recEnd = endTick;
  l.stepRecording = period == 0;
  l.synchroWaiting = synchroStart != 0;
  l.recording = true;
  for (int d = 0; d < kMaxMidiPorts; ++d) {
    if (!((inputMask >> d) & 1)) continue;
    MidiDevices& devices = TheMidiDevices();
    if (devices.OpenInput(d, [d](uint32_t m, uint32_t) { timer_library::OnInputMessage(d, m); }) != kMidiNoError)
      continue;
    if (devices.StartInput(d) != kMidiNoError) {
      devices.CloseInput(d);
      continue;
    }
    l.inputsOpen |= 1u << d;
  }
  // The timer prepared by SetTimerData runs now, or at the first note of a synchro start.
  if (!l.stepRecording && !l.synchroWaiting && l.playBuf && !l.running) {
    l.soundOn = true;
    l.Start(l.Now());
    l.Process(l.Now());
  } else if (l.playBuf) {
    l.soundOn = true;
  }
  return 1;
}

void StopRecord() {
  Library& l = Lib();
  uint32_t open;
  {
    std::lock_guard<InheritingMutex> hold(l.lock);
    l.recording = false;
    l.synchroWaiting = false;
    open = l.inputsOpen;
    l.inputsOpen = 0;
  }
  // Closing waits for the input thread, which may be waiting for the lock.
  for (int d = 0; d < kMaxMidiPorts; ++d)
    if ((open >> d) & 1) {
      TheMidiDevices().StopInput(d);
      TheMidiDevices().CloseInput(d);
    }
}

namespace {
int Arm(HCBUF buf, bool CircularBuffer::*flag) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  if (!b) return 0;
  b->*flag = true;
  return 1;
}
int Armed(HCBUF buf, bool CircularBuffer::*flag) {
  Call c;
  CircularBuffer* b = c.l.Buf(buf);
  return b && !(b->*flag);
}
}  // namespace

int SetPending_WM_PERIOD(HCBUF buf, int) { return Arm(buf, &CircularBuffer::armPeriod); }
int SetPending_WM_TAKENEVENT(HCBUF buf, int) { return Arm(buf, &CircularBuffer::armTaken); }
int SetPending_WM_INPUTEVENT(HCBUF buf, int) { return Arm(buf, &CircularBuffer::armInput); }
int IsPending_WM_PERIOD(HCBUF buf) { return Armed(buf, &CircularBuffer::armPeriod); }
int IsPending_WM_TAKENEVENT(HCBUF buf) { return Armed(buf, &CircularBuffer::armTaken); }
int IsPending_WM_INPUTEVENT(HCBUF buf) { return Armed(buf, &CircularBuffer::armInput); }

namespace timer_library {

void UseManualClock(bool manual) {
  Library& l = Lib();
  std::lock_guard<InheritingMutex> hold(l.lock);
  l.manual = manual;
  l.manualNow = 0;
}

void AdvanceClock(int64_t micros) {
  Call c;
  Library& l = c.l;
  if (!l.manual) return;
  const int64_t target = l.manualNow + micros;
  // Step through each due time so that everything is sent at its own time.
  for (int guard = 0; guard < 10000000; ++guard) {
    const int64_t next = l.NextDue();
    if (next > target || next < l.manualNow) break;
    l.manualNow = next;
    l.Process(next);
  }
  l.manualNow = target;
  l.Process(target);
}

int64_t ClockMicros() {
  Library& l = Lib();
  // Reading the manual clock is only done under the library's lock (from the outputs it calls) or
  // by the test's own thread.
  return l.manual ? l.manualNow : l.Now();
}

int32_t CurrentTick() {
  Call c;
  return c.l.CurrentTick();
}

void OnInputMessage(int /*device*/, uint32_t message) {
  Call c;
  c.l.Input(message, c.l.Now());
}

void StopNoteLater(int channel, int note, int velocity, int delayMs) {
  Call c;
  Library& l = c.l;
  (void)velocity;
  if (!(l.previewNote & 0x800000) || (l.previewNote & 0xFFFF) != uint32_t((channel & 15) | (note & 0x7F) << 8)) return;
  l.previewEndUs = l.Now() + int64_t{std::max(0, delayMs)} * 1000;
}

int64_t NextDueMicros() {
  Call c;
  return c.l.NextDue();
}

}  // namespace timer_library
