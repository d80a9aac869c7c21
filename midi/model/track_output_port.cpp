/*
 * Rewrites the port bits of a track's sixteen channel-map entries where they name a disabled
 * output port, leaving the other bits of each entry unchanged.
 */
#include "midi/model/track_output_port.h"

#include "midi/model/device_masks.h"
#include "midi/model/midi_track.h"

namespace {

constexpr uint16_t kPortBits = 0x7F0;  // port in bits 4-10 of a channel-map entry

bool PortEnabled(uint8_t mask, int port) { return port < 8 && (mask >> port & 1); }

}  // namespace

void AssignTrackOutputPort(CMidiTrack& track, int port) {
  const uint8_t mask = CurrentDeviceMasks().output;
  if (!mask) return;
  if (port == 255) {
    // The mask is not zero here, so the search ends at a set bit.
    port = 0;
    while (!PortEnabled(mask, port)) ++port;
  } else {
    port >>= 4;
  }
  for (int c = 0; c < 16; ++c) {
    const uint16_t entry = track.channel_map(c);
    if (PortEnabled(mask, (entry & kPortBits) >> 4)) continue;
    track.set_channel_map(c, static_cast<uint16_t>((entry & ~kPortBits) | ((port << 4) & kPortBits)));
  }
}
