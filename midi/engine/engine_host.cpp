/*
 * Hands out the installed engine host, with a plain base instance as fallback.
 */
#include "midi/engine/engine_host.h"

#include "platform/service_slot.h"
#include "platform/timer_library.h"

namespace {
MidiEngineHost g_nullEngineHost;
ServiceSlot<MidiEngineHost> g_engineHost{g_nullEngineHost};
}  // namespace

// Top byte becomes 127, every enabled output: 0x403C90 goes out as 0x7F403C90.
void MidiEngineHost::SendMidiShortMessage(uint32_t message) { MidiMessage((message & 0xFFFFFF) | 127u << 24, 0); }

MidiEngineHost& TheMidiEngineHost() { return g_engineHost.Get(); }
MidiEngineHost* SetMidiEngineHost(MidiEngineHost* host) { return g_engineHost.Install(host); }
