/*
 * Reads drum style files and lays the styles over a song's measures as notes of a new track.
 * RenderAutomaticDrumTrack finds the MIDI document and the pattern, and RenderDrumPattern loads
 * the styles and walks the song measure by measure, asking the first style whose range covers the
 * measure for its hits. BeginMeasure chooses the style measure and rewinds the cursor that NextHit
 * moves, so it has to come before each run of NextHit calls. Hit positions are kept in thousandths
 * of a beat and become ticks when a measure's length and beats are known.
 */
#include "playback/links/drum_style.h"

#include <QCoreApplication>
#include <QFile>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>

#include "settings/settings_records.h"
#include "midi/model/measure_map.h"
#include "midi/model/midi_sequence.h"
#include "midi/model/midi_track.h"
#include "midi/model/note_event.h"
#include "platform/bytes.h"
#include "platform/resources.h"
#include "playback/busy_guard.h"
#include "playback/midi_doc_base.h"
#include "playback/midi_pair_registry.h"
#include "score/document/drum_pattern.h"
#include "score/document/emf_doc.h"

namespace {

constexpr char kStyleMagic[4] = {'O', 'V', 'D', 'P'};
constexpr int kStyleHeaderSize = 15;  // magic, version, genre, beats, length, hit count
// One hit on disk, little-endian: measure (2 bytes), beat (1), position (2), note (1), duration
// (2), velocity (1).
constexpr int kHitSize = 9;
constexpr unsigned kDrumsTrackName = 61482;
constexpr int kDrumChannel = 9;
constexpr int kPanController = 10;

// The style of each entry of the pattern, named ones loaded with their hits (a missing or unreadable
// file leaves a silence).
std::vector<CDrumData> LoadPatternStyles(const CDrumPattern& pattern, bool* anyHits) {
  std::vector<CDrumData> styles;
  *anyHits = false;
  for (const CDrumPattern::Entry& e : pattern.Entries()) {
    // The reference holds for this pass only, since the next emplace_back may move the vector's
    // elements.
    CDrumData& style = styles.emplace_back();
    style.SetName(e.name);
    style.rangeStart = e.first;
    style.rangeEnd = e.last;
    // A style that fails to load stays in the list without hits, so its range still claims its
    // measures and they stay silent.
    if (!e.name.empty() && style.Load(true) && style.HasHits()) *anyHits = true;
  }
  return styles;
}

// Both ends of a range are inclusive. Where ranges overlap the earlier entry wins, even if it is a
// silence.
CDrumData* FindStyleAt(std::vector<CDrumData>& styles, int measure) {
  for (CDrumData& s : styles)
    if (measure >= s.rangeStart && measure <= s.rangeEnd) return &s;
  return nullptr;
}

}  // namespace

int32_t DrumHit::GetOffsetTicks(int32_t length, int beats) const {
  const int32_t perBeat = beats > 0 ? length / beats : 0;
  // With 1920 ticks and 4 beats a beat has 480 ticks, so beat 2 at position 500 gives 960 + 240 =
  // 1200. Multiplying before dividing keeps the fraction.
  return perBeat * beat + perBeat * position / 1000;
}

int32_t DrumHit::GetDurationTicks(int32_t length, int beats) const {
  const int32_t perBeat = beats > 0 ? length / beats : 0;
  return std::max<int32_t>(1, perBeat * duration / 1000);
}

void CDrumData::AddHit(const DrumHit& hit) {
  hits_.push_back(hit);
  // A hit in measure 3 makes the length at least 4. The cap keeps 65535 + 1 from wrapping to 0 in
  // the cast.
  length = std::max<uint16_t>(length, static_cast<uint16_t>(std::min(hit.measureOffset + 1, 0xFFFF)));
  beats = std::max<uint16_t>(beats, static_cast<uint16_t>(hit.beat + 1));
}

QString GetDrumStyleFolder() {
  const QString program = ProgramFolder.isEmpty() ? QCoreApplication::applicationDirPath() : ProgramFolder;
  return program + QStringLiteral("/Style");
}

QString CDrumData::GetFilePath() const {
  return GetDrumStyleFolder() + '/' + QString::fromStdString(name_) + QStringLiteral(".ovd");
}

bool CDrumData::Load(bool withHits) {
  // Old hits go before the first failure exit, so a failed load cannot leave those of an earlier
  // one.
  hits_.clear();
  next_ = 0;
  if (name_.empty()) return true;
  // A name is a file name in the style folder, never a path.
  if (name_.find_first_of("/\\") != std::string::npos || name_ == "." || name_ == "..") return false;
  QFile file(GetFilePath());
  if (!file.open(QIODevice::ReadOnly)) return false;
  std::array<uint8_t, kStyleHeaderSize> head{};
  if (file.read(reinterpret_cast<char*>(head.data()), kStyleHeaderSize) != kStyleHeaderSize) return false;
  if (std::memcmp(head.data(), kStyleMagic, 4) != 0 || GetLE16(head.data() + 4) > 1) return false;
  genre = head[6];
  beats = std::max<uint16_t>(1, GetLE16(head.data() + 7));
  length = std::max<uint16_t>(1, GetLE16(head.data() + 9));
  // A header-only load leaves the hit list empty, so HasHits is false after it.
  if (!withHits) return true;
  const uint32_t count = GetLE32(head.data() + 11);
  // The count is checked against what the file holds before anything is read.
  if (count > static_cast<uint64_t>(file.size() - kStyleHeaderSize) / kHitSize) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t r[kHitSize];
    // A short read drops the hits gathered so far: false is not returned with half a rhythm.
    if (file.read(reinterpret_cast<char*>(r), kHitSize) != kHitSize) {
      hits_.clear();
      return false;
    }
    DrumHit hit;
    hit.measureOffset = GetLE16(r);
    hit.beat = r[2];
    hit.position = GetLE16(r + 3);
    hit.note = r[5];
    hit.duration = GetLE16(r + 6);
    hit.velocity = r[8];
    AddHit(hit);
  }
  return true;
}

// Wraps the song measure into the style: with a range start of 4 and a length of 2, measure 7
// gives 3 % 2 = 1. Adding n and taking the remainder again keeps measures before the range start
// from going negative: measure 3 gives -1, then 1.
void CDrumData::BeginMeasure(int measure) {
  const int64_t m = int64_t{measure} - rangeStart;
  const int64_t n = std::max<int>(1, length);
  styleMeasure_ = static_cast<int>(((m % n) + n) % n);
  next_ = 0;
}

// Returns matching hits in stored order, then null. Before the first BeginMeasure the style
// measure is -1 and every hit matches. The pointer goes into the hit list, so it is stale once
// AddHit or Load changes that list.
const DrumHit* CDrumData::NextHit() {
  while (next_ < hits_.size()) {
    const DrumHit& h = hits_[next_++];
    if (styleMeasure_ < 0 || h.measureOffset == styleMeasure_) return &h;
  }
  return nullptr;
}

int RenderDrumPattern(MidiDocBase& doc, const CDrumPattern& pattern) {
  bool anyHits = false;
  std::vector<CDrumData> styles = LoadPatternStyles(pattern, &anyHits);
  // Checked before a track is made, so a silent pattern leaves the document as it was.
  if (!anyHits) return 0;
  ScoreBusyGuard busy(doc);
  const int number = doc.sequence.EnsureTrack(true, 127, false, false);
  CMidiTrack* track = number == 127 ? nullptr : doc.sequence.GetTrack(number);
  if (!track) return 0;
  track->set_channel_map(kDrumChannel, kDrumChannel);
  track->InsertControlChange(kDrumChannel, 0, kPanController, 64);
  track->SetName(LoadResString(kDrumsTrackName).toStdString(), false);
  doc.sequence.BuildMeasureMap(doc.measureMap);
  const int last = doc.measureMap.FindByTick(doc.sequence.GetEndTime());
  for (int i = 0; i < last; ++i) {
    CDrumData* style = FindStyleAt(styles, i);
    if (!style || !style->HasHits()) continue;
    style->BeginMeasure(i);
    const int32_t start = doc.measureMap.GetStart(i), length = doc.measureMap.GetLength(i);
    const int beats = doc.measureMap.GetBeats(i);
    while (const DrumHit* hit = style->NextHit()) {
      if (hit->beat >= beats) continue;
      const int32_t at = std::max(0, start + hit->GetOffsetTicks(length, beats));
      int32_t duration = hit->GetDurationTicks(length, beats);
      // A hit at tick 1800 of a measure of 1920, lasting 240, is cut to 119 and ends at 1919. One
      // starting on the measure's last tick is left with 0 and is skipped below.
      if (at + duration >= start + length) duration = start + length - at - 1;
      if (duration <= 0) continue;
      if (doc.songLength < at) doc.SetSongLength(at, false);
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
  const CDrumPattern* pattern = GetDrumPatternOfHeader(header);
  return doc && pattern ? RenderDrumPattern(*doc, *pattern) : 0;
}
