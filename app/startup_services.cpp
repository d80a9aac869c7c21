/*
 * Supplies do-nothing services for the start-up code and the slot through which the playback
 * options are reached and replaced.
 */
#include "app/startup_services.h"

#include "platform/docview/main_frame_base.h"
#include "platform/service_slot.h"
#include "platform/ui/sound_player.h"

MainFrameBase* ShellWindowsService::CreateMainFrame() {
  auto* frame = new MainFrameBase;
  if (frame->LoadFrame(128)) return frame;
  delete frame;
  return nullptr;
}

namespace {
// Declared before the slot that refers to it, so it is constructed first.
PlaybackOptionsService g_nullPlaybackOptions;
ServiceSlot<PlaybackOptionsService> g_playbackOptions{g_nullPlaybackOptions};
}  // namespace

PlaybackOptionsService& PlaybackMenuOptions() { return g_playbackOptions.Get(); }
PlaybackOptionsService* SetPlaybackOptionsService(PlaybackOptionsService* s) { return g_playbackOptions.Install(s); }

// The statics are built on the first call and last until exit, so the returned pointers stay valid
// and repeated calls share the same objects.
StartupServices NullStartupServices() {
  static TimerLibraryService timer;
  static ScoreLibrariesService libraries;
  static ScannerDetectionService scanner;
  static CrashRecoveryService recovery;
  static ShellWindowsService windows;
  static CurrentMidiDocService midi;
  static SoundPlayer sounds;
  return {&timer, &libraries, &scanner, &recovery, &windows, &midi, &sounds};
}
