/*
 * Keeps one shared set of device masks, built on first use.
 */
#include "midi/model/device_masks.h"

MidiDeviceMasks& CurrentDeviceMasks() {
  static MidiDeviceMasks masks;
  return masks;
}
