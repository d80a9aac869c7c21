// Program-wide low bytes of the enabled MIDI input and output device masks (bit 0 of the output
// byte is port 0). The device settings set them; the model reads which output ports are in use.
#pragma once

#include <cstdint>

struct MidiDeviceMasks {
  uint8_t input = 1;
  uint8_t output = 1;
};

MidiDeviceMasks& CurrentDeviceMasks();
