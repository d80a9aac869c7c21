#include "app/startup_services.h"

#include "platform/docview/main_frame_base.h"
#include "platform/service_slot.h"

MainFrameBase* ShellWindowsService::CreateMainFrame() {
  auto* frame = new MainFrameBase;
  if (frame->LoadFrame(128)) return frame;
  delete frame;
  return nullptr;
}

namespace {
TimerLibraryService g_nullTimerLibrary;
PlaybackOptionsService g_nullPlaybackOptions;
ScoreLibrariesService g_nullScoreLibraries;
ScannerDetectionService g_nullScannerDetection;
CrashRecoveryService g_nullCrashRecovery;
ShellWindowsService g_nullShellWindows;
CurrentMidiDocService g_nullCurrentMidiDoc;
ServiceSlot<TimerLibraryService> g_timerLibrary{g_nullTimerLibrary};
ServiceSlot<PlaybackOptionsService> g_playbackOptions{g_nullPlaybackOptions};
ServiceSlot<ScoreLibrariesService> g_scoreLibraries{g_nullScoreLibraries};
ServiceSlot<ScannerDetectionService> g_scannerDetection{g_nullScannerDetection};
ServiceSlot<CrashRecoveryService> g_crashRecovery{g_nullCrashRecovery};
ServiceSlot<ShellWindowsService> g_shellWindows{g_nullShellWindows};
ServiceSlot<CurrentMidiDocService> g_currentMidiDoc{g_nullCurrentMidiDoc};
}  // namespace

TimerLibraryService& TimerLibrary() { return g_timerLibrary.Get(); }
TimerLibraryService* SetTimerLibraryService(TimerLibraryService* s) { return g_timerLibrary.Install(s); }
PlaybackOptionsService& PlaybackOptions() { return g_playbackOptions.Get(); }
PlaybackOptionsService* SetPlaybackOptionsService(PlaybackOptionsService* s) { return g_playbackOptions.Install(s); }
ScoreLibrariesService& ScoreLibraries() { return g_scoreLibraries.Get(); }
ScoreLibrariesService* SetScoreLibrariesService(ScoreLibrariesService* s) { return g_scoreLibraries.Install(s); }
ScannerDetectionService& ScannerDetection() { return g_scannerDetection.Get(); }
ScannerDetectionService* SetScannerDetectionService(ScannerDetectionService* s) { return g_scannerDetection.Install(s); }
CrashRecoveryService& CrashRecovery() { return g_crashRecovery.Get(); }
CrashRecoveryService* SetCrashRecoveryService(CrashRecoveryService* s) { return g_crashRecovery.Install(s); }
ShellWindowsService& ShellWindows() { return g_shellWindows.Get(); }
ShellWindowsService* SetShellWindowsService(ShellWindowsService* s) { return g_shellWindows.Install(s); }
CurrentMidiDocService& CurrentMidiDoc() { return g_currentMidiDoc.Get(); }
CurrentMidiDocService* SetCurrentMidiDocService(CurrentMidiDocService* s) { return g_currentMidiDoc.Install(s); }

#include "app/score_midi_pairs.h"

namespace {
ScoreMidiPairsService g_nullScoreMidiPairs;
ServiceSlot<ScoreMidiPairsService> g_scoreMidiPairs{g_nullScoreMidiPairs};
}  // namespace

ScoreMidiPairsService& ScoreMidiPairs() { return g_scoreMidiPairs.Get(); }
ScoreMidiPairsService* SetScoreMidiPairsService(ScoreMidiPairsService* s) { return g_scoreMidiPairs.Install(s); }
