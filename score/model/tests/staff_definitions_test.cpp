/*
 * Covers what a staff and its voices are called and how they play: names and instrument entries,
 * output and channel pairs, volume, program, pan, mute and solo. Each test starts from a part with
 * two staves and six instruments whose programs are ten times their index, so an expected program
 * tells which entry it came from. Tests often write fields straight into the blocks to reach a
 * state, then call a function and read the bytes back. Voices on the same output and channel share
 * their settings, and a counter for each pair records how many voices are switched on.
 */
#include <cstring>
#include <string>

#include "score/model/staff_definitions.h"
#include "score_fixture.h"

namespace {

class StaffDefinitionsTest : public ScoreFixture {
 protected:
  void SetUp() override {
    ScoreFixture::SetUp();
    ASSERT_NO_FATAL_FAILURE(BuildScore(1, 1, 1, 2));
    part = header->rows[0].partBlock;
    for (int i = 0; i < 6; ++i) AddNamed(header->instruments, ("Instrument " + std::to_string(i)).c_str(), "Ins", i * 10);
  }

  static int AddNamed(uint8_t* table, const char* name, const char* shortName, int program) {
    const int n = AddInstrument(table);
    if (n < 0) return n;
    uint8_t* e = instrument_table::Entry(table, n);
    std::strncpy(reinterpret_cast<char*>(e + instrument_table::kName), name, 25);
    // strncpy fills the rest of each field with zeros, so nothing remains of the "Piano" that a
    // new entry starts with.
    std::strncpy(reinterpret_cast<char*>(e + instrument_table::kShortName), shortName, 11);
    Put16(e, instrument_table::kProgram, program);
    return n;
  }

  // Writes the pair directly and leaves the usage counters alone. 255 in both fields means that
  // the voice has no channel.
  void SetPair(int staff, int voice, int output, int channel) {
    uint8_t* v = GetVoiceRecord(header, 0, staff, voice);
    v[voice_record::kOutput] = static_cast<uint8_t>(output);
    v[voice_record::kChannel] = static_cast<uint8_t>(channel);
  }

  uint8_t* part = nullptr;
};

TEST_F(StaffDefinitionsTest, OwnNamesAndInstruments) {
  char name[128], shortName[16];
  ASSERT_EQ(StaffSetInstrument(header, 0, 1, 5), 1);
  ASSERT_EQ(StaffGetNames(header, 0, 1, name, shortName), 1);
  EXPECT_STREQ(name, "Instrument 5");
  EXPECT_STREQ(shortName, "Ins");

  // Only a short name: the instrument's name becomes the own name.
  ASSERT_EQ(StaffSetOwnNames(header, 0, 1, nullptr, "Vl."), 1);
  // An index of -1 marks a staff that uses its own names instead of an instrument's.
  EXPECT_EQ(Get16(PartStaffDefinition(part, 1), staff_definition::kInstrument), -1);
  ASSERT_EQ(StaffGetNames(header, 0, 1, name, shortName), 1);
  EXPECT_STREQ(name, "Instrument 5");
  EXPECT_STREQ(shortName, "Vl.");

  const std::string longName(130, 'n'), longShort(20, 's');
  ASSERT_EQ(StaffSetOwnNames(header, 0, 0, longName.c_str(), longShort.c_str()), 1);
  StaffGetNames(header, 0, 0, name, shortName);
  // Own names are cut to 127 and 15 characters, which with the closing zero fill the 128 and 16
  // byte buffers.
  EXPECT_EQ(std::string(name), longName.substr(0, 127));
  EXPECT_EQ(std::string(shortName), longShort.substr(0, 15));

  // Six entries have the indexes 0 to 5, so 6 is the first one refused, and the staff keeps its
  // -1.
  EXPECT_EQ(StaffSetInstrument(header, 0, 0, 6), 0) << "index equal to the entry count";
  EXPECT_EQ(Get16(PartStaffDefinition(part, 0), staff_definition::kInstrument), -1);
  // Written directly, because StaffSetInstrument refuses such an index. Reading the names and
  // setting only one of them both fail then, as the missing name cannot be taken from entry 40.
  Put16(PartStaffDefinition(part, 0), staff_definition::kInstrument, 40);
  EXPECT_EQ(StaffGetNames(header, 0, 0, name, shortName), 0);
  EXPECT_EQ(StaffSetOwnNames(header, 0, 0, "x", nullptr), 0) << "a dangling instrument index";
  EXPECT_EQ(StaffGetNames(header, 0, 36, name, shortName), 0);
  EXPECT_EQ(StaffGetNames(header, 4, 0, name, shortName), 0);

  SetStaffNameFromString(header, 0, 1, QStringLiteral("Flöte"));
  EXPECT_EQ(GetInstrumentName(part, 1, header->instruments), QStringLiteral("Flöte"));
  // Setting the long name alone must leave the short name from earlier in place.
  EXPECT_EQ(GetInstrumentShortName(part, 1, header->instruments), QStringLiteral("Vl."));
}

TEST_F(StaffDefinitionsTest, NewInstrumentEntriesAndSearch) {
  uint8_t* table = header->instruments;
  const int n = AddInstrument(table);
  ASSERT_EQ(n, 6);
  const uint8_t* e = instrument_table::Entry(table, n);
  EXPECT_EQ(Get16(e, instrument_table::kNumber), 6);
  EXPECT_STREQ(reinterpret_cast<const char*>(e + instrument_table::kName), "Piano");
  EXPECT_STREQ(reinterpret_cast<const char*>(e + instrument_table::kShortName), "Piano");
  EXPECT_EQ(InstrumentTableFindByProgram(table, 30), 3);
  EXPECT_EQ(InstrumentTableFindByProgram(table, 31), -1);

  static uint8_t other[kInstrumentTableSize];
  // The buffer is static and keeps its contents when the test is repeated in one process, so it
  // has to be cleared first.
  std::memset(other, 0, sizeof other);
  AddNamed(other, "Instrument 2", "Ins", 20);
  AddNamed(other, "Oboe", "Ob.", 68);
  EXPECT_EQ(InstrumentTableFind(table, other, 0), 2);
  // An instrument that is already there gives back its index, 2, and adds nothing. The oboe is new
  // and goes behind the piano at 6, numbered by its place in this table and not by its index 1 in
  // the other.
  EXPECT_EQ(InstrumentTableAddUnique(table, other, 0), 2);
  EXPECT_EQ(InstrumentTableAddUnique(table, other, 1), 7);
  EXPECT_EQ(Get16(instrument_table::Entry(table, 7), instrument_table::kNumber), 7);
  // AddInstrument returns -1 once the table is full, which ends the loop at 256 entries.
  while (AddInstrument(table) >= 0) {
  }
  EXPECT_EQ(instrument_table::Count(table), 256);
  EXPECT_EQ(AddInstrument(table), -1);
}

TEST_F(StaffDefinitionsTest, TemplateNameSettersCutToTheirFields) {
  uint8_t* table = header->instruments;
  uint8_t* e = instrument_table::Entry(table, 2);
  const struct {
    const char* what;
    QString text;
    const char* name;
    const char* abbreviation;
  } cases[] = {
      {"short", QStringLiteral("Oboe"), "Oboe", "Oboe"},
      {"exactly the fields", QString(25, 'n'), "nnnnnnnnnnnnnnnnnnnnnnnnn", "nnnnnnnnnnn"},
      {"longer than the fields", QString(30, 'x'), "xxxxxxxxxxxxxxxxxxxxxxxxx", "xxxxxxxxxxx"},
      {"Windows-1252", QStringLiteral("Fl\u00f6te"), "Fl\xf6te", "Fl\xf6te"},
      {"empty", QString(), "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetInstrumentName(table, 2, c.text);
    SetInstrumentAbbreviation(table, 2, c.text);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + instrument_table::kName), c.name);
    EXPECT_STREQ(reinterpret_cast<const char*>(e + instrument_table::kShortName), c.abbreviation);
    EXPECT_EQ(Get16(e, instrument_table::kProgram), 20) << "the neighbouring fields stay";
  }
  // A missing table and indexes just outside 0 to 255 must be ignored without a write.
  SetInstrumentName(nullptr, 0, QStringLiteral("x"));
  SetInstrumentName(table, 256, QStringLiteral("x"));
  SetInstrumentAbbreviation(table, -1, QStringLiteral("x"));
}

TEST_F(StaffDefinitionsTest, MergeMapsByNameAndOverflows) {
  static uint8_t source[kInstrumentTableSize], overflow[kInstrumentTableSize];
  std::memset(source, 0, sizeof source);
  AddNamed(source, "INSTRUMENT 3", "I3", 99);
  AddNamed(source, "Oboe", "Ob.", 68);
  // -9 is a value that the merge does not produce here, so a slot it never filled can be told from
  // one set to -1.
  int map[3] = {-9, -9, -9};
  EXPECT_EQ(InstrumentTableMerge(header, source, map, overflow), 0);
  EXPECT_EQ(map[0], 3) << "names compare without regard to case";
  EXPECT_EQ(map[1], 6);
  EXPECT_STREQ(reinterpret_cast<const char*>(instrument_table::Entry(header->instruments, 6) + instrument_table::kName),
               "Oboe");

  while (AddInstrument(header->instruments) >= 0) {
  }
  AddNamed(source, "Tuba", "Tb.", 58);
  // The instrument table is full now. The oboe is found by name from the first merge and keeps 6,
  // while the tuba finds no room, maps to -1 and goes to the overflow table.
  EXPECT_EQ(InstrumentTableMerge(header, source, map, overflow), 1);
  EXPECT_EQ(map[1], 6);
  EXPECT_EQ(map[2], -1);
  ASSERT_EQ(instrument_table::Count(overflow), 1);
  EXPECT_EQ(Get16(instrument_table::Entry(overflow, 0), instrument_table::kNumber), 2) << "numbered by source index";
}

TEST_F(StaffDefinitionsTest, ClampingIndexesAfterTheTableShrank) {
  // Indexes beyond the six entries wrap round by remainder: 8 becomes 2, 13 becomes 1 and 6
  // becomes 0. The -1 for own names has to survive, and the tables of the part and of the system
  // are both corrected.
  Put16(PartStaffDefinition(part, 0), staff_definition::kInstrument, 8);
  Put16(PartStaffDefinition(part, 1), staff_definition::kInstrument, -1);
  uint8_t* partTable = part + part_block::kStaffTable;
  staff_table::Entry(partTable, 1)[staff_table::kVoiceInstruments + 2] = 13;
  uint8_t* systemTable = header->rows[0].systemBlock + system_block::kStaffTable;
  staff_table::Entry(systemTable, 0)[staff_table::kVoiceInstruments] = 6;
  EXPECT_EQ(ScoreClampInstrumentIndexes(header), 1);
  EXPECT_EQ(Get16(PartStaffDefinition(part, 0), staff_definition::kInstrument), 2);
  EXPECT_EQ(Get16(PartStaffDefinition(part, 1), staff_definition::kInstrument), -1);
  EXPECT_EQ(staff_table::Entry(partTable, 1)[staff_table::kVoiceInstruments + 2], 1);
  EXPECT_EQ(staff_table::Entry(systemTable, 0)[staff_table::kVoiceInstruments], 0);
  // With no entries there is nothing to take a remainder by, so that step must be skipped and the
  // call still succeed.
  Put16(header->instruments, instrument_table::kCount, 0);
  EXPECT_EQ(ScoreClampInstrumentIndexes(header), 1) << "an empty table divides nothing";
}

TEST_F(StaffDefinitionsTest, VoiceRanges) {
  const struct {
    const char* name;
    bool pairs[4];
    int voice, ok, first, last;
  } cases[] = {
      {"voices 0 and 1 have channels", {true, true, false, false}, 255, 1, 0, 1},
      {"only voice 0", {true, false, false, false}, 255, 1, 0, 3},
      {"none", {false, false, false, false}, 255, 1, 0, 3},
      {"run broken after voice 0", {true, false, true, true}, 255, 1, 0, 3},
      {"all four", {true, true, true, true}, 255, 1, 0, 3},
      {"single voice", {false, false, false, false}, 2, 1, 2, 2},
      {"voice out of range", {false, false, false, false}, 4, 0, 0, 0},
  };
  for (const auto& c : cases) {
    for (int v = 0; v < 4; ++v) SetPair(1, v, c.pairs[v] ? 0 : 255, c.pairs[v] ? v : 255);
    int first = -1, last = -1;
    EXPECT_EQ(VoiceRange(header, 0, 1, c.voice, &first, &last), c.ok) << c.name;
    if (!c.ok) continue;
    EXPECT_EQ(first, c.first) << c.name;
    EXPECT_EQ(last, c.last) << c.name;
  }
  EXPECT_EQ(VoiceRange(header, 0, 2, 0, nullptr, nullptr), 0) << "beyond the part's staves";
}

TEST_F(StaffDefinitionsTest, ChannelUsageCounters) {
  // The counters are laid out with 16 channels for each output, so output 2 and channel 5 share
  // counter 37. The reference lets the test force its value later.
  uint8_t& usage = header->channelUsage[2 * 16 + 5];
  SetPair(0, 0, 2, 5);
  SetPair(0, 1, 2, 5);
  ASSERT_EQ(VoiceSetActive(header, 0, 0, 0, true), 1);
  ASSERT_EQ(VoiceSetActive(header, 0, 0, 0, true), 1);
  EXPECT_EQ(usage, 1) << "switching a voice on twice counts once";
  VoiceSetActive(header, 0, 0, 1, true);
  EXPECT_EQ(usage, 2);
  EXPECT_EQ(VoiceIsActive(header, 0, 0, 1), 1);
  VoiceSetActive(header, 0, 0, 2, true);
  EXPECT_EQ(VoiceIsActive(header, 0, 0, 2), 0) << "a voice without a channel stays off";

  VoiceSetActive(header, 0, 0, 0, false);
  VoiceSetActive(header, 0, 0, 1, false);
  EXPECT_EQ(usage, 0);
  VoiceSetActive(header, 0, 0, 0, true);
  // The counter is forced out of step with the voice, which is still on. It is an unsigned byte,
  // so counting down from 0 would otherwise wrap to 255, and counting up from 255 would wrap to 0.
  usage = 0;
  VoiceSetActive(header, 0, 0, 0, false);
  EXPECT_EQ(usage, 0) << "never below 0";
  usage = 255;
  VoiceSetActive(header, 0, 0, 1, true);
  EXPECT_EQ(usage, 255) << "never above 255";
}

TEST_F(StaffDefinitionsTest, SettingsSpreadOverVoicesOnOnePair) {
  // Voice 0 of staff 0 and voice 2 of staff 1 share a pair, while voice 3 of staff 1 is on another
  // channel and shows what must not change.
  SetPair(0, 0, 1, 3);
  SetPair(1, 2, 1, 3);
  SetPair(1, 3, 1, 4);
  ASSERT_EQ(VoiceSetVolume(header, 0, 0, 0, 70), 1);
  EXPECT_EQ(GetVoiceRecord(header, 0, 1, 2)[voice_record::kVolume], 70);
  EXPECT_EQ(GetVoiceRecord(header, 0, 1, 3)[voice_record::kVolume], 100);
  ASSERT_EQ(VoiceSetProgram(header, 0, 1, 2, 41), 1);
  EXPECT_EQ(VoiceGetEffectiveProgram(header, 0, 0, 0), 41);

  staff_table::Entry(part + part_block::kStaffTable, 1)[staff_table::kVoiceInstruments + 3] = 4;
  // No program has been set for this voice, so it comes from instrument 4, which is 4 * 10 = 40.
  EXPECT_EQ(VoiceGetEffectiveProgram(header, 0, 1, 3), 40) << "the instrument's program while unset";
  VoiceSetOptionValue(header, 0, 1, 3, -2);
  VoicePlaybackSettings settings{};
  ASSERT_EQ(VoiceGetPlaybackSettings(header, 0, 1, 3, &settings), 1);
  EXPECT_EQ(settings.program, 40);
  EXPECT_EQ(settings.transposition, -2);
  EXPECT_EQ(settings.channel, 4);

  header->soloOutput = 1;
  header->soloChannel = 3;
  EXPECT_EQ(VoiceIsSoloed(header, 0, 0, 0), 1);
  EXPECT_EQ(VoiceIsSilenced(header, 0, 1, 3), 1) << "not on the solo pair";
  // Muting voice 2 of staff 1 also mutes voice 0 of staff 0, since they share the pair, and ends
  // the solo because that is the pair being soloed.
  VoiceSetMuteFlag(header, 0, 1, 2, true);
  EXPECT_EQ(header->soloOutput, 255) << "muting the solo pair clears it";
  EXPECT_EQ(GetVoiceRecord(header, 0, 0, 0)[voice_record::kMute], 1);
  EXPECT_EQ(VoiceIsDrumChannel(1, 3, part), 0);
  // Channels count from 0, so 9 is the tenth MIDI channel, which General MIDI gives to drums.
  SetPair(1, 3, 1, 9);
  EXPECT_EQ(VoiceIsDrumChannel(1, 3, part), 1);
}

TEST_F(StaffDefinitionsTest, ResetsAndKeyboardPans) {
  SetPair(0, 0, 1, 3);
  GetVoiceRecord(header, 0, 0, 0)[voice_record::kVolume] = 5;
  part[part_block::kFlags] = 0x08;
  ASSERT_EQ(PartResetVoices(header, 0), 1);
  // Pans are signed values kept in bytes, hence the casts. The reset goes over four staves
  // although the part shows two, with the sides alternating.
  const int8_t pans[] = {30, -30, 30, -30};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(static_cast<int8_t>(GetVoiceRecord(header, 0, s, 1)[voice_record::kPan]), pans[s]);
  EXPECT_EQ(GetVoiceRecord(header, 0, 0, 0)[voice_record::kOutput], 255);
  EXPECT_EQ(GetVoiceRecord(header, 0, 0, 0)[voice_record::kVolume], 100);

  ASSERT_EQ(ScoreSetKeyboardPans(header), 1);
  EXPECT_EQ(static_cast<int8_t>(GetVoiceRecord(header, 0, 0, 2)[voice_record::kPan]), 64);
  EXPECT_EQ(static_cast<int8_t>(GetVoiceRecord(header, 0, 1, 2)[voice_record::kPan]), -64);

  ScoreSetChannelMode(header, 3, 'X');
  EXPECT_EQ(ScoreGetChannelMode(header, 3), 'X');
  SetPair(0, 0, 1, 3);
  // Counter 19 belongs to output 1 and channel 3, as 1 * 16 + 3. Resetting the channels has to
  // clear it together with the voices' pairs, or it would count voices that no longer use the
  // channel.
  header->channelUsage[19] = 4;
  ASSERT_EQ(ScoreResetChannels(header), 1);
  EXPECT_EQ(GetVoiceRecord(header, 0, 0, 0)[voice_record::kChannel], 255);
  EXPECT_EQ(header->channelUsage[19], 0);
  // Resetting the voices of the whole score also puts the channel mode back from 'X' to 'P', which
  // resetting the channels is not checked for.
  ASSERT_EQ(ScoreResetVoices(header), 1);
  EXPECT_EQ(ScoreGetChannelMode(header, 3), 'P');
  EXPECT_EQ(CursorGetDepth(header, 3), kDepthScore);
}

}  // namespace
