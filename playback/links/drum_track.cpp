/*
 * Turns a score's drum pattern into notes on a new track of its MIDI document. RenderDrumPattern
 * loads the hits, makes the track, then asks the pattern for the style of each measure and runs
 * through that style's hits. BeginMeasure must precede NextHit. The pattern is not const because
 * loading and iterating change the styles it holds.
 */
#include "playback/links/drum_track.h"

#include <algorithm>

#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/resources.h"
#include "playback/busy_guard.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "score/document/drum_pattern.h"
#include "score/document/emf_doc.h"

namespace {

constexpr unsigned kDrumsTrackName = 61482;
constexpr int kDrumChannel = 9;
constexpr int kPanController = 10;
constexpr int kPanCentre = 64;

}  // namespace

int RenderDrumPattern(MidiDocBase& doc, CDrumPattern& pattern) {
  // Comes before EnsureTrack, so a pattern without hits adds no empty track.
  if (!pattern.LoadHits()) return 0;
  ScoreBusyGuard busy(doc);
  // The answer 127 stands for no track here.
  const int number = doc.sequence.EnsureTrack(true, 127, false, false);
  CMidiTrack* track = number == 127 ? nullptr : doc.sequence.GetTrack(number);
  if (!track) return 0;
  track->set_channel_map(kDrumChannel, kDrumChannel);
  track->InsertControlChange(kDrumChannel, 0, kPanController, kPanCentre);
  track->SetName(LoadResString(kDrumsTrackName).toStdString(), false);
  doc.sequence.BuildMeasureMap(doc.measureMap);
  const int last = doc.measureMap.FindByTick(doc.sequence.GetEndTime());
  for (int i = 0; i < last; ++i) {
    CDrumData* style = pattern.FindItemAt(i);
    if (!style || !style->HasHits()) continue;
    style->BeginMeasure(i);
    const int32_t start = doc.measureMap.GetStart(i), length = doc.measureMap.GetLength(i);
    const int beats = doc.measureMap.GetBeats(i);
    while (const DrumHit* hit = style->NextHit()) {
      if (hit->beat >= beats) continue;
      const int32_t at = std::max(0, start + hit->GetOffsetTicks(length, beats));
      if (doc.songLength < at) doc.SetSongLength(at, false);
      int32_t duration = hit->GetDurationTicks(length, beats);
      // In a measure from 3840 to 5760, a hit at 5700 lasting 240 is cut to 59, so it ends one
      // tick before the next measure.
      if (at + duration >= start + length) duration = start + length - at - 1;
      if (duration <= 0) continue;
      CNoteEvent note(true, 0);
      note.SetChannel(kDrumChannel);
      note.SetPitch(hit->note & 0x7F);
      note.SetVelocity(hit->velocity & 0x7F);
      note.set_delta(at);
      MidiMergeRecord merge;
      merge.track = track;
      merge.duration = duration;
      note.MergeIntoTrack(merge);
    }
  }
  return 1;
}

int RenderAutomaticDrumTrack(ScoreStore* store, ScoreHeader* header) {
  MidiDocBase* doc = LookupScoreMidDoc(store, header);
  CDrumPattern* pattern = GetDrumPatternOfHeader(header);
  return doc && pattern ? RenderDrumPattern(*doc, *pattern) : 0;
}
