/*
 * Routes both functions to one slot, built around the base player, whose PlayAsync returns false.
 */
#include "platform/ui/sound_player.h"

#include "platform/service_slot.h"

namespace {
SoundPlayer g_nullSoundPlayer;
ServiceSlot<SoundPlayer> g_soundPlayer{g_nullSoundPlayer};
}  // namespace

SoundPlayer& Sounds() { return g_soundPlayer.Get(); }
SoundPlayer* SetSoundPlayer(SoundPlayer* player) { return g_soundPlayer.Install(player); }
