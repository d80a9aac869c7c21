/*
 * Fills the one shared set of MIDI device tables and answers name set lookups from it. Until
 * FillMidiDeviceTables has run, the output count is 0, so a lookup falls back to port 0, whose
 * empty list yields the defaults. A later fill replaces the port records but keeps the volumes.
 * Lookups return references into the shared tables, and a refill destroys the sets they refer to.
 */
#include "midi/model/midi_device_tables.h"

#include <QString>
#include <algorithm>
#include <cstring>

#include "midi/model/device_masks.h"
#include "platform/profile.h"

MidiDeviceTables& TheMidiDeviceTables() {
  static MidiDeviceTables tables;
  return tables;
}

void ZeroMidiInputCaps() { TheMidiDeviceTables().inputs.fill(MidiInCaps{}); }

MidiOutCaps MidiMapperCaps() {
  MidiOutCaps caps = MakeMidiOutCaps("MIDI Mapper", 5, kMidiCapsLeftRightVolume);
  caps.voices = 16;
  caps.notes = 1;
  caps.channelMask = 0xFFFF;
  return caps;
}

void FillMidiDeviceTables() {
  MidiDeviceTables& t = TheMidiDeviceTables();
  MidiDevices& devices = TheMidiDevices();
  t.inputCount = std::clamp(devices.InputCount(), 0, kMaxMidiPorts);
  // Entries from inputCount upward are not cleared here; they keep what they held.
  for (int i = 0; i < t.inputCount; ++i) {
    MidiInCaps caps{};
    const std::string name = devices.InputName(i);
    // At most 31 bytes are copied into the zeroed record, so a longer name is cut and still ends
    // in a zero.
    std::memcpy(caps.name, name.data(), std::min(name.size(), sizeof caps.name - 1));
    t.inputs[i] = caps;
  }
  // The device layer counts its port 0 (the built-in synthesizer) already.
  t.outputCount = std::clamp(devices.OutputCount(), 1, kMaxMidiPorts);
  // Runs over all ports, not just the counted ones, so that a port that has gone loses its old
  // record.
  for (int port = 0; port < kMaxMidiPorts; ++port) {
    MidiOutputPort& out = t.outputs[port];
    // Saved first, because the assignment of a fresh port below sets both volumes back to 80.
    const uint8_t left = out.settings[0], right = out.settings[1];
    out = MidiOutputPort{};
    out.settings[0] = left, out.settings[1] = right;
    if (port >= t.outputCount) continue;
    out.caps = port == 0 ? MidiMapperCaps() : devices.OutputCaps(port);
    out.instrumentSets.push_back(MidiInstrumentSet{});  // programs set 0, drums set 7 on channel 10
  }
  const QString section = QStringLiteral("Midi Devs");
  CurrentDeviceMasks().input = static_cast<uint8_t>(ProfileGetInt(section, QStringLiteral("InpDevs"), 1));
  CurrentDeviceMasks().output = static_cast<uint8_t>(ProfileGetInt(section, QStringLiteral("OutDevs"), 1));
}

const MidiInstrumentSet& ChannelInstrumentChoice(int port, int instrumentSet) {
  static const MidiInstrumentSet kNone;
  MidiDeviceTables& t = TheMidiDeviceTables();
  if (port < 0 || port >= t.outputCount) port = 0;
  const auto& sets = t.outputs[port].instrumentSets;
  if (sets.empty()) return kNone;
  // With the list {set 0, gap, set 2}, a request for 2 gives set 2, while 1, 5 and -1 give set 0.
  if (instrumentSet < 0 || instrumentSet >= static_cast<int>(sets.size()) || !sets[instrumentSet].present)
    instrumentSet = 0;
  return sets[instrumentSet];
}

namespace {
const MidiInstrumentSet& InstrumentSetOf(int port, int set) { return ChannelInstrumentChoice(port, set); }
}  // namespace

uint32_t GetMelodicNameSet(int port, int instrumentSet) { return InstrumentSetOf(port, instrumentSet).melodicNameSet; }
uint32_t GetDrumNameSet(int port, int instrumentSet) { return InstrumentSetOf(port, instrumentSet).drumNameSet; }

void SetMelodicNameSetForAll(uint32_t nameSet) {
  MidiDeviceTables& t = TheMidiDeviceTables();
  for (int port = 0; port < t.outputCount; ++port)
    for (MidiInstrumentSet& set : t.outputs[port].instrumentSets) set.melodicNameSet = nameSet;
}
