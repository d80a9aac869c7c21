/*
 * Holds glissando starts until their end note renders, then writes the slide as single notes, and
 * separately shifts beamed eighths into swing. A start goes in with Store and is consumed by Emit,
 * one per staff slot and voice. SwingEighths works on the measure table alone: it first collects
 * the shift each voice wants, then moves the columns on which the voices agree, so it must run
 * before the table's starts and lengths are turned into notes.
 */
#include "playback/glissando_swing.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "playback/output_events.h"
#include "score/model/record_fields.h"

GlissandoTable::Entry* GlissandoTable::At(int staffSlot, int voice) {
  if (staffSlot < 0 || staffSlot >= kGlissandoStaffSlots || voice < 0 || voice >= render::kVoices) return nullptr;
  return &entries_[static_cast<size_t>(staffSlot)][static_cast<size_t>(voice)];
}

void GlissandoTable::Clear() {
  for (auto& staff : entries_)
    for (auto& e : staff) e.valid = false;
}

// A second start in the same slot and voice replaces one still waiting for its end.
bool GlissandoTable::Store(int staffSlot, int voice, const GlissandoStart& start) {
  Entry* e = At(staffSlot, voice);
  if (!e) return false;
  e->start = start;
  e->valid = true;
  return true;
}

bool GlissandoTable::Has(int staffSlot, int voice) const {
  if (staffSlot < 0 || staffSlot >= kGlissandoStaffSlots || voice < 0 || voice >= render::kVoices) return false;
  return entries_[static_cast<size_t>(staffSlot)][static_cast<size_t>(voice)].valid;
}

int GlissandoTable::Emit(ScoreStore* store, ScoreHeader* header, int staffSlot, int voice, int endPitch,
                         int endVelocity, uint32_t endLength, int endEvent) {
  Entry* e = At(staffSlot, voice);
  if (!e || !e->valid) return 0;
  // Used up before any note goes in, so a failed insertion does not leave the start for a later
  // end note.
  e->valid = false;
  const GlissandoStart& g = e->start;
  const int step = endPitch >= g.pitch ? 1 : -1;
  // Adding the step counts both end pitches: 60 to 67 gives 8 notes, 67 to 60 also 8, and equal
  // pitches give 1, so the division below is never by zero.
  const int count = std::min(std::abs(endPitch - g.pitch + step), 128);
  const int32_t first = render::ToTicks(g.start);
  const int32_t total =
      render::ToTicks(g.start + static_cast<int32_t>((g.length & render::kLengthMask) + (endLength & render::kLengthMask))) -
      first;
  // The last note takes the remainder: 100 ticks over 8 notes give seven of 12 and one of 16. Very
  // short slides still get one tick a note.
  const int32_t each = std::max(total / count, 1);
  // The end's measure may start later than the start's: its notes count from its own event.
  const int32_t startTime = GetMeasureEventTime(store, header, g.part, g.staff, g.startEvent);
  const int32_t endTime = endEvent ? GetMeasureEventTime(store, header, g.part, g.staff, endEvent) : startTime;
  int inserted = 0;
  for (int i = 0; i < count; ++i) {
    RenderedNote n;
    n.part = g.part;
    n.staff = g.staff;
    n.voice = voice;
    n.channel = g.channel;
    n.pitch = g.pitch + step * i;
    // The end velocity is approached but not reached: from 80 to 40 over 8 notes, the last one has
    // 45.
    n.velocity = g.velocity - (g.velocity - endVelocity) * i / count;
    const int32_t at = first + i * each;
    n.length = static_cast<uint32_t>(i == count - 1 ? std::max(total - each * (count - 1), 1) : each);
    // Of 8 notes, 4 to 7 hang on the end event, if there is one and both times are known. Taking
    // off the distance between the events keeps the absolute time: with events 1920 apart, tick
    // 2000 becomes 80. The start may be negative.
    const bool second = i >= count / 2 && endEvent && startTime >= 0 && endTime >= 0;
    n.anchor = second ? endEvent : g.startEvent;
    n.start = second ? at - (endTime - startTime) : at;
    inserted += InsertRenderedNote(store, header, n);
  }
  return inserted;
}

namespace {

// Rests, tuplet members and stems with another duration code or dot count do not swing.
bool Swingable(const uint8_t* records, const PlaybackVoiceSlot& s, int code, int dots) {
  if (!s.stem || (s.flags & kSlotRest) || s.tupletCount) return false;
  const uint8_t* r = records + s.stem;
  return (r[stem::kDuration] & 0x0F) == code && (r[stem::kDots] & stem::kDotMask) == dots;
}

}  // namespace

void SwingEighths(const uint8_t* records, MeasurePlaybackTable& t) {
  if (!records || t.columnCount == 0) return;
  constexpr int32_t kNoShift = INT32_MIN;
  // Pass 1: the shift each voice wants for the column of a pair's second stem.
  std::array<std::array<int32_t, render::kMaxSlots>, render::kMaxColumns> want;
  // Left unfilled: an entry is valid only where `want` holds a shift, and pass 2 reads it only
  // then.
  std::array<std::array<int, render::kMaxSlots>, render::kMaxColumns> firstOf;
  for (auto& w : want) w.fill(kNoShift);
  const int own = t.columnCount - t.takenOver;
  for (int v = 0; v < render::kMaxSlots; ++v) {
    // The voice's last stem column still free to open a pair; of three beamed eighths, the first
    // two pair and the third may open the next.
    int previous = -1;
    for (int j = 0; j < own; ++j) {
      const PlaybackColumn& c = t.columns[static_cast<size_t>(j)];
      if (c.grace || !c.voiceSlots[static_cast<size_t>(v)].stem) continue;
      const PlaybackVoiceSlot& y = c.voiceSlots[static_cast<size_t>(v)];
      if (previous >= 0) {
        const PlaybackVoiceSlot& x = t.columns[static_cast<size_t>(previous)].voiceSlots[static_cast<size_t>(v)];
        const bool beamed = (x.flags & kSlotBeamNext) && (y.flags & kSlotBeamPrevious);
        const bool pair = beamed && ((Swingable(records, x, 5, 0) && Swingable(records, y, 5, 0)) ||
                                     (Swingable(records, x, 5, 1) && Swingable(records, y, 6, 0)));
        if (pair) {
          const int32_t lx = static_cast<int32_t>(x.length & render::kLengthMask);
          const int32_t total = lx + static_cast<int32_t>(y.length & render::kLengthMask);
          // Lengths 480 and 480 give 720 - 480 = 240. A pair of 720 and 240 is at 3:1 already and
          // gives 0, which still counts as a differing wish against another voice's 240.
          want[static_cast<size_t>(j)][static_cast<size_t>(v)] = total * 3 / 4 - lx;
          firstOf[static_cast<size_t>(j)][static_cast<size_t>(v)] = previous;
          previous = -1;  // a stem belongs to one pair
          continue;
        }
      }
      previous = j;
    }
  }
  // Pass 2: a column moves only when all its voices want the same shift.
  for (int j = 0; j < own; ++j) {
    PlaybackColumn& c = t.columns[static_cast<size_t>(j)];
    int32_t shift = kNoShift;
    bool agree = true;
    for (int v = 0; v < render::kMaxSlots && agree; ++v) {
      if (!c.voiceSlots[static_cast<size_t>(v)].stem) continue;
      const int32_t w = want[static_cast<size_t>(j)][static_cast<size_t>(v)];
      // A stem that is not the second of a pair has no shift and so blocks the whole column, since
      // its voice would be moved off its beat.
      agree = w != kNoShift && (shift == kNoShift || shift == w);
      shift = w;
    }
    if (!agree || shift == kNoShift || shift == 0) continue;
    for (int v = 0; v < render::kMaxSlots; ++v) {
      PlaybackVoiceSlot& y = c.voiceSlots[static_cast<size_t>(v)];
      if (!y.stem) continue;
      PlaybackVoiceSlot& x =
          t.columns[static_cast<size_t>(firstOf[static_cast<size_t>(j)][static_cast<size_t>(v)])].voiceSlots[static_cast<size_t>(v)];
      // Only the length bits change; the bits outside the mask are kept. What the first stem gains
      // the second loses, so the pair's end stays put.
      x.length = (x.length & ~render::kLengthMask) | static_cast<uint32_t>(static_cast<int32_t>(x.length & render::kLengthMask) + shift);
      y.length = (y.length & ~render::kLengthMask) | static_cast<uint32_t>(static_cast<int32_t>(y.length & render::kLengthMask) - shift);
    }
    c.start += shift;
  }
}
