// The program-wide tables of the machine's MIDI devices that every MIDI document fills when it is
// made (the last one wins): input capabilities, output ports with their instrument sets, and the
// enabled device masks of the profile.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/midi_devices.h"

#pragma pack(push, 1)
// Capability record of an input device.
struct MidiInCaps {
  uint16_t manufacturerId;
  uint16_t productId;
  uint32_t driverVersion;
  char name[32];
  uint32_t support;
};
#pragma pack(pop)
static_assert(sizeof(MidiInCaps) == 44);

// One instrument set of a port: its name sets and the channels (bit c) that use the drum set. Sets
// above 0 are made on demand; a set the list holds only as a gap is not `present`.
struct MidiInstrumentSet {
  uint32_t melodicNameSet = 0;
  uint32_t drumNameSet = 7;
  uint16_t drumChannelMask = 0x0200;
  bool present = true;
};

// A port's left and right volume in per cent before anything sets them.
constexpr uint8_t kInitialPortVolume = 80;

struct MidiOutputPort {
  MidiOutCaps caps{};
  uint8_t settings[2] = {kInitialPortVolume, kInitialPortVolume};  // left and right volume, per cent
  std::vector<MidiInstrumentSet> instrumentSets;
};

struct MidiDeviceTables {
  int inputCount = 0;
  std::array<MidiInCaps, kMaxMidiPorts> inputs{};
  int outputCount = 0;
  std::array<MidiOutputPort, kMaxMidiPorts> outputs{};
};

MidiDeviceTables& TheMidiDeviceTables();
// Zeroes the input table; once at start-up, before any document exists.
void ZeroMidiInputCaps();
// Port 0's built-in record.
MidiOutCaps MidiMapperCaps();
// Counts the devices (at most 32 each), fills input entries 0 to count - 1 and the output ports
// (0 the built-in "MIDI Mapper", n the device layer's port n), and reads the enabled masks. The
// ports' volumes stay as the program set them.
void FillMidiDeviceTables();

// Name sets of a port's instrument set; a port beyond the count counts as port 0, a set beyond the
// port's list as set 0.
uint32_t GetMelodicNameSet(int port, int instrumentSet);
// The instrument set itself, by the same rules (a missing set counts as set 0).
const MidiInstrumentSet& ChannelInstrumentChoice(int port, int instrumentSet);
uint32_t GetDrumNameSet(int port, int instrumentSet);
void SetMelodicNameSetForAll(uint32_t nameSet);
