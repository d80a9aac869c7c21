// Drum styles: a named rhythm of one or more measures of drum hits, kept in a file of its own
// ("<name>.ovd") and laid over a range of song measures by the automatic drum track.
//
// Style folders: styles are written to the user's folder ($XDG_DATA_HOME/Orvanta/Style); a style
// not found there is read from the "Style" folder beside the program.
//
// Style file, little-endian, no padding: magic "OVDP", version (16 bits, 1), genre (8), beats per
// measure (16), length in measures (16), hit count n (32), then n hit records of 9 bytes:
// measure offset (16), beat (8), position (16), note (8), duration (16), velocity (8). The name and
// the range are not stored.
#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

struct DrumHit {
  uint16_t measureOffset = 0;  // measure within the style, from 0
  uint8_t beat = 0;            // from 0
  uint16_t position = 0;       // within the beat, in thousandths of a beat
  uint8_t note = 0;            // MIDI key
  uint16_t duration = 0;       // thousandths of a beat
  uint8_t velocity = 0;

  // Ticks from the start of a measure of `length` ticks and `beats` beats (integer steps of
  // length / beats ticks a beat).
  int32_t GetOffsetTicks(int32_t length, int beats) const;
  // At least 1.
  int32_t GetDurationTicks(int32_t length, int beats) const;
  // Beat, position and duration of a note `offset` ticks after its measure's start lasting
  // `duration` ticks.
  void SetFromTicks(int32_t offset, int32_t duration, int32_t length, int beats);
  bool operator==(const DrumHit&) const = default;
};

// The 24 genre names of the style dialogs; "Unknown" above 23.
constexpr int kDrumGenreCount = 24;
extern const char* const DrumGenreNames[kDrumGenreCount];
const char* GetDrumGenreName(int index);

// A style name is a file name in the style folder: not empty, at most 200 bytes, no leading dot,
// no path separator and no control character. Other names are refused by the dialogs and are
// silences in a pattern.
constexpr size_t kMaxDrumStyleName = 200;
bool IsValidDrumStyleName(const std::string& name);

// The folder styles are written to: "Style" in the user's data folder.
QString GetDrumStyleFolder();
// The folder of the styles shipped beside the program, read when the user's folder lacks a style.
QString GetProgramDrumStyleFolder();

// One style; also an item of a drum pattern, where it carries the range of song measures it covers.
// A copy copies every field and the whole hit list.
class CDrumData {
 public:
  static constexpr int32_t kOpenEnd = 0x7FFFFFFF;

  // Names are Windows-1252 bytes.
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  // The text before the file name's last "." (the whole name without one).
  void SetNameFromFileName(const QString& fileName);
  // The item becomes a silence: no name, no hits.
  void Clear();
  bool HasHits() const { return !hits_.empty(); }
  const std::vector<DrumHit>& Hits() const { return hits_; }
  // Appends the hit; the style's length and beats grow to cover it.
  void AddHit(const DrumHit& hit);

  // The style's file in the user's folder; with `createFolder` the folder is made first.
  QString GetFilePath(bool createFolder = false) const;
  // True when the style can be read (from either folder).
  bool FileExists() const;
  // Reads the header (and the hits when asked) from the user's folder, else the program's. A
  // silence loads nothing and gives true; a missing, damaged, later-version or cut-short file, or
  // a name that is no style name, gives false with no hits.
  bool Load(bool withHits);
  // Writes the style into the user's folder; a failed save leaves an earlier file whole. False
  // when the name is refused (`failure` empty) or the file could not be written (`failure` names
  // the file and the reason).
  bool Save(QString* failure = nullptr) const;

  // Iterates the hits of the style measure that song measure `measure` plays (counted from the
  // range start, repeating every `length` measures).
  void BeginMeasure(int measure);
  const DrumHit* NextHit();

  // The pattern list's row: "  1 - 4  \tRock", or "  5 - ...\tRock" for an open end.
  std::string FormatListText() const;

  uint8_t genre = 0;
  uint16_t length = 1;  // measures, at least 1
  uint16_t beats = 1;   // beats per measure, at least 1
  int32_t rangeStart = 0;
  int32_t rangeEnd = kOpenEnd;

 private:
  QString ReadablePath() const;

  size_t next_ = 0;
  int styleMeasure_ = -1;  // -1: every hit
  std::vector<DrumHit> hits_;
  std::string name_;
};

// The names of the style files of both folders (the user's first, each name once, refused names
// left out), without reading the files.
std::vector<QString> ListDrumStyleNames();
