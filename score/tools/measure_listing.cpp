/*
 * Turns a score into indented text by reading its record streams, without changing them. Listing
 * walks parts, then the staves of each part's table, then the pages and systems in which that
 * staff appears, so a staff's measures come out together. Records gather in one Measure, which
 * Emit writes and the walk resets at a barline or at the end of a system's staff. The walk runs on
 * one shared cursor row.
 */
#include "score/tools/measure_listing.h"

#include <cstdlib>
#include <map>

#include "score/engine/record_walk.h"
#include "score/engine/row_guard.h"
#include "score/model/block_cursor.h"
#include "score/model/record_fields.h"
#include "score/model/staff_definitions.h"

namespace measure_listing {

constexpr int kRow = 3;

// What has been read since the last barline. The map sorts voices by number, so their order in the
// stream does not affect the text.
struct Measure {
  int number = 0;
  std::string signs;
  std::map<int, std::string> voices;
  bool HasContent() const { return !signs.empty() || !voices.empty(); }
};

void Emit(std::string& out, const Measure& m, const std::string& bar) {
  out += "      measure " + std::to_string(m.number) + " bar " + bar + m.signs + "\n";
  for (const auto& [voice, chords] : m.voices) out += "        voice " + std::to_string(voice) + ":" + chords + "\n";
}

// A chord with code 2, one dot and note steps 4 and 6 gives " 2.:4,6"; without notes it gives "
// 2.:r".
std::string Chord(uint8_t* stream, int at, const uint8_t* stem) {
  std::string text = " ";
  const int code = stem[stem::kDuration];
  if (code & stem::kMeasureRest) return text + "m" + std::to_string(code & stem::kDurationMask);
  text += std::to_string(code) + std::string(stem[stem::kDots] & stem::kDotMask, '.');
  std::string steps;
  ForEachStemNote(stream, at, [&](int, uint8_t* n) {
    steps += (steps.empty() ? "" : ",") + std::to_string(n[note::kStep]);
    return true;
  });
  return text + ":" + (steps.empty() ? "r" : steps);
}

std::string Listing(ScoreHeader* h) {
  std::string out;
  CursorLeaveTo(h, kRow, kDepthScore);
  for (int p = 0; p < ScoreGetPartCount(h); ++p) {
    if (!(CursorEnterPart(h, kRow, p) & 0xFFFF)) continue;
    out += "part " + std::to_string(p) + " \"" + CursorGetPartName(h, kRow) + "\"\n";
    const uint8_t* table = CursorGetStaffTable(h, kRow);
    const int staves = table ? staff_table::Count(table) : 0;
    for (int s = 0; s < staves; ++s) {
      // The previous staff's walk left the row inside a system, so the part is entered afresh
      // before its names and table are read.
      CursorLeaveTo(h, kRow, kDepthScore);
      CursorEnterPart(h, kRow, p);
      char name[128] = {}, shortName[16] = {};
      StaffGetNames(h, kRow, s, name, shortName);
      out += "  staff " + std::to_string(s) + " \"" + name + "\"\n";
      // Systems may hold a staff at different indexes, so it is followed by identifier.
      const int id = staff_table::Entry(const_cast<uint8_t*>(CursorGetStaffTable(h, kRow)), s)[staff_table::kId];
      Measure m;
      for (int g = 0; CursorSeekStaff(h, kRow, p, g, 0, 0, 0, false); ++g)
        for (int y = 0; CursorSeekStaff(h, kRow, p, g, y, 0, 0, false); ++y) {
          // The staff with the identifier in this system, if it has one.
          const uint8_t* sys = CursorGetActiveStaffTable(h, kRow);
          int at = -1;
          for (int k = 0; sys && k < staff_table::Count(sys); ++k)
            if (staff_table::Entry(const_cast<uint8_t*>(sys), k)[staff_table::kId] == id) at = k;
          if (at < 0 || !CursorSeekStaff(h, kRow, p, g, y, at, 0, false)) continue;
          uint8_t* stream = CursorStream(h, kRow);
          bool opened = false;  // a barline of this system stood before: what follows is a measure
          ForEachRecord(stream, 0, [&](int offset, uint8_t* rec) {
            if (TagIs(rec, "barl")) {
              // A system's first barline opens a measure and closes one only if something was
              // gathered before it.
              if (opened || m.HasContent()) Emit(out, m, std::to_string(rec[barline::kType]));
              opened = true;
              m = Measure{};
              m.number = std::abs(Get16(rec, barline::kMeasure));
            } else if (TagIs(rec, "send")) {
              if (m.HasContent()) Emit(out, m, "end");
              // The number outlives the reset, so signs standing before the next system's first
              // barline are still listed under it.
              const int number = m.number;
              m = Measure{};
              m.number = number;
            } else if (TagIs(rec, "clef") && m.voices.empty()) {
              // Signs count only until the first chord; a change later in the measure is not
              // listed.
              m.signs += " clef " + std::to_string(rec[clef::kValue] & clef::kKindMask);
            } else if (TagIs(rec, "kysg") && m.voices.empty()) {
              const int count = rec[key_sig::kCount];
              // Flats are negative: three flats read "key -3".
              m.signs += " key " + std::to_string(rec[key_sig::kType] == key_sig::kFlats ? -count : count);
            } else if (TagIs(rec, "tmsg") && m.voices.empty()) {
              m.signs += " time " + std::to_string(rec[time_sig::kNumerator]) + "/" +
                         std::to_string(rec[time_sig::kDenominator]);
            } else if (TagIs(rec, "stem")) {
              m.voices[rec[stem::kVoice] & stem::kVoiceCounterMask] += Chord(stream, offset, rec);
            }
            return true;
          });
        }
    }
  }
  CursorLeaveTo(h, kRow, kDepthScore);
  return out;
}

}  // namespace measure_listing

std::string MeasureListing(ScoreHeader* header) { return measure_listing::Listing(header); }
