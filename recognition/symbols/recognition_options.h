// What the recognition takes from the score document settings, built once at the edge (the
// program's road, `recognize`, a test) and handed to the session: the passes read these, never the
// settings.
#pragma once

#include <cstdint>

struct ScoreDocumentSettings;
struct ScoreViewSettings;

// Bits of RecognitionOptions::flags (the settings' recognition flags).
namespace recognition_flag {
constexpr uint16_t kEndings = 0x02;   // voltas and the ending numbers of barlines
constexpr uint16_t kText = 0x10;      // the page's words are read
constexpr uint16_t kPedals = 0x20;    // pedal marks are sought among the marks
constexpr uint16_t kTriplets = 0x80;  // tuplet brackets and beamed triplets
constexpr uint16_t kImplied = 0x200;  // triplets without a drawn 3
constexpr uint16_t kLyricsUnderLastStaff = 0x800;  // lyrics are sought under a system's last staff too
}  // namespace recognition_flag

struct RecognitionOptions {
  uint16_t flags = 0;
  // Playback values written into recognised stems with staccato, tenuto, fermata and accent marks.
  uint8_t articulationValues[4] = {};
  uint8_t arpeggioStyle = 64;    // style byte of recognised arpeggios (the settings' initial one)
  uint8_t fretboardStrings = 0;  // strings a fretboard diagram must have; 0 takes any count
  bool heavyBeams = false;       // beams start at 13/10 of their measured thickness
  bool partsFromTop = false;     // a part's staves are matched onto its table from the top
  uint32_t lyricColor = 0;       // colour the placement gives the lyric style (the view settings')

  bool Has(uint16_t flag) const { return (flags & flag) != 0; }
};

// The options of the score document settings and the view settings.
RecognitionOptions RecognitionOptionsOf(const ScoreDocumentSettings& settings, const ScoreViewSettings& view);
