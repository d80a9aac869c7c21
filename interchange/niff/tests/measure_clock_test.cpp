// The measure clock: durations of stems and rests, columns, barlines and alternate endings.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "interchange/niff/niff_measure_clock.h"
#include "score/model/record_fields.h"

namespace {

// A "stem" record with a duration byte, dots and a note count (0: a rest).
std::array<uint8_t, stem::kSize> ClockStem(int duration, int dots = 0, int notes = 1) {
  std::array<uint8_t, stem::kSize> rec{};
  rec[stem::kDuration] = static_cast<uint8_t>(duration);
  rec[stem::kDots] = static_cast<uint8_t>(dots);
  rec[stem::kFlags] = static_cast<uint8_t>(notes << stem::kNoteCountShift);
  return rec;
}

std::string ClockText(const NiffTime& t) { return std::to_string(t.num) + "/" + std::to_string(t.den); }

// The value of a time as reduced text, so that 6/4 and 3/2 read alike.
std::string ClockValue(const NiffTime& t) { return ClockText(t.Reduced()); }

}  // namespace

TEST(NiffMeasureClock, DurationsOfStemsAndRests) {
  const struct {
    const char* name;
    int duration, dots, notes;
    NiffTime measure;
    const char* expected;
  } cases[] = {
      {"quarter", 4, 0, 1, {4, 4}, "1/4"},
      {"eighth", 5, 0, 2, {4, 4}, "1/8"},
      {"whole note in 3/4", 2, 0, 1, {3, 4}, "1/1"},
      {"whole rest in 3/4 fills the measure", 2, 0, 0, {3, 4}, "3/4"},
      {"breve is two measures", 1, 0, 1, {4, 4}, "2/1"},
      {"dotted half", 3, 1, 1, {3, 4}, "3/4"},
      {"double-dotted quarter", 4, 2, 1, {4, 4}, "7/16"},
      {"4-measure rest in 2/4", 0x80 | 4, 0, 0, {2, 4}, "2/1"},
      {"dotted whole", 2, 1, 1, {4, 4}, "3/2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto rec = ClockStem(c.duration, c.dots, c.notes);
    EXPECT_EQ(ClockText(GetNoteDuration(rec.data(), c.measure)), c.expected);
  }
}

// Events a staff feeds the clock: a column with its stems, or a barline.
struct ClockEvent {
  enum Kind { kColumn, kBarline } kind;
  std::vector<std::array<uint8_t, stem::kSize>> stems;  // of a column
  int measure = 0;                                      // of a barline
  uint8_t ending = 0;
};

ClockEvent Column(std::vector<std::array<uint8_t, stem::kSize>> stems) { return {ClockEvent::kColumn, std::move(stems)}; }
// A barline with its stored measure number (negative and 0 as the score keeps them).
ClockEvent Bar(int measure, uint8_t ending = 0) { return {ClockEvent::kBarline, {}, measure, ending}; }

// Runs the events as the staff walk does and lists the column times ("c") and, for each barline,
// the barline's time ("b") and the measure start after it ("m").
std::vector<std::string> RunClock(const std::vector<ClockEvent>& events, NiffTime measure = {4, 4}) {
  CNiffMeasureClock clock;
  clock.m_MeasureLength = measure;
  std::vector<std::string> out;
  bool first = true;
  for (const ClockEvent& e : events) {
    if (e.kind == ClockEvent::kColumn) {
      clock.CloseColumn(0);
      out.push_back("c" + ClockValue(clock.m_Time));
      for (const auto& s : e.stems) clock.AddStem(s.data());
    } else {
      const int n = clock.BarlineNumber(e.measure);
      if (!first) {
        clock.CloseColumn(n);
        out.push_back("b" + ClockValue(clock.m_Time));
      }
      clock.PassBarline(n, e.ending);
      out.push_back("m" + ClockValue(clock.m_MeasureStart));
    }
    first = false;
  }
  return out;
}

TEST(NiffMeasureClock, ColumnsAndBarlines) {
  using V = std::vector<std::string>;
  const auto q = ClockStem(4), e = ClockStem(5), dottedHalf = ClockStem(3, 1), half = ClockStem(3),
             quarterRest = ClockStem(4, 0, 0), breve = ClockStem(1), wholeRest = ClockStem(2, 0, 0),
             multiRest = ClockStem(0x80 | 4, 0, 0);
  const struct {
    const char* name;
    std::vector<ClockEvent> events;
    NiffTime measure;
    V expected;
  } cases[] = {
      {"3/4 of dotted halves",
       {Bar(1), Column({dottedHalf}), Bar(2), Column({dottedHalf}), Bar(3), Column({dottedHalf}), Bar(4)},
       {3, 4},
       {"m0/1", "c0/1", "b3/4", "m3/4", "c0/1", "b3/4", "m3/2", "c0/1", "b3/4", "m9/4"}},
      {"two voices: the shorter stem sets the next column",
       {Column({q, e}), Column({q}), Column({e, q})},
       {4, 4},
       {"c0/1", "c1/8", "c3/8"}},
      {"a rest takes part like a stem", {Column({half, quarterRest}), Column({q})}, {4, 4}, {"c0/1", "c1/4"}},
      {"a column at the end of a full measure takes no time",
       {Column({wholeRest}), Column({q}), Column({q})},
       {3, 4},
       {"c0/1", "c3/4", "c3/4"}},
      {"barline numbers jumping by 3", {Bar(1), Column({multiRest}), Bar(4), Bar(5)}, {2, 4},
       {"m0/1", "c0/1", "b3/2", "m3/2", "b1/2", "m2/1"}},
      {"negative numbers count by their value", {Bar(-1), Bar(2), Bar(-3)}, {3, 4}, {"m0/1", "b3/4", "m3/4", "b3/4", "m3/2"}},
      {"an unnumbered closing barline ends the next measure, time never goes back",
       {Bar(-1), Bar(5), Column({q}), Bar(0)},
       {4, 4},
       {"m0/1", "b4/1", "m4/1", "c0/1", "b1/1", "m5/1"}},
      {"a breve followed by another column", {Column({breve}), Column({q}), Column({q})}, {4, 4},
       {"c0/1", "c1/1", "c1/1"}},
      {"a long column after a short one", {Column({e}), Column({breve, e}), Column({q})}, {4, 4},
       {"c0/1", "c1/8", "c1/4"}},
      {"endings rewind and the later end is kept",
       // Measure 8 starts at 7/1; the first ending lasts two measures, the second one; time goes on
       // from the end of the first.
       {Bar(1), Bar(8), Bar(8, 0x01), Bar(10, 0x12), Bar(11, 0x20), Bar(12)},
       {4, 4},
       {"m0/1", "b7/1", "m7/1", "b0/1", "m7/1", "b2/1", "m7/1", "b1/1", "m9/1", "b1/1", "m10/1"}},
      {"the second ending longer than the first",
       {Bar(1), Bar(3, 0x01), Bar(4, 0x12), Bar(7, 0x20)},
       {4, 4},
       {"m0/1", "b2/1", "m2/1", "b1/1", "m2/1", "b3/1", "m5/1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RunClock(c.events, c.measure), c.expected);
  }
}

TEST(NiffMeasureClock, ResetStartsAtZeroInFourFour) {
  CNiffMeasureClock clock;
  clock.m_MeasureLength = {3, 8};
  clock.PassBarline(5, 0);
  clock.AddStem(ClockStem(4).data());
  clock.Reset();
  EXPECT_EQ(ClockText(clock.m_MeasureLength), "4/4");
  EXPECT_EQ(clock.m_MeasureNumber, 1);
  clock.CloseColumn(0);
  EXPECT_EQ(ClockText(clock.m_Time), "0/1") << "the first column of a part starts at 0";
}
