/*
 * Turns tick positions into text and back, rounds them to a grid, and stores the time base in the
 * current document while passing it to that document's observer. Measure texts and the measure
 * count rest on the document's measure map. Formatting can be told its format, while parsing
 * follows the program-wide display format alone. Without a current document the setters do nothing
 * and the length and count are 0.
 */
#include "midi/model/song_time.h"

#include <cctype>
#include <climits>
#include <cstdio>

#include "midi/model/midi_document_core.h"
#include "midi/model/midi_track.h"

namespace {
int g_displayFormat = kTimeMeasureBeatTick;

// The step to snap with; 0 means the time stays.
int32_t EffectiveStep(int32_t step) {
  // An explicit step applies even while the document's snapping is off.
  if (step != 0) return step;
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc || !doc->snapOn) return 0;
  return doc->snapStep;
}
}  // namespace

int MidiTimeDisplayFormat() { return g_displayFormat; }
void SetMidiTimeDisplayFormat(int format) { g_displayFormat = format; }

void SetTickRate(uint16_t rate) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  doc->tickRate = doc->tickRateCurrent = rate;
  // The rate sits in bits 8 to 23 and the time code flag in bit 0: 192 without time code gives
  // 0x8700C000. Set doc->timeCode before the call, as ApplyDivision does.
  if (doc->observer()) doc->observer()->OnEngineCommand(0x87000000u | (uint32_t{rate} << 8) | (doc->timeCode ? 1 : 0));
}

void SetWholeNoteTicks(uint16_t ticks) {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return;
  doc->wholeNoteTicks = doc->wholeNoteTicksCurrent = ticks;
  if (doc->observer()) doc->observer()->OnEngineCommand(0x88000000u | (uint32_t{ticks} << 8) | (doc->timeCode ? 1 : 0));
}

int32_t GetSongLength() {
  MidiDocumentCore* doc = CurrentMidDoc();
  return doc ? doc->songLength : 0;
}

int GetSongMeasureCount() {
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return 0;
  const int32_t end = doc->sequence.GetEndTime();
  if (end <= 0) return 0;
  const CMeasureMap& map = doc->measureMap;
  if (end > map.map_end()) return map.GetCount();  // a song that goes on past a full map
  // Stepping back one tick keeps a song that ends exactly on a bar line from counting the next
  // measure.
  return map.FindByTick(end - 1) + 1;
}

std::string FormatMidiTime(int32_t time, int format, bool zeroBased) {
  if (format == kTimeDisplay) format = g_displayFormat;
  char buf[64];
  if (format == kTimeTicks) {
    std::snprintf(buf, sizeof buf, "%lu", static_cast<unsigned long>(static_cast<uint32_t>(time)));
    return buf;
  }
  if (format != kTimeMeasureBeatTick && format != kTimeMeasureBeat) return {};
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return {};
  const CMeasureMap& map = doc->measureMap;
  const int m = map.FindByTick(time);
  if (m < 0 || map.GetBeats(m) == 0) return {};
  const int beatLength = map.GetLength(m) / map.GetBeats(m);
  if (beatLength <= 0) return {};
  const int32_t into = time - map.GetStart(m);
  // With measures of 384 ticks in 4 beats, time 500 is 116 ticks into measure 1: beat 1, tick 20,
  // shown one-based as 2:2:020.
  unsigned long measure = m, beat = into / beatLength, tick = into % beatLength;
  if (!zeroBased) {
    ++measure;
    ++beat;
  }
  if (format == kTimeMeasureBeatTick) std::snprintf(buf, sizeof buf, "%lu:%lu:%03lu", measure, beat, tick);
  else std::snprintf(buf, sizeof buf, "%lu : %lu", measure, beat);
  return buf;
}

int32_t ParseMidiTime(const std::string& text, bool zeroBased) {
  constexpr int32_t kBad = INT_MAX;
  const char* p = text.c_str();
  auto number = [&](uint64_t* out) {
    if (!std::isdigit(static_cast<unsigned char>(*p))) return false;
    uint64_t v = 0;
    while (std::isdigit(static_cast<unsigned char>(*p))) {
      v = v * 10 + (*p++ - '0');
      if (v > 0x7FFFFFFF) return false;
    }
    *out = v;
    return true;
  };
  if (g_displayFormat == kTimeTicks) {
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    uint64_t v;
    if (!number(&v) || *p) return kBad;
    return static_cast<int32_t>(v);
  }
  if (g_displayFormat != kTimeMeasureBeatTick) return 0;

  uint64_t fields[3] = {0, 0, 0};
  while (*p == ' ') ++p;
  for (int f = 0; f < 3; ++f) {
    // A field may be empty before a colon and counts as 0, so "::5" passes.
    if (!number(&fields[f]) && *p != ':') {
      if (*p) return kBad;  // only the end may leave fields out
      break;
    }
    // Separator: spaces, or one colon with spaces around it.
    const char* before = p;
    while (*p == ' ') ++p;
    if (*p == ':' && f < 2) {
      ++p;
      while (*p == ' ') ++p;
      continue;
    }
    if (!*p) break;
    if (p == before || f == 2) return kBad;
  }
  if (*p) return kBad;
  uint64_t measure = fields[0], beat = fields[1], tick = fields[2];
  if (!zeroBased) {
    // A field left out is still 0 and must not wrap below it; "3" means the start of measure 3.
    if (measure) --measure;
    if (beat) --beat;
  }
  MidiDocumentCore* doc = CurrentMidDoc();
  if (!doc) return kBad;
  const CMeasureMap& map = doc->measureMap;
  const int m = static_cast<int>(measure);
  if (m >= map.GetCount() || map.GetBeats(m) == 0) return kBad;
  // Beat and tick may run past the measure: with 4 beats of 96 ticks, 1:5:0 is the start of
  // measure 2.
  const int64_t t = map.GetStart(m) + int64_t{map.GetLength(m) / map.GetBeats(m)} * beat + tick;
  return t > 0x7FFFFFFE ? kBad : static_cast<int32_t>(t);
}

int32_t SnapTimeNearest(int32_t time, int32_t origin, int32_t step) {
  step = EffectiveStep(step);
  if (step == 0) return time;
  // Halfway rounds up: with origin 0 and step 24, 35 gives 24 and 36 gives 48.
  return origin + step * ((step / 2 + time - origin) / step);
}

int32_t SnapTimeUp(int32_t time, int32_t origin, int32_t step) {
  step = EffectiveStep(step);
  if (step == 0) return time;
  // A time on the grid stays: with origin 0 and step 24, 48 gives 48 and 49 gives 72.
  return origin + step * ((time + step - origin - 1) / step);
}
