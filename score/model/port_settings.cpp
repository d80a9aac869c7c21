/*
 * Bounds-checked access to the port and master settings in the score header.
 */
#include "score/model/port_settings.h"

#include "score/model/score_store.h"

int ScoreGetPortSetting(const ScoreHeader* header, int port) {
  if (!header || port < 0 || port >= kScorePortSlots) return kDefaultPortSetting;
  // The slot is written as a char; without the cast a stored 200 would read back as -56 where char
  // is signed.
  return static_cast<uint8_t>(header->channelModes[port]);
}

void ScoreSetPortSetting(ScoreHeader* header, int port, int value) {
  if (header && port >= 0 && port < kScorePortSlots) header->channelModes[port] = static_cast<char>(value & 0xFF);
}

int ScoreGetMasterSetting(const ScoreHeader* header) { return header ? header->channelModeFlag : 0; }

void ScoreSetMasterSetting(ScoreHeader* header, int value) {
  if (header) header->channelModeFlag = static_cast<uint8_t>(value & 0xFF);
}
