// Drum styles as the automatic drum track plays them: a named rhythm of one or more measures of
// drum hits, read from its file in the style folder beside the program, and laid over a range of
// song measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class QString;

struct DrumHit {
  uint16_t measureOffset = 0;  // measure within the style, from 0
  uint8_t beat = 0;            // from 0
  uint16_t position = 0;       // within the beat, in thousandths of a beat
  uint8_t note = 0;
  uint16_t duration = 0;  // thousandths of a beat
  uint8_t velocity = 0;

  // Ticks from the start of a measure of `length` ticks and `beats` beats.
  int32_t GetOffsetTicks(int32_t length, int beats) const;
  // At least 1.
  int32_t GetDurationTicks(int32_t length, int beats) const;
};

class CDrumData {
 public:
  static constexpr int32_t kOpenEnd = 0x7FFFFFFF;

  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  bool HasHits() const { return !hits_.empty(); }
  const std::vector<DrumHit>& Hits() const { return hits_; }
  // Appends the hit; the style's length and beats grow to cover it.
  void AddHit(const DrumHit& hit);
  // The style's file: the style folder, the name and ".ovd".
  QString GetFilePath() const;
  // Reads the style's header (and its hits when asked); an empty name is a silence and loads
  // nothing. False when the file is missing, not a style file, of a later version or cut short.
  bool Load(bool withHits);

  // Iterates the hits of the style measure that song measure `measure` plays.
  void BeginMeasure(int measure);
  const DrumHit* NextHit();

  uint8_t genre = 0;
  uint16_t length = 1;  // measures, at least 1
  uint16_t beats = 1;   // beats per measure, at least 1
  int32_t rangeStart = 0;
  int32_t rangeEnd = kOpenEnd;

 private:
  std::string name_;
  std::vector<DrumHit> hits_;
  size_t next_ = 0;
  int styleMeasure_ = -1;
};

// The folder of the style files: "Style" in the program's folder.
QString GetDrumStyleFolder();

class CDrumPattern;
class MidiDocBase;
struct ScoreHeader;
struct ScoreStore;

// Renders the pattern's styles into a new drum track of the document; 0 (no track) when no style
// has hits.
int RenderDrumPattern(MidiDocBase& doc, const CDrumPattern& pattern);

// Renders the score document's drum pattern into a new drum track of its MIDI partner, over the
// measures of the song: channel 10, pan 64, named "Drums". No track when no style of the pattern
// has hits. 1 when a track was made.
int RenderAutomaticDrumTrack(ScoreStore* store, ScoreHeader* header);
