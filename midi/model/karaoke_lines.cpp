// The karaoke lines of a song and the cursors that follow playback through them.
#include <algorithm>
#include <climits>

#include "midi/model/event_range_iterator.h"
#include "midi/model/midi_document_core.h"
#include "midi/model/midi_event_kinds.h"
#include "midi/model/midi_track.h"

namespace {

// A syllable keeps at most this many characters of its verse.
constexpr size_t kMaxSyllableText = 253;
constexpr char kFillerText[] = "     ";

// A walk of every event of tracks first..last in the order playback plays them, repeats and jumps
// taken (a jump back gives the written times again).
CEventRangeIterator PlayedOrder(CMidiSequence& song, int first, int last) {
  return CEventRangeIterator(song, first, last, 0, 0, 0, INT_MAX - 1, 0, 0, true);
}

// The measure of each run of note starts, in played order: a note-on opens a new entry when it
// starts outside the measure of the note before, or when the walk jumped since (a repeat of one
// measure comes back into the same measure, even to the same tick).
std::vector<int> NoteMeasures(MidiDocumentCore& doc) {
  std::vector<int> measures;
  CEventRangeIterator it = PlayedOrder(doc.sequence, 0, 126);
  int32_t measureStart = 0, measureEnd = 0;
  bool jumped = false;
  for (bool more = true; more; more = it.Next() != 0) {
    jumped = it.TakeJump(nullptr, nullptr) || jumped;
    const CMidiEvent* e = it.GetCurrent();
    if (!e || !e->IsNote() || !e->IsNoteOn()) continue;
    const int32_t t = it.GetCurrentTime();
    if (t < measureStart || t >= measureEnd || jumped) {
      const int m = doc.measureMap.FindByTick(t);
      if (m >= 0) {
        measures.push_back(m);
        measureStart = doc.measureMap.GetStart(m);
        measureEnd = doc.measureMap.GetEnd(m);
      }
    }
    jumped = false;
  }
  return measures;
}

// The text a lyric event gives for the pass: its verse, at most 253 characters, ending at a zero
// byte; with dashes shown a hyphen goes after a syllable that does not end a word.
bool SyllableText(const CMetaEvent& lyric, int pass, bool dashes, std::string* text) {
  uint32_t start = 0, length = 0;
  if (!lyric.FindVerse(pass, &start, &length)) return false;
  const uint8_t* data = lyric.GetDataPointer();
  text->assign(data ? reinterpret_cast<const char*>(data) + start : "", data ? length : 0);
  text->resize(std::min(text->find('\0'), std::min(text->size(), kMaxSyllableText)));
  if (text->empty() || (!dashes && *text == "_")) return false;
  if (dashes && text->back() != ' ' && text->back() != '_') *text += '-';
  return true;
}

// One track's line, the note measures walked along with it.
KaraokeLine BuildLine(MidiDocumentCore& doc, int track, const std::vector<int>& noteMeasures) {
  const bool dashes = KaraokeShowsDashes() != 0;
  const CMeasureMap& map = doc.measureMap;
  KaraokeLine line;
  CEventRangeIterator it = PlayedOrder(doc.sequence, track, track);
  size_t p = 0;  // the next entry of the note measures to reach
  bool started = false;
  int32_t measureStart = 0, measureEnd = 0, previous = INT_MIN;
  bool jumped = false;
  for (bool more = true; more; more = it.Next() != 0) {
    jumped = it.TakeJump(nullptr, nullptr) || jumped;
    const CMidiEvent* e = it.GetCurrent();
    if (!e) continue;
    const int32_t t = it.GetCurrentTime();
    // A new measure: outside the current one, or back in it after a jump.
    const int m = t < measureStart || t >= measureEnd || t < previous || jumped ? map.FindByTick(t) : -1;
    jumped = false;
    if (m >= 0) {
      if (started) ++p;
      started = true;
      // Leaving a measure for one that does not follow it (a jump): the last word ends with it.
      if (map.GetStart(m) != measureEnd && !line.empty()) line.back().end = measureEnd;
      // Measures with notes that this track passes over get an empty syllable each.
      for (; p < noteMeasures.size() && noteMeasures[p] != m; ++p)
        line.push_back({map.GetStart(noteMeasures[p]), 0, std::string()});
      measureStart = map.GetStart(m);
      measureEnd = map.GetEnd(m);
    }
    previous = t;
    if (!e->IsMetaType(kMetaLyric)) continue;
    std::string text;
    if (SyllableText(static_cast<const CMetaEvent&>(*e), it.GetMeasureCode(t), dashes, &text))
      line.push_back({t, 0, std::move(text)});
  }
  if (!line.empty()) {
    const int32_t filler = static_cast<int32_t>(std::min<int64_t>(int64_t{line.back().start} * 2, INT_MAX));
    line.push_back({filler, 0, kFillerText});
    line.push_back({static_cast<int32_t>(std::min<int64_t>(int64_t{filler} * 2, INT_MAX)), 0, kFillerText});
  }
  for (size_t i = 0; i + 1 < line.size(); ++i)
    if (line[i].end == 0) line[i].end = line[i + 1].start;
  return line;
}

}  // namespace

uint8_t& KaraokeShowsDashes() {
  static uint8_t shown = 0;
  return shown;
}

void MidiDocumentCore::BuildKaraokeLines() {
  SetCurrentMidDoc(this);  // the walks follow this song's measure map
  const std::vector<int> noteMeasures = NoteMeasures(*this);
  karaokeLines.clear();
  karaokeCursors.clear();
  for (int n = sequence.GetFirstTrackIndex(); n >= 0 && n < 127; n = sequence.GetNextTrackIndex(n)) {
    const CMidiTrack* track = sequence.GetTrack(n);
    if (!track || !track->HasLyrics()) continue;
    karaokeLines.push_back(BuildLine(*this, n, noteMeasures));
    karaokeCursors.push_back(0);
  }
  karaokeBuilt = 1;
  if (!consoleQuiet) NotifyViews(nullptr, kUpdateKaraokeLines, nullptr);
}

void MidiDocumentCore::ResetKaraokeCursors() { std::fill(karaokeCursors.begin(), karaokeCursors.end(), 0); }

void MidiDocumentCore::AdvanceKaraokeCursors(int32_t time) {
  const size_t lines = std::min(karaokeLines.size(), karaokeCursors.size());
  for (size_t i = 0; i < lines; ++i) {
    const KaraokeLine& line = karaokeLines[i];
    int32_t& cursor = karaokeCursors[i];
    if (cursor < 0 || cursor >= static_cast<int32_t>(line.size())) cursor = 0;
    if (cursor + 1 >= static_cast<int32_t>(line.size())) continue;
    const int32_t current = line[cursor].start, next = line[cursor + 1].start;
    if (next >= current ? time >= next : time < current) ++cursor;
  }
}
